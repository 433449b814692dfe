/*
 * Implements two calls that write catalogue rows for the caller's own practice: one replaces a
 * whole imported catalogue, the other adds the accident insurers still lacking. Both require a
 * user with a practice, check the main arguments before opening a transaction, and do their reads
 * and writes inside it. Change events are flushed after the commit, so they are not sent for rows
 * that are not yet stored.
 */
#include "Engine.h"

#include "AccidentInsurerCatalogue.h"
#include "Policy.h"
#include "QueryCompiler.h"

namespace tolvane::backend {

HttpReply Engine::replacePracticeCatalogue(Ctx& ctx, const Json& params) {
  const QString name = QStringLiteral("replace_practice_catalogue");
  if (ctx.caller.role != Caller::Role::User || !ctx.caller.officeId) throw permissionError(ctx.caller, name);
  const qint64 office = *ctx.caller.officeId;
  const Json table = params.value("p_table", Json(nullptr));
  const Json rows = params.value("p_rows", Json(nullptr));
  // An empty list is refused, since it would retire the whole catalogue and put nothing in its
  // place.
  if (!table.is_string() || !rows.is_array() || rows.empty())
    throw ApiError{400, QStringLiteral("22023"), QStringLiteral("replace_practice_catalogue expects p_table and p_rows")};
  const QString tableName = fromStd(table.get<std::string>());
  // Only the two catalogues a practice imports: the name comes from the client.
  if (tableName != QLatin1String("health_insurer") && tableName != QLatin1String("gkv_tariff"))
    throw ApiError{400, QStringLiteral("22023"), QStringLiteral("table %1 is not a practice catalogue").arg(tableName)};
  const TableDesc* t = findTable(tableName);

  SqlTransaction tx(db_);
  Json retired = Json::array();
  for (const Json& old : readRows(ctx, *t, QStringLiteral("office = ?"), {office}, {}, -1, 0)) {
    // Rows already marked deleted are left alone and do not appear in `retired`.
    if (old.value("deleted", Json(false)) == Json(true)) continue;
    retired.push_back(updateRow(ctx, *t, old, Json{{"deleted", true}}));
  }
  Json inserted = Json::array();
  for (Json row : rows) {
    // A throw here leaves before the commit, so the retirements above are not committed either.
    if (!row.is_object()) throw ApiError{400, QStringLiteral("22023"), QStringLiteral("p_rows must hold objects")};
    // The client's id is discarded, and the office and deleted flag are overwritten below, so a
    // row cannot be aimed at another practice or an existing record.
    row.erase("id");
    row["office_id"] = office;
    row["deleted"] = false;
    inserted.push_back(insertRow(ctx, *t, row));
  }
  tx.commit();
  flushEvents();
  return HttpReply{200, {}, jsonBytes(Json{{"retired", retired}, {"inserted", inserted}})};
}

HttpReply Engine::seedAccidentInsurers(Ctx& ctx, const Json& params) {
  const QString name = QStringLiteral("seed_accident_insurers");
  if (ctx.caller.role != Caller::Role::User || !ctx.caller.officeId) throw permissionError(ctx.caller, name);
  const qint64 office = *ctx.caller.officeId;
  const auto asked = integerOf(params.value("p_office_id", Json(nullptr)));
  if (!asked) throw ApiError{400, QStringLiteral("22023"), QStringLiteral("seed_accident_insurers expects p_office_id")};
  // The practice comes from the account; the argument may only name it.
  if (*asked != office)
    throw ApiError{403, QStringLiteral("42501"), QStringLiteral("office %1 is not accessible").arg(*asked)};
  const TableDesc* t = findTable(QStringLiteral("accident_insurer"));
  SqlTransaction tx(db_);
  // Not filtered on `deleted`, unlike the loop in `replacePracticeCatalogue`, so rows marked
  // deleted are handed to the comparison too.
  const Json present = readRows(ctx, *t, QStringLiteral("office = ?"), {office}, {}, -1, 0);
  const Json missing = missingAccidentInsurers(accidentInsurers_, present);
  for (Json row : missing) {
    row["office_id"] = office;
    row["deleted"] = false;
    insertRow(ctx, *t, row);
  }
  tx.commit();
  flushEvents();
  // The answer is a bare number, 0 when nothing was missing.
  return HttpReply{200, {}, jsonBytes(Json(qint64(missing.size())))};
}

}  // namespace tolvane::backend
