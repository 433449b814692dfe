// The practice QR session watch against the local backend.
#include "data/client/BackendClient.h"
#include "data/services/PracticeQrSessionWatch.h"

#include "core/Log.h"
#include "server/LocalBackendFixture.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

#include "core/tests/TaskWait.h"

namespace tolvane {
namespace {

// The default of 15 seconds leaves room for the three-second wait before a broken channel is made
// again.
template <class F>
bool waitForSession(F done, int limitMs = 15000) {
  return tolvane::testing::waitUntil(std::move(done), limitMs);
}

// The heartbeat takes the activation time. There is no office_id, so a test that stores the row
// must add one.
Json sessionRow(const char* activated, const Json& scanned) {
  return Json{{"token", "t"},          {"device_key", "k"},        {"device_name", nullptr},
              {"activated_at", activated}, {"heartbeat_at", activated}, {"scanned_at", scanned}};
}

TEST(FormQrSessionTest, ReadsRowsAndTellsScanned) {
  struct Case {
    Json scanned;
    bool wasScanned;
  };
  // A scan counts only from the current activation on: the same instant is enough, while one
  // second earlier belongs to a previous activation and gives false.
  for (const Case& c : {Case{nullptr, false}, Case{"2026-03-01T10:00:00+00:00", true},
                        Case{"2026-03-01T10:00:00.000001+00:00", true}, Case{"2026-03-01T09:59:59+00:00", false}}) {
    const auto s = FormQrSession::fromRow(sessionRow("2026-03-01T10:00:00+00:00", c.scanned));
    EXPECT_EQ(s.wasScanned(), c.wasScanned) << c.scanned.dump();
    EXPECT_EQ(s.deviceName, QString());
  }
  Json named = sessionRow("2026-03-01T10:00:00+00:00", nullptr);
  named["device_name"] = "Empfang";
  EXPECT_EQ(FormQrSession::fromRow(named).deviceName, "Empfang");
  // The number 5 in place of text must throw for these four fields. device_name and scanned_at are
  // not among them, as both may be null.
  for (const char* broken : {"token", "device_key", "activated_at", "heartbeat_at"}) {
    Json row = sessionRow("2026-03-01T10:00:00+00:00", nullptr);
    row[broken] = 5;
    EXPECT_THROW(FormQrSession::fromRow(row), std::exception) << broken;
  }
  EXPECT_THROW(FormQrSession::fromRow(sessionRow("not a time", nullptr)), std::exception);
}

class PracticeQrTest : public ::testing::Test {
 protected:
  PracticeQrTest() : client(BackendSettings{QUrl(fx.baseUrl()), fx.anonKey(), std::chrono::milliseconds(30000)}) {
    // Awaited here so that the test bodies start with a signed-in client.
    testing::await(client.auth().signInWithPassword(fx.admin().email, fx.admin().password));
  }
  // Must stay declared before the client, which is built from its address and key and has to be
  // destroyed first.
  backend::LocalBackendFixture fx;
  BackendClient client;
};

TEST_F(PracticeQrTest, WithoutAPracticeNoneOnceThenTheEnd) {
  // No office id means there is no row to follow, so the stream gives one empty value and closes
  // instead of waiting for a practice.
  PracticeQrChannel channel(&client, [] { return std::optional<qint64>(); });
  QList<std::optional<FormQrSession>> values;
  bool done = false;
  auto sub = channel.watchSession().listen([&](const auto& v) { values << v; }, {}, [&] { done = true; });
  ASSERT_TRUE(waitForSession([&] { return done; }));
  ASSERT_EQ(values.size(), 1);
  EXPECT_FALSE(values[0].has_value());
}

TEST_F(PracticeQrTest, FollowsTheRowAndComesBackAfterAFailure) {
  LogCapture logs;
  const qint64 office = fx.officeId();
  PracticeQrChannel channel(&client, [office] { return std::optional<qint64>(office); });
  QList<std::optional<FormQrSession>> values;
  auto sub = channel.watchSession().listen([&](const auto& v) { values << v; });
  // Waiting for the first, empty value before the insert makes sure that the later values come
  // from following the table.
  ASSERT_TRUE(waitForSession([&] { return values.size() == 1; }));
  EXPECT_FALSE(values[0].has_value());

  Json row = sessionRow("2026-03-01T10:00:00+00:00", nullptr);
  row["office_id"] = office;
  const qint64 id = fx.backend().insertRow("office_form_qr_session", row)["id"].get<qint64>();
  ASSERT_TRUE(waitForSession([&] { return !values.isEmpty() && values.last() && !values.last()->wasScanned(); }));
  fx.backend().updateRow("office_form_qr_session", id, Json{{"scanned_at", "2026-03-01T10:05:00+00:00"}});
  ASSERT_TRUE(waitForSession([&] { return values.last() && values.last()->wasScanned(); }));

  // A broken channel is logged and made again; the watch goes on.
  const int before = int(values.size());
  // The last value was already a scanned one and may come again unchanged after the reconnect, so
  // only the growing count shows that the watch delivered anew.
  ASSERT_EQ(fx.backend().forceRealtimeChannelError("realtime:public:office_form_qr_session"), 1);
  ASSERT_TRUE(waitForSession([&] { return values.size() > before; }));
  EXPECT_TRUE(logs.contains("⚠️ Praxis-QR-Kanal abgerissen: CHANNEL_ERROR"));
  EXPECT_TRUE(logs.contains(" — neuer Versuch in 3s."));
  // The activation moves to 11:00, past the scan at 10:05, so the unchanged scan no longer counts.
  // Seeing this proves that the new channel carries changes too.
  fx.backend().updateRow("office_form_qr_session", id, Json{{"activated_at", "2026-03-01T11:00:00+00:00"}});
  ASSERT_TRUE(waitForSession([&] { return values.last() && !values.last()->wasScanned(); }));
}

}  // namespace
}  // namespace tolvane
