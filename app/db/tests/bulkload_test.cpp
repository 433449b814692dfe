// Bulk loading of an empty table on a real encrypted file: the indexes
// dropped for the load, built again at its end in the form ensureIndexes
// makes them, and brought back by the next opening when the load never
// ended.
#include "db/AppDatabase.h"
#include "db/OpenDatabase.h"
#include "db/SchemaRepair.h"
#include "keyfile_fixture.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tolvane;
using namespace tolvane::db;
using namespace tolvane::db::fixture;

namespace {

// Every schema object but SQLite's own, with its statement text.
QStringList schemaObjects(Connection& c) {
  QStringList out;
  for (const Row& r : c.query(QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master WHERE name NOT "
                                             "LIKE 'sqlite_%' ORDER BY type, name"))) {
    QStringList parts;
    for (const SqlValue& v : r.values()) parts << sqlValueText(v);
    out << parts.join(QLatin1Char('|'));
  }
  return out;
}

QStringList indexesOn(Connection& c, const QString& table) {
  QStringList out;
  for (const Row& r : c.query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = ?1 "
                                             "AND name NOT LIKE 'sqlite_%' ORDER BY name"),
                              {SqlValue(table)}))
    out << std::get<QString>(r.at(0));
  return out;
}

qint64 cacheSize(Connection& c) { return std::get<qint64>(c.query(QStringLiteral("PRAGMA cache_size")).first().at(0)); }

void insertAppointments(Connection& c, int from, int count) {
  inTransaction(c, [&] {
    Statement st = c.prepare(QStringLiteral(
        "INSERT INTO appointment (id, patientId, therapistId, prescriptionId, officeId, start, `end`, status, type, "
        "nonBillable, homeVisit, blocker, video_therapy, deleted) VALUES (?1, ?2, ?3, ?4, 1, ?5, ?6, 'planned', "
        "'treatment', 0, 0, 0, 0, 0)"));
    for (int i = from; i < from + count; ++i) {
      st.bindAll({SqlValue(qint64(i)), SqlValue(qint64(i % 97)), SqlValue(qint64(i % 7)), SqlValue(qint64(i % 31)),
                  SqlValue(qint64(1700000000000 + qint64(i) * 3600000)),
                  SqlValue(qint64(1700000000000 + qint64(i) * 3600000 + 1800000))});
      while (st.step()) {
      }
      st.reset();
    }
  });
}

class BulkLoadTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  QString path(const QString& name = QStringLiteral("local.db")) const { return dir_.filePath(name); }
  // Opened as the application opens its file: the schema, then the indexes.
  std::unique_ptr<AppDatabase> open(const QString& file) {
    auto db = std::make_unique<AppDatabase>(currentSchemaSource());
    db->open(file, kAppKey);
    db->ensureIndexes();
    return db;
  }
  QStringList freshSchema() {
    auto fresh = open(path(QStringLiteral("fresh.db")));
    return schemaObjects(fresh->database());
  }

  QTemporaryDir dir_;
};

TEST_F(BulkLoadTest, TheIndexesOfTheTableOnlyAreTheOnesEnsureIndexesMakes) {
  EXPECT_EQ(indexNamesOf(QStringLiteral("appointment")),
            (QStringList{"idx_appointment_patient", "idx_appointment_prescription", "idx_appointment_start_patient",
                         "idx_appointment_prescription_start", "idx_appointment_therapist_start"}));
  EXPECT_TRUE(indexStatementsOf(QStringLiteral("patient")).isEmpty());
  for (const QString& s : indexStatementsOf(QStringLiteral("appointment"))) EXPECT_TRUE(indexStatements().contains(s));
}

TEST_F(BulkLoadTest, AnEmptyTableLoadsWithoutIndexesAndEndsWithTheFreshSchema) {
  auto db = open(path());
  Connection& c = db->database();
  const qint64 cacheBefore = cacheSize(c);

  ASSERT_TRUE(db->beginBulkLoad(QStringLiteral("appointment")));
  EXPECT_TRUE(indexesOn(c, QStringLiteral("appointment")).isEmpty());
  EXPECT_EQ(cacheSize(c), -AppDatabase::kBulkLoadCacheKiB);
  // A second table joins; the cache stays enlarged until the last one ends.
  ASSERT_TRUE(db->beginBulkLoad(QStringLiteral("patient")));
  insertAppointments(c, 1, 3000);
  db->endBulkLoad(QStringLiteral("appointment"));
  EXPECT_EQ(cacheSize(c), -AppDatabase::kBulkLoadCacheKiB);
  db->endBulkLoad(QStringLiteral("patient"));
  EXPECT_EQ(cacheSize(c), cacheBefore);

  EXPECT_EQ(schemaObjects(c), freshSchema());
  EXPECT_FALSE(db->isBulkLoading(QStringLiteral("appointment")));
  // The planner finds the rebuilt index again.
  const auto plan = c.query(QStringLiteral("EXPLAIN QUERY PLAN SELECT id FROM appointment WHERE patientId = 5"));
  EXPECT_TRUE(sqlValueText(plan.first().value(QStringLiteral("detail"))).contains(QStringLiteral("idx_appointment_patient")));
}

TEST_F(BulkLoadTest, ATableWithRowsKeepsItsIndexes) {
  auto db = open(path());
  Connection& c = db->database();
  insertAppointments(c, 1, 1);
  const QStringList before = indexesOn(c, QStringLiteral("appointment"));
  ASSERT_EQ(before.size(), 5);
  EXPECT_FALSE(db->beginBulkLoad(QStringLiteral("appointment")));
  EXPECT_EQ(indexesOn(c, QStringLiteral("appointment")), before);
  EXPECT_FALSE(db->isBulkLoading(QStringLiteral("appointment")));
  // A table the schema does not know is never touched.
  EXPECT_FALSE(db->beginBulkLoad(QStringLiteral("no_such_table")));
}

TEST_F(BulkLoadTest, OverlappingLoadsOfOneTableBuildTheIndexesAfterTheLastOne) {
  auto db = open(path());
  Connection& c = db->database();
  ASSERT_TRUE(db->beginBulkLoad(QStringLiteral("appointment")));
  insertAppointments(c, 1, 10);
  // The second load finds rows already, but the table is bulk loading.
  ASSERT_TRUE(db->beginBulkLoad(QStringLiteral("appointment")));
  db->endBulkLoad(QStringLiteral("appointment"));
  EXPECT_TRUE(indexesOn(c, QStringLiteral("appointment")).isEmpty());
  db->endBulkLoad(QStringLiteral("appointment"));
  EXPECT_EQ(indexesOn(c, QStringLiteral("appointment")).size(), 5);
}

TEST_F(BulkLoadTest, ALoadThatNeverEndedIsRepairedByTheNextOpening) {
  {
    auto db = open(path());
    ASSERT_TRUE(db->beginBulkLoad(QStringLiteral("appointment")));
    insertAppointments(db->database(), 1, 2000);
    // The process ends here: no endBulkLoad.
  }
  {
    Connection raw = Connection::open(path());
    AppDatabase::configureConnection(raw, kAppKey);
    EXPECT_TRUE(indexesOn(raw, QStringLiteral("appointment")).isEmpty());
  }
  auto reopened = open(path());
  Connection& c = reopened->database();
  EXPECT_EQ(schemaObjects(c), freshSchema());
  EXPECT_EQ(std::get<qint64>(c.query(QStringLiteral("SELECT COUNT(*) FROM appointment")).first().at(0)), 2000);
  EXPECT_EQ(sqlValueText(c.query(QStringLiteral("PRAGMA integrity_check")).first().at(0)), QStringLiteral("ok"));
}

}  // namespace
