#include "rest/Engine.h"
#include "rest/InvoiceRules.h"
#include "rest/Policy.h"
#include "rest/Procedures.h"
#include "rest/QueryCompiler.h"
#include "rest/RowWriter.h"

namespace tolvane::backend {

namespace {

// `get_velmor_public_config`: the practice's public flags, for a signed-in
// member; nothing otherwise.
HttpReply publicConfig(Engine& engine, const Request& ctx, const Json&) {
  Json out = Json::array();
  if (ctx.caller.role == Caller::Role::User && ctx.caller.officeId) {
    auto st = engine.db().prepare(QStringLiteral("SELECT data FROM r_office WHERE id = ?"));
    st.bind(1, *ctx.caller.officeId);
    if (st.step()) {
      const Json office = storedJson(st.text(0));
      Json config = Json::object();
      for (const char* flag : {"hide_bank_connection", "hide_email_domain", "is_test_practice", "auto_billing_enabled"})
        config[flag] = office.contains(flag) && office[flag].is_boolean() && office[flag].get<bool>();
      out.push_back(config);
    }
  }
  return HttpReply{200, {}, jsonBytes(out)};
}

// `replace_child_rows`: all rows of a child set (Tables.h
// `isReplaceableChildSet`) of one parent row of the caller's practice
// replaced in one transaction; answers the new rows.
HttpReply replaceChildRows(Engine& engine, const Request& ctx, const Json& params) {
  RowWriter& writer = engine.rows();
  if (ctx.caller.role == Caller::Role::Anon) throw permissionError(ctx.caller, QStringLiteral("replace_child_rows"));
  const Json table = params.value("p_table", Json(nullptr));
  const Json column = params.value("p_parent_column", Json(nullptr));
  const Json parentId = params.value("p_parent_id", Json(nullptr));
  const Json rows = params.value("p_rows", Json(nullptr));
  if (!table.is_string() || !column.is_string() || !integerOf(parentId) || !rows.is_array())
    throw ApiError{400, QStringLiteral("22023"),
                   QStringLiteral("replace_child_rows expects p_table, p_parent_column, p_parent_id and p_rows")};
  engine.checkRowCount(ctx, rows.size());
  const QString tableName = fromStd(table.get<std::string>());
  const QString parentColumn = fromStd(column.get<std::string>());
  if (!isReplaceableChildSet(tableName, parentColumn))
    throw ApiError{400, QStringLiteral("22023"),
                   QStringLiteral("table %1 with parent column %2 is not allowed").arg(tableName, parentColumn)};
  const TableDesc* t = findTable(tableName);
  const qint64 parent = *integerOf(parentId);
  // The parent must be a row of the caller's practice.
  {
    SqlPart vis = visibility(ctx.caller, *findTable(t->parentTable));
    auto st = engine.db().prepare(QStringLiteral("SELECT 1 FROM %1 WHERE id = ? AND (%2)").arg(rowTable(t->parentTable), vis.sql));
    st.bind(1, parent);
    for (size_t i = 0; i < vis.params.size(); ++i) st.bind(int(i) + 2, vis.params[i]);
    if (!st.step())
      throw ApiError{403, QStringLiteral("42501"),
                     QStringLiteral("parent row %1 of %2 is not accessible").arg(parent).arg(t->parentTable)};
  }
  // A therapist's rows carry the therapist's practice, whatever the client sent.
  std::optional<qint64> forcedOffice;
  if (t->parentTable == QLatin1String("therapist")) forcedOffice = writer.officeOfRowId(t->parentTable, parent);
  checkChildSetReplaceable(engine.db(), *t, parent);
  const std::optional<QStringList> keptColumns = replacedChildColumns(tableName);
  const std::optional<qint64> parentOffice =
      keptColumns ? writer.officeOfRowId(t->parentTable, parent) : std::optional<qint64>();
  SqlTransaction tx(engine.db());
  const SqlPart sel = jsonCompare(engine.db().dialect(), parentColumn, QString::number(parent), QStringLiteral("="));
  const std::vector<SqlValue>& selParams = sel.params;
  const QString& selWhere = sel.sql;
  for (const auto& old : writer.readRows(*t, selWhere, selParams, {}, -1, 0)) {
    engine.policy().checkRights(ctx, *t, &old, nullptr, engine.policy().officeOfRow(*t, old).value_or(0));
    writer.deleteRow(ctx, *t, old);
  }
  for (Json row : rows) {
    if (!row.is_object()) throw ApiError{400, QStringLiteral("22023"), QStringLiteral("p_rows must hold objects")};
    row.erase("id");
    if (keptColumns) {
      // Only the set's own columns; a row without a practice takes its
      // parent's (one naming another practice is refused below).
      Json kept = Json::object();
      for (const QString& c : *keptColumns)
        if (const auto it = row.find(toStd(c)); it != row.end()) kept[toStd(c)] = *it;
      row = std::move(kept);
      const Json office = row.value("office_id", Json(nullptr));
      if (parentOffice && (office.is_null() || office == Json(0))) row["office_id"] = *parentOffice;
    }
    row[toStd(parentColumn)] = parent;
    if (forcedOffice) row["office_id"] = *forcedOffice;
    writer.insertRow(ctx, *t, row);
  }
  const Json out = writer.readRows(*t, selWhere, selParams, {}, -1, 0);
  tx.commit();
  return HttpReply{200, {}, jsonBytes(out)};
}

// `geocode_zip`: the locality of a postal code.
HttpReply geocodeZip(Engine& engine, const Request& ctx, const Json& params) {
  const QString name = QStringLiteral("geocode_zip");
  // The locality of a postal code, for a signed-in caller; it reads no
  // practice rows. Unknown codes and other texts answer null.
  if (ctx.caller.role == Caller::Role::Anon) throw permissionError(ctx.caller, name);
  const Json zip = params.value("p_zip", Json(nullptr));
  std::optional<QString> locality;
  if (zip.is_string()) locality = engine.postalLocality(fromStd(zip.get<std::string>()));
  return HttpReply{200, {}, jsonBytes(locality ? Json(toStd(*locality)) : Json(nullptr))};
}

}  // namespace

// The practice's own settings and rows of no one domain: its public flags,
// the child sets of its rows, the localities of postal codes.
void addPracticeProcedures(ProcedureRegistry& procedures) {
  procedures.add(QStringLiteral("get_velmor_public_config"), publicConfig);
  procedures.add(QStringLiteral("replace_child_rows"), replaceChildRows);
  procedures.add(QStringLiteral("geocode_zip"), geocodeZip);
}

}  // namespace tolvane::backend
