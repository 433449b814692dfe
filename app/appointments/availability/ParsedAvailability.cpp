/*
 * Splits a free-text availability into named dates and a weekly pattern, and answers queries on
 * the result. Parsing takes two passes over one text, the weekly pass getting what the dated pass
 * leaves over. The preview parses its text once, then collects the windows of each shown day and
 * cuts them to the visible hours.
 */
#include "appointments/availability/ParsedAvailability.h"

#include <algorithm>

namespace tolvane {

ParsedAvailability ParsedAvailability::parse(const QString& text, const DateTime& reference,
                                             const AvailabilityTextParser* parser) {
  const AvailabilityTextParser own;
  const AvailabilityTextParser& p = parser ? *parser : own;
  DatedParse dated = p.parseDated(text, reference);
  ParsedAvailability out;
  // Reads `rest` instead of `text`, so the dated pass must have run first; otherwise its entries
  // would be offered to the weekly pass a second time.
  out.weekly = p.parseWeekly(dated.rest, reference);
  out.dated = std::move(dated.dated);
  return out;
}

QList<TimeWindow> ParsedAvailability::windowsOn(const QDate& date) const {
  // QDate counts Monday as 1, the pattern counts it as 0, so a Sunday (7) looks up key 6. A
  // weekday without an entry gives an empty list.
  QList<TimeWindow> out = weekly.value(date.dayOfWeek() - 1);
  if (const QList<TimeWindow>* day = windowsOfDay(dated, date)) out += *day;
  return out;
}

PatientAvailability ParsedAvailability::toPatientAvailability() const {
  PatientAvailability out;
  for (auto it = weekly.begin(); it != weekly.end(); ++it)
    for (const TimeWindow& w : *it) out.weekly << WeeklyAvailabilityWindow{it.key(), w.start, w.end};
  for (const DatedDay& day : dated)
    for (const TimeWindow& w : day.windows)
      out.dated << DatedAvailabilityWindow{DateTime::local(day.date.year(), day.date.month(), day.date.day()),
                                           w.start, w.end};
  return out;
}

bool hasAvailabilityFrom(const ParsedAvailability& availability, const QDate& date) {
  if (!availability.weekly.isEmpty()) return true;
  return std::any_of(availability.dated.begin(), availability.dated.end(),
                     [&date](const DatedDay& d) { return d.date >= date; });
}

AvailabilityPreviewEvents availabilityPreviewEvents(const AvailabilityPreviewInput& input) {
  const ParsedAvailability parsed = ParsedAvailability::parse(input.text, input.reference);
  // Decided once for the whole text: if it names only Mondays, a Tuesday stays empty and does not
  // fall back to the full range.
  const bool showAll = parsed.isEmpty();
  AvailabilityPreviewEvents out;
  out.firstHour = std::clamp(input.firstHour, 0, 22);
  // Needs the clamped firstHour. As that is at most 22, the lower bound never exceeds 24, which
  // std::clamp requires. Input 23 and 5 becomes 22 and 24.
  out.lastHour = std::clamp(input.lastHour, out.firstHour + 2, 24);
  const int days = std::clamp(input.days, 1, 14);
  for (int i = 0; i < days; ++i) {
    const QDate day = input.today.addDays(i);
    const QList<TimeWindow> windows =
        showAll ? QList<TimeWindow>{TimeWindow{TimeOfDay{out.firstHour, 0}, TimeOfDay{out.lastHour, 0}}}
                : parsed.windowsOn(day);
    const DateTime visibleStart = atTimeOfDay(day, out.firstHour, 0);
    const DateTime visibleEnd = atTimeOfDay(day, out.lastHour, 0);
    for (const TimeWindow& w : windows) {
      DateTime start = atTimeOfDay(day, w.start.hour, w.start.minute);
      DateTime end = atTimeOfDay(day, w.end.hour, w.end.minute);
      if (start.isBefore(visibleStart)) start = visibleStart;
      if (end.isAfter(visibleEnd)) end = visibleEnd;
      // A window wholly outside the visible hours is turned round by the cuts: 06:00–07:00 with
      // firstHour 8 becomes 08:00–07:00 and is dropped here.
      if (!start.isBefore(end)) continue;
      out.events << AvailabilityPreviewEvent{day, start, end, QStringLiteral("Verfügbar"), QString()};
    }
  }
  return out;
}

}  // namespace tolvane
