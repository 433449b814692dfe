// The request threads' pool on a real database file: requests one after
// another share the connection of the thread freed last (also when the
// next one comes the moment the answer goes out), requests at once each get
// a thread, a connection opened ahead is taken before a fresh one, and a
// connection that cannot be made fails its request only.

#include "engines/Sql.h"
#include "rest/EnginePool.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <thread>

using namespace tolvane::backend;

namespace {

struct PoolFixture {
  QTemporaryDir dir;
  std::atomic<int> opened{0};
  std::atomic<bool> refuse{false};
  QString file() const { return dir.filePath(QStringLiteral("pool.sqlite")); }
  EnginePool::Opener opener() {
    return [this](SqlDb& db) {
      if (refuse) throw SqlError(14, "unable to open database file");
      db.open(file());
      ++opened;
    };
  }
};

// The connection a job ran on, told apart by its SQLite handle.
using Handle = const void*;

// Runs `count` jobs one after the other, each posted from the previous
// one's delivery (as a client sends its next request the moment it has the
// answer); the handles they ran on.
std::vector<Handle> oneAfterAnother(EnginePool& pool, int count) {
  std::vector<Handle> seen;
  std::promise<void> done;
  std::function<void()> next;
  next = [&] {
    pool.post([&](Engine* engine, const std::exception_ptr&) -> EnginePool::Then {
      seen.push_back(engine ? engine->db().handle() : nullptr);
      if (int(seen.size()) == count) return [&] { done.set_value(); };
      return next;
    });
  };
  next();
  done.get_future().wait();
  return seen;
}

TEST(EnginePoolTest, RequestsOneAfterAnotherShareOneConnectionAndRequestsAtOnceEachGetAThread) {
  PoolFixture fx;
  ASSERT_TRUE(fx.dir.isValid());
  {
    SqlDb db;
    db.open(fx.file());
    db.exec("CREATE TABLE t (v INTEGER)");
  }
  EnginePool pool(4, fx.opener(), [](Engine&) {});

  // One after another: every job on the connection of the first.
  const std::vector<Handle> first = oneAfterAnother(pool, 40);
  ASSERT_NE(first.front(), nullptr);
  EXPECT_EQ(std::set<Handle>(first.begin(), first.end()).size(), 1u);
  EXPECT_EQ(fx.opened.load(), 1);
  // Once that thread waits again, the next request is still its own: the
  // thread freed last goes first, not one that has no connection yet. (The
  // pause only lets it get to waiting; were it still on its way, the
  // request would come to it all the same.)
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const std::vector<Handle> later = oneAfterAnother(pool, 3);
  EXPECT_EQ(std::set<Handle>(later.begin(), later.end()), std::set<Handle>{first.front()});
  EXPECT_EQ(fx.opened.load(), 1);

  // At once: four jobs that each wait until all four run need four threads;
  // the busy ones hold none of them back.
  std::mutex m;
  std::condition_variable cv;
  int running = 0;
  std::set<Handle> atOnce;
  std::promise<void> allDone;
  int finished = 0;
  for (int i = 0; i < 4; ++i) {
    pool.post([&](Engine* engine, const std::exception_ptr&) -> EnginePool::Then {
      std::unique_lock hold(m);
      ++running;
      atOnce.insert(engine ? engine->db().handle() : nullptr);
      cv.notify_all();
      const bool all = cv.wait_for(hold, std::chrono::seconds(30), [&] { return running == 4; });
      EXPECT_TRUE(all) << "the jobs at once did not all run";
      if (++finished == 4) allDone.set_value();
      return {};
    });
  }
  allDone.get_future().wait();
  EXPECT_EQ(atOnce.size(), 4u);
  EXPECT_EQ(atOnce.count(nullptr), 0u);
  EXPECT_EQ(fx.opened.load(), 4);

  // One after another again: on one of the open connections, none opened.
  const std::vector<Handle> again = oneAfterAnother(pool, 20);
  EXPECT_EQ(std::set<Handle>(again.begin(), again.end()).size(), 1u);
  EXPECT_EQ(atOnce.count(again.front()), 1u);
  EXPECT_EQ(fx.opened.load(), 4);
}

TEST(EnginePoolTest, AConnectionOpenedAheadIsTakenFirstAndOneThatCannotBeMadeFailsItsRequestOnly) {
  PoolFixture fx;
  ASSERT_TRUE(fx.dir.isValid());
  auto ahead = std::make_unique<SqlDb>();
  ahead->open(fx.file());
  const Handle aheadHandle = ahead->handle();
  std::vector<std::unique_ptr<SqlDb>> opened;
  opened.push_back(std::move(ahead));
  {
    EnginePool pool(2, fx.opener(), [](Engine&) {}, std::move(opened));
    const std::vector<Handle> seen = oneAfterAnother(pool, 5);
    EXPECT_EQ(std::set<Handle>(seen.begin(), seen.end()), std::set<Handle>{aheadHandle});
    EXPECT_EQ(fx.opened.load(), 0);
  }

  // A thread whose connection cannot be made answers with the reason; the
  // next request tries again.
  fx.refuse = true;
  EnginePool pool(1, fx.opener(), [](Engine&) {});
  std::promise<std::string> failed;
  pool.post([&](Engine* engine, const std::exception_ptr& failure) -> EnginePool::Then {
    std::string reason = engine ? "an engine" : "none";
    try {
      if (failure) std::rethrow_exception(failure);
    } catch (const std::exception& e) {
      reason = e.what();
    }
    failed.set_value(reason);
    return {};
  });
  EXPECT_EQ(failed.get_future().get(), "unable to open database file");
  fx.refuse = false;
  const std::vector<Handle> after = oneAfterAnother(pool, 3);
  EXPECT_NE(after.front(), nullptr);
  EXPECT_EQ(std::set<Handle>(after.begin(), after.end()).size(), 1u);
  EXPECT_EQ(fx.opened.load(), 1);
}

}  // namespace
