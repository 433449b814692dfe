/*
 * Turns a therapist's token into a calendar file of their appointments. calendarFeedReply finds
 * the therapist, filters the appointments, builds a short summary for each from patient initials
 * and treatment names, and passes the sorted events to calendarFeedIcs, which writes them as
 * escaped and folded lines. The rows are JSON documents read straight from the database, so the
 * small readers at the top treat a missing or wrongly typed value as absent instead of failing.
 */
#include "realtime/CalendarFeed.h"

#include "core/Json.h"

#include <QHash>
#include <QSet>

namespace tolvane::backend {

namespace {

// The window is measured from `now` and applied to an appointment's start only.
constexpr int kPastDays = 30;
constexpr int kFutureDays = 365;

// For equal lengths the loop visits every byte and collects differences with OR, so its duration
// does not tell where the first one lies. Two empty arrays compare equal, which is why the caller
// has to exclude empty tokens.
bool sameInConstantTime(const QByteArray& a, const QByteArray& b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (qsizetype i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

QString textOf(const Json& row, const char* key) {
  return row.contains(key) && row[key].is_string() ? fromStd(row[key].get<std::string>()) : QString();
}
// An id stored as text, such as "12", counts as missing.
std::optional<qint64> idOf(const Json& row, const char* key) {
  if (!row.contains(key) || !row[key].is_number_integer()) return std::nullopt;
  return row[key].get<qint64>();
}
bool flag(const Json& row, const char* key) { return row.contains(key) && row[key].is_boolean() && row[key].get<bool>(); }

// Table and column become part of the SQL text and must therefore be fixed names, as at all calls
// here; only the value is bound. Rows that do not parse to an object are dropped.
QList<Json> rowsWhere(SqlDb& db, const QString& table, const QString& column, qint64 value) {
  auto st = db.prepare(QStringLiteral("SELECT data FROM r_%1 WHERE data ->> '$.%2' = ?").arg(table, column));
  st.bind(1, value);
  QList<Json> out;
  while (st.step()) {
    if (auto row = parseJsonBytes(st.text(0).toUtf8()); row && row->is_object()) out.append(*row);
  }
  return out;
}

// Converting to UTC first is what makes the literal Z true: 14:30 at +02:00 is written as
// T123000Z.
QString icsTime(const QDateTime& t) { return t.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")); }

// The initial of a stored name; none for an empty name or one the server cannot read.
QString initialOf(const QString& name) {
  const QString n = name.trimmed();
  if (n.isEmpty() || n.startsWith(QLatin1String("enc1:"))) return {};
  return n.left(1).toUpper();
}

}  // namespace

// Works character by character, so an added backslash is not escaped again: "a,b" becomes "a\,b".
// Carriage returns are dropped, so a CRLF yields a single "\n" escape.
QString escapedIcsText(const QString& text) {
  QString out;
  for (QChar c : text) {
    if (c == QLatin1Char('\\') || c == QLatin1Char(';') || c == QLatin1Char(','))
      out += QLatin1Char('\\') + QString(c);
    else if (c == QLatin1Char('\n'))
      out += QStringLiteral("\\n");
    else if (c != QLatin1Char('\r'))
      out += c;
  }
  return out;
}

// Counts bytes, not characters. A line of 160 ASCII bytes is split into 75, 74 and 11.
QByteArray foldedIcsLine(const QByteArray& line) {
  QByteArray out;
  int used = 0;
  int limit = 75;
  for (qsizetype i = 0; i < line.size();) {
    // Whole UTF-8 sequences only: a continuation byte starts 10xxxxxx.
    qsizetype len = 1;
    while (i + len < line.size() && (static_cast<unsigned char>(line[i + len]) & 0xC0) == 0x80) ++len;
    // Tested before appending: a two-byte character at 74 used bytes would reach 76 and moves
    // whole to the next line.
    if (used + len > limit) {
      out += "\r\n ";
      used = 0;
      limit = 74;  // the leading blank counts
    }
    out += line.mid(i, len);
    used += int(len);
    i += len;
  }
  return out + "\r\n";
}

// Every line goes through the folding lambda, which also adds the CRLF. An empty list still gives
// a complete calendar.
QByteArray calendarFeedIcs(const QList<CalendarFeedEvent>& events, const QDateTime& now) {
  QByteArray out;
  const auto line = [&out](const QString& text) { out += foldedIcsLine(text.toUtf8()); };
  line(QStringLiteral("BEGIN:VCALENDAR"));
  line(QStringLiteral("VERSION:2.0"));
  line(QStringLiteral("PRODID:-//Tolvane//Kalender-Feed//DE"));
  line(QStringLiteral("CALSCALE:GREGORIAN"));
  line(QStringLiteral("METHOD:PUBLISH"));
  line(QStringLiteral("X-WR-CALNAME:Tolvane-Termine"));
  line(QStringLiteral("REFRESH-INTERVAL;VALUE=DURATION:PT1H"));
  for (const CalendarFeedEvent& e : events) {
    line(QStringLiteral("BEGIN:VEVENT"));
    // Built from the appointment id, so it stays the same on each fetch and a calendar program can
    // recognise an event it already has.
    line(QStringLiteral("UID:appointment-%1@tolvane").arg(e.appointmentId));
    line(QStringLiteral("DTSTAMP:") + icsTime(now));
    line(QStringLiteral("DTSTART:") + icsTime(e.start));
    line(QStringLiteral("DTEND:") + icsTime(e.end));
    line(QStringLiteral("SUMMARY:") + escapedIcsText(e.summary));
    line(QStringLiteral("END:VEVENT"));
  }
  line(QStringLiteral("END:VCALENDAR"));
  return out;
}

HttpReply calendarFeedReply(SqlDb& db, const QString& token, const QDateTime& now) {
  const HttpReply notFound{404, {}, {}};
  const QByteArray given = token.toUtf8();
  if (given.isEmpty()) return notFound;
  // Every therapist's token is compared, each in constant time.
  std::optional<Json> therapist;
  auto st = db.prepare(QStringLiteral("SELECT data FROM r_therapist"));
  while (st.step()) {
    auto row = parseJsonBytes(st.text(0).toUtf8());
    // A deleted therapist is skipped, so the token in that row stops working.
    if (!row || !row->is_object() || flag(*row, "deleted")) continue;
    const QByteArray stored = textOf(*row, "calendar_feed_token").toUtf8();
    // The comparison stands before `!therapist`, so it also runs for rows after a match; the first
    // match is kept.
    if (!stored.isEmpty() && sameInConstantTime(stored, given) && !therapist) therapist = *row;
  }
  if (!therapist) return notFound;
  const std::optional<qint64> therapistId = idOf(*therapist, "id");
  const std::optional<qint64> officeId = idOf(*therapist, "office_id");
  // The id is indispensable for finding appointments. A missing office is tolerated and merely
  // switches off the office check below.
  if (!therapistId) return notFound;

  const QDateTime from = now.addDays(-kPastDays);
  const QDateTime until = now.addDays(kFutureDays);
  static const QSet<QString> cancelled = {QStringLiteral("canceledByOffice"), QStringLiteral("canceledByPatient"),
                                          QStringLiteral("canceledLate")};
  // Both caches also store empty results, so a patient or treatment without a readable name is
  // looked up only once per request.
  QHash<qint64, QString> initials;
  QHash<qint64, QString> treatmentNames;
  QList<CalendarFeedEvent> events;
  for (const Json& a : rowsWhere(db, QStringLiteral("appointment"), QStringLiteral("therapist_id"), *therapistId)) {
    if (flag(a, "deleted") || flag(a, "blocker") || cancelled.contains(textOf(a, "status"))) continue;
    if (officeId && idOf(a, "office_id") != officeId) continue;
    const QDateTime start = QDateTime::fromString(textOf(a, "start"), Qt::ISODateWithMs);
    const QDateTime end = QDateTime::fromString(textOf(a, "end"), Qt::ISODateWithMs);
    // Both bounds are inclusive. An appointment that began before `from` is left out even if it
    // ends after it.
    if (!start.isValid() || !end.isValid() || start < from || start > until) continue;
    const std::optional<qint64> id = idOf(a, "id");
    if (!id) continue;
    QString who;
    if (const std::optional<qint64> patientId = idOf(a, "patient_id")) {
      if (!initials.contains(*patientId)) {
        QString text;
        // "Anna" and "Berg" give "AB"; if one name is encrypted, the other initial stands alone.
        for (const Json& p : rowsWhere(db, QStringLiteral("patient"), QStringLiteral("id"), *patientId))
          text = initialOf(textOf(p, "first_name")) + initialOf(textOf(p, "last_name"));
        initials.insert(*patientId, text);
      }
      who = initials.value(*patientId);
    }
    QStringList names;
    for (const Json& link : rowsWhere(db, QStringLiteral("appointment_treatment"), QStringLiteral("appointment_id"), *id)) {
      const std::optional<qint64> treatmentId = idOf(link, "treatment_id");
      if (!treatmentId) continue;
      if (!treatmentNames.contains(*treatmentId)) {
        QString name;
        for (const Json& t : rowsWhere(db, QStringLiteral("treatment"), QStringLiteral("id"), *treatmentId)) {
          // The short name is preferred and the full name is the fallback; a treatment with
          // neither is left out of the summary.
          name = textOf(t, "short_name").trimmed();
          if (name.isEmpty()) name = textOf(t, "name").trimmed();
        }
        treatmentNames.insert(*treatmentId, name);
      }
      if (!treatmentNames.value(*treatmentId).isEmpty()) names << treatmentNames.value(*treatmentId);
    }
    // Initials "AB" with treatments "KG" and "MT" give "AB KG, MT"; without any treatment name the
    // word "Termin" takes their place.
    QStringList parts;
    if (!who.isEmpty()) parts << who;
    parts << (names.isEmpty() ? QStringLiteral("Termin") : names.join(QStringLiteral(", ")));
    events.append({*id, start.toUTC(), end.toUTC(), parts.join(QLatin1Char(' '))});
  }
  std::sort(events.begin(), events.end(), [](const auto& x, const auto& y) { return x.start < y.start; });
  // "private" keeps shared caches from storing the personal file, and 3600 seconds matches the
  // one-hour refresh interval written into the calendar.
  HttpReply reply{200, {{"Content-Type", "text/calendar; charset=utf-8"},
                        {"Content-Disposition", "attachment; filename=\"Tolvane-Termine.ics\""},
                        {"Cache-Control", "private, max-age=3600"}},
                  calendarFeedIcs(events, now)};
  return reply;
}

}  // namespace tolvane::backend
