// The AI service set by an administrator of the practice: the settings
// answered without the key, set and switched off while the server runs
// (the AI functions follow at once), kept in the data folder readable by
// the server's user only, read again at the next start, a stored file
// others may read refused with its name and the command that mends it, a
// test call to the service, and everyone but an administrator refused, as
// is every practice on a server whose operator sets the service.

#include "FakeAiService.h"
#include "ai/AiServiceSettings.h"
#include "server/LocalBackendFixture.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace tolvane::backend {
namespace {

class AiServiceSettingsTest : public ::testing::Test {
 protected:
  AiServiceSettingsTest()
      : fx([](LocalBackendOptions& o) { o.aiSetByPractice = true; }) {
    token = fx.signIn(fx.admin());
    service.setScript([](const FakeAiService::Request&) { return FakeAiService::chat(QStringLiteral("OK")); });
  }
  HttpResult call(const QString& name, const Json& body, const QString& tok) {
    return fx.request("POST", QStringLiteral("/functions/v1/") + name, jsonText(body).toUtf8(), tok);
  }
  HttpResult call(const QString& name, const Json& body) { return call(name, body, token); }
  Json setService(const QString& key) {
    Json body{{"enabled", true}, {"url", toStd(service.url())}, {"text_model", "text-model"}, {"vision_model", ""},
              {"speech_model", ""}};
    if (!key.isNull()) body["key"] = toStd(key);
    const HttpResult r = call(QStringLiteral("ai_service_settings"), body);
    EXPECT_EQ(r.status, 200) << r.body.toStdString();
    return r.json();
  }
  QString stored(const char* name) const { return QDir(fx.dataDir()).filePath(QString::fromLatin1(name)); }

  FakeAiService service;
  LocalBackendFixture fx;
  QString token;
};

TEST_F(AiServiceSettingsTest, AnAdministratorSetsTheServiceWhichAnswersAtOnceAndTheKeyIsNeverShown) {
  const Json off = call(QStringLiteral("ai_service_settings"), Json::object()).json();
  EXPECT_EQ(off["settable"], true);
  EXPECT_EQ(off["enabled"], false);
  EXPECT_EQ(call(QStringLiteral("gemini_text"), {{"operation", "examination_summary"}, {"input", "x"}}).status, 503);

  const Json set = setService(QStringLiteral("geheimer-schluessel-1"));
  EXPECT_EQ(set["enabled"], true);
  EXPECT_EQ(set["url"], toStd(service.url()));
  EXPECT_EQ(set["text_model"], "text-model");
  EXPECT_EQ(set["key_set"], true);
  EXPECT_FALSE(QString::fromStdString(set.dump()).contains(QLatin1String("geheimer")));
  EXPECT_EQ(call(QStringLiteral("ai_status"), Json::object()).json()["enabled"], true);

  // The test call goes to the service with the key.
  const HttpResult tested = call(QStringLiteral("test_ai_service"), Json::object());
  ASSERT_EQ(tested.status, 200) << tested.body.toStdString();
  EXPECT_EQ(tested.json()["ok"], true);
  ASSERT_FALSE(service.requests().isEmpty());
  EXPECT_EQ(service.requests().last().authorization, QByteArray("Bearer geheimer-schluessel-1"));

  // Both files are the server user's alone; the settings file holds no key.
  for (const char* name : {"ai_service.json", "ai_service.key"}) {
    ASSERT_TRUE(QFile::exists(stored(name))) << name;
    EXPECT_EQ(QFile(stored(name)).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions())
        << name;
  }
  QFile settings(stored("ai_service.json"));
  ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
  EXPECT_FALSE(settings.readAll().contains("geheimer"));

  // Saved again without a key: the stored key stays; the next start reads it all.
  EXPECT_EQ(setService(QString())["key_set"], true);
  const std::optional<AiOptions> again = readStoredAiService(fx.dataDir(), AiOptions{});
  ASSERT_TRUE(again);
  EXPECT_EQ(again->url, service.url());
  EXPECT_EQ(again->key, QByteArray("geheimer-schluessel-1"));
  EXPECT_EQ(again->textModel, QStringLiteral("text-model"));

  // Switched off: the functions are not available, the key file is gone,
  // and the next start keeps it off.
  const Json switchedOff = call(QStringLiteral("ai_service_settings"), {{"enabled", false}}).json();
  EXPECT_EQ(switchedOff["enabled"], false);
  EXPECT_EQ(call(QStringLiteral("gemini_text"), {{"operation", "examination_summary"}, {"input", "x"}}).status, 503);
  EXPECT_FALSE(QFile::exists(stored("ai_service.key")));
  const std::optional<AiOptions> offAgain = readStoredAiService(fx.dataDir(), AiOptions{});
  ASSERT_TRUE(offAgain);
  EXPECT_FALSE(offAgain->enabled());
}

TEST_F(AiServiceSettingsTest, ATestOfAServiceThatRefusesSaysSoAndWrongSettingsAreRefused) {
  service.setScript([](const FakeAiService::Request&) { return FakeAiService::Answer{401, "{}", 0}; });
  setService(QStringLiteral("falsch"));
  const HttpResult tested = call(QStringLiteral("test_ai_service"), Json::object());
  EXPECT_EQ(tested.status, 502);
  EXPECT_EQ(tested.json()["error"], "ai_refused");

  const struct {
    Json body;
    const char* error;
  } cases[] = {
      {Json{{"enabled", true}, {"url", "ftp://ki.praxis.lan"}}, "ai_url_invalid"},
      {Json{{"enabled", true}, {"url", ""}}, "ai_url_missing"},
      {Json{{"enabled", true}, {"url", "http://ki.praxis.lan:8080"}, {"key", "k"}}, "ai_key_over_http"},
      {Json{{"enabled", "ja"}}, "invalid_request"},
  };
  for (const auto& c : cases) {
    const HttpResult r = call(QStringLiteral("ai_service_settings"), c.body);
    EXPECT_EQ(r.status, 400) << c.body.dump();
    EXPECT_EQ(r.json()["error"], c.error) << c.body.dump();
  }
  // The service set before stays.
  EXPECT_EQ(call(QStringLiteral("ai_service_settings"), Json::object()).json()["url"], toStd(service.url()));
}

TEST_F(AiServiceSettingsTest, OnlyAnAdministratorMayReadSetOrTestTheService) {
  const PracticeAccount therapist =
      fx.backend().createUser(fx.officeId(), "therapie@praxis-a.test", "passwort-t-123", "therapist");
  const QString therapistToken = fx.signIn(therapist);
  for (const auto& [name, body] : {std::pair{"ai_service_settings", Json::object()},
                                   std::pair{"ai_service_settings", Json{{"enabled", true}, {"url", "https://x.test"}}},
                                   std::pair{"test_ai_service", Json::object()}}) {
    const HttpResult r = call(QString::fromLatin1(name), body, therapistToken);
    EXPECT_EQ(r.status, 403) << name;
    EXPECT_EQ(r.json()["error"], "admin_required") << name;
  }
  EXPECT_EQ(call(QStringLiteral("ai_service_settings"), Json::object()).json()["enabled"], false);
  EXPECT_TRUE(service.requests().isEmpty());
}

TEST_F(AiServiceSettingsTest, AStoredKeyFileOthersMayReadStopsTheStartNamingTheFileAndTheCommand) {
  setService(QStringLiteral("schluessel"));
  QFile::setPermissions(stored("ai_service.key"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
  try {
    readStoredAiService(fx.dataDir(), AiOptions{});
    FAIL() << "a key file others may read was taken";
  } catch (const std::runtime_error& e) {
    const QString message = QString::fromUtf8(e.what());
    EXPECT_TRUE(message.contains(QStringLiteral("chmod 600 ") + stored("ai_service.key"))) << e.what();
    EXPECT_FALSE(message.contains(QLatin1String("schluessel\""))) << e.what();
  }
}

TEST(AiServiceSettingsOnAServerOfManyPractices, ThePracticesCannotSetTheService) {
  LocalBackendFixture fx;
  const QString token = fx.signIn(fx.admin());
  const HttpResult r = fx.request("POST", QStringLiteral("/functions/v1/ai_service_settings"),
                                  jsonText(Json{{"enabled", true}, {"url", "https://ki.example.org"}}).toUtf8(), token);
  EXPECT_EQ(r.status, 403);
  EXPECT_EQ(r.json()["error"], "ai_service_not_settable");
  EXPECT_FALSE(QFile::exists(QDir(fx.dataDir()).filePath(QStringLiteral("ai_service.json"))));
}

}  // namespace
}  // namespace tolvane::backend
