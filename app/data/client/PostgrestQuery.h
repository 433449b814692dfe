#pragma once
// Query builder for the table service's URL grammar:
//
//   co_await client.from("appointment")
//       .select("*").eq("office_id", 7).gt("updated_at", since)
//       .order("updated_at").order("id").limit(1000).execute();
//
// Values are always percent-encoded ("+00:00" goes as "%2B00:00"); values
// inside `in.(…)` lists and `or=(…)`/`and(…)` trees are double-quoted when
// they hold characters the grammar reserves. Column and operator names come
// from our own code, never from user input.

#include "core/DateTime.h"
#include "core/Json.h"
#include "data/client/HttpTransport.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace tolvane {

class BackendClient;

// A value of a filter, in the text form the grammar wants.
class FilterValue {
 public:
  FilterValue(const QString& text) : text_(text) {}
  FilterValue(const char* text) : text_(QString::fromUtf8(text)) {}
  FilterValue(int v) : text_(QString::number(v)) {}
  FilterValue(long v) : text_(QString::number(v)) {}
  FilterValue(long long v) : text_(QString::number(v)) {}
  FilterValue(double v);
  FilterValue(bool v) : text_(v ? QStringLiteral("true") : QStringLiteral("false")) {}
  FilterValue(std::nullptr_t) : text_(QStringLiteral("null")) {}
  // UTC ISO-8601 text of the instant.
  FilterValue(const DateTime& t);
  // Texts as they are, numbers and booleans in JSON form, null as "null".
  FilterValue(const Json& v);

  const QString& text() const { return text_; }

 private:
  QString text_;
};

namespace pg {
// Percent-encoding of a query key or value (unreserved characters and
// "*,():" stay as they are).
QString percentEncode(const QString& text);
// A value inside an `in.(…)` list, quoted and escaped when it holds
// ",", "(", ")", '"', "\" or surrounding blanks.
QString listValue(const QString& text);
// A value inside an `or`/`and` tree, quoted when it holds any of
// ",.:()" or '"', "\" or surrounding blanks.
QString treeValue(const QString& text);
// "col.op.value" for an `or`/`and` tree, the value quoted as needed.
QString cond(const QString& column, const QString& op, const FilterValue& value);
// "col.in.(a,b)" for an `or`/`and` tree.
QString condIn(const QString& column, const QList<FilterValue>& values);
// "and(a,b)" / "or(a,b)" nested groups.
QString andGroup(const QStringList& conditions);
QString orGroup(const QStringList& conditions);
}  // namespace pg

enum class SortOrder { Asc, Desc };
enum class Nulls { Last, First };

// What a call answered: the rows (or row), the HTTP status and, when asked
// for, the exact total from Content-Range.
struct PostgrestResponse {
  int status = 0;
  Json data;  // null when the reply has no body
  std::optional<qint64> count;
};

// "0-24/3573" or "*/3573" → 3573; "0-24/*" or garbage → nothing.
std::optional<qint64> parseContentRangeTotal(const QByteArray& contentRange);

class PostgrestQuery {
 public:
  // client may be null for building only (tests of the query text).
  PostgrestQuery(BackendClient* client, QString table);

  // ---- what to do (default: read) ----
  // On a read: the columns to return. On a write: return the written rows
  // with these columns (Prefer: return=representation).
  PostgrestQuery& select(const QString& columns = QStringLiteral("*"));
  // One row (JSON object) or several (JSON array; adds `columns`).
  PostgrestQuery& insert(Json rows);
  // Insert or merge by the unique columns named in onConflict ("a,b").
  PostgrestQuery& upsert(Json rows, const QString& onConflict = {}, bool ignoreDuplicates = false);
  PostgrestQuery& update(Json fields);
  PostgrestQuery& remove();

  // ---- filters (each adds one condition; all must hold) ----
  PostgrestQuery& eq(const QString& column, const FilterValue& value);
  PostgrestQuery& neq(const QString& column, const FilterValue& value);
  PostgrestQuery& gt(const QString& column, const FilterValue& value);
  PostgrestQuery& gte(const QString& column, const FilterValue& value);
  PostgrestQuery& lt(const QString& column, const FilterValue& value);
  PostgrestQuery& lte(const QString& column, const FilterValue& value);
  PostgrestQuery& like(const QString& column, const QString& pattern);
  PostgrestQuery& ilike(const QString& column, const QString& pattern);
  // is.null / is.true / is.false.
  PostgrestQuery& is(const QString& column, const FilterValue& value);
  PostgrestQuery& isNull(const QString& column) { return is(column, nullptr); }
  PostgrestQuery& in(const QString& column, const QList<FilterValue>& values);
  // `or=(a,b)`: any of the conditions (built with pg::cond / pg::andGroup).
  PostgrestQuery& orWhere(const QStringList& conditions);
  // `and=(a,b)`: all of them (useful around nested or groups).
  PostgrestQuery& andWhere(const QStringList& conditions);
  // Any operator: `column=op.value`.
  PostgrestQuery& filter(const QString& column, const QString& op, const FilterValue& value);

  // ---- shaping ----
  // Several calls sort by several columns, in call order.
  PostgrestQuery& order(const QString& column, SortOrder dir = SortOrder::Asc, Nulls nulls = Nulls::Last);
  PostgrestQuery& limit(qint64 count);
  PostgrestQuery& offset(qint64 count);
  // Rows from..to inclusive (offset + limit).
  PostgrestQuery& range(qint64 from, qint64 to);
  // Exactly one row as an object; none or several raise PGRST116.
  PostgrestQuery& single();
  // One row as an object, or null when there is none.
  PostgrestQuery& maybeSingle();
  // Ask for the exact total (Prefer: count=exact), read from Content-Range.
  PostgrestQuery& countExact();
  // Send as HEAD: no rows, only status and count.
  PostgrestQuery& head();
  PostgrestQuery& timeout(std::chrono::milliseconds limit);
  // A header of this one request only (the client's shared headers stay
  // as they are, so concurrent requests do not carry it).
  PostgrestQuery& header(const QByteArray& name, const QByteArray& value);

  // ---- the request ----
  const QString& table() const { return table_; }
  QByteArray method() const;
  // Encoded query text without the leading "?".
  QString queryString() const;
  // Accept / Prefer / Content-Type (without the client's auth headers).
  HeaderList headers() const;
  std::optional<QByteArray> body() const;
  std::optional<std::chrono::milliseconds> timeoutLimit() const { return timeout_; }

  // ---- sending ----
  // The reply's JSON: rows as an array, a row as an object, null for
  // maybe-single without a row, null for HEAD and replies without body.
  QCoro::Task<Json> execute() const;
  QCoro::Task<PostgrestResponse> executeResponse() const;
  // The exact number of rows matching the filters (HEAD + count=exact).
  QCoro::Task<qint64> count() const;

 private:
  enum class Op { Read, Insert, Upsert, Update, Delete };
  enum class Cardinality { Many, Single, MaybeSingle };

  void setParam(const QString& key, const QString& value);
  void addParam(const QString& key, const QString& value);
  bool hasParam(const QString& key) const;
  static QCoro::Task<PostgrestResponse> run(PostgrestQuery query);

  QPointer<BackendClient> client_;
  bool hasClient_ = false;
  QString table_;
  Op op_ = Op::Read;
  Cardinality cardinality_ = Cardinality::Many;
  QList<QPair<QString, QString>> params_;  // decoded; encoded when the query text is built
  std::optional<Json> body_;
  bool returnRows_ = false;
  bool countExact_ = false;
  bool head_ = false;
  bool ignoreDuplicates_ = false;
  std::optional<std::chrono::milliseconds> timeout_;
  HeaderList extraHeaders_;
};

}  // namespace tolvane
