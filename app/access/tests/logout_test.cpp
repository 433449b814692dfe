// The logout against the local backend: a signed-in device with loaded
// tables, realtime channels, preferences and recordings is signed out and
// cleaned; the backend's sign-out failing changes nothing of the local part.

#include "access/Logout.h"
#include "SessionSyncSupport.h"

#include "../../data/tests/RepositoryFixture.h"
#include "core/Log.h"
#include "data/client/RealtimeClient.h"
#include "data/repositories/DataWindowState.h"
#include "data/sync/SyncManager.h"
#include "data/sync/SyncSession.h"
#include "db/InvoiceSeenStateStore.h"
#include "shell/PreferenceStore.h"
#include "shell/ProcessState.h"
#include "ui/feedback/Toast.h"

#include <QFile>
#include <QFileInfo>
#include <QWidget>

namespace tolvane::access {
namespace {

using tolvane::testing::await;
using tolvane::testing::runUntil;

// Fills a device with data, logs it out and checks what the database, preferences, recordings
// folder and login page show afterwards. The fixture wires the services into the locator and
// replaces the logout hooks, so asking for the login page becomes a counter plus a note of whether
// the blocker was up at that moment. The fixture tests share one path: fill the device, await the
// logout, then run the common check of local traces. The plain tests at the end drive the clean-up
// steps and the session reset with a bare locator. The hooks are process-wide and point into the
// fixture, so they have to be put back before it is destroyed.
class LogoutToasts : public ui::ToastService {
 public:
  void showInfo(QPointer<QWidget>, const QString& text, std::optional<QColor>) override { infos << text; }
  void showWarning(QPointer<QWidget>, const QString&) override {}
  void showError(QPointer<QWidget>, const QString&, std::exception_ptr) override {}
  void showPermissionDenied(QPointer<QWidget>, const QString&) override {}
  void showInfoWithAction(QPointer<QWidget>, const QString&, const QString&, std::function<void()>,
                          std::optional<QString>, std::function<void()>) override {}
  QStringList infos;
};

// The assertion sits in a helper, so a failed open ends only this function and the test goes on.
// The file is flushed and closed when f goes out of scope.
void touch(const QString& path) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("x");
}

// The locator, client, database, backend fixture and `dir` come from the base class; this class
// adds the window, the toasts, the temporary folder and the notes made by the hooks.
class LogoutTest : public tolvane::testing::RepositoryTest {
 protected:
  void SetUp() override {
    savedTmp = qgetenv("TMPDIR");
    // qgetenv gives an empty array both for an unset and for an empty variable, so this flag is
    // what tells TearDown whether to restore the value or remove the variable.
    tmpWasSet = qEnvironmentVariableIsSet("TMPDIR");
    // On Unix Qt takes its temporary path from TMPDIR, so this has to happen before anything looks
    // that path up; otherwise files would land in the machine's real temporary folder.
    qputenv("TMPDIR", tmp.path().toUtf8());

    signIn();
    wire();
    // The base fixture keeps ownership of the database. The empty deleter lets the locator share
    // the pointer without deleting the object a second time.
    locator.registerSingleton<db::AppDatabase>(std::shared_ptr<db::AppDatabase>(database.get(), [](auto*) {}));
    preferences = std::make_shared<shell::PreferenceStore>(dir.filePath(QStringLiteral("prefs.ini")));
    locator.registerSingleton<shell::PreferenceStore>(preferences);
    toasts = std::make_shared<LogoutToasts>();
    locator.registerSingleton<ui::ToastService>(toasts);
    manager = access::testing::registerSessionSync(locator, *database);

    host = std::make_unique<QWidget>();
    host->resize(400, 300);
    logoutHooks().blockerHost = [this] { return host.get(); };
    logoutHooks().showLoginPage = [this]() -> QWidget* {
      ++loginPages;
      // The blocker has to be probed here, inside the hook, because it is expected to be gone once
      // the logout has finished.
      blockerShownAtLoginPage = logoutBlocker() != nullptr;
      return host.get();
    };
    logoutHooks().currentContext = [this] { return host.get(); };
  }
  void TearDown() override {
    // The hooks hold lambdas that capture this fixture, so they are dropped first; a later test
    // calling them would reach a destroyed object.
    logoutHooks() = LogoutHooks{};
    // A load still running would go on using the database and the client while the fixture is
    // taken apart. The pointer is null if SetUp stopped early.
    if (manager) await(manager->waitForRunningLoad());
    await(client.realtime().removeAllChannels());
    fx.clearFaults();
    if (tmpWasSet) qputenv("TMPDIR", savedTmp);
    else qunsetenv("TMPDIR");
  }

  // A device in use: loaded tables, open channels, traces of its users.
  void useTheDevice() {
    await(manager->initialLoad(true));
    ASSERT_GT(rowCount("office"), 0);
    ASSERT_GT(rowCount("user_profile"), 0);
    // Joining a channel completes on the server some time after the load returns, hence the
    // polling. Without it the later check that the topics are empty could pass without a channel
    // ever having been open.
    ASSERT_TRUE(runUntil([this] { return !fx.backend().realtimeJoinedTopics().isEmpty(); }));
    locator.get<db::InvoiceSeenStateStore>()->writeCompletedPaid({5, 6});
    preferences->setText(QStringLiteral("lock_attempt_infos"), QStringLiteral(R"({"authenticated_user": {"failed_count": 2}})"));
    preferences->setText(QStringLiteral("report_draft_12"), QStringLiteral("Entwurf"));
    // Belongs to the device, not to a person: this entry has to survive the logout, while the two
    // written before it have to go.
    preferences->setText(QStringLiteral("office_device_key"), QStringLiteral("abc123"));
    recordings = shell::examinationRecordingsFolder();
    // The two names differ only in the case of the first letter, and only the lower-case file is
    // expected to be removed. This needs a file system that tells upper and lower case apart.
    touch(recordings + QStringLiteral("/examination_12.m4a"));
    touch(recordings + QStringLiteral("/Examination_12.m4a"));
    touch(tmp.path() + QStringLiteral("/examination_13.m4a"));  // another program's file
    // Set to true so that the false expected after the logout proves a reset.
    shell::lastNameFirst().emit(true);
  }

  // A table name can't be bound as an SQL parameter, so it is pasted in between backticks; callers
  // pass fixed names only. COUNT(*) returns a row even for an empty table, so first() has
  // something to read.
  qint64 rowCount(const QString& table) {
    const auto rows = database->database().query(QStringLiteral("SELECT COUNT(*) AS n FROM `%1`").arg(table));
    return std::get<qint64>(rows.first().value(QStringLiteral("n")));
  }

  void expectLocalTracesGone() {
    for (const char* table : {"office", "user_profile", "therapist", "sync_state", "invoice_seen_state"})
      EXPECT_EQ(rowCount(QString::fromLatin1(table)), 0) << table;
    EXPECT_FALSE(preferences->contains(QStringLiteral("lock_attempt_infos")));
    EXPECT_FALSE(preferences->contains(QStringLiteral("report_draft_12")));
    EXPECT_EQ(preferences->text(QStringLiteral("office_device_key")), QStringLiteral("abc123"));
    EXPECT_FALSE(QFileInfo::exists(recordings + QStringLiteral("/examination_12.m4a")));
    EXPECT_TRUE(QFileInfo::exists(recordings + QStringLiteral("/Examination_12.m4a")));
    EXPECT_TRUE(QFileInfo::exists(tmp.path() + QStringLiteral("/examination_13.m4a")));
    EXPECT_FALSE(shell::lastNameFirst().state());
    EXPECT_TRUE(locator.get<db::InvoiceSeenStateStore>()->state().completedPaidInvoices.isEmpty());
    EXPECT_FALSE(client.auth().hasSession());
    EXPECT_EQ(loginPages, 1);
    // Together with the next check this pins the order: the blocker is up while the login page is
    // requested and gone when the logout has returned.
    EXPECT_TRUE(blockerShownAtLoginPage);
    EXPECT_EQ(logoutBlocker(), nullptr);
  }

  QTemporaryDir tmp;
  QByteArray savedTmp;
  bool tmpWasSet = false;
  std::shared_ptr<shell::PreferenceStore> preferences;
  std::shared_ptr<LogoutToasts> toasts;
  std::shared_ptr<SyncManager> manager;
  std::unique_ptr<QWidget> host;
  QString recordings;
  int loginPages = 0;
  bool blockerShownAtLoginPage = false;
};

TEST_F(LogoutTest, SignsOutAtTheServerAndClearsTheDevice) {
  useTheDevice();
  // Read before the logout, since the local session is gone afterwards and the token is needed to
  // ask the server about it.
  const QString refreshToken = client.auth().currentSession()->refreshToken;
  // The generation and the attempt counter belong to the process and may have been moved by
  // earlier tests, so only their differences are compared.
  const qint64 generation = SyncSession::generation();
  const int attemptResets = shell::lockAttemptChangeCounter().state();
  LogCapture logs;

  await(logout(&locator));

  expectLocalTracesGone();
  EXPECT_EQ(SyncSession::generation(), generation + 2);  // the teardown and the clean-up
  EXPECT_EQ(shell::lockAttemptChangeCounter().state(), attemptResets + 1);
  EXPECT_TRUE(logs.contains(QStringLiteral("✅ Logout completed: subscriptions torn down + session + local cache cleared")));
  EXPECT_EQ(toasts->infos, QStringList{QStringLiteral("Erfolgreich ausgeloggt.")});
  // The server no longer honours the old refresh token.
  const auto refreshed = fx.request("POST", QStringLiteral("/auth/v1/token?grant_type=refresh_token"),
                                    QByteArray::fromStdString(Json{{"refresh_token", refreshToken.toStdString()}}.dump()),
                                    {}, {{"Content-Type", "application/json"}});
  EXPECT_GE(refreshed.status, 400);
  // The channels have left the server.
  EXPECT_TRUE(runUntil([this] { return fx.backend().realtimeJoinedTopics().isEmpty(); }));
}

TEST_F(LogoutTest, AFailingServerSignOutStillClearsTheDeviceAndShowsTheLoginPage) {
  useTheDevice();
  const QString refreshToken = client.auth().currentSession()->refreshToken;
  // The pattern ties the fault to POST requests on paths that begin with the sign-out address.
  fx.addFault({QStringLiteral("^/auth/v1/logout"), QStringLiteral("POST"), 0, 500, false, -1});
  LogCapture logs;

  await(logout(&locator, SignOutScope::Global));

  expectLocalTracesGone();
  // A server that refuses the sign-out does not count as a failed logout: no failure line is
  // logged and the user still gets the success message.
  EXPECT_FALSE(logs.contains(QStringLiteral("❌ Logout failed")));
  // The server never heard of the sign-out: its session lives on, the device's data are gone all the same.
  fx.clearFaults();
  const auto refreshed = fx.request("POST", QStringLiteral("/auth/v1/token?grant_type=refresh_token"),
                                    QByteArray::fromStdString(Json{{"refresh_token", refreshToken.toStdString()}}.dump()),
                                    {}, {{"Content-Type", "application/json"}});
  EXPECT_EQ(refreshed.status, 200);
  EXPECT_EQ(toasts->infos, QStringList{QStringLiteral("Erfolgreich ausgeloggt.")});
}

TEST_F(LogoutTest, WithoutARootNavigatorEverythingIsClearedButNothingIsShown) {
  useTheDevice();
  // Replaces the hook from SetUp but keeps its counting, because the shared check expects one
  // request for the login page here too. Returning null stands for a missing navigator, and then
  // no success message appears.
  logoutHooks().showLoginPage = [this]() -> QWidget* {
    ++loginPages;
    blockerShownAtLoginPage = logoutBlocker() != nullptr;
    return nullptr;
  };
  await(logout(&locator));
  expectLocalTracesGone();
  EXPECT_TRUE(toasts->infos.isEmpty());
}

TEST(LocalCleanup, StepsRunInOrderAndAFailingStepIsLoggedAndPassedOver) {
  ServiceLocator locator;
  QStringList ran;
  const auto step = [&ran](const char* name, bool fails) {
    // The lambda is a coroutine, so the exception is stored in its task and reaches the runner
    // when it awaits the step. A coroutine lambda reads its captures through the lambda object, so
    // the step has to live until its task is done.
    return CleanupStep{QString::fromUtf8(name), [&ran, name, fails](ServiceLocator&) -> QCoro::Task<void> {
                         ran << QString::fromUtf8(name);
                         if (fails) throw std::runtime_error("Platte voll");
                         co_return;
                       }};
  };
  LogCapture logs;
  await(runCleanupSteps(&locator, {step("Eins", false), step("Zwei", true), step("Drei", false)}));
  EXPECT_EQ(ran, (QStringList{"Eins", "Zwei", "Drei"}));
  EXPECT_TRUE(logs.contains(QStringLiteral("⚠️ Aufräumen (Zwei) fehlgeschlagen: Platte voll")));

  QStringList names;
  // Pins names and order of the real list; adding, renaming or moving a step means changing this
  // list as well.
  for (const CleanupStep& s : localCleanupSteps()) names << s.name;
  EXPECT_EQ(names, (QStringList{"Praxis-Kanal", "Datenbank", "Basis-Load", "Terminübersicht Patienten-App",
                                "Demo-Status", "Hilfe-Verlauf", "Hinweise der Hilfe-Figur",
                                "Gesehen-Merker Rechnungen", "Berichts-Entwürfe", "Kalender-Zwischenablage",
                                "Bild-Zwischenspeicher", "Qt-Bild-Cache", "Bild-Cache auf der Platte",
                                "Untersuchungs-Aufnahmen", "Fehlversuche Sperrbildschirm", "Kalender-Filter"}));
  // With nothing registered every step does nothing, and nothing fails.
  logs.clear();
  await(clearLocalDataOnLogout(&locator));
  EXPECT_FALSE(logs.contains(QStringLiteral("fehlgeschlagen")));
}

TEST(ResetSessionScope, StartsANewGenerationAndTheDefaultDataWindow) {
  ServiceLocator locator;
  // Sets a window of its own, so the last check does not depend on what an earlier test left
  // behind.
  setDataWindowYears(5);
  const qint64 generation = SyncSession::generation();
  await(resetSessionScope(&locator));
  // The reset alone moves the generation by one; in a whole logout the teardown adds the second
  // step.
  EXPECT_EQ(SyncSession::generation(), generation + 1);
  EXPECT_EQ(dataWindowYears(), kDefaultDataWindowYears);
}

}  // namespace
}  // namespace tolvane::access
