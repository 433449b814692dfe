/*
 * Answers PostgREST-style requests against rows stored as JSON text in SQLite or PostgreSQL;
 * handle() parses the query and hands it to handleTable or handleRpc. Filters and order become SQL
 * with bound parameters, joined to the condition that limits rows to what the caller may see.
 * Writes run in a transaction through insertRow, updateRow and deleteRow, which store the row,
 * write its history and queue a change event in pending_. The events go out once the transaction
 * is committed, and the error paths clear them. On SQLite, createSchema must have run first on the
 * connection, because the filters call functions it registers. Refusals are thrown as ApiError,
 * which handle() turns into replies and the service helpers into runtime errors.
 */
#include "Engine.h"

#include "AccidentInsurerCatalogue.h"

#include "AbsenceRules.h"
#include "WorkingTimeRules.h"
#include "AppointmentRules.h"
#include "OfficeFunctions.h"
#include "OfficeRules.h"

#include "core/DateTime.h"
#include "core/KillPoint.h"
#include "core/Log.h"

#include <QDate>
#include <QRegularExpression>
#include <QUrl>

#include <sqlite3.h>

#include <cmath>

namespace tolvane::backend {

// The HTTP status is not part of the body; handle() puts it into the reply itself. All four keys
// are present in each error, with null where a value was not given, so a client can read them
// without testing for their presence.
Json ApiError::body() const {
  return Json{{"code", toStd(code)}, {"details", details}, {"hint", hint}, {"message", toStd(message)}};
}

namespace {

// The row's change time as its own column, derived from the JSON so that
// every write of `data` (including direct SQL on a stopped server's file)
// keeps it in step.
constexpr const char* kUpdatedAtColumn =
    "updated_at TEXT GENERATED ALWAYS AS (data ->> '$.updated_at') VIRTUAL";
// What the updated_at indexes hold: the text, or for a row without one an
// empty blob, which sorts after every text. Ascending pages thus get
// PostgreSQL's NULLS LAST straight from the index.
constexpr const char* kStampKey = "ifnull(updated_at, x'')";

// The result goes into SQL as an identifier, which cannot be a bound parameter. Callers therefore
// pass a name from the table descriptions or a constant, and look a client's text up with
// findTable first.
QString rowTable(const QString& name) { return QStringLiteral("r_") + name; }

// A span without a start or an end is stored as SQL null, not as 0, which would be a real instant
// in 1970.
SqlValue spanValue(const std::optional<qint64>& us) { return us ? SqlValue(*us) : SqlValue(nullptr); }

// Stored rows were accepted under the request limit; the change history
// wraps values a few levels deeper.
constexpr int kStoredJsonDepth = 2 * kMaxJsonDepth;
// Text that does not parse reads as an empty object, so one unreadable row does not end a whole
// page with an exception.
Json storedJson(const QString& text) { return parseJsonText(text, kStoredJsonDepth).value_or(Json::object()); }
// The parameter naming a row's field: a JSON path on SQLite, the key itself
// on PostgreSQL (`data -> key`).
QString jsonPath(SqlDialect d, const QString& column) {
  // The column `status` becomes `$."status"` on SQLite and stays `status` on PostgreSQL. Either
  // form is bound as a parameter and not pasted into the statement.
  return d == SqlDialect::Sqlite ? QStringLiteral("$.\"%1\"").arg(column) : column;
}

// Conditions that hold for every row and for none, in both dialects.
constexpr const char* kAll = "1=1";
// An empty `in` list and a caller who may see nothing both compile to this, so the statement
// around it keeps its shape and simply finds no rows.
constexpr const char* kNone = "1=0";

// The LIMIT of "all rows": SQLite's -1, PostgreSQL's NULL.
SqlValue noLimit(const SqlDb& db, qint64 limit) {
  // A negative limit means that none was given (handleTable starts with -1). Zero is a real limit
  // and returns no rows.
  if (limit >= 0) return limit;
  return db.isSqlite() ? SqlValue(qint64(-1)) : SqlValue(nullptr);
}

// A field (path parameter) equal to a JSON value (text parameter).
QString jsonEquals(SqlDialect d) {
  // Binds two parameters, the path first and the value second. The value has to be JSON text, so a
  // string keeps its quotes: the text abc is bound as "abc" with them. SQLite compares the two
  // texts, PostgreSQL the two jsonb values.
  return d == SqlDialect::Sqlite ? QStringLiteral("(data -> ?) = ?") : QStringLiteral("(data -> ?::text)::jsonb = ?::jsonb");
}

// The largest id a client may give a row. Ids travel as JSON numbers (exact
// up to 2^53 in every reader), and the shared sequence keeps room to count
// on past every id a client named.
constexpr qint64 kMaxClientId = (qint64(1) << 53) - 1;

// An integer value that fits the bigint columns; nothing for other values
// and for integers beyond them (never wrapped).
std::optional<qint64> integerOf(const Json& v) {
  // The unsigned case has to come first, because is_number_integer() is true for unsigned numbers
  // as well and get<qint64>() would wrap a large one. 9223372036854775807 is returned as it is;
  // 9223372036854775808 gives nothing.
  if (v.is_number_unsigned()) {
    const quint64 u = v.get<quint64>();
    if (u > quint64(std::numeric_limits<qint64>::max())) return std::nullopt;
    return qint64(u);
  }
  if (v.is_number_integer()) return v.get<qint64>();
  return std::nullopt;
}

// Serves the Range header. A bad `limit` or `offset` in the query text is a parse error with
// status 400 instead.
ApiError rangeError(const QString& details) {
  return ApiError{416, QStringLiteral("PGRST103"), QStringLiteral("Requested range not satisfiable"),
                  Json(toStd(details))};
}

// Missing details become JSON null, not an empty string.
ApiError parseError(const QString& message, const QString& details = {}) {
  return ApiError{400, QStringLiteral("PGRST100"), message,
                  details.isEmpty() ? Json(nullptr) : Json(toStd(details))};
}

// Refuses a row by its practice. The text names the table and nothing about the row or the
// practice it belongs to.
ApiError rlsError(const QString& table) {
  return ApiError{403, QStringLiteral("42501"),
                  QStringLiteral("new row violates row-level security policy for table \"%1\"").arg(table)};
}

// An anonymous caller gets 401, since signing in may help; a known account gets 403, since it
// would not.
ApiError permissionError(const Caller& caller, const QString& table) {
  return ApiError{caller.role == Caller::Role::Anon ? 401 : 403, QStringLiteral("42501"),
                  QStringLiteral("permission denied for table %1").arg(table)};
}

// A user's row for the maker's inbox (Ownership::Inbox): only new rows, a
// message within the limit, the practice only the caller's own, and a
// signed-out caller names neither a practice nor a picture.
void checkInboxRow(const Caller& caller, const TableDesc& t, const Json* old, const Json& row) {
  // Although a member's PATCH finds no inbox rows, an upsert with `resolution=merge-duplicates`
  // looks for its collision without the visibility condition and can arrive here with a stored
  // row. That attempt ends here.
  if (old) throw permissionError(caller, t.name);
  const bool hasMessage = row.contains("message") && row["message"].is_string();
  const QString message = hasMessage ? fromStd(row["message"].get<std::string>()) : QString();
  // A missing message and one that is not a string both count as empty. The trimmed text decides
  // about emptiness, but the limit applies to the untrimmed text, counted in UTF-16 units as
  // QString does.
  if (message.trimmed().isEmpty() || message.size() > kInboxMessageLimit)
    throw ApiError{400, QStringLiteral("23514"),
                   QStringLiteral("new row for relation \"%1\" violates check constraint \"%1_message_check\"").arg(t.name)};
  const bool signedIn = caller.role == Caller::Role::User;
  // Absent and null both pass and leave the row without a practice. A practice that is named has
  // to be an integer equal to the caller's own, so a signed-in account without a practice cannot
  // name one either.
  if (row.contains("office_id") && !row["office_id"].is_null()) {
    if (!signedIn || !caller.officeId || !row["office_id"].is_number_integer() ||
        row["office_id"].get<qint64>() != *caller.officeId)
      throw rlsError(t.name);
  }
  if (row.contains("image_url") && !row["image_url"].is_null() && (!signedIn || !row["image_url"].is_string()))
    throw rlsError(t.name);
}

// ---- values as the SQL functions see them ---------------------------------

static const QRegularExpression& timestampPattern() {
  // Anchored at the start only: it asks for the date, a `T` or a space, and hours and minutes,
  // which are exactly 16 characters. What follows them is left to the parser in instantOf.
  static const QRegularExpression re(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}[T ]\\d{2}:\\d{2}"));
  return re;
}

}  // namespace

// Gives microseconds since 1970 for a text that looks like a timestamp, and nothing for other
// texts. Filters and stored values both pass through here, so `2024-05-01T10:30+02:00` and
// `2024-05-01T08:30Z` compare as the same instant.
std::optional<qint64> instantOf(const QString& text) {
  if (!timestampPattern().match(text).hasMatch()) return std::nullopt;
  QString t = text;
  // The zone is looked for only after the first 16 characters. The hyphens of the date itself, as
  // in `2024-05-01T08:30`, would otherwise be taken for a negative offset and the text would get
  // no `Z`.
  const QString rest = t.mid(16);
  // Without a zone the text is UTC (the database session's zone).
  if (!rest.contains(QLatin1Char('Z')) && !rest.contains(QLatin1Char('+')) && !rest.contains(QLatin1Char('-')))
    t += QLatin1Char('Z');
  // The pattern checks the shape alone, so a text with month 13 has matched it. The parser has the
  // last word on whether the text names a time.
  auto d = DateTime::tryParse(t);
  if (!d) return std::nullopt;
  return d->microsecondsSinceEpoch();
}

namespace {

// Accepts the words PostgreSQL reads as booleans, without regard to case or surrounding blanks.
// Nothing means that the text is no boolean, which compareValue reports as an error and
// jsonCompare as a missing form.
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
  // The pattern matters because texts of different width do not sort by time.
  // `2024-05-01T10:30+02:00` is turned into `2024-05-01T08:30:00.000000+00:00`, and from there a
  // plain text comparison with the stored stamps gives the order in time.
  static const QRegularExpression fixedWidth(
      QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}\\.\\d{6}\\+00:00$"));
  const auto us = instantOf(text);
  if (!us) return std::nullopt;
  const QString stored = timestampText(*us);
  // A year with more than four digits would break the fixed width, and a form that reads back as
  // another instant would shift the limit of the filter. Both give nothing, and the caller falls
  // back to the JSON comparison.
  if (!fixedWidth.match(stored).hasMatch() || instantOf(stored) != us) return std::nullopt;
  return stored;
}

// Carries a filter value of the wrong type from compareValue to sqlCompare. It has to be caught
// there, because a C++ exception must not travel through SQLite's C frames.
struct CmpFailure {
  std::string message;
};

// Compares a stored JSON value with a filter text the way the column's type
// would: numbers as numbers, booleans as booleans, timestamps as instants,
// other texts as texts. Nothing for null.
std::optional<int> compareValue(const Json& v, const QString& f) {
  // Nothing becomes SQL null in sqlCompare. A condition on null is not true, and neither is its
  // NOT, so a row with a null field drops out of both.
  if (v.is_null()) return std::nullopt;
  auto sign = [](auto a, auto b) { return a < b ? -1 : (a > b ? 1 : 0); };
  if (v.is_boolean()) {
    auto b = boolText(f);
    if (!b) throw CmpFailure{"invalid input syntax for type boolean: \"" + f.toStdString() + "\""};
    return sign(int(v.get<bool>()), int(*b));
  }
  // Integers are compared as 64-bit numbers first, so neighbouring ids above 2^53 stay distinct.
  // Only a filter text that is no integer takes the double path: a stored 5 against `4.5` gives 1.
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
    // Both sides have to be timestamps for the comparison by time. If one of them is not, the two
    // are compared as plain text with regard to case, and sign() brings the result to -1, 0 or 1.
    if (auto a = instantOf(s))
      if (auto b = instantOf(f)) return sign(*a, *b);
    return sign(QString::compare(s, f, Qt::CaseSensitive), 0);
  }
  // Objects and lists: equal or not.
  auto other = parseJsonText(f);
  // The 1 stands for "different" here, not for "greater": objects and lists have no order. A
  // filter text that is no JSON at all counts as different.
  return other && *other == v ? 0 : 1;
}

// A field that the row lacks arrives as SQL null and gives nothing, as does text that does not
// parse. A JSON null gives a value that is null, so callers test for both.
std::optional<Json> argJson(sqlite3_value* arg) {
  if (sqlite3_value_type(arg) == SQLITE_NULL) return std::nullopt;
  // The text has to be fetched before its byte count, since fetching may convert the value to
  // UTF-8 and so change its length. fromRawData does not copy; the bytes belong to SQLite and are
  // used only while this call parses them.
  const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(arg));
  return parseJsonBytes(QByteArray::fromRawData(p, sqlite3_value_bytes(arg)), kStoredJsonDepth);
}

// The length is passed explicitly instead of relying on a terminator. The result is a copy, so it
// may outlive the SQLite value; SQL null becomes an empty text.
QString argText(sqlite3_value* arg) {
  const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(arg));
  return p ? QString::fromUtf8(p, sqlite3_value_bytes(arg)) : QString();
}

// Takes the field's JSON text and the filter text, and returns -1, 0, 1 or null. jsonCompare tests
// that number against 0, so `age=gte.18` turns into `pg_cmp((data -> ?), ?) >= 0`.
void sqlCompare(sqlite3_context* ctx, int, sqlite3_value** argv) {
  auto v = argJson(argv[0]);
  if (!v) return sqlite3_result_null(ctx);
  try {
    auto r = compareValue(*v, argText(argv[1]));
    if (!r) return sqlite3_result_null(ctx);
    sqlite3_result_int(ctx, *r);
  } catch (const CmpFailure& e) {
    // The SQLSTATE in front is how the error keeps its meaning on the way through SQLite, which
    // passes on a text. sqlErrorReply recognises the prefix and answers 400 instead of 500. SQLite
    // copies the message, so the local string may end here.
    const std::string m = "22P02:" + e.message;
    sqlite3_result_error(ctx, m.c_str(), int(m.size()));
  }
}

// like / ilike with "%" or "*" for any run and "_" for one character.
void sqlLike(sqlite3_context* ctx, int, sqlite3_value** argv) {
  auto v = argJson(argv[0]);
  if (!v || v->is_null()) return sqlite3_result_null(ctx);
  // A number or boolean is matched by its text form, so `like.12*` also finds a stored 123.
  const QString text = v->is_string() ? fromStd(v->get<std::string>()) : jsonValueText(*v);
  const QString pattern = argText(argv[1]);
  QString re = QStringLiteral("^");
  // Translates the pattern character by character into an anchored expression: `A*b_` becomes
  // `^A.*b.$`. Everything else is escaped, so a dot or bracket in the filter stands for itself.
  for (QChar c : pattern) {
    if (c == QLatin1Char('%') || c == QLatin1Char('*')) re += QStringLiteral(".*");
    else if (c == QLatin1Char('_')) re += QLatin1Char('.');
    else re += QRegularExpression::escape(QString(c));
  }
  re += QLatin1Char('$');
  // Without this option a dot stops at a line break, and `%` would not reach across the lines of a
  // longer text.
  QRegularExpression::PatternOptions opts = QRegularExpression::DotMatchesEverythingOption;
  if (sqlite3_value_int(argv[2])) opts |= QRegularExpression::CaseInsensitiveOption;
  sqlite3_result_int(ctx, QRegularExpression(re, opts).match(text).hasMatch() ? 1 : 0);
}

// is.null / is.true / is.false / is.unknown
void sqlIs(sqlite3_context* ctx, int, sqlite3_value** argv) {
  // Returns 0 or 1 and never null, unlike pg_cmp, so NOT around it is a true complement:
  // `not.is.null` finds the rows that have a value. A field of another type is neither true nor
  // false.
  auto v = argJson(argv[0]);
  const QString what = argText(argv[1]);
  const bool isNull = !v || v->is_null();
  bool r = false;
  if (what == QLatin1String("null") || what == QLatin1String("unknown")) r = isNull;
  else if (what == QLatin1String("true")) r = v && v->is_boolean() && v->get<bool>();
  else if (what == QLatin1String("false")) r = v && v->is_boolean() && !v->get<bool>();
  sqlite3_result_int(ctx, r ? 1 : 0);
}

// ---- query text ----------------------------------------------------------

QString decodeComponent(QString s) {
  // The plus signs have to be replaced before the percent codes are decoded, because `%2B` stands
  // for a real plus. `a+b%2Bc` becomes `a b+c`; in the other order the second plus would turn into
  // a blank as well.
  s.replace(QLatin1Char('+'), QLatin1Char(' '));
  return QUrl::fromPercentEncoding(s.toUtf8());
}

// Works on decoded text, where `%0A` is already a line feed, so an encoded control character is
// found like a plain one.
bool hasControlCharacter(const QString& text) {
  for (const QChar c : text)
    if (c.unicode() < 0x20 || c.unicode() == 0x7f) return true;
  return false;
}

// Keeps the order and the repetitions of the parameters. That is what makes a range possible:
// `day=gte.3&day=lt.9` yields two conditions on the same column, and handleTable joins both with
// AND.
QList<QPair<QString, QString>> parseQueryText(const QString& raw) {
  QList<QPair<QString, QString>> out;
  for (const QString& part : raw.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
    // Splits at the first equals sign only, so a value may hold further ones. A part without one
    // becomes a key with an empty value.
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

// Splits at commas outside parentheses and double quotes.
QStringList splitTopLevel(const QString& s) {
  // `a.eq.1,or(b.eq.2,c.eq.3)` gives two parts, since the second comma lies inside parentheses.
  // The parts keep their quotes and escapes; unquote removes those later.
  QStringList out;
  QString cur;
  int depth = 0;
  bool quoted = false;
  for (int i = 0; i < s.size(); ++i) {
    const QChar c = s[i];
    if (quoted) {
      cur += c;
      // Inside quotes a backslash takes the next character along, so `\"` does not end the quoted
      // text and a comma after it is not taken for a separator.
      if (c == QLatin1Char('\\') && i + 1 < s.size()) cur += s[++i];
      else if (c == QLatin1Char('"')) quoted = false;
      continue;
    }
    if (c == QLatin1Char('"')) quoted = true;
    else if (c == QLatin1Char('(')) ++depth;
    else if (c == QLatin1Char(')')) --depth;
    // Tested at each step and not just at the end: in `)(` the counts cancel out, yet the first
    // parenthesis closes nothing.
    if (depth < 0) throw parseError(QStringLiteral("unbalanced parentheses"));
    if (c == QLatin1Char(',') && depth == 0) {
      out << cur;
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (quoted || depth != 0) throw parseError(QStringLiteral("unbalanced parentheses or quotes"));
  // The last part is added even when it is empty. An empty text thus gives one empty part, which
  // is why callers with a list that may be empty test for that beforehand.
  out << cur;
  return out;
}

// Quotes let a value hold commas and parentheses. `"a\"b"` gives `a"b`, with the backslash dropped
// and the character after it kept. A text that is not quoted at both ends is returned unchanged.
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

// The parameters stand in the order of the question marks in `sql`; the whole compilation rests on
// that. add() appends text and values together, so parts have to be added from left to right, and
// text put in by hand between them must not hold a question mark unless its value is added too.
struct SqlPart {
  QString sql;
  std::vector<SqlValue> params;
  int terms = 0;  // filter terms it holds (an `in` list counts each value)
  void add(const SqlPart& o) {
    sql += o.sql;
    params.insert(params.end(), o.params.begin(), o.params.end());
    terms += o.terms;
  }
};

// Bounds of one request's query: far above what the application sends
// (its id lists come in chunks of a few hundred), and below what SQLite
// takes in one statement.
constexpr int kMaxFilterTerms = 1000;
constexpr int kMaxOrderTerms = 100;

// Joins conditions with AND / OR as a balanced tree: SQLite limits the depth
// of an expression, and a flat chain of n terms is n deep.
SqlPart joinBalanced(const std::vector<SqlPart>& parts, const QString& op, std::size_t from, std::size_t to) {
  // Needs at least one part, because an empty range would split into itself without end; the
  // overload below handles that case. Five parts are split into 2 and 3, and the 3 into 1 and 2,
  // which gives a depth of 3 where a chain would have 4.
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

// `empty` is the neutral condition for the operator: true for AND, so no filters means all rows,
// and false for OR, so an empty list matches nothing.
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
  // Each of these is bound even when it is null, because the statement is fixed before the type of
  // the stored value is known. The CASE in the statement picks the form that fits each row.
  SqlValue asBool = nullptr, asNumber = nullptr, asInstant = nullptr, asJson = nullptr;
  if (const auto b = boolText(filter)) asBool = *b ? QStringLiteral("true") : QStringLiteral("false");
  bool ok = false;
  trimmed.toLongLong(&ok);
  // An integer goes on as its own text, so that PostgreSQL reads every digit. A fraction passes
  // through a double and is written with 17 digits, which is enough to give the same double again.
  // Infinity and not-a-number leave the number form empty.
  if (ok) {
    asNumber = trimmed;
  } else {
    const double v = trimmed.toDouble(&ok);
    if (ok && std::isfinite(v)) asNumber = QString::number(v, 'g', 17);
  }
  if (const auto us = instantOf(filter)) asInstant = timestampText(*us);
  // Limited to objects and lists. Texts such as `5` or `true` are JSON as well, but they have
  // their own forms above, and the last branch of the statement is reached only by objects and
  // lists.
  if (const auto j = parseJsonText(filter); j && (j->is_object() || j->is_array())) asJson = jsonText(*j);
  // With the filter `12` and the relation `=`, a stored 12 gives sign(0) and matches, a stored 13
  // gives 1 and does not. A stored boolean finds no boolean form of `12` and ends in
  // tolvane_bad_input. The text branch compares in the "C" collation, so that the result does not
  // depend on the database's locale.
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
  // This order has to follow the question marks exactly: three for booleans, three for numbers,
  // three for instants, two for plain texts, one for JSON. The column comes last, because the
  // inner SELECT that reads the field stands at the end of the statement. A change to the CASE
  // needs the same change here.
  return SqlPart{sql,
                 {asBool, filter, asBool, asNumber, filter, asNumber, asInstant, asInstant, asInstant, filter, filter,
                  asJson, column},
                 1};
}

// Applied to column names from filters, order and select before they are used. The refusal is a
// 400 that quotes the name.
void requireColumn(const QString& column) {
  if (!isIdentifier(column))
    throw parseError(QStringLiteral("\"failed to parse filter (%1)\"").arg(column),
                     QStringLiteral("unexpected column name"));
}

// One condition "op.value" (optionally "not.op.value") on a column.
SqlPart compileCondition(SqlDialect d, const QString& column, const QString& opValue) {
  requireColumn(column);
  QString rest = opValue;
  bool negate = false;
  // The negation belongs to the condition here, as in `age=not.eq.5`. Only one is taken off: in
  // `not.not.eq.5` the second `not` is read as an operator and refused as unknown.
  if (rest.startsWith(QLatin1String("not."))) {
    negate = true;
    rest = rest.mid(4);
  }
  // Splits at the first dot, so the value may hold more of them: `eq.1.5` is the operator `eq`
  // with the value `1.5`.
  const int dot = rest.indexOf(QLatin1Char('.'));
  if (dot < 0) throw parseError(QStringLiteral("\"failed to parse filter (%1)\"").arg(opValue));
  const QString op = rest.left(dot);
  const QString value = rest.mid(dot + 1);
  SqlPart p;
  // The row's id is also the table's integer key: comparisons with integer
  // values go to the key itself, so keyset pages by id use the index
  // instead of reading every row's JSON.
  if (column == QLatin1String("id")) {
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
    // Stays empty when a value is no integer or the operator is another one, and the general path
    // below takes over. `id=in.(3,5,9)` becomes `id IN (?,?,?)` with three terms, while
    // `id=eq.abc` goes to the JSON comparison, which reports the wrong type.
    std::optional<SqlPart> fast;
    if (const auto rel = relations.constFind(op); rel != relations.constEnd()) {
      if (const auto v = integer(unquote(value))) fast = SqlPart{QStringLiteral("id %1 ?").arg(*rel), {*v}, 1};
    } else if (op == QLatin1String("in") && value.startsWith(QLatin1Char('(')) && value.endsWith(QLatin1Char(')'))) {
      const QString inner = value.mid(1, value.size() - 2);
      SqlPart in;
      QStringList marks;
      // An empty list is left to the general path, which has the condition for "no row"; here it
      // would give an `IN ()` without values.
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
    if (fast) {
      // The key is never null, so NOT gives the exact complement and needs no care for missing
      // values.
      if (negate) fast->sql = QStringLiteral("NOT (") + fast->sql + QStringLiteral(")");
      return *fast;
    }
  }
  // updated_at is also an indexed column of the row table. The stored value
  // is always the server's fixed-width UTC text, whose text order is its time
  // order, so a filter value brought to that same form compares by text
  // exactly as the JSON comparison compares instants. Values that are no
  // timestamp keep the JSON comparison.
  if (column == QLatin1String("updated_at")) {
    // `neq` has no entry here and goes to the JSON comparison, as do `in` and `is`.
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
        // In SQLite text sorts before blobs, so `< x''` holds exactly for the rows that have a
        // stamp. The test uses the same expression as the index, which lets the index serve both
        // halves of the condition. The NOT stands inside the AND; outside, it would bring back the
        // rows without a stamp.
        return SqlPart{QStringLiteral("(%1 < x'' AND %2)").arg(key, negate ? QStringLiteral("NOT (") + cond + QLatin1Char(')') : cond),
                       {*stored}, 1};
      }
    }
  }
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
    // The words are taken without regard to case and lowered before they are bound, because pg_is
    // and the jsonb cast compare them in lower case.
    const QString v = value.toLower();
    if (v != QLatin1String("null") && v != QLatin1String("true") && v != QLatin1String("false") &&
        v != QLatin1String("unknown"))
      throw parseError(QStringLiteral("\"failed to parse filter (%1)\"").arg(opValue));
    if (d == SqlDialect::Postgres) {
      // coalesce gives the missing field a definite answer, true for null and false for the
      // booleans, so that negation works as it does with pg_is. The null variant has one question
      // mark and the other two, hence the second parameter only for the latter.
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
    // Without the test for emptiness, splitTopLevel would give one empty item and `in.()` would
    // look for an empty text. So `in.()` matches nothing, and `not.in.()` matches each row the
    // caller may see.
    const QStringList items = inner.isEmpty() ? QStringList() : splitTopLevel(inner);
    std::vector<SqlPart> parts;
    // Each value gets its own comparison instead of one SQL IN, because the type of the stored
    // value decides how the filter text is read. The terms add up in joinBalanced, so 200 values
    // count as 200.
    for (const QString& item : items)
      parts.push_back(jsonCompare(d, column, unquote(item.trimmed()), QStringLiteral("=")));
    p = joinBalanced(parts, QStringLiteral("OR"), QLatin1String(kNone));
    p.sql = QStringLiteral("(") + p.sql + QLatin1Char(')');
  } else {
    throw parseError(QStringLiteral("\"failed to parse filter (%1)\"").arg(opValue),
                     QStringLiteral("unknown operator %1").arg(op));
  }
  // NOT around a null result stays null, so rows without the field remain outside a negated
  // comparison too.
  if (negate) p.sql = QStringLiteral("NOT (") + p.sql + QStringLiteral(")");
  // `like`, `is` and an empty `in` list set no count of their own, and they count as one term
  // towards the limit.
  p.terms = std::max(p.terms, 1);
  return p;
}

// Declared ahead because the two functions call each other: a logic tree holds elements, and an
// element may be another tree.
SqlPart compileLogic(SqlDialect d, const QString& op, const QString& inner, bool negate, int depth);

// An element of a logic tree: "col.op.value", "and(...)", "or(...)", "not.and(...)".
SqlPart compileElement(SqlDialect d, const QString& element, int depth) {
  QString e = element.trimmed();
  bool negate = false;
  // Only a negated group is handled here. A negated condition such as `age.not.eq.5` carries its
  // `not` after the column name and is left to compileCondition.
  if (e.startsWith(QLatin1String("not.and(")) || e.startsWith(QLatin1String("not.or("))) {
    negate = true;
    e = e.mid(4);
  }
  for (const char* op : {"and", "or"}) {
    const QString head = QLatin1String(op) + QLatin1Char('(');
    if (e.startsWith(head) && e.endsWith(QLatin1Char(')')))
      return compileLogic(d, QLatin1String(op), e.mid(head.size(), e.size() - head.size() - 1), negate, depth + 1);
  }
  // A dot at position 0 would mean an empty column name, so that is refused together with an
  // element that has no dot.
  const int dot = e.indexOf(QLatin1Char('.'));
  if (dot <= 0) throw parseError(QStringLiteral("\"failed to parse logic tree (%1)\"").arg(element));
  return compileCondition(d, e.left(dot), e.mid(dot + 1));
}

SqlPart compileLogic(SqlDialect d, const QString& op, const QString& inner, bool negate, int depth) {
  // handleTable starts with 0 and each nested group adds one, so 17 levels pass. The limit bounds
  // the recursion here as well as the nesting of the resulting SQL.
  if (depth > 16) throw parseError(QStringLiteral("logic tree too deep"));
  std::vector<SqlPart> parts;
  for (const QString& element : splitTopLevel(inner)) parts.push_back(compileElement(d, element, depth));
  // `or=(a.eq.1,b.eq.2)` becomes `((… OR …))`. The parentheses added below matter for a group of
  // one element, where joinBalanced adds none and a NOT would otherwise bind to the first part
  // alone.
  SqlPart out = joinBalanced(parts, op == QLatin1String("or") ? QStringLiteral("OR") : QStringLiteral("AND"),
                             QLatin1String(op == QLatin1String("or") ? kNone : kAll));
  out.sql = QStringLiteral("(") + out.sql + QStringLiteral(")");
  if (negate) out.sql = QStringLiteral("NOT ") + out.sql;
  return out;
}

// Gives the text after ORDER BY and its parameters, which have to be bound after those of the
// WHERE. The readers append `id` themselves, so an empty result here is still a complete order.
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
    // The words after the column may come in either order, and a later one replaces an earlier one
    // of its kind.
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
    // Without a word about nulls the direction decides: `day.desc` puts them first, `day.asc`
    // last. `day.desc.nullslast` overrides that.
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
      // The term above names the column five times: once for the null test, three times in the
      // CASE and once as text. The number of parameters has to follow if the term changes.
      for (int i = 0; i < 5; ++i) out.params.push_back(column);
      continue;
    }
    if (column == QLatin1String("updated_at")) {
      // The column holds the same text as data ->> '$.updated_at'. In the
      // index key rows without a stamp sort last ascending and first
      // descending, PostgreSQL's defaults; the other null placements need
      // a leading term (and a sort).
      const QString key = QLatin1String(kStampKey) + (desc ? QStringLiteral(" DESC") : QStringLiteral(" ASC"));
      // The two sides agree in the default cases, ascending with nulls last and descending with
      // nulls first; then the key alone gives the order and the index can serve it.
      if (nf == desc) terms << key;
      else terms << (nf ? QStringLiteral("(updated_at IS NULL) DESC, ") : QStringLiteral("(updated_at IS NULL) ASC, ")) + key;
      continue;
    }
    // The null test sorts first, as 0 or 1: descending it puts the rows without a value in front,
    // ascending behind. It binds the path twice, once for the test and once for the value.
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
  // Runs over the whole list before `*` is looked at, so `*,patient(name)` is refused and not read
  // as "all columns".
  for (const QString& item : items)
    if (item.contains(QLatin1Char('(')))
      throw ApiError{400, QStringLiteral("PGRST200"),
                     QStringLiteral("Could not find a relationship in the schema cache"),
                     Json(toStd(QStringLiteral("Embedded resources are not available: %1").arg(item.trimmed())))};
  for (QString item : items) {
    item = item.trimmed();
    // One `*` anywhere in the list means all columns, and the names already collected are dropped.
    if (item == QLatin1String("*")) return std::nullopt;
    if (item.contains(QLatin1Char(':'))) item = item.section(QLatin1Char(':'), -1);
    requireColumn(item);
    cols << item;
  }
  return cols;
}

// Rows have no fixed set of columns in the JSON, so a column that was asked for and is not there
// appears as null instead of being left out.
Json project(const Json& row, const std::optional<QStringList>& cols) {
  if (!cols) return row;
  Json out = Json::object();
  for (const QString& c : *cols) {
    const std::string k = toStd(c);
    out[k] = row.contains(k) ? row[k] : Json(nullptr);
  }
  return out;
}

// The first header of that name wins. An absent header and an empty one look the same to the
// caller.
QByteArray headerValue(const HeaderList& headers, const char* name) {
  for (const auto& [k, v] : headers)
    if (k.compare(name, Qt::CaseInsensitive) == 0) return v;
  return {};
}

// Collects from several Prefer headers as well as from one with commas, so `return=representation,
// count=exact` gives two entries. Callers compare them as whole texts, with regard to case.
QStringList preferences(const HeaderList& headers) {
  QStringList out;
  for (const auto& [k, v] : headers)
    if (k.compare("prefer", Qt::CaseInsensitive) == 0)
      for (const QString& p : QString::fromUtf8(v).split(QLatin1Char(','), Qt::SkipEmptyParts))
        out << p.trimmed();
  return out;
}

QByteArray jsonBytes(const Json& j) { return jsonText(j).toUtf8(); }

// For error messages: a string appears without its JSON quotes, as PostgreSQL writes keys.
QString sqlValueText(const Json& v) { return v.is_string() ? fromStd(v.get<std::string>()) : jsonValueText(v); }

// Tells the client nothing about the cause; the callers write that to the log first.
ApiError internalError() {
  return ApiError{500, QStringLiteral("XX000"), QStringLiteral("internal server error")};
}

// A database error as the client sees it: the known kinds mapped, SQLite's
// own text (which names tables and internals) only in the log.
HttpReply sqlErrorReply(const SqlError& e) {
  const QString msg = QString::fromUtf8(e.what());
  // Data errors carry their SQLSTATE in front (22P02: the filter's value).
  static const QRegularExpression dataError(QStringLiteral("^22[0-9A-Z]{3}:"));
  // The first five characters are the code and the sixth is the colon: `22P02:invalid input …`
  // gives the code `22P02` and the message from position 6 on.
  if (dataError.match(msg).hasMatch())
    return HttpReply{400, {}, jsonBytes(ApiError{400, msg.left(5), msg.mid(6)}.body())};
  // The low byte holds SQLite's primary code. An extended one such as SQLITE_BUSY_SNAPSHOT (517)
  // gives 5 this way, which is SQLITE_BUSY, and the client is told to try again.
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

// ---- per-request state -----------------------------------------------------

struct Engine::Ctx {
  // The caller decides what is allowed; the actor beside it supplies the names written to the
  // history and takes no part in the checks in this class.
  Caller caller;
  Actor actor;
  QByteArray method;
  QString path;
  QList<QPair<QString, QString>> query;
  HeaderList headers;
  QByteArray body;
  std::optional<bool> admin;
  // The service skips the checks of practice, ownership, rights and table rules. Foreign keys,
  // unique keys and the parent of a child row are still checked for it.
  bool isService() const { return caller.role == Caller::Role::Service; }
};

Engine::Engine(SqlDb& db) : db_(db) {}

void Engine::createSchema() {
  // PostgreSQL's tables are created as a whole, versioned (PgSchema.h), and
  // its filters use the server's own operators.
  if (!db_.isSqlite()) return;
  // The functions belong to the open connection and not to the data file, so they have to be
  // registered again each time the file is opened. Their names and numbers of arguments are the
  // ones written by jsonCompare and compileCondition. "Deterministic" tells SQLite that equal
  // arguments give equal results.
  sqlite3_create_function_v2(db_.handle(), "pg_cmp", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                             sqlCompare, nullptr, nullptr, nullptr);
  sqlite3_create_function_v2(db_.handle(), "pg_like", 3, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                             sqlLike, nullptr, nullptr, nullptr);
  sqlite3_create_function_v2(db_.handle(), "pg_is", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, sqlIs,
                             nullptr, nullptr, nullptr);
  // The tables and their indexes in one transaction: each statement on its
  // own was a commit of its own (the schema's pages written, encrypted and
  // locked again each time), which was half of a test's start of a server.
  SqlTransaction tx(db_);
  // Holds one row for each table that has had an id taken, with the highest id so far; nextId
  // reads and raises it.
  db_.exec("CREATE TABLE IF NOT EXISTS id_sequence (name TEXT PRIMARY KEY, value INTEGER NOT NULL)");
  for (const auto& t : tableDescriptions()) {
    // Table names come from the constant descriptions only.
    const QString table = rowTable(t.name);
    // `office` repeats the practice of the row outside the JSON, so that visibility is a plain
    // indexed comparison. It is null for rows that belong to no practice. insertRow and updateRow
    // have to write it together with `data`, since nothing derives it.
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
  // Runs at each start, after the span columns are sure to exist.
  db_.exec(appointmentSpanIndexes().toUtf8().constData());
}

QString Engine::nextStamp() {
  qint64 now = nowMicros();
  // Stamps rise strictly, even when two fall into one microsecond or the clock is set back: with a
  // last stamp of 1000 and a clock at 998, the next one is 1001. Two changes of a row can so be
  // told apart by their stamps.
  if (now <= lastStamp_) now = lastStamp_ + 1;
  if (!db_.isSqlite()) {
    // Several processes (on several machines, with their clocks a little
    // apart) stamp rows: the stamps follow the database's one count, which
    // write transactions take in turn, so that a later commit never bears
    // an earlier stamp and a client's "changed since" misses nothing.
    auto st = db_.prepare(QStringLiteral("UPDATE stamp_clock SET last = greatest(last + 1, ?) WHERE id = 1 RETURNING last"));
    // With a count of 500 and a clock at 480 the statement returns 501; with a clock at 900 it
    // returns 900. The updated row stays locked until the transaction ends, which is what makes
    // writers take turns.
    st.bind(1, now);
    if (st.step()) now = st.int64(0);
  }
  lastStamp_ = now;
  return timestampText(now);
}

// Gives a new id, or records the one the client named, and raises the count in the same
// transaction. If that is not committed, the count is not raised either, and the id may be given
// again.
qint64 Engine::nextId(const QString& table, std::optional<qint64> explicitId) {
  auto st = db_.prepare(QStringLiteral("SELECT value FROM id_sequence WHERE name = ?"));
  st.bind(1, table);
  qint64 current = 0;
  if (st.step()) current = st.int64(0);
  if (current == std::numeric_limits<qint64>::max()) {
    // A data file from before client ids were bounded: count on from the
    // ids in the lower half of the range instead of wrapping.
    auto top = db_.prepare(QStringLiteral("SELECT coalesce(max(id), 0) FROM %1 WHERE id <= ?").arg(rowTable(table)));
    top.bind(1, std::numeric_limits<qint64>::max() / 2);
    top.step();
    current = top.int64(0);
  }
  // Client ids are at most kMaxClientId, so the sequence never reaches the
  // end of the range by them; counting up one by one it never will.
  qint64 id = explicitId ? *explicitId : current + 1;
  if (!explicitId) {
    // Stored ids above the count (from such a file) are stepped over.
    auto taken = [&](qint64 candidate) {
      auto st = db_.prepare(QStringLiteral("SELECT 1 FROM %1 WHERE id = ?").arg(rowTable(table)));
      st.bind(1, candidate);
      return st.step();
    };
    while (taken(id)) ++id;
  }
  auto up = db_.prepare(QStringLiteral(
      "INSERT INTO id_sequence (name, value) VALUES (?, ?) ON CONFLICT(name) DO UPDATE SET value = excluded.value"));
  // A client's id moves the count only upwards: with the count at 40, the id 100 makes the next
  // one 101, while the id 7 leaves the count at 40. The first id of a table inserts the row, later
  // ones update it.
  up.bindAll({table, std::max(current, id)});
  up.run();
  return id;
}

void Engine::flushEvents() {
  // The queue is emptied before the first listener runs, so that an event queued by a listener
  // goes to the next flush and does not change the list being walked. clear() is needed because a
  // moved-from container is not promised to be empty.
  auto events = std::move(pending_);
  pending_.clear();
  // Without a listener the events are dropped, not kept for later.
  if (!onChange) return;
  for (const auto& e : events) onChange(e);
}

// Reads the role from the stored profile at each call, so a change of role counts from the next
// check on, without a new sign-in. The profile has to lie in the caller's own practice.
bool Engine::isAdmin(const Caller& caller) {
  if (caller.role == Caller::Role::Service) return true;
  if (caller.role != Caller::Role::User || !caller.officeId) return false;
  auto st = db_.prepare(QStringLiteral(
      "SELECT data ->> '$.role' FROM r_user_profile WHERE office = ? AND data ->> '$.uuid' = ?"));
  st.bindAll({*caller.officeId, caller.userId});
  // The role is compared without regard to case and blanks; a missing profile means no
  // administrator.
  return st.step() && st.text(0).trimmed().toLower() == QLatin1String("admin");
}

// ---- visibility and checks ---------------------------------------------------

namespace {

// The update leaves the column empty (absent or null).
bool isClearedColumn(const Json& row, const QString& column) {
  const std::string key = column.toStdString();
  return !row.contains(key) || row[key].is_null();
}

// The condition limiting rows to what the caller may see.
SqlPart visibility(const Caller& caller, const TableDesc& t) {
  // The order of these tests is the policy. The service sees everything; inbox and insert-only
  // tables are closed to all others before openness is considered; public tables come before the
  // anonymous caller is turned away; shared tables need an account but no practice. What remains
  // is limited by the `office` column.
  if (caller.role == Caller::Role::Service) return {QLatin1String(kAll), {}};
  if (t.ownership == Ownership::Inbox || t.userInsertOnly) return {QLatin1String(kNone), {}};
  if (t.ownership == Ownership::Public) return {QLatin1String(kAll), {}};
  if (caller.role == Caller::Role::Anon) return {QLatin1String(kNone), {}};
  if (t.ownership == Ownership::Shared) return {QLatin1String(kAll), {}};
  if (!caller.officeId) return {QLatin1String(kNone), {}};
  return {QStringLiteral("office = ?"), {*caller.officeId}};
}

}  // namespace

// Derives the practice from the content of a row and not from the caller, so checkWrite can
// compare the two. Nothing means that the row belongs to no practice or that the practice cannot
// be found.
std::optional<qint64> Engine::officeOfRow(const TableDesc& t, const Json& row) {
  auto intOf = [](const Json& v) { return integerOf(v); };
  switch (t.ownership) {
    case Ownership::Office:
      return row.contains("id") ? intOf(row["id"]) : std::nullopt;
    case Ownership::Practice:
    case Ownership::Audit:
    case Ownership::Inbox:
      return row.contains("office_id") ? intOf(row["office_id"]) : std::nullopt;
    // A child row takes the practice of its parent, read from the parent's stored row. The parent
    // therefore has to exist before the child is written, and a missing parent gives nothing.
    case Ownership::Child: {
      const std::string pc = toStd(t.parentColumn);
      const auto parent = row.contains(pc) ? integerOf(row[pc]) : std::nullopt;
      if (!parent) return std::nullopt;
      auto st = db_.prepare(QStringLiteral("SELECT office FROM %1 WHERE id = ?").arg(rowTable(t.parentTable)));
      st.bind(1, *parent);
      if (!st.step() || st.isNull(0)) return std::nullopt;
      return st.int64(0);
    }
    case Ownership::Shared:
    case Ownership::Public:
      return std::nullopt;
  }
  return std::nullopt;
}

// The rows are JSON, so the database cannot enforce these references; this lookup does it before
// each insert and update. An absent or null reference passes.
void Engine::checkForeignKeys(const TableDesc& t, const Json& row, std::optional<qint64> office) {
  for (const auto& fk : t.foreignKeys) {
    const std::string c = toStd(fk.column);
    if (!row.contains(c) || row[c].is_null()) continue;
    const TableDesc* ref = findTable(fk.table);
    bool found = false;
    // A value that is no integer leaves `found` false and is reported like a reference to a
    // missing row.
    if (const auto refId = integerOf(row[c])) {
      // A reference reaches only rows of the same practice.
      QString sql = QStringLiteral("SELECT 1 FROM %1 WHERE id = ?").arg(rowTable(fk.table));
      std::vector<SqlValue> params{*refId};
      if (ref && ref->ownership != Ownership::Shared && ref->ownership != Ownership::Public) {
        // An ordinary `=` is not true for null on both sides. These operators treat two nulls as
        // equal, so a row without a practice can refer to another row without one.
        sql += db_.isSqlite() ? QStringLiteral(" AND office IS ?") : QStringLiteral(" AND office IS NOT DISTINCT FROM ?");
        params.push_back(office ? SqlValue(*office) : SqlValue(nullptr));
      }
      auto st = db_.prepare(sql);
      st.bindAll(params);
      found = st.step();
    }
    if (!found)
      throw ApiError{409, QStringLiteral("23503"),
                     QStringLiteral("insert or update on table \"%1\" violates foreign key constraint \"%1_%2_fkey\"")
                         .arg(t.name, fk.column),
                     Json(toStd(QStringLiteral("Key (%1)=(%2) is not present in table \"%3\".")
                                    .arg(fk.column, sqlValueText(row[c]), fk.table)))};
  }
}

// Compares with the stored rows of the whole table and not only those of the practice, so a key
// that is meant for one practice has to name `office_id` itself.
void Engine::checkUnique(const TableDesc& t, const Json& row) {
  // On an update this leaves out the row's own stored state, which would otherwise collide with
  // itself. On an insert without a client's id, insertRow has put a value here that keeps the
  // comparison valid.
  const qint64 id = row["id"].get<qint64>();
  for (const QStringList& key : t.uniqueKeys) {
    QString sql = QStringLiteral("SELECT 1 FROM %1 WHERE id <> ?").arg(rowTable(t.name));
    std::vector<SqlValue> params{id};
    QStringList values;
    bool anyNull = false;
    for (const QString& c : key) {
      const std::string k = toStd(c);
      // A key with a null part collides with nothing, as in PostgreSQL, so several rows may leave
      // such a column empty.
      if (!row.contains(k) || row[k].is_null()) {
        anyNull = true;
        break;
      }
      sql += QStringLiteral(" AND ") + jsonEquals(db_.dialect());
      params.push_back(jsonPath(db_.dialect(), c));
      params.push_back(jsonText(row[k]));
      values << sqlValueText(row[k]);
    }
    if (anyNull) continue;
    auto st = db_.prepare(sql);
    st.bindAll(params);
    if (st.step())
      throw ApiError{409, QStringLiteral("23505"),
                     QStringLiteral("duplicate key value violates unique constraint \"%1_%2_key\"")
                         .arg(t.name, key.join(QLatin1Char('_'))),
                     Json(toStd(QStringLiteral("Key (%1)=(%2) already exists.")
                                    .arg(key.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")))))};
  }
}

// Checks a new row state against the policy; gives the practice it belongs to.
void Engine::checkWrite(Ctx& ctx, const TableDesc& t, const Json* old, const Json& row, qint64* officeOut) {
  const Caller& c = ctx.caller;
  // Taken from the new state of the row. On an update that changes `office_id` or the parent, this
  // is the practice the row would move to, and the comparison with the caller's practice below
  // refuses that for a member.
  std::optional<qint64> office = officeOfRow(t, row);
  if (t.ownership == Ownership::Child) {
    // A child row carrying `office_id` must agree with its parent's practice.
    if (row.contains("office_id") && !row["office_id"].is_null() &&
        (!office || !row["office_id"].is_number_integer() || row["office_id"].get<qint64>() != *office)) {
      // The service may store a child with an `office_id` when the parent yields no practice to
      // compare with. If the parent has one, a disagreement is refused for the service too.
      if (!ctx.isService() || office) throw rlsError(t.name);
    }
  }
  // Returns early: an inbox row has its own short set of checks and passes neither the foreign
  // keys nor the unique keys and rights below.
  if (!ctx.isService() && t.ownership == Ownership::Inbox) {
    checkInboxRow(c, t, old, row);
    *officeOut = office.value_or(0);
    return;
  }
  if (!ctx.isService()) {
    // The order goes from coarse to fine: the account, the kind of table, the practice, the owner
    // of the row, and then single columns. The first refusal is the one the client sees.
    if (c.role != Caller::Role::User) throw permissionError(c, t.name);
    if (old && t.userInsertOnly) throw permissionError(c, t.name);
    if (t.ownership == Ownership::Shared || t.ownership == Ownership::Public || t.ownership == Ownership::Audit)
      throw permissionError(c, t.name);
    if (!c.officeId || !office || *office != *c.officeId) throw rlsError(t.name);
    checkRowOwner(ctx, t, old, &row);
    for (const auto& rule : columnRules()) {
      if (rule.table != t.name) continue;
      const std::string k = toStd(rule.column);
      // Missing and null count as the same value, so a client that sends back a whole row with
      // nulls for empty columns does not touch a restricted column by that.
      const Json before = old && old->contains(k) ? (*old)[k] : Json(nullptr);
      const Json after = row.contains(k) ? row[k] : Json(nullptr);
      if (before == after) continue;
      if (!mayWriteColumn(ctx, rule, old, row))
        throw ApiError{403, QStringLiteral("42501"),
                       QStringLiteral("permission denied for column %1 of table %2").arg(rule.column, t.name)};
    }
  }
  // In practice this speaks to the service. A member's row without a parent has no practice and
  // was refused further up.
  if (t.ownership == Ownership::Child) {
    const std::string pc = toStd(t.parentColumn);
    if (!row.contains(pc) || row[pc].is_null())
      throw ApiError{400, QStringLiteral("23502"),
                     QStringLiteral("null value in column \"%1\" of relation \"%2\" violates not-null constraint")
                         .arg(t.parentColumn, t.name)};
  }
  // Rights and table rules come after the keys, so they can rely on references that exist and lie
  // in the right practice.
  checkForeignKeys(t, row, office);
  checkUnique(t, row);
  if (!ctx.isService()) {
    checkRights(ctx, t, old, &row, office.value_or(0));
    checkTableRules(ctx, t, old, &row, office.value_or(0));
  }
  *officeOut = office.value_or(0);
}

namespace {

// The help goes into `hint` and not into `details`, which stays null.
ApiError rightError(const QString& right, const QString& what) {
  return ApiError{403, QStringLiteral("42501"),
                  QStringLiteral("permission denied: the role lacks %1 to %2").arg(right, what),
                  nullptr, Json(toStd(QStringLiteral("An administrator grants it in the practice's role rights.")))};
}

const char* operationWord(RightOperation op) {
  switch (op) {
    case RightOperation::Read: return "read";
    case RightOperation::Insert: return "insert into";
    case RightOperation::Update: return "update";
    case RightOperation::Delete: return "delete from";
    case RightOperation::Call: return "call";
  }
  return "";
}

}  // namespace

// Looks up which rights the operation needs. The rules add up: each one that applies has to be
// met, by the role or by ownRowFreesRight. A table without a rule for the operation asks for
// nothing here.
void Engine::checkRights(Ctx& ctx, const TableDesc& t, const Json* old, const Json* row, qint64 office) {
  if (ctx.isService()) return;
  // The two pointers tell the operation: no old row is an insert, no new row a delete, both an
  // update.
  const RightOperation op = !old ? RightOperation::Insert : !row ? RightOperation::Delete : RightOperation::Update;
  QStringList changed;  // the columns an update changes (the server's stamp aside)
  QStringList named;    // columns named by the table's Update rows
  if (op == RightOperation::Update) {
    // Runs over the old and the new row so that a column found in only one of them is compared
    // too, with null for the missing side. An update that leaves the values as they are collects
    // nothing and so needs no right.
    auto collect = [&](const Json& from) {
      for (auto it = from.begin(); it != from.end(); ++it) {
        const QString key = fromStd(it.key());
        if (key == QLatin1String("updated_at") || changed.contains(key) || isRightFreeColumn(t.name, key)) continue;
        const Json a = old->contains(it.key()) ? (*old)[it.key()] : Json(nullptr);
        const Json b = row->contains(it.key()) ? (*row)[it.key()] : Json(nullptr);
        if (a != b) changed << key;
      }
    };
    collect(*old);
    collect(*row);
    for (const RightRule& rule : rightRules())
      if (rule.target == t.name && rule.operation == op) named += rule.columns;
  }
  for (const RightRule& rule : rightRules()) {
    if (rule.target != t.name || rule.operation != op) continue;
    if (op == RightOperation::Update) {
      bool applies = false;
      // A rule without columns covers what no other update rule of the table names. With one rule
      // for `status` and one without columns, a change of `status` needs the first right only and
      // a change of `note` the second. A rule with onlyWhenCleared applies when the new value is
      // empty.
      for (const QString& c : changed)
        if (rule.columns.isEmpty() ? !named.contains(c) : rule.columns.contains(c))
          applies = applies || !rule.onlyWhenCleared || isClearedColumn(*row, c);
      if (!applies) continue;
    }
    if (!holdsRoleRight(db_, ctx.caller, office, rule.right) &&
        !ownRowFreesRight(db_, ctx.caller, t.name, office, old, row, changed, rule))
      throw rightError(rule.right, QStringLiteral("%1 %2").arg(QLatin1String(operationWord(op)), t.name));
  }
}

// One missing read right hides the whole table. handleTable turns that into a condition that finds
// no rows, so the caller gets an empty list and no refusal.
bool Engine::mayReadTable(const Caller& caller, const QString& table, qint64 officeId) {
  if (caller.role == Caller::Role::Service) return true;
  for (const RightRule& rule : rightRules())
    if (rule.target == table && rule.operation == RightOperation::Read &&
        !holdsRoleRight(db_, caller, officeId, rule.right))
      return false;
  return true;
}

// The target has the form `rpc/name`, and the message shows the part after the slash. A function
// without a rule passes, and its own code decides who may call it.
void Engine::checkCallRight(const Caller& caller, const QString& target) {
  if (caller.role == Caller::Role::Service) return;
  for (const RightRule& rule : rightRules())
    if (rule.target == target && rule.operation == RightOperation::Call &&
        !holdsRoleRight(db_, caller, caller.officeId.value_or(0), rule.right))
      throw rightError(rule.right, QStringLiteral("call %1").arg(target.section(QLatin1Char('/'), 1)));
}

// Several rules may name the same table and run in the order of the list. Each gets both states as
// pointers, with null for the state that does not exist; the cases that need a new row test for
// it.
void Engine::checkTableRules(Ctx& ctx, const TableDesc& t, const Json* old, const Json* row, qint64 office) {
  if (ctx.isService()) return;
  for (const TableRule& rule : tableRules()) {
    if (rule.table != t.name) continue;
    switch (rule.kind) {
      case TableRuleKind::AppointmentTimeRight:
        checkAppointmentTimeRight(db_, ctx.caller, office, old, row);
        break;
      case TableRuleKind::AppointmentOverlap:
        if (row) checkAppointmentOverlaps(db_, office, old, *row);
        break;
      // The administrator test is passed as a function, so the profile is read only if the rule
      // comes to ask for it.
      case TableRuleKind::AppointmentAdministrator:
        checkAppointmentAdministratorChanges(old, row, [&] { return isAdminOf(ctx.caller, office); });
        break;
      case TableRuleKind::AppointmentPrescriptionMove:
        checkPrescriptionMoveRight(db_, ctx.caller, office, old, row);
        break;
      case TableRuleKind::UserProfileRole:
        checkUserProfileRole(old, row);
        break;
      case TableRuleKind::RolePermissionsDocument:
        checkRolePermissionsDocument(old, row);
        break;
      case TableRuleKind::InvitationByFunction:
        checkInvitationWrite(old, row, isAdmin(ctx.caller));
        break;
      case TableRuleKind::OfficeOnboardingColumns:
        checkOnboardingColumns(old, row, isAdmin(ctx.caller));
        break;
      // Refuses insert, update and delete alike. The service has returned at the top.
      case TableRuleKind::RowsByFunction:
        throw ApiError{403, QStringLiteral("42501"),
                       QStringLiteral("rows of %1 are written by a server function only").arg(t.name)};
      case TableRuleKind::LastAdministrator:
        checkLastAdministrator(db_, office, old, row);
        break;
      case TableRuleKind::AbsenceRequestsOnly:
        checkAbsenceRight(db_, ctx.caller, office, old, row);
        break;
      case TableRuleKind::WorkingTimeEntryRules:
        checkWorkingTimeEntry(db_, office, old, row, isAdmin(ctx.caller));
        break;
      case TableRuleKind::WorkingTimeMonthCloseRules:
        checkWorkingTimeMonthClose(db_, office, old, row, isAdmin(ctx.caller));
        break;
    }
  }
}

// Called for members only, and only for a column whose value changes.
bool Engine::mayWriteColumn(Ctx& ctx, const ColumnRule& rule, const Json* old, const Json& row) {
  switch (rule.writer) {
    // The service does not come here, so `false` closes the column to each member, administrators
    // included.
    case ColumnWriter::Service:
      return false;
    case ColumnWriter::Admin:
      return isAdmin(ctx.caller);
    // A member may empty the column but not put a value into it.
    case ColumnWriter::ServiceOrClear: {
      const std::string k = toStd(rule.column);
      return !row.contains(k) || row[k].is_null();
    }
    case ColumnWriter::AdminOrRowOwner: {
      if (isAdmin(ctx.caller)) return true;
      // The owner is read from the stored row, never from the new one.
      const std::string k = toStd(rowOwnerColumn(rule.table));
      // A new row has no stored owner, so on an insert only an administrator passes. Reading the
      // owner from the new state would let the caller name themselves.
      return !k.empty() && old && old->contains(k) && (*old)[k].is_string() &&
             fromStd((*old)[k].get<std::string>()) == ctx.caller.userId;
    }
  }
  return false;
}

// The practice is compared first, because isAdmin knows only the caller's own practice: an
// administrator of one is an ordinary stranger in another.
bool Engine::isAdminOf(const Caller& caller, qint64 officeId) {
  if (caller.role == Caller::Role::Service) return true;
  return caller.officeId && *caller.officeId == officeId && isAdmin(caller);
}

// Called with both states from checkWrite, and without a new one from the delete in handleTable.
// Each rule of the table has to be met.
void Engine::checkRowOwner(Ctx& ctx, const TableDesc& t, const Json* old, const Json* row) {
  if (ctx.isService()) return;
  for (const auto& rule : rowRules()) {
    if (rule.table != t.name) continue;
    const std::string k = toStd(rule.ownerColumn);
    // Under this kind the new state has to name the writer, for administrators too. They are
    // excepted only when the row is removed.
    if (rule.kind == RowRuleKind::WriterIsOwner) {
      if (row) {
        // Whatever the row was, its new state names the writer's own account.
        if (row->contains(k) && (*row)[k].is_string() && fromStd((*row)[k].get<std::string>()) == ctx.caller.userId)
          continue;
        throw ApiError{403, QStringLiteral("42501"),
                       QStringLiteral("a %1 row must name the writing account in %2").arg(t.name, rule.ownerColumn)};
      }
      if (isAdmin(ctx.caller)) continue;
      throw ApiError{403, QStringLiteral("42501"), QStringLiteral("only an administrator may remove a %1").arg(t.name)};
    }
    // Only an update of the caller's own row is open to every member; the
    // owner is read from the stored row, never from the new one.
    const bool own = old && row && old->contains(k) && (*old)[k].is_string() &&
                     fromStd((*old)[k].get<std::string>()) == ctx.caller.userId;
    // On an insert or a delete `own` is false, since one of the two rows is missing, so both are
    // left to administrators.
    if (own || isAdmin(ctx.caller)) continue;
    throw ApiError{403, QStringLiteral("42501"),
                   old && row ? QStringLiteral("only an administrator may change another member's %1").arg(t.name)
                              : QStringLiteral("only an administrator may add or remove a %1").arg(t.name)};
  }
}

namespace {

// A string's JSON text as Json::dump writes it; text with bytes beyond
// ASCII goes through dump itself, which also checks the UTF-8.
void appendJsonString(std::string& out, const std::string& text) {
  static constexpr char kHex[] = "0123456789abcdef";
  // Remembers where this string starts in the output. At the first byte beyond ASCII the output is
  // cut back to here, and the whole string is written by dump instead.
  const std::size_t mark = out.size();
  out += '"';
  const char* p = text.data();
  const char* const end = p + text.size();
  // `run` marks the start of the stretch not yet copied. Ordinary characters are only passed over
  // and then copied in one piece when an escape or the end is reached.
  const char* run = p;
  for (; p != end; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') continue;
    if (c >= 0x80) {
      out.resize(mark);
      out += Json(text).dump();
      return;
    }
    out.append(run, std::size_t(p - run));
    run = p + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\u00";
        out += kHex[(c >> 4) & 0xf];
        out += kHex[c & 0xf];
    }
  }
  // Copies what follows the last escape, or the whole text if it held none.
  out.append(run, std::size_t(end - run));
  out += '"';
}

// A value's JSON text as Json::dump writes it (compact, keys in order):
// numbers with a fraction through dump itself.
void appendJson(std::string& out, const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: out += "null"; return;
    case Json::value_t::boolean: out += value.get<bool>() ? "true" : "false"; return;
    case Json::value_t::number_integer: out += std::to_string(value.get<std::int64_t>()); return;
    case Json::value_t::number_unsigned: out += std::to_string(value.get<std::uint64_t>()); return;
    case Json::value_t::string: appendJsonString(out, value.get_ref<const std::string&>()); return;
    case Json::value_t::object: {
      out += '{';
      bool first = true;
      for (auto it = value.begin(); it != value.end(); ++it) {
        if (!first) out += ',';
        first = false;
        appendJsonString(out, it.key());
        out += ':';
        appendJson(out, it.value());
      }
      out += '}';
      return;
    }
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const Json& item : value) {
        if (!first) out += ',';
        first = false;
        appendJson(out, item);
      }
      out += ']';
      return;
    }
    // Reached by numbers with a fraction, whose shortest exact text is dump's work.
    default: out += value.dump();
  }
}

}  // namespace

// The text that insertRow and updateRow put into `data`. readRowsText sends stored texts to
// clients unchanged, so this has to be complete and valid JSON in the same form as the other
// replies.
QString storedText(const Json& value) {
  std::string out;
  appendJson(out, value);
  return QString::fromStdString(out);
}

namespace {

// Exists so that columnOf can return a reference for a missing column too; a reference to a local
// null would dangle.
const Json kNull = nullptr;

// Accepts a null row, which is how an insert has no old state and a delete no new one. The result
// refers into the row and is valid only as long as that row is unchanged.
const Json& columnOf(const Json* row, const std::string& key) {
  if (!row) return kNull;
  const auto it = row->find(key);
  return it == row->end() ? kNull : *it;
}

// The "changes" object of a history row: each column with its old and new
// value, columns of the old row first; an update leaves out the columns it
// did not change and its own "updated_at".
void appendAuditChanges(std::string& out, bool update, const Json* old, const Json* now) {
  // An update of `status` from draft to issued gives `{"status":{"old":"draft","new":"issued"}}`.
  // An insert lists its columns with null as the old value, and a delete with null as the new one.
  out += '{';
  bool first = true;
  auto add = [&](const std::string& key) {
    const Json& a = columnOf(old, key);
    const Json& b = columnOf(now, key);
    if (update && (a == b || key == "updated_at")) return;
    if (!first) out += ',';
    first = false;
    appendJsonString(out, key);
    out += R"(:{"old":)";
    appendJson(out, a);
    out += R"(,"new":)";
    appendJson(out, b);
    out += '}';
  };
  if (old && old->is_object())
    for (auto it = old->begin(); it != old->end(); ++it) add(it.key());
  // Adds the columns that only the new row has. Those in both were written by the first loop and
  // would otherwise appear twice in the object.
  if (now && now->is_object())
    for (auto it = now->begin(); it != now->end(); ++it)
      if (!old || !old->is_object() || !old->contains(it.key())) add(it.key());
  out += '}';
}

// `key` comes with its JSON quotes, since it is copied as it stands. An empty text becomes null,
// so the history shows "not known" and not an empty name.
void appendOptionalText(std::string& out, const char* key, const QString& text) {
  out += ',';
  out += key;
  out += ':';
  if (text.isEmpty()) out += "null";
  else appendJsonString(out, toStd(text));
}

}  // namespace

// Runs in the transaction of the change it describes, so both are stored or neither is. Tables of
// the Audit kind are left out, which also keeps the history from recording itself.
void Engine::audit(Ctx& ctx, const TableDesc& t, const QString& op, qint64 office, const Json* old, const Json* now) {
  // The inbox is the maker's, not part of the practice's history.
  if (t.ownership == Ownership::Audit || t.ownership == Ownership::Inbox || t.userInsertOnly) return;
  // A delete has no new state, so the id comes from the old row there.
  const qint64 recordId = columnOf(now ? now : old, "id").get<qint64>();
  const qint64 id = nextId(QStringLiteral("audit_log"), std::nullopt);
  // Taken after the stamp of the row itself, and therefore later than it, as nextStamp rises
  // strictly.
  const std::string stamp = toStd(nextStamp());
  // The history row's text is written directly, in the key order and form a
  // JSON object of these fields would be written in: a row is written on
  // every change, and building the whole object first cost more than the
  // change itself.
  std::string text = R"({"id":)";
  text += std::to_string(id);
  text += R"(,"office_id":)";
  // Zero stands for "no practice" in this class and is stored as null, here and in the `office`
  // column.
  text += office ? std::to_string(office) : std::string("null");
  text += R"(,"table_name":)";
  appendJsonString(text, toStd(t.name));
  text += R"(,"record_id":)";
  text += std::to_string(recordId);
  text += R"(,"operation":)";
  appendJsonString(text, toStd(op));
  text += R"(,"subject_label":null,"changes":)";
  appendAuditChanges(text, op == QLatin1String("update"), old, now);
  appendOptionalText(text, R"("actor_name")", ctx.actor.name);
  appendOptionalText(text, R"("actor_role")", ctx.actor.role);
  appendOptionalText(text, R"("source")", ctx.actor.source);
  appendOptionalText(text, R"("user_id")", ctx.caller.userId);
  text += R"(,"created_at":)";
  appendJsonString(text, stamp);
  text += R"(,"updated_at":)";
  appendJsonString(text, stamp);
  text += '}';
  // Written straight into the table and not through insertRow, so a history row queues no change
  // event and passes no member checks.
  auto st = db_.prepare(QStringLiteral("INSERT INTO r_audit_log (id, office, data) VALUES (?, ?, ?)"));
  st.bindAll({id, office ? SqlValue(office) : SqlValue(nullptr), QString::fromStdString(text)});
  st.run();
}

// ---- row operations -----------------------------------------------------------

Json Engine::insertRow(Ctx& ctx, const TableDesc& t, Json input) {
  // Fills in what the server decides, runs the checks, then stores the row, its history and its
  // event. The caller provides the transaction and commits it. The returned row is the stored
  // state with id and stamps.
  if (!input.is_object()) throw ApiError{400, QStringLiteral("PGRST102"), QStringLiteral("All object keys must match")};
  if (!ctx.isService() && !t.userInsert) throw permissionError(ctx.caller, t.name);
  for (auto it = input.begin(); it != input.end(); ++it)
    if (!isIdentifier(fromStd(it.key())))
      throw ApiError{400, QStringLiteral("PGRST204"),
                     QStringLiteral("Could not find the '%1' column of '%2' in the schema cache")
                         .arg(fromStd(it.key()), t.name)};
  // A practice's own rows default to the caller's practice.
  if (t.ownership == Ownership::Practice && ctx.caller.officeId &&
      (!input.contains("office_id") || input["office_id"].is_null()))
    input["office_id"] = *ctx.caller.officeId;
  // The sender of an inbox row is the verified account, never the client's word.
  if (t.ownership == Ownership::Inbox && !ctx.isService())
    input["user_email"] = ctx.caller.role == Caller::Role::User && !ctx.caller.email.isEmpty()
                              ? Json(toStd(ctx.caller.email))
                              : Json(nullptr);
  std::optional<qint64> explicitId;
  if (input.contains("id") && !input["id"].is_null()) {
    if (!input["id"].is_number_integer())
      throw ApiError{400, QStringLiteral("22P02"),
                     QStringLiteral("invalid input syntax for type bigint: \"%1\"").arg(sqlValueText(input["id"]))};
    explicitId = integerOf(input["id"]);
    // The range test follows integerOf, which gives nothing for numbers beyond 64 bits, so those
    // end in the same message. 9007199254740991 is the largest id that passes.
    if (!explicitId || *explicitId < 1 || *explicitId > kMaxClientId)
      throw ApiError{400, QStringLiteral("22003"),
                     QStringLiteral("id %1 is out of range (1 to %2)").arg(sqlValueText(input["id"])).arg(kMaxClientId)};
    // Looked up here because checkUnique compares only the keys in the table description and
    // leaves out the row with the same id.
    auto st = db_.prepare(QStringLiteral("SELECT 1 FROM %1 WHERE id = ?").arg(rowTable(t.name)));
    st.bind(1, *explicitId);
    if (st.step())
      throw ApiError{409, QStringLiteral("23505"),
                     QStringLiteral("duplicate key value violates unique constraint \"%1_pkey\"").arg(t.name),
                     Json(toStd(QStringLiteral("Key (id)=(%1) already exists.").arg(*explicitId)))};
  }
  const QString stamp = nextStamp();
  Json row;
  row["id"] = 0;
  for (auto it = input.begin(); it != input.end(); ++it)
    if (it.key() != "id") row[it.key()] = it.value();
  // A creation time sent by the client is kept, as an import needs it, unless the table reserves
  // the column to the server and the caller is a member.
  if (!row.contains("created_at") || row["created_at"].is_null() || (t.serverCreatedAt && !ctx.isService()))
    row["created_at"] = toStd(stamp);
  row["updated_at"] = toStd(stamp);
  // The id is taken only once the row passed every check.
  row["id"] = explicitId.value_or(std::numeric_limits<qint64>::max());
  qint64 office = 0;
  // A practice's row belongs to itself: its id is its practice. The id therefore has to be known
  // before checkWrite, against the order used for the other tables. Setting explicitId makes the
  // later nextId record this id instead of taking a second one.
  if (t.ownership == Ownership::Office && !explicitId) {
    row["id"] = nextId(t.name, std::nullopt);
    explicitId = row["id"].get<qint64>();
  }
  checkWrite(ctx, t, nullptr, row, &office);
  // Takes the next id, or raises the count over the id already chosen.
  row["id"] = nextId(t.name, explicitId);
  // Appointments have two more columns, the start and end in microseconds, which the overlap rules
  // search. They are computed from the same row that is stored, here and in updateRow, so they
  // cannot drift from the JSON.
  if (t.name == QLatin1String("appointment")) {
    const AppointmentSpan span = appointmentSpanOf(row);
    auto st = db_.prepare(
        QStringLiteral("INSERT INTO r_appointment (id, office, data, start_us, end_us) VALUES (?, ?, ?, ?, ?)"));
    st.bindAll({row["id"].get<qint64>(), office ? SqlValue(office) : SqlValue(nullptr), storedText(row),
                spanValue(span.start), spanValue(span.end)});
    st.run();
  } else {
    auto st = db_.prepare(QStringLiteral("INSERT INTO %1 (id, office, data) VALUES (?, ?, ?)").arg(rowTable(t.name)));
    st.bindAll({row["id"].get<qint64>(), office ? SqlValue(office) : SqlValue(nullptr), storedText(row)});
    st.run();
  }
  audit(ctx, t, QStringLiteral("insert"), office, nullptr, &row);
  // An insert has no previous state and no key object, so the event carries an empty object and
  // null for them. The event waits in pending_ until the transaction is committed.
  pending_.push_back({t.name, QStringLiteral("INSERT"), office, row, Json::object(), nullptr});
  return row;
}

// Lays the given fields over the old row, so columns that are not named keep their value, and a
// null empties a column. `old` has to be the current stored state, because the whole merged row is
// written back.
Json Engine::updateRow(Ctx& ctx, const TableDesc& t, const Json& old, const Json& fields) {
  Json row = old;
  for (auto it = fields.begin(); it != fields.end(); ++it) {
    if (!isIdentifier(fromStd(it.key())))
      throw ApiError{400, QStringLiteral("PGRST204"),
                     QStringLiteral("Could not find the '%1' column of '%2' in the schema cache")
                         .arg(fromStd(it.key()), t.name)};
    // The same id is accepted, so a client may send back a complete row.
    if (it.key() == "id" && it.value() != old["id"])
      throw ApiError{400, QStringLiteral("42501"), QStringLiteral("the id of a row cannot be changed")};
    // Passed over without an error, for the same reason: a complete row holds this column too.
    if (it.key() == "created_at" && t.serverCreatedAt && !ctx.isService()) continue;
    row[it.key()] = it.value();
  }
  // Set after the loop, so that an `updated_at` among the fields is overwritten.
  row["updated_at"] = toStd(nextStamp());
  qint64 office = 0;
  checkWrite(ctx, t, &old, row, &office);
  if (t.name == QLatin1String("appointment")) {
    const AppointmentSpan span = appointmentSpanOf(row);
    auto st = db_.prepare(
        QStringLiteral("UPDATE r_appointment SET office = ?, data = ?, start_us = ?, end_us = ? WHERE id = ?"));
    st.bindAll({office ? SqlValue(office) : SqlValue(nullptr), storedText(row), spanValue(span.start),
                spanValue(span.end), row["id"].get<qint64>()});
    st.run();
  } else {
    // The practice is written again as well, since a change of the parent or of `office_id` can
    // alter it.
    auto st = db_.prepare(QStringLiteral("UPDATE %1 SET office = ?, data = ? WHERE id = ?").arg(rowTable(t.name)));
    st.bindAll({office ? SqlValue(office) : SqlValue(nullptr), storedText(row), row["id"].get<qint64>()});
    st.run();
  }
  audit(ctx, t, QStringLiteral("update"), office, &old, &row);
  // Unlike the insert, the event carries the id as key and the complete old row, so that a
  // listener can compare the two states.
  pending_.push_back({t.name, QStringLiteral("UPDATE"), office, row, Json{{"id", row["id"]}}, old});
  return row;
}

// Removes the row for good. It checks references only; rights and ownership are the caller's task,
// which has to settle them beforehand.
void Engine::deleteRow(Ctx& ctx, const TableDesc& t, const Json& old) {
  const qint64 id = old["id"].get<qint64>();
  // Refuses while some row still names this one. Rows that are merely marked as deleted count too,
  // because they are still stored and their reference would lead nowhere.
  for (const auto& [ref, column] : referencingTables(t.name)) {
    const SqlPart refers = jsonCompare(db_.dialect(), column, QString::number(id), QStringLiteral("="));
    auto st = db_.prepare(QStringLiteral("SELECT 1 FROM %1 WHERE %2 LIMIT 1").arg(rowTable(ref->name), refers.sql));
    st.bindAll(refers.params);
    if (st.step())
      throw ApiError{409, QStringLiteral("23503"),
                     QStringLiteral("update or delete on table \"%1\" violates foreign key constraint \"%2_%3_fkey\" on table \"%2\"")
                         .arg(t.name, ref->name, column),
                     Json(toStd(QStringLiteral("Key (id)=(%1) is still referenced from table \"%2\".").arg(id).arg(ref->name)))};
  }
  qint64 office = 0;
  {
    // The practice comes from the stored column and has to be read before the row is gone; the
    // history and the event need it.
    auto st = db_.prepare(QStringLiteral("SELECT office FROM %1 WHERE id = ?").arg(rowTable(t.name)));
    st.bind(1, id);
    if (st.step() && !st.isNull(0)) office = st.int64(0);
  }
  auto st = db_.prepare(QStringLiteral("DELETE FROM %1 WHERE id = ?").arg(rowTable(t.name)));
  st.bind(1, id);
  st.run();
  audit(ctx, t, QStringLiteral("delete"), office, &old, nullptr);
  pending_.push_back({t.name, QStringLiteral("DELETE"), office, Json::object(), Json{{"id", id}}, old});
}

// `where` and `order` are SQL text built in this class, with their values in `params`: first those
// of the condition, then those of the order. An empty `order` sorts by id, and a limit of -1 reads
// everything.
Json Engine::readRows(Ctx& ctx, const TableDesc& t, const QString& where, const std::vector<SqlValue>& params,
                      const QString& order, qint64 limit, qint64 offset) {
  (void)ctx;
  QString sql = QStringLiteral("SELECT data FROM %1 WHERE %2").arg(rowTable(t.name), where);
  // The id at the end makes the order complete. Without it, rows with equal values could change
  // places between two pages, and a client would see one twice and miss another.
  sql += QStringLiteral(" ORDER BY ") + (order.isEmpty() ? QStringLiteral("id") : order + QStringLiteral(", id"));
  sql += QStringLiteral(" LIMIT ? OFFSET ?");
  auto st = db_.prepare(sql);
  st.bindAll(params);
  // Parameters are numbered from 1, so with n values before them the limit is n + 1 and the offset
  // n + 2.
  st.bind(int(params.size()) + 1, noLimit(db_, limit));
  st.bind(int(params.size()) + 2, offset);
  Json rows = Json::array();
  while (st.step()) rows.push_back(storedJson(st.text(0)));
  return rows;
}

// Builds the same list as readRows but as text, joined from the stored texts. It also counts the
// rows for the Content-Range header, since nobody can ask a text for its length in rows.
QByteArray Engine::readRowsText(const TableDesc& t, const QString& where, const std::vector<SqlValue>& params,
                                const QString& order, qint64 limit, qint64 offset, qint64& count) {
  QString sql = QStringLiteral("SELECT data FROM %1 WHERE %2").arg(rowTable(t.name), where);
  sql += QStringLiteral(" ORDER BY ") + (order.isEmpty() ? QStringLiteral("id") : order + QStringLiteral(", id"));
  sql += QStringLiteral(" LIMIT ? OFFSET ?");
  auto st = db_.prepare(sql);
  st.bindAll(params);
  st.bind(int(params.size()) + 1, noLimit(db_, limit));
  st.bind(int(params.size()) + 2, offset);
  QByteArray out("[");
  count = 0;
  while (st.step()) {
    QByteArray text = st.bytes(0);
    // Anything but an object text goes the long way (as readRows reads it).
    if (!text.startsWith('{') || !text.endsWith('}')) text = jsonBytes(storedJson(QString::fromUtf8(text)));
    if (count++ > 0) out += ',';
    out += text;
  }
  out += ']';
  return out;
}

// ---- HTTP ------------------------------------------------------------------------

HttpReply Engine::handle(const Caller& caller, const Actor& actor, const QByteArray& method, const QString& path,
                         const QString& rawQuery, const HeaderList& headers, const QByteArray& body) {
  // The context lives for one request. What outlasts it is in the engine: the queued events and
  // the last stamp.
  Ctx ctx{caller, actor, method, path, {}, headers, body, std::nullopt};
  HttpReply reply;
  try {
    ctx.query = parseQueryText(rawQuery);
    if (path.startsWith(QLatin1String("rpc/"))) {
      reply = handleRpc(ctx, path.mid(4));
    } else {
      // The name is tested for its form before the lookup, and the path goes into the message
      // either way.
      const TableDesc* t = isIdentifier(path) ? findTable(path) : nullptr;
      if (!t)
        throw ApiError{404, QStringLiteral("PGRST205"),
                       QStringLiteral("Could not find the table 'public.%1' in the schema cache").arg(path)};
      reply = handleTable(ctx, *t);
    }
    // The handlers have committed by now. Several remote procedures have already sent their events
    // themselves, and then this finds an empty queue.
    flushEvents();
  } catch (const ApiError& e) {
    // The exception has left the handler before its commit, so the queued events describe changes
    // that were not stored and must not be sent.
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
  // Errors get the type as well as replies with a body. A HEAD that only counts has no body here
  // and sets the header itself.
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
  // Only for reads: a write keeps its filter as the client wrote it.
  if (key != QLatin1String("office_id") || (method != "GET" && method != "HEAD")) return false;
  if (t.ownership != Ownership::Practice && t.ownership != Ownership::Audit) return false;
  // The service has to keep the filter, because its visibility has no condition on the practice
  // that could replace it.
  if (caller.role != Caller::Role::User || !caller.officeId) return false;
  if (!value.startsWith(QLatin1String("eq."))) return false;
  bool ok = false;
  const qint64 office = unquote(value.mid(3)).trimmed().toLongLong(&ok);
  // Another practice, or a value that is no integer, is not dropped but compiled as usual; the
  // first then finds nothing, since visibility still applies.
  return ok && office == *caller.officeId;
}

}  // namespace

HttpReply Engine::handleTable(Ctx& ctx, const TableDesc& t) {
  // Split the query into its parameters and the filters.
  std::optional<QStringList> select;
  QString orderText, onConflict;
  std::optional<QStringList> columns;
  // -1 means that no limit was given.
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
      // toLongLong fails on overflow too, so a number beyond 64 bits is refused and not wrapped.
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
      // Takes `not.` off the key: `not.or=(a.eq.1,b.eq.2)` is compiled as `or` with a negation
      // around the group.
      const bool neg = key.startsWith(QLatin1String("not."));
      const QString op = neg ? key.mid(4) : key;
      if (!value.startsWith(QLatin1Char('(')) || !value.endsWith(QLatin1Char(')')))
        throw parseError(QStringLiteral("\"failed to parse logic tree (%1)\"").arg(value));
      filterParts.push_back(compileLogic(db_.dialect(), op, value.mid(1, value.size() - 2), neg, 0));
    } else {
      // A dot in a key would address a column of an embedded table, which this server does not
      // offer. `not.or` and `not.and` were handled above and do not reach this.
      if (key.contains(QLatin1Char('.')))
        throw ApiError{400, QStringLiteral("PGRST108"),
                       QStringLiteral("'%1' is not an embedded resource in this request").arg(key.section(QLatin1Char('.'), 0, 0))};
      if (isOwnPracticeRead(ctx.caller, ctx.method, t, key, value)) continue;
      filterParts.push_back(compileCondition(db_.dialect(), key, value));
    }
  }
  const SqlPart filters = joinBalanced(filterParts, QStringLiteral("AND"), QLatin1String(kAll));
  // Counted over the whole request, as the parts add up their terms: an `in` list of 600 ids and
  // another of 500 are too many together.
  if (filters.terms > kMaxFilterTerms)
    throw parseError(QStringLiteral("too many filter terms"),
                     QStringLiteral("A request holds at most %1 filter terms (values of `in` lists count each)")
                         .arg(kMaxFilterTerms));
  // The Range header (rows from-to) as an alternative to limit/offset.
  const QByteArray range = headerValue(ctx.headers, "range");
  if (!range.isEmpty()) {
    // `0-24` gives offset 0 and limit 25, as both ends belong to the range; `50-` sets only the
    // offset. The header replaces what the query said about the parts it names, and a header of
    // another form is ignored.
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
  // With this type the client asks for one object instead of a list, and a result with more or
  // fewer rows is an error.
  const bool singular = headerValue(ctx.headers, "accept").contains("application/vnd.pgrst.object+json");
  const bool representation = prefer.contains(QStringLiteral("return=representation"));
  // The planned and the estimated count are answered with the exact one, so a client gets a number
  // for each of the three.
  const bool countExact = prefer.contains(QStringLiteral("count=exact")) || prefer.contains(QStringLiteral("count=planned")) ||
                          prefer.contains(QStringLiteral("count=estimated"));

  // The caller's own condition stands in parentheses in front of the filters, joined with AND. A
  // filter can narrow the rows but not widen them.
  SqlPart where = visibility(ctx.caller, t);
  // Rows whose reading needs a right the caller lacks are not its to see.
  if (ctx.caller.role == Caller::Role::User && !mayReadTable(ctx.caller, t.name, ctx.caller.officeId.value_or(0)))
    where = SqlPart{QLatin1String(kNone), {}};
  where.sql = QStringLiteral("(") + where.sql + QStringLiteral(") AND ") + filters.sql;
  where.params.insert(where.params.end(), filters.params.begin(), filters.params.end());

  // Throws unless there is exactly one row. The write paths use this before their commit, so a
  // request for one object that touched two rows changes nothing.
  auto singularReply = [&](const Json& rows, int status) -> HttpReply {
    if (rows.size() != 1)
      throw ApiError{406, QStringLiteral("PGRST116"),
                     QStringLiteral("JSON object requested, multiple (or no) rows returned"),
                     Json(toStd(QStringLiteral("The result contains %1 rows").arg(rows.size())))};
    return HttpReply{status, {}, jsonBytes(project(rows[0], select))};
  };

  if (ctx.method == "GET" || ctx.method == "HEAD") {
    SqlPart order = compileOrder(db_.dialect(), orderText);
    // The text has the order behind the condition, so its values follow in the same way. The
    // counts further down use where.params alone, as they have no order.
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
    // Counts without limit and offset, so the client learns how many rows there are beyond this
    // page.
    if (countExact) {
      auto st = db_.prepare(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(rowTable(t.name), where.sql));
      st.bindAll(where.params);
      st.step();
      total = QByteArray::number(st.int64(0));
    }
    // With offset 50 and 25 rows this gives `50-74`. An empty page has no last row, so it is
    // written as `*`.
    const QByteArray span = rowCount == 0 ? QByteArray("*")
                                          : QByteArray::number(offset) + '-' + QByteArray::number(offset + rowCount - 1);
    reply.headers.append(qMakePair(QByteArray("Content-Range"), span + '/' + total));
    return reply;
  }

  Json result = Json::array();
  // One transaction for the whole request: if the third of five rows is refused, the first two are
  // not stored either.
  SqlTransaction tx(db_);
  if (ctx.method == "POST") {
    auto parsed = parseJsonBytes(ctx.body);
    if (!parsed || !(parsed->is_object() || parsed->is_array()))
      throw ApiError{400, QStringLiteral("PGRST102"), QStringLiteral("Empty or invalid json")};
    Json items = parsed->is_array() ? *parsed : Json::array({*parsed});
    const bool merge = prefer.contains(QStringLiteral("resolution=merge-duplicates"));
    const bool ignore = prefer.contains(QStringLiteral("resolution=ignore-duplicates"));
    // Without `on_conflict` the id decides whether a row is already there.
    QStringList conflictCols = onConflict.isEmpty() ? QStringList{QStringLiteral("id")}
                                                    : onConflict.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (auto& c : conflictCols) c = c.trimmed();
    // The columns have to be named in the order of the table's key, because the lists are compared
    // element by element.
    if ((merge || ignore) && conflictCols != QStringList{QStringLiteral("id")} && !t.uniqueKeys.contains(conflictCols))
      throw ApiError{400, QStringLiteral("42P10"),
                     QStringLiteral("there is no unique or exclusion constraint matching the ON CONFLICT columns")};
    for (Json item : items) {
      if (!item.is_object()) throw ApiError{400, QStringLiteral("PGRST102"), QStringLiteral("All object keys must match")};
      // Restricts each item to the columns the request names; other fields of the item are left
      // out without an error.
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
          // A row that lacks part of the key cannot collide, so it goes on to the insert.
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
            // The stored row stays as it is and is not part of the reply, so with
            // `return=representation` the list can be shorter than the one sent.
            if (ignore) continue;
            // The merge is an ordinary update, so the item needs the update rights and changes
            // only the columns it names.
            result.push_back(updateRow(ctx, t, old, item));
            continue;
          }
        }
      }
      result.push_back(insertRow(ctx, t, item));
    }
    // Has to stand before the commit: singularReply throws here, and the inserted rows are given
    // up with the transaction.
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
    // The rows are read completely before the first one is written, so a change that makes a row
    // match or miss the filter does not alter the set being worked on.
    const Json matched = readRows(ctx, t, where.sql, where.params, {}, -1, 0);
    if (ctx.method == "PATCH") {
      auto parsed = parseJsonBytes(ctx.body);
      if (!parsed || !parsed->is_object())
        throw ApiError{400, QStringLiteral("PGRST102"), QStringLiteral("Empty or invalid json")};
      // Each row is merged and checked by itself, and one refusal ends the request for all of
      // them.
      for (const auto& old : matched) result.push_back(updateRow(ctx, t, old, *parsed));
    } else {
      // Refused only if there is something to delete. A filter that finds nothing is answered like
      // a delete without rows, whatever the table allows.
      if (!ctx.isService() && !t.userDelete && !matched.empty()) throw permissionError(ctx.caller, t.name);
      if (!ctx.isService() && ctx.caller.role != Caller::Role::User && !matched.empty())
        throw permissionError(ctx.caller, t.name);
      // All matched rows are checked before the first is removed, so the rules judge the stored
      // state as it was at the start. deleteRow itself does not ask for rights.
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
  // An unknown name and a wrong method get the same answer.
  auto notFound = [&] {
    return ApiError{404, QStringLiteral("PGRST202"),
                    QStringLiteral("Could not find the function public.%1 without parameters in the schema cache").arg(name)};
  };
  if (ctx.method != "POST") throw notFound();
  // Asked before the body is parsed, so a caller without the right learns nothing about the
  // parameters.
  checkCallRight(ctx.caller, QStringLiteral("rpc/") + name);
  Json params = Json::object();
  // An empty body counts as a call without parameters, not as invalid JSON.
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
        // Only these four flags leave the row, and a flag that is missing or no boolean is
        // reported as false.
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
    // The table name comes from the client, so it has to be one of the permitted pairs. That also
    // means findTable below has a description to return for it and its parent.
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
      // The parent's id is parameter 1, so the values of the visibility condition start at 2.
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
    // The old rows go first, so that the new ones do not collide with them in a unique key. All of
    // it is one transaction, and if a new row is refused the old ones remain.
    for (const auto& old : readRows(ctx, *t, selWhere, selParams, {}, -1, 0)) {
      // deleteRow checks no rights, so this has to. The inserts below are checked in insertRow.
      checkRights(ctx, *t, &old, nullptr, officeOfRow(*t, old).value_or(0));
      deleteRow(ctx, *t, old);
    }
    for (Json row : rows) {
      if (!row.is_object()) throw ApiError{400, QStringLiteral("22023"), QStringLiteral("p_rows must hold objects")};
      // The rows are stored as new ones with new ids; an id sent by the client would collide or
      // claim a number.
      row.erase("id");
      if (keptColumns) {
        // Only the set's own columns; a row without a practice takes its
        // parent's (one naming another practice is refused below).
        Json kept = Json::object();
        for (const QString& c : *keptColumns)
          if (const auto it = row.find(toStd(c)); it != row.end()) kept[toStd(c)] = *it;
        row = std::move(kept);
        const Json office = row.value("office_id", Json(nullptr));
        // Here 0 counts as "no practice", like null.
        if (parentOffice && (office.is_null() || office == Json(0))) row["office_id"] = *parentOffice;
      }
      // Set after the columns have been selected, so that neither the selection nor the client's
      // value decides which parent the row belongs to.
      row[toStd(parentColumn)] = parent;
      if (forcedOffice) row["office_id"] = *forcedOffice;
      insertRow(ctx, *t, row);
    }
    // Read again so that the reply shows the ids, stamps and defaults given by the server. The
    // events wait for the flush in handle().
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
    // The lookup is optional. Without it each code is answered with null, like an unknown one.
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
    // An unknown therapist and one of another practice get the same answer, so the reply does not
    // tell which ids exist elsewhere.
    if (!office || (!ctx.isService() && (!ctx.caller.officeId || *ctx.caller.officeId != *office)))
      throw ApiError{403, QStringLiteral("42501"), QStringLiteral("therapist %1 is not accessible").arg(*therapistId)};
    const QString day = QDate::currentDate().toString(Qt::ISODate);
    SqlTransaction tx(db_);
    auto st = db_.prepare(QStringLiteral("SELECT 1 FROM %1 WHERE office = ? AND data ->> '$.therapist_id' = ? AND "
                                         "data ->> '$.day' = ?")
                              .arg(rowTable(t->name)));
    st.bindAll({*office, *therapistId, day});
    // A later unlock on the same day answers false and leaves the first time as it was. Nothing
    // has been written at this point, so there is nothing to commit.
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

// Moves appointments of an absent therapist to others, cancels further ones and records the
// absence, in one transaction. The service is refused, since the practice is taken from the
// caller's account. The rows pass through updateRow, so the rights and rules of a single change
// apply to each.
HttpReply Engine::handOverAppointments(Ctx& ctx, const Json& params) {
  const QString name = QStringLiteral("hand_over_appointments");
  if (ctx.caller.role != Caller::Role::User || !ctx.caller.officeId) throw permissionError(ctx.caller, name);
  const qint64 office = *ctx.caller.officeId;
  auto badRequest = [&](const QString& message) { return ApiError{400, QStringLiteral("22023"), message}; };
  const Json transfers = params.value("p_transfers", Json::array());
  const Json cancelIds = params.value("p_cancel_ids", Json::array());
  const Json absence = params.value("p_absence", Json(nullptr));
  if (!transfers.is_array() || !cancelIds.is_array() || !(absence.is_null() || absence.is_object()))
    throw badRequest(QStringLiteral("hand_over_appointments expects p_transfers, p_cancel_ids and p_absence"));

  const TableDesc* appointments = findTable(QStringLiteral("appointment"));
  auto appointmentOf = [&](const Json& idValue) {
    const auto id = integerOf(idValue);
    if (!id) throw badRequest(QStringLiteral("an appointment id is missing"));
    // Read inside the transaction for each id, so the state is current even if an earlier step
    // changed the row. The condition on the practice makes another practice's appointment look
    // like a missing one.
    const Json rows = readRows(ctx, *appointments, QStringLiteral("id = ? AND office = ?"), {*id, office}, {}, 1, 0);
    if (rows.empty())
      throw ApiError{403, QStringLiteral("42501"), QStringLiteral("appointment %1 is not accessible").arg(*id)};
    return rows[0];
  };
  // Every appointment handed over belongs to the one absent therapist: the
  // absence's, else the first appointment's.
  std::optional<qint64> absentId;
  if (absence.is_object()) absentId = integerOf(absence.value("therapist_id", Json(nullptr)));
  auto checkAbsentTherapist = [&](const Json& row) {
    const auto from = integerOf(row.value("therapist_id", Json(nullptr)));
    // If the absence names therapist 4, each appointment has to be one of therapist 4. Without an
    // absence the first appointment sets the therapist and the later ones have to agree with it.
    if (!absentId) absentId = from;
    if (!from || from != absentId)
      throw ApiError{403, QStringLiteral("42501"),
                     QStringLiteral("appointment %1 is not one of the absent therapist's").arg(row["id"].get<qint64>())};
  };

  SqlTransaction tx(db_);
  Json changed = Json::array();
  for (const Json& transfer : transfers) {
    if (!transfer.is_object()) throw badRequest(QStringLiteral("p_transfers must hold objects"));
    const Json old = appointmentOf(transfer.value("appointment_id", Json(nullptr)));
    checkAbsentTherapist(old);
    const auto target = integerOf(transfer.value("therapist_id", Json(nullptr)));
    // The target has to exist in this practice and be someone other than the absent therapist. An
    // id without a row gives no practice and so fails the comparison.
    if (!target || officeOfRowId(QStringLiteral("therapist"), *target) != office || target == absentId)
      throw ApiError{403, QStringLiteral("42501"), QStringLiteral("the target therapist is not accessible")};
    changed.push_back(updateRow(ctx, *appointments, old, Json{{"therapist_id", *target}})["id"]);
  }
  for (const Json& id : cancelIds) {
    const Json old = appointmentOf(id);
    // An appointment that was handed over above already has its new therapist, so naming it here
    // as well is refused and the whole call is undone.
    checkAbsentTherapist(old);
    changed.push_back(updateRow(ctx, *appointments, old, Json{{"status", "canceledByOffice"}})["id"]);
  }
  Json out{{"appointment_ids", changed}, {"absence_id", nullptr}};
  // The absence comes last, after the appointments have been moved, and its id is left to the
  // server.
  if (absence.is_object()) {
    Json row = absence;
    row.erase("id");
    out["absence_id"] = insertRow(ctx, *findTable(QStringLiteral("therapist_absence")), row)["id"];
  }
  tx.commit();
  flushEvents();
  return HttpReply{200, {}, jsonBytes(out)};
}

// Joins a duplicate into the patient that is kept: references are moved, gaps are filled, and the
// duplicate is marked as deleted but stays stored. All changes go through updateRow, so they
// appear in the history and in the events.
HttpReply Engine::mergePatients(Ctx& ctx, const Json& params) {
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
    auto profile = db_.prepare(
        QStringLiteral("SELECT data ->> '$.role' FROM r_user_profile WHERE office = ? AND data ->> '$.uuid' = ?"));
    profile.bindAll({office, ctx.caller.userId});
    const QString role = profile.step() && !profile.isNull(0) ? profile.text(0).trimmed().toLower() : QString();
    // An account without a profile or with an empty role is refused like a therapist.
    if (role.isEmpty() || role == QLatin1String("therapist"))
      throw refused(QStringLiteral("merge_patients is not allowed for this role"));
  }
  const TableDesc* patients = findTable(QStringLiteral("patient"));
  const auto livePatient = [&](qint64 id) {
    const Json rows = readRows(ctx, *patients, QStringLiteral("id = ? AND office = ?"), {id, office}, {}, 1, 0);
    if (rows.empty() || rows[0].value("deleted", false) == Json(true))
      throw refused(QStringLiteral("patient %1 is not accessible").arg(id));
    return rows[0];
  };
  const Json from = livePatient(*source);
  const Json into = livePatient(*target);

  SqlTransaction tx(db_);
  // Every row that names the duplicate names the kept patient from now on.
  for (const auto& [ref, column] : referencingTables(patients->name)) {
    const SqlPart refers = jsonCompare(db_.dialect(), column, QString::number(*source), QStringLiteral("="));
    std::vector<SqlValue> where = refers.params;
    where.push_back(office);
    // The rows of one table are read into a list first, so changing the column does not disturb
    // the reading. A table that refers to patients by two columns is visited once for each.
    for (const Json& row : readRows(ctx, *ref, refers.sql + QStringLiteral(" AND office = ?"), where, {}, -1, 0))
      updateRow(ctx, *ref, row, Json{{toStd(column), *target}});
  }
  // The kept patient's empty columns take the duplicate's values.
  const auto empty = [](const Json& v) {
    // Only null and blank texts are empty. A 0 or false is a value and is neither overwritten nor
    // passed over.
    return v.is_null() || (v.is_string() && fromStd(v.get<std::string>()).trimmed().isEmpty());
  };
  Json fill = Json::object();
  for (auto it = from.begin(); it != from.end(); ++it) {
    const std::string& key = it.key();
    // These columns belong to each row itself; taking them over would change the identity of the
    // kept patient or mark it as deleted.
    if (key == "id" || key == "office_id" || key == "created_at" || key == "updated_at" || key == "deleted") continue;
    if (empty(it.value())) continue;
    // If the kept patient has a blank phone number and the duplicate has one, the number is taken
    // over. If both have one, the kept patient's stays.
    if (!into.contains(key) || empty(into[key])) fill[key] = it.value();
  }
  if (!fill.empty()) updateRow(ctx, *patients, into, fill);
  // Read once more, because updateRow writes back the whole row it is given, and the steps above
  // may have changed this one.
  updateRow(ctx, *patients, livePatient(*source), Json{{"deleted", true}});
  tx.commit();
  flushEvents();
  return HttpReply{200, {}, jsonBytes(Json(true))};
}

// Marks a prescription as deleted, with or without its appointments. The checks run inside the
// transaction, before the first write, so that the state they judge is the one that is changed.
HttpReply Engine::deletePrescription(Ctx& ctx, const Json& params) {
  const QString name = QStringLiteral("delete_prescription");
  if (ctx.caller.role != Caller::Role::User || !ctx.caller.officeId) throw permissionError(ctx.caller, name);
  const qint64 office = *ctx.caller.officeId;
  const auto id = integerOf(params.value("p_prescription_id", Json(nullptr)));
  const Json with = params.value("p_with_appointments", Json(false));
  if (!id || !with.is_boolean())
    throw ApiError{400, QStringLiteral("22023"),
                   QStringLiteral("delete_prescription expects p_prescription_id and p_with_appointments")};
  const bool withAppointments = with.get<bool>();
  const auto refused = [&](const QString& message) { return ApiError{403, QStringLiteral("42501"), message}; };
  const TableDesc* prescriptions = findTable(QStringLiteral("prescription"));
  const TableDesc* appointments = findTable(QStringLiteral("appointment"));
  const TableDesc* invoices = findTable(QStringLiteral("invoice"));
  // Status words are compared in lower case and without blanks, which is why the words in this
  // function are written that way. A value that is no string counts as empty.
  const auto text = [](const Json& row, const char* column) {
    const Json v = row.value(column, Json(nullptr));
    return v.is_string() ? fromStd(v.get<std::string>()).trimmed().toLower() : QString();
  };
  const auto isDeleted = [](const Json& row) { return row.value("deleted", Json(false)) == Json(true); };

  SqlTransaction tx(db_);
  const Json found = readRows(ctx, *prescriptions, QStringLiteral("id = ? AND office = ?"), {*id, office}, {}, 1, 0);
  if (found.empty() || isDeleted(found[0]))
    throw refused(QStringLiteral("prescription %1 is not accessible").arg(*id));
  if (!holdsRoleRight(db_, ctx.caller, office, QStringLiteral("delete_prescriptions")))
    throw refused(QStringLiteral("the role may not delete prescriptions"));

  const QString byPrescription = QStringLiteral("office = ? AND data ->> '$.prescription_id' = ?");
  const std::vector<SqlValue> ofThis{office, *id};
  bool draft = false;
  for (const Json& invoice : readRows(ctx, *invoices, byPrescription, ofThis, {}, -1, 0)) {
    const QString status = text(invoice, "status");
    // Deleted and cancelled invoices and those of the type `storno` do not stand in the way. Of
    // the others, an issued or paid one refuses the call, and a draft is remembered for the test
    // below.
    if (isDeleted(invoice) || text(invoice, "type") == QLatin1String("storno") || status == QLatin1String("cancelled"))
      continue;
    if (status == QLatin1String("issued") || status == QLatin1String("paid"))
      throw refused(QStringLiteral("prescription %1 is billed").arg(*id));
    if (status == QLatin1String("draft")) draft = true;
  }
  if (withAppointments && !isAdmin(ctx.caller))
    throw refused(QStringLiteral("only administrators delete a prescription with its appointments"));
  // A draft stops the call only when the appointments are to go too.
  if (withAppointments && draft) throw refused(QStringLiteral("prescription %1 has a draft invoice").arg(*id));

  static const QSet<QString> cancelled{QStringLiteral("canceledbyoffice"), QStringLiteral("canceledbypatient"),
                                       QStringLiteral("canceledlate")};
  // Cancelled appointments are kept and lose their link to the prescription; the others are
  // deleted with it or, without permission for that, stop the call.
  Json active = Json::array();
  Json detached = Json::array();
  for (const Json& a : readRows(ctx, *appointments, byPrescription, ofThis, {}, -1, 0)) {
    if (isDeleted(a)) continue;
    (cancelled.contains(text(a, "status")) ? detached : active).push_back(a);
  }
  // Not an error but an answer: with three active appointments the client gets `deleted: false`
  // and the number 3, and can ask the user. Nothing has been changed up to here.
  if (!active.empty() && !withAppointments) {
    tx.commit();
    return HttpReply{200, {}, jsonBytes(Json{{"deleted", false}, {"remaining_appointments", active.size()}})};
  }
  for (const Json& a : active) updateRow(ctx, *appointments, a, Json{{"deleted", true}});
  for (const Json& a : detached) updateRow(ctx, *appointments, a, Json{{"prescription_id", nullptr}});
  // The prescription goes last, after its appointments have been marked or detached.
  updateRow(ctx, *prescriptions, found[0], Json{{"deleted", true}});
  tx.commit();
  flushEvents();
  return HttpReply{200, {}, jsonBytes(Json{{"deleted", true}, {"remaining_appointments", 0}})};
}

// Retires the practice's current rows and stores the new list in one transaction, so readers see
// either the old catalogue or the new one.
HttpReply Engine::replacePracticeCatalogue(Ctx& ctx, const Json& params) {
  const QString name = QStringLiteral("replace_practice_catalogue");
  if (ctx.caller.role != Caller::Role::User || !ctx.caller.officeId) throw permissionError(ctx.caller, name);
  const qint64 office = *ctx.caller.officeId;
  const Json table = params.value("p_table", Json(nullptr));
  const Json rows = params.value("p_rows", Json(nullptr));
  // An empty list is refused, because it would leave the practice without a catalogue.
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
    // Rows retired by an earlier import are passed over, so they get no new stamp and no further
    // history row.
    if (old.value("deleted", Json(false)) == Json(true)) continue;
    retired.push_back(updateRow(ctx, *t, old, Json{{"deleted", true}}));
  }
  Json inserted = Json::array();
  for (Json row : rows) {
    if (!row.is_object()) throw ApiError{400, QStringLiteral("22023"), QStringLiteral("p_rows must hold objects")};
    // The new rows get ids of their own. The old ones stay stored under theirs, so references from
    // other rows still lead somewhere.
    row.erase("id");
    row["office_id"] = office;
    row["deleted"] = false;
    inserted.push_back(insertRow(ctx, *t, row));
  }
  tx.commit();
  flushEvents();
  // Both lists are returned in full, so the client can bring its own copy up to date without
  // reading the table again.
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
  // Rows marked as deleted are included, so the comparison knows about those the practice has
  // removed.
  const Json present = readRows(ctx, *t, QStringLiteral("office = ?"), {office}, {}, -1, 0);
  const Json missing = missingAccidentInsurers(accidentInsurers_, present);
  for (Json row : missing) {
    row["office_id"] = office;
    row["deleted"] = false;
    insertRow(ctx, *t, row);
  }
  tx.commit();
  flushEvents();
  // Answers with the number of rows added, which is 0 when nothing was missing.
  return HttpReply{200, {}, jsonBytes(Json(qint64(missing.size())))};
}

// Stores a therapist's rotation and replaces all their working hours together, so that the week
// numbers of the rows fit the stored number of weeks.
HttpReply Engine::saveWorkingHours(Ctx& ctx, const Json& params) {
  const QString name = QStringLiteral("save_working_hours");
  if (ctx.caller.role != Caller::Role::User || !ctx.caller.officeId) throw permissionError(ctx.caller, name);
  const qint64 office = *ctx.caller.officeId;
  auto badRequest = [&](const QString& message) { return ApiError{400, QStringLiteral("22023"), message}; };
  const auto therapistId = integerOf(params.value("p_therapist_id", Json(nullptr)));
  const auto weeks = integerOf(params.value("p_rotation_weeks", Json(nullptr)));
  const Json anchor = params.value("p_anchor", Json(nullptr));
  const Json rows = params.value("p_rows", Json(nullptr));
  if (!therapistId || !weeks || !rows.is_array() || !(anchor.is_null() || anchor.is_string()))
    throw badRequest(QStringLiteral("save_working_hours expects p_therapist_id, p_rotation_weeks, p_anchor and p_rows"));
  if (*weeks < 1 || *weeks > 3) throw badRequest(QStringLiteral("p_rotation_weeks must be 1, 2 or 3"));
  // One week needs no anchor; a rotation counts its weeks from one.
  if ((*weeks == 1) != anchor.is_null())
    throw badRequest(QStringLiteral("p_anchor is given exactly when the hours rotate"));
  // fromString with this format gives an invalid date for another form and for a day that does not
  // exist, such as 2024-02-30.
  if (anchor.is_string() &&
      !QDate::fromString(fromStd(anchor.get<std::string>()), QStringLiteral("yyyy-MM-dd")).isValid())
    throw badRequest(QStringLiteral("p_anchor must be a date yyyy-MM-dd"));

  const TableDesc* therapists = findTable(QStringLiteral("therapist"));
  const Json found =
      readRows(ctx, *therapists, QStringLiteral("id = ? AND office = ?"), {*therapistId, office}, {}, 1, 0);
  if (found.empty())
    throw ApiError{403, QStringLiteral("42501"), QStringLiteral("therapist %1 is not accessible").arg(*therapistId)};
  const TableDesc* hours = findTable(QStringLiteral("therapist_working_hours"));

  SqlTransaction tx(db_);
  // The therapist update carries the right to manage therapists for the whole save.
  const Json therapist =
      updateRow(ctx, *therapists, found[0], Json{{"rotation_weeks", *weeks}, {"rotation_anchor_date", anchor}});
  const std::vector<SqlValue> selParams{office, *therapistId};
  const QString selWhere = QStringLiteral("office = ? AND data ->> '$.therapist_id' = ?");
  // The old rows are removed here without a separate rights check; the update of the therapist
  // just above has to have passed first.
  for (const auto& old : readRows(ctx, *hours, selWhere, selParams, {}, -1, 0)) deleteRow(ctx, *hours, old);
  for (Json row : rows) {
    if (!row.is_object()) throw badRequest(QStringLiteral("p_rows must hold objects"));
    const auto week = integerOf(row.value("week_index", Json(nullptr)));
    const auto weekday = integerOf(row.value("weekday", Json(nullptr)));
    // The weeks count from 0, so a rotation of 2 allows the indexes 0 and 1. One bad row refuses
    // the whole save and leaves the previous hours in place.
    if (!week || *week < 0 || *week >= *weeks || !weekday || *weekday < 0 || *weekday > 6)
      throw badRequest(QStringLiteral("a row has no week of the rotation or no weekday 0 to 6"));
    row.erase("id");
    // Therapist and practice are set from the checked values and replace whatever the row says.
    row["therapist_id"] = *therapistId;
    row["office_id"] = office;
    insertRow(ctx, *hours, row);
  }
  const Json stored = readRows(ctx, *hours, selWhere, selParams, {}, -1, 0);
  tx.commit();
  flushEvents();
  return HttpReply{200, {}, jsonBytes(Json{{"rows", stored}, {"therapist", therapist}})};
}

// ---- service helpers --------------------------------------------------------------

Json Engine::serviceInsert(const QString& table, const Json& row, const Actor& actor) {
  // insertRow gives one stored row for each given one, so the single result is at index 0.
  return serviceInsertAll(table, Json::array({row}), actor).at(0);
}

// Inserts for the server itself, as one unit: either all rows are stored or none. The Service role
// skips the member checks, while ids, references and unique keys are checked as usual.
Json Engine::serviceInsertAll(const QString& table, const Json& rows, const Actor& actor) {
  const TableDesc* t = findTable(table);
  if (!t) throw std::runtime_error("unknown table " + table.toStdString());
  if (!rows.is_array()) throw std::runtime_error("rows for " + table.toStdString() + " must be an array");
  Ctx ctx{Caller{Caller::Role::Service, {}, {}, {}, {}, {}}, actor, "POST", table, {}, {}, {}, std::nullopt};
  SqlTransaction tx(db_);
  Json stored = Json::array();
  try {
    for (const Json& row : rows) stored.push_back(insertRow(ctx, *t, row));
  } catch (const ApiError& e) {
    // Callers inside the server get a plain runtime error with the message. The queued events have
    // to be dropped here, since handle() is not involved and the next flush would send them.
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
  Ctx ctx{Caller{Caller::Role::Service, {}, {}, {}, {}, {}}, actor, "PATCH", table, {}, {}, {}, std::nullopt};
  SqlTransaction tx(db_);
  const Json rows = readRows(ctx, *t, QStringLiteral("id = ?"), {id}, {}, -1, 0);
  // A row that does not exist is no error here but gives JSON null; nothing has been written.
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

// Gives the row with this id whatever its practice, or JSON null if there is none. It needs no
// transaction, as it only reads.
Json Engine::serviceRow(const QString& table, qint64 id) {
  const TableDesc* t = findTable(table);
  if (!t) throw std::runtime_error("unknown table " + table.toStdString());
  Ctx ctx{Caller{Caller::Role::Service, {}, {}, {}, {}, {}}, {}, "GET", table, {}, {}, {}, std::nullopt};
  const Json rows = readRows(ctx, *t, QStringLiteral("id = ?"), {id}, {}, 1, 0);
  return rows.empty() ? Json(nullptr) : rows[0];
}

// Returns false if there was no such row. A row that others still refer to is refused by deleteRow
// and surfaces as a runtime error, not as false.
bool Engine::serviceDelete(const QString& table, qint64 id, const Actor& actor) {
  const TableDesc* t = findTable(table);
  if (!t) throw std::runtime_error("unknown table " + table.toStdString());
  Ctx ctx{Caller{Caller::Role::Service, {}, {}, {}, {}, {}}, actor, "DELETE", table, {}, {}, {}, std::nullopt};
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

// Reads the whole table into memory, across practices and with the rows marked as deleted, ordered
// by id.
Json Engine::serviceRows(const QString& table) {
  const TableDesc* t = findTable(table);
  if (!t) throw std::runtime_error("unknown table " + table.toStdString());
  Ctx ctx{Caller{Caller::Role::Service, {}, {}, {}, {}, {}}, {}, "GET", table, {}, {}, {}, std::nullopt};
  return readRows(ctx, *t, QLatin1String(kAll), {}, {}, -1, 0);
}

// Three cases give nothing: an unknown table, a missing row and a row without a practice. Callers
// compare the result with the caller's practice, so each of the three counts as "not accessible".
std::optional<qint64> Engine::officeOfRowId(const QString& table, qint64 id) {
  const TableDesc* t = findTable(table);
  if (!t) return std::nullopt;
  auto st = db_.prepare(QStringLiteral("SELECT office FROM %1 WHERE id = ?").arg(rowTable(t->name)));
  st.bind(1, id);
  if (!st.step() || st.isNull(0)) return std::nullopt;
  return st.int64(0);
}

}  // namespace tolvane::backend
