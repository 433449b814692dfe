// The own-write and change-stamp bookkeeping.
#include "data/repositories/OwnWriteTracker.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

// A null updatedAt leaves the key out altogether, so a test can tell a row without a time from one
// whose time can't be parsed.
Json ownRow(qint64 id, const char* updatedAt) {
  Json r{{"id", id}};
  if (updatedAt) r["updated_at"] = updatedAt;
  return r;
}

const QString kPatientTable = QStringLiteral("patient");

TEST(OwnWriteTracker, EchoOfAnOwnWriteIsSkipped) {
  OwnWriteTracker t;
  // The event below reads 12:00:05.123456 at +02, which is 10:00:05.123456 UTC, so a match needs
  // the parsed instants compared, not the texts.
  t.remember(kPatientTable, ownRow(7, "2024-05-01T10:00:05.123456+00:00"));
  // The same instant in another spelling is the same write.
  EXPECT_TRUE(t.isEcho(kPatientTable, ownRow(7, "2024-05-01 12:00:05.123456+02")));
  // The same event again is still the same state as the local row's.
  EXPECT_TRUE(t.isEcho(kPatientTable, ownRow(7, "2024-05-01T10:00:05.123456+00:00")));
  // A match doesn't use up the entry: the second event above could only match because the first
  // left it in place.
  EXPECT_EQ(t.size(kPatientTable), 1);
}

TEST(OwnWriteTracker, AnInsertsEchoAfterTheEchoOfTheUpdateThatFollowedItIsSkipped) {
  // A row added and changed at once (the demo's invoices, then issued): the
  // server's event of the batch insert came after that of the update, and
  // wrote the added state over the changed one.
  for (const bool updateFirst : {true, false}) {
    // A fresh tracker for each order of events, since entries outlive a match and would carry over
    // into the second round.
    OwnWriteTracker t;
    t.remember(kPatientTable, ownRow(4, "2027-01-02T15:17:13.463Z"));
    // Same id with a time 25 ms later; the earlier .463 must still count as an echo after this.
    t.remember(kPatientTable, ownRow(4, "2027-01-02T15:17:13.488Z"));
    const Json inserted = ownRow(4, "2027-01-02T15:17:13.463Z");
    const Json updated = ownRow(4, "2027-01-02T15:17:13.488Z");
    EXPECT_TRUE(t.isEcho(kPatientTable, updateFirst ? updated : inserted)) << updateFirst;
    EXPECT_TRUE(t.isEcho(kPatientTable, updateFirst ? inserted : updated)) << updateFirst;
    // Another device's later change is written.
    EXPECT_FALSE(t.isEcho(kPatientTable, ownRow(4, "2027-01-02T15:18:00Z"))) << updateFirst;
  }
}

TEST(OwnWriteTracker, OlderAndNewerEvents) {
  struct Case {
    const char* event;
    bool echo;
    bool stillRemembered;
  };
  // Against a remembered 10:00:05, an event at :04 or :05 is an echo, while :06 is newer and must
  // get through. A time that can't be parsed is no echo either, and no outcome removes the entry.
  for (const Case& c : {Case{"2024-05-01T10:00:04Z", true, true}, Case{"2024-05-01T10:00:06Z", false, true},
                        Case{"2024-05-01T10:00:05Z", true, true}, Case{"kaputt", false, true}}) {
    OwnWriteTracker t;
    t.remember(kPatientTable, ownRow(3, "2024-05-01T10:00:05Z"));
    EXPECT_EQ(t.isEcho(kPatientTable, ownRow(3, c.event)), c.echo) << c.event;
    EXPECT_EQ(t.remembers(kPatientTable, 3), c.stillRemembered) << c.event;
  }
  OwnWriteTracker t;
  t.remember(kPatientTable, ownRow(3, "2024-05-01T10:00:05Z"));
  // Entries are kept per table: the same id and time under another table don't match.
  EXPECT_FALSE(t.isEcho(QStringLiteral("room"), ownRow(3, "2024-05-01T10:00:05Z")));
  // The id has to be a JSON number; the string "3" doesn't match the remembered 3.
  EXPECT_FALSE(t.isEcho(kPatientTable, Json{{"id", "3"}, {"updated_at", "2024-05-01T10:00:05Z"}}));
}

TEST(OwnWriteTracker, RowsWithoutTimeAreNotRemembered) {
  OwnWriteTracker t;
  t.remember(kPatientTable, ownRow(1, nullptr));
  t.remember(kPatientTable, ownRow(2, "nicht-datum"));
  // A time without an id has nothing to be filed under.
  t.remember(kPatientTable, Json{{"updated_at", "2024-05-01T10:00:05Z"}});
  EXPECT_EQ(t.size(kPatientTable), 0);
  EXPECT_FALSE(t.isEcho(kPatientTable, ownRow(1, "2024-05-01T10:00:05Z")));
}

TEST(OwnWriteTracker, KeepsAtMostTheLimitDroppingTheOldest) {
  OwnWriteTracker t;
  // One more than the default limit of 200, so id 1 falls out and id 201 stays.
  for (qint64 id = 1; id <= 201; ++id) t.remember(kPatientTable, ownRow(id, "2024-05-01T10:00:05Z"));
  EXPECT_EQ(t.size(kPatientTable), 200);
  EXPECT_FALSE(t.isEcho(kPatientTable, ownRow(1, "2024-05-01T10:00:05Z")));
  EXPECT_TRUE(t.isEcho(kPatientTable, ownRow(201, "2024-05-01T10:00:05Z")));
  // Writing an id again keeps its place and takes the new time.
  OwnWriteTracker u(2);
  u.remember(kPatientTable, ownRow(1, "2024-05-01T10:00:01Z"));
  u.remember(kPatientTable, ownRow(2, "2024-05-01T10:00:01Z"));
  // Id 1 now has the newest time but still the oldest place, so with a limit of 2 it is the one
  // that id 3 pushes out.
  u.remember(kPatientTable, ownRow(1, "2024-05-01T10:00:09Z"));
  u.remember(kPatientTable, ownRow(3, "2024-05-01T10:00:01Z"));
  EXPECT_FALSE(u.remembers(kPatientTable, 1));
  EXPECT_TRUE(u.remembers(kPatientTable, 2));
}

TEST(ChangeStampTracker, RecordsOnlyWhileATableLoads) {
  ChangeStampTracker c;
  // No load has begun, so neither this record nor the delete after it leaves a mark.
  c.record(kPatientTable, ownRow(3, "2024-05-01T10:00:05Z"));
  c.recordDelete(kPatientTable, 4);
  EXPECT_FALSE(c.hasChange(kPatientTable, 3));
  EXPECT_FALSE(c.isStaleRow(kPatientTable, ownRow(4, nullptr)));
  c.beginLoad(kPatientTable);
  c.record(kPatientTable, ownRow(3, "2024-05-01T10:00:05Z"));
  EXPECT_TRUE(c.hasChange(kPatientTable, 3));
  // Stale means strictly older than the recorded stamp: :01 is, the equal :05 isn't, and a row
  // without a time isn't judged stale.
  EXPECT_TRUE(c.isStaleRow(kPatientTable, ownRow(3, "2024-05-01T10:00:01Z")));
  EXPECT_FALSE(c.isStaleRow(kPatientTable, ownRow(3, "2024-05-01T10:00:05Z")));
  EXPECT_FALSE(c.isStaleRow(kPatientTable, ownRow(3, nullptr)));
  // An older or timeless record keeps the newer stamp.
  c.record(kPatientTable, ownRow(3, "2024-05-01T10:00:02Z"));
  c.record(kPatientTable, ownRow(3, nullptr));
  // :04 lies between the two recorded times, so it is stale only if the stamp stayed at :05 and
  // didn't drop to :02.
  EXPECT_TRUE(c.isStaleRow(kPatientTable, ownRow(3, "2024-05-01T10:00:04Z")));
}

TEST(ChangeStampTracker, DeletesDuringALoadMarkRowsStaleUntilWrittenAgain) {
  ChangeStampTracker c;
  c.beginLoad(kPatientTable);
  c.recordDelete(kPatientTable, 12);
  // A delete outweighs the row's time: even a stamp years ahead doesn't bring the row back.
  EXPECT_TRUE(c.isStaleRow(kPatientTable, ownRow(12, "2030-01-01T00:00:00Z")));
  // Deletes are kept apart from changes, so hasChange doesn't report them.
  EXPECT_FALSE(c.hasChange(kPatientTable, 12));
  c.record(kPatientTable, ownRow(12, "2024-05-01T10:00:05Z"));
  EXPECT_FALSE(c.isStaleRow(kPatientTable, ownRow(12, "2024-05-01T10:00:05Z")));
  EXPECT_TRUE(c.hasChange(kPatientTable, 12));
}

TEST(ChangeStampTracker, OverlappingLoadsKeepMarksUntilTheLastEnds) {
  ChangeStampTracker c;
  c.beginLoad(kPatientTable);
  c.beginLoad(kPatientTable);
  c.record(kPatientTable, ownRow(3, "2024-05-01T10:00:05Z"));
  // Loads are counted per table: two begins and one end leave one load running, so the marks must
  // stay for it.
  c.endLoad(kPatientTable);
  EXPECT_TRUE(c.hasChange(kPatientTable, 3));
  c.endLoad(kPatientTable);
  EXPECT_FALSE(c.hasChange(kPatientTable, 3));
  EXPECT_FALSE(c.isTracking(kPatientTable));
  c.endLoad(kPatientTable);  // an unmatched end is harmless
  EXPECT_FALSE(c.isTracking(kPatientTable));
}

}  // namespace
}  // namespace tolvane
