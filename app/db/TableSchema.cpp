/*
 * Turns table descriptions into CREATE statements and moves rows between SQL values and entities
 * whose type is erased to an address. TableCore fixes the read order once at construction;
 * layoutOf then matches that order to a result's columns, and decode uses the layout for the rows
 * of that result. The strict casts throw on a wrong kind of value, and decode turns such a failure
 * into a RowReadError that names table and column.
 */
#include "db/TableSchema.h"

namespace tolvane::db {
namespace {

// The cases follow the order of SqlValue's alternatives, so reordering that variant would put
// wrong names into the error texts.
const char* kindName(const SqlValue& v) {
  switch (v.index()) {
    case 0: return "Null";
    case 1: return "int";
    case 2: return "double";
    case 3: return "String";
    default: return "Uint8List";
  }
}

[[noreturn]] void mismatch(const SqlValue& v, const char* wanted) {
  throw std::invalid_argument(std::string("type '") + kindName(v) + "' is not a subtype of type '" + wanted + "'");
}

}  // namespace

RowReadError::RowReadError(const QString& table, const QString& column, const QString& problem)
    : std::runtime_error((table + QLatin1Char('.') + column + QStringLiteral(": ") + problem).toStdString()),
      table_(table),
      column_(column) {}

namespace cast {
qint64 integer(const SqlValue& v) {
  if (auto i = std::get_if<qint64>(&v)) return *i;
  mismatch(v, "int");
}
// Only NULL gives an empty optional; a value of another kind still throws, as in the other opt
// casts.
std::optional<qint64> optInteger(const SqlValue& v) {
  if (isNull(v)) return std::nullopt;
  return integer(v);
}
QString text(const SqlValue& v) {
  if (auto s = std::get_if<QString>(&v)) return *s;
  mismatch(v, "String");
}
std::optional<QString> optText(const SqlValue& v) {
  if (isNull(v)) return std::nullopt;
  return text(v);
}
// An integer is not widened: a stored qint64 1 throws here instead of reading as 1.0.
double real(const SqlValue& v) {
  if (auto d = std::get_if<double>(&v)) return *d;
  mismatch(v, "double");
}
std::optional<double> optReal(const SqlValue& v) {
  if (isNull(v)) return std::nullopt;
  return real(v);
}
bool boolean(const SqlValue& v) { return integer(v) != 0; }
std::optional<bool> optBoolean(const SqlValue& v) {
  if (isNull(v)) return std::nullopt;
  return boolean(v);
}
}  // namespace cast

QString TableInfo::createStatement() const {
  QStringList items;
  for (const auto& c : columns) {
    QString def = QLatin1Char('`') + c.name + QStringLiteral("` ");
    switch (c.type) {
      case SqlType::Integer: def += QStringLiteral("INTEGER"); break;
      case SqlType::Text: def += QStringLiteral("TEXT"); break;
      case SqlType::Real: def += QStringLiteral("REAL"); break;
    }
    // SQLite accepts AUTOINCREMENT only directly after INTEGER PRIMARY KEY, so this precedes NOT
    // NULL. A table with such a column must leave primaryKeyClause false, since SQLite rejects a
    // second primary key.
    if (c.autoIncrementId) def += QStringLiteral(" PRIMARY KEY AUTOINCREMENT");
    if (c.notNull) def += QStringLiteral(" NOT NULL");
    items << def;
  }
  if (primaryKeyClause) items << QStringLiteral("PRIMARY KEY (`id`)");
  return QStringLiteral("CREATE TABLE IF NOT EXISTS `") + name + QStringLiteral("` (") +
         items.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QStringList TableInfo::columnNames() const {
  QStringList out;
  for (const auto& c : columns) out << c.name;
  return out;
}

bool TableInfo::hasColumn(const QString& n) const {
  for (const auto& c : columns) {
    if (c.name == n) return true;
  }
  return false;
}

// Returns a null QString when no column mirrors the key.
QString TableInfo::localNameOf(const QString& backendKey) const {
  for (const auto& c : columns) {
    if (c.backendKey == backendKey) return c.name;
  }
  return QString();
}

TableCore::TableCore(QString name, QList<ColumnDef> columns, bool primaryKeyClause, SoftDelete softDelete,
                     QString parentColumn, const QStringList& readOrder, std::function<void(void*)> complete)
    : columns_(std::move(columns)), complete_(std::move(complete)) {
  info_.name = std::move(name);
  // Reads the member columns_, because the parameter `columns` has already been moved from.
  for (const auto& c : columns_) info_.columns.append(c.info);
  info_.primaryKeyClause = primaryKeyClause;
  info_.softDelete = softDelete;
  info_.parentColumn = std::move(parentColumn);
  const qsizetype count = info_.columns.size();
  if (readOrder.isEmpty()) {
    for (int i = 0; i < count; ++i) readIndex_.append(i);
  } else {
    for (const auto& n : readOrder) {
      int found = -1;
      for (int i = 0; i < count; ++i) {
        if (info_.columns[i].name == n) found = i;
      }
      // Unknown and repeated names are refused here and omissions by the size check below, so
      // readIndex_ is always a permutation of the columns. With columns id, name, age and read
      // order age, id, name it becomes 2, 0, 1.
      if (found < 0 || readIndex_.contains(found)) {
        throw std::logic_error("read order of " + info_.name.toStdString() + ": bad column " + n.toStdString());
      }
      readIndex_.append(found);
    }
    if (readIndex_.size() != count) {
      throw std::logic_error("read order of " + info_.name.toStdString() + " leaves out columns");
    }
  }
}

QStringList TableCore::readOrder() const {
  QStringList out;
  for (int i : readIndex_) out << info_.columns[i].name;
  return out;
}

// Positions run parallel to readIndex_. For read order age, id, name and a result with id, age
// they are 1, 0, -1.
RowLayout TableCore::layoutOf(const QStringList& resultColumns) const {
  RowLayout layout;
  layout.positions.reserve(readIndex_.size());
  for (int k : readIndex_) layout.positions.append(int(resultColumns.indexOf(info_.columns[k].name)));
  return layout;
}

// Values come in declaration order, not read order.
QList<SqlValue> TableCore::encode(const void* entity) const {
  QList<SqlValue> out;
  out.reserve(columns_.size());
  for (const auto& c : columns_) out.append(c.access.encodeFrom(entity));
  return out;
}

void TableCore::decode(void* entity, const QList<SqlValue>& values, const RowLayout& layout) const {
  static const SqlValue null{};
  const qsizetype count = values.size();
  for (qsizetype n = 0; n < readIndex_.size(); ++n) {
    const int k = readIndex_[n];
    const int i = layout.positions[n];
    try {
      // A column the result lacks decodes as NULL, so an optional field becomes empty while a
      // required one fails in its cast.
      columns_[k].access.decodeInto(entity, i < 0 || i >= count ? null : values[i]);
    } catch (const RowReadError&) {
      // Must stay ahead of the std::exception handler, which would otherwise wrap an already named
      // error a second time.
      throw;
    } catch (const std::exception& ex) {
      throw RowReadError(info_.name, info_.columns[k].name, QString::fromUtf8(ex.what()));
    }
  }
  // Runs outside the try, so its own exceptions pass through without a column name.
  if (complete_) complete_(entity);
}

}  // namespace tolvane::db
