/*
 * Supplies the expected schema as lists of statements and reads back what a live database holds.
 * schema183Statements takes one statement per line of the data file, and schema183RepairOrder
 * moves a single one of them. The two readers query sqlite_master and leave out SQLite's own
 * entries, so automatic indexes do not show up in a comparison.
 */
#include "schema_fixture.h"

#include <QFile>

namespace tolvane::db::fixture {

QStringList schema183Statements() {
  QFile f(QStringLiteral(TOLVANE_TEST_DATA "/schema183.sql"));
  if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("schema183.sql missing");
  QStringList out;
  for (const auto& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
    if (!line.trimmed().isEmpty()) out << line.trimmed();
  }
  return out;
}

QStringList schema183RepairOrder() {
  QStringList s = schema183Statements();
  auto idx = [&](const char* t) {
    for (int i = 0; i < s.size(); ++i) {
      if (s[i].startsWith(QStringLiteral("CREATE TABLE IF NOT EXISTS `%1` (").arg(QLatin1String(t)))) return i;
    }
    return -1;
  };
  const int anamnesis = idx("anamnesis_form");
  const int accident = idx("accident_insurer");
  // Both positions are taken before the removal and must exist. With anamnesis_form at 9 and
  // accident_insurer at 5, the insert at 5 puts it directly before accident_insurer; from an
  // earlier position it would land directly after.
  const QString a = s.takeAt(anamnesis);
  s.insert(accident, a);
  return s;
}

QMap<QString, QStringList> describeSchema(Connection& c) {
  QMap<QString, QStringList> out;
  for (const auto& t : c.query(QStringLiteral(
           "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name"))) {
    const QString name = std::get<QString>(t.at(0));
    QStringList cols;
    for (const auto& r : c.query(QStringLiteral("PRAGMA table_info(`%1`)").arg(name))) {
      cols << QStringLiteral("%1:%2:%3")
                  .arg(std::get<QString>(r.value(QStringLiteral("name"))),
                       std::get<QString>(r.value(QStringLiteral("type"))))
                  .arg(std::get<qint64>(r.value(QStringLiteral("notnull"))));
    }
    // Column order is dropped on purpose: a column appended by ALTER TABLE compares equal to one
    // created in place.
    cols.sort();
    out.insert(name, cols);
  }
  return out;
}

QStringList indexNames(Connection& c) {
  QStringList out;
  for (const auto& r : c.query(QStringLiteral(
           "SELECT name FROM sqlite_master WHERE type = 'index' AND name NOT LIKE 'sqlite_%' ORDER BY name"))) {
    out << std::get<QString>(r.at(0));
  }
  return out;
}

}  // namespace tolvane::db::fixture
