// Typed AI inputs reach the backend encrypted, once per distinct input.
#include "data/client/BackendClient.h"
#include "data/services/AiInputLogService.h"
#include "model/FieldCipher.h"

#include "core/Log.h"
#include "server/LocalBackendFixture.h"

#include <gtest/gtest.h>

#include "core/tests/TaskWait.h"

namespace tolvane {
namespace {

// The order of the two members matters: members are built in the order they are declared, and the
// client takes its address and key from the running backend.
class AiInputLogTest : public ::testing::Test {
 protected:
  AiInputLogTest() : client(BackendSettings{QUrl(fx.baseUrl()), fx.anonKey(), std::chrono::milliseconds(30000)}) {
    // The service writes through this client, so the admin session has to exist before a test body
    // logs anything.
    testing::await(client.auth().signInWithPassword(fx.admin().email, fx.admin().password));
  }
  // Reads the table past the service under test, with the service key in both headers. Sorting by
  // id makes rows[0] the input logged first.
  Json stored() {
    auto r = fx.request("GET", QStringLiteral("/rest/v1/ai_field_input?select=*&order=id"), {}, {},
                        {{"apikey", fx.serviceKey().toUtf8()}, {"Authorization", "Bearer " + fx.serviceKey().toUtf8()}});
    return r.json();
  }
  backend::LocalBackendFixture fx;
  BackendClient client;
};

// Four calls leave two rows. The second differs from the first only in outer spaces and counts as
// a repeat, the third is blank, and the fourth is kept because the same text comes from another
// source.
TEST_F(AiInputLogTest, StoresTheTrimmedInputEncryptedAndSkipsRepeatsAndBlanks) {
  AiInputLogService service(&client, [this] { return std::optional<qint64>(fx.officeId()); });
  testing::await(service.log(QStringLiteral("waitlist"), QStringLiteral("  Frau Kurz, Knie, Mo 9-12 ")));
  testing::await(service.log(QStringLiteral("waitlist"), QStringLiteral("Frau Kurz, Knie, Mo 9-12")));
  testing::await(service.log(QStringLiteral("waitlist"), QStringLiteral("   ")));
  testing::await(service.log(QStringLiteral("appointment_finder"), QStringLiteral("Frau Kurz, Knie, Mo 9-12")));
  const Json rows = stored();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["source"], "waitlist");
  EXPECT_EQ(rows[0]["office_id"], fx.officeId());
  const QString input = QString::fromStdString(rows[0]["input"].get<std::string>());
  EXPECT_TRUE(FieldCipher::isEncrypted(input));
  EXPECT_EQ(FieldCipher::instance().decryptText(input), QStringLiteral("Frau Kurz, Knie, Mo 9-12"));
  EXPECT_EQ(rows[1]["source"], "appointment_finder");
}

TEST_F(AiInputLogTest, AFailureIsLoggedAndNothingElse) {
  // Has to exist before the call, so that the line logged on failure falls within its lifetime.
  LogCapture capture;
  // The write for this office id is expected to fail. The await still returns normally, leaving
  // one log line and an empty table.
  AiInputLogService service(&client, [] { return std::optional<qint64>(999999); });
  testing::await(service.log(QStringLiteral("waitlist"), QStringLiteral("Mo 9-12")));
  EXPECT_TRUE(capture.contains(QStringLiteral("⚠️ AiInputLogService.log fehlgeschlagen: ")));
  EXPECT_EQ(stored(), Json::array());
}

}  // namespace
}  // namespace tolvane
