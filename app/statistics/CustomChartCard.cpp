/*
 * Builds two widgets over one dashboard view model: the row that takes the question and the card
 * that shows the resulting chart. Typing and clicks go to the view model, and refresh() copies its
 * state back into the widgets. Neither widget connects to the view model's changes, so refresh()
 * has to be called after one. Both also react to their width: the row switches between one and two
 * lines, and the card redraws its ring when the compact setting flips.
 */
#include "statistics/CustomChartCard.h"

#include "statistics/ChartKit.h"
#include "statistics/StatisticsDashboardViewModel.h"
#include "ui/buttons/Buttons.h"
#include "ui/cards/Cards.h"
#include "ui/images/CircularProgress.h"
#include "ui/text/ThemedText.h"
#include "ui/theme/Icons.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace tolvane::statistics {

namespace {

constexpr ui::IconGlyph kSparkle{0xE65F};  // auto_awesome
constexpr int kOneRowFrom = 560;
constexpr int kLegendBesideFrom = 420;

QIcon glyphIcon(ui::IconGlyph glyph, const QColor& colour) {
  QPixmap pixmap(40, 40);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  ui::paintIcon(p, QRectF(0, 0, 40, 40), glyph, 36, colour);
  return QIcon(pixmap);
}

}  // namespace

// Each percentage is rounded by itself, so three equal shares read 33% each and add up to 99%. A
// sum of 0 gives 0% instead of a division by zero.
QString customChartLegendText(const ChartEntry& entry, double sum, const QString& measure) {
  const long percent = sum > 0 ? std::lround(entry.value / sum * 100.0) : 0;
  return entry.label + QStringLiteral(": ") + chartValueText(entry.value, measure) + QStringLiteral(" (") +
         QString::number(percent) + QStringLiteral("%)");
}

CustomChartInput::CustomChartInput(StatisticsDashboardViewModel* dashboard, std::function<void()> onFeedback, QWidget* parent)
    : QWidget(parent), dashboard_(dashboard) {
  ui::PillParams chip;
  chip.label = QStringLiteral("Beta");
  chip.tooltip = QStringLiteral("Neue Funktion. Die KI liegt manchmal daneben — sag uns über „Feedback\", was du "
                                "erwartet hättest.");
  chip_ = new ui::Pill(chip);
  field_ = new QLineEdit;
  field_->setObjectName(QStringLiteral("custom-chart-input"));
  field_->setPlaceholderText(QStringLiteral("KI-Chart: z. B. \"") + QString::fromUtf8(kChartQuestionExample) +
                             QStringLiteral("\""));
  field_->addAction(glyphIcon(kSparkle, field_->palette().color(QPalette::PlaceholderText)), QLineEdit::LeadingPosition);
  feedback_ = new QPushButton(QStringLiteral("Feedback"));
  feedback_->setObjectName(QStringLiteral("custom-chart-feedback"));
  create_ = new QPushButton(QStringLiteral("Erstellen"));
  create_->setObjectName(QStringLiteral("custom-chart-create"));
  progress_ = new ui::CircularProgress(24);
  progress_->setFixedSize(24, 24);
  grid_ = new QGridLayout(this);
  grid_->setContentsMargins(0, 0, 0, 0);
  grid_->setSpacing(8);
  // textEdited fires for the user's typing but not for setText(), so refresh() can write the field
  // without the text being sent back.
  connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) { dashboard_->setChartQuestion(text); });
  connect(field_, &QLineEdit::returnPressed, this, [this] { dashboard_->generateCustomChart(); });
  connect(create_, &QPushButton::clicked, this, [this] { dashboard_->generateCustomChart(); });
  connect(feedback_, &QPushButton::clicked, this, [onFeedback = std::move(onFeedback)] {
    if (onFeedback) onFeedback();
  });
  place(true);
  // Comes after place(), which gives the widgets their parent through the grid: setVisible(true)
  // on a widget without a parent would open it as a window of its own.
  refresh();
}

void CustomChartInput::refresh() {
  // Written only on a difference, because setText() moves the cursor to the end, even in the
  // middle of typing.
  if (field_->text() != dashboard_->chartQuestion()) field_->setText(dashboard_->chartQuestion());
  // The button and the progress indicator share a grid cell, so exactly one of them is shown.
  create_->setVisible(!dashboard_->chartBusy());
  progress_->setVisible(dashboard_->chartBusy());
}

// Returns at once when the arrangement already fits, since resizeEvent() calls it for each new
// size. Taking widgets out of the grid leaves them children of this widget, so they can be placed
// again.
void CustomChartInput::place(bool oneRow) {
  if (placed_ && oneRow == oneRow_) return;
  placed_ = true;
  oneRow_ = oneRow;
  for (QWidget* w : {chip_, static_cast<QWidget*>(field_), static_cast<QWidget*>(feedback_),
                     static_cast<QWidget*>(create_), progress_})
    grid_->removeWidget(w);
  if (oneRow) {
    grid_->addWidget(chip_, 0, 0);
    grid_->addWidget(field_, 0, 1);
    grid_->addWidget(feedback_, 0, 2);
    grid_->addWidget(create_, 0, 3);
    grid_->addWidget(progress_, 0, 3, Qt::AlignCenter);
    grid_->setColumnStretch(1, 1);
  } else {
    // The field spans all four columns; the empty fourth one below it takes the spare width and
    // keeps the buttons together at the left.
    grid_->addWidget(field_, 0, 0, 1, 4);
    grid_->addWidget(chip_, 1, 0);
    grid_->addWidget(feedback_, 1, 1);
    grid_->addWidget(create_, 1, 2);
    grid_->addWidget(progress_, 1, 2, Qt::AlignCenter);
    grid_->setColumnStretch(1, 0);
    grid_->setColumnStretch(3, 1);
  }
}

void CustomChartInput::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  place(width() >= kOneRowFrom);
}

CustomChartCard::CustomChartCard(StatisticsDashboardViewModel* dashboard, QWidget* parent)
    : QWidget(parent), dashboard_(dashboard) {
  auto* inner = new QWidget;
  auto* column = new QVBoxLayout(inner);
  column->setContentsMargins(0, 0, 0, 0);
  auto* head = new QHBoxLayout;
  head->addWidget(new ui::AppIcon(kSparkle, 20));
  auto* titles = new QVBoxLayout;
  title_ = new ui::SmallTitleText(QString());
  titles->addWidget(title_);
  titles->addWidget(new ui::SmallText(QString::fromUtf8(kChartSubtitle)));
  head->addLayout(titles, 1);
  ui::IconButtonParams close;
  close.icon = ui::icons::close;
  close.tooltip = QStringLiteral("Chart entfernen");
  close.onPressed = [this] { remove(); };
  auto* closeButton = new ui::IconActionButton(close);
  closeButton->setObjectName(QStringLiteral("custom-chart-remove"));
  head->addWidget(closeButton, 0, Qt::AlignTop);
  column->addLayout(head);
  auto* noData = new QLabel(QString::fromUtf8(kNoDataText));
  noData->setAlignment(Qt::AlignCenter);
  noData->setFixedHeight(240);
  noData_ = noData;
  ring_ = new RingChartWithLegend;
  bars_ = new BarChartView;
  bars_->setMinimumHeight(280);
  // The three views share one column, and refresh() leaves exactly one of them unhidden once there
  // is a chart.
  column->addWidget(noData_);
  column->addWidget(ring_);
  column->addWidget(bars_);
  ui::AppCardParams params;
  params.padding = QMargins(16, 16, 16, 16);
  auto* card = new ui::AppCard(params, inner);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(card);
  refresh();
}

QString CustomChartCard::title() const { return title_->text(); }

// Changes only the view model; the card neither hides nor deletes itself here.
void CustomChartCard::remove() { dashboard_->removeCustomChart(); }

void CustomChartCard::refresh() {
  const std::optional<ChartSpec>& chart = dashboard_->customChart();
  if (!chart) return;
  title_->setText(chart->title);
  const QList<ChartEntry> entries = dashboard_->customChartEntries();
  double sum = 0;
  for (const ChartEntry& e : entries) sum += e.value;
  // Covers both an empty list and entries that are all zero, such as twelve months without
  // records.
  const bool empty = sum == 0;
  const bool pie = chart->chartType == u"pie";
  noData_->setVisible(empty);
  ring_->setVisible(!empty && pie);
  bars_->setVisible(!empty && !pie);
  if (empty) return;
  if (pie) {
    RingChartParams params;
    params.size = 240;
    params.holeRadius = 56;
    params.sectionRadius = 60 + 56;
    params.compact = width() > 0 && width() < kLegendBesideFrom;
    for (const ChartEntry& e : entries) {
      // Entries without a positive value get neither a section nor a legend line, which keeps the
      // two lists in step.
      if (e.value <= 0) continue;
      // The ring only weighs its sections: cents keep money values exact.
      params.sections << RingSection{e.label, int(std::llround(e.value * 100)), e.colour};
      params.legend << LegendEntry{e.colour, customChartLegendText(e, sum, chart->measure), {}};
    }
    ring_->setParams(std::move(params));
  } else {
    QList<BarEntry> bars;
    // Unlike the ring, the bars keep entries of 0, so a month without records still has its place
    // on the axis.
    for (const ChartEntry& e : entries) bars << BarEntry{e.label, e.value, e.colour};
    // Copied because the tooltip function outlives this call, while `chart` refers to a value held
    // by the view model.
    const QString measure = chart->measure;
    bars_->setBarTooltip(
        [measure](const BarEntry& e) { return e.label + QStringLiteral(": ") + chartValueText(e.value, measure); });
    bars_->setEntries(std::move(bars));
  }
}

void CustomChartCard::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // A new width matters only to a visible ring, and only when it crosses kLegendBesideFrom; other
  // resizes skip the rebuild.
  if (ring_->isVisible() && ring_->params().compact != (width() < kLegendBesideFrom)) refresh();
}

}  // namespace tolvane::statistics
