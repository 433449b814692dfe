#pragma once
// A reader of iCalendar files (.ics) as other calendars export them: the
// events with their titles and times. It knows no patients; matching the
// titles is the caller's.

#include "core/DateTime.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvane {

struct IcsEvent {
  // The unescaped, trimmed SUMMARY; empty when the event has none.
  QString summary;
  DateTime start;  // local time
  std::optional<DateTime> end;
  // The start was a date without a time (an all-day event).
  bool allDay = false;
  // STATUS in upper case ("CONFIRMED", "CANCELLED", …); empty when none.
  QString status;

  bool operator==(const IcsEvent&) const = default;
};

// The logical lines: CR LF and CR read as LF, empty lines dropped, a line
// that begins with a blank or a tab continues the line before it.
QStringList unfoldIcsLines(const QString& text);

// "\n" and "\N" become line breaks, "\x" becomes x; a lone trailing
// backslash stays.
QString unescapeIcsText(const QString& text);

// A DTSTART or DTEND value in local time. `namePart` is everything before
// the value's ":" (name and parameters). Eight digits, or VALUE=DATE: local
// midnight of that day. "yyyyMMddTHHmmss" with "Z": UTC; with a TZID
// parameter: in that zone (IANA or Windows names); an unknown zone or
// none: the device's local time. Anything else: nothing.
std::optional<DateTime> parseIcsDate(const QString& namePart, const QString& value);

// Every VEVENT with a usable start, in file order. Recurrence rules are not
// expanded: a series gives its first occurrence.
QList<IcsEvent> parseIcsEvents(const QString& text);

}  // namespace tolvane
