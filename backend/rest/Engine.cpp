#include "rest/Engine.h"

#include "rest/AppointmentRules.h"
#include "rest/BankMatching.h"
#include "rest/DeviceSessions.h"
#include "rest/Functions.h"
#include "rest/InvoiceRules.h"
#include "rest/Policy.h"
#include "rest/PracticeFields.h"
#include "rest/Procedures.h"
#include "rest/QueryCompiler.h"
#include "rest/RowWriter.h"

#include "core/KillPoint.h"
#include "core/Log.h"
#include "model/FieldCipher.h"

#include <QHash>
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
  if (const auto unavailable = unavailableDatabaseText(e)) {
    logf(QStringLiteral("⚠️ local backend: database unavailable: %1"), msg);
    return HttpReply{503, {{"Retry-After", "1"}}, jsonBytes(ApiError{503, QStringLiteral("PGRST003"), *unavailable}.body())};
  }
  switch (e.code() & 0xff) {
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

void Engine::setPracticeKeyWrap(QByteArray wrapKey, QString keyForNewPractices) {
  practiceKeyWrap_ = std::move(wrapKey);
  keyForNewPractices_ = std::move(keyForNewPractices);
  if (practiceKeyWrap_.isEmpty()) {
    rows_.setPracticeCipher(nullptr);
    return;
  }
  // One cipher per practice once its key is known; a practice without a key
  // yet is asked again at its next write (its key may be offered meanwhile).
  auto ciphers = std::make_shared<QHash<qint64, std::shared_ptr<const FieldCipher>>>();
  rows_.setPracticeCipher([this, ciphers](qint64 office) -> std::shared_ptr<const FieldCipher> {
    if (const auto it = ciphers->constFind(office); it != ciphers->constEnd()) return *it;
    std::shared_ptr<const FieldCipher> cipher = practiceCipherOf(*this, office);
    if (cipher) ciphers->insert(office, cipher);
    return cipher;
  });
}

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
  // Written with every device row (the table rule DeviceSessionNoted).
  createDeviceSessionSchema(db_);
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
  db_.exec(invoiceNumberIndexes().toUtf8().constData());
  db_.exec(bankMatchingSchema().toUtf8().constData());
  db_.exec(uniqueKeyIndexes(SqlDialect::Sqlite).toUtf8().constData());
}

// ---- HTTP ------------------------------------------------------------------------

namespace {

// A NUL in a text or key of a body: PostgreSQL's JSON cannot hold one and
// refuses the write; both engines refuse it here, alike, before anything
// is read or written. JSON spells the character only as an escape, so a
// body without one is not parsed for it.
void refuseNulText(const QByteArray& body) {
  if (!body.contains("u0000")) return;
  const std::optional<Json> parsed = parseJsonBytes(body);
  if (parsed && holdsNul(*parsed))
    throw ApiError{400, QStringLiteral("22P05"), QStringLiteral("unsupported Unicode escape sequence"),
                   Json("\\u0000 cannot be converted to text.")};
}

}  // namespace

HttpReply Engine::handle(const Caller& caller, const Actor& actor, const QByteArray& method, const QString& path,
                         const QString& rawQuery, const HeaderList& headers, const QByteArray& body) {
  Request ctx{caller, actor, method, path, {}, headers, body};
  // A member's writes take their practice's write lock (SqlDb::begin).
  const WriteScope scope(db_, caller.role == Caller::Role::User ? caller.officeId : std::nullopt);
  HttpReply reply;
  try {
    refuseNulText(body);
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

// A table request once its query is compiled: the rows it reaches (`where`:
// visibility and filters) and what its headers ask for.
struct Engine::TableCall {
  Request& ctx;
  const TableDesc& t;
  TableQuery query;
  SqlPart where;
  QStringList prefer;
  bool singular = false;        // Accept: one object
  bool representation = false;  // Prefer: return=representation
  bool countExact = false;      // Prefer: count=…
};

namespace {

// The one row of a request for a single object (406 for any other count).
HttpReply singularReply(const Json& rows, int status, const std::optional<QStringList>& select) {
  if (rows.size() != 1)
    throw ApiError{406, QStringLiteral("PGRST116"), QStringLiteral("JSON object requested, multiple (or no) rows returned"),
                   Json(toStd(QStringLiteral("The result contains %1 rows").arg(rows.size())))};
  return HttpReply{status, {}, jsonBytes(project(rows[0], select))};
}

// The written rows as the request asks for them.
HttpReply writtenReply(const Engine::TableCall& call, const Json& result, int status, int statusWithoutBody) {
  if (!call.representation) return HttpReply{statusWithoutBody, {}, {}};
  if (call.singular) return singularReply(result, status, call.query.select);
  Json out = Json::array();
  for (const auto& r : result) out.push_back(project(r, call.query.select));
  return HttpReply{status, {}, jsonBytes(out)};
}

}  // namespace

HttpReply Engine::handleTable(Request& ctx, const TableDesc& t) {
  TableCall call{ctx, t, compileTableQuery(db_.dialect(), ctx.query, [&](const QString& key, const QString& value) {
                   return isOwnPracticeRead(ctx.caller, ctx.method, t, key, value);
                 }), {}, preferences(ctx.headers)};
  applyRange(headerValue(ctx.headers, "range"), call.query);
  call.singular = headerValue(ctx.headers, "accept").contains("application/vnd.pgrst.object+json");
  call.representation = call.prefer.contains(QStringLiteral("return=representation"));
  call.countExact = call.prefer.contains(QStringLiteral("count=exact")) ||
                    call.prefer.contains(QStringLiteral("count=planned")) ||
                    call.prefer.contains(QStringLiteral("count=estimated"));

  SqlPart& where = call.where;
  where = visibility(ctx.caller, t);
  // Rows whose reading needs a right the caller lacks are not its to see.
  if (ctx.caller.role == Caller::Role::User && !policy_.mayReadTable(ctx.caller, t.name, ctx.caller.officeId.value_or(0)))
    where = SqlPart{QLatin1String(kNone), {}};
  const SqlPart& filters = call.query.filters;
  where.sql = QStringLiteral("(") + where.sql + QStringLiteral(") AND ") + filters.sql;
  where.params.insert(where.params.end(), filters.params.begin(), filters.params.end());

  if (ctx.method == "GET" || ctx.method == "HEAD") return readTable(call);
  if (ctx.method == "POST") return insertIntoTable(call);
  if (ctx.method == "PATCH" || ctx.method == "DELETE") return changeTable(call);
  throw ApiError{405, QStringLiteral("PGRST117"), QStringLiteral("Unsupported HTTP method: %1").arg(QString::fromLatin1(ctx.method))};
}

HttpReply Engine::readTable(TableCall& call) {
  const Request& ctx = call.ctx;
  const TableDesc& t = call.t;
  const SqlPart& where = call.where;
  const qint64 limit = call.query.limit, offset = call.query.offset;
  SqlPart order = compileOrder(db_.dialect(), call.query.orderText);
  std::vector<SqlValue> params = where.params;
  params.insert(params.end(), order.params.begin(), order.params.end());
  HttpReply reply;
  qint64 rowCount = 0;
  if (ctx.method == "HEAD" && !call.singular) {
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
  } else if (!call.singular && !call.query.select) {
    // All columns of many rows (the synchronisation's pages): the stored
    // texts go out without being parsed and written again.
    reply = HttpReply{200, {}, rows_.readRowsText(t, where.sql, params, order.sql, limit, offset, rowCount)};
  } else {
    const Json rows = rows_.readRows(t, where.sql, params, order.sql, limit, offset);
    rowCount = qint64(rows.size());
    if (call.singular) reply = singularReply(rows, 200, call.query.select);
    else {
      Json out = Json::array();
      for (const auto& r : rows) out.push_back(project(r, call.query.select));
      reply = HttpReply{200, {}, jsonBytes(out)};
    }
  }
  QByteArray total = "*";
  if (call.countExact) {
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

std::optional<Json> Engine::collidingRow(const TableCall& call, const QStringList& conflictCols, const Json& item) {
  const TableDesc& t = call.t;
  // Find the row this one collides with, across every practice: a
  // collision with a row the caller may not see is refused, not merged.
  QString sql = QStringLiteral("SELECT data, office FROM %1 WHERE %2").arg(rowTable(t.name), QLatin1String(kAll));
  std::vector<SqlValue> params;
  for (const QString& c : conflictCols) {
    const std::string k = toStd(c);
    if (!item.contains(k) || item[k].is_null()) return std::nullopt;
    if (c == QLatin1String("id")) {
      const auto id = integerOf(item[k]);
      if (!id) return std::nullopt;
      sql += QStringLiteral(" AND id = ?");
      params.push_back(*id);
    } else {
      sql += QStringLiteral(" AND ") + jsonEquals(db_.dialect());
      params.push_back(jsonPath(db_.dialect(), c));
      params.push_back(jsonText(item[k]));
    }
  }
  auto st = db_.prepare(sql);
  st.bindAll(params);
  if (!st.step()) return std::nullopt;
  const Json old = storedJson(st.text(0));
  const bool visible = call.ctx.isService() ||
                       (call.ctx.caller.officeId && !st.isNull(1) && st.int64(1) == *call.ctx.caller.officeId &&
                        t.ownership != Ownership::Shared && t.ownership != Ownership::Public);
  if (!visible) throw rlsError(t.name);
  return old;
}

void Engine::checkRowCount(const Request& ctx, size_t rows) const {
  if (ctx.isService() || rowsPerRequest_ <= 0 || rows <= size_t(rowsPerRequest_)) return;
  throw ApiError{413, QStringLiteral("54000"),
                 QStringLiteral("a request writes at most %1 rows; this one has %2").arg(rowsPerRequest_).arg(rows),
                 nullptr, Json("Send the rows in several requests.")};
}

HttpReply Engine::insertIntoTable(TableCall& call) {
  Request& ctx = call.ctx;
  const TableDesc& t = call.t;
  Json result = Json::array();
  // The body is read before the transaction begins: its practice's lock is
  // not held while it is parsed.
  auto parsed = parseJsonBytes(ctx.body);
  if (!parsed || !(parsed->is_object() || parsed->is_array()))
    throw ApiError{400, QStringLiteral("PGRST102"), QStringLiteral("Empty or invalid json")};
  Json items = parsed->is_array() ? *parsed : Json::array({*parsed});
  SqlTransaction tx(db_);
  checkRowCount(ctx, items.size());
  // The maker's inbox takes one message per request from anyone who holds
  // the public key (and a limit per address, LocalBackend.cpp).
  if (t.ownership == Ownership::Inbox && !ctx.isService() && items.size() > 1)
    throw ApiError{413, QStringLiteral("54000"), QStringLiteral("one row of %1 per request").arg(t.name)};
  const bool merge = call.prefer.contains(QStringLiteral("resolution=merge-duplicates"));
  const bool ignore = call.prefer.contains(QStringLiteral("resolution=ignore-duplicates"));
  QStringList conflictCols = call.query.onConflict.isEmpty()
                                 ? QStringList{QStringLiteral("id")}
                                 : call.query.onConflict.split(QLatin1Char(','), Qt::SkipEmptyParts);
  for (auto& c : conflictCols) c = c.trimmed();
  if ((merge || ignore) && conflictCols != QStringList{QStringLiteral("id")} && !t.uniqueKeys.contains(conflictCols))
    throw ApiError{400, QStringLiteral("42P10"),
                   QStringLiteral("there is no unique or exclusion constraint matching the ON CONFLICT columns")};
  for (Json item : items) {
    if (!item.is_object()) throw ApiError{400, QStringLiteral("PGRST102"), QStringLiteral("All object keys must match")};
    if (call.query.columns) {
      Json only = Json::object();
      for (const QString& c : *call.query.columns) {
        const std::string k = toStd(c);
        if (item.contains(k)) only[k] = item[k];
      }
      item = only;
    }
    if (merge || ignore) {
      if (const auto old = collidingRow(call, conflictCols, item)) {
        if (!ignore) result.push_back(rows_.updateRow(ctx, t, *old, item));
        continue;
      }
    }
    result.push_back(rows_.insertRow(ctx, t, item));
  }
  if (call.singular && result.size() != 1) return singularReply(result, 201, call.query.select);
  killPoint("backend-insert");
  tx.commit();
  return writtenReply(call, result, 201, 201);
}

HttpReply Engine::changeTable(TableCall& call) {
  Request& ctx = call.ctx;
  const TableDesc& t = call.t;
  Json result = Json::array();
  if (ctx.method == "DELETE") Policy::checkDeleteNamesRows(ctx, t);
  SqlTransaction tx(db_);
  const Json matched = rows_.readRows(t, call.where.sql, call.where.params, {}, -1, 0);
  checkRowCount(ctx, matched.size());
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
  if (call.singular && result.size() != 1) return singularReply(result, 200, call.query.select);
  tx.commit();
  return writtenReply(call, result, 200, 204);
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
  if (!onChanges || events.empty()) return;
  onChanges(std::move(events));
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

Json Engine::serviceRowsOfOffice(const QString& table, qint64 officeId) {
  const TableDesc* t = findTable(table);
  if (!t) throw std::runtime_error("unknown table " + table.toStdString());
  return rows_.readRows(*t, QStringLiteral("office = ?"), {officeId}, {}, -1, 0);
}

Json Engine::serviceRowsOfOfficeWhere(const QString& table, qint64 officeId, const QString& condition,
                                      const std::vector<SqlValue>& params) {
  const TableDesc* t = findTable(table);
  if (!t) throw std::runtime_error("unknown table " + table.toStdString());
  std::vector<SqlValue> bound{officeId};
  bound.insert(bound.end(), params.begin(), params.end());
  return rows_.readRows(*t, QStringLiteral("office = ? AND (%1)").arg(condition), bound, {}, -1, 0);
}

std::optional<qint64> Engine::officeOfRowId(const QString& table, qint64 id) { return rows_.officeOfRowId(table, id); }

Json Engine::serviceInsert(const QString& table, const Json& row, const Actor& actor) {
  return serviceInsertAll(table, Json::array({row}), actor).at(0);
}

Json Engine::serviceInsertAll(const QString& table, const Json& rows, const Actor& actor) {
  const TableDesc* t = findTable(table);
  if (!t) throw std::runtime_error("unknown table " + table.toStdString());
  if (!rows.is_array()) throw std::runtime_error("rows for " + table.toStdString() + " must be an array");
  Request ctx{Caller{Caller::Role::Service, {}, {}, {}, {}, {}}, actor, "POST", table, {}, {}, {}};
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
  Request ctx{Caller{Caller::Role::Service, {}, {}, {}, {}, {}}, actor, "PATCH", table, {}, {}, {}};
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
  Request ctx{Caller{Caller::Role::Service, {}, {}, {}, {}, {}}, actor, "DELETE", table, {}, {}, {}};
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
