// The start-up sequence end to end against the real local backend
// in-process and a real database file in a temporary folder: who starts
// the sequence in the 3-second race, the retry on a fresh local database,
// and the failure screen.

#include "shell/AppRoot.h"
#include "shell/ServiceRegistration.h"
#include "shell/StartupSequence.h"

#include "ShellTestSupport.h"

#include "core/Log.h"
#include "core/SecureKeyStore.h"
#include "core/ServiceLocator.h"
#include "data/client/BackendClient.h"
#include "data/services/UsageEvents.h"
#include "data/sync/SyncManager.h"
#include "db/AppDatabase.h"
#include "db/DatabaseFile.h"
#include "server/LocalBackendFixture.h"
#include "shell/DeepLinks.h"
#include "shell/ErrorSurface.h"
#include "shell/SecureSessionStore.h"
#include "shell/routing/Navigator.h"
#include "shell/routing/RoutedContent.h"

#include <QDir>
#include <QFile>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <gtest/gtest.h>

namespace tolvane::shell {
namespace {

using testing::Gate;
using testing::RecordingHost;
using testing::runUntil;

const QString kTestKey = QStringLiteral("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");

class StartupTest : public ::testing::Test {
 protected:
  StartupTest() {
    db::clearDatabaseResetForTesting();
    keyStore = testing::fileKeyStore(xdg);
    testing::startUpInFolders(options, xdg, fx.baseUrl(), fx.anonKey(), kTestKey, locator, *keyStore, limit,
                              reportLimit);
    qputenv("TOLVANE_APP_KEY", kTestKey.toUtf8());
  }
  ~StartupTest() override {
    locator.reset();
    qunsetenv("TOLVANE_APP_KEY");
  }

  RegistrationContext contextForDatabase() {
    RegistrationContext c;
    c.databaseLocation = options.databaseLocation;
    return c;
  }

  testing::TemporaryXdg xdg;
  backend::LocalBackendFixture fx;
  std::unique_ptr<SecureKeyStore> keyStore;
  ServiceLocator locator;
  RecordingHost host;
  Gate limit, reportLimit;
  StartupOptions options;
};

TEST_F(StartupTest, AClientThatStartsFirstRunsTheSequenceOnce) {
  StartupHooks hooks;
  int clientCalls = 0;
  hooks.startErrorReporting = [&clientCalls](StartupHooks::Runner runner) -> QCoro::Task<void> {
    ++clientCalls;
    auto run = runner();
    co_await std::move(run);
  };
  Startup startup(host, hooks, options);
  auto running = startup.run();
  ASSERT_TRUE(runUntil([&] { return startup.outcome() == Startup::Outcome::Running && host.view(); }));
  EXPECT_EQ(startup.startedBy(), QStringLiteral("client"));
  EXPECT_FALSE(limit.isOpen());  // the limit never had to end the race
  ASSERT_TRUE(runUntil([&] { return running.isReady(); }));
  EXPECT_EQ(startup.sequenceRuns(), 1);
  EXPECT_EQ(clientCalls, 1);
  EXPECT_NE(qobject_cast<AppRoot*>(host.view()), nullptr);
  EXPECT_TRUE(locator.isRegistered<SyncManager>());
}

// The session handling may replace the view's first page (a stored
// session opens the calendar): it comes while that page is built but not
// yet shown, so that the page is not laid out and filled only to go again.
TEST_F(StartupTest, TheSessionHandlingComesBeforeTheViewIsShown) {
  StartupHooks hooks;
  int installs = 0;
  bool viewShownAtInstall = true;
  bool firstPageBuilt = false;
  hooks.installSessionHandling = [&](ServiceLocator&) {
    ++installs;
    viewShownAtInstall = host.view() != nullptr;
    const Navigator* navigator = routedContentNavigator();
    firstPageBuilt = navigator && navigator->topPage() && !navigator->topPage()->isVisible();
  };
  Startup startup(host, hooks, options);
  auto running = startup.run();
  ASSERT_TRUE(runUntil([&] { return running.isReady(); }));
  ASSERT_EQ(startup.outcome(), Startup::Outcome::Running) << startup.failureText().toStdString();
  EXPECT_EQ(installs, 1);
  EXPECT_FALSE(viewShownAtInstall);
  EXPECT_TRUE(firstPageBuilt);
  EXPECT_NE(qobject_cast<AppRoot*>(host.view()), nullptr);
  EXPECT_EQ(host.shown, 1);
}

// Hears every widget's style change in the application.
class StyleChangeWatch : public QObject {
 public:
  explicit StyleChangeWatch(std::function<void(QWidget*)> heard) : heard_(std::move(heard)) {
    qApp->installEventFilter(this);
  }
  ~StyleChangeWatch() override { qApp->removeEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::StyleChange && watched->isWidgetType()) heard_(static_cast<QWidget*>(watched));
    return false;
  }

 private:
  std::function<void(QWidget*)> heard_;
};

// Under the application's style sheet a view moved into another window takes
// that window's style again: every polished widget of it is polished anew
// and told of a style change. The application view is made in the window it
// goes on, so its first page, built with it, hears of no style change when
// the view goes on screen.
TEST_F(StartupTest, TheApplicationViewIsMadeInTheWindowItGoesOn) {
  const QString sheet = qApp->styleSheet();
  qApp->setStyleSheet(QStringLiteral("QLabel { color: #102030; }"));
  StartupHooks hooks;
  QPointer<QWidget> firstPage;
  int styleChanges = 0;
  StyleChangeWatch watch([&](QWidget* widget) {
    if (firstPage && (widget == firstPage || firstPage->isAncestorOf(widget))) ++styleChanges;
  });
  hooks.installSessionHandling = [&](ServiceLocator&) {
    const Navigator* navigator = routedContentNavigator();
    firstPage = navigator ? navigator->topPage() : nullptr;
    if (firstPage) firstPage->ensurePolished();
  };
  Startup startup(host, hooks, options);
  auto running = startup.run();
  ASSERT_TRUE(runUntil([&] { return running.isReady(); }));
  const int heard = styleChanges;
  qApp->setStyleSheet(sheet);
  ASSERT_EQ(startup.outcome(), Startup::Outcome::Running) << startup.failureText().toStdString();
  ASSERT_NE(firstPage, nullptr);
  EXPECT_EQ(host.shown, 1);
  EXPECT_EQ(host.view()->parentWidget(), host.window());
  EXPECT_EQ(heard, 0);
}

TEST_F(StartupTest, AClientThatNeverAnswersIsOvertakenAtTheLimit) {
  Gate clientNeverStarts;
  StartupHooks hooks;
  auto clientWait = clientNeverStarts.waiter();
  hooks.startErrorReporting = [clientWait](StartupHooks::Runner runner) -> QCoro::Task<void> {
    auto wait = clientWait();
    co_await std::move(wait);
    auto run = runner();  // too late: the sequence runs already
    co_await std::move(run);
  };
  Startup startup(host, hooks, options);
  auto running = startup.run();
  testing::drainEvents();
  EXPECT_EQ(startup.sequenceRuns(), 0);  // still waiting for the client or the limit
  limit.open();
  ASSERT_TRUE(runUntil([&] { return running.isReady(); }));
  EXPECT_EQ(startup.startedBy(), QStringLiteral("entry"));
  EXPECT_EQ(startup.sequenceRuns(), 1);
  EXPECT_NE(qobject_cast<AppRoot*>(host.view()), nullptr);

  clientNeverStarts.open();
  testing::drainEvents();
  EXPECT_EQ(startup.sequenceRuns(), 1);
  EXPECT_EQ(host.shown, 1);
}

TEST_F(StartupTest, AFailedRegistrationDeletesTheDatabaseFilesAtBothLocationsAndSucceedsOnTheRetry) {
  // Files a failed start leaves behind: the current set and a plain SQLite
  // file of an earlier build at the legacy location.
  const QString current = db::resolveDatabasePath(options.databaseLocation);
  const QString legacy = db::legacyDatabasePath(options.databaseLocation);
  QDir().mkpath(QFileInfo(legacy).path());
  for (const QString& path : {current, current + QStringLiteral("-wal"), current + QStringLiteral("-shm")}) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a database");
  }
  {
    QFile f(legacy);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("SQLite format 3\0", 16) + QByteArray(100, '\0'));
  }

  int openings = 0;
  auto context = contextForDatabase();
  options.openDatabase = [&openings, context](ServiceLocator& l) {
    if (openings++ == 0) {
      // What the opening found is gone before the second attempt.
      throw std::runtime_error("file is not a database");
    }
    openLocalDatabaseStep(l, context);
  };
  LogCapture logs;
  Startup startup(host, {}, options);
  auto running = startup.run();
  ASSERT_TRUE(runUntil([&] { return running.isReady(); }));

  EXPECT_EQ(openings, 2);
  EXPECT_EQ(startup.outcome(), Startup::Outcome::Running);
  EXPECT_TRUE(logs.contains(QStringLiteral("❌ initServiceLocator fehlgeschlagen: file is not a database")));
  EXPECT_TRUE(logs.contains(QStringLiteral("🧹 Lokale Datenbank zurueckgesetzt — zweiter Startversuch.")));
  EXPECT_FALSE(QFile::exists(legacy));
  QFile reopened(current);
  ASSERT_TRUE(reopened.open(QIODevice::ReadOnly));
  EXPECT_NE(reopened.read(14), QByteArray("not a database"));
  EXPECT_TRUE(db::databaseWasReset());
  EXPECT_NE(qobject_cast<AppRoot*>(host.view()), nullptr);
  EXPECT_TRUE(locator.isRegistered<db::AppDatabase>());
}

TEST_F(StartupTest, TwoFailedRunsShowTheFailureScreenWithTheFirstError) {
  int openings = 0;
  options.openDatabase = [&openings](ServiceLocator&) {
    ++openings;
    throw std::runtime_error(openings == 1 ? "first failure" : "second failure");
  };
  QStringList reports;
  StartupHooks hooks;
  hooks.reportStartupError = [&reports](QString type, QString text) -> QCoro::Task<void> {
    reports << type + QStringLiteral(": ") + text;
    co_return;
  };
  LogCapture logs;
  Startup startup(host, hooks, options);
  auto running = startup.run();
  ASSERT_TRUE(runUntil([&] { return running.isReady(); }));

  EXPECT_EQ(startup.outcome(), Startup::Outcome::Failed);
  EXPECT_EQ(startup.failureText(), QStringLiteral("first failure"));
  auto* label = qobject_cast<QLabel*>(host.view());
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), QStringLiteral("first failure"));
  EXPECT_EQ(reports, (QStringList{QStringLiteral("std::runtime_error: first failure"),
                                  QStringLiteral("std::runtime_error: second failure")}));
  EXPECT_TRUE(logs.contains(QStringLiteral("❌ Datenbank-Reset fehlgeschlagen: second failure")));
  EXPECT_FALSE(locator.isRegistered<SyncManager>());
}

TEST_F(StartupTest, AReportThatNeverEndsHoldsTheStartOnlyUntilItsLimit) {
  options.openDatabase = [](ServiceLocator&) { throw std::runtime_error("broken"); };
  Gate reportNeverEnds;
  auto wait = reportNeverEnds.waiter();
  StartupHooks hooks;
  hooks.reportStartupError = [wait](QString, QString) -> QCoro::Task<void> {
    auto w = wait();
    co_await std::move(w);
  };
  Startup startup(host, hooks, options);
  auto running = startup.run();
  testing::drainEvents();
  EXPECT_FALSE(running.isReady());  // the first report is pending
  reportLimit.open();               // ends both waits
  ASSERT_TRUE(runUntil([&] { return running.isReady(); }));
  EXPECT_EQ(startup.outcome(), Startup::Outcome::Failed);
}

TEST_F(StartupTest, HalfABackendSettingShowsTheFailureScreen) {
  options.environment.remove(QStringLiteral("TOLVANE_BACKEND_URL"));
  Startup startup(host, {}, options);
  auto running = startup.run();
  ASSERT_TRUE(runUntil([&] { return running.isReady(); }));
  EXPECT_EQ(startup.outcome(), Startup::Outcome::Failed);
  EXPECT_TRUE(startup.failureText().contains(QStringLiteral("TOLVANE_BACKEND_URL")));
  EXPECT_FALSE(locator.isRegistered<BackendClient>());
}

// A device given only the server's address asks the server for its public
// key and keeps it: the next start needs neither the key nor the server.
TEST_F(StartupTest, AnAddressAloneFetchesThePublicKeyFromTheServerAndKeepsIt) {
  options.environment.remove(QStringLiteral("TOLVANE_BACKEND_KEY"));
  {
    Startup startup(host, {}, options);
    auto running = startup.run();
    ASSERT_TRUE(runUntil([&] { return running.isReady(); }));
    ASSERT_EQ(startup.outcome(), Startup::Outcome::Running) << startup.failureText().toStdString();
    EXPECT_EQ(locator.get<BackendClient>()->settings().publicKey, fx.anonKey());
    locator.reset();
    startup.shutdown();
  }
  const std::optional<QString> kept =
      keyStore->read(QStringLiteral("server_public_key:") + configuredBackendIdentity(fx.baseUrl()));
  EXPECT_EQ(kept, std::optional<QString>(fx.anonKey()));
}

// An address whose server gives no key (none listens there) stops the start
// on the key's setting, never on a restart of the computer.
TEST_F(StartupTest, AnAddressWhoseServerGivesNoKeyNamesTheKeysSetting) {
  options.environment.remove(QStringLiteral("TOLVANE_BACKEND_KEY"));
  options.environment.insert(QStringLiteral("TOLVANE_BACKEND_URL"), QStringLiteral("http://127.0.0.1:9"));
  Startup startup(host, {}, options);
  auto running = startup.run();
  ASSERT_TRUE(runUntil([&] { return running.isReady(); }));
  EXPECT_EQ(startup.outcome(), Startup::Outcome::Failed);
  EXPECT_EQ(startupSettingOf(startup.failureText()), QStringLiteral("TOLVANE_BACKEND_KEY")) << startup.failureText().toStdString();
  EXPECT_FALSE(locator.isRegistered<BackendClient>());
  StartupFailureApp screen(startup.failureText(), QStringLiteral("https://downloads.example.org/tolvane"));
  EXPECT_EQ(screen.titleText(), QStringLiteral("Einstellung TOLVANE_BACKEND_KEY prüfen"));
  EXPECT_FALSE(screen.adviceText().contains(QStringLiteral("Rechner neu")));
}

TEST_F(StartupTest, WithoutABackendSettingTheEmbeddedBackendServesTheStart) {
  options.environment.remove(QStringLiteral("TOLVANE_BACKEND_URL"));
  options.environment.remove(QStringLiteral("TOLVANE_BACKEND_KEY"));
  Startup startup(host, {}, options);
  auto running = startup.run();
  ASSERT_TRUE(runUntil([&] { return running.isReady(); }));
  ASSERT_EQ(startup.outcome(), Startup::Outcome::Running) << startup.failureText().toStdString();
  EXPECT_TRUE(startup.embeddedBackendUrl().startsWith(QStringLiteral("http://127.0.0.1:")));
  EXPECT_EQ(locator.get<BackendClient>()->settings().baseUrl.toString(), startup.embeddedBackendUrl());
  // Its data lies in the application data folder.
  EXPECT_TRUE(QFileInfo::exists(QDir(embeddedBackendFolder()).filePath(QStringLiteral("anon_key"))));
  EXPECT_TRUE(embeddedBackendFolder().startsWith(xdg.path()));
  locator.reset();
  startup.shutdown();
}

// The embedded backend's practices open only with the data folder's
// practice_key_wrap: without it the start is refused and the failure
// screen says which file to restore; once it is back the program starts.
TEST_F(StartupTest, AnEmbeddedBackendWithoutItsPracticeKeyWrapNamesTheFileToRestore) {
  options.environment.remove(QStringLiteral("TOLVANE_BACKEND_URL"));
  options.environment.remove(QStringLiteral("TOLVANE_BACKEND_KEY"));
  const QString wrapPath = QDir(embeddedBackendFolder()).filePath(QStringLiteral("practice_key_wrap"));
  QByteArray wrap;
  {
    Startup first(host, {}, options);
    auto running = first.run();
    ASSERT_TRUE(runUntil([&] { return running.isReady(); }));
    ASSERT_EQ(first.outcome(), Startup::Outcome::Running) << first.failureText().toStdString();
    // A registration makes a practice with its sealed key.
    const backend::HttpResult signup = backend::httpRequest(
        first.embeddedBackendUrl(), locator.get<BackendClient>()->settings().publicKey, "POST",
        QStringLiteral("/auth/v1/signup"),
        R"({"email":"chefin@praxis.test","password":"Chefin-Passwort-9",)"
        R"("code_challenge":"E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM","code_challenge_method":"s256"})");
    ASSERT_EQ(signup.status, 200) << signup.body.toStdString();
    locator.reset();
    first.shutdown();
    QFile file(wrapPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    wrap = file.readAll();
  }
  ASSERT_TRUE(QFile::remove(wrapPath));
  {
    StartupHooks hooks;
    hooks.startupFailureScreen = [](QString text) -> QWidget* { return new StartupFailureApp(text); };
    Startup refused(host, hooks, options);
    auto running = refused.run();
    ASSERT_TRUE(runUntil([&] { return running.isReady(); }));
    EXPECT_EQ(refused.outcome(), Startup::Outcome::Failed);
    // The headline names the file, in place of the general one.
    auto* screen = qobject_cast<StartupFailureApp*>(host.view());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->titleText(), QStringLiteral("Die Datei „practice_key_wrap“ fehlt"));
    EXPECT_FALSE(screen->adviceText().contains(QStringLiteral("Rechner neu"))) << screen->adviceText().toStdString();
    const QString text = refused.failureText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Die Datei „practice_key_wrap“ fehlt im Datenordner (") + wrapPath))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("aus der Sicherung"))) << text.toStdString();
    EXPECT_FALSE(QFile::exists(wrapPath));
    locator.reset();
    refused.shutdown();
  }
  {
    QFile file(wrapPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(wrap);
    file.close();
    ASSERT_TRUE(QFile::setPermissions(wrapPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    Startup restored(host, {}, options);
    auto running = restored.run();
    ASSERT_TRUE(runUntil([&] { return running.isReady(); }));
    EXPECT_EQ(restored.outcome(), Startup::Outcome::Running) << restored.failureText().toStdString();
    locator.reset();
    restored.shutdown();
  }
}

// An embedded backend whose file does not open fails its start after it
// has named its address: the start-up shows the failure screen with the
// backend's own reason, and keeps no client of it.
TEST_F(StartupTest, AnEmbeddedBackendWhoseFileDoesNotOpenShowsTheFailureScreen) {
  options.environment.remove(QStringLiteral("TOLVANE_BACKEND_URL"));
  options.environment.remove(QStringLiteral("TOLVANE_BACKEND_KEY"));
  {
    Startup first(host, {}, options);
    auto running = first.run();
    ASSERT_TRUE(runUntil([&] { return running.isReady(); }));
    ASSERT_EQ(first.outcome(), Startup::Outcome::Running) << first.failureText().toStdString();
    locator.reset();
    first.shutdown();
  }
  const QDir folder(embeddedBackendFolder());
  {
    QFile file(folder.filePath(QStringLiteral("backend.sqlite")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QByteArray(8192, 'x'));
  }
  QFile::remove(folder.filePath(QStringLiteral("backend.sqlite-wal")));
  QFile::remove(folder.filePath(QStringLiteral("backend.sqlite-shm")));
  Startup refused(host, {}, options);
  auto running = refused.run();
  ASSERT_TRUE(runUntil([&] { return running.isReady(); }));
  EXPECT_EQ(refused.outcome(), Startup::Outcome::Failed);
  const QString text = refused.failureText();
  EXPECT_TRUE(text.startsWith(QStringLiteral("Das lokale Backend konnte nicht starten: local backend: ")))
      << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("not a database"))) << text.toStdString();
  EXPECT_EQ(refused.backendClient(), nullptr);
  EXPECT_TRUE(refused.embeddedBackendUrl().isEmpty());
  auto* label = qobject_cast<QLabel*>(host.view());
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), text);
  locator.reset();
  refused.shutdown();
}

// The AI service set in the program's settings reaches the embedded
// backend, which then offers its functions.
TEST_F(StartupTest, TheEmbeddedBackendUsesTheAiServiceOfTheSettings) {
  options.environment.remove(QStringLiteral("TOLVANE_BACKEND_URL"));
  options.environment.remove(QStringLiteral("TOLVANE_BACKEND_KEY"));
  options.environment.insert(QStringLiteral("TOLVANE_AI_URL"), QStringLiteral("http://127.0.0.1:9"));
  options.environment.insert(QStringLiteral("TOLVANE_AI_TEXT_MODEL"), QStringLiteral("text-model"));
  Startup startup(host, {}, options);
  auto running = startup.run();
  ASSERT_TRUE(runUntil([&] { return running.isReady(); }));
  ASSERT_EQ(startup.outcome(), Startup::Outcome::Running) << startup.failureText().toStdString();
  QFile serviceKey(QDir(embeddedBackendFolder()).filePath(QStringLiteral("service_key")));
  ASSERT_TRUE(serviceKey.open(QIODevice::ReadOnly));
  const QString key = QString::fromUtf8(serviceKey.readAll().trimmed());
  const backend::HttpResult status =
      backend::httpRequest(startup.embeddedBackendUrl(), key, "POST", QStringLiteral("/functions/v1/ai_status"), "{}", key);
  ASSERT_EQ(status.status, 200) << status.body.toStdString();
  EXPECT_EQ(status.json()["enabled"], true);
  EXPECT_EQ(status.json()["host"], "127.0.0.1:9");
  EXPECT_EQ(status.json()["functions"]["gemini_text"], true);
  locator.reset();
  startup.shutdown();
}

TEST_F(StartupTest, ASignInLinkForwardedToTheRunningInstanceReachesTheAuthClientOnce) {
  Startup startup(host, {}, options);
  auto running = startup.run();
  ASSERT_TRUE(runUntil([&] { return running.isReady(); }));
  ASSERT_EQ(startup.outcome(), Startup::Outcome::Running) << startup.failureText().toStdString();
  QStringList codes;
  Subscription errors = startup.backendClient()->auth().changes().listen(
      [](const AuthState&) {},
      [&](std::exception_ptr e) {
        try {
          std::rethrow_exception(e);
        } catch (const AuthException& auth) {
          codes << auth.code();
        } catch (...) {
          codes << QStringLiteral("other");
        }
      });
  const QString expired = QStringLiteral(
      "de.velmor.praxis://login-callback#error=access_denied&error_code=otp_expired&error_description=expired");
  publishDeepLink(expired);
  ASSERT_TRUE(runUntil([&] { return !codes.isEmpty(); }));
  EXPECT_EQ(codes, QStringList{QStringLiteral("otp_expired")});
  // Links of other paths are not the auth client's.
  publishDeepLink(QStringLiteral("de.velmor.praxis://set-password"));
  // The same link again (a replay to a new listener, a second start) is not
  // handed over twice.
  publishDeepLink(expired);
  // A different link afterwards is handled: only it may follow the first.
  publishDeepLink(QStringLiteral("de.velmor.praxis://login-callback?error=server_error&error_code=unexpected_failure"));
  ASSERT_TRUE(runUntil([&] { return codes.size() >= 2; }));
  EXPECT_EQ(codes, (QStringList{QStringLiteral("otp_expired"), QStringLiteral("unexpected_failure")}));
  errors.cancel();
  locator.reset();
  startup.shutdown();
}

}  // namespace
}  // namespace tolvane::shell
