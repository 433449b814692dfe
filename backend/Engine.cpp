#include "Engine.h"

#include "AppointmentRules.h"
#include "OfficeFunctions.h"
#include "Policy.h"
#include "QueryCompiler.h"

#include "core/KillPoint.h"
#include "core/Log.h"

#include <QDate>
#include <QRegularExpression>

#include <sqlite3.h>

namespace tolvane::backend {

Json ApiError::body() const {
  return Json{{"code", toStd(code)}, {"details", details}, {"hint", hint}, {"message", toStd(message)}};
}

namespace {

QByteArray headerValue(const HeaderList& headers, const char* name) {
  for (const auto& [k, v] : headers)
    if (k.compare(name, Qt::CaseInsensitive) == 0) return v;
  return {};
}

QStringList preferences(const HeaderList& headers) {
  QStringList out;
  for (const auto& [k, v] : headers)
    if (k.compare("prefer", Qt::CaseInsensitive) == 0)
      for (const QString& p : QString::fromUtf8(v).split(QLatin1Char(','), Qt::SkipEmptyParts))
        out << p.trimmed();
  return out;
}

ApiError internalError() {
  return ApiError{500, QStringLiteral("XX000"), QStringLiteral("internal server error")};
}

// A database error as the client sees it: the known kinds mapped, SQLite's
// own text (which names tables and internals) only in the log.
HttpReply sqlErrorReply(const SqlError& e) {
  const QString msg = QString::fromUtf8(e.what());
  // Data errors carry their SQLSTATE in front (22P02: the filter's value).
  static const QRegularExpression dataError(QStringLiteral("^22[0-9A-Z]{3}:"));
  if (dataError.match(msg).hasMatch())
    return HttpReply{400, {}, jsonBytes(ApiError{400, msg.left(5), msg.mid(6)}.body())};
  switch (e.code() & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return HttpReply{503, {}, jsonBytes(ApiError{503, QStringLiteral("PGRST003"),
                                                   QStringLiteral("the database is busy, try again")}.body())};
    case SQLITE_TOOBIG:
      return HttpReply{413, {}, jsonBytes(ApiError{413, QStringLiteral("54000"), QStringLiteral("value too large")}.body())};
    default:
      break;
  }
  logf(QStringLiteral("⚠️ local backend: database error %1: %2"), e.code(), msg);
  return HttpReply{500, {}, jsonBytes(internalError().body())};
}

}  // namespace

Engine::Engine(SqlDb& db) : db_(db) {}

void Engine::createSchema() {
  // PostgreSQL's tables are created as a whole, versioned (PgSchema.h), and
  // its filters use the server's own operators.
  if (!db_.isSqlite()) return;
  registerFilterFunctions(db_);
  // The tables and their indexes in one transaction: each statement on its
  // own was a commit of its own (the schema's pages written, encrypted and
  // locked again each time), which was half of a test's start of a server.
  SqlTransaction tx(db_);
  db_.exec("CREATE TABLE IF NOT EXISTS id_sequence (name TEXT PRIMARY KEY, value INTEGER NOT NULL)");
  for (const auto& t : tableDescriptions()) {
    // Table names come from the constant descriptions only.
    const QString table = rowTable(t.name);
    const QString sql = QStringLiteral(
                            "CREATE TABLE IF NOT EXISTS %1 (id INTEGER PRIMARY KEY, office INTEGER, data TEXT NOT NULL, "
                            "%2);"
                            "CREATE INDEX IF NOT EXISTS %1_office ON %1 (office);")
                            .arg(table, QLatin1String(kUpdatedAtColumn));
    db_.exec(sql.toUtf8().constData());
    // Data files from before the column: a virtual column is added without
    // rewriting the rows, and the index is filled from the JSON once.
    if (!db_.hasColumn(table, QStringLiteral("updated_at"))) {
      const QString add = QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(table, QLatin1String(kUpdatedAtColumn));
      db_.exec(add.toUtf8().constData());
    }
    // One index for the service's reads, one for a practice's (office = ?).
    const QString index = QStringLiteral(
                              "CREATE INDEX IF NOT EXISTS %1_updated_at ON %1 (%2);"
                              "CREATE INDEX IF NOT EXISTS %1_office_updated_at ON %1 (office, %2);")
                              .arg(table, QLatin1String(kStampKey));
    db_.exec(index.toUtf8().constData());
  }
  // The overlap rules read a practice's appointments of one therapist or one
  // patient in one time range on every write that moves one: the span as
  // typed columns (the engine writes them with the row) and indexes whose
  // expressions are the rules' own, so that the planner takes them. Data
  // folders from before the columns get them, filled once, at open.
  const bool spansMissing = !db_.hasColumn(QStringLiteral("r_appointment"), QStringLiteral("start_us"));
  if (spansMissing)
    db_.exec("ALTER TABLE r_appointment ADD COLUMN start_us INTEGER;"
             "ALTER TABLE r_appointment ADD COLUMN end_us INTEGER;");
  tx.commit();
  // The fill writes in a transaction of its own.
  if (spansMissing) fillAppointmentSpans(db_);
  db_.exec(appointmentSpanIndexes().toUtf8().constData());
}

// ---- HTTP ------------------------------------------------------------------------

HttpReply Engine::handle(const Caller& caller, const Actor& actor, const QByteArray& method, const QString& path,
                         const QString& rawQuery, const HeaderList& headers, const QByteArray& body) {
  Ctx ctx{caller, actor, method, path, {}, headers, body, std::nullopt};
  HttpReply reply;
  try {
    ctx.query = parseQueryText(rawQuery);
    if (path.startsWith(QLatin1String("rpc/"))) {
      reply = handleRpc(ctx, path.mid(4));
    } else {
      const TableDesc* t = isIdentifier(path) ? findTable(path) : nullptr;
      if (!t)
        throw ApiError{404, QStringLiteral("PGRST205"),
                       QStringLiteral("Could not find the table 'public.%1' in the schema cache").arg(path)};
      reply = handleTable(ctx, *t);
    }
    flushEvents();
  } catch (const ApiError& e) {
    pending_.clear();
    reply = HttpReply{e.status, {}, jsonBytes(e.body())};
  } catch (const SqlError& e) {
    pending_.clear();
    reply = sqlErrorReply(e);
  } catch (const std::exception& e) {
    pending_.clear();
    logf(QStringLiteral("⚠️ local backend: REST request failed: %1"), e.what());
    reply = HttpReply{500, {}, jsonBytes(internalError().body())};
  }
  if (!reply.body.isEmpty() || reply.status >= 400)
    reply.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json; charset=utf-8")));
  if (method == "HEAD") reply.noBody = true;
  return reply;
}

namespace {

// A practice member's read filtered on their own practice: every row they
// may see carries that practice in the row table's `office` column, taken
// from this very field when the row was written, so the filter holds for
// all of them. Leaving it out lets a count or a page use the office index
// instead of reading every row's JSON.
bool isOwnPracticeRead(const Caller& caller, const QByteArray& method, const TableDesc& t, const QString& key,
                       const QString& value) {
  if (key != QLatin1String("office_id") || (method != "GET" && method != "HEAD")) return false;
  if (t.ownership != Ownership::Practice && t.ownership != Ownership::Audit) return false;
  if (caller.role != Caller::Role::User || !caller.officeId) return false;
  if (!value.startsWith(QLatin1String("eq."))) return false;
  bool ok = false;
  const qint64 office = unquote(value.mid(3)).trimmed().toLongLong(&ok);
  return ok && office == *caller.officeId;
}

}  // namespace

HttpReply Engine::handleTable(Ctx& ctx, const TableDesc& t) {
  // Split the query into its parameters and the filters.
  std::optional<QStringList> select;
  QString orderText, onConflict;
  std::optional<QStringList> columns;
  qint64 limit = -1, offset = 0;
  std::vector<SqlPart> filterParts;
  for (const auto& [key, value] : ctx.query) {
    if (key == QLatin1String("select")) {
      select = parseSelect(value);
    } else if (key == QLatin1String("order")) {
      orderText = value;
    } else if (key == QLatin1String("limit") || key == QLatin1String("offset")) {
      bool ok = false;
      const qint64 n = value.toLongLong(&ok);
      if (!ok || n < 0) throw parseError(QStringLiteral("\"failed to parse %1 (%2)\"").arg(key, value));
      (key == QLatin1String("limit") ? limit : offset) = n;
    } else if (key == QLatin1String("columns")) {
      QStringList cols;
      for (const QString& c : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString name = unquote(c.trimmed());
        requireColumn(name);
        cols << name;
      }
      columns = cols;
    } else if (key == QLatin1String("on_conflict")) {
      onConflict = value;
    } else if (key == QLatin1String("or") || key == QLatin1String("and") || key == QLatin1String("not.or") ||
               key == QLatin1String("not.and")) {
      const bool neg = key.startsWith(QLatin1String("not."));
      const QString op = neg ? key.mid(4) : key;
      if (!value.startsWith(QLatin1Char('(')) || !value.endsWith(QLatin1Char(')')))
        throw parseError(QStringLiteral("\"failed to parse logic tree (%1)\"").arg(value));
      filterParts.push_back(compileLogic(db_.dialect(), op, value.mid(1, value.size() - 2), neg, 0));
    } else {
      if (key.contains(QLatin1Char('.')))
        throw ApiError{400, QStringLiteral("PGRST108"),
                       QStringLiteral("'%1' is not an embedded resource in this request").arg(key.section(QLatin1Char('.'), 0, 0))};
      if (isOwnPracticeRead(ctx.caller, ctx.method, t, key, value)) continue;
      filterParts.push_back(compileCondition(db_.dialect(), key, value));
    }
  }
  const SqlPart filters = joinBalanced(filterParts, QStringLiteral("AND"), QLatin1String(kAll));
  if (filters.terms > kMaxFilterTerms)
    throw parseError(QStringLiteral("too many filter terms"),
                     QStringLiteral("A request holds at most %1 filter terms (values of `in` lists count each)")
                         .arg(kMaxFilterTerms));
  // The Range header (rows from-to) as an alternative to limit/offset.
  const QByteArray range = headerValue(ctx.headers, "range");
  if (!range.isEmpty()) {
    static const QRegularExpression re(QStringLiteral("^(\\d+)-(\\d*)$"));
    auto m = re.match(QString::fromLatin1(range).trimmed());
    if (m.hasMatch()) {
      bool ok = false;
      const qint64 from = m.captured(1).toLongLong(&ok);
      if (!ok) throw rangeError(QStringLiteral("The range start is too large"));
      offset = from;
      if (!m.captured(2).isEmpty()) {
        const qint64 to = m.captured(2).toLongLong(&ok);
        if (!ok) throw rangeError(QStringLiteral("The range end is too large"));
        if (to < from) throw rangeError(QStringLiteral("The range end lies before its start"));
        // to - from cannot overflow here; its successor can, and means "all".
        limit = to - from < std::numeric_limits<qint64>::max() ? to - from + 1 : std::numeric_limits<qint64>::max();
      }
    }
  }
  const QStringList prefer = preferences(ctx.headers);
  const bool singular = headerValue(ctx.headers, "accept").contains("application/vnd.pgrst.object+json");
  const bool representation = prefer.contains(QStringLiteral("return=representation"));
  const bool countExact = prefer.contains(QStringLiteral("count=exact")) || prefer.contains(QStringLiteral("count=planned")) ||
                          prefer.contains(QStringLiteral("count=estimated"));

  SqlPart where = visibility(ctx.caller, t);
  // Rows whose reading needs a right the caller lacks are not its to see.
  if (ctx.caller.role == Caller::Role::User && !mayReadTable(ctx.caller, t.name, ctx.caller.officeId.value_or(0)))
    where = SqlPart{QLatin1String(kNone), {}};
  where.sql = QStringLiteral("(") + where.sql + QStringLiteral(") AND ") + filters.sql;
  where.params.insert(where.params.end(), filters.params.begin(), filters.params.end());

  auto singularReply = [&](const Json& rows, int status) -> HttpReply {
    if (rows.size() != 1)
      throw ApiError{406, QStringLiteral("PGRST116"),
                     QStringLiteral("JSON object requested, multiple (or no) rows returned"),
                     Json(toStd(QStringLiteral("The result contains %1 rows").arg(rows.size())))};
    return HttpReply{status, {}, jsonBytes(project(rows[0], select))};
  };

  if (ctx.method == "GET" || ctx.method == "HEAD") {
    SqlPart order = compileOrder(db_.dialect(), orderText);
    std::vector<SqlValue> params = where.params;
    params.insert(params.end(), order.params.begin(), order.params.end());
    HttpReply reply;
    qint64 rowCount = 0;
    if (ctx.method == "HEAD" && !singular) {
      // A HEAD answer has no body: count the rows of the span, never read
      // them (a count of every table before a first load read them all).
      auto st = db_.prepare(
          QStringLiteral("SELECT COUNT(*) FROM (SELECT 1 FROM %1 WHERE %2 LIMIT ? OFFSET ?) AS span").arg(rowTable(t.name), where.sql));
      st.bindAll(where.params);
      st.bind(int(where.params.size()) + 1, noLimit(db_, limit));
      st.bind(int(where.params.size()) + 2, offset);
      st.step();
      rowCount = st.int64(0);
      reply = HttpReply{200, {}, {}};
      reply.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json; charset=utf-8")));
    } else if (!singular && !select) {
      // All columns of many rows (the synchronisation's pages): the stored
      // texts go out without being parsed and written again.
      reply = HttpReply{200, {}, readRowsText(t, where.sql, params, order.sql, limit, offset, rowCount)};
    } else {
      const Json rows = readRows(ctx, t, where.sql, params, order.sql, limit, offset);
      rowCount = qint64(rows.size());
      if (singular) reply = singularReply(rows, 200);
      else {
        Json out = Json::array();
        for (const auto& r : rows) out.push_back(project(r, select));
        reply = HttpReply{200, {}, jsonBytes(out)};
      }
    }
    QByteArray total = "*";
    if (countExact) {
      auto st = db_.prepare(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(rowTable(t.name), where.sql));
      st.bindAll(where.params);
      st.step();
      total = QByteArray::number(st.int64(0));
    }
    const QByteArray span = rowCount == 0 ? QByteArray("*")
                                          : QByteArray::number(offset) + '-' + QByteArray::number(offset + rowCount - 1);
    reply.headers.append(qMakePair(QByteArray("Content-Range"), span + '/' + total));
    return reply;
  }

  Json result = Json::array();
  SqlTransaction tx(db_);
  if (ctx.method == "POST") {
    auto parsed = parseJsonBytes(ctx.body);
    if (!parsed || !(parsed->is_object() || parsed->is_array()))
      throw ApiError{400, QStringLiteral("PGRST102"), QStringLiteral("Empty or invalid json")};
    Json items = parsed->is_array() ? *parsed : Json::array({*parsed});
    const bool merge = prefer.contains(QStringLiteral("resolution=merge-duplicates"));
    const bool ignore = prefer.contains(QStringLiteral("resolution=ignore-duplicates"));
    QStringList conflictCols = onConflict.isEmpty() ? QStringList{QStringLiteral("id")}
                                                    : onConflict.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (auto& c : conflictCols) c = c.trimmed();
    if ((merge || ignore) && conflictCols != QStringList{QStringLiteral("id")} && !t.uniqueKeys.contains(conflictCols))
      throw ApiError{400, QStringLiteral("42P10"),
                     QStringLiteral("there is no unique or exclusion constraint matching the ON CONFLICT columns")};
    for (Json item : items) {
      if (!item.is_object()) throw ApiError{400, QStringLiteral("PGRST102"), QStringLiteral("All object keys must match")};
      if (columns) {
        Json only = Json::object();
        for (const QString& c : *columns) {
          const std::string k = toStd(c);
          if (item.contains(k)) only[k] = item[k];
        }
        item = only;
      }
      if (merge || ignore) {
        // Find the row this one collides with, across every practice: a
        // collision with a row the caller may not see is refused, not merged.
        QString sql = QStringLiteral("SELECT data, office FROM %1 WHERE %2").arg(rowTable(t.name), QLatin1String(kAll));
        std::vector<SqlValue> params;
        bool complete = true;
        for (const QString& c : conflictCols) {
          const std::string k = toStd(c);
          if (!item.contains(k) || item[k].is_null()) {
            complete = false;
            break;
          }
          if (c == QLatin1String("id")) {
            const auto id = integerOf(item[k]);
            if (!id) { complete = false; break; }
            sql += QStringLiteral(" AND id = ?");
            params.push_back(*id);
          } else {
            sql += QStringLiteral(" AND ") + jsonEquals(db_.dialect());
            params.push_back(jsonPath(db_.dialect(), c));
            params.push_back(jsonText(item[k]));
          }
        }
        if (complete) {
          auto st = db_.prepare(sql);
          st.bindAll(params);
          if (st.step()) {
            const Json old = storedJson(st.text(0));
            const bool visible = ctx.isService() ||
                                 (ctx.caller.officeId && !st.isNull(1) && st.int64(1) == *ctx.caller.officeId &&
                                  t.ownership != Ownership::Shared && t.ownership != Ownership::Public);
            if (!visible) throw rlsError(t.name);
            if (ignore) continue;
            result.push_back(updateRow(ctx, t, old, item));
            continue;
          }
        }
      }
      result.push_back(insertRow(ctx, t, item));
    }
    if (singular && result.size() != 1) return singularReply(result, 201);
    killPoint("backend-insert");
    tx.commit();
    if (!representation) return HttpReply{201, {}, {}};
    if (singular) return singularReply(result, 201);
    Json out = Json::array();
    for (const auto& r : result) out.push_back(project(r, select));
    return HttpReply{201, {}, jsonBytes(out)};
  }

  if (ctx.method == "PATCH" || ctx.method == "DELETE") {
    const Json matched = readRows(ctx, t, where.sql, where.params, {}, -1, 0);
    if (ctx.method == "PATCH") {
      auto parsed = parseJsonBytes(ctx.body);
      if (!parsed || !parsed->is_object())
        throw ApiError{400, QStringLiteral("PGRST102"), QStringLiteral("Empty or invalid json")};
      for (const auto& old : matched) result.push_back(updateRow(ctx, t, old, *parsed));
    } else {
      if (!ctx.isService() && !t.userDelete && !matched.empty()) throw permissionError(ctx.caller, t.name);
      if (!ctx.isService() && ctx.caller.role != Caller::Role::User && !matched.empty())
        throw permissionError(ctx.caller, t.name);
      for (const auto& old : matched) {
        checkRowOwner(ctx, t, &old, nullptr);
        checkRights(ctx, t, &old, nullptr, officeOfRow(t, old).value_or(0));
        checkTableRules(ctx, t, &old, nullptr, officeOfRow(t, old).value_or(0));
      }
      for (const auto& old : matched) {
        deleteRow(ctx, t, old);
        result.push_back(old);
      }
    }
    if (singular && result.size() != 1) return singularReply(result, 200);
    tx.commit();
    if (!representation) return HttpReply{204, {}, {}};
    if (singular) return singularReply(result, 200);
    Json out = Json::array();
    for (const auto& r : result) out.push_back(project(r, select));
    return HttpReply{200, {}, jsonBytes(out)};
  }
  throw ApiError{405, QStringLiteral("PGRST117"), QStringLiteral("Unsupported HTTP method: %1").arg(QString::fromLatin1(ctx.method))};
}

// ---- remote procedures -----------------------------------------------------------

HttpReply Engine::handleRpc(Ctx& ctx, const QString& name) {
  auto notFound = [&] {
    return ApiError{404, QStringLiteral("PGRST202"),
                    QStringLiteral("Could not find the function public.%1 without parameters in the schema cache").arg(name)};
  };
  if (ctx.method != "POST") throw notFound();
  checkCallRight(ctx.caller, QStringLiteral("rpc/") + name);
  Json params = Json::object();
  if (!ctx.body.trimmed().isEmpty()) {
    auto parsed = parseJsonBytes(ctx.body);
    if (!parsed || !parsed->is_object()) throw ApiError{400, QStringLiteral("PGRST102"), QStringLiteral("Empty or invalid json")};
    params = *parsed;
  }

  if (name == QLatin1String("get_velmor_public_config")) {
    // The practice's public flags, for a signed-in member; nothing otherwise.
    Json out = Json::array();
    if (ctx.caller.role == Caller::Role::User && ctx.caller.officeId) {
      auto st = db_.prepare(QStringLiteral("SELECT data FROM r_office WHERE id = ?"));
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

  if (name == QLatin1String("replace_child_rows")) {
    if (ctx.caller.role == Caller::Role::Anon) throw permissionError(ctx.caller, QStringLiteral("replace_child_rows"));
    const Json table = params.value("p_table", Json(nullptr));
    const Json column = params.value("p_parent_column", Json(nullptr));
    const Json parentId = params.value("p_parent_id", Json(nullptr));
    const Json rows = params.value("p_rows", Json(nullptr));
    if (!table.is_string() || !column.is_string() || !integerOf(parentId) || !rows.is_array())
      throw ApiError{400, QStringLiteral("22023"),
                     QStringLiteral("replace_child_rows expects p_table, p_parent_column, p_parent_id and p_rows")};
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
      auto st = db_.prepare(QStringLiteral("SELECT 1 FROM %1 WHERE id = ? AND (%2)").arg(rowTable(t->parentTable), vis.sql));
      st.bind(1, parent);
      for (size_t i = 0; i < vis.params.size(); ++i) st.bind(int(i) + 2, vis.params[i]);
      if (!st.step())
        throw ApiError{403, QStringLiteral("42501"),
                       QStringLiteral("parent row %1 of %2 is not accessible").arg(parent).arg(t->parentTable)};
    }
    // A therapist's rows carry the therapist's practice, whatever the client sent.
    std::optional<qint64> forcedOffice;
    if (t->parentTable == QLatin1String("therapist")) forcedOffice = officeOfRowId(t->parentTable, parent);
    const std::optional<QStringList> keptColumns = replacedChildColumns(tableName);
    const std::optional<qint64> parentOffice =
        keptColumns ? officeOfRowId(t->parentTable, parent) : std::optional<qint64>();
    SqlTransaction tx(db_);
    const SqlPart sel = jsonCompare(db_.dialect(), parentColumn, QString::number(parent), QStringLiteral("="));
    const std::vector<SqlValue>& selParams = sel.params;
    const QString& selWhere = sel.sql;
    for (const auto& old : readRows(ctx, *t, selWhere, selParams, {}, -1, 0)) {
      checkRights(ctx, *t, &old, nullptr, officeOfRow(*t, old).value_or(0));
      deleteRow(ctx, *t, old);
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
      insertRow(ctx, *t, row);
    }
    const Json out = readRows(ctx, *t, selWhere, selParams, {}, -1, 0);
    tx.commit();
    return HttpReply{200, {}, jsonBytes(out)};
  }

  if (name == QLatin1String("geocode_zip")) {
    // The locality of a postal code, for a signed-in caller; it reads no
    // practice rows. Unknown codes and other texts answer null.
    if (ctx.caller.role == Caller::Role::Anon) throw permissionError(ctx.caller, name);
    const Json zip = params.value("p_zip", Json(nullptr));
    std::optional<QString> locality;
    if (zip.is_string() && postalLocality_) locality = postalLocality_(fromStd(zip.get<std::string>()));
    return HttpReply{200, {}, jsonBytes(locality ? Json(toStd(*locality)) : Json(nullptr))};
  }

  if (name == QLatin1String("create_local_office_user")) return createLocalOfficeUser(*this, ctx.caller, ctx.actor, params);
  if (name == QLatin1String("hand_over_appointments")) return handOverAppointments(ctx, params);
  if (name == QLatin1String("delete_prescription")) return deletePrescription(ctx, params);
  if (name == QLatin1String("merge_patients")) return mergePatients(ctx, params);
  if (name == QLatin1String("save_working_hours")) return saveWorkingHours(ctx, params);
  if (name == QLatin1String("replace_practice_catalogue")) return replacePracticeCatalogue(ctx, params);
  if (name == QLatin1String("seed_accident_insurers")) return seedAccidentInsurers(ctx, params);

  if (name == QLatin1String("record_therapist_first_unlock")) {
    // A therapist's first unlock of the server's local day, once: it feeds
    // the working-time records, so the therapist must be of the caller's practice.
    if (ctx.caller.role == Caller::Role::Anon) throw permissionError(ctx.caller, name);
    const auto therapistId = integerOf(params.value("p_therapist_id", Json(nullptr)));
    if (!therapistId)
      throw ApiError{400, QStringLiteral("22023"), QStringLiteral("record_therapist_first_unlock expects p_therapist_id")};
    const TableDesc* t = findTable(QStringLiteral("therapist_first_unlock"));
    const std::optional<qint64> office = officeOfRowId(QStringLiteral("therapist"), *therapistId);
    if (!office || (!ctx.isService() && (!ctx.caller.officeId || *ctx.caller.officeId != *office)))
      throw ApiError{403, QStringLiteral("42501"), QStringLiteral("therapist %1 is not accessible").arg(*therapistId)};
    const QString day = QDate::currentDate().toString(Qt::ISODate);
    SqlTransaction tx(db_);
    auto st = db_.prepare(QStringLiteral("SELECT 1 FROM %1 WHERE office = ? AND data ->> '$.therapist_id' = ? AND "
                                         "data ->> '$.day' = ?")
                              .arg(rowTable(t->name)));
    st.bindAll({*office, *therapistId, day});
    if (st.step()) return HttpReply{200, {}, jsonBytes(Json(false))};
    Json row{{"office_id", *office},
             {"therapist_id", *therapistId},
             {"day", toStd(day)},
             {"unlocked_at", toStd(timestampText(nowMicros()))}};
    insertRow(ctx, *t, row);
    tx.commit();
    flushEvents();
    return HttpReply{200, {}, jsonBytes(Json(true))};
  }
  throw notFound();
}

// ---- service helpers --------------------------------------------------------------

Json Engine::serviceInsert(const QString& table, const Json& row, const Actor& actor) {
  return serviceInsertAll(table, Json::array({row}), actor).at(0);
}

Json Engine::serviceInsertAll(const QString& table, const Json& rows, const Actor& actor) {
  const TableDesc* t = findTable(table);
  if (!t) throw std::runtime_error("unknown table " + table.toStdString());
  if (!rows.is_array()) throw std::runtime_error("rows for " + table.toStdString() + " must be an array");
  Ctx ctx{Caller{Caller::Role::Service, {}, {}, {}, {}}, actor, "POST", table, {}, {}, {}, std::nullopt};
  SqlTransaction tx(db_);
  Json stored = Json::array();
  try {
    for (const Json& row : rows) stored.push_back(insertRow(ctx, *t, row));
  } catch (const ApiError& e) {
    pending_.clear();
    throw std::runtime_error(e.message.toStdString());
  }
  tx.commit();
  flushEvents();
  return stored;
}

Json Engine::serviceUpdate(const QString& table, qint64 id, const Json& fields, const Actor& actor) {
  const TableDesc* t = findTable(table);
  if (!t) throw std::runtime_error("unknown table " + table.toStdString());
  Ctx ctx{Caller{Caller::Role::Service, {}, {}, {}, {}}, actor, "PATCH", table, {}, {}, {}, std::nullopt};
  SqlTransaction tx(db_);
  const Json rows = readRows(ctx, *t, QStringLiteral("id = ?"), {id}, {}, -1, 0);
  if (rows.empty()) return nullptr;
  Json stored;
  try {
    stored = updateRow(ctx, *t, rows[0], fields);
  } catch (const ApiError& e) {
    pending_.clear();
    throw std::runtime_error(e.message.toStdString());
  }
  tx.commit();
  flushEvents();
  return stored;
}

Json Engine::serviceRow(const QString& table, qint64 id) {
  const TableDesc* t = findTable(table);
  if (!t) throw std::runtime_error("unknown table " + table.toStdString());
  Ctx ctx{Caller{Caller::Role::Service, {}, {}, {}, {}}, {}, "GET", table, {}, {}, {}, std::nullopt};
  const Json rows = readRows(ctx, *t, QStringLiteral("id = ?"), {id}, {}, 1, 0);
  return rows.empty() ? Json(nullptr) : rows[0];
}

bool Engine::serviceDelete(const QString& table, qint64 id, const Actor& actor) {
  const TableDesc* t = findTable(table);
  if (!t) throw std::runtime_error("unknown table " + table.toStdString());
  Ctx ctx{Caller{Caller::Role::Service, {}, {}, {}, {}}, actor, "DELETE", table, {}, {}, {}, std::nullopt};
  SqlTransaction tx(db_);
  const Json rows = readRows(ctx, *t, QStringLiteral("id = ?"), {id}, {}, 1, 0);
  if (rows.empty()) return false;
  try {
    deleteRow(ctx, *t, rows[0]);
  } catch (const ApiError& e) {
    pending_.clear();
    throw std::runtime_error(e.message.toStdString());
  }
  tx.commit();
  flushEvents();
  return true;
}

Json Engine::serviceRows(const QString& table) {
  const TableDesc* t = findTable(table);
  if (!t) throw std::runtime_error("unknown table " + table.toStdString());
  Ctx ctx{Caller{Caller::Role::Service, {}, {}, {}, {}}, {}, "GET", table, {}, {}, {}, std::nullopt};
  return readRows(ctx, *t, QLatin1String(kAll), {}, {}, -1, 0);
}

}  // namespace tolvane::backend
