// The own-write and change-stamp bookkeeping.
#include "data/repositories/OwnWriteTracker.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

Json row(qint64 id, const char* updatedAt) {
  Json r{{"id", id}};
  if (updatedAt) r["updated_at"] = updatedAt;
  return r;
}

const QString kT = QStringLiteral("patient");

TEST(OwnWriteTracker, EchoOfAnOwnWriteIsSkippedOnce) {
  OwnWriteTracker t;
  t.remember(kT, row(7, "2024-05-01T10:00:05.123456+00:00"));
  // The same instant in another spelling is the same write.
  EXPECT_TRUE(t.isEcho(kT, row(7, "2024-05-01 12:00:05.123456+02")));
  EXPECT_FALSE(t.isEcho(kT, row(7, "2024-05-01T10:00:05.123456+00:00")));
  EXPECT_EQ(t.size(kT), 0);
}

TEST(OwnWriteTracker, OlderAndNewerEvents) {
  struct Case {
    const char* event;
    bool echo;
    bool stillRemembered;
  };
  for (const Case& c : {Case{"2024-05-01T10:00:04Z", false, false}, Case{"2024-05-01T10:00:06Z", false, true},
                        Case{"2024-05-01T10:00:05Z", true, false}, Case{"kaputt", false, true}}) {
    OwnWriteTracker t;
    t.remember(kT, row(3, "2024-05-01T10:00:05Z"));
    EXPECT_EQ(t.isEcho(kT, row(3, c.event)), c.echo) << c.event;
    EXPECT_EQ(t.remembers(kT, 3), c.stillRemembered) << c.event;
  }
  OwnWriteTracker t;
  t.remember(kT, row(3, "2024-05-01T10:00:05Z"));
  EXPECT_FALSE(t.isEcho(QStringLiteral("room"), row(3, "2024-05-01T10:00:05Z")));
  EXPECT_FALSE(t.isEcho(kT, Json{{"id", "3"}, {"updated_at", "2024-05-01T10:00:05Z"}}));
}

TEST(OwnWriteTracker, RowsWithoutTimeAreNotRemembered) {
  OwnWriteTracker t;
  t.remember(kT, row(1, nullptr));
  t.remember(kT, row(2, "nicht-datum"));
  t.remember(kT, Json{{"updated_at", "2024-05-01T10:00:05Z"}});
  EXPECT_EQ(t.size(kT), 0);
  EXPECT_FALSE(t.isEcho(kT, row(1, "2024-05-01T10:00:05Z")));
}

TEST(OwnWriteTracker, KeepsAtMostTheLimitDroppingTheOldest) {
  OwnWriteTracker t;
  for (qint64 id = 1; id <= 201; ++id) t.remember(kT, row(id, "2024-05-01T10:00:05Z"));
  EXPECT_EQ(t.size(kT), 200);
  EXPECT_FALSE(t.isEcho(kT, row(1, "2024-05-01T10:00:05Z")));
  EXPECT_TRUE(t.isEcho(kT, row(201, "2024-05-01T10:00:05Z")));
  // Writing an id again keeps its place and takes the new time.
  OwnWriteTracker u(2);
  u.remember(kT, row(1, "2024-05-01T10:00:01Z"));
  u.remember(kT, row(2, "2024-05-01T10:00:01Z"));
  u.remember(kT, row(1, "2024-05-01T10:00:09Z"));
  u.remember(kT, row(3, "2024-05-01T10:00:01Z"));
  EXPECT_FALSE(u.remembers(kT, 1));
  EXPECT_TRUE(u.remembers(kT, 2));
}

TEST(ChangeStampTracker, RecordsOnlyWhileATableLoads) {
  ChangeStampTracker c;
  c.record(kT, row(3, "2024-05-01T10:00:05Z"));
  c.recordDelete(kT, 4);
  EXPECT_FALSE(c.hasChange(kT, 3));
  EXPECT_FALSE(c.isStaleRow(kT, row(4, nullptr)));
  c.beginLoad(kT);
  c.record(kT, row(3, "2024-05-01T10:00:05Z"));
  EXPECT_TRUE(c.hasChange(kT, 3));
  EXPECT_TRUE(c.isStaleRow(kT, row(3, "2024-05-01T10:00:01Z")));
  EXPECT_FALSE(c.isStaleRow(kT, row(3, "2024-05-01T10:00:05Z")));
  EXPECT_FALSE(c.isStaleRow(kT, row(3, nullptr)));
  // An older or timeless record keeps the newer stamp.
  c.record(kT, row(3, "2024-05-01T10:00:02Z"));
  c.record(kT, row(3, nullptr));
  EXPECT_TRUE(c.isStaleRow(kT, row(3, "2024-05-01T10:00:04Z")));
}

TEST(ChangeStampTracker, DeletesDuringALoadMarkRowsStaleUntilWrittenAgain) {
  ChangeStampTracker c;
  c.beginLoad(kT);
  c.recordDelete(kT, 12);
  EXPECT_TRUE(c.isStaleRow(kT, row(12, "2030-01-01T00:00:00Z")));
  EXPECT_FALSE(c.hasChange(kT, 12));
  c.record(kT, row(12, "2024-05-01T10:00:05Z"));
  EXPECT_FALSE(c.isStaleRow(kT, row(12, "2024-05-01T10:00:05Z")));
  EXPECT_TRUE(c.hasChange(kT, 12));
}

TEST(ChangeStampTracker, OverlappingLoadsKeepMarksUntilTheLastEnds) {
  ChangeStampTracker c;
  c.beginLoad(kT);
  c.beginLoad(kT);
  c.record(kT, row(3, "2024-05-01T10:00:05Z"));
  c.endLoad(kT);
  EXPECT_TRUE(c.hasChange(kT, 3));
  c.endLoad(kT);
  EXPECT_FALSE(c.hasChange(kT, 3));
  EXPECT_FALSE(c.isTracking(kT));
  c.endLoad(kT);  // an unmatched end is harmless
  EXPECT_FALSE(c.isTracking(kT));
}

}  // namespace
}  // namespace tolvane
