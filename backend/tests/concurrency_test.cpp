// Many clients writing at once through real server processes: on the
// embedded file one process, on PostgreSQL two on one database (the suite's
// run with TOLVANE_BACKEND_ENGINE=postgresql). Two practices write side by
// side; every acknowledged row is stored once, no id is taken twice, each
// practice's therapist is booked once per half hour, and each practice's
// change stamps follow its writes.

#include "server/LocalBackendFixture.h"
#include "server/PrivatePostgres.h"
#include "server_process.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <set>
#include <thread>

using namespace tolvane;
using namespace tolvane::backend;
using tolvane::backend::testing::ServerProcess;
using tolvane::backend::testing::serverProgram;

namespace {

// Gives an empty string when the key is missing, the value is not a string, or the answer is not
// an object. An unexpected answer then fails the comparison that uses it instead of throwing in a
// client thread.
std::string str(const Json& m, const char* key) {
  return m.is_object() && m.contains(key) && m[key].is_string() ? m[key].get<std::string>() : std::string();
}

// Turns a count of half hours after 08:00 into a UTC time. For 3, the hour is 8 + 3 / 2 = 9 and
// the minutes are 3 % 2 * 30 = 30, so 09:30. Slot 6 gives 11:00, which is the end of the last slot
// in use.
std::string slotTime(int halfHours) {
  return toStd(QStringLiteral("2025-05-05T%1:%2:00.000Z")
                   .arg(8 + halfHours / 2, 2, 10, QLatin1Char('0'))
                   .arg(halfHours % 2 * 30, 2, 10, QLatin1Char('0')));
}

TEST(ConcurrencyTest, TwentyClientsOfTwoPracticesWritingTwoHundredRowsEachLoseNothingTakeNoIdTwiceAndBookNoOverlap) {
  ASSERT_TRUE(QFileInfo(serverProgram()).isExecutable()) << serverProgram().toStdString();
  const bool postgres = testsUsePostgres();
  QTemporaryDir data;
  ASSERT_TRUE(data.isValid());
  const QString database = postgres ? PrivatePostgres::shared().createDatabase() : QString();

  struct Practice {
    PracticeAccount admin;
    qint64 therapist = 0;
    QString token;
  };
  // The index, 0 or 1, is the practice's number throughout the test: acknowledged, booked, stored
  // and stampsById are all indexed the same way.
  Practice practices[2];
  QString anonKey;
  {
    // The practices and the folder's keys, made before the processes start.
    LocalBackendOptions o;
    o.dataDir = data.path();
    o.database = database;
    o.fastPasswordHashing = true;
    // This backend lives only in the inner block, so it is destroyed before a server process opens
    // the same folder and database.
    LocalBackend setUp(o);
    setUp.start();
    anonKey = setUp.anonKey();
    const char* names[] = {"a", "b"};
    for (int p = 0; p < 2; ++p) {
      practices[p].admin = setUp.createPractice(QStringLiteral("admin@praxis-%1.test").arg(QLatin1String(names[p])),
                                                QStringLiteral("passwort-%1-123").arg(QLatin1String(names[p])));
      practices[p].therapist = setUp.insertRow("therapist", Json{{"office_id", practices[p].admin.officeId},
                                                                 {"first_name", "Tina"},
                                                                 {"roles", "physiotherapist"}})["id"]
                                   .get<qint64>();
    }
  }
  std::vector<std::unique_ptr<ServerProcess>> servers;
  for (int i = 0; i < (postgres ? 2 : 1); ++i) {
    servers.push_back(std::make_unique<ServerProcess>(serverProgram(), data.path(), database));
    ASSERT_NE(servers.back()->port(), 0) << servers.back()->errors().toStdString();
  }
  for (Practice& p : practices) {
    const Json credentials{{"email", toStd(p.admin.email)}, {"password", toStd(p.admin.password)}};
    // Both practices sign in at the first process only. With two processes, clients also show
    // these tokens to the second, so a token must hold in either one.
    p.token = fromStd(str(httpRequest(servers[0]->baseUrl(), anonKey, "POST", "/auth/v1/token?grant_type=password",
                                      jsonText(credentials).toUtf8())
                              .json(),
                          "access_token"));
    ASSERT_FALSE(p.token.isEmpty());
  }

  constexpr int kClients = 20, kRows = 200, kSlots = 6;
  // Guards the tallies below. Clients take it only after both of their requests are answered, so
  // the requests themselves still overlap.
  std::mutex lock;
  std::set<std::string> acknowledged[2];
  std::vector<qint64> ids;
  int serverErrors = 0, booked[2] = {0, 0}, refused = 0, otherAnswers = 0;
  auto client = [&](int index) {
    // Each process serves clients of both practices.
    const QString base = servers[std::size_t(index) % servers.size()]->baseUrl();
    // Dividing by 2 first keeps practice and process independent: clients 0 and 1 write for the
    // first practice, 2 and 3 for the second, while the process alternates with each index. A
    // plain index % 2 would tie each practice to one process when there are two.
    const int practice = (index / 2) % 2;
    const Practice& p = practices[practice];
    for (int r = 0; r < kRows; ++r) {
      // The name is unique over all clients and rows, for example c7-r12, so a name stored twice
      // means one write was stored twice.
      const std::string name = "c" + std::to_string(index) + "-r" + std::to_string(r);
      const HttpResult row = httpRequest(base, anonKey, "POST", "/rest/v1/room", jsonText(Json{{"name", name}}).toUtf8(),
                                         p.token, {{"Prefer", "return=representation"}});
      // Every client of a practice wants the same few half hours of its therapist.
      const int slot = (r + index) % kSlots;
      const Json booking{{"therapist_id", p.therapist}, {"status", "planned"}, {"deleted", false},
                         {"blocker", false},          {"start", slotTime(slot)},  {"end", slotTime(slot + 1)}};
      const HttpResult appointment = httpRequest(base, anonKey, "POST", "/rest/v1/appointment",
                                                 jsonText(booking).toUtf8(), p.token, {{"Prefer", "return=minimal"}});
      std::lock_guard<std::mutex> hold(lock);
      // Status 0 counts as a server error too. A round adds at most one here, even when both of
      // its requests fail.
      if (row.status >= 500 || row.status == 0 || appointment.status >= 500 || appointment.status == 0) ++serverErrors;
      if (row.status == 201) {
        acknowledged[practice].insert(name);
        ids.push_back(row.json()[0]["id"].get<qint64>());
      }
      if (appointment.status == 201) ++booked[practice];
      else if (appointment.status == 409 && str(appointment.json(), "code") == "23P01") ++refused;
      else ++otherAnswers;
    }
  };
  std::vector<std::thread> clients;
  for (int i = 0; i < kClients; ++i) clients.emplace_back(client, i);
  // The tallies are read without the lock from here on, which is sound only once every client has
  // been joined.
  for (auto& t : clients) t.join();
  // The process objects go before the checking backend is opened on the same folder and database.
  servers.clear();

  EXPECT_EQ(serverErrors, 0);
  EXPECT_EQ(otherAnswers, 0);
  EXPECT_EQ(booked[0], kSlots);
  EXPECT_EQ(booked[1], kSlots);
  // 20 clients with 200 rounds make 4000 bookings. Six slots in each of two practices can succeed,
  // so 3988 must be refused.
  EXPECT_EQ(refused, kClients * kRows - 2 * kSlots);
  // The ids of both practices are in one list, so an id used once in each practice would also show
  // up as a duplicate.
  EXPECT_EQ(std::set<qint64>(ids.begin(), ids.end()).size(), ids.size());
  // Every acknowledged row is stored, once, in its practice.
  LocalBackendOptions o;
  o.dataDir = data.path();
  o.database = database;
  LocalBackend check(o);
  check.start();
  // A multiset keeps repeated names, so a row stored twice is counted as two.
  std::multiset<std::string> stored[2];
  // The map is ordered by id, which lets the loop below compare the stamps in the order the ids
  // were given.
  std::map<qint64, std::string> stampsById[2];
  for (const Json& room : check.rows("room")) {
    const int practice = room["office_id"].get<qint64>() == practices[0].admin.officeId ? 0 : 1;
    stored[practice].insert(str(room, "name"));
    stampsById[practice][room["id"].get<qint64>()] = str(room, "updated_at");
  }
  for (int p = 0; p < 2; ++p) {
    // A practice's later write never bears an earlier stamp, so its
    // "changed since" pages miss nothing.
    std::string previous;
    for (const auto& [id, stamp] : stampsById[p]) {
      // Stamps are compared as text, and strictly: two rooms of one practice with the same stamp
      // fail as well.
      EXPECT_GT(stamp, previous) << "practice " << p << ", room " << id;
      previous = stamp;
    }
    // The equal sizes also rule out rows that were stored although their client got no 201.
    EXPECT_EQ(stored[p].size(), acknowledged[p].size()) << "practice " << p;
    for (const std::string& name : acknowledged[p]) EXPECT_EQ(stored[p].count(name), 1u) << name;
  }
  EXPECT_EQ(check.rows("appointment").size(), std::size_t(2 * kSlots));
}

}  // namespace
