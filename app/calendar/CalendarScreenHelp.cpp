/*
 * Finds the help for a point of the calendar screen by taking the deepest child widget there and
 * walking up its parents until one can explain itself. The mini month, the therapist chips and the
 * view mode switch get a text built from their own state; other widgets supply their accessible
 * description or tooltip. Parts of a widget, such as a day or a toggle, are tested in that
 * widget's coordinates, and the resulting rectangle is translated back to the screen's.
 */
#include "calendar/CalendarScreenHelp.h"

#include "appointments/TherapistSchedule.h"
#include "calendar/CalendarCompactBars.h"
#include "calendarevents/CalendarFormats.h"
#include "calendar/CalendarScreen.h"
#include "calendar/MiniMonthCalendar.h"
#include "slotgrid/TherapistFilterChip.h"

#include <QLabel>

namespace tolvane {

namespace {

DateTime toDateTime(const QDate& date) { return DateTime::local(date.year(), date.month(), date.day()); }

// `mapTo` needs `screen` to be an ancestor of `widget`; the parent walk in `describeAt` ensures
// that.
QRectF rectIn(const QWidget* widget, const QWidget* screen, const QRectF& local) {
  return local.translated(widget->mapTo(screen, QPoint(0, 0)));
}

// `at` is in the month's own coordinates. Days are tried before the weekday heads, and a point on
// neither gives no help.
std::optional<SlotGridHelp> miniMonthHelp(const MiniMonthCalendar& month, const QWidget* screen, const QPointF& at) {
  const MiniMonthConfig& config = month.config();
  const QDate shown = month.shownMonth();
  for (const auto& row : miniMonthRows(shown.year(), shown.month(), config.weekendShown)) {
    for (const QDate& day : row) {
      const auto rect = month.dayRect(day);
      if (!rect || !rect->contains(at)) continue;
      return SlotGridHelp{formatLongDate(toDateTime(day)),
                          miniMonthDayHelp(day, day == config.today, day == config.selectedDate,
                                           day >= config.earliestDate),
                          rectIn(&month, screen, *rect)};
    }
  }
  for (int column = 0; column < (config.weekendShown ? 7 : 5); ++column) {
    const QRectF rect = month.weekdayRect(column);
    if (!rect.contains(at)) continue;
    // 1 January 2024 was a Monday, so column 0 reads Monday and column 5 Saturday, 6 January.
    const QString weekday = QLocale(QLocale::German).toString(QDate(2024, 1, 1).addDays(column), QStringLiteral("dddd"));
    return SlotGridHelp{weekday, miniMonthWeekdayHelp(column), rectIn(&month, screen, rect)};
  }
  return std::nullopt;
}

// The control's own name: an entry's label, a label's text, else its
// accessible name or a tooltip short enough to be one.
QString titleOf(const QWidget* widget) {
  if (const QVariant entry = widget->property("entryLabel"); entry.isValid()) return entry.toString();
  if (const QVariant action = widget->property("actionLabel"); action.isValid()) return action.toString();
  if (const auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
  if (!widget->accessibleName().isEmpty()) return widget->accessibleName();
  return widget->toolTip();
}

}  // namespace

CalendarScreenHelp::CalendarScreenHelp(CalendarScreen& screen) : screen_(&screen) {}

std::optional<SlotGridHelp> CalendarScreenHelp::describeAt(const QPointF& position) const {
  // The QPointer turns null once the screen is destroyed, so this object may outlive it.
  if (!screen_) return std::nullopt;
  const CalendarScreen* screen = screen_;
  QWidget* hit = screen->childAt(position.toPoint());
  // The walk ends below the screen, so the screen's own tooltip is not used; without a child at
  // the point the loop does not run.
  for (QWidget* w = hit; w && w != screen; w = w->parentWidget()) {
    const QPointF local = w->mapFrom(screen, position.toPoint());
    const QRectF whole = rectIn(w, screen, QRectF(w->rect()));
    if (auto* month = qobject_cast<MiniMonthCalendar*>(w)) {
      if (auto help = miniMonthHelp(*month, screen, local)) return help;
      // A point between the days is left to the parents, which may carry a text of their own.
      continue;
    }
    if (auto* chip = qobject_cast<TherapistFilterChip*>(w)) {
      const auto& config = chip->config();
      return SlotGridHelp{fullName(config.therapist), therapistChipHelpText(config.therapist, config.visible), whole};
    }
    if (auto* toggles = qobject_cast<ViewModeSwitch*>(w)) {
      for (PhoneModeToggle toggle : toggles->toggles()) {
        if (!toggles->toggleRect(toggle).contains(local)) continue;
        const QString label = phoneModeToggleLabel(toggle);
        return SlotGridHelp{label, label, rectIn(w, screen, toggles->toggleRect(toggle))};
      }
      continue;
    }
    // Everything else explains itself through its description or tooltip.
    const QString text = !w->accessibleDescription().isEmpty() ? w->accessibleDescription() : w->toolTip();
    // A widget with neither text is passed over, so a plain label inside a described entry yields
    // the entry's help and rectangle.
    if (!text.isEmpty()) return SlotGridHelp{titleOf(w), text, whole};
  }
  return std::nullopt;
}

}  // namespace tolvane
