#include "rest/QueryCompiler.h"

#include "core/DateTime.h"

#include <QRegularExpression>
#include <QUrl>

#include <sqlite3.h>

#include <cmath>

namespace tolvane::backend {

QString rowTable(const QString& name) { return QStringLiteral("r_") + name; }

SqlValue spanValue(const std::optional<qint64>& us) { return us ? SqlValue(*us) : SqlValue(nullptr); }

namespace {

// Stored rows were accepted under the request limit; the change history
// wraps values a few levels deeper.
constexpr int kStoredJsonDepth = 2 * kMaxJsonDepth;

}  // namespace
Json storedJson(const QString& text) { return parseJsonText(text, kStoredJsonDepth).value_or(Json::object()); }

// The parameter naming a row's field: a JSON path on SQLite, the key itself
// on PostgreSQL (`data -> key`).
QString jsonPath(SqlDialect d, const QString& column) {
  return d == SqlDialect::Sqlite ? QStringLiteral("$.\"%1\"").arg(column) : column;
}

// The LIMIT of "all rows": SQLite's -1, PostgreSQL's NULL.
SqlValue noLimit(const SqlDb& db, qint64 limit) {
  if (limit >= 0) return limit;
  return db.isSqlite() ? SqlValue(qint64(-1)) : SqlValue(nullptr);
}

// A field (path parameter) equal to a JSON value (text parameter).
QString jsonEquals(SqlDialect d) {
  return d == SqlDialect::Sqlite ? QStringLiteral("(data -> ?) = ?") : QStringLiteral("(data -> ?::text)::jsonb = ?::jsonb");
}

// An integer value that fits the bigint columns; nothing for other values
// and for integers beyond them (never wrapped).
std::optional<qint64> integerOf(const Json& v) {
  if (v.is_number_unsigned()) {
    const quint64 u = v.get<quint64>();
    if (u > quint64(std::numeric_limits<qint64>::max())) return std::nullopt;
    return qint64(u);
  }
  if (v.is_number_integer()) return v.get<qint64>();
  return std::nullopt;
}

ApiError rangeError(const QString& details) {
  return ApiError{416, QStringLiteral("PGRST103"), QStringLiteral("Requested range not satisfiable"),
                  Json(toStd(details))};
}

ApiError parseError(const QString& message, const QString& details) {
  return ApiError{400, QStringLiteral("PGRST100"), message,
                  details.isEmpty() ? Json(nullptr) : Json(toStd(details))};
}

// ---- values as the SQL functions see them ---------------------------------

namespace {

static const QRegularExpression& timestampPattern() {
  static const QRegularExpression re(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}[T ]\\d{2}:\\d{2}"));
  return re;
}

}  // namespace

std::optional<qint64> instantOf(const QString& text) {
  if (!timestampPattern().match(text).hasMatch()) return std::nullopt;
  QString t = text;
  const QString rest = t.mid(16);
  // Without a zone the text is UTC (the database session's zone).
  if (!rest.contains(QLatin1Char('Z')) && !rest.contains(QLatin1Char('+')) && !rest.contains(QLatin1Char('-')))
    t += QLatin1Char('Z');
  auto d = DateTime::tryParse(t);
  if (!d) return std::nullopt;
  return d->microsecondsSinceEpoch();
}

namespace {

std::optional<bool> boolText(const QString& f) {
  const QString l = f.trimmed().toLower();
  if (l == QLatin1String("true") || l == QLatin1String("t") || l == QLatin1String("yes") ||
      l == QLatin1String("on") || l == QLatin1String("1"))
    return true;
  if (l == QLatin1String("false") || l == QLatin1String("f") || l == QLatin1String("no") ||
      l == QLatin1String("off") || l == QLatin1String("0"))
    return false;
  return std::nullopt;
}

// A timestamp filter text in the form the server stores its own stamps
// (timestampText: fixed-width UTC with microseconds). Nothing for texts that
// are no timestamp, or whose instant has no such fixed-width form that reads
// back as the same instant: only there do text order and time order agree.
std::optional<QString> storedStamp(const QString& text) {
  static const QRegularExpression fixedWidth(
      QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}\\.\\d{6}\\+00:00$"));
  const auto us = instantOf(text);
  if (!us) return std::nullopt;
  const QString stored = timestampText(*us);
  if (!fixedWidth.match(stored).hasMatch() || instantOf(stored) != us) return std::nullopt;
  return stored;
}

struct CmpFailure {
  std::string message;
};

// Compares a stored JSON value with a filter text the way the column's type
// would: numbers as numbers, booleans as booleans, timestamps as instants,
// other texts as texts. Nothing for null.
std::optional<int> compareValue(const Json& v, const QString& f) {
  if (v.is_null()) return std::nullopt;
  auto sign = [](auto a, auto b) { return a < b ? -1 : (a > b ? 1 : 0); };
  if (v.is_boolean()) {
    auto b = boolText(f);
    if (!b) throw CmpFailure{"invalid input syntax for type boolean: \"" + f.toStdString() + "\""};
    return sign(int(v.get<bool>()), int(*b));
  }
  if (const auto stored = integerOf(v)) {
    bool ok = false;
    const qint64 i = f.trimmed().toLongLong(&ok);
    if (ok) return sign(*stored, i);
    const double d = f.trimmed().toDouble(&ok);
    if (!ok) throw CmpFailure{"invalid input syntax for type bigint: \"" + f.toStdString() + "\""};
    return sign(double(*stored), d);
  }
  if (v.is_number()) {
    bool ok = false;
    const double d = f.trimmed().toDouble(&ok);
    if (!ok) throw CmpFailure{"invalid input syntax for type numeric: \"" + f.toStdString() + "\""};
    return sign(v.get<double>(), d);
  }
  if (v.is_string()) {
    const QString s = fromStd(v.get<std::string>());
    if (auto a = instantOf(s))
      if (auto b = instantOf(f)) return sign(*a, *b);
    return sign(QString::compare(s, f, Qt::CaseSensitive), 0);
  }
  // Objects and lists: equal or not.
  auto other = parseJsonText(f);
  return other && *other == v ? 0 : 1;
}

std::optional<Json> argJson(sqlite3_value* arg) {
  if (sqlite3_value_type(arg) == SQLITE_NULL) return std::nullopt;
  const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(arg));
  return parseJsonBytes(QByteArray::fromRawData(p, sqlite3_value_bytes(arg)), kStoredJsonDepth);
}

QString argText(sqlite3_value* arg) {
  const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(arg));
  return p ? QString::fromUtf8(p, sqlite3_value_bytes(arg)) : QString();
}

void sqlCompare(sqlite3_context* ctx, int, sqlite3_value** argv) {
  auto v = argJson(argv[0]);
  if (!v) return sqlite3_result_null(ctx);
  try {
    auto r = compareValue(*v, argText(argv[1]));
    if (!r) return sqlite3_result_null(ctx);
    sqlite3_result_int(ctx, *r);
  } catch (const CmpFailure& e) {
    const std::string m = "22P02:" + e.message;
    sqlite3_result_error(ctx, m.c_str(), int(m.size()));
  }
}

// like / ilike with "%" or "*" for any run and "_" for one character.
void sqlLike(sqlite3_context* ctx, int, sqlite3_value** argv) {
  auto v = argJson(argv[0]);
  if (!v || v->is_null()) return sqlite3_result_null(ctx);
  const QString text = v->is_string() ? fromStd(v->get<std::string>()) : jsonValueText(*v);
  const QString pattern = argText(argv[1]);
  QString re = QStringLiteral("^");
  for (QChar c : pattern) {
    if (c == QLatin1Char('%') || c == QLatin1Char('*')) re += QStringLiteral(".*");
    else if (c == QLatin1Char('_')) re += QLatin1Char('.');
    else re += QRegularExpression::escape(QString(c));
  }
  re += QLatin1Char('$');
  QRegularExpression::PatternOptions opts = QRegularExpression::DotMatchesEverythingOption;
  if (sqlite3_value_int(argv[2])) opts |= QRegularExpression::CaseInsensitiveOption;
  sqlite3_result_int(ctx, QRegularExpression(re, opts).match(text).hasMatch() ? 1 : 0);
}

// is.null / is.true / is.false / is.unknown
void sqlIs(sqlite3_context* ctx, int, sqlite3_value** argv) {
  auto v = argJson(argv[0]);
  const QString what = argText(argv[1]);
  const bool isNull = !v || v->is_null();
  bool r = false;
  if (what == QLatin1String("null") || what == QLatin1String("unknown")) r = isNull;
  else if (what == QLatin1String("true")) r = v && v->is_boolean() && v->get<bool>();
  else if (what == QLatin1String("false")) r = v && v->is_boolean() && !v->get<bool>();
  sqlite3_result_int(ctx, r ? 1 : 0);
}

}  // namespace
// The SQL functions of the filters on the embedded engine.
void registerFilterFunctions(SqlDb& db_) {
  sqlite3_create_function_v2(db_.handle(), "pg_cmp", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                             sqlCompare, nullptr, nullptr, nullptr);
  sqlite3_create_function_v2(db_.handle(), "pg_like", 3, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                             sqlLike, nullptr, nullptr, nullptr);
  sqlite3_create_function_v2(db_.handle(), "pg_is", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, sqlIs,
                             nullptr, nullptr, nullptr);
}

// ---- query text ----------------------------------------------------------

namespace {

QString decodeComponent(QString s) {
  s.replace(QLatin1Char('+'), QLatin1Char(' '));
  return QUrl::fromPercentEncoding(s.toUtf8());
}

bool hasControlCharacter(const QString& text) {
  for (const QChar c : text)
    if (c.unicode() < 0x20 || c.unicode() == 0x7f) return true;
  return false;
}

}  // namespace

QList<QPair<QString, QString>> parseQueryText(const QString& raw) {
  QList<QPair<QString, QString>> out;
  for (const QString& part : raw.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
    const int eq = part.indexOf(QLatin1Char('='));
    if (eq < 0) out.append({decodeComponent(part), QString()});
    else out.append({decodeComponent(part.left(eq)), decodeComponent(part.mid(eq + 1))});
    // A NUL would end the text early in some comparison and "4334%00junk"
    // match 4334; no filter of this protocol needs a control character.
    if (hasControlCharacter(out.last().first) || hasControlCharacter(out.last().second))
      throw ApiError{400, QStringLiteral("PGRST100"), QStringLiteral("\"failed to parse filter (control character)\""),
                     Json("Query parameters hold no control characters (U+0000 to U+001F, U+007F).")};
  }
  return out;
}

namespace {

// Splits at commas outside parentheses and double quotes.
QStringList splitTopLevel(const QString& s) {
  QStringList out;
  QString cur;
  int depth = 0;
  bool quoted = false;
  for (int i = 0; i < s.size(); ++i) {
    const QChar c = s[i];
    if (quoted) {
      cur += c;
      if (c == QLatin1Char('\\') && i + 1 < s.size()) cur += s[++i];
      else if (c == QLatin1Char('"')) quoted = false;
      continue;
    }
    if (c == QLatin1Char('"')) quoted = true;
    else if (c == QLatin1Char('(')) ++depth;
    else if (c == QLatin1Char(')')) --depth;
    if (depth < 0) throw parseError(QStringLiteral("unbalanced parentheses"));
    if (c == QLatin1Char(',') && depth == 0) {
      out << cur;
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (quoted || depth != 0) throw parseError(QStringLiteral("unbalanced parentheses or quotes"));
  out << cur;
  return out;
}

}  // namespace

QString unquote(const QString& v) {
  if (v.size() >= 2 && v.startsWith(QLatin1Char('"')) && v.endsWith(QLatin1Char('"'))) {
    QString out;
    for (int i = 1; i < v.size() - 1; ++i) {
      if (v[i] == QLatin1Char('\\') && i + 1 < v.size() - 1) ++i;
      out += v[i];
    }
    return out;
  }
  return v;
}

namespace {

// Joins conditions with AND / OR as a balanced tree: SQLite limits the depth
// of an expression, and a flat chain of n terms is n deep.
SqlPart joinBalanced(const std::vector<SqlPart>& parts, const QString& op, std::size_t from, std::size_t to) {
  if (to - from == 1) return parts[from];
  const std::size_t mid = from + (to - from) / 2;
  SqlPart out;
  out.sql = QStringLiteral("(");
  out.add(joinBalanced(parts, op, from, mid));
  out.sql += QLatin1Char(' ') + op + QLatin1Char(' ');
  out.add(joinBalanced(parts, op, mid, to));
  out.sql += QLatin1Char(')');
  return out;
}

}  // namespace

SqlPart joinBalanced(const std::vector<SqlPart>& parts, const QString& op, const QString& empty) {
  if (parts.empty()) return SqlPart{empty, {}, 0};
  return joinBalanced(parts, op, 0, parts.size());
}

// A stored field compared with a filter text by the stored value's type:
// numbers as numbers, booleans as booleans, timestamps as instants, other
// texts as texts (byte order), objects and lists equal or not; the result's
// sign is tested with `rel` against 0, and a missing or null field matches
// neither a condition nor its negation.
SqlPart jsonCompare(SqlDialect d, const QString& column, const QString& filter, const QString& rel) {
  if (d == SqlDialect::Sqlite)
    return SqlPart{QStringLiteral("pg_cmp((data -> ?), ?) %1 0").arg(rel), {jsonPath(d, column), filter}, 1};
  // PostgreSQL's own operators on the jsonb value. The filter text is read
  // here in each form a stored value may ask for; a form it lacks is null,
  // and a stored value of that type refuses the filter (22P02) as a typed
  // column would.
  const QString trimmed = filter.trimmed();
  SqlValue asBool = nullptr, asNumber = nullptr, asInstant = nullptr, asJson = nullptr;
  if (const auto b = boolText(filter)) asBool = *b ? QStringLiteral("true") : QStringLiteral("false");
  bool ok = false;
  trimmed.toLongLong(&ok);
  if (ok) {
    asNumber = trimmed;
  } else {
    const double v = trimmed.toDouble(&ok);
    if (ok && std::isfinite(v)) asNumber = QString::number(v, 'g', 17);
  }
  if (const auto us = instantOf(filter)) asInstant = timestampText(*us);
  if (const auto j = parseJsonText(filter); j && (j->is_object() || j->is_array())) asJson = jsonText(*j);
  const QString sql = QStringLiteral(
      "(SELECT CASE"
      " WHEN v IS NULL OR jsonb_typeof(v) = 'null' THEN NULL"
      " WHEN jsonb_typeof(v) = 'boolean' THEN"
      "  CASE WHEN ?::boolean IS NULL THEN tolvane_bad_input('boolean', ?::text)"
      "  ELSE sign(v::boolean::int - ?::boolean::int) END"
      " WHEN jsonb_typeof(v) = 'number' THEN"
      "  CASE WHEN ?::numeric IS NULL"
      "  THEN tolvane_bad_input(CASE WHEN v::text ~ '^-?[0-9]+$' THEN 'bigint' ELSE 'numeric' END, ?::text)"
      "  ELSE sign(v::numeric - ?::numeric) END"
      " WHEN jsonb_typeof(v) = 'string' THEN"
      "  CASE WHEN ?::timestamptz IS NOT NULL AND (v #>> '{}') ~"
      "   '^\\d{4}-\\d{2}-\\d{2}[T ]\\d{2}:\\d{2}(:\\d{2}(\\.\\d{1,6})?)?(Z|[+-]\\d{2}(:?\\d{2})?)?$'"
      "  THEN CASE WHEN (v #>> '{}')::timestamptz < ?::timestamptz THEN -1"
      "   WHEN (v #>> '{}')::timestamptz = ?::timestamptz THEN 0 ELSE 1 END"
      "  ELSE CASE WHEN (v #>> '{}') COLLATE \"C\" < ?::text THEN -1 WHEN (v #>> '{}') = ?::text THEN 0 ELSE 1 END END"
      " ELSE CASE WHEN v = ?::jsonb THEN 0 ELSE 1 END"
      " END FROM (SELECT (data -> ?::text)::jsonb AS v) AS tolvane_field) %1 0").arg(rel);
  return SqlPart{sql,
                 {asBool, filter, asBool, asNumber, filter, asNumber, asInstant, asInstant, asInstant, filter, filter,
                  asJson, column},
                 1};
}

void requireColumn(const QString& column) {
  if (!isIdentifier(column))
    throw parseError(QStringLiteral("\"failed to parse filter (%1)\"").arg(column),
                     QStringLiteral("unexpected column name"));
}

namespace {

// The row's id is also the table's integer key: comparisons with integer
// values go to the key itself, so keyset pages by id use the index
// instead of reading every row's JSON.
std::optional<SqlPart> idCondition(const QString& op, const QString& value, bool negate) {
  static const QHash<QString, QString> relations{{QStringLiteral("eq"), QStringLiteral("=")},
                                                 {QStringLiteral("neq"), QStringLiteral("<>")},
                                                 {QStringLiteral("gt"), QStringLiteral(">")},
                                                 {QStringLiteral("gte"), QStringLiteral(">=")},
                                                 {QStringLiteral("lt"), QStringLiteral("<")},
                                                 {QStringLiteral("lte"), QStringLiteral("<=")}};
  auto integer = [](const QString& text) -> std::optional<qint64> {
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(v) : std::nullopt;
  };
  std::optional<SqlPart> fast;
  if (const auto rel = relations.constFind(op); rel != relations.constEnd()) {
    if (const auto v = integer(unquote(value))) fast = SqlPart{QStringLiteral("id %1 ?").arg(*rel), {*v}, 1};
  } else if (op == QLatin1String("in") && value.startsWith(QLatin1Char('(')) && value.endsWith(QLatin1Char(')'))) {
    const QString inner = value.mid(1, value.size() - 2);
    SqlPart in;
    QStringList marks;
    bool allIntegers = !inner.isEmpty();
    if (allIntegers) {
      for (const QString& item : splitTopLevel(inner)) {
        const auto v = integer(unquote(item.trimmed()));
        if (!v) {
          allIntegers = false;
          break;
        }
        marks << QStringLiteral("?");
        in.params.push_back(*v);
      }
    }
    if (allIntegers) {
      in.sql = QStringLiteral("id IN (") + marks.join(QLatin1Char(',')) + QLatin1Char(')');
      in.terms = int(marks.size());
      fast = in;
    }
  }
  if (fast && negate) fast->sql = QStringLiteral("NOT (") + fast->sql + QStringLiteral(")");
  return fast;
}

// updated_at is also an indexed column of the row table. The stored value
// is always the server's fixed-width UTC text, whose text order is its time
// order, so a filter value brought to that same form compares by text
// exactly as the JSON comparison compares instants. Values that are no
// timestamp keep the JSON comparison.
std::optional<SqlPart> stampCondition(SqlDialect d, const QString& op, const QString& value, bool negate) {
  static const QHash<QString, QString> relations{{QStringLiteral("eq"), QStringLiteral("=")},
                                                 {QStringLiteral("gt"), QStringLiteral(">")},
                                                 {QStringLiteral("gte"), QStringLiteral(">=")},
                                                 {QStringLiteral("lt"), QStringLiteral("<")},
                                                 {QStringLiteral("lte"), QStringLiteral("<=")}};
  if (const auto rel = relations.constFind(op); rel != relations.constEnd()) {
    if (const auto stored = storedStamp(unquote(value)); stored && d == SqlDialect::Postgres) {
      // The typed column in byte order; a row without a stamp compares as
      // null and so matches neither the condition nor its negation.
      const QString cond = QStringLiteral("updated_at %1 ?").arg(*rel);
      return SqlPart{negate ? QStringLiteral("NOT (") + cond + QLatin1Char(')') : cond, {*stored}, 1};
    }
    if (const auto stored = storedStamp(unquote(value))) {
      // A row without a stamp matches neither the condition nor its
      // negation, as with the JSON comparison's null.
      const QString key = QLatin1String(kStampKey);
      const QString cond = QStringLiteral("%1 %2 ?").arg(key, *rel);
      return SqlPart{QStringLiteral("(%1 < x'' AND %2)").arg(key, negate ? QStringLiteral("NOT (") + cond + QLatin1Char(')') : cond),
                     {*stored}, 1};
    }
  }
  return std::nullopt;
}

}  // namespace

// One condition "op.value" (optionally "not.op.value") on a column.
SqlPart compileCondition(SqlDialect d, const QString& column, const QString& opValue) {
  requireColumn(column);
  QString rest = opValue;
  bool negate = false;
  if (rest.startsWith(QLatin1String("not."))) {
    negate = true;
    rest = rest.mid(4);
  }
  const int dot = rest.indexOf(QLatin1Char('.'));
  if (dot < 0) throw parseError(QStringLiteral("\"failed to parse filter (%1)\"").arg(opValue));
  const QString op = rest.left(dot);
  const QString value = rest.mid(dot + 1);
  SqlPart p;
  if (column == QLatin1String("id"))
    if (auto fast = idCondition(op, value, negate)) return *fast;
  if (column == QLatin1String("updated_at"))
    if (auto fast = stampCondition(d, op, value, negate)) return *fast;
  const QString ref = QStringLiteral("(data -> ?)");
  auto cmp = [&](const char* rel) { p = jsonCompare(d, column, unquote(value), QLatin1String(rel)); };
  if (op == QLatin1String("eq")) cmp("=");
  else if (op == QLatin1String("neq")) cmp("<>");
  else if (op == QLatin1String("gt")) cmp(">");
  else if (op == QLatin1String("gte")) cmp(">=");
  else if (op == QLatin1String("lt")) cmp("<");
  else if (op == QLatin1String("lte")) cmp("<=");
  else if ((op == QLatin1String("like") || op == QLatin1String("ilike")) && d == SqlDialect::Postgres) {
    // "*" stands for "%"; a backslash is no escape, as on the embedded engine.
    QString pattern = unquote(value);
    pattern.replace(QLatin1Char('*'), QLatin1Char('%'));
    p.sql = QStringLiteral("((data ->> ?::text) %1 ?::text ESCAPE '')")
                .arg(op == QLatin1String("ilike") ? QStringLiteral("ILIKE") : QStringLiteral("LIKE"));
    p.params = {column, pattern};
  } else if (op == QLatin1String("like") || op == QLatin1String("ilike")) {
    p.sql = QStringLiteral("pg_like(%1, ?, %2)").arg(ref, op == QLatin1String("ilike") ? QStringLiteral("1") : QStringLiteral("0"));
    p.params = {jsonPath(d, column), unquote(value)};
  } else if (op == QLatin1String("is")) {
    const QString v = value.toLower();
    if (v != QLatin1String("null") && v != QLatin1String("true") && v != QLatin1String("false") &&
        v != QLatin1String("unknown"))
      throw parseError(QStringLiteral("\"failed to parse filter (%1)\"").arg(opValue));
    if (d == SqlDialect::Postgres) {
      const bool isNull = v == QLatin1String("null") || v == QLatin1String("unknown");
      p.sql = isNull ? QStringLiteral("coalesce((data -> ?::text)::jsonb = 'null'::jsonb, true)")
                     : QStringLiteral("coalesce((data -> ?::text)::jsonb = ?::jsonb, false)");
      p.params = {column};
      if (!isNull) p.params.push_back(v);
    } else {
      p.sql = QStringLiteral("pg_is(%1, ?) = 1").arg(ref);
      p.params = {jsonPath(d, column), v};
    }
  } else if (op == QLatin1String("in")) {
    if (!value.startsWith(QLatin1Char('(')) || !value.endsWith(QLatin1Char(')')))
      throw parseError(QStringLiteral("\"failed to parse filter (%1)\"").arg(opValue));
    const QString inner = value.mid(1, value.size() - 2);
    const QStringList items = inner.isEmpty() ? QStringList() : splitTopLevel(inner);
    std::vector<SqlPart> parts;
    for (const QString& item : items)
      parts.push_back(jsonCompare(d, column, unquote(item.trimmed()), QStringLiteral("=")));
    p = joinBalanced(parts, QStringLiteral("OR"), QLatin1String(kNone));
    p.sql = QStringLiteral("(") + p.sql + QLatin1Char(')');
  } else {
    throw parseError(QStringLiteral("\"failed to parse filter (%1)\"").arg(opValue),
                     QStringLiteral("unknown operator %1").arg(op));
  }
  if (negate) p.sql = QStringLiteral("NOT (") + p.sql + QStringLiteral(")");
  p.terms = std::max(p.terms, 1);
  return p;
}

namespace {

// An element of a logic tree: "col.op.value", "and(...)", "or(...)", "not.and(...)".
SqlPart compileElement(SqlDialect d, const QString& element, int depth) {
  QString e = element.trimmed();
  bool negate = false;
  if (e.startsWith(QLatin1String("not.and(")) || e.startsWith(QLatin1String("not.or("))) {
    negate = true;
    e = e.mid(4);
  }
  for (const char* op : {"and", "or"}) {
    const QString head = QLatin1String(op) + QLatin1Char('(');
    if (e.startsWith(head) && e.endsWith(QLatin1Char(')')))
      return compileLogic(d, QLatin1String(op), e.mid(head.size(), e.size() - head.size() - 1), negate, depth + 1);
  }
  const int dot = e.indexOf(QLatin1Char('.'));
  if (dot <= 0) throw parseError(QStringLiteral("\"failed to parse logic tree (%1)\"").arg(element));
  return compileCondition(d, e.left(dot), e.mid(dot + 1));
}

}  // namespace

SqlPart compileLogic(SqlDialect d, const QString& op, const QString& inner, bool negate, int depth) {
  if (depth > 16) throw parseError(QStringLiteral("logic tree too deep"));
  std::vector<SqlPart> parts;
  for (const QString& element : splitTopLevel(inner)) parts.push_back(compileElement(d, element, depth));
  SqlPart out = joinBalanced(parts, op == QLatin1String("or") ? QStringLiteral("OR") : QStringLiteral("AND"),
                             QLatin1String(op == QLatin1String("or") ? kNone : kAll));
  out.sql = QStringLiteral("(") + out.sql + QStringLiteral(")");
  if (negate) out.sql = QStringLiteral("NOT ") + out.sql;
  return out;
}

SqlPart compileOrder(SqlDialect d, const QString& text) {
  SqlPart out;
  QStringList terms;
  const QStringList items = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
  if (items.size() > kMaxOrderTerms)
    throw parseError(QStringLiteral("too many order terms"),
                     QStringLiteral("A request orders by at most %1 columns").arg(kMaxOrderTerms));
  for (const QString& item : items) {
    const QStringList parts = item.trimmed().split(QLatin1Char('.'));
    const QString column = parts.value(0);
    requireColumn(column);
    bool desc = false;
    std::optional<bool> nullsFirst;
    for (int i = 1; i < parts.size(); ++i) {
      if (parts[i] == QLatin1String("asc")) desc = false;
      else if (parts[i] == QLatin1String("desc")) desc = true;
      else if (parts[i] == QLatin1String("nullsfirst")) nullsFirst = true;
      else if (parts[i] == QLatin1String("nullslast")) nullsFirst = false;
      else throw parseError(QStringLiteral("\"failed to parse order (%1)\"").arg(item));
    }
    if (column == QLatin1String("id")) {
      // The integer key is never null and sorts like the JSON id.
      terms << (desc ? QStringLiteral("id DESC") : QStringLiteral("id ASC"));
      continue;
    }
    const bool nf = nullsFirst.value_or(desc);  // PostgreSQL: NULLS LAST for asc, FIRST for desc
    const QString dir = desc ? QStringLiteral("DESC") : QStringLiteral("ASC");
    if (d == SqlDialect::Postgres) {
      if (column == QLatin1String("updated_at")) {
        terms << QStringLiteral("updated_at %1 NULLS %2").arg(dir, nf ? QStringLiteral("FIRST") : QStringLiteral("LAST"));
        continue;
      }
      // Numbers (and booleans, as 0 and 1) by value before texts in byte
      // order, as the embedded engine sorts its JSON values.
      terms << QStringLiteral("((data ->> ?::text) IS NULL) %1, (CASE json_typeof(data -> ?::text) WHEN 'number' THEN "
                              "(data ->> ?::text)::numeric WHEN 'boolean' THEN (data ->> ?::text)::boolean::int END) %2, "
                              "(data ->> ?::text) COLLATE \"C\" %2")
                   .arg(nf ? QStringLiteral("DESC") : QStringLiteral("ASC"), dir);
      for (int i = 0; i < 5; ++i) out.params.push_back(column);
      continue;
    }
    if (column == QLatin1String("updated_at")) {
      // The column holds the same text as data ->> '$.updated_at'. In the
      // index key rows without a stamp sort last ascending and first
      // descending, PostgreSQL's defaults; the other null placements need
      // a leading term (and a sort).
      const QString key = QLatin1String(kStampKey) + (desc ? QStringLiteral(" DESC") : QStringLiteral(" ASC"));
      if (nf == desc) terms << key;
      else terms << (nf ? QStringLiteral("(updated_at IS NULL) DESC, ") : QStringLiteral("(updated_at IS NULL) ASC, ")) + key;
      continue;
    }
    terms << QStringLiteral("(data ->> ?) IS NULL %1, (data ->> ?) %2")
                 .arg(nf ? QStringLiteral("DESC") : QStringLiteral("ASC"),
                      desc ? QStringLiteral("DESC") : QStringLiteral("ASC"));
    out.params.push_back(jsonPath(d, column));
    out.params.push_back(jsonPath(d, column));
  }
  out.sql = terms.join(QStringLiteral(", "));
  return out;
}

// The `select` list: nothing for "*", else the column names in order.
std::optional<QStringList> parseSelect(const QString& text) {
  if (text.isEmpty() || text.trimmed() == QLatin1String("*")) return std::nullopt;
  QStringList cols;
  const QStringList items = splitTopLevel(text);
  for (const QString& item : items)
    if (item.contains(QLatin1Char('(')))
      throw ApiError{400, QStringLiteral("PGRST200"),
                     QStringLiteral("Could not find a relationship in the schema cache"),
                     Json(toStd(QStringLiteral("Embedded resources are not available: %1").arg(item.trimmed())))};
  for (QString item : items) {
    item = item.trimmed();
    if (item == QLatin1String("*")) return std::nullopt;
    if (item.contains(QLatin1Char(':'))) item = item.section(QLatin1Char(':'), -1);
    requireColumn(item);
    cols << item;
  }
  return cols;
}

Json project(const Json& row, const std::optional<QStringList>& cols) {
  if (!cols) return row;
  Json out = Json::object();
  for (const QString& c : *cols) {
    const std::string k = toStd(c);
    out[k] = row.contains(k) ? row[k] : Json(nullptr);
  }
  return out;
}

QByteArray jsonBytes(const Json& j) { return jsonText(j).toUtf8(); }

QString sqlValueText(const Json& v) { return v.is_string() ? fromStd(v.get<std::string>()) : jsonValueText(v); }

TableQuery compileTableQuery(SqlDialect d, const QList<QPair<QString, QString>>& query,
                             const std::function<bool(const QString& key, const QString& value)>& skip) {
  TableQuery q;
  std::vector<SqlPart> filterParts;
  for (const auto& [key, value] : query) {
    if (key == QLatin1String("select")) {
      q.select = parseSelect(value);
    } else if (key == QLatin1String("order")) {
      q.orderText = value;
    } else if (key == QLatin1String("limit") || key == QLatin1String("offset")) {
      bool ok = false;
      const qint64 n = value.toLongLong(&ok);
      if (!ok || n < 0) throw parseError(QStringLiteral("\"failed to parse %1 (%2)\"").arg(key, value));
      (key == QLatin1String("limit") ? q.limit : q.offset) = n;
    } else if (key == QLatin1String("columns")) {
      QStringList cols;
      for (const QString& c : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString name = unquote(c.trimmed());
        requireColumn(name);
        cols << name;
      }
      q.columns = cols;
    } else if (key == QLatin1String("on_conflict")) {
      q.onConflict = value;
    } else if (key == QLatin1String("or") || key == QLatin1String("and") || key == QLatin1String("not.or") ||
               key == QLatin1String("not.and")) {
      const bool neg = key.startsWith(QLatin1String("not."));
      const QString op = neg ? key.mid(4) : key;
      if (!value.startsWith(QLatin1Char('(')) || !value.endsWith(QLatin1Char(')')))
        throw parseError(QStringLiteral("\"failed to parse logic tree (%1)\"").arg(value));
      filterParts.push_back(compileLogic(d, op, value.mid(1, value.size() - 2), neg, 0));
    } else {
      if (key.contains(QLatin1Char('.')))
        throw ApiError{400, QStringLiteral("PGRST108"),
                       QStringLiteral("'%1' is not an embedded resource in this request").arg(key.section(QLatin1Char('.'), 0, 0))};
      if (skip && skip(key, value)) continue;
      filterParts.push_back(compileCondition(d, key, value));
    }
  }
  q.filters = joinBalanced(filterParts, QStringLiteral("AND"), QLatin1String(kAll));
  if (q.filters.terms > kMaxFilterTerms)
    throw parseError(QStringLiteral("too many filter terms"),
                     QStringLiteral("A request holds at most %1 filter terms (values of `in` lists count each)")
                         .arg(kMaxFilterTerms));
  return q;
}

void applyRange(const QByteArray& range, TableQuery& query) {
  if (range.isEmpty()) return;
  static const QRegularExpression re(QStringLiteral("^(\\d+)-(\\d*)$"));
  auto m = re.match(QString::fromLatin1(range).trimmed());
  if (!m.hasMatch()) return;
  bool ok = false;
  const qint64 from = m.captured(1).toLongLong(&ok);
  if (!ok) throw rangeError(QStringLiteral("The range start is too large"));
  query.offset = from;
  if (!m.captured(2).isEmpty()) {
    const qint64 to = m.captured(2).toLongLong(&ok);
    if (!ok) throw rangeError(QStringLiteral("The range end is too large"));
    if (to < from) throw rangeError(QStringLiteral("The range end lies before its start"));
    // to - from cannot overflow here; its successor can, and means "all".
    query.limit = to - from < std::numeric_limits<qint64>::max() ? to - from + 1 : std::numeric_limits<qint64>::max();
  }
}

}  // namespace tolvane::backend
