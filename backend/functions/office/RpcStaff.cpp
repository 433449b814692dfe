/*
 * Handles staff procedures called by name: replacing a therapist's working hours, recording a
 * therapist's first unlock of a day, and creating a local user. The first two check the caller and
 * the arguments, then write through the engine's RowWriter inside one SqlTransaction, and flush
 * the engine's events only after the commit. The third hands over to createLocalOfficeUser.
 * Refusals leave as thrown errors, so a normal return means the request was answered.
 * addStaffProcedures ties each handler to its public name.
 */
#include "functions/office/OfficeFunctions.h"
#include "rest/Engine.h"

#include <QDate>
#include <QTimeZone>

#include "rest/Policy.h"
#include "rest/Procedures.h"
#include "rest/QueryCompiler.h"
#include "rest/RowWriter.h"

namespace tolvane::backend {

namespace {

// `save_working_hours`: a therapist's rotation columns and all its
// working-hours rows in one transaction; answers the new rows and the
// therapist row.
HttpReply saveWorkingHours(Engine& engine, const Request& ctx, const Json& params) {
  RowWriter& writer = engine.rows();
  const QString name = QStringLiteral("save_working_hours");
  if (ctx.caller.role != Caller::Role::User || !ctx.caller.officeId) throw permissionError(ctx.caller, name);
  const qint64 office = *ctx.caller.officeId;
  auto badRequest = [&](const QString& message) { return ApiError{400, QStringLiteral("22023"), message}; };
  const auto therapistId = integerOf(params.value("p_therapist_id", Json(nullptr)));
  const auto weeks = integerOf(params.value("p_rotation_weeks", Json(nullptr)));
  const Json anchor = params.value("p_anchor", Json(nullptr));
  const Json rows = params.value("p_rows", Json(nullptr));
  // A missing parameter reads as null, so leaving out p_anchor equals sending null, while a
  // missing p_rows is refused because null is no array.
  if (!therapistId || !weeks || !rows.is_array() || !(anchor.is_null() || anchor.is_string()))
    throw badRequest(QStringLiteral("save_working_hours expects p_therapist_id, p_rotation_weeks, p_anchor and p_rows"));
  if (*weeks < 1 || *weeks > 3) throw badRequest(QStringLiteral("p_rotation_weeks must be 1, 2 or 3"));
  // One week needs no anchor; a rotation counts its weeks from one.
  if ((*weeks == 1) != anchor.is_null())
    throw badRequest(QStringLiteral("p_anchor is given exactly when the hours rotate"));
  // The pattern alone is not enough: 2023-02-30 fits it but yields an invalid QDate and is
  // refused.
  if (anchor.is_string() &&
      !QDate::fromString(fromStd(anchor.get<std::string>()), QStringLiteral("yyyy-MM-dd")).isValid())
    throw badRequest(QStringLiteral("p_anchor must be a date yyyy-MM-dd"));

  const TableDesc* therapists = findTable(QStringLiteral("therapist"));
  // Matching id and office together gives an unknown therapist and one of another practice the
  // same 403, so the answer does not tell them apart.
  const Json found =
      writer.readRows(*therapists, QStringLiteral("id = ? AND office = ?"), {*therapistId, office}, {}, 1, 0);
  if (found.empty())
    throw ApiError{403, QStringLiteral("42501"), QStringLiteral("therapist %1 is not accessible").arg(*therapistId)};
  const TableDesc* hours = findTable(QStringLiteral("therapist_working_hours"));

  // The checks inside the row loop can still throw after the old rows were deleted, so update,
  // deletes and inserts must share this one commit.
  SqlTransaction tx(engine.db());
  // The therapist update carries the right to manage therapists for the whole save.
  const Json therapist =
      writer.updateRow(ctx, *therapists, found[0], Json{{"rotation_weeks", *weeks}, {"rotation_anchor_date", anchor}});
  // The order follows the two placeholders in selWhere: office first, then therapist. The same
  // pair selects the rows to delete and, later, the rows to answer.
  const std::vector<SqlValue> selParams{office, *therapistId};
  const QString selWhere = QStringLiteral("office = ? AND data ->> '$.therapist_id' = ?");
  // Old rows go before any new one is inserted, so an empty p_rows simply clears the therapist's
  // hours.
  for (const auto& old : writer.readRows(*hours, selWhere, selParams, {}, -1, 0)) writer.deleteRow(ctx, *hours, old);
  for (Json row : rows) {
    if (!row.is_object()) throw badRequest(QStringLiteral("p_rows must hold objects"));
    const auto week = integerOf(row.value("week_index", Json(nullptr)));
    const auto weekday = integerOf(row.value("weekday", Json(nullptr)));
    // Week indexes count from zero: with p_rotation_weeks 2, rows may name week 0 or 1, and 2 is
    // refused.
    if (!week || *week < 0 || *week >= *weeks || !weekday || *weekday < 0 || *weekday > 6)
      throw badRequest(QStringLiteral("a row has no week of the rotation or no weekday 0 to 6"));
    // The client's id is dropped and both owner columns are overwritten, so a row cannot land with
    // another therapist or practice than the one checked above.
    row.erase("id");
    row["therapist_id"] = *therapistId;
    row["office_id"] = office;
    writer.insertRow(ctx, *hours, row);
  }
  const Json stored = writer.readRows(*hours, selWhere, selParams, {}, -1, 0);
  tx.commit();
  engine.flushEvents();
  return HttpReply{200, {}, jsonBytes(Json{{"rows", stored}, {"therapist", therapist}})};
}


// `record_therapist_first_unlock`: a therapist's first unlock of the
// server's local day, once.
HttpReply recordFirstUnlock(Engine& engine, const Request& ctx, const Json& params) {
  const QString name = QStringLiteral("record_therapist_first_unlock");
  RowWriter& writer = engine.rows();
  // A therapist's first unlock of the practice's day (Berlin, whatever the
  // machine's zone), once: it feeds
  // the working-time records, so the therapist must be of the caller's practice.
  if (ctx.caller.role == Caller::Role::Anon) throw permissionError(ctx.caller, name);
  const auto therapistId = integerOf(params.value("p_therapist_id", Json(nullptr)));
  if (!therapistId)
    throw ApiError{400, QStringLiteral("22023"), QStringLiteral("record_therapist_first_unlock expects p_therapist_id")};
  const TableDesc* t = findTable(QStringLiteral("therapist_first_unlock"));
  // The practice is taken from the therapist's row, not from the caller, because a service caller
  // passes the next check without a matching practice of its own.
  const std::optional<qint64> office = writer.officeOfRowId(QStringLiteral("therapist"), *therapistId);
  if (!office || (!ctx.isService() && (!ctx.caller.officeId || *ctx.caller.officeId != *office)))
    throw ApiError{403, QStringLiteral("42501"), QStringLiteral("therapist %1 is not accessible").arg(*therapistId)};
  static const QTimeZone berlin(QByteArrayLiteral("Europe/Berlin"));
  // The Berlin date is the key for "once a day": 22:30 UTC on 30 June is already 00:30 on 1 July
  // there, so that unlock counts for 1 July.
  const QString day = QDateTime::currentDateTimeUtc().toTimeZone(berlin).date().toString(Qt::ISODate);
  SqlTransaction tx(engine.db());
  auto st = engine.db().prepare(QStringLiteral("SELECT 1 FROM %1 WHERE office = ? AND data ->> '$.therapist_id' = ? AND "
                                       "data ->> '$.day' = ?")
                            .arg(rowTable(t->name)));
  st.bindAll({*office, *therapistId, day});
  // False means the day already has its record; nothing has been written by then, so returning
  // without a commit loses nothing.
  if (st.step()) return HttpReply{200, {}, jsonBytes(Json(false))};
  Json row{{"office_id", *office},
           {"therapist_id", *therapistId},
           {"day", toStd(day)},
           {"unlocked_at", toStd(timestampText(nowMicros()))}};
  writer.insertRow(ctx, *t, row);
  tx.commit();
  engine.flushEvents();
  return HttpReply{200, {}, jsonBytes(Json(true))};
}

// `create_local_office_user` (OfficeFunctions.h).
HttpReply localOfficeUser(Engine& engine, const Request& ctx, const Json& params) {
  // No check happens here: createLocalOfficeUser itself refuses callers who are not administrators
  // and requests without a name.
  return createLocalOfficeUser(engine, ctx.caller, ctx.actor, params);
}

}  // namespace

// Who works in the practice, and when.
void addStaffProcedures(ProcedureRegistry& procedures) {
  // The first two handlers repeat their registered name for permissionError, so a rename has to
  // touch both places.
  procedures.add(QStringLiteral("save_working_hours"), saveWorkingHours);
  procedures.add(QStringLiteral("record_therapist_first_unlock"), recordFirstUnlock);
  procedures.add(QStringLiteral("create_local_office_user"), localOfficeUser);
}

}  // namespace tolvane::backend
