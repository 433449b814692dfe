/*
 * Paints a month calendar with a switcher bar and maps mouse positions back to days, arrows and
 * label using the same rectangles. The page shown is index_ in a strip of months; goToPage is the
 * one place that changes it after construction, and it starts the slide that paintEvent draws.
 * Clicks are reported through the callbacks in config_. A picked day is not stored here: the
 * selection changes only when the owner calls update.
 */
#include "calendar/MiniMonthCalendar.h"

#include "calendar/CalendarDateEntry.h"
#include "calendarevents/CalendarFormats.h"
#include "calendar/CalendarScreenParts.h"
#include "ui/Launch.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Motion.h"
#include "ui/theme/Theme.h"

#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVariantAnimation>

namespace tolvane {

MiniMonthCalendar::MiniMonthCalendar(MiniMonthConfig config, QWidget* parent)
    : QWidget(parent), config_(std::move(config)) {
  // Without a valid configured month the calendar opens on the current one, and the strip is built
  // around the same date that index_ is looked up for.
  const QDate start = config_.shownMonth.isValid() ? config_.shownMonth : QDate::currentDate();
  strip_ = MonthStrip::startingAt(start);
  index_ = strip_.indexOf(start);
  // Move events are needed without a pressed button for the cursor and the tooltips.
  setMouseTracking(true);
  setObjectName(QStringLiteral("mini-calendar"));
  animation_ = new QVariantAnimation(this);
  animation_->setDuration(300);
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
  animation_->setEasingCurve(curve);
  // slide_ runs from 1 or -1 to 0 and is the page offset in grid widths. The base class is named
  // in the repaint call because this class's own update with four arguments hides it.
  connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    slide_ = v.toDouble();
    QWidget::update();
  });
  connect(animation_, &QVariantAnimation::finished, this, [this] {
    slide_ = 0;
    QWidget::update();
  });
  // Painted, so the days and heads explain themselves through a region.
  QPointer<MiniMonthCalendar> self(this);
  ui::TolExplainRegion::attach(this, QStringLiteral("Monatskalender"), QString(),
                               [self](QPoint point) -> std::optional<ui::TolExplainAnswer> {
                                 if (!self) return std::nullopt;
                                 return self->explainAt(point);
                               });
}

// Days come first, then weekday heads, label and arrows. The point is tested against the page in
// index_, so during a slide the answers already belong to the incoming month. Gaps such as the
// strip between bar and grid give none.
std::optional<ui::TolExplainAnswer> MiniMonthCalendar::explainAt(const QPoint& point) const {
  const QPointF at(point);
  const QDate shown = shownMonth();
  for (const auto& row : miniMonthRows(shown.year(), shown.month(), config_.weekendShown)) {
    for (const QDate& day : row) {
      const std::optional<QRectF> rect = dayRect(day);
      if (!rect || !rect->contains(at)) continue;
      return ui::TolExplainAnswer{miniMonthDayHelp(day, day == config_.today, day == config_.selectedDate,
                                                   day >= config_.earliestDate),
                                  QStringLiteral("Tag im Monatskalender"), rect->toAlignedRect()};
    }
  }
  for (int column = 0; column < (config_.weekendShown ? 7 : 5); ++column) {
    const QRectF rect = weekdayRect(column);
    if (rect.contains(at))
      return ui::TolExplainAnswer{miniMonthWeekdayHelp(column), QStringLiteral("Wochentag"), rect.toAlignedRect()};
  }
  if (labelRect().contains(at)) {
    // A click on the label always opens the month picker here.
    return ui::TolExplainAnswer{monthSwitcherHelpText(true), formatMonthYear(calendarDayStart(shown)),
                                labelRect().toAlignedRect()};
  }
  if (previousArrowRect().contains(at))
    return ui::TolExplainAnswer{QStringLiteral("Vormonat"), QStringLiteral("Vormonat"),
                                previousArrowRect().toAlignedRect()};
  if (nextArrowRect().contains(at))
    return ui::TolExplainAnswer{QStringLiteral("Nächster Monat"), QStringLiteral("Nächster Monat"),
                                nextArrowRect().toAlignedRect()};
  return std::nullopt;
}

// Returns without a repaint when nothing differs. The page does not turn: a selected date in
// another month becomes visible only through showMonthOf.
void MiniMonthCalendar::update(const QDate& selectedDate, const QDate& today, const QDate& earliestDate,
                               bool weekendShown) {
  if (config_.selectedDate == selectedDate && config_.today == today && config_.earliestDate == earliestDate &&
      config_.weekendShown == weekendShown)
    return;
  config_.selectedDate = selectedDate;
  config_.today = today;
  config_.earliestDate = earliestDate;
  config_.weekendShown = weekendShown;
  QWidget::update();
}

void MiniMonthCalendar::setGridHeight(int height) {
  if (height == config_.gridHeight) return;
  config_.gridHeight = height;
  // sizeHint depends on this height, so the layout has to ask again.
  updateGeometry();
  QWidget::update();
}

QDate MiniMonthCalendar::shownMonth() const { return strip_.monthAt(index_); }

void MiniMonthCalendar::showMonthOf(const QDate& date) { goToPage(strip_.indexOf(date), true); }

// The index is clamped to the strip, so stepping past either end changes nothing and reports
// nothing. The month changes at once and onMonthChanged runs before the slide has finished.
void MiniMonthCalendar::goToPage(int index, bool animate) {
  index = std::clamp(index, 0, MonthStrip::kMonthCount - 1);
  if (index == index_) return;
  // Must be taken before index_ is overwritten; paintEvent draws the leaving page from it.
  slideFrom_ = index_;
  index_ = index;
  if (animate && !ui::reduceMotion()) {
    animation_->stop();
    // A later month enters from the right with 1, an earlier one from the left with -1.
    animation_->setStartValue(index > slideFrom_ ? 1.0 : -1.0);
    animation_->setEndValue(0.0);
    animation_->start();
  } else {
    slide_ = 0;
  }
  QWidget::update();
  if (config_.onMonthChanged) config_.onMonthChanged(shownMonth());
}

// 40 for the switcher bar and 16 for the gap, which together are the 56 at which gridRect starts.
QSize MiniMonthCalendar::sizeHint() const { return {300, 40 + 16 + config_.gridHeight}; }

QRectF MiniMonthCalendar::previousArrowRect() const { return QRectF(0, 0, 40, 40); }
QRectF MiniMonthCalendar::nextArrowRect() const { return QRectF(width() - 40, 0, 40, 40); }
QRectF MiniMonthCalendar::labelRect() const { return QRectF(40, 0, width() - 80, 40); }
QRectF MiniMonthCalendar::gridRect() const { return QRectF(0, 56, width(), config_.gridHeight); }

// None when the day is not on the shown page. In five columns over a width of 300 a cell is 60
// wide; a grid height of 264 with six rows leaves (264 - 24) / 6 = 40 per row. Row 2, column 3
// then starts at x = 180 and y = 56 + 24 + 80 = 160.
std::optional<QRectF> MiniMonthCalendar::dayRect(const QDate& day) const {
  const QDate month = shownMonth();
  const auto rows = miniMonthRows(month.year(), month.month(), config_.weekendShown);
  const QRectF grid = gridRect();
  const int columns = config_.weekendShown ? 7 : 5;
  const double headerHeight = 24;
  const double cellW = grid.width() / columns;
  // At least one row is assumed, so an empty month cannot divide by zero.
  const double cellH = (grid.height() - headerHeight) / std::max<qsizetype>(1, rows.size());
  for (int r = 0; r < rows.size(); ++r) {
    for (int c = 0; c < rows[r].size(); ++c) {
      if (rows[r][c] == day) return QRectF(grid.left() + c * cellW, grid.top() + headerHeight + r * cellH, cellW, cellH);
    }
  }
  return std::nullopt;
}

QRectF MiniMonthCalendar::weekdayRect(int column) const {
  const QRectF grid = gridRect();
  const double cellW = grid.width() / (config_.weekendShown ? 7 : 5);
  return QRectF(grid.left() + column * cellW, grid.top(), cellW, 24);
}

// Goes through dayRect, so a hit matches the painted cell. Days before earliestDate are returned
// too; the callers decide whether they may be picked.
std::optional<QDate> MiniMonthCalendar::dayAt(const QPointF& pos) const {
  const QDate month = shownMonth();
  for (const auto& row : miniMonthRows(month.year(), month.month(), config_.weekendShown)) {
    for (const QDate& day : row) {
      if (auto rect = dayRect(day); rect && rect->contains(pos)) return day;
    }
  }
  return std::nullopt;
}

// Takes the area as a parameter because two pages are drawn side by side during a slide. Its cell
// arithmetic and the header height of 24 have to stay equal to those in dayRect and weekdayRect,
// or clicks would land beside the painted days.
void MiniMonthCalendar::paintMonth(QPainter& p, const QRectF& area, const QDate& month) const {
  const QColor primary = ui::primaryColor(this);
  const QColor secondary = ui::secondaryColor(this);
  const QColor onSecondary = ui::onSecondaryColorOf(this);
  const QDate today = config_.today.isValid() ? config_.today : QDate::currentDate();
  const int columns = config_.weekendShown ? 7 : 5;
  const double headerHeight = 24;
  const double cellW = area.width() / columns;
  // Weekday heads: Monday..Friday (and the weekend), upper case.
  QFont headFont = ui::bodyMediumStyleOf(this).font();
  headFont.setPixelSize(11);
  p.setFont(headFont);
  p.setPen(ui::withOpacity(onSecondary, 0.8));
  for (int c = 0; c < columns; ++c)
    p.drawText(QRectF(area.left() + c * cellW, area.top(), cellW, headerHeight), Qt::AlignCenter,
               miniMonthWeekdayHead(c));
  const auto rows = miniMonthRows(month.year(), month.month(), config_.weekendShown);
  const double cellH = (area.height() - headerHeight) / std::max<qsizetype>(1, rows.size());
  QFont dayFont = ui::bodyMediumStyleOf(this).font();
  dayFont.setPixelSize(13);
  p.setFont(dayFont);
  for (int r = 0; r < rows.size(); ++r) {
    for (int c = 0; c < rows[r].size(); ++c) {
      const QDate day = rows[r][c];
      const QRectF cell(area.left() + c * cellW, area.top() + headerHeight + r * cellH, cellW, cellH);
      // At most 40 across and 2 less than the cell's smaller side: a cell of 60 by 40 gets a
      // circle of 38, so neighbours do not touch.
      const double edge = std::min({40.0, cell.width() - 2, cell.height() - 2});
      const QRectF circle(cell.center().x() - edge / 2, cell.center().y() - edge / 2, edge, edge);
      // Scales the alpha from 0–255 to the 0–1 that withOpacity is given here; fill, ring and
      // number share it, so a day fades as a whole.
      const double alpha = miniMonthDayAlpha(day, month.year(), month.month(), config_.earliestDate) / 255.0;
      QColor fill = day == today ? primary : secondary;
      p.setPen(Qt::NoPen);
      p.setBrush(ui::withOpacity(fill, alpha));
      p.drawEllipse(circle);
      if (day == config_.selectedDate) {
        p.setPen(QPen(ui::withOpacity(onSecondary, alpha), 1.5));
        // The ring is drawn over the fill without replacing it, so a selected today shows both.
        // Moving it in by 0.75, half the pen width, keeps the stroke inside the circle.
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(circle.adjusted(0.75, 0.75, -0.75, -0.75));
      }
      p.setPen(ui::withOpacity(onSecondary, alpha));
      p.drawText(circle, Qt::AlignCenter, QString::number(day.day()));
    }
  }
}

void MiniMonthCalendar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor onSecondary = ui::onSecondaryColorOf(this);
  // The month switcher on the secondary surface.
  p.setPen(Qt::NoPen);
  p.setBrush(ui::secondaryColor(this));
  p.drawRoundedRect(QRectF(0, 0, width(), 40), 20, 20);
  // The same test guards the click in mouseReleaseEvent, so the arrow looks faded exactly when it
  // does nothing.
  const bool previousActive = miniMonthPreviousActive(shownMonth(), config_.earliestDate);
  ui::paintIcon(p, previousArrowRect(), ui::icons::chevronLeft, 22,
                ui::withOpacity(onSecondary, previousActive ? 1.0 : 0.3));
  ui::paintIcon(p, nextArrowRect(), ui::icons::chevronRight, 22, onSecondary);
  QFont labelFont = ui::titleSmallStyleOf(this).font();
  p.setFont(labelFont);
  p.setPen(onSecondary);
  p.drawText(labelRect(), Qt::AlignCenter, formatMonthYear(calendarDayStart(shownMonth())));

  const QRectF grid = gridRect();
  p.save();
  // Limits both sliding pages to the grid; the restore below lifts the clip again.
  p.setClipRect(grid);
  if (slide_ != 0) {
    // The old page leaves while the new one comes in from the side.
    const double dx = slide_ * grid.width();
    // The old page sits one grid width behind the new one. With a width of 300 and slide_ at 0.5
    // the new page is at 150 and the old at -150; at -0.5 they are at -150 and 150.
    paintMonth(p, grid.translated(dx - (slide_ > 0 ? grid.width() : -grid.width()), 0), strip_.monthAt(slideFrom_));
    paintMonth(p, grid.translated(dx, 0), shownMonth());
  } else {
    paintMonth(p, grid, shownMonth());
  }
  p.restore();
}

void MiniMonthCalendar::mouseMoveEvent(QMouseEvent* event) {
  const auto day = dayAt(event->position());
  // The hand appears over selectable days, the label and the next arrow, and over the previous
  // arrow only while it is active.
  const bool pointer = (day && *day >= config_.earliestDate) || nextArrowRect().contains(event->position()) ||
                       labelRect().contains(event->position()) ||
                       (previousArrowRect().contains(event->position()) &&
                        miniMonthPreviousActive(shownMonth(), config_.earliestDate));
  setCursor(pointer ? Qt::PointingHandCursor : Qt::ArrowCursor);
  if (day) {
    const bool selectable = *day >= config_.earliestDate;
    setToolTip(miniMonthDayHelp(*day, *day == config_.today, *day == config_.selectedDate, selectable));
  }
}

void MiniMonthCalendar::mouseReleaseEvent(QMouseEvent* event) {
  // Acts on release of the left button. The bar's areas are tested first and each returns, so the
  // day lookup runs only for the rest.
  if (event->button() != Qt::LeftButton) return;
  const QPointF pos = event->position();
  if (previousArrowRect().contains(pos)) {
    if (miniMonthPreviousActive(shownMonth(), config_.earliestDate)) goToPage(index_ - 1, true);
    return;
  }
  if (nextArrowRect().contains(pos)) {
    goToPage(index_ + 1, true);
    return;
  }
  if (labelRect().contains(pos)) {
    // A handler for the label replaces the built-in date picker completely.
    if (config_.onLabelClicked) {
      config_.onLabelClicked();
    } else {
      const QDate initial = miniMonthPickerInitial(config_.selectedDate, config_.earliestDate);
      ui::launch(pickDate(this, config_.earliestDate, initial), this, [this](const std::optional<QDate>& picked) {
        // A picker closed without a date changes nothing; a chosen date takes the same callback as
        // a clicked day.
        if (picked && config_.onDayPicked) config_.onDayPicked(*picked);
      });
    }
    return;
  }
  if (const auto day = dayAt(pos); day && *day >= config_.earliestDate && config_.onDayPicked) config_.onDayPicked(*day);
}

}  // namespace tolvane
