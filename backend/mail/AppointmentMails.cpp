/*
 * Prepares e-mails to patients about new appointments, changed appointments and decided online
 * requests, and stores them as held mails instead of sending them. The table appointment_mail_told
 * keeps, per appointment, the state last put into an overview or change mail; comparing it with
 * the current rows decides what is new, moved or cancelled. Each mail carries its structured rows
 * and ids in metadata, which later calls read back to bring a held mail up to date. The told state
 * is written only after the mail or letter was stored, so a failure before that leaves the
 * comparison as it was.
 */
#include "mail/AppointmentMails.h"

#include "core/Log.h"
#include "engines/Sql.h"
#include "mail/HeldMails.h"
#include "mail/LetterTasks.h"
#include "mail/MailRender.h"
#include "mail/MailTemplates.h"
#include "realtime/CalendarFeed.h"
#include "rest/FunctionArgs.h"
#include "rest/Functions.h"
#include "rest/PracticeFields.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QTimeZone>
#include <QUuid>

#include <algorithm>
#include <map>
#include <memory>
#include <stdexcept>

namespace tolvane::backend {

namespace {

using namespace functionargs;

// These strings are stored as hold_kind in a mail's metadata and matched again by heldOf and
// answeredDecisions. After a change of spelling, mails already stored would no longer be found,
// and a second one would be held beside them.
constexpr const char* kNewAppointmentsKind = "new_appointments";
constexpr const char* kChangesKind = "appointment_changes";
constexpr const char* kBookingDecisionKind = "booking_decision";

// Strict on purpose of the type: a missing key, null, 1 or "true" all read as false, and only a
// JSON true counts.
bool flagOf(const Json& row, const char* key) {
  return row.is_object() && row.contains(key) && row[key].is_boolean() && row[key].get<bool>();
}

// Gives no value for a missing key, null, a string such as "5" or a fraction such as 5.0, so
// callers can tell an absent id from the id 0.
std::optional<qint64> intOf(const Json& row, const char* key) {
  if (!row.is_object() || !row.contains(key) || !row[key].is_number_integer()) return std::nullopt;
  return row[key].get<qint64>();
}

// Compares the exact spelling including case, so the status has to arrive as it is stored, neither
// lowercased nor padded.
bool isCancelled(const QString& status) {
  return status == QLatin1String("canceledByOffice") || status == QLatin1String("canceledByPatient") ||
         status == QLatin1String("canceledLate");
}

// Texts that end up in a mail's subject stay on one line.
QString oneLine(const QString& text) {
  QString out = text;
  out.replace(QRegularExpression(QStringLiteral("[\\r\\n\\t]+")), QStringLiteral(" "));
  return out.trimmed();
}

// The parts of an appointment's start in the practice's time (Berlin,
// whatever the machine's zone): "Mo", "02.03.2026", "10:00 Uhr".
struct StartParts {
  QString weekday, date, time;
  // "02.03.2026, 10:00 Uhr": the form the application scans a mail's
  // appointment lines by.
  QString text() const { return date + QStringLiteral(", ") + time; }
};

StartParts startParts(qint64 startUs) {
  static const char* const kDays[] = {"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"};
  static const QTimeZone berlin(QByteArrayLiteral("Europe/Berlin"));
  // Stored instants are microseconds and Qt takes milliseconds, hence the division. The instant is
  // read as UTC and then converted, so 09:00 UTC on 02.03.2026 becomes 10:00, and the date also
  // follows Berlin around midnight.
  const QDateTime local = QDateTime::fromMSecsSinceEpoch(startUs / 1000, Qt::UTC).toTimeZone(berlin);
  // Qt counts Monday as 1 and Sunday as 7, so one is subtracted to index kDays: Monday gives 0 and
  // "Mo".
  return {QLatin1String(kDays[local.date().dayOfWeek() - 1]), local.toString(QStringLiteral("dd.MM.yyyy")),
          local.toString(QStringLiteral("HH:mm")) + QStringLiteral(" Uhr")};
}

QString germanStart(qint64 startUs) { return startParts(startUs).text(); }

// What a patient was told about one appointment.
struct Told {
  qint64 startUs = 0;
  qint64 endUs = 0;
  std::optional<qint64> therapist;
  bool cancelled = false;  // cancelled or deleted
};

// An appointment as its row reads now. Its state is held in the same form as the remembered one,
// so the two can be compared directly; deleted stays separate because state.cancelled also covers
// a plain cancellation.
struct AppointmentNow {
  qint64 id = 0;
  qint64 patient = 0;
  Told state;
  QString status;
  bool deleted = false;
  bool blocker = false;
};

std::optional<AppointmentNow> appointmentOf(const Json& row) {
  AppointmentNow a;
  const auto id = intOf(row, "id");
  const auto patient = intOf(row, "patient_id");
  const auto start = instantOf(textOf(row, "start"));
  const auto end = instantOf(textOf(row, "end"));
  // A row without an id, a patient or readable times yields nothing, and callers skip it. A
  // missing therapist is accepted, since the mail then just leaves out the name.
  if (!id || !patient || !start || !end) return std::nullopt;
  a.id = *id;
  a.patient = *patient;
  a.status = textOf(row, "status");
  a.deleted = flagOf(row, "deleted");
  a.blocker = flagOf(row, "blocker");
  // Deletion and cancellation are folded into one flag, because for the patient both mean that the
  // appointment does not take place.
  a.state = Told{*start, *end, intOf(row, "therapist_id"), a.deleted || isCancelled(a.status)};
  return a;
}

// Holds the three mail functions and the told state they work with. newAppointments and changes
// both read and write that state, while bookingDecision relies on the change history and on
// earlier answers instead.
class AppointmentMailer {
 public:
  AppointmentMailer(SqlDb& db, Engine& engine, StoreServerFile storeFile, std::function<qint64()> nowMs)
      : db_(db), engine_(engine), storeFile_(std::move(storeFile)), nowMs_(std::move(nowMs)) {
    // PostgreSQL: the versioned schema of PgSchema.h.
    if (db_.isSqlite())
      db_.exec(
        "CREATE TABLE IF NOT EXISTS appointment_mail_told (appointment INTEGER PRIMARY KEY, office INTEGER NOT NULL,"
        " patient INTEGER NOT NULL, start_us INTEGER NOT NULL, end_us INTEGER NOT NULL, therapist INTEGER,"
        " cancelled INTEGER NOT NULL)");
  }

  HttpReply newAppointments(const FunctionCall& call) {
    const auto office = practiceOf(call);
    if (!office) return refused(403, "practice_required", "Das kann nur ein Benutzer einer Praxis.");
    // The caller has to state hold true explicitly; a missing, false or non-boolean value is
    // refused before anything is read or stored.
    if (!call.body.is_object() || !call.body.contains("hold") || !call.body["hold"].is_boolean() ||
        !call.body["hold"].get<bool>())
      return refused(400, "invalid_request", "Die E-Mail muss zurückgehalten werden (hold true), bis die Praxis sie freigibt.");
    const auto patientId = idOf(call.body, "patient_id");
    if (!patientId) return refused(400, "invalid_request", "Die Anfrage nennt keinen Patienten.");
    const Json patient = PracticeFields(engine_).row(QStringLiteral("patient"), *patientId);
    // Another practice's patient is answered like a missing one.
    if (patient.is_null() || officeOf(patient) != *office || flagOf(patient, "deleted"))
      return refused(404, "not_found", "Der Patient wurde nicht gefunden.");
    // Checked after the patient lookup, so a foreign or unknown patient gets the 404 even when the
    // practice has messaging switched off.
    if (!messagingEnabled(*office)) return ok(Json{{"ok", true}, {"skipped", "messaging_disabled"}});

    const qint64 nowUs = nowMicros();
    QList<AppointmentNow> open;
    for (const Json& row : rowsOfPatient(QStringLiteral("appointment"), *office, *patientId)) {
      if (officeOf(row) != *office) continue;
      const auto a = appointmentOf(row);
      // An appointment starting exactly now is already left out. Deleted rows and blockers are
      // dropped here, cancelled ones by the status test below.
      if (!a || a->patient != *patientId || a->deleted || a->blocker || a->state.startUs <= nowUs) continue;
      if (a->status != QLatin1String("planned") && a->status != QLatin1String("requested")) continue;
      open.append(*a);
    }
    if (open.isEmpty()) return ok(Json{{"ok", true}, {"skipped", "no_open_appointments"}});
    // Sorting comes before the lines are built, because templateText takes the mail's date and
    // time from the first line, which is then the earliest appointment.
    std::sort(open.begin(), open.end(),
              [](const AppointmentNow& a, const AppointmentNow& b) { return a.state.startUs < b.state.startUs; });

    if (textOf(patient, "email").trimmed().isEmpty()) {
      // Without an e-mail address or a complete postal address nothing is remembered, so the
      // appointments still count as new once contact data has been added.
      if (!hasPostalAddress(patient)) return ok(Json{{"ok", true}, {"skipped", "no_contact"}});
      queueLetter(engine_, call.actor,
                  LetterTask{*office, *patientId, QString::fromLatin1(kNewAppointmentsKind),
                             QStringLiteral("Terminübersicht"), Json::object(), std::nullopt});
      // The letter counts as telling the patient, so later moves of these appointments are
      // recognised by changes().
      for (const AppointmentNow& a : open) remember(*office, a);
      log(QStringLiteral("📮 local backend: appointment overview of patient %1 queued as a letter").arg(*patientId));
      return ok(Json{{"ok", true}, {"channel", "letter"}});
    }

    // "NEU" marks what the patient has not been told yet: an appointment an
    // earlier mail already named as it stands is listed without a mark, one
    // named with another time as moved. A held overview brought up to date
    // keeps the marks it had, since nothing of it has gone out.
    const QHash<qint64, Told> told = toldOf(*office);
    // Trace: the first call lists appointment 7 as "new" and remembers it. A second call finds 7
    // in the told table, but also as "new" in the mail still held, so it remains "new" instead of
    // losing its mark.
    QSet<qint64> newInHeld;
    const std::optional<Json> heldOverview = heldOf(*office, *patientId, kNewAppointmentsKind);
    if (heldOverview && (*heldOverview)["metadata"].contains("appointment_rows") &&
        (*heldOverview)["metadata"]["appointment_rows"].is_array())
      for (const Json& r : (*heldOverview)["metadata"]["appointment_rows"])
        if (const auto id = intOf(r, "appointment_id"); id && textOf(r, "status") == QLatin1String("new"))
          newInHeld.insert(*id);
    QStringList lines;
    Json ids = Json::array();
    Json rows = Json::array();
    for (const AppointmentNow& a : open) {
      const QString with = therapistText(a.state.therapist);
      lines.append(QStringLiteral("- ") + germanStart(a.state.startUs) + with);
      ids.push_back(a.id);
      const StartParts at = startParts(a.state.startUs);
      const auto before = told.constFind(a.id);
      // An appointment last told as cancelled counts as new again when it is open now, because the
      // patient believes it is off.
      const bool toldBefore = before != told.constEnd() && !before->cancelled && !newInHeld.contains(a.id);
      // Not told gives "new", told and unchanged gives an empty status, anything else "moved".
      // sameState also looks at the end and the therapist, so a change of therapist at the same
      // time is marked "moved" too.
      const char* status = !toldBefore ? "new" : sameState(*before, a.state) ? "" : "moved";
      // Filled only for a moved row: told 02.03.2026 at 10:00 and now at 11:00 gives previous
      // "02.03.2026, 10:00 Uhr".
      const QString previous = toldBefore && *status ? germanStart(before->startUs) : QString();
      rows.push_back(Json{{"appointment_id", a.id}, {"weekday", toStd(at.weekday)}, {"date", toStd(at.date)},
                          {"time", toStd(at.time)}, {"detail", toStd(with.trimmed())}, {"previous", toStd(previous)},
                          {"status", status}});
    }
    const bool formal = addressesFormally(patient, engine_.serviceRow(QStringLiteral("office"), *office));
    const QString subject = (formal ? QStringLiteral("Ihre Termine") : QStringLiteral("Deine Termine")) +
                            practiceSuffix(*office);
    const QString body = templateText(*office, patient, "new_appointments", formal, lines);
    Json metadata{{"hold_kind", kNewAppointmentsKind}, {"appointment_ids", ids}, {"appointment_rows", rows},
                  {"appointment_list_text", toStd(lines.join(QLatin1Char('\n')))}};
    // The calendar file is stored before the row names it, so that no mail
    // names a file that is not there. A held overview keeps its file's
    // place, and an update replaces the file.
    const QString folder = QStringLiteral("patients/%1/%2/mails/").arg(*office).arg(*patientId);
    QString path;
    if (heldOverview) path = textOf((*heldOverview)["metadata"], "attachment_path");
    // The path read from the metadata is reused only if it lies in this patient's mail folder and
    // ends with the expected file name. In any other case, also when no mail is held, a fresh UUID
    // folder is used, so files of different mails do not overwrite each other.
    if (!path.startsWith(folder) || !path.endsWith(QLatin1String("/Termine.ics")))
      path = folder + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral("/Termine.ics");
    // A missing store callback counts as a failure as well. Throwing here happens before storeHeld
    // and remember, so neither a mail row nor a told state is left behind.
    if (!storeFile_ || !storeFile_(QStringLiteral("documents"), path, calendarOf(*office, open),
                                   QStringLiteral("text/calendar; charset=utf-8")))
      throw std::runtime_error("the calendar file of the appointment overview could not be stored");
    metadata["attachment_bucket"] = "documents";
    metadata["attachment_path"] = toStd(path);
    metadata["attachment_name"] = "Termine.ics";
    metadata["attachment_type"] = "text/calendar";
    const qint64 id = storeHeld(call, *office, *patientId, kNewAppointmentsKind, subject, body, metadata);
    // Must follow storeHeld: remembered earlier, the appointments would count as told although no
    // mail names them.
    for (const AppointmentNow& a : open) remember(*office, a);
    log(QStringLiteral("✉️ local backend: appointment overview %1 held for release").arg(id));
    return ok(Json{{"ok", true}, {"held", true}, {"sent_email_id", id}, {"held_sent_email_ids", Json::array({id})}});
  }

  HttpReply changes(const FunctionCall& call) {
    const auto office = practiceOf(call);
    if (!office) return refused(403, "practice_required", "Das kann nur ein Benutzer einer Praxis.");
    if (!messagingEnabled(*office)) return ok(Json{{"ok", true}, {"skipped", "messaging_disabled"}});
    const qint64 nowUs = nowMicros();
    const QHash<qint64, Told> told = toldOf(*office);
    // Collects each patient's changes first, so that one patient gets a single mail however many
    // appointments were moved. The pair keeps the current state next to the one last told.
    std::map<qint64, QList<std::pair<AppointmentNow, Told>>> byPatient;
    // Only an appointment the patient was told of can have changed for them:
    // the practice's told appointments are read, not its whole calendar (a
    // large practice's every row parsed held the server's thread for most of
    // a second after each move).
    const Json toldRows = engine_.serviceRowsOfOfficeWhere(
        QStringLiteral("appointment"), *office,
        QStringLiteral("id IN (SELECT appointment FROM appointment_mail_told WHERE office = ?)"), {*office});
    for (const Json& row : toldRows) {
      if (officeOf(row) != *office) continue;
      const auto a = appointmentOf(row);
      // The test uses the new start: an appointment moved into the past is not reported, while a
      // future one moved to another future time is.
      if (!a || a->blocker || a->state.startUs <= nowUs) continue;
      const auto before = told.constFind(a->id);
      if (before == told.constEnd() || sameState(*before, a->state)) continue;
      byPatient[a->patient].append({*a, *before});
    }
    Json heldIds = Json::array();
    for (const auto& [patientId, changed] : byPatient) {
      const Json patient = PracticeFields(engine_).row(QStringLiteral("patient"), patientId);
      // Patients without an e-mail address are passed over without remembering, so their
      // difference remains and is picked up by a later call once an address exists.
      if (patient.is_null() || officeOf(patient) != *office || textOf(patient, "email").trimmed().isEmpty()) continue;
      const qint64 id = storeChanges(call, *office, patient, patientId, changed);
      // Brings the told state up to the current one, so that the next call does not report the
      // same change again.
      for (const auto& entry : changed) remember(*office, entry.first);
      heldIds.push_back(id);
    }
    if (!heldIds.empty())
      log(QStringLiteral("✉️ local backend: %1 appointment change e-mail(s) held for release").arg(heldIds.size()));
    return ok(Json{{"ok", true}, {"held_sent_email_ids", heldIds}});
  }

  // The answer to the patient's online requests that the practice decided
  // since the last answer: which of them were confirmed and which declined.
  // A request is known by the change history's step out of "requested"; an
  // answer already released (or discarded) covers its appointments, a held
  // one is brought up to date.
  HttpReply bookingDecision(const FunctionCall& call) {
    const auto office = practiceOf(call);
    if (!office) return refused(403, "practice_required", "Das kann nur ein Benutzer einer Praxis.");
    const auto patientId = idOf(call.body, "patient_id");
    if (!patientId) return refused(400, "invalid_request", "Die Anfrage nennt keinen Patienten.");
    const Json patient = PracticeFields(engine_).row(QStringLiteral("patient"), *patientId);
    if (patient.is_null() || officeOf(patient) != *office || flagOf(patient, "deleted"))
      return refused(404, "not_found", "Der Patient wurde nicht gefunden.");

    // Tells the two empty answers apart: "no_requests" when the patient has no request, open or
    // decided, and "nothing_decided" when there are some but none needs an answer now.
    bool anyRequest = false;
    QList<std::pair<AppointmentNow, bool>> decided;  // the appointment, confirmed
    for (const Json& row : rowsOfPatient(QStringLiteral("appointment"), *office, *patientId)) {
      const auto a = appointmentOf(row);
      if (!a || a->patient != *patientId || a->blocker) continue;
      if (a->status == QLatin1String("requested")) {
        anyRequest = true;
        continue;
      }
      // No value means that the history shows no step out of "requested" to a confirmation or a
      // cancellation by the office, so the appointment is left out of the answer.
      const std::optional<QString> decision = requestDecisionOf(*office, a->id);
      if (!decision) continue;
      anyRequest = true;
      // Only the decision as it still stands is answered.
      if (a->deleted || a->status != *decision) continue;
      decided.append({*a, *decision == QLatin1String("planned")});
    }
    if (!anyRequest) return ok(Json{{"ok", true}, {"skipped", "no_requests"}});

    // Appointments in a mail that is still held are not in this set, so they are gathered again
    // and the held answer is rebuilt with old and new decisions together.
    const QSet<qint64> answered = answeredDecisions(*office, *patientId);
    QList<std::pair<AppointmentNow, bool>> open;
    for (const auto& entry : decided)
      if (!answered.contains(entry.first.id)) open.append(entry);
    if (open.isEmpty()) return ok(Json{{"ok", true}, {"skipped", "nothing_decided"}});
    if (!messagingEnabled(*office)) return ok(Json{{"ok", true}, {"skipped", "messaging_disabled"}});
    if (textOf(patient, "email").trimmed().isEmpty()) return ok(Json{{"ok", true}, {"skipped", "no_email"}});
    std::sort(open.begin(), open.end(), [](const auto& a, const auto& b) {
      return a.first.state.startUs < b.first.state.startUs;
    });

    QStringList confirmedLines, declinedLines;
    Json ids = Json::array(), confirmedIds = Json::array(), declinedIds = Json::array(), rows = Json::array();
    // The loop follows the start times, so both text lists and the rows are in order of time. In
    // the text the confirmed block comes first, while the rows mix both kinds and carry their
    // outcome in status.
    for (const auto& [a, confirmed] : open) {
      const QString with = therapistText(a.state.therapist);
      (confirmed ? confirmedLines : declinedLines).append(QStringLiteral("- ") + germanStart(a.state.startUs) + with);
      ids.push_back(a.id);
      (confirmed ? confirmedIds : declinedIds).push_back(a.id);
      const StartParts at = startParts(a.state.startUs);
      rows.push_back(Json{{"appointment_id", a.id}, {"weekday", toStd(at.weekday)}, {"date", toStd(at.date)},
                          {"time", toStd(at.time)}, {"detail", toStd(with.trimmed())}, {"previous", ""},
                          {"status", confirmed ? "confirmed" : "declined"}});
    }
    // No template of its own: the answer's text in the patient's form of address.
    const Json officeRow = engine_.serviceRow(QStringLiteral("office"), *office);
    const bool formal = addressesFormally(patient, officeRow);
    QString body = formal ? QStringLiteral("Guten Tag,\n\nvielen Dank für Ihre Terminanfrage.\n")
                          : QStringLiteral("Hallo,\n\nvielen Dank für deine Terminanfrage.\n");
    if (!confirmedLines.isEmpty())
      body += (formal ? QStringLiteral("\nDiese Termine haben wir für Sie bestätigt:\n\n")
                      : QStringLiteral("\nDiese Termine haben wir für dich bestätigt:\n\n")) +
              confirmedLines.join(QLatin1Char('\n')) + QLatin1Char('\n');
    if (!declinedLines.isEmpty())
      body += QStringLiteral("\nDiese Termine können wir leider nicht anbieten:\n\n") +
              declinedLines.join(QLatin1Char('\n')) +
              (formal ? QStringLiteral("\n\nGern können Sie online einen anderen Termin anfragen.\n")
                      : QStringLiteral("\n\nGern kannst du online einen anderen Termin anfragen.\n"));
    body += QLatin1Char('\n') + mailClosing(formal, readableText(officeRow, "name"));
    const QString subject = (formal ? QStringLiteral("Ihre Terminanfrage") : QStringLiteral("Deine Terminanfrage")) +
                            practiceSuffix(*office);
    const QStringList all = confirmedLines + declinedLines;
    const Json metadata{{"hold_kind", kBookingDecisionKind},        {"appointment_ids", ids},
                        {"confirmed_appointment_ids", confirmedIds}, {"declined_appointment_ids", declinedIds},
                        {"appointment_rows", rows},                  {"appointment_list_text", toStd(all.join(QLatin1Char('\n')))}};
    // No told state is written for this answer. An appointment named only here still counts as new
    // in newAppointments, and changes() does not watch it until an overview or a letter has told
    // it.
    const qint64 id = storeHeld(call, *office, *patientId, kBookingDecisionKind, subject, body, metadata);
    log(QStringLiteral("✉️ local backend: booking decision answer %1 held for release").arg(id));
    return ok(Json{{"ok", true}, {"held", true}, {"sent_email_id", id}, {"held_sent_email_ids", Json::array({id})}});
  }

 private:
  // The status a practice gave the online request `appointment` (its last
  // step out of "requested" in the change history), none for an appointment
  // that never was a request.
  std::optional<QString> requestDecisionOf(qint64 office, qint64 appointment) {
    auto st = db_.prepare(QStringLiteral(
        "SELECT data ->> '$.changes' FROM r_audit_log WHERE office = ? AND data ->> '$.table_name' = 'appointment'"
        " AND data ->> '$.record_id' = ? ORDER BY id"));
    st.bindAll({office, appointment});
    std::optional<QString> decision;
    // Entries are read in id order and each match overwrites the one before. A request that was
    // planned, set back to "requested" and then cancelled by the office ends as
    // "canceledByOffice".
    while (st.step()) {
      if (st.isNull(0)) continue;
      const auto changes = parseJsonText(st.text(0), 2 * kMaxJsonDepth);
      if (!changes || !changes->is_object() || !changes->contains("status")) continue;
      const Json& status = (*changes)["status"];
      if (!status.is_object()) continue;
      if (textOf(status, "old") == QLatin1String("requested")) {
        const QString now = textOf(status, "new");
        // Other steps out of "requested", such as a cancellation by the patient, are no decision
        // of the practice and leave an earlier one in place.
        if (now == QLatin1String("planned") || now == QLatin1String("canceledByOffice")) decision = now;
      }
    }
    return decision;
  }

  // The appointments that an answer of the patient already covers: every
  // booking answer that left the held state (released, sent or discarded).
  QSet<qint64> answeredDecisions(qint64 office, qint64 patientId) {
    QSet<qint64> out;
    PracticeFields mails(engine_);
    for (const Json& row : rowsOfPatient(QStringLiteral("sent_email"), office, patientId)) {
      // Comparing an empty optional with an id is unequal, so a mail without a patient id is
      // skipped as well.
      if (intOf(row, "patient_id") != patientId) continue;
      const Json meta = mails.member(QStringLiteral("sent_email"), row, "metadata");
      if (!meta.is_object() || textOf(meta, "hold_kind").trimmed() != QLatin1String(kBookingDecisionKind)) continue;
      // A deleted mail is not held even if its status still says pending. That is how a discarded
      // answer comes to cover its appointments and is not offered again.
      const bool stillHeld =
          !flagOf(row, "deleted") && textOf(row, "status").trimmed().toLower() == QLatin1String("pending");
      if (stillHeld || !meta.contains("appointment_ids") || !meta["appointment_ids"].is_array()) continue;
      for (const Json& v : meta["appointment_ids"])
        if (v.is_number_integer()) out.insert(v.get<qint64>());
    }
    return out;
  }

  // The practice of the signed-in user (its profile), never of the body.
  static std::optional<qint64> practiceOf(const FunctionCall& call) {
    if (call.caller.role != Caller::Role::User) return std::nullopt;
    return call.caller.officeId;
  }

  // The clock delivers milliseconds; times 1000 makes them comparable with startUs. An empty
  // nowMs_ falls back to the system clock.
  qint64 nowMicros() const { return (nowMs_ ? nowMs_() : QDateTime::currentMSecsSinceEpoch()) * 1000; }

  bool messagingEnabled(qint64 office) { return practiceSendsMessages(engine_, office); }

  // All four parts are needed for a letter, and one that holds only spaces counts as missing.
  static bool hasPostalAddress(const Json& patient) {
    for (const char* key : {"street", "house_number", "zip", "city"})
      if (textOf(patient, key).trimmed().isEmpty()) return false;
    return true;
  }

  // Gives " bei Anna" with a leading space so that it can be appended directly, or an empty string
  // when there is no therapist or no first name. The rows trim it, and calendarOf cuts off exactly
  // the first five characters, so a new wording here needs a matching change there.
  QString therapistText(std::optional<qint64> therapist) {
    if (!therapist) return {};
    const QString name = oneLine(textOf(engine_.serviceRow(QStringLiteral("therapist"), *therapist), "first_name"));
    return name.isEmpty() ? QString() : QStringLiteral(" bei ") + name;
  }

  QString practiceSuffix(qint64 office) {
    const QString name = oneLine(textOf(engine_.serviceRow(QStringLiteral("office"), office), "name"));
    return name.isEmpty() ? QString() : QStringLiteral(" bei ") + name;
  }

  // One event per appointment, named by the practice and the therapist's
  // first name: what the e-mail's text says, nothing more.
  QByteArray calendarOf(qint64 office, const QList<AppointmentNow>& appointments) {
    const QString practice = oneLine(textOf(engine_.serviceRow(QStringLiteral("office"), office), "name"));
    QList<CalendarFeedEvent> events;
    for (const AppointmentNow& a : appointments) {
      QString summary = practice.isEmpty() ? QStringLiteral("Termin") : QStringLiteral("Termin bei ") + practice;
      const QString with = therapistText(a.state.therapist);
      if (!with.isEmpty()) summary += QStringLiteral(" (") + with.mid(5) + QLatin1Char(')');  // " bei " dropped
      // The appointment id serves as the event id, so a later file refers to the same event when
      // the appointment has moved.
      events.append({a.id, QDateTime::fromMSecsSinceEpoch(a.state.startUs / 1000, Qt::UTC),
                     QDateTime::fromMSecsSinceEpoch(a.state.endUs / 1000, Qt::UTC), summary});
    }
    return calendarFeedIcs(events, QDateTime::fromMSecsSinceEpoch(nowMicros() / 1000, Qt::UTC));
  }

  static bool sameState(const Told& a, const Told& b) {
    if (a.cancelled && b.cancelled) return true;  // a cancelled one stays cancelled, wherever it lies
    // If only one side is cancelled the last comparison fails, so cancelling and reviving an
    // appointment both count as a change. Two missing therapists are equal.
    return a.startUs == b.startUs && a.endUs == b.endUs && a.therapist == b.therapist && a.cancelled == b.cancelled;
  }

  // A patient's rows of a table in the practice (appointments, mails), by
  // the stored row's patient member, instead of every row read and parsed
  // to keep a few: a large practice's calendar held the server's thread for
  // most of a second. The member is read as the overlap rule reads it
  // (AppointmentRules.cpp), so the appointments' patient index serves it.
  // The callers still check each row's practice and patient.
  Json rowsOfPatient(const QString& table, qint64 office, qint64 patient) {
    return engine_.serviceRowsOfOfficeWhere(table, office, QStringLiteral("data ->> '$.patient_id' = ?"), {patient});
  }

  // Loads the told states of the whole practice, keyed by appointment id, so callers look up each
  // appointment without a query of its own.
  QHash<qint64, Told> toldOf(qint64 office) {
    QHash<qint64, Told> out;
    auto st = db_.prepare(QStringLiteral(
        "SELECT appointment, start_us, end_us, therapist, cancelled FROM appointment_mail_told WHERE office = ?"));
    st.bind(1, office);
    while (st.step()) {
      // A NULL therapist becomes an empty optional, which sameState finds equal to an appointment
      // that still has none; read as a plain number it would look like a change.
      Told t{st.int64(1), st.int64(2), st.isNull(3) ? std::nullopt : std::optional<qint64>(st.int64(3)),
             st.int64(4) != 0};
      out.insert(st.int64(0), t);
    }
    return out;
  }

  // Insert or overwrite: one state is kept per appointment, always the latest, so earlier told
  // times are gone after this call.
  void remember(qint64 office, const AppointmentNow& a) {
    auto st = db_.prepare(QStringLiteral(
        "INSERT INTO appointment_mail_told (appointment, office, patient, start_us, end_us, therapist, cancelled)"
        " VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT(appointment) DO UPDATE SET office = excluded.office,"
        " patient = excluded.patient, start_us = excluded.start_us, end_us = excluded.end_us,"
        " therapist = excluded.therapist, cancelled = excluded.cancelled"));
    st.bindAll({a.id, office, a.patient, a.state.startUs, a.state.endUs,
                a.state.therapist ? SqlValue(*a.state.therapist) : SqlValue(nullptr),
                qint64(a.state.cancelled ? 1 : 0)});
    st.run();
  }

  // The patient's held e-mail of that kind (status pending, not deleted).
  std::optional<Json> heldOf(qint64 office, qint64 patientId, const char* kind) {
    PracticeFields mails(engine_);
    for (const Json& row : rowsOfPatient(QStringLiteral("sent_email"), office, patientId)) {
      if (officeOf(row) != office || intOf(row, "patient_id") != patientId || flagOf(row, "deleted")) continue;
      if (textOf(row, "status").trimmed().toLower() != QLatin1String("pending")) continue;
      const Json meta = mails.member(QStringLiteral("sent_email"), row, "metadata");
      if (meta.is_object() && textOf(meta, "hold_kind").trimmed() == QLatin1String(kind))
        return mails.opened(QStringLiteral("sent_email"), row);
    }
    return std::nullopt;
  }

  // The practice's template of the kind in that form, its appointment list
  // filled with `lines` and its date and time with the first line's.
  QString templateText(qint64 office, const Json& patient, const char* key, bool formal, const QStringList& lines) {
    TemplateFacts facts;
    facts.appointmentList = lines.join(QLatin1Char('\n'));
    // From "- 02.03.2026, 10:00 Uhr bei Anna" this takes "02.03.2026" and "10:00". It depends on
    // the form that StartParts::text() writes; without a match both facts stay empty. In a moved
    // line the new time stands before the "bisher" part, so the new one is taken.
    static const QRegularExpression firstStart(QStringLiteral("(\\d{2}\\.\\d{2}\\.\\d{4}), (\\d{1,2}:\\d{2}) Uhr"));
    if (const auto m = firstStart.match(facts.appointmentList); m.hasMatch()) {
      facts.appointmentDate = m.captured(1);
      facts.appointmentTime = m.captured(2);
    }
    const Json officeRow = PracticeFields(engine_).row(QStringLiteral("office"), office);
    return fillPatientTemplate(practiceTemplateText(engine_, office, QString::fromLatin1(key), formal), patient,
                               officeRow, formal, facts);
  }

  qint64 storeHeld(const FunctionCall& call, qint64 office, qint64 patientId, const char* kind,
                   const QString& subject, const QString& body, const Json& metadata) {
    // The address as the practice stored it (encrypted by the application),
    // not as the server opened it.
    const Json stored = engine_.serviceRow(QStringLiteral("patient"), patientId);
    const Json fields{{"recipient_email", stored.value("email", Json(nullptr))},
                      {"subject", toStd(subject)},
                      {"body", toStd(body)},
                      {"metadata", metadata}};
    // The mail already held is looked up again at this point and passed along with the new fields,
    // so an update refers to the current row and not to one read earlier in the call.
    return storeHeldMail(engine_, call.actor, office, patientId, kind, heldOf(office, patientId, kind), fields);
  }

  qint64 storeChanges(const FunctionCall& call, qint64 office, const Json& patient, qint64 patientId,
                      const QList<std::pair<AppointmentNow, Told>>& changed) {
    // A held change e-mail of the patient keeps what it already lists; an
    // appointment changed again replaces its earlier row.
    QList<qint64> cancelledIds;
    QList<qint64> movedIds;
    std::map<qint64, Json> rowsById;
    // rowsById holds the content and this list the position, so lines already in the held mail
    // keep their place and new ones go to the end.
    QList<qint64> order;
    if (const auto existing = heldOf(office, patientId, kChangesKind)) {
      const Json meta = (*existing)["metadata"];
      for (const char* key : {"cancelled_appointment_ids", "rescheduled_appointment_ids"}) {
        if (!meta.contains(key) || !meta[key].is_array()) continue;
        for (const Json& v : meta[key])
          if (v.is_number_integer())
            (key[0] == 'c' ? cancelledIds : movedIds).append(v.get<qint64>());
      }
      if (meta.contains("appointment_rows") && meta["appointment_rows"].is_array())
        for (const Json& r : meta["appointment_rows"])
          if (const auto id = intOf(r, "appointment_id"); id && !rowsById.count(*id)) {
            rowsById[*id] = r;
            order.append(*id);
          }
    }
    for (const auto& [now, before] : changed) {
      // The id is taken out of both lists before it is added to one. If the held mail lists 7 as
      // rescheduled and 7 has now been cancelled, it ends up only among the cancelled ones.
      cancelledIds.removeAll(now.id);
      movedIds.removeAll(now.id);
      Json row;
      if (now.state.cancelled) {
        cancelledIds.append(now.id);
        // A cancelled appointment is shown at the time and with the therapist the patient was told
        // last, even if it was moved before it was cancelled; the patient would not recognise the
        // other time.
        const StartParts at = startParts(before.startUs);
        row = Json{{"appointment_id", now.id}, {"weekday", toStd(at.weekday)}, {"date", toStd(at.date)},
                   {"time", toStd(at.time)}, {"detail", toStd(therapistText(before.therapist).trimmed())},
                   {"previous", ""}, {"status", "canceled"}};
      } else {
        movedIds.append(now.id);
        const StartParts at = startParts(now.state.startUs);
        row = Json{{"appointment_id", now.id}, {"weekday", toStd(at.weekday)}, {"date", toStd(at.date)},
                   {"time", toStd(at.time)}, {"detail", toStd(therapistText(now.state.therapist).trimmed())},
                   {"previous", toStd(germanStart(before.startUs))}, {"status", "moved"}};
      }
      // An appointment already listed keeps its position and only its row is replaced below.
      if (!rowsById.count(now.id)) order.append(now.id);
      rowsById[now.id] = row;
    }
    QStringList lines;
    Json rows = Json::array();
    // The text is rebuilt from all rows, those taken over from the held mail included, so text and
    // metadata name the same appointments in the same order.
    for (qint64 id : order) {
      const Json& r = rowsById[id];
      rows.push_back(r);
      // Has to give the same form as StartParts::text(), since templateText searches these lines
      // for the first date and time.
      const QString at = textOf(r, "date") + QStringLiteral(", ") + textOf(r, "time");
      const QString detail = textOf(r, "detail").isEmpty() ? QString() : QLatin1Char(' ') + textOf(r, "detail");
      if (textOf(r, "status") == QLatin1String("canceled"))
        lines.append(QStringLiteral("- Abgesagt: ") + at + detail);
      else
        lines.append(QStringLiteral("- ") + at + detail + QStringLiteral(" (bisher ") + textOf(r, "previous") +
                     QLatin1Char(')'));
    }
    const bool formal = addressesFormally(patient, engine_.serviceRow(QStringLiteral("office"), office));
    const QString body = templateText(office, patient, "appointment_changes", formal, lines);
    Json all = Json::array();
    Json cancelled = Json::array();
    Json moved = Json::array();
    for (qint64 id : cancelledIds) cancelled.push_back(id);
    for (qint64 id : movedIds) moved.push_back(id);
    // cancelledIds goes first only for the concatenation; the sort below puts the combined ids in
    // ascending order, whatever kind of change they had.
    QList<qint64> every = cancelledIds + movedIds;
    std::sort(every.begin(), every.end());
    for (qint64 id : every) all.push_back(id);
    // The next call reads the two id lists and the rows back from here, so their key names must
    // match those used at the top of this method.
    Json metadata{{"hold_kind", kChangesKind},
                  {"appointment_ids", all},
                  {"cancelled_appointment_ids", cancelled},
                  {"rescheduled_appointment_ids", moved},
                  {"appointment_rows", rows},
                  {"appointment_list_text", toStd(lines.join(QLatin1Char('\n')))}};
    // The calendar file the text offers: the moved appointments at their new
    // times (the same event ids as before, so calendars update them).
    QList<AppointmentNow> still;
    for (const qint64 id : movedIds)
      if (const auto a = appointmentOf(engine_.serviceRow(QStringLiteral("appointment"), id));
          a && !a->state.cancelled && a->patient == patientId)
        still.append(*a);
    // With nothing but cancellations there is no event to offer, and the mail is stored without an
    // attachment.
    if (!still.isEmpty() && storeFile_) {
      const QString folder = QStringLiteral("patients/%1/%2/mails/").arg(office).arg(patientId);
      QString path;
      // Reusing the held mail's path replaces its file instead of leaving an outdated one beside
      // it; the checks on folder and file name are those of newAppointments.
      if (const auto existing = heldOf(office, patientId, kChangesKind))
        path = textOf((*existing)["metadata"], "attachment_path");
      if (!path.startsWith(folder) || !path.endsWith(QLatin1String("/Termine.ics")))
        path = folder + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral("/Termine.ics");
      // The attachment keys are set only after the file was stored, so the metadata never names a
      // file that was not written. If storing fails the mail is still held, just without these
      // keys.
      if (storeFile_(QStringLiteral("documents"), path, calendarOf(office, still),
                     QStringLiteral("text/calendar; charset=utf-8"))) {
        metadata["attachment_bucket"] = "documents";
        metadata["attachment_path"] = toStd(path);
        metadata["attachment_name"] = "Termine.ics";
        metadata["attachment_type"] = "text/calendar";
      }
    }
    return storeHeld(call, office, patientId, kChangesKind,
                     (formal ? QStringLiteral("Ihre Termine haben sich geändert")
                             : QStringLiteral("Deine Termine haben sich geändert")) +
                         practiceSuffix(office),
                     body, metadata);
  }

  // Both references are kept for the mailer's whole life, so the database and the engine must
  // outlive the registered functions.
  SqlDb& db_;
  Engine& engine_;
  StoreServerFile storeFile_;
  std::function<qint64()> nowMs_;
};

}  // namespace

void installAppointmentMailFunctions(FunctionRegistry& functions, SqlDb& db, Engine& engine, StoreServerFile storeFile,
                                     std::function<qint64()> nowMs) {
  // One mailer is shared by the three entries; each lambda holds the pointer, so it lives as long
  // as any of them is registered. Creating it also sets up the told table on SQLite before the
  // first call can arrive.
  auto mailer = std::make_shared<AppointmentMailer>(db, engine, std::move(storeFile), std::move(nowMs));
  functions.add(QStringLiteral("send_new_appointments_email"),
                FunctionEntry{[mailer](const FunctionCall& c) { return mailer->newAppointments(c); }});
  functions.add(QStringLiteral("send_appointment_change_emails"),
                FunctionEntry{[mailer](const FunctionCall& c) { return mailer->changes(c); }});
  functions.add(QStringLiteral("prepare_booking_decision_email"),
                FunctionEntry{[mailer](const FunctionCall& c) { return mailer->bookingDecision(c); }});
}

}  // namespace tolvane::backend
