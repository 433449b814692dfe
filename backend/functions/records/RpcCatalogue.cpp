#include "rest/Engine.h"

#include "reference/AccidentInsurerCatalogue.h"
#include "rest/Policy.h"
#include "rest/Procedures.h"
#include "rest/QueryCompiler.h"
#include "rest/RowWriter.h"

namespace tolvane::backend {

namespace {

// `replace_practice_catalogue`: a practice's whole cost-bearer, price or
// fee catalogue (`health_insurer`, `gkv_tariff` or its rows of the
// Heilpraktiker fee catalogue, `default_heilpraktiker_service`) replaced in one
// transaction: the live rows retired, the new ones inserted for the
// caller's practice; answers {retired, inserted}.
HttpReply replacePracticeCatalogue(Engine& engine, const Request& ctx, const Json& params) {
  RowWriter& writer = engine.rows();
  const QString name = QStringLiteral("replace_practice_catalogue");
  if (ctx.caller.role != Caller::Role::User || !ctx.caller.officeId) throw permissionError(ctx.caller, name);
  const qint64 office = *ctx.caller.officeId;
  const Json table = params.value("p_table", Json(nullptr));
  const Json rows = params.value("p_rows", Json(nullptr));
  if (!table.is_string() || !rows.is_array() || rows.empty())
    throw ApiError{400, QStringLiteral("22023"), QStringLiteral("replace_practice_catalogue expects p_table and p_rows")};
  engine.checkRowCount(ctx, rows.size());
  const QString tableName = fromStd(table.get<std::string>());
  // Only the catalogues a practice imports: the name comes from the client.
  if (tableName != QLatin1String("health_insurer") && tableName != QLatin1String("gkv_tariff") &&
      tableName != QLatin1String("default_heilpraktiker_service"))
    throw ApiError{400, QStringLiteral("22023"), QStringLiteral("table %1 is not a practice catalogue").arg(tableName)};
  const TableDesc* t = findTable(tableName);

  SqlTransaction tx(engine.db());
  Json retired = Json::array();
  for (const Json& old : writer.readRows(*t, QStringLiteral("office = ?"), {office}, {}, -1, 0)) {
    if (old.value("deleted", Json(false)) == Json(true)) continue;
    retired.push_back(writer.updateRow(ctx, *t, old, Json{{"deleted", true}}));
  }
  Json inserted = Json::array();
  for (Json row : rows) {
    if (!row.is_object()) throw ApiError{400, QStringLiteral("22023"), QStringLiteral("p_rows must hold objects")};
    row.erase("id");
    row["office_id"] = office;
    row["deleted"] = false;
    inserted.push_back(writer.insertRow(ctx, *t, row));
  }
  tx.commit();
  engine.flushEvents();
  return HttpReply{200, {}, jsonBytes(Json{{"retired", retired}, {"inserted", inserted}})};
}

// `seed_accident_insurers`: adds the catalogue's insurers the caller's
// practice lacks; `p_office_id` must be that practice. Answers the count.
HttpReply seedAccidentInsurers(Engine& engine, const Request& ctx, const Json& params) {
  RowWriter& writer = engine.rows();
  const QString name = QStringLiteral("seed_accident_insurers");
  if (ctx.caller.role != Caller::Role::User || !ctx.caller.officeId) throw permissionError(ctx.caller, name);
  const qint64 office = *ctx.caller.officeId;
  const auto asked = integerOf(params.value("p_office_id", Json(nullptr)));
  if (!asked) throw ApiError{400, QStringLiteral("22023"), QStringLiteral("seed_accident_insurers expects p_office_id")};
  // The practice comes from the account; the argument may only name it.
  if (*asked != office)
    throw ApiError{403, QStringLiteral("42501"), QStringLiteral("office %1 is not accessible").arg(*asked)};
  const TableDesc* t = findTable(QStringLiteral("accident_insurer"));
  SqlTransaction tx(engine.db());
  const Json present = writer.readRows(*t, QStringLiteral("office = ?"), {office}, {}, -1, 0);
  const Json missing = missingAccidentInsurers(engine.accidentInsurers(), present);
  for (Json row : missing) {
    row["office_id"] = office;
    row["deleted"] = false;
    writer.insertRow(ctx, *t, row);
  }
  tx.commit();
  engine.flushEvents();
  return HttpReply{200, {}, jsonBytes(Json(qint64(missing.size())))};
}

}  // namespace

// A practice's cost bearers, prices and accident insurers.
void addCatalogueProcedures(ProcedureRegistry& procedures) {
  procedures.add(QStringLiteral("replace_practice_catalogue"), replacePracticeCatalogue);
  procedures.add(QStringLiteral("seed_accident_insurers"), seedAccidentInsurers);
}

}  // namespace tolvane::backend
