// The page over a practice whose data this device cannot read: shown only
// then, with its reason, and gone once "Praxisschlüssel laden" brings the
// practice's key.

#include "access/session/PracticeKeyGate.h"

#include "core/Launch.h"
#include "core/SecureKeyStore.h"
#include "data/services/PracticeKeyService.h"
#include "model/FieldCipher.h"
#include "ui/KitServices.h"
#include "ui/buttons/Buttons.h"
#include "ui/tests/support/RecordingToasts.h"

#include "../../data/tests/RepositoryFixture.h"

#include <QLabel>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tolvane::access {
namespace {

const QString kWritingDeviceKey = QStringLiteral("1111111111111111111111111111111111111111111111111111111111111111");
const QString kThisDeviceKey = QStringLiteral("2222222222222222222222222222222222222222222222222222222222222222");

std::unique_ptr<SecureKeyStore> deviceStore(const QTemporaryDir& dir, const QString& ownKey) {
  SecureKeyStore::Options options;
  options.folder = dir.path();
  options.configFile = dir.filePath(QStringLiteral("none.conf"));
  options.backend = SecureKeyStore::Backend::File;
  auto store = std::make_unique<SecureKeyStore>(options);
  store->write(QString::fromLatin1(SecureKeyStore::kAppKeyEntry), ownKey);
  return store;
}

QStringList labelTexts(const QWidget& w) {
  QStringList texts;
  for (const QLabel* label : w.findChildren<QLabel*>())
    if (label->isVisibleTo(&w)) texts << label->text();
  return texts;
}

class PracticeKeyGateTest : public ::tolvane::testing::RepositoryTest {
 protected:
  PracticeKeyGateTest() {
    signIn();
    // A practice from before practices had keys, written by another device.
    fx.setPracticeKey(office(), QString());
    const FieldCipher writer(kWritingDeviceKey);
    insertBackend(QStringLiteral("patient"), Json{{"first_name", toStd(writer.encryptValue(QStringLiteral("Eva")))},
                                                  {"last_name", toStd(writer.encryptValue(QStringLiteral("Meier")))}});
    store = deviceStore(dir, kThisDeviceKey);
    keys = std::make_shared<PracticeKeyService>(std::shared_ptr<BackendClient>(&client, [](BackendClient*) {}), *store);
    host.resize(1000, 700);
    gate = new PracticeKeyGate(keys, [this] {
      ++reloads;
      launch(keys->ensure(1), &host);
    }, &host);
    gate->resize(host.size());
    host.show();
  }
  ~PracticeKeyGateTest() override { FieldCipher::install(::tolvane::testing::kTestKey); }

  QTemporaryDir dir;
  std::unique_ptr<SecureKeyStore> store;
  std::shared_ptr<PracticeKeyService> keys;
  QWidget host;
  PracticeKeyGate* gate = nullptr;
  int reloads = 0;
};

TEST_F(PracticeKeyGateTest, AnUnreadablePracticeIsCoveredUntilItsKeyArrives) {
  EXPECT_FALSE(gate->isLocking());  // nothing asked yet
  ASSERT_EQ(::tolvane::testing::await(keys->ensure(1)), PracticeKeyStatus::Unreadable);
  ASSERT_TRUE(::tolvane::testing::runUntil([&] { return gate->isLocking(); }));
  const QStringList texts = labelTexts(*gate);
  EXPECT_TRUE(texts.contains(kPracticeKeyUnreadableTitle));
  EXPECT_TRUE(texts.contains(kPracticeKeyUnreadableText));

  auto* load = gate->findChild<ui::AppButton*>();
  ASSERT_TRUE(load);
  // Before the writing device has signed in, the key is still missing: said so.
  load->click();
  EXPECT_EQ(reloads, 1);
  ASSERT_TRUE(::tolvane::testing::runUntil([&] { return gate->attemptText() == kPracticeKeyStillUnreadable; }));
  EXPECT_TRUE(gate->isLocking());

  // The writing device gives the practice its key; the next try takes it.
  ASSERT_EQ(::tolvane::testing::await(client.rpc(QStringLiteral("offer_practice_key"), Json{{"p_key", toStd(kWritingDeviceKey)}}))
                .value("adopted", false),
            true);
  load->click();
  ASSERT_TRUE(::tolvane::testing::runUntil([&] { return !gate->isLocking(); }));
  EXPECT_EQ(keys->status(), PracticeKeyStatus::Ready);
  EXPECT_EQ(store->read(QString::fromLatin1(PracticeKeyService::kEntry)), kWritingDeviceKey);
}

// This device wrote a value under its own key too, and a third device one
// that nobody here can open: once the writing device's key is the practice's,
// this device brings its own value over and the window says what stays
// unreadable.
TEST_F(PracticeKeyGateTest, ValuesNoKeyOfThisDeviceOpensAreTold) {
  auto toasts = std::make_shared<::tolvane::testing::RecordingToasts>();
  ui::KitServices services;
  services.toasts = toasts;
  ui::KitServicesScope scope(services);
  const qint64 own = insertBackend(
      QStringLiteral("patient"), Json{{"first_name", toStd(FieldCipher(kThisDeviceKey).encryptValue(QStringLiteral("Jonas")))}});
  const QString third = QStringLiteral("3333333333333333333333333333333333333333333333333333333333333333");
  insertBackend(QStringLiteral("patient"), Json{{"first_name", toStd(FieldCipher(third).encryptValue(QStringLiteral("Lina")))}});
  ASSERT_EQ(::tolvane::testing::await(client.rpc(QStringLiteral("offer_practice_key"), Json{{"p_key", toStd(kWritingDeviceKey)}}))
                .value("adopted", false),
            true);
  ASSERT_EQ(::tolvane::testing::await(keys->ensure(1)), PracticeKeyStatus::Ready);
  ASSERT_TRUE(::tolvane::testing::runUntil([&] { return !toasts->shown.empty(); }));
  EXPECT_EQ(toasts->last().kind, "warning");
  EXPECT_EQ(toasts->last().text, ownKeyUnreadableText(1));
  EXPECT_EQ(FieldCipher(kWritingDeviceKey).decryptText(fromStd(backendRow(QStringLiteral("patient"), own)["first_name"].get<std::string>())),
            QStringLiteral("Jonas"));
  EXPECT_FALSE(gate->isLocking());
}

}  // namespace
}  // namespace tolvane::access
