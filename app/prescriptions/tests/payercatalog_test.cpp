// The payer catalogue against the local backend, and its shared load.
#include "prescriptions/GkvPayerCatalogService.h"

#include "core/Log.h"
#include "data/client/BackendClient.h"
#include "server/LocalBackendFixture.h"

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QEventLoop>
#include <gtest/gtest.h>

namespace tolvane {
namespace {

// Runs the payer catalogue service two ways: over a signed-in client on a local backend, and over
// a page loader passed in as a function. The backend tests insert their rows, sign in, build the
// service and then look payers up by IK; the other test counts loader runs to show when a load is
// shared, kept or repeated. awaitCatalog joins the asynchronous tasks to plain test functions:
// waitFor spins an event loop until the task is done and hands back its result. The task is moved
// in because it cannot be copied.
template <class T>
T awaitCatalog(QCoro::Task<T> task) {
  return QCoro::waitFor(std::move(task));
}

TEST(GkvPayerCatalog, LoadsEveryActivePageFromTheBackend) {
  backend::LocalBackendFixture fx;
  Json payers = Json::array();
  // Each row gets its own nine-digit IK: i is padded to eight digits behind a 1, so i = 1001 gives
  // 100001001. That is the last row inserted and the one looked up below, so a load that stops
  // early misses it.
  for (int i = 0; i < 1002; ++i) {
    payers.push_back(Json{{"ik", QStringLiteral("1%1").arg(i, 8, 10, QLatin1Char('0')).toStdString()},
                          {"name", "Kasse"},
                          {"payer_type", "01"},
                          {"active", true},
                          {"links", Json::array({Json{{"kind", "01"}, {"target_ik", "999"}}})}});
  }
  fx.backend().insertRows("gkv_payer", payers);
  fx.backend().insertRow("gkv_payer", {{"ik", "200000000"}, {"name", "Inaktiv"}, {"active", false}});
  BackendClient client(BackendSettings{QUrl(fx.baseUrl()), fx.anonKey(), std::chrono::milliseconds(30000)});
  awaitCatalog(client.auth().signInWithPassword(fx.admin().email, fx.admin().password));
  // The second argument supplies today's date; a constant day keeps the result independent of when
  // the test runs.
  GkvPayerCatalogService service(client, [] { return QDate(2026, 1, 1); });
  const GkvPayerIndex index = awaitCatalog(service.index());
  EXPECT_EQ(index.size(), 1002);
  ASSERT_NE(index.entryForIk(QStringLiteral("100001001")), nullptr);
  EXPECT_EQ(index.entryForIk(QStringLiteral("200000000")), nullptr);
}

TEST(GkvPayerCatalog, SharesOneLoadAndLoadsAgainAfterAFailure) {
  int calls = 0;
  bool fail = true;
  GkvPayerCatalogService service(
      [&](qint64 from, qint64) -> QCoro::Task<Json> {
        ++calls;
        // Suspends the loader even with zero milliseconds, so the first load is still open when
        // the second index() call arrives. Without it the load would end inside the first call and
        // there would be nothing to share.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        if (fail) throw std::runtime_error("Netz weg");
        Json rows = Json::array();
        if (from == 0) rows.push_back(Json{{"ik", "101"}, {"links", Json::array()}});
        co_return rows;
      },
      [] { return QDate(2026, 1, 1); });
  LogCapture logs;
  // Both tasks are started before either is awaited; awaiting the first one here would test two
  // loads in a row instead.
  auto first = service.index();
  auto second = service.index();
  // A failed load reaches the callers as an empty index, not as an exception.
  EXPECT_EQ(awaitCatalog(std::move(first)).size(), 0);
  EXPECT_EQ(awaitCatalog(std::move(second)).size(), 0);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(logs.contains(QStringLiteral("⚠️ Kostenträger-Katalog nicht geladen: Netz weg")));
  fail = false;
  EXPECT_EQ(awaitCatalog(service.index()).size(), 1);
  EXPECT_EQ(awaitCatalog(service.index()).size(), 1);
  // One failed load and one good one: the last index() call is answered from the index already
  // loaded.
  EXPECT_EQ(calls, 2);
}

TEST(GkvPayerCatalog, ReadsTypesAndIksDescendingSoTheFirstRowOfAnIkIsTheHighestType) {
  backend::LocalBackendFixture fx;
  const auto linked = [](const char* ik, const char* name, const char* type) {
    Json row{{"ik", ik}, {"name", name}, {"active", true}, {"links", Json::array({Json{{"kind", "01"}, {"target_ik", "9"}}})}};
    if (type != nullptr) row["payer_type"] = type;
    return row;
  };
  // Typ 05 goes in last of the three rows for 101, so insertion order alone would let Typ 01 win.
  fx.backend().insertRows("gkv_payer", Json::array({linked("101", "Typ 01", "01"), linked("101", "ohne Typ", nullptr),
                                                    linked("101", "Typ 05", "05"), linked("102", "andere", "01")}));
  fx.backend().insertRow("gkv_payer", {{"ik", "109900001"},
                                       {"name", "Annahme Nord"},
                                       {"active", true},
                                       {"addresses", Json::array({Json{{"kind", "2"}, {"zip", "20095"}, {"city", "Hamburg"}}})}});
  fx.backend().insertRow("gkv_payer", {{"ik", "109900001"}, {"name", "alt"}, {"active", false}});
  BackendClient client(BackendSettings{QUrl(fx.baseUrl()), fx.anonKey(), std::chrono::milliseconds(30000)});
  awaitCatalog(client.auth().signInWithPassword(fx.admin().email, fx.admin().password));
  GkvPayerCatalogService service(client, [] { return QDate(2026, 1, 1); });
  const GkvPayerIndex index = awaitCatalog(service.index());
  ASSERT_NE(index.entryForIk(QStringLiteral("101")), nullptr);
  EXPECT_EQ(index.entryForIk(QStringLiteral("101"))->name, "Typ 05");

  GkvPayerCatalog& shared = service;
  const Json rows = awaitCatalog(shared.loadPayerAddresses(QStringLiteral("109900001")));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["name"], "Annahme Nord");
  EXPECT_EQ(rows[0]["addresses"][0]["zip"], "20095");
}

}  // namespace
}  // namespace tolvane
