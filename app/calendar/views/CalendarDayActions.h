#pragma once
// What every day header of the calendar is given, in the week view and in
// the list of appointments: the day's note line, the day-note dialog, the
// bulk status, the day's cancelled appointments and their dialog, the past
// appointments without a status, and the click that selects the day.

#include "calendarevents/CalendarEvents.h"
#include "daylist/DayHeaderRules.h"
#include "shell/ProcessState.h"

#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace tolvane {

class CalendarViewModel;

struct CalendarDayActions {
  DateTime selectedDate;
  std::function<void(const DateTime&)> goToDate;
  std::function<std::optional<QString>(const DateTime&)> dayLabelFor;
  std::function<void(const DateTime&)> editDayNote;
  // Stores the text the day-note dialog returned; empty: nothing is stored.
  std::function<void(const DateTime&, const QString&)> saveDayNote;
  // Empty while the calendar cannot run the day's bulk status.
  std::function<void(const DateTime&)> markDayCompleted;
  // Empty while the day plan cannot be printed.
  std::function<void(const DateTime&)> printDayPlan;
  std::function<void(const DateTime&, const QList<shell::SharedAppointment>&)> showCancelled;
  const AppointmentEventStore* store = nullptr;
  std::function<std::shared_ptr<const shell::AppointmentsByDay>()> cancelledByDay;
  std::function<DateTime()> now;  // none: the system clock
};

// The header of one day; `ids` none counts every therapist, an empty set nothing.
DayHeader wireDayHeader(const CalendarDayActions& actions, const DateTime& day,
                        const std::optional<QSet<qint64>>& ids);

// The calendar page's day actions; the dialogs open over `dialogContext`.
CalendarDayActions calendarDayActions(CalendarViewModel& page, QPointer<QWidget> dialogContext);

}  // namespace tolvane
