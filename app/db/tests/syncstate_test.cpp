/*
 * Checks the store of sync stamps, one per name, against a temporary database. The tests write
 * through the repository and look at the outcome twice: through its own read, and through the DAO,
 * which shows the stored rows themselves. GoogleTest builds a new fixture for each test, so no
 * stamp carries over. Failures are provoked inside the database, and the log lines are then the
 * evidence, since the repository does not throw.
 */
#include "core/Log.h"
#include "dao_fixture.h"
#include "db/SyncStateStore.h"
#include "db/TableDaos.h"

#include <gtest/gtest.h>

using namespace tolvane;
using namespace tolvane::db;
using namespace tolvane::db::fixture;

namespace {

class SyncStateTest : public ::testing::Test {
 protected:
  TempDatabase temp_;
  SyncStateDao& dao() { return syncStateDao(temp_.db()); }
  // Must stay below temp_: members are initialised in declaration order, and this initialiser
  // already needs the open database.
  SyncStateRepository repo_{syncStateDao(temp_.db())};

  // Goes past the repository, so a test can choose the id and store several rows for one name or a
  // text that is no date.
  void insertRaw(qint64 id, const QString& name, const QString& at) {
    SyncState s;
    s.id = id;
    s.tableName = name;
    s.lastSyncAt = at;
    dao().insertOrReplace(s);
  }
  // Returns every row of the name, so duplicates show up that a read through the repository would
  // hide.
  QList<SyncState> rowsOf(const QString& name) {
    QList<SyncState> out;
    for (const auto& s : dao().findAll())
      if (s.tableName == name) out << s;
    return out;
  }
};

TEST_F(SyncStateTest, SaveStoresUtcTextAndReadGivesTheSameInstant) {
  // The expected text needs a local zone two hours ahead of UTC on this day: 14:30 becomes 12:30Z.
  const DateTime local = DateTime::local(2024, 7, 1, 14, 30);
  repo_.save(QStringLiteral("patient"), local);
  const auto rows = rowsOf(QStringLiteral("patient"));
  ASSERT_EQ(rows.size(), 1);
  EXPECT_TRUE(rows.front().lastSyncAt.endsWith(QLatin1Char('Z')));
  EXPECT_EQ(rows.front().lastSyncAt, QStringLiteral("2024-07-01T12:30:00.000Z"));
  const auto read = repo_.read(QStringLiteral("patient"));
  ASSERT_TRUE(read.has_value());
  EXPECT_TRUE(read->isUtc());
  EXPECT_TRUE(read->isAtSameMomentAs(local));
}

TEST_F(SyncStateTest, HighestIdWinsAndTheNextSaveLeavesOneRow) {
  // The highest id is inserted second of three, so neither the first nor the last insert gives the
  // right answer. The day equals the id and tells which row was read.
  insertRaw(3, QStringLiteral("patient"), QStringLiteral("2024-01-03T00:00:00.000Z"));
  insertRaw(9, QStringLiteral("patient"), QStringLiteral("2024-01-09T00:00:00.000Z"));
  insertRaw(5, QStringLiteral("patient"), QStringLiteral("2024-01-05T00:00:00.000Z"));
  EXPECT_EQ(repo_.read(QStringLiteral("patient")), DateTime::utc(2024, 1, 9));
  repo_.save(QStringLiteral("patient"), DateTime::utc(2024, 2, 1));
  const auto rows = rowsOf(QStringLiteral("patient"));
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(repo_.read(QStringLiteral("patient")), DateTime::utc(2024, 2, 1));
}

TEST_F(SyncStateTest, UnparsableOrMissingStampReadsAsNone) {
  insertRaw(1, QStringLiteral("room"), QStringLiteral("gestern"));
  EXPECT_FALSE(repo_.read(QStringLiteral("room")).has_value());
  EXPECT_FALSE(repo_.read(QStringLiteral("treatment")).has_value());
}

TEST_F(SyncStateTest, ReplaceIsTransactionalAndKeepsOtherNames) {
  repo_.save(QStringLiteral("patient"), DateTime::utc(2024, 1, 1));
  repo_.save(QStringLiteral("room"), DateTime::utc(2024, 1, 2));
  // The trigger stops only the insert of a 2030 stamp, so the delete before it has already run
  // when the save fails.
  temp_.connection().exec(QStringLiteral(
      "CREATE TRIGGER refuse BEFORE INSERT ON sync_state WHEN NEW.last_sync_at LIKE '2030%' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  LogCapture logs;
  repo_.save(QStringLiteral("patient"), DateTime::utc(2030, 1, 1));  // fails: nothing is rethrown
  ASSERT_EQ(logs.lines().size(), 1);
  EXPECT_TRUE(logs.lines().front().startsWith(QStringLiteral("❌ Failed to persist sync state for patient: ")));
  // The delete of the failed replace was rolled back with it.
  EXPECT_EQ(repo_.read(QStringLiteral("patient")), DateTime::utc(2024, 1, 1));
  EXPECT_EQ(repo_.read(QStringLiteral("room")), DateTime::utc(2024, 1, 2));
}

TEST_F(SyncStateTest, ReplaceInsideARunningTransactionUsesASavepoint) {
  Connection& c = temp_.connection();
  // SQLite refuses a BEGIN inside an open transaction, so the save has to nest. Had it committed
  // by itself, the stamp would survive the ROLLBACK.
  c.exec(QStringLiteral("BEGIN"));
  repo_.save(QStringLiteral("patient"), DateTime::utc(2024, 3, 1));
  c.exec(QStringLiteral("ROLLBACK"));
  EXPECT_FALSE(repo_.read(QStringLiteral("patient")).has_value());
}

TEST_F(SyncStateTest, ClearRemovesOnlyItsNameAndClearAllEverything) {
  repo_.save(QStringLiteral("patient"), DateTime::utc(2024, 1, 1));
  // Refetch markers are rows of the same table under a prefixed name, so clearing one must not
  // touch the plain names.
  repo_.save(refetchMarkerKey(QStringLiteral("prescription_treatment")), DateTime::utc(2024, 1, 1));
  repo_.save(kGlobalSyncMarker, DateTime::utc(2024, 1, 1));
  EXPECT_EQ(refetchMarkerKey(QStringLiteral("x")), QStringLiteral("__refetch__:x"));
  EXPECT_TRUE(repo_.read(QStringLiteral("__refetch__:prescription_treatment")).has_value());

  repo_.clear(refetchMarkerKey(QStringLiteral("prescription_treatment")));
  EXPECT_FALSE(repo_.read(refetchMarkerKey(QStringLiteral("prescription_treatment"))).has_value());
  EXPECT_TRUE(repo_.read(QStringLiteral("patient")).has_value());

  repo_.clearAll();
  EXPECT_TRUE(dao().findAll().isEmpty());
}

TEST_F(SyncStateTest, ErrorsAreLoggedAndAnswerNeutralValues) {
  temp_.connection().exec(QStringLiteral("DROP TABLE sync_state"));
  LogCapture logs;
  EXPECT_FALSE(repo_.read(QStringLiteral("patient")).has_value());
  repo_.clear(QStringLiteral("patient"));
  repo_.clearAll();
  // Three failing calls give one line each, in call order. The ASSERT ends the test before the
  // indexing below could run past the list.
  ASSERT_EQ(logs.lines().size(), 3);
  EXPECT_TRUE(logs.lines()[0].startsWith(QStringLiteral("❌ Failed to read sync state for patient: ")));
  EXPECT_TRUE(logs.lines()[1].startsWith(QStringLiteral("❌ Failed to clear sync state for patient: ")));
  EXPECT_TRUE(logs.lines()[2].startsWith(QStringLiteral("❌ Failed to clear sync state: ")));
}

}  // namespace
