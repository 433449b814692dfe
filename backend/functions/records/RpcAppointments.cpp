/*
 * Registers one procedure that hands an absent therapist's appointments to colleagues, cancels
 * others and records the absence. It checks the caller and the shape of the arguments first, then
 * opens a transaction and works through transfers, cancellations and the absence in that order.
 * Two lambdas carry the checks for each row: one reads the appointment within the caller's
 * practice, the other ties it to a single absent therapist. An exception at any point leaves
 * before the commit.
 */
#include "rest/Engine.h"

#include "rest/Policy.h"
#include "rest/Procedures.h"
#include "rest/QueryCompiler.h"
#include "rest/RowWriter.h"

namespace tolvane::backend {

namespace {

// `hand_over_appointments`: an absence's moves, cancellations and the
// absence row in one transaction, every row through the table rules.
HttpReply handOverAppointments(Engine& engine, const Request& ctx, const Json& params) {
  RowWriter& writer = engine.rows();
  const QString name = QStringLiteral("hand_over_appointments");
  if (ctx.caller.role != Caller::Role::User || !ctx.caller.officeId) throw permissionError(ctx.caller, name);
  const qint64 office = *ctx.caller.officeId;
  auto badRequest = [&](const QString& message) { return ApiError{400, QStringLiteral("22023"), message}; };
  const Json transfers = params.value("p_transfers", Json::array());
  const Json cancelIds = params.value("p_cancel_ids", Json::array());
  const Json absence = params.value("p_absence", Json(nullptr));
  // A missing key falls back to an empty array or null and passes, but an explicit null for
  // p_transfers or p_cancel_ids is not an array and is refused.
  if (!transfers.is_array() || !cancelIds.is_array() || !(absence.is_null() || absence.is_object()))
    throw badRequest(QStringLiteral("hand_over_appointments expects p_transfers, p_cancel_ids and p_absence"));

  const TableDesc* appointments = findTable(QStringLiteral("appointment"));
  auto appointmentOf = [&](const Json& idValue) {
    const auto id = integerOf(idValue);
    if (!id) throw badRequest(QStringLiteral("an appointment id is missing"));
    // The office is part of the condition, so an appointment of another practice gives no row and
    // gets the same 403 as an id that does not exist.
    const Json rows = writer.readRows(*appointments, QStringLiteral("id = ? AND office = ?"), {*id, office}, {}, 1, 0);
    if (rows.empty())
      throw ApiError{403, QStringLiteral("42501"), QStringLiteral("appointment %1 is not accessible").arg(*id)};
    return rows[0];
  };
  // Every appointment handed over belongs to the one absent therapist: the
  // absence's, else the first appointment's.
  std::optional<qint64> absentId;
  if (absence.is_object()) absentId = integerOf(absence.value("therapist_id", Json(nullptr)));
  auto checkAbsentTherapist = [&](const Json& row) {
    const auto from = integerOf(row.value("therapist_id", Json(nullptr)));
    // Without a therapist in the absence, the first checked row sets the id for the whole call: if
    // it belongs to therapist 4, a later row of therapist 5 is refused.
    if (!absentId) absentId = from;
    if (!from || from != absentId)
      throw ApiError{403, QStringLiteral("42501"),
                     QStringLiteral("appointment %1 is not one of the absent therapist's").arg(row["id"].get<qint64>())};
  };

  SqlTransaction tx(engine.db());
  Json changed = Json::array();
  for (const Json& transfer : transfers) {
    if (!transfer.is_object()) throw badRequest(QStringLiteral("p_transfers must hold objects"));
    const Json old = appointmentOf(transfer.value("appointment_id", Json(nullptr)));
    checkAbsentTherapist(old);
    const auto target = integerOf(transfer.value("therapist_id", Json(nullptr)));
    // This has to follow checkAbsentTherapist, which has set absentId by now; otherwise a transfer
    // back to the absent therapist could pass when no absence was sent.
    if (!target || writer.officeOfRowId(QStringLiteral("therapist"), *target) != office || target == absentId)
      throw ApiError{403, QStringLiteral("42501"), QStringLiteral("the target therapist is not accessible")};
    changed.push_back(writer.updateRow(ctx, *appointments, old, Json{{"therapist_id", *target}})["id"]);
  }
  for (const Json& id : cancelIds) {
    const Json old = appointmentOf(id);
    checkAbsentTherapist(old);
    changed.push_back(writer.updateRow(ctx, *appointments, old, Json{{"status", "canceledByOffice"}})["id"]);
  }
  Json out{{"appointment_ids", changed}, {"absence_id", nullptr}};
  if (absence.is_object()) {
    Json row = absence;
    // An id sent by the client is dropped, and the answer carries the id of the inserted row.
    row.erase("id");
    out["absence_id"] = writer.insertRow(ctx, *findTable(QStringLiteral("therapist_absence")), row)["id"];
  }
  tx.commit();
  // Flushed only after the commit, so no event leaves from here for changes that are not yet
  // stored.
  engine.flushEvents();
  return HttpReply{200, {}, jsonBytes(out)};
}

}  // namespace

// An absence's hand-over of a therapist's appointments.
void addAppointmentProcedures(ProcedureRegistry& procedures) {
  procedures.add(QStringLiteral("hand_over_appointments"), handOverAppointments);
}

}  // namespace tolvane::backend
