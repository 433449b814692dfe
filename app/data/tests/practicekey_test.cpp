// The practice key at sign-in: the device takes the practice's key from the
// backend, a practice from before the key adopts the key that reads its
// data, and a device that reads nothing says so instead of loading an empty
// practice.

#include "data/services/PracticeKeyService.h"

#include "core/SecureKeyStore.h"
#include "model/FieldCipher.h"

#include "RepositoryFixture.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tolvane {
namespace {

const QString kOtherKey = QStringLiteral("ffeeddccbbaa99887766554433221100ffeeddccbbaa99887766554433221100");

QString sealed(const QString& key, const char* plain) { return FieldCipher(key).encryptValue(QString::fromUtf8(plain)); }

TEST(PracticeKeySample, AKeyReadsWhenOneOfTheEncryptedValuesOpens) {
  const QString mine = sealed(testing::kTestKey, "Maria");
  const QString theirs = sealed(kOtherKey, "Jonas");
  struct Case {
    QStringList values;
    SampleVerdict verdict;
  };
  const Case cases[] = {
      {{}, SampleVerdict::NoEncryptedValues},
      // Rows from before encryption are plain and say nothing.
      {{"Musterstraße", "Berlin"}, SampleVerdict::NoEncryptedValues},
      {{"Berlin", mine}, SampleVerdict::Reads},
      {{theirs}, SampleVerdict::DoesNotRead},
      {{theirs, mine}, SampleVerdict::Reads},
      {{"enc1:broken"}, SampleVerdict::DoesNotRead},
  };
  for (const Case& c : cases)
    EXPECT_EQ(sampleVerdict(testing::kTestKey, c.values), c.verdict) << c.values.join('|').toStdString();
}

// One device: its own secure storage (a file) holding its own key, and the
// practice key service over the test's signed-in client.
struct Device {
  QTemporaryDir dir;
  std::unique_ptr<SecureKeyStore> store;
  std::shared_ptr<PracticeKeyService> keys;
  Device(BackendClient& client, const QString& ownKey) {
    SecureKeyStore::Options options;
    options.folder = dir.path();
    options.configFile = dir.filePath(QStringLiteral("none.conf"));
    options.backend = SecureKeyStore::Backend::File;
    store = std::make_unique<SecureKeyStore>(options);
    store->write(QString::fromLatin1(SecureKeyStore::kAppKeyEntry), ownKey);
    keys = std::make_shared<PracticeKeyService>(std::shared_ptr<BackendClient>(&client, [](BackendClient*) {}), *store);
  }
  PracticeKeyStatus ensure(qint64 session = 1) { return testing::await(keys->ensure(session)); }
  std::optional<QString> kept() { return store->read(QString::fromLatin1(PracticeKeyService::kEntry)); }
};

const QString kFirstDeviceKey = QStringLiteral("1111111111111111111111111111111111111111111111111111111111111111");
const QString kSecondDeviceKey = QStringLiteral("2222222222222222222222222222222222222222222222222222222222222222");

// What the installed field cipher writes, against what a key writes.
bool cipherIs(const QString& key) {
  return FieldCipher::instance().encryptValue(QStringLiteral("Probe")) ==
         FieldCipher(key).encryptValue(QStringLiteral("Probe"));
}

class PracticeKeyTest : public testing::RepositoryTest {
 protected:
  PracticeKeyTest() { signIn(); }
  ~PracticeKeyTest() override { FieldCipher::install(testing::kTestKey); }
  // A practice from before practices had keys, whose patient was written by
  // a device under `key`.
  void legacyPracticeWrittenUnder(const QString& key) {
    fx.setPracticeKey(office(), QString());
    insertBackend(QStringLiteral("patient"),
                  Json{{"first_name", toStd(sealed(key, "Eva"))}, {"last_name", toStd(sealed(key, "Meier"))}});
  }
};

TEST_F(PracticeKeyTest, EveryDeviceOfAPracticeTakesThePracticesKey) {
  const QString practiceKey = fx.practiceKey(office());
  ASSERT_EQ(practiceKey.size(), 64);
  for (const QString& own : {kFirstDeviceKey, kSecondDeviceKey}) {
    Device device(client, own);
    EXPECT_EQ(device.ensure(), PracticeKeyStatus::Ready);
    EXPECT_TRUE(cipherIs(practiceKey));
    EXPECT_EQ(device.kept(), practiceKey);
    EXPECT_TRUE(device.keys->holdsPracticeKey());
  }
  // The practice's key stays what it was: nobody's own key replaced it.
  EXPECT_EQ(fx.practiceKey(office()), practiceKey);
}

TEST_F(PracticeKeyTest, AnInvitedPersonOnANewDeviceReceivesTheKeyAtSignIn) {
  const QString adminToken = fx.signIn(fx.admin());
  const Json invitation{{"email", "mira@example.test"}, {"office_id", office()}, {"first_name", "Mira"},
                        {"last_name", "Sommer"}, {"role", "therapist"}};
  ASSERT_LT(fx.request("POST", QStringLiteral("/functions/v1/invite_user_to_office"),
                       QByteArray::fromStdString(invitation.dump()), adminToken)
                .status,
            300);
  fx.backend().createAccount(QStringLiteral("mira@example.test"), QStringLiteral("Geheim-123"));
  BackendClient miras(BackendSettings{QUrl(fx.baseUrl()), fx.anonKey(), std::chrono::milliseconds(30000)});
  testing::await(miras.auth().signInWithPassword(QStringLiteral("mira@example.test"), QStringLiteral("Geheim-123")));
  // Before she joined, the backend gives her nothing.
  Device before(miras, kSecondDeviceKey);
  EXPECT_EQ(before.ensure(), PracticeKeyStatus::NotOffered);
  EXPECT_EQ(before.kept(), std::nullopt);
  // The sign-in's joining, as the session handling does it.
  testing::await(miras.rpc(QStringLiteral("accept_office_invitation_by_email")));
  testing::await(miras.auth().refreshSession());
  Device third(miras, kSecondDeviceKey);
  EXPECT_EQ(third.ensure(), PracticeKeyStatus::Ready);
  EXPECT_EQ(third.kept(), fx.practiceKey(office()));
}

TEST_F(PracticeKeyTest, APracticeFromBeforeTheKeyAdoptsTheKeyThatReadsItsData) {
  legacyPracticeWrittenUnder(kFirstDeviceKey);
  // The other device reads nothing: it says so, offers nothing, keeps nothing.
  Device second(client, kSecondDeviceKey);
  EXPECT_EQ(second.ensure(), PracticeKeyStatus::Unreadable);
  EXPECT_EQ(fx.practiceKey(office()), QString());
  EXPECT_EQ(second.kept(), std::nullopt);
  EXPECT_FALSE(second.keys->holdsPracticeKey());
  // The device that wrote the data gives the practice its key.
  Device first(client, kFirstDeviceKey);
  EXPECT_EQ(first.ensure(), PracticeKeyStatus::Ready);
  EXPECT_EQ(fx.practiceKey(office()), kFirstDeviceKey);
  // Asked again in the same session, the other device now receives it.
  EXPECT_EQ(second.ensure(), PracticeKeyStatus::Ready);
  EXPECT_EQ(second.kept(), kFirstDeviceKey);
  EXPECT_TRUE(cipherIs(kFirstDeviceKey));
}

// Both devices wrote under their own keys before the practice key: the
// first one's key is adopted, and the second one, at its sign-in, writes its
// own values again under it; a value of a device gone for good stays as it
// is and is counted, and the rewrite is not repeated at the next sign-in.
TEST_F(PracticeKeyTest, TheSecondDeviceBringsItsOwnRowsUnderTheAdoptedKey) {
  legacyPracticeWrittenUnder(kFirstDeviceKey);
  const qint64 own = insertBackend(QStringLiteral("patient"),
                                   Json{{"first_name", toStd(sealed(kSecondDeviceKey, "Jonas"))},
                                        {"last_name", "Roth"},
                                        {"email", toStd(sealed(kSecondDeviceKey, "jonas@example.test"))}});
  const qint64 gone = insertBackend(QStringLiteral("patient"), Json{{"first_name", toStd(sealed(kOtherKey, "Lina"))},
                                                                    {"last_name", toStd(sealed(kOtherKey, "Berg"))}});
  Device first(client, kFirstDeviceKey);
  ASSERT_EQ(first.ensure(), PracticeKeyStatus::Ready);
  ASSERT_EQ(fx.practiceKey(office()), kFirstDeviceKey);
  const Json goneBefore = backendRow(QStringLiteral("patient"), gone);

  Device second(client, kSecondDeviceKey);
  ASSERT_EQ(second.ensure(), PracticeKeyStatus::Ready);
  const FieldCipher practice(kFirstDeviceKey);
  const Json mine = backendRow(QStringLiteral("patient"), own);
  EXPECT_EQ(practice.decryptText(fromStd(mine["first_name"].get<std::string>())), QStringLiteral("Jonas"));
  EXPECT_EQ(practice.decryptText(fromStd(mine["email"].get<std::string>())), QStringLiteral("jonas@example.test"));
  EXPECT_EQ(mine["email_hash"], jsonOrNull(practice.emailBlindIndex(QStringLiteral("jonas@example.test"))));
  EXPECT_EQ(mine["last_name"], "Roth");  // plain values stay as they are
  const Json goneAfter = backendRow(QStringLiteral("patient"), gone);
  EXPECT_EQ(goneAfter["first_name"], goneBefore["first_name"]);
  EXPECT_EQ(second.keys->holder().state().unreadableValues, 2);
  EXPECT_FALSE(ownKeyUnreadableText(2).isEmpty());

  // Done once per practice key: a value of the device's own key written
  // later is left for the devices' normal writes.
  Json later = Json::object();
  later["first_name"] = toStd(sealed(kSecondDeviceKey, "Jonas"));
  fx.backend().updateRow(QStringLiteral("patient"), own, later);
  ASSERT_EQ(second.ensure(2), PracticeKeyStatus::Ready);
  EXPECT_EQ(backendRow(QStringLiteral("patient"), own)["first_name"], later["first_name"]);
}

// A device without any practice data of its own (a new one) does not read
// the practice's rows for values of its key.
TEST_F(PracticeKeyTest, ADeviceWithoutDataOfItsOwnLooksForNone) {
  legacyPracticeWrittenUnder(kFirstDeviceKey);
  const qint64 own =
      insertBackend(QStringLiteral("patient"), Json{{"first_name", toStd(sealed(kSecondDeviceKey, "Jonas"))}});
  Device first(client, kFirstDeviceKey);
  ASSERT_EQ(first.ensure(), PracticeKeyStatus::Ready);
  Device fresh(client, kSecondDeviceKey);
  fresh.keys->setOwnRowsProbe([] { return false; });
  ASSERT_EQ(fresh.ensure(), PracticeKeyStatus::Ready);
  EXPECT_EQ(backendRow(QStringLiteral("patient"), own)["first_name"], toStd(sealed(kSecondDeviceKey, "Jonas")));
}

TEST_F(PracticeKeyTest, APracticeFromBeforeTheKeyWithoutEncryptedRowsGetsANewKey) {
  fx.setPracticeKey(office(), QString());
  insertBackend(QStringLiteral("patient"), Json{{"first_name", "Eva"}, {"last_name", "Meier"}});
  Device device(client, kFirstDeviceKey);
  EXPECT_EQ(device.ensure(), PracticeKeyStatus::Ready);
  const QString adopted = fx.practiceKey(office());
  EXPECT_EQ(adopted.size(), 64);
  // Never a device's own key, which that device may hold for other practices.
  EXPECT_NE(adopted, kFirstDeviceKey);
  EXPECT_EQ(device.kept(), adopted);
}

TEST_F(PracticeKeyTest, AServerWithoutPracticeKeysLeavesTheDevicesOwnKey) {
  backend::FaultRule missing;
  missing.pathPattern = QStringLiteral("^/rest/v1/rpc/get_practice_key$");
  missing.status = 404;
  fx.addFault(missing);
  Device device(client, kFirstDeviceKey);
  FieldCipher::install(kFirstDeviceKey);
  EXPECT_EQ(device.ensure(), PracticeKeyStatus::NotOffered);
  EXPECT_TRUE(cipherIs(kFirstDeviceKey));
  EXPECT_EQ(device.kept(), std::nullopt);
}

TEST_F(PracticeKeyTest, TheKeptKeyOpensTheNextStartAndLeavesWithTheSignOut) {
  Device device(client, kFirstDeviceKey);
  ASSERT_EQ(device.ensure(), PracticeKeyStatus::Ready);
  const QString practiceKey = fx.practiceKey(office());
  FieldCipher::install(testing::kTestKey);
  // The next start, before the backend is asked (offline, say).
  PracticeKeyService::installStartKey(*device.store);
  EXPECT_TRUE(cipherIs(practiceKey));
  device.keys->forget();
  EXPECT_EQ(device.kept(), std::nullopt);
  EXPECT_TRUE(cipherIs(kFirstDeviceKey));
  EXPECT_EQ(device.keys->status(), PracticeKeyStatus::Unknown);
}

}  // namespace
}  // namespace tolvane
