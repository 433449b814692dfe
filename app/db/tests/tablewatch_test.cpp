#include "dao_fixture.h"
#include "db/TableWatch.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThreadPool>

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>

using namespace tolvane;
using namespace tolvane::db;
using namespace tolvane::db::fixture;

namespace {

struct Item {
  std::optional<qint64> id;
  QString text;
};

class TableWatchTest : public ::testing::Test {
 protected:
  TempDatabase temp_;
  AppDatabase& db() { return temp_.db(); }
  std::shared_ptr<int> runs_ = std::make_shared<int>(0);
  std::shared_ptr<QList<Item>> rows_ = std::make_shared<QList<Item>>();

  std::function<QList<Item>()> query() {
    return [runs = runs_, rows = rows_] {
      ++*runs;
      return *rows;
    };
  }
  static std::function<std::optional<qint64>(const Item&)> byId() {
    return [](const Item& i) { return i.id; };
  }
  // Long enough for the debounce window to pass.
  static void settle() { runFor(int(kTableWatchDebounce.count()) * 3); }
};

TEST_F(TableWatchTest, SubscribingRunsTheQueryAtOnceAfterTheCall) {
  *rows_ = {Item{1, "a"}};
  Collector<QList<Item>> c(watchTables<Item>(db(), query(), {QStringLiteral("appointment")}));
  EXPECT_EQ(*runs_, 0);
  drainEvents();  // no waiting for the debounce window
  EXPECT_EQ(*runs_, 1);
  ASSERT_EQ(c.count(), 1);
  EXPECT_EQ(c.last().front().text, QStringLiteral("a"));
}

TEST_F(TableWatchTest, ABurstOfChangesCausesOneRerun) {
  Collector<QList<Item>> c(watchTables<Item>(db(), query(), {QStringLiteral("appointment")}));
  drainEvents();
  for (int i = 0; i < 10; ++i) db().announce(QStringLiteral("appointment"));
  settle();
  EXPECT_EQ(*runs_, 2);
  EXPECT_EQ(c.count(), 2);
}

TEST_F(TableWatchTest, AChangeAfterQuietRerunsAtOnceAndTheChangesRightAfterItWaitForQuiet) {
  Collector<QList<Item>> c(watchTables<Item>(db(), query(), {QStringLiteral("appointment")}));
  drainEvents();
  settle();  // the first run is the start: a change right after it would wait
  db().announce(QStringLiteral("appointment"));
  drainEvents();  // no waiting for the window
  EXPECT_EQ(*runs_, 2);
  QElapsedTimer clock;
  clock.start();
  for (int i = 0; i < 3; ++i) {
    db().announce(QStringLiteral("appointment"));
    drainEvents();
  }
  if (clock.elapsed() >= kTableWatchDebounce.count()) GTEST_SKIP() << "the machine is too slow for this timing";
  EXPECT_EQ(*runs_, 2) << "a burst right after a run is held";
  settle();
  EXPECT_EQ(*runs_, 3);
  EXPECT_EQ(c.count(), 3);
}

TEST_F(TableWatchTest, ChangesOutsideTheWatchedTablesCauseNothing) {
  Collector<QList<Item>> c(watchTables<Item>(db(), query(), {QStringLiteral("appointment")},
                                             {QStringLiteral("prescription")}));
  drainEvents();
  db().announce(QStringLiteral("patient"));
  settle();
  EXPECT_EQ(*runs_, 1);
}

TEST_F(TableWatchTest, FingerprintsDecideForExtraTablesOnly) {
  *rows_ = {Item{1, "a"}, Item{2, "b"}};
  Collector<QList<Item>> c(watchTables<Item>(db(), query(), {QStringLiteral("appointment")},
                                             {QStringLiteral("prescription")}, byId()));
  drainEvents();
  ASSERT_EQ(c.count(), 1);

  struct Step {
    const char* table;
    QList<Item> rows;
    qsizetype deliveries;  // total after the step
  };
  const Step steps[] = {
      {"prescription", {Item{2, "x"}, Item{1, "y"}}, 1},  // same ids, other order and content: nothing
      {"appointment", {Item{2, "x"}, Item{1, "y"}}, 2},   // a main table always delivers
      {"prescription", {Item{1, "y"}, Item{1, "y"}}, 3},  // same length, other counts: delivers
      {"prescription", {Item{1, "y"}}, 4},                // fewer rows: delivers
      {"prescription", {Item{1, "z"}}, 4},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.table);
    *rows_ = s.rows;
    db().announce(QString::fromLatin1(s.table));
    settle();
    EXPECT_EQ(c.count(), s.deliveries);
  }
  EXPECT_EQ(c.last().front().text, QStringLiteral("y"));  // rows, not fingerprints
}

TEST_F(TableWatchTest, AMainTableInABurstForcesTheDelivery) {
  *rows_ = {Item{1, "a"}};
  Collector<QList<Item>> c(watchTables<Item>(db(), query(), {QStringLiteral("appointment")},
                                             {QStringLiteral("prescription")}, byId()));
  drainEvents();
  db().announce(QStringLiteral("appointment"));
  db().announce(QStringLiteral("prescription"));  // the last of the burst is only an extra table
  settle();
  EXPECT_EQ(*runs_, 2);
  EXPECT_EQ(c.count(), 2);
}

TEST_F(TableWatchTest, WithoutFingerprintEveryRerunDelivers) {
  Collector<QList<Item>> c(watchTables<Item>(db(), query(), {QStringLiteral("appointment")},
                                             {QStringLiteral("prescription")}));
  drainEvents();
  db().announce(QStringLiteral("prescription"));
  settle();
  EXPECT_EQ(c.count(), 2);
}

TEST_F(TableWatchTest, EachListenerHasItsOwnRunAndAFailingQueryGivesAnErrorEvent) {
  auto fail = std::make_shared<bool>(false);
  auto runs = runs_;
  auto stream = watchTables<Item>(
      db(),
      [fail, runs] {
        ++*runs;
        if (*fail) throw std::runtime_error("query failed");
        return QList<Item>{};
      },
      {QStringLiteral("appointment")});
  Collector<QList<Item>> a(stream);
  Collector<QList<Item>> b(stream);
  drainEvents();
  EXPECT_EQ(*runs_, 2);
  *fail = true;
  db().announce(QStringLiteral("appointment"));
  settle();
  EXPECT_EQ(*a.errors, 1);
  EXPECT_EQ(*b.errors, 1);
  *fail = false;
  db().announce(QStringLiteral("appointment"));
  settle();
  EXPECT_EQ(a.count(), 2);  // the run went on after the error
}

TEST_F(TableWatchTest, CancellingStopsTheRuns) {
  {
    Collector<QList<Item>> c(watchTables<Item>(db(), query(), {QStringLiteral("appointment")}));
    drainEvents();
  }
  db().announce(QStringLiteral("appointment"));
  settle();
  EXPECT_EQ(*runs_, 1);
}

}  // namespace

namespace tolvane::db {
namespace {

// An empty list without storage against an empty one with storage: the
// patched watch compares such lists when a table has been emptied.
TEST(TableWatchIds, EmptyListsWithAndWithoutStorageAreTheSameIds) {
  QList<qint64> reserved;
  reserved.reserve(4);
  EXPECT_TRUE(sameIds(QList<qint64>{}, reserved));
  EXPECT_TRUE(sameIds(QList<qint64>{1, 2}, QList<qint64>{1, 2}));
  EXPECT_FALSE(sameIds(QList<qint64>{1, 2}, QList<qint64>{2, 1}));
  EXPECT_FALSE(sameIds(QList<qint64>{}, QList<qint64>{1}));
}

}  // namespace
}  // namespace tolvane::db

namespace {

using tolvane::detail::AnyValue;

// An object of a thread that is destroyed after the thread's reads beside
// (as the process's static objects are after the main thread's) and cancels
// its read then.
struct LateHolder {
  Subscription read;
};

TEST(ReadBesideTest, ACancelAfterTheThreadsReadsHaveEndedIsHarmless) {
  std::promise<void> threadEnded;
  std::shared_future<void> ended = threadEnded.get_future().share();
  std::atomic<bool> readRan{false};
  std::atomic<bool> handedOn{false};
  std::thread worker([&] {
    // Constructed before the thread's table of reads: destroyed after it.
    thread_local LateHolder late;
    late.read = watch_detail::readBeside(
        {},
        [ended, &readRan](const std::function<Connection()>&) -> AnyValue {
          ended.wait();  // the value comes after its thread has gone
          readRan = true;
          return std::make_shared<const int>(1);
        },
        [&handedOn](AnyValue, std::exception_ptr) { handedOn = true; });
    EXPECT_EQ(watch_detail::readsBesideRunning(), 1);
  });
  worker.join();
  threadEnded.set_value();
  watch_detail::readsBesidePool().waitForDone();
  EXPECT_TRUE(readRan);
  EXPECT_FALSE(handedOn);  // nobody was left to take it
}

}  // namespace
