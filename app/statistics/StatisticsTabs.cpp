/*
 * Builds the two tabs of the statistics page as scrolling columns of cards and fills them from the
 * dashboard view model. Each tab's constructor creates its cards once and then calls refresh(),
 * which reads the figures again and pushes them into the existing widgets; a choice in a combo box
 * goes the other way, into the dashboard's range setters. Small pure functions turn summaries into
 * colours, texts and fractions, and the painting widgets draw what they are handed. Several cards
 * hold both a chart and an empty-state text, and refresh() shows one of the two.
 */
#include "statistics/StatisticsTabs.h"

#include "appointments/TherapistSchedule.h"
#include "model/Money.h"
#include "model/StoredEnums.h"
#include "statistics/ChartSpec.h"
#include "statistics/CustomChartCard.h"
#include "ui/theme/Icons.h"
#include "ui/cards/Cards.h"
#include "ui/text/ThemedText.h"
#include "ui/theme/Theme.h"

#include <algorithm>

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tolvane::statistics {

namespace {

// Width in pixels from which tile rows use four columns and card pairs stand side by side. Both
// refresh() methods use the value 900 literally when they work out the room for a ring, so a
// change here has to reach them too.
constexpr int kWideFrom = 900;
// Green marks fully used prescriptions and is also the fallback for a status without a colour of
// its own in statusSections(). Coral is shared in the same way by unused prescriptions and
// no-shows, amber by partly used ones and late cancellations.
const QColor kGreen(0x4F, 0xA5, 0x71);
const QColor kAmber(0xE0, 0xA2, 0x3C);
const QColor kCoral(0xE0, 0x7A, 0x5E);
const QColor kBlue(0x57, 0x7D, 0xBA);
const QColor kViolet(0x96, 0x7C, 0xBE);

// Both arrays are indexed by weekday with Monday at 0. The names are plain ASCII, so
// QString::fromLatin1 reads them correctly. kDayShort is indexed without a clamp while painting,
// so a heat map's dayCount may be at most 7.
const char* const kDayShort[] = {"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"};
const char* const kDayLong[] = {"Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag", "Sonntag"};

// An empty title or subtitle gets no row at all, which is how the header and message cards come
// out as a bare body. The body has the stretch, so it takes up the extra height when its neighbour
// in a CardPair is taller.
QWidget* statCard(const QString& title, const QString& subtitle, QWidget* body, QWidget** subtitleOut = nullptr) {
  auto* inner = new QWidget;
  auto* column = new QVBoxLayout(inner);
  column->setContentsMargins(0, 0, 0, 0);
  if (!title.isEmpty()) column->addWidget(new ui::SmallTitleText(title));
  if (!subtitle.isEmpty()) {
    auto* sub = new ui::SmallText(subtitle);
    column->addWidget(sub);
    // Written only when there is a subtitle; with an empty one the caller's pointer stays
    // untouched. FinanceTab gets revenueSubtitle_ this way and sets its text in refresh(), so that
    // card needs a non-empty initial subtitle.
    if (subtitleOut) *subtitleOut = sub;
  }
  column->addWidget(body, 1);
  ui::AppCardParams params;
  params.padding = QMargins(16, 16, 16, 16);
  return new ui::AppCard(params, inner);
}

// Stands in the same layout as the chart it replaces, with a fixed height so that the card keeps
// its size when the two are swapped. All boxes carry the same object name, so a search by name can
// find several.
QWidget* noDataBox(int height) {
  auto* label = new QLabel(QString::fromUtf8(kNoDataText));
  label->setObjectName(QStringLiteral("chart-no-data"));
  label->setAlignment(Qt::AlignCenter);
  label->setFixedHeight(height);
  return label;
}

// Gives the tab its only layout and hands back, through `column`, the layout inside the scrolled
// content. The tab must not have a layout yet, and its cards belong in `column`.
QWidget* scrollingColumn(QWidget* tab, QVBoxLayout** column) {
  auto* outer = new QVBoxLayout(tab);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea;
  // The content follows the viewport's width. Without this the tile rows and card pairs would not
  // get the resize events that switch their arrangement.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* content = new QWidget;
  *column = new QVBoxLayout(content);
  (*column)->setContentsMargins(16, 16, 16, 16);
  (*column)->setSpacing(16);
  // The content already has its layout here: QScrollArea needs the layout to be set before
  // setWidget(), or the content may not become visible. The scroll area then owns the content.
  scroll->setWidget(content);
  outer->addWidget(scroll);
  return content;
}

// The cast is unchecked, so it may only be given widgets that were created as ui text classes. The
// text members are declared as plain QWidget pointers, which is why they go through here before
// setText() or text().
ui::ThemedText* asText(QWidget* w) { return static_cast<ui::ThemedText*>(w); }

}  // namespace

// ---- texts and values ----

QList<LegendEntry> countLegend(const QList<RingSection>& sections) {
  // The total covers every section, including those left out below. Counts of 3, 1 and 0 give a
  // total of 4 and two entries. With counts of zero or more, an entry is only made when the total
  // is above 0, so no percentage of an empty total is asked for.
  qint64 total = 0;
  for (const RingSection& s : sections) total += s.count;
  QList<LegendEntry> out;
  for (const RingSection& s : sections)
    if (s.count > 0)
      out << LegendEntry{
          s.colour, QStringLiteral("%1: %2 (%3%)").arg(s.title).arg(s.count).arg(roundedPercent(s.count, total)), {}};
  return out;
}

// Returns all three sections even when a count is 0. Both countLegend() and the ring lambda in
// OperationsTab::refresh() drop the empty ones themselves.
QList<RingSection> prescriptionUseSections(const PrescriptionUtilizationSummary& s) {
  return {{QStringLiteral("Voll ausgeschöpft"), s.fullyUsed, kGreen},
          {QStringLiteral("Teilweise ausgeschöpft"), s.partlyUsed, kAmber},
          {QStringLiteral("Nicht ausgeschöpft"), s.notUsed, kCoral}};
}

// Keeps the order of `counts`, which is therefore the order of the ring's sections and of the
// legend.
QList<RingSection> statusSections(const QList<StatusCount>& counts) {
  QList<RingSection> out;
  for (const StatusCount& c : counts) {
    // A status not named in the switch stays green, so a newly added one shows up in the ring
    // without a change here but shares that colour.
    QColor colour = kGreen;
    switch (c.status) {
      case AppointmentStatus::didNotShowUp: colour = kCoral; break;
      case AppointmentStatus::canceledByOffice: colour = kBlue; break;
      case AppointmentStatus::canceledByPatient: colour = kViolet; break;
      case AppointmentStatus::canceledLate: colour = kAmber; break;
      default: break;
    }
    out << RingSection{label(c.status), c.count, colour};
  }
  return out;
}

double heatCellOpacity(int minutes, int maxMinutes) {
  // Leaves before the division by maxMinutes, and before std::clamp could get an upper bound below
  // its lower one. The result is the same faint tint that a cell with 0 minutes gets.
  if (maxMinutes < 1) return 0.06;
  // Runs from 0.06, so that empty cells still show the grid, up to 0.90 for the busiest cell. With
  // 30 of at most 60 minutes it is 0.06 + 0.84 * 0.5 = 0.48.
  return 0.06 + 0.84 * double(std::clamp(minutes, 0, maxMinutes)) / double(maxMinutes);
}

QString heatCellTooltip(int weekday, int hour, int count, int minutes) {
  // Both hours are padded to two digits: 8 gives "08-09 Uhr" and 23 gives "23-24 Uhr".
  const QString slot = QStringLiteral("%1-%2 Uhr").arg(hour, 2, 10, QLatin1Char('0')).arg(hour + 1, 2, 10, QLatin1Char('0'));
  // The clamp keeps the index inside the seven names; a weekday outside 0 to 6 reads as Monday or
  // Sunday.
  const QString head = QString::fromLatin1(kDayLong[std::clamp(weekday, 0, 6)]) + QStringLiteral(", ") + slot;
  // Decided by the count alone, so the minutes are not mentioned when there are no appointments.
  if (count == 0) return head + QStringLiteral(": keine Termine");
  const QString n = count == 1 ? QStringLiteral("1 Termin") : QStringLiteral("%1 Termine").arg(count);
  return head + u'\n' + n + QStringLiteral(", %1 Minuten belegt").arg(minutes);
}

double utilisationFraction(double percent, double largestPercent) {
  // At least 100, so bars are only shrunk when someone is above full utilisation. With a largest
  // value of 80, 50 percent fills 0.5 of the bar; with a largest value of 125, 100 percent fills
  // 0.8 and 125 fills it completely.
  const double scale = std::max(largestPercent, 100.0);
  return std::clamp(percent / scale, 0.0, 1.0);
}

bool financeTabShowsBadge(const SmallBusinessState& state) { return state.warning; }

// ---- tiles and rows ----

KpiTile::KpiTile(QString title, QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout;
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(new ui::SmallText(std::move(title)));
  // The dash is what the tile shows until the first setValue().
  valueText_ = new ui::TitleText(QStringLiteral("—"));
  subtitleText_ = new ui::SmallText(QString());
  column->addWidget(valueText_);
  column->addWidget(subtitleText_);
  auto* inner = new QWidget;
  inner->setLayout(column);
  ui::AppCardParams params;
  params.padding = QMargins(16, 12, 16, 12);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(new ui::AppCard(params, inner));
}

void KpiTile::setValue(const QString& value, const QString& subtitle) {
  asText(valueText_)->setText(value);
  asText(subtitleText_)->setText(subtitle);
}

QString KpiTile::value() const { return asText(valueText_)->text(); }
QString KpiTile::subtitle() const { return asText(subtitleText_)->text(); }

KpiTileRow::KpiTileRow(QList<KpiTile*> tiles, QWidget* parent) : QWidget(parent), tiles_(std::move(tiles)) {
  // Adding the tiles to this grid makes them children of the row. The tabs keep pointers to the
  // same tiles for refresh(), but the widget tree deletes them.
  grid_ = new QGridLayout(this);
  grid_->setContentsMargins(0, 0, 0, 0);
  grid_->setSpacing(16);
  // Places the tiles before any resize event has arrived; columns_ is still 0, so the early return
  // in place() does not apply.
  place(4);
}

void KpiTileRow::place(int columns) {
  // Resize events come in quick succession, and the grid is only rebuilt when the number of
  // columns really changes.
  if (columns == columns_) return;
  columns_ = columns;
  // removeWidget() only takes the tile out of the layout; the tile stays a child of the row and is
  // added again in the next loop.
  for (KpiTile* t : tiles_) grid_->removeWidget(t);
  // Fills row by row: with two columns, tile 2 goes to row 1, column 0, and tile 3 to row 1,
  // column 1.
  for (int i = 0; i < tiles_.size(); ++i) grid_->addWidget(tiles_[i], i / columns, i % columns);
  // Covers all four possible columns and not just the ones in use. After going from four to two,
  // columns 2 and 3 would otherwise keep their stretch and take up half the width while empty.
  for (int c = 0; c < 4; ++c) grid_->setColumnStretch(c, c < columns ? 1 : 0);
}

void KpiTileRow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place(width() >= kWideFrom ? 4 : 2);
}

CardPair::CardPair(QWidget* first, QWidget* second, QWidget* parent) : QWidget(parent) {
  row_ = new QBoxLayout(QBoxLayout::LeftToRight, this);
  row_->setContentsMargins(0, 0, 0, 0);
  row_->setSpacing(16);
  row_->addWidget(first, 1);
  row_->addWidget(second, 1);
}

// Read from the layout itself, so there is no separate flag to keep in step with resizeEvent().
// Before the first resize it is true, as set in the constructor.
bool CardPair::sideBySide() const { return row_->direction() == QBoxLayout::LeftToRight; }

void CardPair::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  row_->setDirection(width() >= kWideFrom ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

// ---- heat map ----

PeakHoursHeatmap::PeakHoursHeatmap(QWidget* parent) : QWidget(parent) {
  setMinimumHeight(280);
  setMouseTracking(true);
}

void PeakHoursHeatmap::setData(const PeakHoursData& data) {
  data_ = data;
  // One more than the number of hours, to leave room for the row of day names. Hours 7 to 20 give
  // 14 rows and 14 * 22 = 308 px; hours 8 to 18 give 242, so the minimum of 280 applies.
  const int rows = data_.endHour - data_.startHour + 1;
  setMinimumHeight(std::max(280, rows * 22));
  update();
}

// The one place for the grid's geometry: painting and hit testing both go through it, so a tooltip
// matches the cell under the pointer. The weekday picks the column and the hour the row, and
// endHour is exclusive.
QRect PeakHoursHeatmap::cellRect(int weekday, int hour) const {
  const int rows = data_.endHour - data_.startHour;
  // An empty range or no days gives a null rectangle, which contains no point, and avoids the
  // divisions by zero below.
  if (rows <= 0 || data_.dayCount <= 0) return {};
  const int labelWidth = 44;
  const int cellW = std::max(1, (width() - labelWidth) / data_.dayCount);
  const int cellH = std::max(1, (height() - 20) / rows);
  // The 44 px at the left hold the hours and the 20 px on top the day names; one pixel on each
  // side separates the cells. At a width of 744 with 7 days a column is 100 px, so weekday 2
  // starts at 44 + 200 + 1 = 245 and is 98 wide.
  return QRect(labelWidth + weekday * cellW + 1, 20 + (hour - data_.startHour) * cellH + 1, cellW - 2, cellH - 2);
}

std::optional<std::pair<int, int>> PeakHoursHeatmap::cellAt(const QPoint& point) const {
  // Tests each cell in turn. Points on the labels or in the gaps between cells match none and give
  // nullopt.
  for (int d = 0; d < data_.dayCount; ++d)
    for (int h = data_.startHour; h < data_.endHour; ++h)
      if (cellRect(d, h).contains(point)) return std::pair{d, h};
  return std::nullopt;
}

void PeakHoursHeatmap::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor tint = ui::primaryColor(this);
  p.setPen(palette().color(QPalette::WindowText));
  for (int d = 0; d < data_.dayCount; ++d) {
    // Only the left edge and width are taken from the first row's cell, to centre the day name
    // over its column.
    const QRect top = cellRect(d, data_.startHour);
    p.drawText(QRect(top.left(), 0, top.width(), 18), Qt::AlignCenter, QString::fromLatin1(kDayShort[d]));
  }
  for (int h = data_.startHour; h < data_.endHour; ++h) {
    const QRect first = cellRect(0, h);
    // Set again for every hour, because the cells of the row before have left the painter without
    // a pen and the label would not be drawn.
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(QRect(0, first.top(), 42, first.height()), Qt::AlignVCenter | Qt::AlignLeft,
               QStringLiteral("%1 Uhr").arg(h, 2, 10, QLatin1Char('0')));
    for (int d = 0; d < data_.dayCount; ++d) {
      QColor fill = tint;
      // The inner index counts from startHour: with a start at 8, the minutes for 10 o'clock are
      // at index 2. event() reads the counts and minutes in the same way.
      fill.setAlphaF(heatCellOpacity(data_.minutes[d][h - data_.startHour], data_.maxMinutes));
      p.setPen(Qt::NoPen);
      p.setBrush(fill);
      p.drawRoundedRect(cellRect(d, h), 3, 3);
    }
  }
}

bool PeakHoursHeatmap::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    if (const auto cell = cellAt(help->pos())) {
      const int i = cell->second - data_.startHour;
      QToolTip::showText(help->globalPos(),
                         heatCellTooltip(cell->first, cell->second, data_.appointmentCounts[cell->first][i],
                                         data_.minutes[cell->first][i]),
                         this);
    } else {
      // Takes down a tooltip left over from a neighbouring cell when the pointer is now on a label
      // or a gap.
      QToolTip::hideText();
    }
    // The tooltip event is finished here in both cases and does not go on to QWidget.
    return true;
  }
  return QWidget::event(event);
}

// ---- utilisation rows ----

namespace {

class UtilisationBar : public QWidget {
 public:
  // The fraction is expected within 0 to 1, as utilisationFraction() delivers it; the painting
  // multiplies it by the width without a further check.
  UtilisationBar(double fraction, QColor colour) : fraction_(fraction), colour_(std::move(colour)) {
    setFixedHeight(10);
    setMinimumWidth(60);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    QColor track = palette().color(QPalette::WindowText);
    track.setAlphaF(0.12);
    p.setBrush(track);
    p.drawRoundedRect(rect(), 5, 5);
    p.setBrush(colour_);
    // Drawn over the track from the left edge. At a width of 200 and a fraction of 0.8 it covers
    // 160 px.
    p.drawRoundedRect(QRectF(0, 0, width() * fraction_, height()), 5, 5);
  }

 private:
  double fraction_;
  QColor colour_;
};

}  // namespace

UtilisationRows::UtilisationRows(QWidget* parent) : QWidget(parent) {
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(10);
}

void UtilisationRows::setRows(const QList<TherapistUtilization>& rows) {
  // takeAt() hands over the layout item, and deleting the item does not delete its widget, so both
  // are deleted. Without the first delete the old rows would stay visible as children under the
  // new ones.
  while (QLayoutItem* item = column_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  // Needs a pass of its own before any row is built, since all bars share the scale that the
  // largest value sets.
  double largest = 0;
  for (const TherapistUtilization& r : rows) largest = std::max(largest, r.percent());
  const QList<QColor>& colours = chartPalette();
  for (const TherapistUtilization& r : rows) {
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    ui::TextOptions nameOptions;
    nameOptions.maxLines = 2;
    nameOptions.overflow = ui::TextOverflow::ellipsis;
    auto* name = new ui::SmallText(fullName(r.therapist), nameOptions);
    name->setFixedWidth(140);
    line->addWidget(name);
    // A colour index below 0 or past the end of the palette falls back to the first colour. The
    // range is checked before the index is narrowed to int, and the palette must not be empty.
    const QColor colour = r.therapist.color >= 0 && r.therapist.color < colours.size() ? colours[int(r.therapist.color)]
                                                                                       : colours.first();
    line->addWidget(new UtilisationBar(utilisationFraction(r.percent(), largest), colour), 1);
    // Shows the real percentage, while the bar may be scaled down: with 150 as the largest value,
    // 120 fills 0.8 of the bar but reads "120 %".
    auto* percent = new ui::SmallText(QStringLiteral("%1 %").arg(std::lround(r.percent())),
                                      ui::textOptions(std::nullopt, Qt::AlignRight | Qt::AlignVCenter));
    percent->setFixedWidth(48);
    line->addWidget(percent);
    row->setToolTip(QStringLiteral("%1 von %2 Minuten gebucht").arg(r.bookedMinutes).arg(r.availableMinutes));
    column_->addWidget(row);
  }
}

// ---- the operations tab ----

namespace {

// The header card's body: the range choice, and with the custom chart the
// question input beside it from 700 px (under it, 8 apart, below).
// Without the input the choice is 320 wide from 500 px, full width below.
class OperationsHeaderBody : public QWidget {
 public:
  // `input` may be null, which selects the layout with the choice alone. FinanceTab uses it that
  // way for its period.
  OperationsHeaderBody(QWidget* range, QWidget* input) : range_(range), input_(input) {
    grid_ = new QGridLayout(this);
    grid_->setContentsMargins(0, 0, 0, 0);
    place(true);
  }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    QWidget::resizeEvent(e);
    // Goes by the width of this body inside its card, not by that of the window or tab.
    place(width() >= (input_ ? 700 : 500));
  }

 private:
  void place(bool wide) {
    // placed_ lets the first call through whatever wide_ starts as; after that only a change
    // between wide and narrow touches the grid.
    if (placed_ && wide == wide_) return;
    placed_ = true;
    wide_ = wide;
    grid_->removeWidget(range_);
    if (input_) grid_->removeWidget(input_);
    // Equal maximum and minimum widths fix the choice at 320 px. Narrow, both limits are lifted
    // again, or it would stay at 320.
    range_->setMaximumWidth(wide ? 320 : QWIDGETSIZE_MAX);
    range_->setMinimumWidth(wide ? 320 : 0);
    if (!input_) {
      // Narrow, it fills the row: an alignment would hold it at its hint.
      grid_->addWidget(range_, 0, 0, wide ? Qt::AlignLeft : Qt::Alignment());
      grid_->setColumnStretch(0, 1);
      return;
    }
    if (wide) {
      grid_->setHorizontalSpacing(16);
      grid_->addWidget(range_, 0, 0, Qt::AlignBottom);
      grid_->addWidget(input_, 0, 1, Qt::AlignBottom);
      grid_->setColumnStretch(1, 1);
    } else {
      grid_->setVerticalSpacing(8);
      grid_->addWidget(range_, 0, 0);
      grid_->addWidget(input_, 1, 0);
      // Takes back the stretch of the wide layout; the now empty second column would otherwise
      // claim the width.
      grid_->setColumnStretch(1, 0);
    }
  }
  QWidget* range_;
  QWidget* input_;
  QGridLayout* grid_;
  bool wide_ = false;
  bool placed_ = false;
};

}  // namespace

OperationsTab::OperationsTab(StatisticsDashboardViewModel* dashboard, bool customChart, std::function<void()> onFeedback,
                             QWidget* parent)
    : QWidget(parent), dashboard_(dashboard) {
  QVBoxLayout* column = nullptr;
  scrollingColumn(this, &column);

  auto* rangeBody = new QWidget;
  auto* rangeRow = new QVBoxLayout(rangeBody);
  rangeRow->setContentsMargins(0, 0, 0, 0);
  rangeRow->addWidget(new ui::SmallText(QStringLiteral("Zeitraum")));
  range_ = new QComboBox;
  range_->setObjectName(QStringLiteral("statistics-operations-range"));
  // The enum value travels as item data, so the handler below and refresh() both go by value and
  // do not depend on the order of the entries.
  for (StatisticsTimeRange r : allTimeRanges()) range_->addItem(timeRangeLabel(r), int(r));
  rangeRow->addWidget(range_);
  // activated is emitted for a choice by the user only, not when refresh() calls
  // setCurrentIndex(), so showing the current range does not set it again.
  connect(range_, &QComboBox::activated, this,
          [this](int i) { dashboard_->setOperationsRange(StatisticsTimeRange(range_->itemData(i).toInt())); });
  // Stays null without `customChart`. It has to be made before the header body, which takes it as
  // an argument and chooses its layout by it.
  if (customChart) chartInput_ = new CustomChartInput(dashboard_, std::move(onFeedback));
  column->addWidget(statCard(QString(), QString(), new OperationsHeaderBody(rangeBody, chartInput_)));

  if (customChart) {
    auto* messageBody = new QWidget;
    auto* messageRow = new QHBoxLayout(messageBody);
    messageRow->setContentsMargins(0, 0, 0, 0);
    messageRow->addWidget(new ui::AppIcon(ui::icons::info, 20), 0, Qt::AlignTop);
    chartMessageText_ = new ui::BodyText(QString());
    messageRow->addWidget(chartMessageText_, 1);
    chartMessageCard_ = statCard(QString(), QString(), messageBody);
    chartMessageCard_->setObjectName(QStringLiteral("custom-chart-message"));
    column->addWidget(chartMessageCard_);
    chartCard_ = new CustomChartCard(dashboard_);
    chartCard_->setObjectName(QStringLiteral("custom-chart-card"));
    column->addWidget(chartCard_);
  }

  // refresh() addresses the tiles by their position, so the order here and the indices there
  // belong together.
  tiles_ = {new KpiTile(QStringLiteral("Warteliste")), new KpiTile(QStringLiteral("Ø auf der Warteliste")),
            new KpiTile(QStringLiteral("Neupatienten")), new KpiTile(QStringLiteral("Rezept-Ausschöpfung"))};
  column->addWidget(new KpiTileRow(tiles_));

  auto* utilBody = new QWidget;
  auto* utilColumn = new QVBoxLayout(utilBody);
  utilColumn->setContentsMargins(0, 0, 0, 0);
  utilisation_ = new UtilisationRows;
  utilisation_->setObjectName(QStringLiteral("statistics-utilisation"));
  utilisationEmpty_ = noDataBox(220);
  utilColumn->addWidget(utilisation_);
  utilColumn->addWidget(utilisationEmpty_);
  utilColumn->addStretch(1);

  auto* rxBody = new QWidget;
  auto* rxColumn = new QVBoxLayout(rxBody);
  rxColumn->setContentsMargins(0, 0, 0, 0);
  prescriptionRing_ = new RingChartWithLegend;
  prescriptionEmpty_ = noDataBox(220);
  withoutNote_ = new ui::SmallText(QString());
  rxColumn->addWidget(prescriptionRing_);
  rxColumn->addWidget(prescriptionEmpty_);
  rxColumn->addWidget(withoutNote_);
  column->addWidget(
      new CardPair(statCard(QStringLiteral("Auslastung je Therapeut"), QStringLiteral("Gebuchte gegen verfügbare Zeit"), utilBody),
                   statCard(QStringLiteral("Rezept-Ausschöpfung"), QStringLiteral("Beendete Rezepte mit Terminen"), rxBody)));

  auto* statusBody = new QWidget;
  auto* statusColumn = new QVBoxLayout(statusBody);
  statusColumn->setContentsMargins(0, 0, 0, 0);
  statusRing_ = new RingChartWithLegend;
  statusEmpty_ = noDataBox(280);
  statusColumn->addWidget(statusRing_);
  statusColumn->addWidget(statusEmpty_);
  newPatients_ = new BarChartView;
  newPatients_->setMinimumHeight(280);
  column->addWidget(new CardPair(
      statCard(QStringLiteral("Termin-Status"), QStringLiteral("Ohne künftige Termine"), statusBody),
      statCard(QStringLiteral("Neupatienten pro Monat"), QStringLiteral("Erster Termin, letzte 12 Monate"), newPatients_)));

  auto* heatBody = new QWidget;
  auto* heatColumn = new QVBoxLayout(heatBody);
  heatColumn->setContentsMargins(0, 0, 0, 0);
  heatmap_ = new PeakHoursHeatmap;
  heatmap_->setObjectName(QStringLiteral("statistics-peak-hours"));
  heatmapEmpty_ = noDataBox(280);
  heatColumn->addWidget(heatmap_);
  heatColumn->addWidget(heatmapEmpty_);
  column->addWidget(statCard(QStringLiteral("Stoßzeiten"), QStringLiteral("Belegte Stunden nach Wochentag"), heatBody));
  column->addStretch(1);
  // Comes last because refresh() uses the widgets created above without checking them, apart from
  // the custom chart group.
  refresh();
}

void OperationsTab::refresh() {
  // A range that is not in the list gives index -1, which leaves the choice without a selection.
  range_->setCurrentIndex(range_->findData(int(dashboard_->operationsRange())));
  // The message and chart cards are created under the same condition as the input, so this one
  // check covers all of them.
  if (chartInput_) {
    chartInput_->refresh();
    const std::optional<QString>& message = dashboard_->chartMessage();
    chartMessageCard_->setVisible(message.has_value());
    asText(chartMessageText_)->setText(message.value_or(QString()));
    chartCard_->setVisible(dashboard_->customChart().has_value());
    chartCard_->refresh();
  }
  const WaitlistSummary waiting = dashboard_->waitlistSummary();
  tiles_[0]->setValue(QString::number(waiting.waitingCount),
                      waiting.urgentCount == 0 ? QStringLiteral("wartende Patienten")
                                               : QStringLiteral("davon %1 dringend").arg(waiting.urgentCount));
  tiles_[1]->setValue(waiting.averageWaitingDays ? QStringLiteral("%1 Tage").arg(*waiting.averageWaitingDays)
                                                 : QStringLiteral("—"),
                      QStringLiteral("seit Eintragung"));
  tiles_[2]->setValue(QString::number(dashboard_->newPatientsInLast30Days()), QStringLiteral("letzte 30 Tage"));
  const PrescriptionUtilizationSummary use = dashboard_->prescriptionUse();
  const int n = use.finished();
  // With nothing to average the tile shows a dash instead of a misleading 0 %. The second line
  // names the restriction to prescriptions with appointments only when there are some without.
  tiles_[3]->setValue(n == 0 ? QStringLiteral("—") : QStringLiteral("%1 %").arg(std::lround(use.averagePercent)),
                      use.withoutAppointments == 0 ? QStringLiteral("Ø über %1 beendete Rezepte").arg(n)
                                                   : QStringLiteral("Ø über %1 Rezepte mit Terminen").arg(n));

  const QList<TherapistUtilization> rows = dashboard_->utilizations();
  utilisation_->setRows(rows);
  utilisation_->setVisible(!rows.isEmpty());
  utilisationEmpty_->setVisible(rows.isEmpty());

  // Shared by both rings. Sections with count 0 are left out of the drawing, while the legend is
  // given the full list because countLegend() filters it itself.
  auto ring = [](RingChartWithLegend* chart, QWidget* empty, const QList<RingSection>& sections, bool compact) {
    int total = 0;
    for (const RingSection& s : sections) total += s.count;
    RingChartParams params;
    for (const RingSection& s : sections)
      if (s.count > 0) params.sections << s;
    params.legend = countLegend(sections);
    params.size = 200;
    params.holeRadius = 52;
    params.compact = compact;
    chart->setParams(std::move(params));
    // Exactly one of chart and empty box is shown when the counts are zero or more.
    chart->setVisible(total > 0);
    empty->setVisible(total == 0);
  };
  // Estimated room inside one card: the 16 px gap is taken off and halved when pairs are side by
  // side, then 32 px for the card's padding. A width of 900 gives 884 / 2 - 32 = 410, so the
  // status ring (below 420) is compact and the prescription ring (below 400) is not.
  const int half = (width() >= 900 ? (width() - 16) / 2 : width()) - 32;
  ring(prescriptionRing_, prescriptionEmpty_, prescriptionUseSections(use), half < 400);
  qobject_cast<ui::ThemedText*>(withoutNote_)
      ->setText(use.withoutAppointments > 0
                    ? QStringLiteral("Ohne Termin: %1 (nicht eingerechnet)").arg(use.withoutAppointments)
                    : QString());
  withoutNote_->setVisible(use.withoutAppointments > 0);
  ring(statusRing_, statusEmpty_, statusSections(dashboard_->statusCounts()), half < 420);

  QList<BarEntry> months;
  for (const MonthCount& m : dashboard_->newPatientsByMonth())
    months << BarEntry{m.label, double(m.count), ui::primaryColor(this)};
  newPatients_->setEntries(std::move(months));

  const PeakHoursData peak = dashboard_->peakHours();
  heatmap_->setData(peak);
  // The same limit as in heatCellOpacity(): below one booked minute there is no scale for the
  // tint, and the empty box is shown instead.
  heatmap_->setVisible(peak.maxMinutes >= 1);
  heatmapEmpty_->setVisible(peak.maxMinutes < 1);
}

// ---- the finance tab ----

SmallBusinessCard::SmallBusinessCard(QWidget* parent) : QWidget(parent) {
  setMinimumHeight(130);
  setObjectName(QStringLiteral("statistics-small-business"));
}

void SmallBusinessCard::setUsage(const YearRevenue& usage) {
  // The state holds everything that depends on the amount, from the texts to the bar's colour and
  // share, so paintEvent() does no calculation on money.
  state_ = smallBusinessState(usage.totalCents);
  year_ = usage.year;
  update();
}

void SmallBusinessCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Moved in by half a pixel so that the antialiased edge lies inside the widget and is not cut
  // off.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  // The warning draws the light card.
  p.setPen(Qt::NoPen);
  p.setBrush(state_.warning ? QColor(255, 255, 255, 235) : QColor(0, 0, 0, 60));
  p.drawRoundedRect(box, 16, 16);
  // The warning card is light whatever the theme, so its text needs a fixed dark colour; the
  // palette's text colour could be light as well.
  const QColor text = state_.warning ? QColor(0x20, 0x20, 0x20) : palette().color(QPalette::WindowText);
  QFont title = font();
  title.setBold(true);
  p.setFont(title);
  p.setPen(text);
  p.drawText(QRect(16, 12, width() - 32, 20), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Kleinunternehmerregelung"));
  if (state_.warning) {
    const QRect badge(width() - 16 - 20, 12, 20, 20);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xC3, 0x4A, 0x36));
    p.drawEllipse(badge);
    p.setPen(Qt::white);
    p.drawText(badge, Qt::AlignCenter, QStringLiteral("1"));
  }
  // Back to the normal font and the text colour: the title has left it bold, and the badge has
  // left a white pen.
  p.setFont(font());
  p.setPen(text);
  p.drawText(QRect(16, 34, width() - 32, 18), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("Termine ohne Rezept %1 — Grenze § 19 UStG").arg(year_));
  p.drawText(QRect(16, 56, width() - 32, 18), Qt::AlignLeft | Qt::AlignVCenter, state_.usageLine);
  QColor track = text;
  track.setAlphaF(0.12);
  // The vertical positions are fixed: the bar ends at 96 and the last line at 122, within the
  // minimum height of 130. Another line needs a larger minimum.
  const QRectF bar(16, 80, width() - 32, 16);
  p.setPen(Qt::NoPen);
  p.setBrush(track);
  p.drawRoundedRect(bar, 8, 8);
  p.setBrush(state_.barColour);
  // The share is used as a factor of the bar's width: at a widget width of 432 the bar is 400 px,
  // and a share of 0.5 fills 200.
  p.drawRoundedRect(QRectF(bar.left(), bar.top(), bar.width() * state_.share, bar.height()), 8, 8);
  p.setPen(state_.warning ? QColor(0xC3, 0x4A, 0x36) : text);
  p.drawText(QRect(16, 102, width() - 32, 20), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, state_.lastLine);
}

FinanceTab::FinanceTab(StatisticsDashboardViewModel* dashboard, QWidget* parent) : QWidget(parent), dashboard_(dashboard) {
  QVBoxLayout* column = nullptr;
  scrollingColumn(this, &column);

  auto* periodBody = new QWidget;
  auto* periodColumn = new QVBoxLayout(periodBody);
  periodColumn->setContentsMargins(0, 0, 0, 0);
  periodColumn->addWidget(new ui::SmallText(QStringLiteral("Zeitraum")));
  period_ = new QComboBox;
  period_->setObjectName(QStringLiteral("statistics-finance-period"));
  for (FinanceTimeRange r : {FinanceTimeRange::months3, FinanceTimeRange::months6, FinanceTimeRange::months12,
                             FinanceTimeRange::months24})
    period_->addItem(financeRangeLabel(r), int(r));
  // 320 wide at the left from 500 px of room, the whole width below.
  periodColumn->addWidget(new OperationsHeaderBody(period_, nullptr));
  // As in the operations tab, only a choice by the user gets here, so refresh() can set the index
  // freely.
  connect(period_, &QComboBox::activated, this,
          [this](int i) { dashboard_->setFinanceRange(FinanceTimeRange(period_->itemData(i).toInt())); });
  column->addWidget(statCard(QString(), QString(), periodBody));

  tiles_ = {new KpiTile(QStringLiteral("Offene Forderungen")), new KpiTile(QStringLiteral("Offen seit über 30 Tagen")),
            new KpiTile(QStringLiteral("Umsatz letzte 30 Tage")), new KpiTile(QStringLiteral("Ø Zahlungsdauer"))};
  column->addWidget(new KpiTileRow(tiles_));

  smallBusiness_ = new SmallBusinessCard;
  column->addWidget(smallBusiness_);

  auto* revenueBody = new QWidget;
  auto* revenueColumn = new QVBoxLayout(revenueBody);
  revenueColumn->setContentsMargins(0, 0, 0, 0);
  revenue_ = new BarChartView;
  revenue_->setObjectName(QStringLiteral("statistics-revenue"));
  revenue_->setMinimumHeight(280);
  // The bars stand in euros; the tooltip names the month's cents exactly.
  revenue_->setBarTooltip([](const BarEntry& e) { return formatEuroCents(std::llround(e.value * 100)); });
  revenueEmpty_ = new ui::BodyText(QStringLiteral("Noch keine bezahlten Rechnungen."));
  revenueColumn->addWidget(revenue_);
  revenueColumn->addWidget(revenueEmpty_);
  // The subtitle given here is replaced in refresh(), which adds the number of months.
  column->addWidget(statCard(QStringLiteral("Umsatz pro Monat"), QStringLiteral("Bezahlte Rechnungen"), revenueBody,
                             &revenueSubtitle_));

  auto* receivablesBody = new QWidget;
  auto* receivablesColumn = new QVBoxLayout(receivablesBody);
  receivablesColumn->setContentsMargins(0, 0, 0, 0);
  receivablesRing_ = new RingChartWithLegend;
  receivablesRing_->setObjectName(QStringLiteral("statistics-receivables"));
  receivablesEmpty_ = new ui::BodyText(QStringLiteral("Noch keine Rechnungen."));
  receivablesColumn->addWidget(receivablesRing_);
  receivablesColumn->addWidget(receivablesEmpty_);
  durations_ = new BarChartView;
  durations_->setObjectName(QStringLiteral("statistics-payment-durations"));
  durations_->setMinimumHeight(280);
  durations_->setBarTooltip([](const BarEntry& e) {
    // Counts are stored as double for the chart; rounding turns them back into whole numbers for
    // the text.
    return e.label + QStringLiteral(" Tage: ") + QString::number(std::llround(e.value)) + QStringLiteral(" Rechnungen");
  });
  column->addWidget(new CardPair(
      statCard(QStringLiteral("Forderungen"), QStringLiteral("Verteilung nach Betrag"), receivablesBody),
      statCard(QStringLiteral("Zahlungsmoral"), QStringLiteral("Tage von Rechnung bis Geldeingang"), durations_)));
  column->addStretch(1);
  refresh();
}

void FinanceTab::refresh() {
  period_->setCurrentIndex(period_->findData(int(dashboard_->financeRange())));
  const AmountAndCount open = dashboard_->openReceivableTotal();
  const AmountAndCount overdue = dashboard_->overdueReceivableTotal();
  tiles_[0]->setValue(formatEuroCents(open.cents), QStringLiteral("%1 Rechnungen").arg(open.count));
  tiles_[1]->setValue(formatEuroCents(overdue.cents), QStringLiteral("%1 Rechnungen").arg(overdue.count));
  tiles_[2]->setValue(formatEuroCents(dashboard_->paidLast30Days()), QStringLiteral("bezahlte Rechnungen"));
  const std::optional<int> days = dashboard_->averagePaymentDayCount();
  // No average gives a dash, which keeps it apart from a real average of 0 days.
  tiles_[3]->setValue(days ? QStringLiteral("%1 Tage").arg(*days) : QStringLiteral("—"),
                      QStringLiteral("Rechnung bis Geldeingang"));
  smallBusiness_->setUsage(dashboard_->smallBusinessUsage());

  asText(revenueSubtitle_)
      ->setText(QStringLiteral("Bezahlte Rechnungen, letzte %1 Monate").arg(financeRangeMonths(dashboard_->financeRange())));
  QList<BarEntry> months;
  bool anyRevenue = false;
  for (const MonthRevenue& m : dashboard_->revenueByMonth()) {
    // Converted to euros for the axis: 123456 cents become 1234.56, and the tooltip set in the
    // constructor multiplies by 100 and rounds, which brings back 123456.
    months << BarEntry{m.label, double(m.cents) / 100.0, ui::primaryColor(this)};
    // Any amount other than 0 counts, so the chart is also shown if a month is negative. The list
    // itself may hold months and still have no revenue.
    anyRevenue = anyRevenue || m.cents != 0;
  }
  // Euros on the value axis, in the revenue's own steps ("2.500 €", "12 Tsd. €").
  revenue_->setEntries(std::move(months), BarAxis{revenueAxisInterval(dashboard_->revenueByMonth()), &revenueAxisLabel});
  revenue_->setVisible(anyRevenue);
  revenueEmpty_->setVisible(!anyRevenue);

  const QList<ReceivablesBucket> buckets = dashboard_->receivablesBuckets();
  qint64 total = 0;
  RingChartParams params;
  for (const ReceivablesBucket& b : buckets) {
    total += b.cents;
    // The ring draws whole counts; cents fit while below 2^31.
    if (b.cents >= 1) params.sections << RingSection{b.label, int(std::min<qint64>(b.cents, INT32_MAX)), b.colour};
    // The legend lists every bucket, including those with 0 cents that have no section in the
    // ring. It shows the full amount, even where the section's value is capped at 2147483647.
    params.legend << LegendEntry{b.colour, b.label, formatEuroCents(b.cents)};
  }
  params.size = 220;
  params.holeRadius = 48;
  params.sectionRadius = 48 + 56;
  // The same estimate of a card's inner width as in OperationsTab::refresh(). Stacked, a tab width
  // of 431 leaves 399 and makes the legend layout compact; 432 leaves 400 and does not.
  params.compact = ((width() >= 900 ? (width() - 16) / 2 : width()) - 32) < 400;
  receivablesRing_->setParams(std::move(params));
  receivablesRing_->setVisible(total != 0);
  receivablesEmpty_->setVisible(total == 0);

  QList<BarEntry> durations;
  // Starts at 0, so without any payments the interval is asked for with 0; otherwise the tallest
  // bar decides the axis steps.
  int largest = 0;
  for (const PaymentDurationBucket& b : dashboard_->paymentDurations()) {
    durations << BarEntry{b.label, double(b.count), b.colour};
    largest = std::max(largest, b.count);
  }
  durations_->setEntries(std::move(durations), BarAxis{paymentDurationAxisInterval(largest), {}});
}

}  // namespace tolvane::statistics
