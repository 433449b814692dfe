#pragma once
// The request grammar of the REST tables compiled to SQL: filters and their
// logic trees, order, the select list, for both engines (Sql.h's
// dialect()); the rows' JSON as the SQL sees it.

#include "auth/Auth.h"
#include "engines/Sql.h"
#include "rest/Request.h"
#include "rest/Tables.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace tolvane::backend {


// The row's change time as its own column, derived from the JSON so that
// every write of `data` (including direct SQL on a stopped server's file)
// keeps it in step.
constexpr const char* kUpdatedAtColumn =
    "updated_at TEXT GENERATED ALWAYS AS (data ->> '$.updated_at') VIRTUAL";

// What the updated_at indexes hold: the text, or for a row without one an
// empty blob, which sorts after every text. Ascending pages thus get
// PostgreSQL's NULLS LAST straight from the index.
constexpr const char* kStampKey = "ifnull(updated_at, x'')";


// Conditions that hold for every row and for none, in both dialects.
constexpr const char* kAll = "1=1";

constexpr const char* kNone = "1=0";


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

// The table holding a table's rows.
QString rowTable(const QString& name);
// A span column's value (null for none).
SqlValue spanValue(const std::optional<qint64>& us);
// A stored row's JSON (an empty object for a text that is none).
Json storedJson(const QString& text);
QString jsonPath(SqlDialect d, const QString& column);
SqlValue noLimit(const SqlDb& db, qint64 limit);
QString jsonEquals(SqlDialect d);
std::optional<qint64> integerOf(const Json& v);
ApiError rangeError(const QString& details);
ApiError parseError(const QString& message, const QString& details = {});
// The instant of a timestamp text in microseconds since the epoch (a text
// without a zone is UTC); nothing for a text that is no timestamp.
std::optional<qint64> instantOf(const QString& text);
// The SQL functions the filters use on the embedded engine.
void registerFilterFunctions(SqlDb& db);

// The query text's parameters, decoded; refuses control characters.
QList<QPair<QString, QString>> parseQueryText(const QString& raw);
QString unquote(const QString& v);
SqlPart joinBalanced(const std::vector<SqlPart>& parts, const QString& op, const QString& empty);
SqlPart jsonCompare(SqlDialect d, const QString& column, const QString& filter, const QString& rel);
void requireColumn(const QString& column);
SqlPart compileCondition(SqlDialect d, const QString& column, const QString& opValue);
SqlPart compileLogic(SqlDialect d, const QString& op, const QString& inner, bool negate, int depth);
SqlPart compileOrder(SqlDialect d, const QString& text);
std::optional<QStringList> parseSelect(const QString& text);
Json project(const Json& row, const std::optional<QStringList>& cols);
QByteArray jsonBytes(const Json& j);

// A table request's query: the select list, the order, the span of rows,
// the columns an insert takes and the upsert's key, and the filters joined
// with AND.
struct TableQuery {
  std::optional<QStringList> select;
  QString orderText;
  QString onConflict;
  std::optional<QStringList> columns;
  qint64 limit = -1;  // all
  qint64 offset = 0;
  SqlPart filters;
};
// The query's parameters; a filter for which `skip` holds is left out.
TableQuery compileTableQuery(SqlDialect d, const QList<QPair<QString, QString>>& query,
                             const std::function<bool(const QString& key, const QString& value)>& skip);
// The Range header ("from-to" rows) as the query's span; other forms leave it.
void applyRange(const QByteArray& range, TableQuery& query);
QString sqlValueText(const Json& v);

}  // namespace tolvane::backend
