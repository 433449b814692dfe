// A bounded load and soak run: the server on a thread of its own, as the
// application embeds it, and several client threads with a few hundred
// requests in flight and a hundred realtime sockets at once.
#include "backend_fixture.h"
#include "server/LocalBackendFixture.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThread>

#include <malloc.h>

#include <atomic>
#include <barrier>
#include <fstream>
#include <mutex>

using namespace tolvane;
using namespace tolvane::backend;
using tolvane::backend::testing::binding;
using tolvane::backend::testing::str;
using tolvane::backend::testing::waitUntil;
using tolvane::backend::testing::Ws;


// GCC marks an AddressSanitizer build with a macro, clang only through
// __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define TOLVANE_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TOLVANE_TEST_ASAN 1
#endif
#endif
namespace {

constexpr int kThreads = 4;
constexpr int kManagersPerThread = 10;  // each keeps up to 6 connections open
constexpr int kWritesPerThread = 40;
constexpr int kReadsPerThread = 80;
constexpr int kSocketsPerThread = 50;
// Sockets per thread that follow the written table; the others follow one
// nobody writes, so every change is weighed against every socket, but few
// deliveries go out.
constexpr int kFollowersPerThread = 5;

// Resident memory of this process in bytes, after returning free heap pages.
qint64 residentBytes() {
#ifndef TOLVANE_TEST_ASAN
  // The sanitizer's heap is not glibc's: its arenas were never set up.
  ::malloc_trim(0);
#endif
  std::ifstream statm("/proc/self/statm");
  qint64 pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * 4096;
}

struct Acknowledged {
  qint64 id;
  std::string name;
};

// One client thread's run: its sockets join, then all its requests go out
// at once; it waits for every answer and for every change to reach every
// socket. `totalWrites` is the number of inserts over all threads.
struct ClientRun {
  QString base, key, wsUrl, token;
  int index = 0;
  int totalWrites = 0;
  std::barrier<>* joined = nullptr;
  std::barrier<>* written = nullptr;
  std::mutex* mutex = nullptr;
  std::vector<Acknowledged>* acknowledged = nullptr;
  std::atomic<int>* failures = nullptr;
  std::atomic<int>* joinedSockets = nullptr;
  std::atomic<int>* completeSockets = nullptr;

  void operator()() {
    std::vector<std::unique_ptr<Ws>> sockets;
    for (int i = 0; i < kSocketsPerThread; ++i) {
      auto ws = std::make_unique<Ws>(wsUrl);
      const char* table = i < kFollowersPerThread ? "patient" : "therapist";
      const Json reply = ws->join(QStringLiteral("realtime:public:") + table, Json::array({binding(table, "INSERT")}),
                                  token, QString::number(i + 1));
      if (reply["payload"]["status"] == "ok") ++*joinedSockets;
      sockets.push_back(std::move(ws));
    }
    joined->arrive_and_wait();

    std::vector<std::unique_ptr<QNetworkAccessManager>> managers;
    for (int i = 0; i < kManagersPerThread; ++i) managers.push_back(std::make_unique<QNetworkAccessManager>());
    int pending = 0;
    auto request = [&](int n, bool write) {
      QNetworkRequest req(QUrl(base + (write ? QStringLiteral("/rest/v1/patient?select=id,first_name")
                                             : QStringLiteral("/rest/v1/patient?select=id&limit=20"))));
      req.setRawHeader("apikey", key.toUtf8());
      req.setRawHeader("Authorization", "Bearer " + token.toUtf8());
      QNetworkAccessManager& nam = *managers[std::size_t(n % kManagersPerThread)];
      const std::string name = "T" + std::to_string(index) + "-" + std::to_string(n);
      QNetworkReply* reply;
      if (write) {
        req.setRawHeader("Content-Type", "application/json");
        req.setRawHeader("Prefer", "return=representation");
        reply = nam.post(req, jsonText(Json{{"first_name", name}}).toUtf8());
      } else {
        reply = nam.get(req);
      }
      ++pending;
      QObject::connect(reply, &QNetworkReply::finished, [&, reply, write, name] {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const Json body = parseJsonBytes(reply->readAll()).value_or(Json());
        if (write && status == 201 && body.is_array() && body.size() == 1 && body[0]["first_name"] == name) {
          std::lock_guard lock(*mutex);
          acknowledged->push_back({body[0]["id"].get<qint64>(), name});
        } else if (!(status == 200 && !write)) {
          ++*failures;
        }
        --pending;
        reply->deleteLater();
      });
    };
    for (int n = 0; n < std::max(kWritesPerThread, kReadsPerThread); ++n) {
      if (n < kWritesPerThread) request(n, true);
      if (n < kReadsPerThread) request(kWritesPerThread + n, false);
    }
    waitUntil([&] { return pending == 0; }, 60000);
    written->arrive_and_wait();

    // Every insert of every thread reaches every socket that follows the table.
    for (auto& ws : sockets) {
      if (&ws - sockets.data() >= kFollowersPerThread) {
        ws->ws.close();
        continue;
      }
      int changes = 0;
      waitUntil(
          [&] {
            while (!ws->inbox.empty()) {
              if (str(ws->inbox.front(), "event") == "postgres_changes") ++changes;
              ws->inbox.pop_front();
            }
            return changes >= totalWrites || ws->closed;
          },
          60000);
      if (changes == totalWrites) ++*completeSockets;
      ws->ws.close();
    }
    waitUntil([&] {
      for (auto& ws : sockets)
        if (!ws->closed) return false;
      return true;
    });
  }
};

HttpResult post(const QString& url, const QString& key, const QByteArray& body) {
  QNetworkAccessManager nam;
  QNetworkRequest req{QUrl(url)};
  req.setRawHeader("apikey", key.toUtf8());
  req.setRawHeader("Content-Type", "application/json");
  QNetworkReply* reply = nam.post(req, body);
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  loop.exec();
  HttpResult r;
  r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  r.body = reply->readAll();
  reply->deleteLater();
  return r;
}

TEST(LoadTest, ConcurrentRequestsAndSocketsLoseNothingAndLeaveNothingBehind) {
  QTemporaryDir dir;
  LocalBackendOptions o;
  o.dataDir = dir.path();
  o.fastPasswordHashing = true;
  LocalBackendThread server(o);
  server.start();
  PracticeAccount admin;
  server.invoke([&](LocalBackend& b) { admin = b.createPractice("admin@praxis-a.test", "passwort-a-123"); });
  const HttpResult signIn = post(server.baseUrl() + "/auth/v1/token?grant_type=password", server.anonKey(),
                                 R"({"email":"admin@praxis-a.test","password":"passwort-a-123"})");
  ASSERT_EQ(signIn.status, 200) << signIn.body.toStdString();
  const QString token = fromStd(signIn.json()["access_token"].get<std::string>());
  QString wsUrl = server.baseUrl() + "/realtime/v1/websocket?vsn=1.0.0&apikey=" + server.anonKey();
  wsUrl.replace("http://", "ws://");

  std::mutex mutex;
  std::atomic<int> failures{0}, joinedSockets{0}, completeSockets{0};
  auto runRound = [&](std::vector<Acknowledged>& acknowledged) {
    std::barrier<> joined(kThreads), written(kThreads);
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < kThreads; ++t) {
      ClientRun run{server.baseUrl(), server.anonKey(), wsUrl, token, t, kThreads * kWritesPerThread,
                    &joined, &written, &mutex, &acknowledged, &failures, &joinedSockets, &completeSockets};
      threads.push_back(std::unique_ptr<QThread>(QThread::create(run)));
      threads.back()->start();
    }
    for (auto& t : threads) t->wait();
  };

  // A first round warms up what the process keeps (caches, pools); the
  // memory after the second is compared with the memory before it.
  std::vector<Acknowledged> warmup;
  runRound(warmup);
  const qint64 before = residentBytes();
  std::vector<Acknowledged> acknowledged;
  failures = 0;
  joinedSockets = 0;
  completeSockets = 0;
  runRound(acknowledged);

  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(joinedSockets.load(), kThreads * kSocketsPerThread);
  EXPECT_EQ(completeSockets.load(), kThreads * kFollowersPerThread);
  ASSERT_EQ(int(acknowledged.size()), kThreads * kWritesPerThread);

  // Every acknowledged write is stored as it was acknowledged.
  Json rows;
  int connections = -1;
  server.invoke([&](LocalBackend& b) {
    rows = b.rows("patient");
    // Closed sockets are dropped from the server's lists.
    waitUntil([&] { return b.realtimeConnectionCount() == 0; });
    connections = b.realtimeConnectionCount();
  });
  std::map<qint64, std::string> stored;
  for (const Json& r : rows) stored[r["id"].get<qint64>()] = r["first_name"].get<std::string>();
  for (const Acknowledged& a : acknowledged) EXPECT_EQ(stored[a.id], a.name) << a.id;
  EXPECT_EQ(stored.size(), warmup.size() + acknowledged.size());
  EXPECT_EQ(connections, 0);
  // Back near where it started: what one round holds (sockets, replies,
  // buffers) is given back. (AddressSanitizer keeps freed memory in its
  // quarantine on purpose; there only its own reports count.)
#ifndef TOLVANE_TEST_ASAN
  EXPECT_LT(residentBytes() - before, qint64(64) << 20);
#else
  (void)before;
#endif
  server.stop();
}

}  // namespace
