#pragma once
// One declarative description per local table. From it come the CREATE
// statement in its exact text form (the schema repair parses it back), the
// entity-to-row map and the row mapper. A column names its local name, SQL
// type, nullability, value mark, the backend key it mirrors, and how it
// reaches the entity's field.

#include "core/CommonText.h"
#include "core/CompactOptional.h"
#include "core/DateTime.h"
#include "core/Json.h"
#include "db/Sqlite.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace tolvane::db {

enum class SqlType { Integer, Text, Real };

// How a column's value is written and read (the value marks of the schema).
enum class Mark {
  Id, Int, IntOpt, Text, TextOpt, Real, RealOpt, Bool, BoolOpt, Ms, MsOpt,
  HhMm, HhMmOpt, JsonList, JsonMap, JsonMapOpt, JsonTextMap,
};

enum class SoftDelete { None, EqualsZero, IsNotTrue };

// A stored value that the row mapper cannot read: names table and column.
class RowReadError : public std::runtime_error {
 public:
  RowReadError(const QString& table, const QString& column, const QString& problem);
  const QString& table() const { return table_; }
  const QString& column() const { return column_; }

 private:
  QString table_, column_;
};

struct ColumnInfo {
  QString name;        // local column name
  SqlType type = SqlType::Integer;
  bool notNull = false;
  Mark mark = Mark::Int;
  QString backendKey;  // the snake_case key of the backend row
  bool autoIncrementId = false;
};

// Casts of stored values; they throw std::invalid_argument on a kind mismatch.
namespace cast {
qint64 integer(const SqlValue& v);
std::optional<qint64> optInteger(const SqlValue& v);
QString text(const SqlValue& v);
std::optional<QString> optText(const SqlValue& v);
double real(const SqlValue& v);
std::optional<double> optReal(const SqlValue& v);
bool boolean(const SqlValue& v);
std::optional<bool> optBoolean(const SqlValue& v);
}  // namespace cast

// Encode/decode of the value marks that need a converter.
namespace codec {
SqlValue ms(const DateTime& t);
DateTime msDecode(const SqlValue& v);
std::optional<DateTime> msOptDecode(const SqlValue& v);
SqlValue hhmm(const TimeOfDay& t);
TimeOfDay hhmmDecode(const SqlValue& v);
std::optional<TimeOfDay> hhmmOptDecode(const SqlValue& v);
SqlValue jsonList(const QStringList& l);
QStringList jsonListDecode(const SqlValue& v);
SqlValue jsonMap(const Json& m);
Json jsonMapDecode(const SqlValue& v);
std::optional<Json> jsonMapOptDecode(const SqlValue& v);
SqlValue textMap(const QList<QPair<QString, QString>>& m);
QList<QPair<QString, QString>> textMapDecode(const SqlValue& v);
QList<QPair<QString, QString>> pairsOf(const QMap<QString, QString>& m);
QMap<QString, QString> mapOf(const QList<QPair<QString, QString>>& pairs);
}  // namespace codec

// How one column reaches its entity's field, without the entity's type: a
// field column holds the field's position inside the entity and the
// converters of the field's type (shared by every table); a column with its
// own converters holds them as functions of the entity's address.
struct ColumnAccess {
  using FieldEncode = SqlValue (*)(const void* field);
  using FieldDecode = void (*)(void* field, const SqlValue& value);

  std::ptrdiff_t offset = -1;  // field columns: the field's byte position in the entity
  FieldEncode encodeField = nullptr;
  FieldDecode decodeField = nullptr;
  std::function<SqlValue(const void*)> encode;           // own converters: entity address
  std::function<void(void*, const SqlValue&)> decode;

  SqlValue encodeFrom(const void* entity) const {
    return encodeField ? encodeField(static_cast<const char*>(entity) + offset) : encode(entity);
  }
  void decodeInto(void* entity, const SqlValue& value) const {
    if (decodeField)
      decodeField(static_cast<char*>(entity) + offset, value);
    else
      decode(entity, value);
  }
};

// A column: its facts and its access to the entity's field.
struct ColumnDef {
  ColumnInfo info;
  ColumnAccess access;
};
// The columns of the table of E. One type for every table, so that the lists
// of columns are one list type and not one per entity.
template <typename E>
using Column = ColumnDef;

namespace detail {

template <typename T> struct IsOptional : std::false_type {};
template <typename T> struct IsOptional<std::optional<T>> : std::true_type {};
// A compact optional field is stored as the std::optional it reads as.
template <typename T> struct IsCompactOptional : std::false_type {};
template <typename T> struct IsCompactOptional<CompactOptional<T>> : std::true_type {};

// Default mark for a field type.
template <typename F>
constexpr Mark markOf() {
  if constexpr (IsCompactOptional<F>::value) return markOf<typename F::Optional>();
  else if constexpr (std::is_same_v<F, bool>) return Mark::Bool;
  else if constexpr (std::is_same_v<F, std::optional<bool>>) return Mark::BoolOpt;
  else if constexpr (std::is_integral_v<F> || std::is_enum_v<F>) return Mark::Int;
  else if constexpr (std::is_same_v<F, std::optional<qint64>> || std::is_same_v<F, std::optional<int>>) return Mark::IntOpt;
  else if constexpr (std::is_same_v<F, double>) return Mark::Real;
  else if constexpr (std::is_same_v<F, std::optional<double>>) return Mark::RealOpt;
  else if constexpr (std::is_same_v<F, QString> || std::is_same_v<F, CommonText>) return Mark::Text;
  else if constexpr (std::is_same_v<F, std::optional<QString>>) return Mark::TextOpt;
  else if constexpr (std::is_same_v<F, DateTime>) return Mark::Ms;
  else if constexpr (std::is_same_v<F, std::optional<DateTime>>) return Mark::MsOpt;
  else if constexpr (std::is_same_v<F, TimeOfDay>) return Mark::HhMm;
  else if constexpr (std::is_same_v<F, std::optional<TimeOfDay>>) return Mark::HhMmOpt;
  else if constexpr (std::is_same_v<F, QStringList>) return Mark::JsonList;
  else if constexpr (std::is_same_v<F, Json>) return Mark::JsonMap;
  else if constexpr (std::is_same_v<F, std::optional<Json>>) return Mark::JsonMapOpt;
  else if constexpr (std::is_same_v<F, QList<QPair<QString, QString>>> || std::is_same_v<F, QMap<QString, QString>>)
    return Mark::JsonTextMap;
  else static_assert(sizeof(F) == 0, "no column mark for this field type");
}

template <typename F>
SqlValue encodeField(const F& v) {
  if constexpr (IsCompactOptional<F>::value) return encodeField<typename F::Optional>(v.toOptional());
  else if constexpr (std::is_same_v<F, bool>) return SqlValue{qint64(v ? 1 : 0)};
  else if constexpr (std::is_same_v<F, std::optional<bool>>) return v ? SqlValue{qint64(*v ? 1 : 0)} : SqlValue{};
  else if constexpr (std::is_integral_v<F>) return SqlValue{qint64(v)};
  else if constexpr (std::is_same_v<F, std::optional<qint64>> || std::is_same_v<F, std::optional<int>>)
    return v ? SqlValue{qint64(*v)} : SqlValue{};
  else if constexpr (std::is_same_v<F, double>) return SqlValue{v};
  else if constexpr (std::is_same_v<F, std::optional<double>>) return v ? SqlValue{*v} : SqlValue{};
  else if constexpr (std::is_same_v<F, QString>) return SqlValue{v};
  else if constexpr (std::is_same_v<F, CommonText>) return SqlValue{v.text()};
  else if constexpr (std::is_same_v<F, std::optional<QString>>) return v ? SqlValue{*v} : SqlValue{};
  else if constexpr (std::is_same_v<F, DateTime>) return codec::ms(v);
  else if constexpr (std::is_same_v<F, std::optional<DateTime>>) return v ? codec::ms(*v) : SqlValue{};
  else if constexpr (std::is_same_v<F, TimeOfDay>) return codec::hhmm(v);
  else if constexpr (std::is_same_v<F, std::optional<TimeOfDay>>) return v ? codec::hhmm(*v) : SqlValue{};
  else if constexpr (std::is_same_v<F, QStringList>) return codec::jsonList(v);
  else if constexpr (std::is_same_v<F, Json>) return codec::jsonMap(v);
  else if constexpr (std::is_same_v<F, std::optional<Json>>) return v ? codec::jsonMap(*v) : SqlValue{};
  else if constexpr (std::is_same_v<F, QList<QPair<QString, QString>>>) return codec::textMap(v);
  else if constexpr (std::is_same_v<F, QMap<QString, QString>>) return codec::textMap(codec::pairsOf(v));
  else static_assert(sizeof(F) == 0, "no encoding for this field type");
}

template <typename F>
F decodeField(const SqlValue& v) {
  if constexpr (IsCompactOptional<F>::value) return F(decodeField<typename F::Optional>(v));
  else if constexpr (std::is_same_v<F, bool>) return cast::boolean(v);
  else if constexpr (std::is_same_v<F, std::optional<bool>>) return cast::optBoolean(v);
  else if constexpr (std::is_integral_v<F>) return F(cast::integer(v));
  else if constexpr (std::is_same_v<F, std::optional<qint64>>) return cast::optInteger(v);
  else if constexpr (std::is_same_v<F, std::optional<int>>) {
    auto i = cast::optInteger(v);
    return i ? std::optional<int>(int(*i)) : std::nullopt;
  } else if constexpr (std::is_same_v<F, double>) return cast::real(v);
  else if constexpr (std::is_same_v<F, std::optional<double>>) return cast::optReal(v);
  else if constexpr (std::is_same_v<F, QString>) return cast::text(v);
  else if constexpr (std::is_same_v<F, CommonText>) return CommonText(cast::text(v));
  else if constexpr (std::is_same_v<F, std::optional<QString>>) return cast::optText(v);
  else if constexpr (std::is_same_v<F, DateTime>) return codec::msDecode(v);
  else if constexpr (std::is_same_v<F, std::optional<DateTime>>) return codec::msOptDecode(v);
  else if constexpr (std::is_same_v<F, TimeOfDay>) return codec::hhmmDecode(v);
  else if constexpr (std::is_same_v<F, std::optional<TimeOfDay>>) return codec::hhmmOptDecode(v);
  else if constexpr (std::is_same_v<F, QStringList>) return codec::jsonListDecode(v);
  else if constexpr (std::is_same_v<F, Json>) return codec::jsonMapDecode(v);
  else if constexpr (std::is_same_v<F, std::optional<Json>>) return codec::jsonMapOptDecode(v);
  else if constexpr (std::is_same_v<F, QList<QPair<QString, QString>>>) return codec::textMapDecode(v);
  else if constexpr (std::is_same_v<F, QMap<QString, QString>>) return codec::mapOf(codec::textMapDecode(v));
  else static_assert(sizeof(F) == 0, "no decoding for this field type");
}

// The converters of one field type, on the field's address.
template <typename F>
SqlValue encodeAt(const void* field) {
  return encodeField(*static_cast<const F*>(field));
}
template <typename F>
void decodeAt(void* field, const SqlValue& value) {
  *static_cast<F*>(field) = decodeField<F>(value);
}

// The byte position of a field inside its entity, read once from a default
// entity.
template <typename E, typename F>
std::ptrdiff_t fieldOffset(F E::*field) {
  const E probe{};
  return reinterpret_cast<const char*>(&(probe.*field)) - reinterpret_cast<const char*>(&probe);
}

template <typename E, typename F>
ColumnAccess fieldAccess(F E::*field) {
  ColumnAccess a;
  a.offset = fieldOffset(field);
  a.encodeField = &encodeAt<F>;
  a.decodeField = &decodeAt<F>;
  return a;
}

}  // namespace detail

// Declaration flags of a column.
enum Null { Nullable, NotNull };

// The `id` INTEGER PRIMARY KEY AUTOINCREMENT column, of an optional id
// field (plain or compact).
template <typename E, typename F>
  requires std::is_same_v<F, std::optional<qint64>> || std::is_same_v<F, CompactOptional<qint64>>
ColumnDef idColumn(F E::*field) {
  ColumnDef c;
  c.info = {QStringLiteral("id"), SqlType::Integer, false, Mark::Id, QStringLiteral("id"), true};
  c.access = detail::fieldAccess(field);
  return c;
}

// A column bound to a field; the mark follows from the field's type.
template <typename E, typename F>
ColumnDef column(const char* name, SqlType type, Null null, F E::*field, const char* backendKey = nullptr) {
  ColumnDef c;
  c.info = {QString::fromLatin1(name), type, null == NotNull, detail::markOf<F>(),
            QString::fromLatin1(backendKey ? backendKey : name), false};
  c.access = detail::fieldAccess(field);
  return c;
}

// A column with its own encode and decode (enumerations held as values,
// normalised fields).
template <typename E>
ColumnDef customColumn(const char* name, SqlType type, Null null, Mark mark,
                       std::function<SqlValue(const E&)> encode, std::function<void(E&, const SqlValue&)> decode,
                       const char* backendKey = nullptr) {
  ColumnDef c;
  c.info = {QString::fromLatin1(name), type, null == NotNull, mark,
            QString::fromLatin1(backendKey ? backendKey : name), false};
  c.access.encode = [f = std::move(encode)](const void* e) { return f(*static_cast<const E*>(e)); };
  c.access.decode = [f = std::move(decode)](void* e, const SqlValue& v) { f(*static_cast<E*>(e), v); };
  return c;
}

// Column facts without an entity, shared by the repair and the queries.
struct TableInfo {
  QString name;
  QList<ColumnInfo> columns;
  bool primaryKeyClause = false;  // "PRIMARY KEY (`id`)" as last item
  SoftDelete softDelete = SoftDelete::None;
  QString parentColumn;           // for child tables
  QString createStatement() const;
  QStringList columnNames() const;
  bool hasColumn(const QString& name) const;
  // Backend key → local column name (identical for most columns).
  QString localNameOf(const QString& backendKey) const;
  // Reads a row through the table's mapper and writes it back through its
  // entity-to-row map (type-erased, for code that handles every table alike).
  std::function<QList<SqlValue>(const Row&)> remap;
};

// Where the mapping finds its columns in one result: for each column in
// read order, its position among the result's columns, or -1 when the result
// lacks it (read as NULL). All rows of one statement share their columns, so
// a result is resolved once instead of row by row.
struct RowLayout {
  QList<int> positions;
};

// The table description without its entity type: everything the mapping
// does runs here once, on entity addresses. TableDef<E> below is its typed
// face.
class TableCore {
 public:
  // See TableDef's constructor.
  TableCore(QString name, QList<ColumnDef> columns, bool primaryKeyClause, SoftDelete softDelete,
            QString parentColumn, const QStringList& readOrder, std::function<void(void*)> complete);
  TableCore(const TableCore&) = delete;
  TableCore& operator=(const TableCore&) = delete;

  const TableInfo& info() const { return info_; }
  const QString& name() const { return info_.name; }
  QString createStatement() const { return info_.createStatement(); }
  const QList<ColumnDef>& columns() const { return columns_; }
  // Column names in the order the row mapper reads them.
  QStringList readOrder() const;
  RowLayout layoutOf(const QStringList& resultColumns) const;
  // Entity → values in statement order.
  QList<SqlValue> encode(const void* entity) const;
  // The values of one result row (in the result's column order) → the
  // default-made entity at `entity`, reading the columns in read order and
  // running the completing step last; the first unreadable column ends the
  // mapping with a RowReadError.
  void decode(void* entity, const QList<SqlValue>& values, const RowLayout& layout) const;

 protected:
  void setRemap(std::function<QList<SqlValue>(const Row&)> remap) { info_.remap = std::move(remap); }

 private:
  TableInfo info_;
  QList<ColumnDef> columns_;
  QList<int> readIndex_;
  std::function<void(void*)> complete_;
};

// A table's description typed by its entity: thin conversions at the edge
// of TableCore.
template <typename E>
class TableDef : public TableCore {
 public:
  using Layout = RowLayout;

  // `readOrder` names every column once, in the order in which the row
  // mapper reads them, where that differs from the statement order; it only
  // decides which of several unreadable columns a failure names. `complete`
  // runs on the entity once every column has been read.
  TableDef(QString name, QList<ColumnDef> columns, bool primaryKeyClause = false,
           SoftDelete softDelete = SoftDelete::None, QString parentColumn = QString(),
           const QStringList& readOrder = QStringList(), std::function<void(E&)> complete = {})
      : TableCore(std::move(name), std::move(columns), primaryKeyClause, softDelete, std::move(parentColumn),
                  readOrder, completeOf(std::move(complete))) {
    setRemap([this](const Row& r) { return toRow(fromRow(r)); });
  }

  const TableCore& core() const { return *this; }

  // Entity → values in statement order.
  QList<SqlValue> toRow(const E& e) const { return encode(&e); }

  // Row → entity; the first unreadable column ends the mapping.
  E fromRow(const Row& row) const { return fromValues(row.values(), layoutOf(row.names())); }
  // The same for a row whose columns `layout` was resolved from.
  E fromRow(const Row& row, const Layout& layout) const { return fromValues(row.values(), layout); }
  // The one row mapping (TableCore::decode).
  E fromValues(const QList<SqlValue>& values, const Layout& layout) const {
    E e{};
    decode(&e, values, layout);
    return e;
  }

 private:
  static std::function<void(void*)> completeOf(std::function<void(E&)> complete) {
    if (!complete) return {};
    return [f = std::move(complete)](void* e) { f(*static_cast<E*>(e)); };
  }
};

}  // namespace tolvane::db
