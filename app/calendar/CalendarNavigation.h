#pragma once
// The date arithmetic of the calendar's navigation and the fitting of its
// visible hours: pure functions over calendar days (local midnight) and the
// therapists' schedules. The page (CalendarViewModel) applies them.

#include "calendarevents/CalendarEvents.h"
#include "core/DateTime.h"
#include "data/readmodels/PatientReadModels.h"
#include "model/StoredEnums.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace tolvane {

// The calendar day (local midnight) of a date and time.
DateTime calendarDay(const DateTime& value);
bool isWeekend(const DateTime& value);
// Today six months back: the month less six, the day of month kept; a day
// the month does not have carries into the next month (31 August → 3 March).
DateTime dateSixMonthsAgo(const DateTime& now);
// Saturday +2 days, Sunday +1 day (same hour and minute, seconds dropped)
// when weekends are hidden; else the value with its seconds dropped.
DateTime todayOrNextWeekday(const DateTime& now, bool weekendsVisible);
// The following Monday of a Saturday or Sunday, as a calendar day; other
// days unchanged.
DateTime nextWeekdayOf(const DateTime& value);
// One step of the view mode from `selected` (a calendar day at midnight):
// a day (three from a Friday forward or a Monday back with hidden
// weekends), a week, or nine weeks.
DateTime stepDate(const DateTime& selected, CalendarViewMode mode, int direction, bool weekendsVisible);
// The shown days, both ends inclusive, as calendar days.
std::pair<DateTime, DateTime> visibleRange(const DateTime& selected, CalendarViewMode mode, bool weekendsVisible);
// "yyyy-MM-dd" of the local day (year not padded).
QString dayNoteKey(const DateTime& value);
// Holiday + " • " + trimmed note; either alone; none when both are missing
// or the note is blank without a holiday.
std::optional<QString> composeDayLabel(const std::optional<QString>& holiday, const std::optional<QString>& note);

// The first and the closing hour of the time grid for the selected
// therapists: earliest start and latest end of their working hours and
// shifts, widened by their appointment events from the day before the shown
// range to its end. None when there is nothing to fit or the result would
// be empty.
struct VisibleHours {
  int opening = 0;
  int closing = 0;
  bool operator==(const VisibleHours&) const = default;
};
std::optional<VisibleHours> fitVisibleHours(const SharedList<TherapistWithDetails>& schedules,
                                            const QList<qint64>& selectedIds, const AppointmentEventStore& events,
                                            const DateTime& selected, CalendarViewMode mode);

}  // namespace tolvane
