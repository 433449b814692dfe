#include "db/TableSchema.h"

namespace tolvane::db {
namespace {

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

QString TableInfo::localNameOf(const QString& backendKey) const {
  for (const auto& c : columns) {
    if (c.backendKey == backendKey) return c.name;
  }
  return QString();
}

}  // namespace tolvane::db
