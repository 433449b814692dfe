#include "rest/Engine.h"

#include "rest/Policy.h"
#include "rest/Procedures.h"
#include "rest/QueryCompiler.h"
#include "rest/RowWriter.h"

namespace tolvane::backend {

namespace {

// `merge_patients`: moves every row of the duplicate patient to the kept
// one, fills the kept one's empty columns from it and soft-deletes it, in
// one transaction; both live patients of the caller's practice, a caller
// who does not act as therapist.
HttpReply mergePatients(Engine& engine, const Request& ctx, const Json& params) {
  RowWriter& writer = engine.rows();
  const QString name = QStringLiteral("merge_patients");
  if (ctx.caller.role != Caller::Role::User || !ctx.caller.officeId) throw permissionError(ctx.caller, name);
  const qint64 office = *ctx.caller.officeId;
  const auto refused = [&](const QString& message) { return ApiError{403, QStringLiteral("42501"), message}; };
  const auto source = integerOf(params.value("p_source", Json(nullptr)));
  const auto target = integerOf(params.value("p_target", Json(nullptr)));
  if (!source || !target)
    throw ApiError{400, QStringLiteral("22023"), QStringLiteral("merge_patients expects p_source and p_target")};
  if (*source == *target)
    throw ApiError{400, QStringLiteral("22023"), QStringLiteral("a patient cannot be merged into itself")};
  // A therapist never merges, whatever the practice's rights document says.
  {
    auto profile = engine.db().prepare(
        QStringLiteral("SELECT data ->> '$.role' FROM r_user_profile WHERE office = ? AND data ->> '$.uuid' = ?"));
    profile.bindAll({office, ctx.caller.userId});
    const QString role = profile.step() && !profile.isNull(0) ? profile.text(0).trimmed().toLower() : QString();
    if (role.isEmpty() || role == QLatin1String("therapist"))
      throw refused(QStringLiteral("merge_patients is not allowed for this role"));
  }
  const TableDesc* patients = findTable(QStringLiteral("patient"));
  const auto livePatient = [&](qint64 id) {
    const Json rows = writer.readRows(*patients, QStringLiteral("id = ? AND office = ?"), {id, office}, {}, 1, 0);
    if (rows.empty() || rows[0].value("deleted", false) == Json(true))
      throw refused(QStringLiteral("patient %1 is not accessible").arg(id));
    return rows[0];
  };
  const Json from = livePatient(*source);
  const Json into = livePatient(*target);

  SqlTransaction tx(engine.db());
  // Every row that names the duplicate names the kept patient from now on.
  for (const auto& [ref, column] : referencingTables(patients->name)) {
    const SqlPart refers = jsonCompare(engine.db().dialect(), column, QString::number(*source), QStringLiteral("="));
    std::vector<SqlValue> where = refers.params;
    where.push_back(office);
    for (const Json& row : writer.readRows(*ref, refers.sql + QStringLiteral(" AND office = ?"), where, {}, -1, 0))
      writer.updateRow(ctx, *ref, row, Json{{toStd(column), *target}});
  }
  // The kept patient's empty columns take the duplicate's values.
  const auto empty = [](const Json& v) {
    return v.is_null() || (v.is_string() && fromStd(v.get<std::string>()).trimmed().isEmpty());
  };
  Json fill = Json::object();
  for (auto it = from.begin(); it != from.end(); ++it) {
    const std::string& key = it.key();
    if (key == "id" || key == "office_id" || key == "created_at" || key == "updated_at" || key == "deleted") continue;
    if (empty(it.value())) continue;
    if (!into.contains(key) || empty(into[key])) fill[key] = it.value();
  }
  if (!fill.empty()) writer.updateRow(ctx, *patients, into, fill);
  writer.updateRow(ctx, *patients, livePatient(*source), Json{{"deleted", true}});
  tx.commit();
  engine.flushEvents();
  return HttpReply{200, {}, jsonBytes(Json(true))};
}

}  // namespace

void addPatientProcedures(ProcedureRegistry& procedures) {
  procedures.add(QStringLiteral("merge_patients"), mergePatients);
}

}  // namespace tolvane::backend
