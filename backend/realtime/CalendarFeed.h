#pragma once
// The private calendar feed of a therapist: a calendar program subscribes
// to GET /functions/v1/calendar_feed/Tolvane-Termine.ics?token=<token>
// without a login; the token stored in the therapist's row is the only
// authorisation. An empty or unknown token answers 404 without a reason.
// The file (RFC 5545, CRLF, folded lines) holds one event per appointment of
// the therapist from 30 days back to a year ahead that is neither deleted,
// cancelled nor a free slot. Its summary names the treatment (short name)
// and the patient's initials where the backend can read the name; names
// stored encrypted stay unknown to the server, and nothing else about the
// patient goes into the file. Runs on the server's thread.

#include "engines/Sql.h"
#include "rest/Engine.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace tolvane::backend {

inline constexpr const char* kCalendarFeedPath = "/functions/v1/calendar_feed/Tolvane-Termine.ics";

struct CalendarFeedEvent {
  qint64 appointmentId = 0;
  QDateTime start;  // UTC
  QDateTime end;    // UTC
  QString summary;
};

// The calendar file of the events, stamped at `now`.
QByteArray calendarFeedIcs(const QList<CalendarFeedEvent>& events, const QDateTime& now);
// One content line folded after 75 octets (continuation lines start with a blank), CRLF-terminated.
QByteArray foldedIcsLine(const QByteArray& line);
// The text with backslash, semicolon, comma and line breaks escaped.
QString escapedIcsText(const QString& text);

// The reply for a token.
HttpReply calendarFeedReply(SqlDb& db, const QString& token, const QDateTime& now);

}  // namespace tolvane::backend
