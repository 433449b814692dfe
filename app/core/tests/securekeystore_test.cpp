/*
 * Tests where SecureKeyStore gets the app key and how it keeps its entries. The key comes from the
 * environment, then the config file, then the stored entry, and is generated when none of them has
 * one. Most tests use the file back end in a temporary folder and open a second store on the same
 * options to prove that something reached the disk. The keyring tests start a private D-Bus daemon
 * whose keyring services stay silent, and check that the store gives up in time and settles on the
 * file.
 */
#include "core/SecureKeyStore.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <chrono>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace tolvane {
namespace {

// 64 hex digits in mixed case, so a store that changed the case of a key would fail the
// comparisons. The tests cut or extend this key to get lengths of 63 and 65.
const QString kKeyA = QStringLiteral("00112233445566778899aabbccddeeff00112233445566778899AABBCCDDEEFF");
const QString kKeyB = QStringLiteral("ffeeddccbbaa99887766554433221100ffeeddccbbaa99887766554433221100");

class SecureKeyStoreTest : public ::testing::Test {
 protected:
  // Environment variables belong to the whole process. They are cleared before each test so that
  // neither the caller's shell nor an earlier test decides which key or back end is used.
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    qunsetenv("TOLVANE_APP_KEY");
    qunsetenv("TOLVANE_SECURE_STORE");
  }
  void TearDown() override {
    qunsetenv("TOLVANE_APP_KEY");
    qunsetenv("TOLVANE_SECURE_STORE");
  }

  // The file back end is the default so that a test doesn't touch the desktop keyring unless it
  // asks for it. The data folder is only named here, not created, so the store has to make it on
  // its first write.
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

// Returns the message of the SecureStoreError that appKey throws, or an empty string when it
// succeeds. Other exceptions pass through and fail the test.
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
    // The inner scope ends this store, so the key read by the next one must come from the file and
    // not from memory.
    SecureKeyStore store(options());
    first = store.appKey();
    EXPECT_TRUE(SecureKeyStore::isHexKey(first));
    EXPECT_EQ(store.appKey(), first);
  }
  SecureKeyStore again(options());
  EXPECT_EQ(again.appKey(), first);

  struct stat info {};
  ASSERT_EQ(::stat(QFile::encodeName(storeFile()).constData(), &info), 0);
  // The mask drops the file type bits and leaves the permissions: read and write for the owner,
  // nothing for group and others.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // Another device folder gets a key of its own.
  SecureKeyStore::Options elsewhere = options();
  elsewhere.folder = dir_.filePath(QStringLiteral("other"));
  EXPECT_NE(SecureKeyStore(elsewhere).appKey(), first);
}

TEST_F(SecureKeyStoreTest, SettingsWinOverTheStoredKey) {
  {
    SecureKeyStore store(options());
    // A different key is stored first, so getting kKeyA below proves that the config file was
    // preferred.
    store.write(QString::fromLatin1(SecureKeyStore::kAppKeyEntry), kKeyB);
  }
  {
    // QSettings writes its file at the latest when it is destroyed, so the block has to end before
    // a store reads the config.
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
  // One digit short. A bad key from the environment must raise an error and not lead to a freshly
  // generated key, which the missing store file confirms.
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
    // 65 digits this time, one too many. The environment variable was removed first, because it
    // would be used ahead of the config file.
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
  // The damaged bytes must still be there: writing a new key over them would lose whatever could
  // be recovered from the file.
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
  // One call for the write and one for the removal, the latter with no value. The listener of the
  // other entry hears of neither.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], QStringLiteral("eins"));
  EXPECT_EQ(seen[1], std::nullopt);
  EXPECT_EQ(othersSeen, 0);

  store.write(entry, QStringLiteral("zwei"));
  // The notification for the second write is already waiting at this point, so removing a listener
  // must also stop calls that are under way.
  store.removeListener(id);  // before delivery: not informed any more
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(seen.size(), 2u);

  // The entries survive a new instance.
  EXPECT_EQ(SecureKeyStore(options()).read(entry), QStringLiteral("zwei"));
}

// The file is written again (a new file renamed over it) only when an entry
// changes; it stays private either way.
TEST_F(SecureKeyStoreTest, TheFileIsRewrittenOnlyWhenAnEntryChanges) {
  SecureKeyStore store(options());
  const QString entry = QStringLiteral("practice_key");
  // Tells a rewrite from an untouched file. The new file exists beside the old one until the
  // rename, so it can't have the same inode number. Each call also checks the permissions, which
  // covers the state before and after each write.
  const auto inode = [&] {
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(storeFile()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    return info.st_ino;
  };
  // Creates the file, which must exist before the first inode call.
  store.write(entry, kKeyA);
  struct Case {
    const char* what;
    QString value;
    bool rewritten;
  };
  // The cases build on each other: A is stored, A again changes nothing, B rewrites, B again
  // changes nothing, and A rewrites once more.
  const Case cases[] = {
      {"the same value", kKeyA, false},
      {"another value", kKeyB, true},
      {"that value again", kKeyB, false},
      {"the first value back", kKeyA, true},
  };
  for (const Case& c : cases) {
    const ino_t before = inode();
    store.write(entry, c.value);
    EXPECT_EQ(inode() != before, c.rewritten) << c.what;
    EXPECT_EQ(SecureKeyStore(options()).read(entry), c.value) << c.what;
  }
}

TEST_F(SecureKeyStoreTest, LegacyDatabaseKey) {
  SecureKeyStore store(options());
  const QString entry = QString::fromLatin1(SecureKeyStore::kLegacyDatabaseKeyEntry);
  EXPECT_EQ(store.readLegacyDatabaseKey(), std::nullopt);

  // Besides the good key: 63 digits, 65 digits, 64 characters ending in a letter that is no hex
  // digit, and 64 characters starting with a space. The last one shows that the value isn't
  // trimmed or otherwise repaired.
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
  // Counts only calls without a value, so a notification about a written key would add nothing.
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
  // Finding the key in the file shows which back end was chosen, as the options themselves left
  // the choice open.
  EXPECT_TRUE(file.readAll().contains(key.toLatin1()));
}

// A desktop keyring that never answers: a private session bus on which
// every keyring service (the Secret Service and each KWallet daemon) is
// started on demand by a program that never takes its name, so that a
// keyring call waits until the bus gives up on it. The stand-in notes in
// the file `asked` that a keyring call reached it.
class SilentKeyringBus {
 public:
  // Writes the service files and the bus configuration, starts the daemon and reads its address.
  // Each step that fails returns early and leaves the address empty, which the fixture takes as a
  // reason to skip.
  SilentKeyringBus() {
    const QString root = dir_.path();
    QDir(root).mkpath(QStringLiteral("services"));
    for (const char* name : {"org.freedesktop.secrets", "org.kde.kwalletd", "org.kde.kwalletd5", "org.kde.kwalletd6"}) {
      QFile service(root + QStringLiteral("/services/") + QLatin1String(name) + QStringLiteral(".service"));
      if (!service.open(QIODevice::WriteOnly)) return;
      // The script leaves its mark first and then becomes the sleep through exec, so no shell
      // stays behind and the process ends by itself after 20 seconds.
      service.write(QByteArrayLiteral("[D-BUS Service]\nName=") + name + "\nExec=/bin/sh -c 'touch " +
                    QFile::encodeName(root) + "/asked; exec sleep 20'\n");
    }
    QFile config(root + QStringLiteral("/bus.conf"));
    if (!config.open(QIODevice::WriteOnly)) return;
    // The bus listens on a socket in the temporary folder and finds its services only there, so
    // the user's real keyring is out of reach. The start timeout is in milliseconds: at 60 seconds
    // it lies far above the 500 ms the tests allow, so the bus doesn't report a failed start
    // first.
    config.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                 " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                 "<busconfig><type>session</type><auth>EXTERNAL</auth>"
                 "<listen>unix:path=" + QFile::encodeName(root) + "/bus</listen>"
                 "<servicedir>" + QFile::encodeName(root) + "/services</servicedir>"
                 "<limit name=\"service_start_timeout\">60000</limit>"
                 "<policy context=\"default\"><allow send_destination=\"*\"/><allow receive_sender=\"*\"/>"
                 "<allow own=\"*\"/></policy>"
                 "</busconfig>\n");
    // Flushes the configuration to disk before the daemon reads it.
    config.close();
    // Without forking, the daemon stays the child that the destructor can end. The address it
    // prints also tells that the bus is ready.
    daemon_.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--config-file=") + root + QStringLiteral("/bus.conf"), QStringLiteral("--nofork"),
                   QStringLiteral("--print-address")});
    if (!daemon_.waitForStarted(5000) || !daemon_.waitForReadyRead(5000)) return;
    address_ = QString::fromUtf8(daemon_.readLine().trimmed());
  }
  ~SilentKeyringBus() {
    daemon_.terminate();
    if (!daemon_.waitForFinished(5000)) daemon_.kill();
  }
  // Empty when the bus did not start (no dbus-daemon).
  QString address() const { return address_; }
  bool asked() const { return QFile::exists(dir_.filePath(QStringLiteral("asked"))); }

 private:
  QTemporaryDir dir_;
  QProcess daemon_;
  QString address_;
};

// The keyring is asked through the process's session bus, which the D-Bus
// library connects once: these cases set its address before their first
// keyring call, and one that finds the bus set up before (another suite in
// the same process) skips.
class SecureKeyStoreKeyringTest : public SecureKeyStoreTest {
 protected:
  // One bus serves the whole suite, since a new address for a later test would not be picked up by
  // a connection that already exists.
  static void SetUpTestSuite() {
    bus_ = new SilentKeyringBus;
    if (!bus_->address().isEmpty()) qputenv("DBUS_SESSION_BUS_ADDRESS", bus_->address().toUtf8());
  }
  static void TearDownTestSuite() {
    delete bus_;
    bus_ = nullptr;
  }
  // Skipping here keeps the test body from running. The base class must go first, because it
  // clears the variables that would bypass the keyring.
  void SetUp() override {
    SecureKeyStoreTest::SetUp();
    if (bus_->address().isEmpty()) GTEST_SKIP() << "no dbus-daemon for the stand-in keyring";
  }
  SecureKeyStore::Options silentKeyring(std::chrono::milliseconds limit) const {
    SecureKeyStore::Options o = options(SecureKeyStore::Backend::Automatic);
    o.keyringLimit = limit;
    return o;
  }
  static SilentKeyringBus* bus_;
};
SilentKeyringBus* SecureKeyStoreKeyringTest::bus_ = nullptr;

TEST_F(SecureKeyStoreKeyringTest, AKeyringThatNeverAnswersFallsBackToTheFileWithinTheLimit) {
  SecureKeyStore store(silentKeyring(std::chrono::milliseconds(500)));
  QElapsedTimer clock;
  clock.start();
  const QString key = store.appKey();
  const qint64 took = clock.elapsed();
  if (!bus_->asked()) GTEST_SKIP() << "this process's session bus was set up before the stand-in keyring";
  // The bus itself would wait 25 s for the stand-in to answer.
  EXPECT_LT(took, 5000);
  EXPECT_TRUE(SecureKeyStore::isHexKey(key));
  QFile file(storeFile());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_TRUE(file.readAll().contains(key.toLatin1()));
  // Settled on the file: the keyring is not asked again.
  clock.restart();
  store.write(QStringLiteral("zweiter"), QStringLiteral("eintrag"));
  EXPECT_EQ(store.read(QStringLiteral("zweiter")), QStringLiteral("eintrag"));
  // Less than the 500 ms limit, so even one more wait for the keyring would show.
  EXPECT_LT(clock.elapsed(), 400);
}

TEST_F(SecureKeyStoreKeyringTest, ThreadsAskingAtOnceWaitForOneAnswerAndGetOneKey) {
  SecureKeyStore store(silentKeyring(std::chrono::milliseconds(500)));
  QString keys[4];
  std::vector<std::thread> threads;
  // Each thread writes its own array element, so the strings need no lock. They are read only
  // after all threads have been joined.
  for (QString& key : keys) threads.emplace_back([&store, &key] { key = store.appKey(); });
  for (std::thread& t : threads) t.join();
  for (const QString& key : keys) {
    EXPECT_TRUE(SecureKeyStore::isHexKey(key));
    EXPECT_EQ(key, keys[0]);
  }
}

TEST(SecureKeyStoreHexTest, IsHexKey) {
  EXPECT_TRUE(SecureKeyStore::isHexKey(kKeyA));
  EXPECT_FALSE(SecureKeyStore::isHexKey(QString()));
  // The last character is a digit in Unicode terms, and the length is right, so a check built on
  // QChar::isDigit would accept it.
  EXPECT_FALSE(SecureKeyStore::isHexKey(kKeyA.left(63) + QChar(0x0661)));  // Arabic-Indic one
}

}  // namespace
}  // namespace tolvane
