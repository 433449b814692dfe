#include "core/SecureKeyStore.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace tolvane {
namespace {

const QString kKeyA = QStringLiteral("00112233445566778899aabbccddeeff00112233445566778899AABBCCDDEEFF");
const QString kKeyB = QStringLiteral("ffeeddccbbaa99887766554433221100ffeeddccbbaa99887766554433221100");

class SecureKeyStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    qunsetenv("TOLVANE_APP_KEY");
    qunsetenv("TOLVANE_SECURE_STORE");
  }
  void TearDown() override {
    qunsetenv("TOLVANE_APP_KEY");
    qunsetenv("TOLVANE_SECURE_STORE");
  }

  SecureKeyStore::Options options(SecureKeyStore::Backend backend = SecureKeyStore::Backend::File) const {
    SecureKeyStore::Options o;
    o.folder = dir_.filePath(QStringLiteral("data"));
    o.configFile = dir_.filePath(QStringLiteral("tolvane.conf"));
    o.backend = backend;
    return o;
  }
  QString storeFile() const { return dir_.filePath(QStringLiteral("data/secure_store.json")); }

  QTemporaryDir dir_;
};

QString errorOf(SecureKeyStore& store) {
  try {
    store.appKey();
  } catch (const SecureStoreError& e) {
    return QString::fromUtf8(e.what());
  }
  return QString();
}

TEST_F(SecureKeyStoreTest, GeneratesTheKeyOnceAndKeepsItPrivate) {
  QString first;
  {
    SecureKeyStore store(options());
    first = store.appKey();
    EXPECT_TRUE(SecureKeyStore::isHexKey(first));
    EXPECT_EQ(store.appKey(), first);
  }
  SecureKeyStore again(options());
  EXPECT_EQ(again.appKey(), first);

  struct stat info {};
  ASSERT_EQ(::stat(QFile::encodeName(storeFile()).constData(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // Another device folder gets a key of its own.
  SecureKeyStore::Options elsewhere = options();
  elsewhere.folder = dir_.filePath(QStringLiteral("other"));
  EXPECT_NE(SecureKeyStore(elsewhere).appKey(), first);
}

TEST_F(SecureKeyStoreTest, SettingsWinOverTheStoredKey) {
  {
    SecureKeyStore store(options());
    store.write(QString::fromLatin1(SecureKeyStore::kAppKeyEntry), kKeyB);
  }
  {
    QSettings settings(options().configFile, QSettings::IniFormat);
    settings.setValue(QStringLiteral("app_key"), kKeyA);
  }
  EXPECT_EQ(SecureKeyStore(options()).appKey(), kKeyA);

  qputenv("TOLVANE_APP_KEY", kKeyB.toLower().toLatin1());
  EXPECT_EQ(SecureKeyStore(options()).appKey(), kKeyB.toLower());
}

TEST_F(SecureKeyStoreTest, EnvironmentKeyWritesNothing) {
  qputenv("TOLVANE_APP_KEY", kKeyA.toLatin1());
  SecureKeyStore store(options());
  EXPECT_EQ(store.appKey(), kKeyA);
  EXPECT_FALSE(QFile::exists(storeFile()));
}

TEST_F(SecureKeyStoreTest, BadSettingsFailWithoutShowingTheValue) {
  const QString bad = kKeyA.left(63);
  qputenv("TOLVANE_APP_KEY", bad.toLatin1());
  SecureKeyStore fromEnv(options());
  const QString message = errorOf(fromEnv);
  EXPECT_FALSE(message.isEmpty());
  EXPECT_FALSE(message.contains(bad));
  EXPECT_FALSE(QFile::exists(storeFile()));
  qunsetenv("TOLVANE_APP_KEY");

  {
    QSettings settings(options().configFile, QSettings::IniFormat);
    settings.setValue(QStringLiteral("app_key"), kKeyA + QStringLiteral("0"));
  }
  SecureKeyStore fromConfig(options());
  EXPECT_FALSE(errorOf(fromConfig).isEmpty());
}

TEST_F(SecureKeyStoreTest, DamagedStoreIsReportedNotReplaced) {
  ASSERT_TRUE(QDir().mkpath(dir_.filePath(QStringLiteral("data"))));
  QFile file(storeFile());
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("{\"app_key\": \"0011");  // cut off
  file.close();
  SecureKeyStore store(options());
  EXPECT_FALSE(errorOf(store).isEmpty());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), QByteArray("{\"app_key\": \"0011"));
}

TEST_F(SecureKeyStoreTest, EntriesAndTheirListeners) {
  SecureKeyStore store(options());
  const QString entry = QStringLiteral("pin_cache");
  std::vector<std::optional<QString>> seen;
  const auto id = store.addListener(entry, [&](const std::optional<QString>& v) { seen.push_back(v); });
  int othersSeen = 0;
  store.addListener(QStringLiteral("other"), [&](const std::optional<QString>&) { ++othersSeen; });

  EXPECT_EQ(store.read(entry), std::nullopt);
  store.write(entry, QStringLiteral("eins"));
  EXPECT_TRUE(seen.empty());  // delivered from the event loop, not inside write()
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(store.read(entry), QStringLiteral("eins"));
  store.remove(entry);
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(store.read(entry), std::nullopt);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], QStringLiteral("eins"));
  EXPECT_EQ(seen[1], std::nullopt);
  EXPECT_EQ(othersSeen, 0);

  store.write(entry, QStringLiteral("zwei"));
  store.removeListener(id);  // before delivery: not informed any more
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(seen.size(), 2u);

  // The entries survive a new instance.
  EXPECT_EQ(SecureKeyStore(options()).read(entry), QStringLiteral("zwei"));
}

TEST_F(SecureKeyStoreTest, LegacyDatabaseKey) {
  SecureKeyStore store(options());
  const QString entry = QString::fromLatin1(SecureKeyStore::kLegacyDatabaseKeyEntry);
  EXPECT_EQ(store.readLegacyDatabaseKey(), std::nullopt);

  const std::vector<std::pair<QString, bool>> cases = {
      {kKeyA, true}, {kKeyA.left(63), false}, {kKeyA + QStringLiteral("a"), false},
      {kKeyA.left(63) + QStringLiteral("g"), false}, {QStringLiteral(" ") + kKeyA.mid(1), false}};
  for (const auto& [value, accepted] : cases) {
    store.write(entry, value);
    EXPECT_EQ(store.readLegacyDatabaseKey(), accepted ? std::optional<QString>(value) : std::nullopt)
        << value.toStdString();
    EXPECT_EQ(store.read(entry), value);  // a rejected key stays where it is
  }
  int deletions = 0;
  store.addListener(entry, [&](const std::optional<QString>& v) { deletions += v ? 0 : 1; });
  store.deleteLegacyDatabaseKey();
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(store.read(entry), std::nullopt);
  EXPECT_EQ(deletions, 1);
}

TEST_F(SecureKeyStoreTest, EnvironmentSelectsTheFileBackEnd) {
  qputenv("TOLVANE_SECURE_STORE", "file");
  SecureKeyStore store(options(SecureKeyStore::Backend::Automatic));
  const QString key = store.appKey();
  QFile file(storeFile());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_TRUE(file.readAll().contains(key.toLatin1()));
}

TEST(SecureKeyStoreHexTest, IsHexKey) {
  EXPECT_TRUE(SecureKeyStore::isHexKey(kKeyA));
  EXPECT_FALSE(SecureKeyStore::isHexKey(QString()));
  EXPECT_FALSE(SecureKeyStore::isHexKey(kKeyA.left(63) + QChar(0x0661)));  // Arabic-Indic one
}

}  // namespace
}  // namespace tolvane
