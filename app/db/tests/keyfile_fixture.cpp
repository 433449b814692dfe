/*
 * Builds small database files under a chosen key or none, probes them again under the same or
 * another key, and fills tables of the real schema with rows. The writer and both probes go
 * through one opening helper, so they apply a key in the same way.
 */
#include "keyfile_fixture.h"

#include "db/DatabaseKey.h"
#include "db/Sqlite.h"
#include "schema_fixture.h"

#include <QFile>

#include <stdexcept>

namespace tolvane::db::fixture {

const QString kAppKey = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
const QString kOldKey = QStringLiteral("FEDCBA9876543210FEDCBA9876543210FEDCBA9876543210FEDCBA9876543210");
const QString kOtherKey = QStringLiteral("a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5");

namespace {
Connection openUnder(const QString& path, const std::optional<QString>& key, bool create) {
  Connection c = Connection::open(path, create);
  // The key has to be set before the first statement that reads or writes a page; without one the
  // file is treated as plain.
  if (key) c.query(keyPragma(*key));
  return c;
}
}  // namespace

void writeKeyedDatabase(const QString& path, const std::optional<QString>& key, int rows) {
  Connection c = openUnder(path, key, true);
  c.exec(QStringLiteral("CREATE TABLE probe_rows (id INTEGER PRIMARY KEY, label TEXT NOT NULL)"));
  for (int i = 0; i < rows; ++i) {
    c.execute(QStringLiteral("INSERT INTO probe_rows (label) VALUES (?1)"), {QStringLiteral("row %1").arg(i)});
  }
  c.setUserVersion(7);
}

qint64 probeRowsUnder(const QString& path, const std::optional<QString>& key) {
  try {
    // A wrong key may not show until a page is read, so the query stands inside the try as well.
    // An empty table gives 0, which stays distinct from -1.
    Connection c = openUnder(path, key, false);
    return std::get<qint64>(c.query(QStringLiteral("SELECT count(*) FROM probe_rows")).first().at(0));
  } catch (const std::exception&) {
    return -1;
  }
}

int userVersionUnder(const QString& path, const std::optional<QString>& key) {
  // Nothing is caught here, unlike in probeRowsUnder: an exception reaches the calling test.
  Connection c = openUnder(path, key, false);
  return c.userVersion();
}

SchemaSource schema183Source() { return SchemaSource{schema183Statements(), schema183RepairOrder(), std::nullopt}; }

// Reads the columns from SQLite itself, so it needs no change when a table does. A table with
// neither NOT NULL nor key columns would give an empty column list, which SQLite rejects.
void insertMinimalRow(Connection& c, const QString& table, qint64 id) {
  QStringList names;
  QList<SqlValue> values;
  for (const Row& col : c.query(QStringLiteral("PRAGMA table_info(%1)").arg(quoteIdentifier(table)))) {
    const bool notNull = std::get<qint64>(col.value(QStringLiteral("notnull"))) != 0;
    // pk is the column's place in the key counted from 1, and 0 outside it, so the second column
    // of a composite key counts too.
    const bool key = std::get<qint64>(col.value(QStringLiteral("pk"))) > 0;
    if (!notNull && !key) continue;
    const QString type = std::get<QString>(col.value(QStringLiteral("type"))).toUpper();
    names << quoteIdentifier(std::get<QString>(col.value(QStringLiteral("name"))));
    if (type.contains(QStringLiteral("INT"))) {
      values << SqlValue(key ? id : qint64(1));
    } else if (type.contains(QStringLiteral("REAL"))) {
      values << SqlValue(1.0);
    } else if (type.contains(QStringLiteral("BLOB"))) {
      values << SqlValue(QByteArray(1, '\0'));
    } else {
      // A text key for id 5 becomes "id-5", so rows with different ids do not collide.
      values << SqlValue(key ? QStringLiteral("id-%1").arg(id) : QStringLiteral("x"));
    }
  }
  QStringList marks;
  // Numbered in the order of values: three columns give "?1, ?2, ?3".
  for (int i = 1; i <= names.size(); ++i) marks << QStringLiteral("?%1").arg(i);
  c.execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                .arg(quoteIdentifier(table), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
            values);
}

qint64 rowCount(Connection& c, const QString& table) {
  return std::get<qint64>(c.query(QStringLiteral("SELECT count(*) FROM ") + quoteIdentifier(table)).first().at(0));
}

QByteArray fileHead(const QString& path, int bytes) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.read(bytes);
}

void writeBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw std::runtime_error("cannot write test file");
  f.write(bytes);
}

}  // namespace tolvane::db::fixture
