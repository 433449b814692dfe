#include "Engine.h"

#include "AppointmentRules.h"
#include "Policy.h"
#include "Procedures.h"
#include "QueryCompiler.h"
#include "RowWriter.h"

#include "core/KillPoint.h"
#include "core/Log.h"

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

Engine::Engine(SqlDb& db) : db_(db), policy_(db), rows_(db, policy_) { addAllProcedures(procedures_); }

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
  Request ctx{caller, actor, method, path, {}, headers, body};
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
    rows_.dropEvents();
    reply = HttpReply{e.status, {}, jsonBytes(e.body())};
  } catch (const SqlError& e) {
    rows_.dropEvents();
    reply = sqlErrorReply(e);
  } catch (const std::exception& e) {
    rows_.dropEvents();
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

HttpReply Engine::handleTable(Request& ctx, const TableDesc& t) {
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
  if (ctx.caller.role == Caller::Role::User && !policy_.mayReadTable(ctx.caller, t.name, ctx.caller.officeId.value_or(0)))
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
      reply = HttpReply{200, {}, rows_.readRowsText(t, where.sql, params, order.sql, limit, offset, rowCount)};
    } else {
      const Json rows = rows_.readRows(t, where.sql, params, order.sql, limit, offset);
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
            result.push_back(rows_.updateRow(ctx, t, old, item));
            continue;
          }
        }
      }
      result.push_back(rows_.insertRow(ctx, t, item));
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
    const Json matched = rows_.readRows(t, where.sql, where.params, {}, -1, 0);
    if (ctx.method == "PATCH") {
      auto parsed = parseJsonBytes(ctx.body);
      if (!parsed || !parsed->is_object())
        throw ApiError{400, QStringLiteral("PGRST102"), QStringLiteral("Empty or invalid json")};
      for (const auto& old : matched) result.push_back(rows_.updateRow(ctx, t, old, *parsed));
    } else {
      if (!ctx.isService() && !t.userDelete && !matched.empty()) throw permissionError(ctx.caller, t.name);
      if (!ctx.isService() && ctx.caller.role != Caller::Role::User && !matched.empty())
        throw permissionError(ctx.caller, t.name);
      for (const auto& old : matched) {
        policy_.checkRowOwner(ctx, t, &old, nullptr);
        policy_.checkRights(ctx, t, &old, nullptr, policy_.officeOfRow(t, old).value_or(0));
        policy_.checkTableRules(ctx, t, &old, nullptr, policy_.officeOfRow(t, old).value_or(0));
      }
      for (const auto& old : matched) {
        rows_.deleteRow(ctx, t, old);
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

HttpReply Engine::handleRpc(Request& ctx, const QString& name) {
  auto notFound = [&] {
    return ApiError{404, QStringLiteral("PGRST202"),
                    QStringLiteral("Could not find the function public.%1 without parameters in the schema cache").arg(name)};
  };
  if (ctx.method != "POST") throw notFound();
  policy_.checkCallRight(ctx.caller, QStringLiteral("rpc/") + name);
  Json params = Json::object();
  if (!ctx.body.trimmed().isEmpty()) {
    auto parsed = parseJsonBytes(ctx.body);
    if (!parsed || !parsed->is_object()) throw ApiError{400, QStringLiteral("PGRST102"), QStringLiteral("Empty or invalid json")};
    params = *parsed;
  }

  const Procedure* procedure = procedures_.find(name);
  if (!procedure) throw notFound();
  return (*procedure)(*this, ctx, params);
}

// ---- service helpers --------------------------------------------------------------

void Engine::flushEvents() {
  auto events = rows_.takeEvents();
  if (!onChange) return;
  for (const auto& e : events) onChange(e);
}

std::optional<QString> Engine::postalLocality(const QString& zip) const {
  if (!postalLocality_) return std::nullopt;
  return postalLocality_(zip);
}

bool Engine::isAdminOf(const Caller& caller, qint64 officeId) { return policy_.isAdminOf(caller, officeId); }

bool Engine::mayReadTable(const Caller& caller, const QString& table, qint64 officeId) {
  return policy_.mayReadTable(caller, table, officeId);
}

void Engine::checkCallRight(const Caller& caller, const QString& target) { policy_.checkCallRight(caller, target); }

std::optional<qint64> Engine::officeOfRowId(const QString& table, qint64 id) { return rows_.officeOfRowId(table, id); }

Json Engine::serviceInsert(const QString& table, const Json& row, const Actor& actor) {
  return serviceInsertAll(table, Json::array({row}), actor).at(0);
}

Json Engine::serviceInsertAll(const QString& table, const Json& rows, const Actor& actor) {
  const TableDesc* t = findTable(table);
  if (!t) throw std::runtime_error("unknown table " + table.toStdString());
  if (!rows.is_array()) throw std::runtime_error("rows for " + table.toStdString() + " must be an array");
  Request ctx{Caller{Caller::Role::Service, {}, {}, {}, {}}, actor, "POST", table, {}, {}, {}};
  SqlTransaction tx(db_);
  Json stored = Json::array();
  try {
    for (const Json& row : rows) stored.push_back(rows_.insertRow(ctx, *t, row));
  } catch (const ApiError& e) {
    rows_.dropEvents();
    throw std::runtime_error(e.message.toStdString());
  }
  tx.commit();
  flushEvents();
  return stored;
}

Json Engine::serviceUpdate(const QString& table, qint64 id, const Json& fields, const Actor& actor) {
  const TableDesc* t = findTable(table);
  if (!t) throw std::runtime_error("unknown table " + table.toStdString());
  Request ctx{Caller{Caller::Role::Service, {}, {}, {}, {}}, actor, "PATCH", table, {}, {}, {}};
  SqlTransaction tx(db_);
  const Json rows = rows_.readRows(*t, QStringLiteral("id = ?"), {id}, {}, -1, 0);
  if (rows.empty()) return nullptr;
  Json stored;
  try {
    stored = rows_.updateRow(ctx, *t, rows[0], fields);
  } catch (const ApiError& e) {
    rows_.dropEvents();
    throw std::runtime_error(e.message.toStdString());
  }
  tx.commit();
  flushEvents();
  return stored;
}

Json Engine::serviceRow(const QString& table, qint64 id) {
  const TableDesc* t = findTable(table);
  if (!t) throw std::runtime_error("unknown table " + table.toStdString());
  const Json rows = rows_.readRows(*t, QStringLiteral("id = ?"), {id}, {}, 1, 0);
  return rows.empty() ? Json(nullptr) : rows[0];
}

bool Engine::serviceDelete(const QString& table, qint64 id, const Actor& actor) {
  const TableDesc* t = findTable(table);
  if (!t) throw std::runtime_error("unknown table " + table.toStdString());
  Request ctx{Caller{Caller::Role::Service, {}, {}, {}, {}}, actor, "DELETE", table, {}, {}, {}};
  SqlTransaction tx(db_);
  const Json rows = rows_.readRows(*t, QStringLiteral("id = ?"), {id}, {}, 1, 0);
  if (rows.empty()) return false;
  try {
    rows_.deleteRow(ctx, *t, rows[0]);
  } catch (const ApiError& e) {
    rows_.dropEvents();
    throw std::runtime_error(e.message.toStdString());
  }
  tx.commit();
  flushEvents();
  return true;
}

Json Engine::serviceRows(const QString& table) {
  const TableDesc* t = findTable(table);
  if (!t) throw std::runtime_error("unknown table " + table.toStdString());
  return rows_.readRows(*t, QLatin1String(kAll), {}, {}, -1, 0);
}

}  // namespace tolvane::backend
