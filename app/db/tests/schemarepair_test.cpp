/*
 * Runs the repair on small in-memory databases that differ from the wanted statement in one way at
 * a time: columns missing, a live table stricter or looser than the statement, a rebuild that
 * fails halfway, and outdated indexes. Each test creates the old state by hand, calls the repair
 * and reads the result back through SQLite, so stored rows are checked along with the column
 * definitions.
 */
#include "db/SchemaRepair.h"
#include "schema_fixture.h"

#include <gtest/gtest.h>

using namespace tolvane::db;

namespace {

const QString kStatement = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS `item` (`id` INTEGER PRIMARY KEY AUTOINCREMENT, `name` TEXT NOT NULL, `count` "
    "INTEGER NOT NULL, `note` TEXT, `extra` INTEGER NOT NULL DEFAULT 5)");

QString columnDefault(Connection& c, const QString& table, const QString& column) {
  for (const auto& r : c.query(QStringLiteral("PRAGMA table_info(`%1`)").arg(table))) {
    if (std::get<QString>(r.value(QStringLiteral("name"))) == column) return sqlValueText(r.value(QStringLiteral("dflt_value")));
  }
  // Keeps an absent column apart from one that exists without a default.
  return QStringLiteral("(missing)");
}

TEST(SchemaRepair, AddsMissingColumnsWithDefaultsForRequiredOnes) {
  auto c = Connection::open(QStringLiteral(":memory:"));
  c.exec(QStringLiteral("CREATE TABLE `item` (`id` INTEGER PRIMARY KEY AUTOINCREMENT)"));
  c.exec(QStringLiteral("INSERT INTO item (id) VALUES (7)"));
  repairTable(c, kStatement);
  // SQLite refuses to add a NOT NULL column without a non-null default. The statement gives none
  // for name and count, so the repair supplies '' and 0 by type, while extra keeps its own 5.
  EXPECT_EQ(columnDefault(c, "item", "name"), QStringLiteral("''"));
  EXPECT_EQ(columnDefault(c, "item", "count"), QStringLiteral("0"));
  EXPECT_EQ(columnDefault(c, "item", "note"), QStringLiteral("NULL"));
  EXPECT_EQ(columnDefault(c, "item", "extra"), QStringLiteral("5"));
  const auto rows = c.query(QStringLiteral("SELECT id, name, count, note FROM item"));
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].at(0), SqlValue{qint64(7)});
  // The row that was there before takes the added default, an empty text and not NULL.
  EXPECT_EQ(rows[0].at(1), SqlValue{QString()});
  EXPECT_TRUE(isNull(rows[0].at(3)));
  // A second repair changes nothing.
  const auto before = fixture::describeSchema(c);
  repairTable(c, kStatement);
  EXPECT_EQ(fixture::describeSchema(c), before);
}

TEST(SchemaRepair, RebuildsATableThatIsStricterThanItsStatementAndKeepsRows) {
  auto c = Connection::open(QStringLiteral(":memory:"));
  // Here note is NOT NULL although the statement allows NULL, gone is unknown to the statement,
  // and extra is missing.
  c.exec(QStringLiteral("CREATE TABLE `item` (`id` INTEGER PRIMARY KEY AUTOINCREMENT, `name` TEXT NOT NULL, "
                        "`count` INTEGER NOT NULL, `note` TEXT NOT NULL, `gone` TEXT)"));
  // Ids with a gap show that the rebuild copies them and does not number the rows afresh.
  c.exec(QStringLiteral("INSERT INTO item VALUES (3, 'a', 1, 'n', 'g'), (9, 'b', 2, 'm', 'h')"));
  c.exec(QStringLiteral("CREATE INDEX idx_item_name ON item (name)"));
  ASSERT_TRUE(tableNeedsRebuild(kStatement, liveColumns(c, QStringLiteral("item"))));
  repairTable(c, kStatement);
  auto live = liveColumns(c, QStringLiteral("item"));
  EXPECT_FALSE(tableNeedsRebuild(kStatement, live));
  QStringList names;
  for (const auto& l : live) names << l.name;
  // The rebuilt table has the statement's columns in the statement's order: gone is dropped with
  // its data and extra is new.
  EXPECT_EQ(names, (QStringList{"id", "name", "count", "note", "extra"}));
  const auto rows = c.query(QStringLiteral("SELECT id, name, note, extra FROM item ORDER BY id"));
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[1].at(0), SqlValue{qint64(9)});
  EXPECT_EQ(rows[1].at(2), SqlValue{QStringLiteral("m")});
  // The old table had no extra to copy from, so the row gets the declared default.
  EXPECT_EQ(rows[1].at(3), SqlValue{qint64(5)});
  EXPECT_FALSE(c.tableExists(QStringLiteral("item_rebuild_tmp")));
}

TEST(SchemaRepair, NullableLiveColumnStaysWhenTheStatementRequiresIt) {
  auto c = Connection::open(QStringLiteral(":memory:"));
  c.exec(QStringLiteral("CREATE TABLE `item` (`id` INTEGER PRIMARY KEY AUTOINCREMENT, `name` TEXT, `count` "
                        "INTEGER, `note` TEXT, `extra` INTEGER)"));
  // A looser live column is tolerated, since its rows may already hold NULLs that a NOT NULL copy
  // would reject.
  EXPECT_FALSE(tableNeedsRebuild(kStatement, liveColumns(c, QStringLiteral("item"))));
  // Nullable means declared without NOT NULL, so the primary key id counts too, while extra does
  // not despite its default.
  EXPECT_EQ(nullableColumnsOf(kStatement), (QSet<QString>{"id", "note"}));
}

TEST(SchemaRepair, FailedRebuildInsideATransactionLeavesTheTableIntact) {
  auto c = Connection::open(QStringLiteral(":memory:"));
  c.exec(QStringLiteral("CREATE TABLE `item` (`id` INTEGER PRIMARY KEY, `name` TEXT NOT NULL)"));
  c.exec(QStringLiteral("INSERT INTO item VALUES (1, 'a')"));
  c.exec(QStringLiteral("BEGIN"));
  // A statement whose temporary copy cannot take the rows (count required, no default).
  const QString strict = QStringLiteral(
      "CREATE TABLE IF NOT EXISTS `item` (`id` INTEGER PRIMARY KEY AUTOINCREMENT, `name` TEXT, `count` INTEGER NOT "
      "NULL)");
  // The existing row now has NULL in count, which is what makes the copy into the strict table
  // fail.
  c.exec(QStringLiteral("ALTER TABLE item ADD COLUMN `count` INTEGER"));
  EXPECT_THROW(rebuildTable(c, QStringLiteral("item"), strict, liveColumns(c, QStringLiteral("item"))), SqliteError);
  // COMMIT is an error when no transaction is open, so this also proves that the failed rebuild
  // left the caller's transaction running. Whatever it had not undone itself would now become
  // permanent, including the temporary table.
  c.exec(QStringLiteral("COMMIT"));
  EXPECT_EQ(c.query(QStringLiteral("SELECT name FROM item"))[0].at(0), SqlValue{QStringLiteral("a")});
  EXPECT_FALSE(c.tableExists(QStringLiteral("item_rebuild_tmp")));
}

TEST(SchemaRepair, EnsureIndexesReplacesTheOldStartAndPatientIndexes) {
  auto c = Connection::open(QStringLiteral(":memory:"));
  for (const auto& s : fixture::schema183Statements()) c.exec(s);
  c.exec(QStringLiteral("CREATE INDEX `idx_appointment_start` ON `appointment` (`start`)"));
  c.exec(QStringLiteral("CREATE INDEX `idx_appointment_patient` ON `appointment` (`patientId`)"));
  ensureIndexes(c);
  // The second call must find everything in place and neither fail nor change the result.
  ensureIndexes(c);
  // The names come back sorted and cover the whole database, so both old indexes must be gone and
  // nothing else may have been added.
  EXPECT_EQ(fixture::indexNames(c),
            (QStringList{"idx_appointment_patient_start", "idx_appointment_prescription",
                         "idx_appointment_prescription_marks", "idx_appointment_prescription_start", "idx_appointment_start_patient",
                         "idx_appointment_therapist_start", "idx_appointment_treatment_appointment"}));
}

}  // namespace
