#pragma once
// Reads German free text about when a patient can come or when a therapist
// works («Mo-Fr 8-12 Uhr», «dienstags nachmittags», «immer außer montags»,
// «morgen ab 14 Uhr», «20.12. vormittags», «nächste Woche») into time
// windows: a weekly pattern (weekday 0 = Monday … 6 = Sunday → windows) and
// windows on particular dates, with the text that named no date as the rest.
//
// The parser keeps no state and never reads the clock: every call takes the
// reference moment ("now") from its caller. Callers tell an unreadable text
// by the shape of the result: no keys at all when nothing was left to read,
// seven empty lists when only unknown words remained.

#include "appointments/SpacingRules.h"
#include "core/DateTime.h"

#include <QDate>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

class QRegularExpression;

namespace tolvane {

// A window of the day, start and end as times of day.
struct TimeWindow {
  TimeOfDay start;
  TimeOfDay end;
  int startMinutes() const { return start.minutesOfDay(); }
  int endMinutes() const { return end.minutesOfDay(); }
  bool operator==(const TimeWindow&) const = default;
  QString toString() const;  // "09:00-12:00"
};

// Weekday index (0 = Monday … 6 = Sunday) → windows ordered by start.
using WeeklyPattern = QMap<int, QList<TimeWindow>>;

// The windows of one calendar day.
struct DatedDay {
  QDate date;
  QList<TimeWindow> windows;
  bool operator==(const DatedDay&) const = default;
};
// Days in the order the text named them (each day once).
using DatedWindows = QList<DatedDay>;

// The windows of `date` in `dated`, or none when the day is not there.
const QList<TimeWindow>* windowsOfDay(const DatedWindows& dated, const QDate& date);

struct DatedParse {
  DatedWindows dated;
  QString rest;
};

// The words «heute», «morgen» and «übermorgen» as whole words, in any case
// (group 1 is the word).
const QRegularExpression& relativeDayWordPattern();

class AvailabilityTextParser {
 public:
  // ---- the weekly pattern
  WeeklyPattern parseWeekly(const QString& text, const DateTime& reference) const;
  // The normalised form of the text: weekday tokens "#mo" … "#so" and time
  // tokens "§09:00-12:00" each followed by its weekday, single blanks.
  QString tokenize(const QString& text, const DateTime& reference) const;
  QList<TimeWindow> mergeWindows(const QList<TimeWindow>& windows) const;
  std::optional<TimeWindow> parseTimeToken(const QString& text) const;
  std::optional<int> weekdayOfToken(const QString& text) const;
  QString markTimes(const QString& text) const;
  bool namesTime(const QString& text, const DateTime& reference) const;
  // The times the text writes that no day has: an hour above 24, minutes
  // above 59, or 24 with minutes ("25-30", "9:75", "ab 26 Uhr"), as
  // written, in the text's order. Such a time is never read as a window,
  // so callers refuse the text with these pieces instead of guessing.
  QStringList impossibleTimes(const QString& text) const;

  // ---- dated entries
  DatedParse parseDated(const QString& text, const DateTime& reference) const;
  DatedParse parseExplicitDates(const QString& text, const QDate& today) const;
  QList<TimeWindow> timeWindowsIn(const QString& text) const;
  std::optional<QDate> resolveDayMonth(int day, int month, const QDate& today, const QString& yearText = {}) const;
  bool namesWeekday(const QString& text) const;
  // A roster written as text ("16.6. 8-12, 17.6. nachmittags, 18.6. frei"):
  // pieces split at ",", ";" and line feeds, each naming its day by its
  // first valid "d.m." or "d.m.yy(yy)" (without a year this year, or next
  // year once the day has passed) and its windows by the rest; a day named
  // without times maps to an empty list. Impossible dates are skipped.
  QMap<QDate, QList<TimeWindow>> parseDatedWindows(const QString& text, const QDate& today) const;

  // ---- concrete ranges
  // The wish as ranges from `now` over `weeks` weeks: dated ranges, then
  // every weekday's windows day by day, sorted by start (dated ranges alone
  // stay in the text's order). Ranges never begin before `now`.
  QList<TimeRange> toDateRanges(const QString& text, const DateTime& now, int weeks = 20) const;
  // The window on the date; none when it has ended by `now`, and starting
  // at `now` when it is running.
  std::optional<TimeRange> rangeOfWindow(const QDate& date, const TimeWindow& window, const DateTime& now) const;

  // ---- steps of the pipeline (open for the tests)
  QString markWeekdays(const QString& text, const DateTime& reference) const;
  QString resolveFrei(const QString& text) const;
  QString expandDayGroups(const QString& text) const;
  QString pairDaysWithTimes(const QString& text) const;
  std::optional<WeeklyPattern> parseSimpleExceptions(const QString& text, const DateTime& reference) const;
  QList<TimeWindow> subtractWindow(const QList<TimeWindow>& windows, const TimeWindow& cut) const;

 private:
  QString rewriteMorningPhrases(const QString& text) const;
  QString markDates(const QString& text) const;
  bool datesMatchWeekdays(const QString& segment, const QDate& today) const;
  void fillDayRange(DatedWindows& dated, const QString& segment, const QDate& first, const QDate& last,
                    const DateTime& reference) const;
  WeeklyPattern parseWeeklyWithExceptions(const QString& text, qsizetype at, qsizetype length,
                                          const DateTime& reference) const;
};

// The warning for a text of working hours that writes impossible times
// (`impossibleTimes`), or none when every time it writes exists.
std::optional<QString> impossibleTimesWarning(const QString& text);

// One local date-time on the date at the time of day (24:00 is midnight at
// the end of the day).
DateTime atTimeOfDay(const QDate& date, int hour, int minute);

}  // namespace tolvane
