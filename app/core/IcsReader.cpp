/*
 * Turns the text of an iCalendar file into events whose times all carry the local flag. Folded
 * lines are joined first, then one pass over the logical lines collects the properties between
 * BEGIN:VEVENT and END:VEVENT and adds an event at the end marker if a start was read. Start and
 * end values take the same path, which first separates plain days from dates with a time and then
 * picks the zone: UTC, the one named by TZID, or the device's own.
 */
#include "core/IcsReader.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QTime>
#include <QTimeZone>

namespace tolvane {

namespace {

// The TZID parameter of a name part ("DTSTART;TZID=Europe/Berlin"), quotes
// removed; empty when there is none.
QString timeZoneParameter(const QString& namePart) {
  const QStringList parameters = namePart.split(u';');
  // Part 0 is the property name, so the search starts at 1.
  for (qsizetype i = 1; i < parameters.size(); ++i) {
    const QString& parameter = parameters[i];
    const qsizetype eq = parameter.indexOf(u'=');
    if (eq < 0 || parameter.left(eq).trimmed().toUpper() != u"TZID") continue;
    QString zone = parameter.mid(eq + 1).trimmed();
    // The size check keeps a lone quote from counting as both the opening and the closing one.
    if (zone.size() >= 2 && zone.startsWith(u'"') && zone.endsWith(u'"')) zone = zone.mid(1, zone.size() - 2);
    return zone;
  }
  return {};
}

// The VALUE parameter says DATE (and not DATE-TIME).
bool hasDateValueParameter(const QString& namePart) {
  const QStringList parameters = namePart.split(u';');
  for (qsizetype i = 1; i < parameters.size(); ++i) {
    if (parameters[i].trimmed().toUpper() == u"VALUE=DATE") return true;
  }
  return false;
}

// Used by parseIcsDate and again by parseIcsEvents, so that allDay agrees with how the start was
// read. Either sign is enough: eight bare digits, or the parameter whatever the value looks like.
bool isDateOnlyValue(const QString& namePart, const QString& trimmedValue) {
  static const QRegularExpression dateOnly(QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})$"));
  return dateOnly.match(trimmedValue).hasMatch() || hasDateValueParameter(namePart);
}

std::optional<QTimeZone> knownZone(const QString& id) {
  if (id.isEmpty()) return std::nullopt;
  const QByteArray iana = id.toUtf8();
  if (QTimeZone::isTimeZoneIdAvailable(iana)) return QTimeZone(iana);
  // Outlook writes Windows zone names ("W. Europe Standard Time").
  const QByteArray fromWindows = QTimeZone::windowsIdToDefaultIanaId(iana);
  if (!fromWindows.isEmpty() && QTimeZone::isTimeZoneIdAvailable(fromWindows)) return QTimeZone(fromWindows);
  return std::nullopt;
}

}  // namespace

QStringList unfoldIcsLines(const QString& text) {
  QString normalised = text;
  normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  normalised.replace(u'\r', u'\n');
  QStringList lines;
  for (QStringView line : QStringView(normalised).split(u'\n')) {
    // Empty lines are dropped before the fold test, so a continuation after one still joins the
    // last line kept.
    if (line.isEmpty()) continue;
    if ((line.front() == u' ' || line.front() == u'\t') && !lines.isEmpty()) {
      lines.last().append(line.mid(1));
    } else if (line.front() == u' ' || line.front() == u'\t') {
      // A continuation with nothing before it is kept as a line of its own.
      if (line.size() > 1) lines.append(line.mid(1).toString());
    } else {
      lines.append(line.toString());
    }
  }
  return lines;
}

QString unescapeIcsText(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar ch = text[i];
    if (ch != u'\\' || i + 1 >= text.size()) {
      out.append(ch);
      continue;
    }
    // The index moves past the escaped character, so an escaped backslash cannot start a second
    // escape: two backslashes and an n give one backslash and an n.
    const QChar next = text[++i];
    out.append(next == u'n' || next == u'N' ? QChar(u'\n') : next);
  }
  return out;
}

std::optional<DateTime> parseIcsDate(const QString& namePart, const QString& value) {
  // Has no anchors, so a value marked VALUE=DATE that still carries a time, such as
  // 20240305T101500, gives its first eight digits.
  static const QRegularExpression dateRun(QStringLiteral("(\\d{4})(\\d{2})(\\d{2})"));
  static const QRegularExpression dateTime(
      QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})T(\\d{2})(\\d{2})(\\d{2})(Z?)$"));
  const QString trimmed = value.trimmed();
  if (isDateOnlyValue(namePart, trimmed)) {
    const QRegularExpressionMatch m = dateRun.match(trimmed);
    if (!m.hasMatch()) return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // DateTime::local would normalise 20240230 into a day in March; the check rejects it instead.
    if (!date.isValid()) return std::nullopt;
    return DateTime::local(date.year(), date.month(), date.day());
  }
  const QRegularExpressionMatch m = dateTime.match(trimmed);
  if (!m.hasMatch()) return std::nullopt;
  const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
  const int hour = m.captured(4).toInt();
  const int minute = m.captured(5).toInt();
  const int second = m.captured(6).toInt();
  // 24:00:00 and leap seconds are not times a calendar exports for events.
  if (!date.isValid() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
  // toLocal keeps the instant and changes only the flag, which DateTime's equality also compares.
  if (!m.captured(7).isEmpty())
    return DateTime::utc(date.year(), date.month(), date.day(), hour, minute, second).toLocal();
  if (const std::optional<QTimeZone> zone = knownZone(timeZoneParameter(namePart))) {
    // The fields are read in the event's zone and carried over as an instant: 20240701T100000 in
    // America/New_York is 14:00 UTC. If that gives no valid time, the fields are read as local
    // time below.
    const QDateTime inZone(date, QTime(hour, minute, second), *zone);
    if (inZone.isValid()) return DateTime::fromMillisecondsSinceEpoch(inZone.toMSecsSinceEpoch(), false);
  }
  return DateTime::local(date.year(), date.month(), date.day(), hour, minute, second);
}

QList<IcsEvent> parseIcsEvents(const QString& text) {
  QList<IcsEvent> events;
  bool open = false;
  QString summary;
  QString status;
  std::optional<DateTime> start;
  std::optional<DateTime> end;
  bool allDay = false;
  for (const QString& line : unfoldIcsLines(text)) {
    if (line == u"BEGIN:VEVENT") {
      open = true;
      summary.clear();
      status.clear();
      start.reset();
      end.reset();
      allDay = false;
      continue;
    }
    if (line == u"END:VEVENT") {
      // An event without a readable DTSTART is dropped here, while a missing or unreadable DTEND
      // only leaves the end empty.
      if (open && start) events.append(IcsEvent{summary.trimmed(), *start, end, allDay, status});
      open = false;
      continue;
    }
    // Skips properties outside an event, such as the DTSTART lines of a time zone block.
    if (!open) continue;
    const qsizetype colon = line.indexOf(u':');
    if (colon < 0) continue;
    const QString namePart = line.left(colon);
    const QString value = line.mid(colon + 1);
    const QString name = namePart.section(u';', 0, 0).toUpper();
    if (name == u"SUMMARY") {
      summary = unescapeIcsText(value);
    } else if (name == u"DTSTART") {
      if (const std::optional<DateTime> parsed = parseIcsDate(namePart, value)) {
        start = parsed;
        allDay = isDateOnlyValue(namePart, value.trimmed());
      }
    } else if (name == u"DTEND") {
      if (const std::optional<DateTime> parsed = parseIcsDate(namePart, value)) end = parsed;
    } else if (name == u"STATUS") {
      status = value.trimmed().toUpper();
    }
  }
  return events;
}

}  // namespace tolvane
