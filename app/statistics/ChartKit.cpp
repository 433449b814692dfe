/*
 * Builds legend rows, a ring chart and a bar chart as widgets that hand the chart drawing to the
 * chart module. Each chart keeps its last input and redraws from it in rebuild, which the
 * constructor also runs, so a chart without data is already laid out. The module may be absent:
 * the view pointer is then null, a plain widget takes the chart's place, and the charts test that
 * pointer before they call the module. The bar chart also answers a resize, by a full redraw or by
 * refitting its bars.
 */
#include "statistics/ChartKit.h"

#include "statistics/ChartModule.h"
#include "statistics/StatisticsFilters.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <numbers>

namespace tolvane::statistics {

namespace {

class Dot : public QWidget {
 public:
  Dot(const QColor& colour, QWidget* parent) : QWidget(parent), colour_(colour) { setFixedSize(12, 12); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour_);
    p.drawEllipse(rect());
  }

 private:
  QColor colour_;
};

// A chart that draws only its series (ChartModule::createView); without the
// charts' module an empty widget in its place, and no chart.
QChartView* bareChartView(QWidget* parent, QWidget** widget) {
  // A null result still leaves `widget` set, so callers can lay it out unchecked but must test the
  // returned view before using the module.
  const ChartModule* charts = chartModule();
  QChartView* view = charts ? charts->createView(parent) : nullptr;
  *widget = view ? charts->widget(view) : new QWidget(parent);
  return view;
}

QColor secondaryText(const QWidget* w) {
  QColor c = w->palette().color(QPalette::WindowText);
  c.setAlphaF(0.5);
  return c;
}

}  // namespace

LegendRow::LegendRow(const QColor& colour, const QString& text, QWidget* trailing, QWidget* parent)
    : QWidget(parent), colour_(colour) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  row->addWidget(new Dot(colour, this), 0, Qt::AlignVCenter);
  text_ = new QLabel(text, this);
  text_->setObjectName(QStringLiteral("legend-text"));
  if (trailing) {
    // Only a label is remembered; another kind of widget is shown as well, but trailingText() then
    // stays empty.
    trailingText_ = qobject_cast<QLabel*>(trailing);
    row->addWidget(text_, 1);
    // The row takes ownership here; the ring's legend passes its label without a parent.
    trailing->setParent(this);
    row->addWidget(trailing, 0, Qt::AlignVCenter);
  } else {
    row->addWidget(text_);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
  }
}

QString LegendRow::text() const { return text_->text(); }

QString LegendRow::trailingText() const { return trailingText_ ? trailingText_->text() : QString(); }

QList<RingSlice> ringSlices(const QList<RingSection>& sections, double middleRadius, double gapPx) {
  QList<RingSection> shown;
  double total = 0;
  // A section with no count is dropped, or it would still bring a gap of its own.
  for (const RingSection& s : sections)
    if (s.count > 0) {
      shown << s;
      total += s.count;
    }
  QList<RingSlice> out;
  if (shown.isEmpty()) return out;
  // A single section gets no gap and closes to a full ring. A radius of 0 or less must not reach
  // the division below.
  if (shown.size() == 1 || middleRadius <= 0) {
    for (const RingSection& s : shown) out << RingSlice{double(s.count), s.colour};
    return out;
  }
  // Each gap is an arc of gapPx at the middle radius; the sections share
  // what is left of the circle in proportion to their counts.
  const double gapAngle = gapPx / middleRadius;
  // Counts 3 and 1 at radius 95 with 4 px gaps: a gap takes 4 / 95 = 0.0421 rad, and two of them
  // leave 6.199 rad. The gap's value is 4 × 0.0421 / 6.199 = 0.0272, which is 0.0421 rad again as
  // a share of the new sum 4.054. If the gaps alone would fill the circle, `left` is 0 and the
  // gaps get the value 0.
  const double n = double(shown.size());
  const double left = std::max(0.0, 2 * std::numbers::pi - n * gapAngle);
  const double gapValue = left > 0 ? total * gapAngle / left : 0;
  // The last section is followed by a gap too, because on the ring it borders on the first.
  for (const RingSection& s : shown) out << RingSlice{double(s.count), s.colour} << RingSlice{gapValue, QColor()};
  return out;
}

RingChartWithLegend::RingChartWithLegend(RingChartParams params, QWidget* parent)
    : QWidget(parent), params_(std::move(params)) {
  view_ = bareChartView(this, &viewWidget_);
  viewWidget_->setObjectName(QStringLiteral("ring-chart"));
  legend_ = new QWidget(this);
  legend_->setObjectName(QStringLiteral("ring-legend"));
  outer_ = new QBoxLayout(QBoxLayout::LeftToRight, this);
  outer_->setContentsMargins(0, 0, 0, 0);
  // This comes last because it uses the view, the legend and the outer layout.
  rebuild();
}

void RingChartWithLegend::setParams(RingChartParams params) {
  if (params == params_) return;
  params_ = std::move(params);
  rebuild();
}

QList<LegendRow*> RingChartWithLegend::legendRows() const {
  return legend_->findChildren<LegendRow*>(QString(), Qt::FindDirectChildrenOnly);
}

void RingChartWithLegend::rebuild() {
  const int size = std::max(params_.size, 1);
  const double outer = params_.sectionRadius > 0 ? params_.sectionRadius : size / 2.0;
  // The hole can't grow beyond the sections' outer radius.
  const double hole = std::clamp(double(params_.holeRadius), 0.0, outer);
  if (view_) {
    // Radii are passed as shares of half the square: size 240 with a section radius of 100 and a
    // hole of 70 gives 0.833 and 0.583, and the gaps are measured at radius 85.
    QList<ChartRingSlice> slices;
    for (const RingSlice& s : ringSlices(params_.sections, (outer + hole) / 2)) slices.append({s.value, s.colour});
    chartModule()->showRing(view_, std::min(1.0, 2 * outer / size), outer > 0 ? std::min(1.0, 2 * hole / size) : 0,
                            slices);
  }
  viewWidget_->setFixedSize(size, size);

  // The legend: beside the ring after 24 px, vertically centred; compact
  // below it after 16 px. Rows 8 px apart either way.
  qDeleteAll(legend_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
  // A widget takes a new layout only once its old one is gone.
  delete legend_->layout();
  auto* rows = new QVBoxLayout(legend_);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(8);
  for (const LegendEntry& e : params_.legend)
    rows->addWidget(new LegendRow(e.colour, e.text, e.trailing.isEmpty() ? nullptr : new QLabel(e.trailing), legend_));
  while (outer_->count() > 0) delete outer_->takeAt(0);
  // Emptying the outer layout deleted just its items; the ring and the legend are still children
  // of this widget and are added again in the wanted direction.
  if (params_.compact) {
    outer_->setDirection(QBoxLayout::TopToBottom);
    outer_->setSpacing(16);
    outer_->addWidget(viewWidget_, 0, Qt::AlignHCenter);
    outer_->addWidget(legend_);
  } else {
    outer_->setDirection(QBoxLayout::LeftToRight);
    outer_->setSpacing(24);
    outer_->addWidget(viewWidget_, 0, Qt::AlignVCenter);
    outer_->addWidget(legend_, 1, Qt::AlignVCenter);
  }
}

BarChartView::BarChartView(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  view_ = bareChartView(this, &viewWidget_);
  viewWidget_->setObjectName(QStringLiteral("bar-chart"));
  noData_ = new QLabel(QString::fromUtf8(kNoDataText), this);
  noData_->setObjectName(QStringLiteral("chart-no-data"));
  noData_->setAlignment(Qt::AlignCenter);
  QPalette pal = noData_->palette();
  pal.setColor(QPalette::WindowText, secondaryText(this));
  noData_->setPalette(pal);
  layout->addWidget(viewWidget_);
  layout->addWidget(noData_);
  rebuild();
}

// isHidden() tells the label's own state, so the answer also holds before the window is shown.
bool BarChartView::showsNoData() const { return !noData_->isHidden(); }

// Equal input is dropped only if neither the old nor the new axis has a label function, so going
// back to plain numbers redraws too.
void BarChartView::setEntries(QList<BarEntry> entries, BarAxis axis) {
  // Texts given by a function cannot be compared: such an axis is drawn anew.
  if (entries == entries_ && axis.interval == axis_.interval && !axis.label && !axis_.label) return;
  entries_ = std::move(entries);
  axis_ = std::move(axis);
  rebuild();
}

void BarChartView::rebuild() {
  const ChartModule* charts = view_ ? chartModule() : nullptr;
  if (charts) charts->clear(view_);
  // Starting from 0 makes an empty list, or one with only negative values, count as no data as
  // well.
  double max = 0;
  for (const BarEntry& e : entries_) max = std::max(max, e.value);
  noData_->setVisible(max <= 0);
  viewWidget_->setVisible(max > 0);
  if (max <= 0 || !charts) return;

  ChartBars bars;
  for (const BarEntry& e : entries_) bars.bars.append({e.value, e.colour});
  const int n = int(entries_.size());
  const int step = labelStep();
  // resizeEvent compares against this step to tell whether the labels must be drawn anew.
  shownStep_ = step;
  // With a step of 5, bars 0, 5 and 10 keep their labels, while bar 3 gets four zero-width spaces
  // and bar 4 gets five.
  for (int i = 0; i < n; ++i)
    // Categories must differ: a hidden label is a run of zero-width spaces.
    bars.categories << (i % step == 0 ? entries_[i].label : QString(i + 1, QChar(0x200B)));
  bars.interval = axis_.interval > 0 ? axis_.interval : ageAxisInterval(int(std::ceil(max)));
  // The top is the largest value rounded up to a whole interval: 12.4 becomes 13 and, at an
  // interval of 5, 15. A value of exactly 15 stays at 15.
  bars.top = ((int(std::ceil(max)) + bars.interval - 1) / bars.interval) * bars.interval;
  bars.lineLabel = axis_.label;
  bars.text = palette().color(QPalette::WindowText);
  bars.grid = palette().color(QPalette::WindowText);
  bars.grid.setAlphaF(0.15);
  // The text is looked up on hover, so a tooltip function set after the entries works without a
  // redraw.
  charts->showBars(view_, bars, [this](bool over, int index) {
    if (over)
      QToolTip::showText(QCursor::pos(), barTooltip(index), viewWidget_);
    else
      QToolTip::hideText();
  });
  fitBarWidth();
}

QString BarChartView::barTooltip(int index) const {
  // An index without an entry yields an empty text, for which Qt shows no tooltip.
  if (index < 0 || index >= entries_.size()) return {};
  const BarEntry& e = entries_[index];
  if (tooltip_) return tooltip_(e);
  return e.label + QStringLiteral(": ") + QString::number(std::llround(e.value));
}

// Before the widget has a width, 480 px is assumed. The step is at least 1 because rebuild divides
// by it.
int BarChartView::labelStep() const {
  return std::max(1, ageLabelStep(int(entries_.size()), width() > 0 ? width() : 480));
}

void BarChartView::resizeEvent(QResizeEvent* event) {
  // The view is tested before the module is asked, as without a view there may be no module.
  QWidget::resizeEvent(event);
  // Only a new label step needs new axes; the bars follow the width.
  if (!view_ || !chartModule()->hasSeries(view_)) return;
  if (labelStep() != shownStep_)
    rebuild();
  else
    fitBarWidth();
}

void BarChartView::fitBarWidth() {
  if (!view_) return;
  // Counting at least one bar keeps the slot calculation valid for an empty list. The width
  // changes at 11 and 16 bars: 10 bars get 18 px, 11 get 12 px and 16 get 8 px.
  const int n = std::max(1, int(entries_.size()));
  // 18, 12 or 8 px by the number of bars, as a share of each bar's slot.
  const double px = n < 11 ? 18 : n < 16 ? 12 : 8;
  // At a width of 458 px with 20 bars this passes 8, 20 and 400; a very narrow widget still passes
  // at least 1 px.
  chartModule()->fitBarWidth(view_, px, n, std::max(width() - 58, 1));
}

}  // namespace tolvane::statistics
