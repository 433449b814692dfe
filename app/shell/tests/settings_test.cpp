// Settings resolution, the session store keyed by backend, and the desktop
// entry of the URL scheme.

#include "shell/DeepLinks.h"
#include "shell/SecureSessionStore.h"
#include "shell/StartupSettings.h"
#include "shell/WindowSetup.h"
#include "shell/PreferenceStore.h"

#include "ShellTestSupport.h"

#include "core/SecureKeyStore.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <gtest/gtest.h>

namespace tolvane::shell {
namespace {

// Feeds the shell's start-up helpers with throwaway input and checks what they resolve, store or
// write. Settings cases become an explicit environment and an ini file, and the resolvers are
// called with both; a refused case is caught as StartupSettingsError and its message examined. The
// later tests go through actual key store files, desktop entries and widgets, so a widgets
// application object has to exist before the first QWidget. Each QTemporaryDir belongs to one
// test, so no files pass from one to the next.
QProcessEnvironment environmentOf(const QMap<QString, QString>& variables) {
  // Starts empty instead of from systemEnvironment(), so a TOLVANE_ variable set where the tests
  // run can't change a case.
  QProcessEnvironment env;
  for (auto it = variables.begin(); it != variables.end(); ++it) env.insert(it.key(), it.value());
  return env;
}

// A settings file of the case's values, named for the case.
QString settingsFileOf(const QTemporaryDir& dir, const char* name, const QMap<QString, QString>& values) {
  // The case "not http" goes to not_http.conf. Names must differ within one folder: QSettings adds
  // to a file that is already there, so two cases of one name would inherit each other's values.
  const QString file = dir.filePath(QString::fromLatin1(name).replace(' ', '_') + QStringLiteral(".conf"));
  QSettings settings(file, QSettings::IniFormat);
  // An empty map sets nothing and so creates no file; the resolvers then get the path of a file
  // that doesn't exist, which has to count as no settings.
  for (auto it = values.begin(); it != values.end(); ++it) settings.setValue(it.key(), it.value());
  // The local QSettings is destroyed on return and writes its pending values then, so the caller
  // can read the file at once.
  return file;
}

// One row of the table below. When errorPart is set, the loop never looks at url, so the nullopt
// in those rows doesn't stand for the embedded backend.
struct SettingsCase {
  const char* name;
  QMap<QString, QString> env;
  QMap<QString, QString> file;
  std::optional<QString> url;  // none: embedded
  const char* errorPart;       // non-null: a start-up error naming this
};

TEST(StartupSettings, BackendChoiceFromEnvironmentFileOrEmbedded) {
  const QString url = QStringLiteral("https://praxis.example");
  const QString other = QStringLiteral("http://10.0.0.5:54321");
  const QString key = QStringLiteral("public-key");
  const QList<SettingsCase> cases = {
      {"environment", {{"TOLVANE_BACKEND_URL", url}, {"TOLVANE_BACKEND_KEY", key}}, {}, url, nullptr},
      {"file", {}, {{"backend_url", other}, {"backend_key", key}}, other, nullptr},
      {"environment wins over file",
       {{"TOLVANE_BACKEND_URL", url}, {"TOLVANE_BACKEND_KEY", key}},
       {{"backend_url", other}, {"backend_key", key}},
       url,
       nullptr},
      {"nothing: embedded", {}, {}, std::nullopt, nullptr},
      {"key without url", {{"TOLVANE_BACKEND_KEY", key}}, {}, std::nullopt, "Einstellung TOLVANE_BACKEND_URL fehlt"},
      {"file key without url", {}, {{"backend_key", key}}, std::nullopt, "Einstellung backend_url fehlt"},
      {"not http", {{"TOLVANE_BACKEND_URL", "ftp://praxis.example"}, {"TOLVANE_BACKEND_KEY", key}}, {},
       std::nullopt, "http"},
      {"no host", {{"TOLVANE_BACKEND_URL", "https://"}, {"TOLVANE_BACKEND_KEY", key}}, {}, std::nullopt, "http"},
  };
  QTemporaryDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QProcessEnvironment env = environmentOf(c.env);
    const QString file = settingsFileOf(dir, c.name, c.file);
    if (c.errorPart) {
      try {
        resolveBackendChoice(env, file);
        // Reached only when nothing was thrown. ADD_FAILURE records the failure without leaving
        // the test, so the remaining rows still run.
        ADD_FAILURE() << "no error";
      } catch (const StartupSettingsError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QString::fromLatin1(c.errorPart))) << e.what();
        // The failure screen's headline names the setting to mend: in each
        // refused case here, the address.
        const QString named = startupSettingOf(QString::fromUtf8(e.what()));
        // Either spelling passes because environment and file rows share this check; errorPart
        // above already pins the exact name for the two rows with a missing address.
        EXPECT_TRUE(named == QLatin1String("TOLVANE_BACKEND_URL") || named == QLatin1String("backend_url")) << e.what();
      }
      continue;
    }
    const BackendChoice choice = resolveBackendChoice(env, file);
    if (c.url) {
      EXPECT_EQ(choice.kind, BackendChoice::Kind::Configured);
      EXPECT_EQ(choice.url, QUrl(*c.url));
      // Holds for every row with a url because they all use the same key; an address without a key
      // has its own test below.
      EXPECT_EQ(choice.publicKey, key);
    } else {
      EXPECT_EQ(choice.kind, BackendChoice::Kind::Embedded);
    }
  }
}

// An address alone is a configured backend whose key the start fetches
// from the server; the choice says which setting the key would be.
TEST(StartupSettings, AnAddressWithoutItsKeyIsAServerThatHandsOutItsKey) {
  QTemporaryDir dir;
  const QString url = QStringLiteral("http://192.168.1.10:54321");
  struct Case {
    const char* name;
    QMap<QString, QString> env;
    QMap<QString, QString> file;
    const char* keySetting;
  };
  // The rows differ only in where the address comes from, and keySetting has to follow that
  // source, so that the key is asked for in the place where the address was set.
  for (const Case& c : {Case{"environment", {{"TOLVANE_BACKEND_URL", url}}, {}, "TOLVANE_BACKEND_KEY"},
                        Case{"file", {}, {{"backend_url", url}}, "backend_key"}}) {
    SCOPED_TRACE(c.name);
    const BackendChoice choice = resolveBackendChoice(environmentOf(c.env), settingsFileOf(dir, c.name, c.file));
    EXPECT_EQ(choice.kind, BackendChoice::Kind::Configured);
    EXPECT_EQ(choice.url, QUrl(url));
    // A missing key is no error here, unlike a missing address, which the table above expects to
    // be refused.
    EXPECT_TRUE(choice.publicKey.isEmpty());
    EXPECT_EQ(choice.keySetting, QString::fromLatin1(c.keySetting));
  }
}

// The embedded backend's AI service comes from the settings as the
// standalone server's options give it; the key from a file only its owner
// reads, and no message ever holds the key.
TEST(StartupSettings, TheEmbeddedBackendsAiServiceFromEnvironmentOrFile) {
  QTemporaryDir dir;
  const QString privateKey = dir.filePath(QStringLiteral("ai.key"));
  const QString sharedKey = dir.filePath(QStringLiteral("shared.key"));
  // Both files get the same content, so only their permissions can make one accepted and the other
  // refused. Each is closed at the end of its pass, before any setting points to it.
  for (const QString& path : {privateKey, sharedKey}) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("geheimer-schluessel-42\n");
  }
  // Set explicitly because the mode of a new file depends on the umask. This one ends up as 0600,
  // the shared one as 0644.
  ASSERT_TRUE(QFile::setPermissions(privateKey, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
  ASSERT_TRUE(QFile::setPermissions(sharedKey, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                                   QFileDevice::ReadOther));
  struct Case {
    const char* name;
    QMap<QString, QString> env;
    QMap<QString, QString> file;
    const char* url;        // the service's address; empty: none
    const char* errorPart;  // non-null: a start-up error naming this
  };
  const QString https = QStringLiteral("https://ki.example");
  const QList<Case> cases = {
      {"nothing", {}, {}, "", nullptr},
      {"file", {}, {{"ai_url", https}, {"ai_key_file", privateKey}, {"ai_text_model", "text"}}, "https://ki.example",
       nullptr},
      {"environment wins over file",
       {{"TOLVANE_AI_URL", "http://127.0.0.1:8080"}, {"TOLVANE_AI_TEXT_MODEL", "lokal"}},
       {{"ai_url", https}, {"ai_text_model", "text"}},
       "http://127.0.0.1:8080",
       nullptr},
      {"not http", {{"TOLVANE_AI_URL", "ftp://ki.example"}}, {}, "", "ai_url"},
      {"a key file others may read", {}, {{"ai_url", https}, {"ai_key_file", sharedKey}}, "", "ai_key_file"},
      {"a key file that is missing", {}, {{"ai_url", https}, {"ai_key_file", dir.filePath("fehlt.key")}}, "",
       "ai_key_file"},
      {"a key over plain http elsewhere", {}, {{"ai_url", "http://10.0.0.5:8080"}, {"ai_key_file", privateKey}}, "",
       "ai_key_file"},
      {"a number that is none", {{"TOLVANE_AI_URL", https}, {"TOLVANE_AI_TIMEOUT_SECONDS", "0"}}, {}, "",
       "ai_timeout_seconds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QProcessEnvironment env = environmentOf(c.env);
    const QString file = settingsFileOf(dir, c.name, c.file);
    if (c.errorPart) {
      try {
        embeddedAiOptions(env, file);
        ADD_FAILURE() << "no error";
      } catch (const StartupSettingsError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QString::fromLatin1(c.errorPart))) << e.what();
        // Looks for the first letters of the key instead of the whole, so a message quoting just
        // its beginning fails too.
        EXPECT_FALSE(QString::fromUtf8(e.what()).contains(QStringLiteral("geheim"))) << e.what();
      }
      continue;
    }
    const backend::AiOptions ai = embeddedAiOptions(env, file);
    EXPECT_EQ(ai.url, QString::fromLatin1(c.url));
    // These extra checks find their row by its name, so a renamed row needs the new name here as
    // well.
    if (QLatin1String(c.name) == QLatin1String("file")) {
      // The file ends in a newline that must not become part of the key.
      EXPECT_EQ(ai.key, QByteArray("geheimer-schluessel-42"));
      EXPECT_EQ(ai.textModel, QStringLiteral("text"));
      // The row sets no timeout, so 150 is the default.
      EXPECT_EQ(ai.timeoutSeconds, 150);
    }
    if (QLatin1String(c.name) == QLatin1String("environment wins over file")) {
      // Neither source of this row names a key file, so the key stays empty.
      EXPECT_TRUE(ai.key.isEmpty());
      EXPECT_EQ(ai.textModel, QStringLiteral("lokal"));
    }
  }
  // A key file others may read: the message names the file and the command that mends it.
  try {
    embeddedAiOptions(environmentOf({}), settingsFileOf(dir, "shared key file", {{"ai_url", https}, {"ai_key_file", sharedKey}}));
    ADD_FAILURE() << "no error";
  } catch (const StartupSettingsError& e) {
    EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("chmod 600 ") + sharedKey)) << e.what();
  }
}

// All the session stores here share one key store and one key and differ only in the backend
// identity, so that identity alone decides who reads what.
TEST(SecureSessionStore, ASessionIsOnlyOfferedToTheBackendThatIssuedIt) {
  QTemporaryDir dir;
  SecureKeyStore::Options options;
  options.folder = dir.filePath(QStringLiteral("secure"));
  options.configFile = dir.filePath(QStringLiteral("tolvane.conf"));
  options.backend = SecureKeyStore::Backend::File;
  SecureKeyStore store(options);
  const QString key = QStringLiteral("supabase.auth.token");
  const QString token = QStringLiteral("{\"refresh_token\":\"secret-refresh\"}");

  SecureSessionStore praxis(store, configuredBackendIdentity(QStringLiteral("https://praxis.example")));
  praxis.write(key, token);

  // A trailing slash must not make a different backend, or a user who retypes the address with one
  // would lose the session.
  SecureSessionStore sameWithSlash(store, configuredBackendIdentity(QStringLiteral("https://praxis.example/")));
  SecureSessionStore other(store, configuredBackendIdentity(QStringLiteral("https://other.example")));
  SecureSessionStore embedded(store, embeddedBackendIdentity(dir.filePath(QStringLiteral("backend"))));
  EXPECT_EQ(sameWithSlash.read(key), token);
  EXPECT_EQ(other.read(key), std::nullopt);
  EXPECT_EQ(embedded.read(key), std::nullopt);

  // The embedded backend is known by its folder, whatever its port.
  embedded.write(key, QStringLiteral("embedded-session"));
  // "backend/" and "backend" must give the same identity, so this store reads what the other one
  // wrote.
  SecureSessionStore embeddedAgain(store, embeddedBackendIdentity(dir.filePath(QStringLiteral("backend/"))));
  EXPECT_EQ(embeddedAgain.read(key), QStringLiteral("embedded-session"));

  // Nothing of it in the plain settings file.
  QFile settings(options.configFile);
  // The settings file may not exist at all, which is just as good a result, so a failed open is
  // not a failure.
  if (settings.open(QIODevice::ReadOnly)) {
    EXPECT_FALSE(settings.readAll().contains("secret-refresh"));
  }

  // Removing through one store shows in the other of the same identity, while the embedded session
  // under the same key stays.
  praxis.remove(key);
  EXPECT_EQ(sameWithSlash.read(key), std::nullopt);
  EXPECT_EQ(embeddedAgain.read(key), QStringLiteral("embedded-session"));
}

// The link comes back whole, query included. The match is case-sensitive and needs both slashes,
// and a valid link next to another argument is ignored, so ordinary command lines are not taken
// for links.
TEST(DeepLinks, OnlyASingleArgumentWithTheExactSchemePrefixIsALink) {
  const QString link = QStringLiteral("de.velmor.praxis://login-callback?code=1");
  EXPECT_EQ(singleDeepLinkArgument({link}), link);
  EXPECT_EQ(singleDeepLinkArgument({QStringLiteral("DE.VELMOR.PRAXIS://login-callback")}), std::nullopt);
  EXPECT_EQ(singleDeepLinkArgument({QStringLiteral("de.velmor.praxis:/login-callback")}), std::nullopt);
  EXPECT_EQ(singleDeepLinkArgument({QStringLiteral("--x"), link}), std::nullopt);
  EXPECT_EQ(singleDeepLinkArgument({}), std::nullopt);
  EXPECT_EQ(singleDeepLinkArgument({QStringLiteral("de.velmor.praxis:/")}), std::nullopt);
}

TEST(UrlProtocol, TheDesktopEntryQuotesAndEscapesTheExecutablePath) {
  struct Case {
    QString path;
    QString exec;
  };
  // In the last path a quote becomes \" and then \\", and a lone backslash becomes two and then
  // four. With the rules swapped, the quote would end up with one backslash only. A percent sign
  // is doubled because a single one starts a field code, as in the %u that stands outside the
  // quotes.
  const QList<Case> cases = {
      {QStringLiteral("/usr/bin/tolvane"), QStringLiteral("\"/usr/bin/tolvane\" %u")},
      {QStringLiteral("/opt/My Apps/tolvane"), QStringLiteral("\"/opt/My Apps/tolvane\" %u")},
      {QStringLiteral("/opt/100%/tolvane"), QStringLiteral("\"/opt/100%%/tolvane\" %u")},
      // Quoting rule first (\" \$ \` \\), then the string rule doubles each backslash.
      {QStringLiteral("/a\"b/$c/`d`/e\\f"), QStringLiteral("\"/a\\\\\"b/\\\\$c/\\\\`d\\\\`/e\\\\\\\\f\" %u")},
  };
  for (const auto& c : cases) EXPECT_EQ(desktopEntryExec(c.path), c.exec) << c.path.toStdString();

  QTemporaryDir dir;
  // The applications folder doesn't exist yet in the fresh temporary folder, so the call has to
  // create it.
  ASSERT_TRUE(writeDesktopEntry(dir.filePath(QStringLiteral("applications")), QStringLiteral("/opt/My Apps/tolvane")));
  QFile file(dir.filePath(QStringLiteral("applications/tolvane.desktop")));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(file.readAll());
  EXPECT_TRUE(text.startsWith(QStringLiteral("[Desktop Entry]\n")));
  // The line breaks in the pattern make it match a whole line, not part of a longer one.
  EXPECT_TRUE(text.contains(QStringLiteral("\nExec=\"/opt/My Apps/tolvane\" %u\n")));
  EXPECT_TRUE(text.contains(QStringLiteral("\nNoDisplay=true\n")));
  EXPECT_TRUE(text.contains(QStringLiteral("\nMimeType=x-scheme-handler/de.velmor.praxis;\n")));
  // The file name and the MIME type must be the ones written above, or the scheme would be bound
  // to an entry that isn't there or doesn't claim it.
  EXPECT_EQ(xdgMimeArguments(), (QStringList{QStringLiteral("default"), QStringLiteral("tolvane.desktop"),
                                             QStringLiteral("x-scheme-handler/de.velmor.praxis")}));
}

TEST(UrlProtocol, TheRegistrationWritesIntoTheUsersApplicationsFolder) {
  // Has to be in place before the registration, whose entry is expected below this object's data
  // folder.
  testing::TemporaryXdg xdg;
  registerUrlProtocol();
  const QString entry = xdg.path(QStringLiteral("xdg_data_home/applications/tolvane.desktop"));
  QFile file(entry);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // canonicalFilePath() resolves symbolic links, so the entry has to hold the real path of the
  // running executable, quoted by the same function as above.
  const QString exec = desktopEntryExec(QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
  EXPECT_TRUE(QString::fromUtf8(file.readAll()).contains(QStringLiteral("Exec=") + exec));
}

// Pixels count from zero, so 1279 and 719 are the last inside a 1280 by 720 window. Two pixels in
// is within the band, six is not, a corner gives both edges, and a point outside such as x = -1
// gives none.
TEST(WindowSetup, EdgesOfTheResizeBand) {
  const QSize size(1280, 720);
  EXPECT_EQ(resizeEdgesAt(size, QPoint(640, 360)), Qt::Edges());
  EXPECT_EQ(resizeEdgesAt(size, QPoint(2, 360)), Qt::Edges(Qt::LeftEdge));
  EXPECT_EQ(resizeEdgesAt(size, QPoint(1279, 719)), Qt::Edges(Qt::RightEdge | Qt::BottomEdge));
  EXPECT_EQ(resizeEdgesAt(size, QPoint(0, 0)), Qt::Edges(Qt::LeftEdge | Qt::TopEdge));
  EXPECT_EQ(resizeEdgesAt(size, QPoint(640, 6)), Qt::Edges());
  EXPECT_EQ(resizeEdgesAt(size, QPoint(-1, 10)), Qt::Edges());
}

TEST(WindowSetup, TheWindowIsFramelessWithItsMinimumSize) {
  QWidget window;
  window.resize(1280, 720);
  setUpWindow(&window);
  EXPECT_TRUE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_EQ(window.minimumSize(), QSize(400, 600));
  window.show();
  window.resize(200, 200);
  // 200 by 200 is raised to the minimum in both directions.
  EXPECT_EQ(window.size(), QSize(400, 600));
}

}  // namespace
}  // namespace tolvane::shell

namespace tolvane::shell {
namespace {
// The size is settled first, then the position. A width of 1200 at x = 1500 on a 1600 wide screen
// moves to 1600 - 1200 = 400; a place at 3000, 2000 sized 1000 by 700 lands at 600, 200. Sizes are
// cut to the screen and raised to the minimum.
TEST(WindowPlaceTest, TheKeptPlaceIsFittedIntoTheAvailableScreen) {
  const QRect screen(0, 0, 1600, 900);
  const QSize minimum(400, 600);
  struct Case {
    const char* what;
    QRect kept;
    QRect expected;
  };
  const Case cases[] = {
      {"inside stays", {100, 50, 1200, 700}, {100, 50, 1200, 700}},
      {"off the right edge moves in", {1500, 100, 1200, 700}, {400, 100, 1200, 700}},
      {"above and left moves in", {-300, -80, 800, 700}, {0, 0, 800, 700}},
      {"larger than the screen shrinks", {0, 0, 2400, 1400}, {0, 0, 1600, 900}},
      {"on a screen gone lands on this one", {3000, 2000, 1000, 700}, {600, 200, 1000, 700}},
      {"below the minimum grows to it", {10, 10, 200, 300}, {10, 10, 400, 600}},
  };
  for (const Case& c : cases) EXPECT_EQ(placeWithinScreen(c.kept, screen, minimum), c.expected) << c.what;
}

TEST(WindowPlaceTest, TheTextReadsBackAndNonsenseIsNone) {
  // One place has a negative x and the flag set, so both the sign and the flag must survive the
  // text.
  for (const WindowPlace place : {WindowPlace{{10, 20, 1280, 720}, false}, WindowPlace{{-5, 0, 900, 700}, true}})
    EXPECT_EQ(parseWindowPlace(windowPlaceText(place)), place);
  // Empty text, too few numbers, letters, a zero width and an unknown fifth part each give no
  // place, so a damaged preference can't produce an unusable window.
  for (const char* bad : {"", "1,2,3", "a,b,c,d", "0,0,0,700", "1,2,3,4,huge"})
    EXPECT_FALSE(parseWindowPlace(QString::fromLatin1(bad))) << bad;
}

TEST(WindowPlaceTest, AMovedAndResizedWindowComesBackThereAtTheNextStart) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("prefs.ini"));
  {
    // Window and store live in an inner scope, so both locals are gone before a second store opens
    // the same file. They are destroyed in reverse order, so this pointer still holds the store
    // while the window goes.
    auto store = std::make_shared<PreferenceStore>(file);
    QWidget window;
    window.setMinimumSize(400, 600);
    window.setGeometry(10, 10, 1280, 720);
    // With nothing stored, the geometry set before must stay untouched.
    restoreWindowPlace(&window, *store);  // nothing kept yet
    EXPECT_EQ(window.geometry(), QRect(10, 10, 1280, 720));
    // Comes before the move below, since it is the later change that has to be kept.
    keepWindowPlace(&window, store);
    window.show();
    window.setGeometry(120, 80, 900, 650);
    // Lets move and resize events still in the queue arrive before the window is destroyed.
    QCoreApplication::processEvents();
  }
  PreferenceStore again(file);
  QWidget next;
  next.setMinimumSize(400, 600);
  next.setGeometry(10, 10, 1280, 720);
  restoreWindowPlace(&next, again);
  const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
  // The screen size depends on the machine, so the expectation is worked out with the same fitting
  // function instead of fixed numbers.
  EXPECT_EQ(next.geometry(), placeWithinScreen(QRect(120, 80, 900, 650), available, QSize(400, 600)));
  // Checks the size without that function. On an 800 by 600 screen, 900 by 650 is cut to 800 by
  // 600; the minimum is cut to the screen too, so it can't push the window beyond it. On a large
  // screen the size stays 900 by 650.
  EXPECT_EQ(next.size(), QSize(900, 650).boundedTo(available.size()).expandedTo(QSize(400, 600).boundedTo(available.size())));
}

// The number has to change together with the version in the build, or this test fails.
TEST(StartupSettings, TheVersionComesFromTheBuild) { EXPECT_EQ(versionName(), QStringLiteral("1.2.9")); }
}  // namespace
}  // namespace tolvane::shell
