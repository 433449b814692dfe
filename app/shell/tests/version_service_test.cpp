// The version service against the local backend: the flags from the
// platform's row, a missing row, and the realtime watch.

#include "shell/version/AppVersionService.h"

#include "ShellTestSupport.h"
#include "data/client/BackendClient.h"
#include "data/client/RealtimeClient.h"
#include "server/LocalBackendFixture.h"

#include <gtest/gtest.h>

namespace tolvane::shell {
namespace {

// Starts without a version row; each test adds its own through addRow. The backend is declared
// before the client because the client is built from its address and key.
class VersionServiceTest : public ::testing::Test {
 protected:
  VersionServiceTest() : client(BackendSettings{QUrl(fx.baseUrl()), fx.anonKey(), {}}) {}

  qint64 addRow(const Json& fields) {
    Json row = fields;
    // Set after the copy, so the row belongs to linux whatever the given fields contain.
    row["platform"] = "linux";
    return fx.backend().insertRow("app_version", row)["id"].get<qint64>();
  }

  backend::LocalBackendFixture fx;
  BackendClient client;
};

TEST_F(VersionServiceTest, FlagsFromThePlatformsRow) {
  struct Case {
    const char* running;
    Json fields;
    bool required;
    bool available;
    std::optional<QString> latest;
  };
  // The first row needs a comparison by number: 1.2.9 is below 1.2.10, though it would sort after
  // it as text. It also shows blanks being trimmed from the latest version. Empty or null limits
  // set no flag, and a null latest version stays without a value. In the last row "1.3.1-beta" is
  // passed on as text but offers no update to 1.3.
  const Case cases[] = {
      {"1.2.9", {{"min_version", "1.2.10"}, {"latest_version", " 1.3.0 "}}, true, true, QStringLiteral("1.3.0")},
      {"1.2.9", {{"min_version", "1.2.9"}, {"latest_version", "1.2.9"}}, false, false, QStringLiteral("1.2.9")},
      {"1.2.9", {{"min_version", ""}, {"latest_version", ""}}, false, false, QString()},
      {"1.2.9", {{"min_version", nullptr}, {"latest_version", nullptr}}, false, false, std::nullopt},
      {"1.3", {{"latest_version", "1.3.0"}}, false, false, QStringLiteral("1.3.0")},
      {"1.3", {{"latest_version", "1.3.1-beta"}}, false, false, QStringLiteral("1.3.1-beta")},
  };
  // One row serves all cases. Each pass writes all three fields, so nothing remains from the case
  // before, and a new service starts without any earlier state.
  const qint64 id = addRow(Json::object());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fields.dump());
    Json fields{{"min_version", nullptr}, {"latest_version", nullptr}, {"message", "  Bitte aktualisieren "}};
    fields.update(c.fields);
    fx.backend().updateRow("app_version", id, fields);
    AppVersionService service(&client, QStringLiteral("linux"), QString::fromUtf8(c.running));
    int told = 0;
    QObject::connect(&service, &AppVersionService::changed, [&] { ++told; });
    testing::await(service.check());
    // One check gives one signal, also in the cases where both flags stay false, so a listener can
    // rely on it to learn of the latest version or message.
    EXPECT_EQ(told, 1);
    EXPECT_EQ(service.updateRequired(), c.required);
    EXPECT_EQ(service.updateAvailable(), c.available);
    EXPECT_EQ(service.latestVersion(), c.latest);
    // The message keeps its blanks, unlike the latest version. Whoever displays it has to deal
    // with blanks.
    EXPECT_EQ(service.message(), QStringLiteral("  Bitte aktualisieren "));
  }
}

TEST_F(VersionServiceTest, WithoutARowNothingChanges) {
  // A minimum of 9.0.0 would require an update of any client that reads this row. The linux
  // service proves that the row works, so the macos service staying quiet shows that rows are
  // chosen by platform.
  addRow({{"min_version", "9.0.0"}, {"latest_version", "9.0.0"}});
  AppVersionService service(&client, QStringLiteral("linux"), QStringLiteral("1.0.0"));
  testing::await(service.check());
  ASSERT_TRUE(service.updateRequired());
  AppVersionService other(&client, QStringLiteral("macos"), QStringLiteral("1.0.0"));
  int told = 0;
  QObject::connect(&other, &AppVersionService::changed, [&] { ++told; });
  testing::await(other.check());
  // When no row is found the service keeps its state and sends no signal, so a missing record
  // can't lock anyone out.
  EXPECT_EQ(told, 0);
  EXPECT_FALSE(other.updateRequired());
  EXPECT_FALSE(other.latestVersion());
}

TEST_F(VersionServiceTest, ARealtimeChangeOfTheRowRunsTheCheck) {
  const qint64 id = addRow({{"min_version", "1.0.0"}, {"latest_version", "1.2.9"}});
  AppVersionService service(&client, QStringLiteral("linux"), QStringLiteral("1.2.9"));
  testing::await(service.check());
  ASSERT_FALSE(service.updateRequired());
  service.watchVersionRecord();
  service.watchVersionRecord();  // once only
  EXPECT_TRUE(service.isWatching());
  // The row may be changed only after the channel has been joined. A change made earlier might not
  // be delivered, and the wait at the end would then run out.
  ASSERT_TRUE(testing::runUntil([&] {
    const auto channels = client.realtime().channels();
    return !channels.isEmpty() && channels.first()->state() == ChannelState::Joined;
  }));
  // Raises the minimum above the running 1.2.9. The test does not call check() again, so the flag
  // can change only through the realtime message.
  fx.backend().updateRow("app_version", id, {{"min_version", "1.3.0"}});
  EXPECT_TRUE(testing::runUntil([&] { return service.updateRequired(); }));
}

}  // namespace
}  // namespace tolvane::shell
