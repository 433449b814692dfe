/*
 * Builds PostgREST requests step by step and runs them. The chained calls only record state: the
 * operation, an ordered parameter list, the JSON body and flags for cardinality, count and
 * headers. run turns that state into an HttpRequest, sends it and shapes the reply into JSON data
 * plus an optional row count. Filter text is quoted where PostgREST's own syntax needs it, and
 * percent-encoding follows once, in queryString. Execution works on a copy of the query, so the
 * builder may be changed or destroyed meanwhile.
 */
#include "data/client/PostgrestQuery.h"

#include "data/client/BackendClient.h"
#include "data/client/BackendErrors.h"

#include <QUrl>

#include <set>

namespace tolvane {
namespace {

const QByteArray kObjectMime = "application/vnd.pgrst.object+json";

bool hasOuterBlank(const QString& s) {
  return !s.isEmpty() && (s.front().isSpace() || s.back().isSpace());
}

// Quotes and backslashes inside the text get a backslash, so a"b becomes "a\"b" and cannot end the
// quoted part early.
QString quoted(const QString& text) {
  QString out;
  out.reserve(text.size() + 2);
  out += QLatin1Char('"');
  for (QChar c : text) {
    if (c == QLatin1Char('"') || c == QLatin1Char('\\')) out += QLatin1Char('\\');
    out += c;
  }
  out += QLatin1Char('"');
  return out;
}

bool containsAny(const QString& text, const char* chars) {
  for (const char* p = chars; *p; ++p) {
    if (text.contains(QLatin1Char(*p))) return true;
  }
  return false;
}

QString joinList(const QList<FilterValue>& values) {
  QStringList parts;
  parts.reserve(values.size());
  for (const auto& v : values) parts << pg::listValue(v.text());
  return QLatin1Char('(') + parts.join(QLatin1Char(',')) + QLatin1Char(')');
}

// Column lists lose the blanks outside quotes ("id, name" → "id,name").
QString compactColumns(const QString& columns) {
  QString out;
  bool inQuotes = false;
  for (QChar c : columns) {
    // A doubled quote inside a quoted name flips the flag twice, so the blanks after it are still
    // kept.
    if (c == QLatin1Char('"')) inQuotes = !inQuotes;
    if (c.isSpace() && !inQuotes) continue;
    out += c;
  }
  return out;
}

}  // namespace

FilterValue::FilterValue(double v) : text_(jsonValueText(Json(v))) {}

FilterValue::FilterValue(const DateTime& t) : text_(t.toUtc().toIso8601String()) {}

FilterValue::FilterValue(const Json& v) {
  // A JSON string is unwrapped first; its serialised form would carry quotes that the server would
  // compare as part of the value.
  if (v.is_string()) {
    text_ = QString::fromStdString(v.get<std::string>());
  } else if (v.is_array() || v.is_object()) {
    text_ = jsonText(v);
  } else {
    text_ = jsonValueText(v);
  }
}

namespace pg {

// The excluded characters stay readable because filters use them as syntax. Separators of the
// query string are encoded, so "a&b=c" becomes "a%26b%3Dc" and remains one value.
QString percentEncode(const QString& text) {
  return QString::fromLatin1(QUrl::toPercentEncoding(text, "*,():"));
}

QString listValue(const QString& text) {
  // An empty text is written as "" so that it stays a visible list element; blanks at either end
  // are quoted to preserve them.
  if (text.isEmpty() || containsAny(text, ",()\"\\") || hasOuterBlank(text)) return quoted(text);
  return text;
}

QString treeValue(const QString& text) {
  // Conditions in a tree have the form column.op.value, so dots and colons are quoted here as
  // well: 1.5 stays bare in a list but becomes "1.5" in a condition.
  if (text.isEmpty() || containsAny(text, ",.:()\"\\") || hasOuterBlank(text)) return quoted(text);
  return text;
}

QString cond(const QString& column, const QString& op, const FilterValue& value) {
  return column + QLatin1Char('.') + op + QLatin1Char('.') + treeValue(value.text());
}

QString condIn(const QString& column, const QList<FilterValue>& values) {
  // The elements follow the list rules, not the tree rules: values a and "b,c" give
  // column.in.(a,"b,c").
  return column + QStringLiteral(".in.") + joinList(values);
}

QString andGroup(const QStringList& conditions) {
  return QStringLiteral("and(") + conditions.join(QLatin1Char(',')) + QLatin1Char(')');
}

QString orGroup(const QStringList& conditions) {
  return QStringLiteral("or(") + conditions.join(QLatin1Char(',')) + QLatin1Char(')');
}

}  // namespace pg

std::optional<qint64> parseContentRangeTotal(const QByteArray& contentRange) {
  const int slash = contentRange.lastIndexOf('/');
  if (slash < 0) return std::nullopt;
  bool ok = false;
  const qint64 total = contentRange.mid(slash + 1).trimmed().toLongLong(&ok);
  if (!ok || total < 0) return std::nullopt;
  return total;
}

PostgrestQuery::PostgrestQuery(BackendClient* client, QString table)
    : client_(client), hasClient_(client != nullptr), table_(std::move(table)) {}

// Replaces an existing value in place, so a repeated select or limit overrides the earlier one.
// addParam instead allows the same key twice, which two bounds on one column need.
void PostgrestQuery::setParam(const QString& key, const QString& value) {
  for (auto& p : params_) {
    if (p.first == key) {
      p.second = value;
      return;
    }
  }
  params_.append({key, value});
}

void PostgrestQuery::addParam(const QString& key, const QString& value) { params_.append({key, value}); }

bool PostgrestQuery::hasParam(const QString& key) const {
  for (const auto& p : params_) {
    if (p.first == key) return true;
  }
  return false;
}

PostgrestQuery& PostgrestQuery::select(const QString& columns) {
  setParam(QStringLiteral("select"), compactColumns(columns));
  // After a write this asks the server to send the affected rows back; headers ignores the flag
  // for reads.
  returnRows_ = true;
  return *this;
}

PostgrestQuery& PostgrestQuery::insert(Json rows) {
  op_ = Op::Insert;
  if (rows.is_array()) {
    // Every key of every row, in first-seen order, each in double quotes.
    QStringList columns;
    std::set<std::string> seen;
    for (const auto& row : rows) {
      if (!row.is_object()) continue;
      for (auto it = row.begin(); it != row.end(); ++it) {
        if (seen.insert(it.key()).second) columns << quoted(QString::fromStdString(it.key()));
      }
    }
    // PostgREST takes the columns from this parameter, so rows may have different keys:
    // [{"a":1},{"b":2}] sends "a","b". A single object needs no such list.
    if (!columns.isEmpty()) setParam(QStringLiteral("columns"), columns.join(QLatin1Char(',')));
  }
  body_ = std::move(rows);
  return *this;
}

PostgrestQuery& PostgrestQuery::upsert(Json rows, const QString& onConflict, bool ignoreDuplicates) {
  insert(std::move(rows));
  // Must follow insert(), which sets the operation to Insert.
  op_ = Op::Upsert;
  ignoreDuplicates_ = ignoreDuplicates;
  if (!onConflict.isEmpty()) setParam(QStringLiteral("on_conflict"), compactColumns(onConflict));
  return *this;
}

PostgrestQuery& PostgrestQuery::update(Json fields) {
  op_ = Op::Update;
  body_ = std::move(fields);
  return *this;
}

PostgrestQuery& PostgrestQuery::remove() {
  op_ = Op::Delete;
  // Drops a body left by an earlier insert or update, and with it the Content-Type header.
  body_.reset();
  return *this;
}

PostgrestQuery& PostgrestQuery::filter(const QString& column, const QString& op, const FilterValue& value) {
  // The value is not quoted, because it runs to the end of its own parameter and a comma in it has
  // no special meaning: eq("name", "a,b") gives name=eq.a,b.
  addParam(column, op + QLatin1Char('.') + value.text());
  return *this;
}

PostgrestQuery& PostgrestQuery::eq(const QString& c, const FilterValue& v) { return filter(c, QStringLiteral("eq"), v); }
PostgrestQuery& PostgrestQuery::neq(const QString& c, const FilterValue& v) { return filter(c, QStringLiteral("neq"), v); }
PostgrestQuery& PostgrestQuery::gt(const QString& c, const FilterValue& v) { return filter(c, QStringLiteral("gt"), v); }
PostgrestQuery& PostgrestQuery::gte(const QString& c, const FilterValue& v) { return filter(c, QStringLiteral("gte"), v); }
PostgrestQuery& PostgrestQuery::lt(const QString& c, const FilterValue& v) { return filter(c, QStringLiteral("lt"), v); }
PostgrestQuery& PostgrestQuery::lte(const QString& c, const FilterValue& v) { return filter(c, QStringLiteral("lte"), v); }
PostgrestQuery& PostgrestQuery::like(const QString& c, const QString& p) { return filter(c, QStringLiteral("like"), p); }
PostgrestQuery& PostgrestQuery::ilike(const QString& c, const QString& p) { return filter(c, QStringLiteral("ilike"), p); }
PostgrestQuery& PostgrestQuery::is(const QString& c, const FilterValue& v) { return filter(c, QStringLiteral("is"), v); }

PostgrestQuery& PostgrestQuery::in(const QString& column, const QList<FilterValue>& values) {
  addParam(column, QStringLiteral("in.") + joinList(values));
  return *this;
}

PostgrestQuery& PostgrestQuery::orWhere(const QStringList& conditions) {
  // Conditions are joined as they stand, so their values must already be quoted, as pg::cond and
  // pg::condIn do. A second call adds another "or" parameter rather than widening the first group.
  addParam(QStringLiteral("or"), QLatin1Char('(') + conditions.join(QLatin1Char(',')) + QLatin1Char(')'));
  return *this;
}

PostgrestQuery& PostgrestQuery::andWhere(const QStringList& conditions) {
  addParam(QStringLiteral("and"), QLatin1Char('(') + conditions.join(QLatin1Char(',')) + QLatin1Char(')'));
  return *this;
}

PostgrestQuery& PostgrestQuery::order(const QString& column, SortOrder dir, Nulls nulls) {
  QString term = column + (dir == SortOrder::Asc ? QStringLiteral(".asc") : QStringLiteral(".desc")) +
                 (nulls == Nulls::Last ? QStringLiteral(".nullslast") : QStringLiteral(".nullsfirst"));
  // Later calls extend the one order parameter, so the first column stays the primary sort key:
  // "a.asc.nullslast,b.desc.nullslast".
  for (auto& p : params_) {
    if (p.first == QLatin1String("order")) {
      p.second += QLatin1Char(',') + term;
      return *this;
    }
  }
  params_.append({QStringLiteral("order"), term});
  return *this;
}

PostgrestQuery& PostgrestQuery::limit(qint64 count) {
  setParam(QStringLiteral("limit"), QString::number(count));
  return *this;
}

PostgrestQuery& PostgrestQuery::offset(qint64 count) {
  setParam(QStringLiteral("offset"), QString::number(count));
  return *this;
}

PostgrestQuery& PostgrestQuery::range(qint64 from, qint64 to) {
  offset(from);
  // Both ends are inclusive: range(20, 39) gives offset 20 and limit 20.
  return limit(to - from + 1);
}

PostgrestQuery& PostgrestQuery::single() {
  cardinality_ = Cardinality::Single;
  return *this;
}

PostgrestQuery& PostgrestQuery::maybeSingle() {
  cardinality_ = Cardinality::MaybeSingle;
  return *this;
}

PostgrestQuery& PostgrestQuery::countExact() {
  countExact_ = true;
  return *this;
}

PostgrestQuery& PostgrestQuery::head() {
  head_ = true;
  return *this;
}

PostgrestQuery& PostgrestQuery::timeout(std::chrono::milliseconds limit) {
  timeout_ = limit;
  return *this;
}

QByteArray PostgrestQuery::method() const {
  switch (op_) {
    // head_ affects reads only; a write keeps its own method.
    case Op::Read: return head_ ? "HEAD" : "GET";
    case Op::Insert:
    case Op::Upsert: return "POST";
    case Op::Update: return "PATCH";
    case Op::Delete: return "DELETE";
  }
  return "GET";
}

QString PostgrestQuery::queryString() const {
  QStringList parts;
  parts.reserve(params_.size());
  for (const auto& [k, v] : params_) parts << pg::percentEncode(k) + QLatin1Char('=') + pg::percentEncode(v);
  return parts.join(QLatin1Char('&'));
}

HeaderList PostgrestQuery::headers() const {
  HeaderList h;
  // A maybe-single read asks for a list, so that no rows is an ordinary empty array. A write asks
  // for one object, and run translates the refusal for zero rows.
  const bool object = cardinality_ == Cardinality::Single ||
                      (cardinality_ == Cardinality::MaybeSingle && op_ != Op::Read);
  h.append(HeaderPair("Accept", object ? kObjectMime : QByteArray("application/json")));
  QByteArrayList prefer;
  // The preferences share one header: an upsert with select sends
  // "return=representation,resolution=merge-duplicates".
  if (op_ != Op::Read) prefer << (returnRows_ ? "return=representation" : "return=minimal");
  if (op_ == Op::Upsert) prefer << (ignoreDuplicates_ ? "resolution=ignore-duplicates" : "resolution=merge-duplicates");
  if (countExact_) prefer << "count=exact";
  if (!prefer.isEmpty()) h.append(HeaderPair("Prefer", prefer.join(',')));
  if (body_) h.append(HeaderPair("Content-Type", "application/json"));
  h.append(extraHeaders_);
  return h;
}

PostgrestQuery& PostgrestQuery::header(const QByteArray& name, const QByteArray& value) {
  extraHeaders_.append(HeaderPair(name, value));
  return *this;
}

std::optional<QByteArray> PostgrestQuery::body() const {
  if (!body_) return std::nullopt;
  return QByteArray::fromStdString(body_->dump());
}

QCoro::Task<Json> PostgrestQuery::execute() const {
  // The query is a parameter, not a capture: parameters live in the coroutine frame, while
  // captures would vanish with the temporary lambda at the first suspension.
  return [](PostgrestQuery q) -> QCoro::Task<Json> {
    PostgrestResponse r = co_await run(std::move(q));
    co_return std::move(r.data);
  }(*this);
}

QCoro::Task<PostgrestResponse> PostgrestQuery::executeResponse() const { return run(*this); }

QCoro::Task<qint64> PostgrestQuery::count() const {
  return [](PostgrestQuery q) -> QCoro::Task<qint64> {
    // This changes only the copy. A read then becomes a HEAD request, and the total arrives in
    // Content-Range without any rows.
    q.head().countExact();
    PostgrestResponse r = co_await run(std::move(q));
    if (!r.count) throw PostgrestException(r.status, QString(), QStringLiteral("reply without a row count"));
    co_return *r.count;
  }(*this);
}

QCoro::Task<PostgrestResponse> PostgrestQuery::run(PostgrestQuery q) {
  // The guarded pointer turns null if the client is destroyed; after the await below the client is
  // not used again.
  QPointer<BackendClient> client = q.client_;
  if (!client) throw BackendException("backend client is not available");

  HttpRequest req;
  req.method = q.method();
  req.url = client->serviceUrl(QStringLiteral("/rest/v1/") + pg::percentEncode(q.table_), q.queryString());
  req.headers = q.headers();
  req.body = q.body();
  // Only an unset limit takes the client's default; an explicit timeout of 0 remains 0.
  req.timeout = q.timeout_.value_or(client->settings().requestTimeout);

  HttpResponse resp = co_await BackendClient::send(client, std::move(req));

  PostgrestResponse out;
  out.status = resp.status;
  if (!resp.ok()) {
    PostgrestException error = PostgrestException::fromReply(resp.status, resp.body);
    // A maybe-single write that touched no row answers PGRST116 "0 rows".
    if (q.cardinality_ == Cardinality::MaybeSingle && error.code() == QLatin1String("PGRST116") &&
        error.details().contains(QLatin1String(" 0 rows"))) {
      // The leading blank in " 0 rows" keeps "10 rows" from matching. The result is null data,
      // while out.status keeps the server's refusal status.
      out.data = nullptr;
      co_return out;
    }
    throw error;
  }
  if (q.countExact_) out.count = parseContentRangeTotal(resp.header("Content-Range"));
  // Replies to HEAD and to writes with return=minimal have no body; they give null instead of a
  // parse error.
  if (resp.body.trimmed().isEmpty()) {
    out.data = nullptr;
  } else {
    Json parsed = parseJsonOrDiscarded(resp.body);
    if (parsed.is_discarded()) {
      throw PostgrestException(resp.status, QString(), QStringLiteral("reply is not valid JSON"));
    }
    out.data = std::move(parsed);
  }
  if (q.cardinality_ == Cardinality::MaybeSingle && out.data.is_array()) {
    // Reads ask for a list and pick its only row themselves.
    const auto n = out.data.size();
    if (n == 0) {
      out.data = nullptr;
    } else if (n == 1) {
      // The row is copied out first because it lives inside out.data, which the assignment
      // replaces.
      Json row = out.data[0];
      out.data = std::move(row);
    } else {
      // Two or more rows raise the code the server itself uses when a single object is requested,
      // so callers can handle single and maybe-single queries alike.
      throw PostgrestException(406, QStringLiteral("PGRST116"),
                               QStringLiteral("JSON object requested, multiple (or no) rows returned"),
                               QStringLiteral("The result contains %1 rows").arg(n));
    }
  }
  co_return out;
}

}  // namespace tolvane
