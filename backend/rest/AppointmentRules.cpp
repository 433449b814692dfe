#include "rest/AppointmentRules.h"
#include "rest/OfficeRules.h"
#include "rest/QueryCompiler.h"

#include <QSet>
#include <QStringList>

namespace tolvane::backend {

namespace {

const QSet<QString>& cancelledStatuses() {
  static const QSet<QString> s{QStringLiteral("canceledByOffice"), QStringLiteral("canceledByPatient"),
                               QStringLiteral("canceledLate")};
  return s;
}

QString rowTextOf(const Json& row, const char* key) {
  const auto it = row.find(key);
  return it != row.end() && it->is_string() ? fromStd(it->get<std::string>()) : QString();
}

// Not idOf/textOf: those of FunctionArgs.h also read ids given as text, and
// the unity batches would let one stand for the other.
std::optional<qint64> rowIdOf(const Json& row, const char* key) {
  const auto it = row.find(key);
  if (it == row.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<qint64>();
}

bool flagOf(const Json& row, const char* key) {
  const auto it = row.find(key);
  return it != row.end() && it->is_boolean() && it->get<bool>();
}

std::optional<qint64> instantAt(const Json& row, const char* key) {
  const QString text = rowTextOf(row, key);
  return text.isEmpty() ? std::nullopt : instantOf(text);
}

// The same value for the rule: timestamps as instants (the client may send
// another spelling of the stored time), everything else as JSON.
bool sameValue(const Json& a, const Json& b, const char* key) {
  const auto ia = instantAt(a, key);
  const auto ib = instantAt(b, key);
  if (ia || ib) return ia == ib;
  const Json va = a.contains(key) ? a[key] : Json(nullptr);
  const Json vb = b.contains(key) ? b[key] : Json(nullptr);
  return va == vb;
}

bool isCancelled(const Json& row) { return cancelledStatuses().contains(rowTextOf(row, "status")); }

bool isRequest(const Json& row) { return rowTextOf(row, "status") == QLatin1String("requested"); }

// Counted by the therapist rule: neither cancelled nor a no-show (their
// time may be given to someone else), free slots included.
bool blocksTherapist(const Json& row) {
  return !flagOf(row, "deleted") && !isCancelled(row) && rowTextOf(row, "status") != QLatin1String("didNotShowUp");
}

// Counted by the patient rule: an appointment the patient is still to come to.
bool blocksPatient(const Json& row) {
  const QString status = rowTextOf(row, "status");
  return !flagOf(row, "deleted") && rowIdOf(row, "patient_id") &&
         (status == QLatin1String("planned") || status == QLatin1String("requested"));
}

// The step a practice takes when it accepts a patient's online request.
bool isConfirmedRequest(const Json* old, const Json& row) {
  return old && rowTextOf(*old, "status") == QLatin1String("requested") &&
         rowTextOf(row, "status") == QLatin1String("planned");
}

// The stored row's rule state is examined anew when the written row moves
// in time or to another person, comes back from deletion, or starts to count.
bool needsCheck(const Json* old, const Json& row, bool (*counts)(const Json&)) {
  if (!counts(row)) return false;
  if (!old) return true;
  for (const char* key : {"start", "end", "therapist_id", "patient_id"})
    if (!sameValue(*old, row, key)) return true;
  if (flagOf(*old, "deleted")) return true;
  // A request already counts, but it arrived from the patient's own
  // booking, which no practice rule judged: its confirmation is judged here.
  if (isConfirmedRequest(old, row)) return true;
  return !counts(*old);
}

QStringList therapistRoles(SqlDb& db, qint64 office, qint64 therapistId) {
  auto st = db.prepare(QStringLiteral("SELECT data ->> '$.roles' FROM r_therapist WHERE id = ? AND office = ?"));
  st.bindAll({therapistId, office});
  if (!st.step() || st.isNull(0)) return {};
  QStringList roles;
  for (const QString& part : st.text(0).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    const QString role = part.trimmed().toLower();
    if (!role.isEmpty()) roles.append(role);
  }
  return roles;
}

// The stored appointments of the practice whose `column` equals the value
// and whose time meets [start, end), other than the written row itself:
// read from the span index, so only the few rows in the range are parsed.
QList<Json> appointmentsMeeting(SqlDb& db, qint64 office, const char* column, qint64 value, qint64 exceptId,
                                qint64 start, qint64 end) {
  auto st = db.prepare(appointmentsWithQuery(column));
  st.bindAll({office, value, start, end, exceptId});
  QList<Json> rows;
  while (st.step())
    if (auto row = parseJsonText(st.text(0), 2 * kMaxJsonDepth); row && row->is_object()) rows.append(*row);
  return rows;
}

bool overlaps(const Json& a, qint64 start, qint64 end) {
  const auto s = instantAt(a, "start");
  const auto e = instantAt(a, "end");
  return s && e && *s < end && start < *e;
}

ApiError overlapError(const QString& message, const QString& details) {
  return ApiError{409, QStringLiteral("23P01"), message, Json(toStd(details))};
}

}  // namespace

QString appointmentsWithQuery(const char* column) {
  return QStringLiteral(
             "SELECT data FROM r_appointment WHERE office = ? AND data ->> '$.%1' = ? AND end_us > ? AND start_us < ?"
             " AND id <> ?")
      .arg(QLatin1String(column));
}

AppointmentSpan appointmentSpanOf(const Json& row) {
  AppointmentSpan span{instantAt(row, "start"), instantAt(row, "end")};
  // A row without both times, or ending before it starts, never overlaps:
  // it stays out of the range query as it stayed out of the rule before.
  if (!span.start || !span.end || *span.end <= *span.start) return {};
  return span;
}

QString appointmentSpanIndexes() {
  // The range query's equality columns first, then the end it seeks from;
  // the start rides along so that rows ending later but starting after the
  // range are passed over in the index without reading their JSON.
  return QStringLiteral(
      "CREATE INDEX IF NOT EXISTS r_appointment_therapist_span ON r_appointment"
      " (office, (data ->> '$.therapist_id'), end_us, start_us);"
      "CREATE INDEX IF NOT EXISTS r_appointment_patient_span ON r_appointment"
      " (office, (data ->> '$.patient_id'), end_us, start_us);"
      "DROP INDEX IF EXISTS r_appointment_office_therapist;"
      "DROP INDEX IF EXISTS r_appointment_office_patient;");
}

void fillAppointmentSpans(SqlDb& db) {
  QList<QPair<qint64, AppointmentSpan>> spans;
  {
    auto st = db.prepare(QStringLiteral("SELECT id, data FROM r_appointment WHERE start_us IS NULL"));
    while (st.step()) {
      const auto row = parseJsonText(st.text(1), 2 * kMaxJsonDepth);
      if (!row || !row->is_object()) continue;
      const AppointmentSpan span = appointmentSpanOf(*row);
      if (span.start) spans.append({st.int64(0), span});
    }
  }
  if (spans.isEmpty()) return;
  SqlTransaction tx(db);
  const QString update = QStringLiteral("UPDATE r_appointment SET start_us = ?, end_us = ? WHERE id = ?");
  for (const auto& [id, span] : spans) db.prepare(update).bindAll({*span.start, *span.end, id}).run();
  tx.commit();
}

void checkAppointmentOverlaps(SqlDb& db, qint64 office, const Json* old, const Json& row) {
  const auto start = instantAt(row, "start");
  const auto end = instantAt(row, "end");
  if (!start || !end || *end <= *start) return;
  const qint64 id = rowIdOf(row, "id").value_or(0);
  // Competing requests for one time do not hold it against each other: the
  // first one confirmed takes it, and the others are then refused.
  const bool confirming = isConfirmedRequest(old, row);

  const auto therapistId = rowIdOf(row, "therapist_id");
  if (therapistId && needsCheck(old, row, blocksTherapist)) {
    const QStringList roles = therapistRoles(db, office, *therapistId);
    const bool onlySport = !roles.isEmpty() && QSet<QString>(roles.cbegin(), roles.cend()) ==
                                                   QSet<QString>{QStringLiteral("sport_therapist")};
    // A sport therapist's group slots are booked in parallel by design.
    const bool sportGroup = roles.contains(QStringLiteral("sport_therapist"));
    if (!onlySport) {
      for (const Json& other : appointmentsMeeting(db, office, "therapist_id", *therapistId, id, *start, *end)) {
        if (!blocksTherapist(other) || !overlaps(other, *start, *end)) continue;
        if (confirming && isRequest(other)) continue;
        if (sportGroup && rowTextOf(other, "type").trimmed().toLower() == QLatin1String("sporttherapie")) continue;
        throw overlapError(QStringLiteral("appointment is overlapping another appointment of the same therapist"),
                           QStringLiteral("Key (therapist_id)=(%1) conflicts with appointment %2.")
                               .arg(*therapistId)
                               .arg(rowIdOf(other, "id").value_or(0)));
      }
    }
  }

  const auto patientId = rowIdOf(row, "patient_id");
  if (patientId && needsCheck(old, row, blocksPatient)) {
    for (const Json& other : appointmentsMeeting(db, office, "patient_id", *patientId, id, *start, *end)) {
      if (!blocksPatient(other) || !overlaps(other, *start, *end)) continue;
      if (confirming && isRequest(other)) continue;
      throw overlapError(QStringLiteral("appointment is overlapping another appointment for patient"),
                         QStringLiteral("Key (patient_id)=(%1) conflicts with appointment %2.")
                             .arg(*patientId)
                             .arg(rowIdOf(other, "id").value_or(0)));
    }
  }
}

bool holdsAppointmentTimeRight(SqlDb& db, const Caller& caller, qint64 office) {
  return holdsRoleRight(db, caller, office, QStringLiteral("change_appointment_times"));
}

void checkAppointmentTimeRight(SqlDb& db, const Caller& caller, qint64 office, const Json* old, const Json* row) {
  bool needed = false;
  if (!old) {
    needed = true;  // a new appointment
  } else if (!row) {
    needed = flagOf(*old, "blocker");
  } else {
    needed = flagOf(*old, "blocker") || flagOf(*row, "blocker") || isCancelled(*old) != isCancelled(*row);
    for (const char* key : {"start", "end", "therapist_id"})
      if (!sameValue(*old, *row, key)) needed = true;
  }
  if (!needed || holdsAppointmentTimeRight(db, caller, office)) return;
  throw ApiError{403, QStringLiteral("42501"),
                 QStringLiteral("Keine Berechtigung: der Rolle fehlt das Recht changeAppointmentTimes für diese Terminänderung.")};
}

void checkAppointmentAdministratorChanges(const Json* old, const Json* row, const std::function<bool()>& callerIsAdmin) {
  if (!old || flagOf(*old, "blocker") || (row && flagOf(*row, "blocker"))) return;
  // Removing the row is deleting it as much as marking it deleted.
  if (!row) {
    if (callerIsAdmin()) return;
    throw ApiError{403, QStringLiteral("42501"), QStringLiteral("Keine Berechtigung: nur ein Administrator löscht einen Termin.")};
  }
  const bool deletes = !flagOf(*old, "deleted") && flagOf(*row, "deleted");
  const Json before = old->value("prescription_id", Json(nullptr));
  const Json after = row->value("prescription_id", Json(nullptr));
  const bool detaches = !before.is_null() && after.is_null() && !isCancelled(*row);
  if (!deletes && !detaches) return;
  if (callerIsAdmin()) return;
  throw ApiError{403, QStringLiteral("42501"),
                 deletes ? QStringLiteral("Keine Berechtigung: nur ein Administrator löscht einen Termin.")
                         : QStringLiteral("Keine Berechtigung: nur ein Administrator nimmt einen Termin von seinem Rezept.")};
}

void checkPrescriptionMoveRight(SqlDb& db, const Caller& caller, qint64 office, const Json* old, const Json* row) {
  if (!old || !row || flagOf(*old, "blocker") || flagOf(*row, "blocker")) return;
  const Json before = old->value("prescription_id", Json(nullptr));
  const Json after = row->value("prescription_id", Json(nullptr));
  if (before.is_null() || after.is_null() || before == after) return;
  if (holdsRoleRight(db, caller, office, QStringLiteral("move_appointments_to_prescription"))) return;
  throw ApiError{403, QStringLiteral("42501"),
                 QStringLiteral("Keine Berechtigung: der Rolle fehlt das Recht moveAppointmentsToPrescription für diesen Termin.")};
}

}  // namespace tolvane::backend
