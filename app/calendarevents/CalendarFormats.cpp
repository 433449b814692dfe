/*
 * Decides whether an appointment passes the calendar's search and turns dates into German label
 * text. Texts that depend on the language share one locale object and one conversion that keeps
 * just year, month and day, so the hour has no part in a label. The range title and the compact
 * title build on these helpers.
 */
#include "calendarevents/CalendarFormats.h"

#include <QDate>
#include <QLocale>

#include <algorithm>

namespace tolvane {

namespace {

const QLocale& german() {
  static const QLocale locale(QLocale::German, QLocale::Germany);
  return locale;
}

QDate calendarDateOf(const DateTime& value) { return QDate(value.year(), value.month(), value.day()); }

QString germanDate(const DateTime& date, const QString& format) {
  return german().toString(calendarDateOf(date), format);
}

}  // namespace

// An empty therapist selection lets no item pass. An item without a patient is matched as an empty
// name, so it is found just while the folded search text is empty too.
bool matchesCalendarFilter(const AppointmentWithDetails& item, const QSet<qint64>& selectedTherapistIds,
                           const QString& filterText) {
  if (!selectedTherapistIds.contains(item.appointment->therapistId)) return false;
  const QString title = item.patient ? item.patient->firstName + QLatin1Char(' ') + item.patient->lastName : QString();
  return foldUmlauts(title).contains(foldUmlauts(filterText));
}

QString formatDayMonth(const DateTime& date) { return germanDate(date, QStringLiteral("dd.MM.")); }
QString formatMonthYear(const DateTime& date) { return germanDate(date, QStringLiteral("MMMM yyyy")); }
QString formatLongDate(const DateTime& date) { return germanDate(date, QStringLiteral("d. MMMM yyyy")); }
QString formatMonthShort(const DateTime& date) { return germanDate(date, QStringLiteral("MMM")); }
QString formatDayOfMonth(const DateTime& date) { return QString::number(date.day()); }
QString formatWeekdayShort(const DateTime& date) { return germanDate(date, QStringLiteral("ddd")).toUpper(); }

// Joined from pieces because a format string would read the "d" of "der" as the day number.
QString formatWeekdayDate(const DateTime& date) {
  return germanDate(date, QStringLiteral("dddd")) + QStringLiteral(", der ") + QString::number(date.day()) +
         QStringLiteral(". ") + germanDate(date, QStringLiteral("MMMM"));
}

bool isToday(const DateTime& date, const DateTime& now) { return calendarDateOf(date) == calendarDateOf(now); }

QString calendarRangeTitle(CalendarViewMode mode, const DateTime& date) {
  if (mode == CalendarViewMode::day) return formatLongDate(date);
  const QDate day = calendarDateOf(date);
  // Monday has dayOfWeek 1. Wednesday, 30 April 2025 goes back two days to 28 April; six days on
  // is 4 May, giving "April 2025 - Mai 2025". The 62 reaches the last day of nine weeks (63 days).
  const QDate monday = day.addDays(-(day.dayOfWeek() - 1));
  const QDate last = monday.addDays(mode == CalendarViewMode::week ? 6 : 62);
  const QString first = german().toString(monday, QStringLiteral("MMMM yyyy"));
  const QString second = german().toString(last, QStringLiteral("MMMM yyyy"));
  return first == second ? first : first + QStringLiteral(" - ") + second;
}

CompactTitle fitCompactTitle(const QString& title, std::optional<double> fontSize, double availableWidth,
                             const DateTime& selectedDate, const TextWidthFn& measure) {
  const double measured = measure(title);
  // The ratio tells how far the title must shrink. At size 20 and width 200, a space of 170 gives
  // 17 px and keeps the title with scale 0.85; a space of 150 gives 15 px and takes the short
  // date. A title measured as 0 wide counts as fitting.
  const double ratio = measured > 0 ? availableWidth / measured : 1.0;
  const double size = fontSize.value_or(20.0);
  CompactTitle out;
  out.text = ratio * size >= 16.0 ? title : formatDayMonth(selectedDate);
  const double chosenWidth = out.text == title ? measured : measure(out.text);
  if (chosenWidth > availableWidth && chosenWidth > 0) out.scale = std::max(0.0, availableWidth / chosenWidth);
  return out;
}

}  // namespace tolvane
