// A large read's page cache: handed back at once on a connection of its
// own, and on the request threads' connections only once no request
// follows, so that the next page of a whole table finds the pages the one
// before read.
#include "engines/Sql.h"
#include "rest/Engine.h"
#include "rest/EnginePool.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlcipher/sqlite3.h>

#include <chrono>
#include <future>
#include <thread>

using namespace tolvane;
using namespace tolvane::backend;

namespace {

constexpr int kRows = 400;  // about 800 KB of rows: a large read

// An encrypted backend file (its key beside it, as in a data folder) with
// the practice's patients, each row about 2 KB.
QString makeBackendFile(const QTemporaryDir& dir) {
  QFile key(dir.path() + QStringLiteral("/database_key"));
  EXPECT_TRUE(key.open(QIODevice::WriteOnly));
  key.write(QByteArray(64, 'a'));
  key.close();
  const QString path = dir.path() + QStringLiteral("/backend.sqlite");
  SqlDb db;
  db.open(path);
  Engine engine(db);
  engine.createSchema();
  SqlTransaction tx(db);
  const std::string note(2000, 'n');
  for (int id = 1; id <= kRows; ++id) {
    const Json row{{"id", id}, {"office_id", 1}, {"note", note}};
    db.prepare(QStringLiteral("INSERT INTO r_patient (id, office, data) VALUES (?, 1, ?)"))
        .bindAll({qint64(id), QString::fromStdString(row.dump())})
        .run();
  }
  tx.commit();
  return path;
}

int cacheBytes(const SqlDb& db) {
  int used = 0, highest = 0;
  sqlite3_db_status(db.handle(), SQLITE_DBSTATUS_CACHE_USED, &used, &highest, 0);
  return used;
}

QByteArray readPatients(Engine& engine, const QString& query) {
  const Caller service{Caller::Role::Service, {}, {}, {}, {}, {}};
  const HttpReply reply = engine.handle(service, Actor{}, "GET", QStringLiteral("patient"), query, {}, {});
  EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
  return reply.body;
}

}  // namespace

TEST(ReadCache, ALargeReadsPagesGoAtOnceOrWhenTheConnectionIsIdle) {
  QTemporaryDir dir;
  const QString path = makeBackendFile(dir);
  struct Case {
    const char* name;
    bool releasedWhenIdle;
    QString query;
    bool large;
  };
  const Case cases[] = {
      {"a connection of its own, a large read", false, QStringLiteral("select=*&order=id"), true},
      {"a request thread's connection, a large read", true, QStringLiteral("select=*&order=id"), true},
      {"a request thread's connection, a small read", true, QStringLiteral("select=*&id=lte.5&order=id"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SqlDb db;
    db.open(path);
    db.setCacheReleasedWhenIdle(c.releasedWhenIdle);
    Engine engine(db);
    // The schema's pages are read before: what the read adds is its own.
    readPatients(engine, QStringLiteral("select=*&id=eq.1"));
    const int before = cacheBytes(db);
    const QByteArray body = readPatients(engine, c.query);
    EXPECT_EQ(body.size() >= 512 * 1024, c.large) << body.size();
    EXPECT_EQ(db.holdsCacheUntilIdle(), c.large && c.releasedWhenIdle);
    const int afterRead = cacheBytes(db);
    if (c.large && !c.releasedWhenIdle) EXPECT_LT(afterRead, before + 64 * 1024);
    if (c.large && c.releasedWhenIdle) EXPECT_GT(afterRead, before + 256 * 1024);
    db.releaseIdleCache();
    EXPECT_FALSE(db.holdsCacheUntilIdle());
    if (c.large) EXPECT_LT(cacheBytes(db), before + 64 * 1024);
    // A small read keeps its pages, as before.
    if (!c.large) EXPECT_EQ(cacheBytes(db), afterRead);
  }
}

// Through the request threads: a page read right after a large one finds
// its pages, and once no request follows the pages go.
TEST(ReadCache, ARequestThreadHandsBackALargeReadsPagesOnceNoRequestFollows) {
  QTemporaryDir dir;
  const QString path = makeBackendFile(dir);
  EnginePool pool(
      1, [path](SqlDb& db) {
        db.open(path);
        registerFilterFunctions(db);
      },
      [](Engine&) {});
  struct Seen {
    bool held = false;
    int bytes = 0;
  };
  auto seen = [](Engine* engine) { return Seen{engine->db().holdsCacheUntilIdle(), cacheBytes(engine->db())}; };

  // The second read is queued before the first begins: no idle moment between.
  std::promise<void> queued;
  std::promise<Seen> first, second;
  pool.post([&, go = queued.get_future().share()](Engine* engine,
                                                  const std::exception_ptr& failure) -> EnginePool::Then {
    go.wait();
    if (failure) {
      ADD_FAILURE() << "the request thread's connection did not open";
      first.set_value({});
      return {};
    }
    readPatients(*engine, QStringLiteral("select=*&order=id"));
    first.set_value(seen(engine));
    return {};
  });
  pool.post([&](Engine* engine, const std::exception_ptr&) -> EnginePool::Then {
    if (engine) readPatients(*engine, QStringLiteral("select=*&id=gt.200&order=id"));
    second.set_value(engine ? seen(engine) : Seen{});
    return {};
  });
  queued.set_value();
  const Seen afterFirst = first.get_future().get();
  const Seen afterSecond = second.get_future().get();
  EXPECT_TRUE(afterFirst.held);
  EXPECT_GT(afterFirst.bytes, 256 * 1024);
  // The second read's rows were the first's too: still held, not read again.
  EXPECT_TRUE(afterSecond.held);
  EXPECT_GE(afterSecond.bytes, afterFirst.bytes);

  // No request follows: the thread hands the pages back. Each probe comes
  // after a pause longer than the thread's wait, and finds them gone.
  Seen probe = afterSecond;
  for (int i = 0; i < 50 && probe.held; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::promise<Seen> asked;
    pool.post([&](Engine* engine, const std::exception_ptr&) -> EnginePool::Then {
      asked.set_value(engine ? seen(engine) : Seen{});
      return {};
    });
    probe = asked.get_future().get();
  }
  EXPECT_FALSE(probe.held);
  EXPECT_LT(probe.bytes, afterFirst.bytes / 2);
}
