#pragma once
// The calendar's one search rule and the date texts its chrome shares
// (period labels, day headers, tile help). German month and weekday names
// come from the de_DE locale data, never from the machine's locale. Every
// function reads the calendar fields of the value it is given; "today" is
// passed in.

#include "appointments/TextFolding.h"
#include "core/DateTime.h"
#include "model/Appointment.h"
#include "model/StoredEnums.h"

#include <QSet>
#include <QString>
#include <functional>
#include <optional>

namespace tolvane {

// Whether an appointment tile passes the calendar's filter: its therapist
// is selected and its patient's name ("first last"), folded, contains the
// folded search text (an empty text is in every name).
bool matchesCalendarFilter(const AppointmentWithDetails& item, const QSet<qint64>& selectedTherapistIds,
                           const QString& filterText);

QString formatDayMonth(const DateTime& date);     // "03.03."
QString formatMonthYear(const DateTime& date);    // "März 2025"
QString formatLongDate(const DateTime& date);     // "3. März 2025"
QString formatMonthShort(const DateTime& date);   // the abbreviated month name
QString formatDayOfMonth(const DateTime& date);   // "3"
QString formatWeekdayShort(const DateTime& date); // the abbreviated weekday, upper case
QString formatWeekdayDate(const DateTime& date);  // "Montag, der 3. März"
// Same year, month and day as `now`.
bool isToday(const DateTime& date, const DateTime& now);

// The period label of the toolbars: the long date of a day; the month (or
// "April 2025 - Mai 2025") of a week, Monday to Sunday, or of nine weeks.
QString calendarRangeTitle(CalendarViewMode mode, const DateTime& date);

// The day title of the phone top bar: the title while it fits at 16 px or
// more, else the short "dd.MM." of the selected date. `scale` (at most 1)
// shrinks the chosen text as a whole when it is still wider than the
// space. The measuring function gives a text's one-line width at the
// style's size.
struct CompactTitle {
  QString text;
  double scale = 1.0;
  bool operator==(const CompactTitle&) const = default;
};
using TextWidthFn = std::function<double(const QString&)>;
CompactTitle fitCompactTitle(const QString& title, std::optional<double> fontSize, double availableWidth,
                             const DateTime& selectedDate, const TextWidthFn& measure);

}  // namespace tolvane
