// The session handling against the local backend with password sign-in: the
// user switch and its clean-up, the one-time work per access token, the
// initial load per user and session generation, the navigation rules and
// the reactions to auth events.

#include "access/session/SessionHandling.h"
#include "SessionSyncSupport.h"

#include "../../data/tests/RepositoryFixture.h"
#include "access/Logout.h"
#include "core/Log.h"
#include "core/SecureKeyStore.h"
#include "data/client/BackendErrors.h"
#include "data/client/RealtimeClient.h"
#include "data/services/PracticeKeyService.h"
#include "data/sync/SyncManager.h"
#include "data/sync/SyncSession.h"
#include "db/InvoiceSeenStateStore.h"
#include "model/FieldCipher.h"
#include "shell/PreferenceStore.h"
#include "shell/routing/RouteObject.h"
#include "shell/scaffold/RecordNavigation.h"
#include "ui/feedback/Toast.h"

#include <QTemporaryDir>
#include <QUrl>
#include <QWidget>

namespace tolvane::access {
namespace {

using tolvane::testing::await;
using tolvane::testing::runUntil;

// Keeps the texts of three kinds of toast in separate lists, so a test can compare the exact
// sequence and thereby also rule out a second message. Permission toasts and toasts with an action
// are dropped; a message sent that way leaves no trace in these lists.
class SessionToasts : public ui::ToastService {
 public:
  void showInfo(QPointer<QWidget>, const QString& text, std::optional<QColor>) override { infos << text; }
  void showWarning(QPointer<QWidget>, const QString& text) override { warnings << text; }
  void showError(QPointer<QWidget>, const QString& text, std::exception_ptr) override { errors << text; }
  void showPermissionDenied(QPointer<QWidget>, const QString&) override {}
  void showInfoWithAction(QPointer<QWidget>, const QString&, const QString&, std::function<void()>,
                          std::optional<QString>, std::function<void()>) override {}
  QStringList infos, warnings, errors;
};

// Counted as the sign that an initial load has begun. count() compares whole lines, so this must
// be the complete log line and not just its beginning.
const QString kLoadStarted = QStringLiteral("STEP 1: Loading base data...");

// Ends once the test adds a value: a wait the test ends by hand.
QCoro::Task<void> untilOpened(std::shared_ptr<StreamController<bool>> gate) {
  // The gate is a by-value parameter, so the coroutine's frame keeps the controller alive while it
  // is suspended. The five minutes are just an upper limit; the tests end the wait by adding a
  // value.
  auto opened = shell::firstValue(gate->stream(), std::chrono::minutes(5));
  co_await std::move(opened);
}
// The preference that names the account last signed in on this device. Tests write it beforehand
// to stage a user switch and read it back to see whether the switch was completed.
const QString kLastUser = QString::fromLatin1(kLastAuthenticatedUserIdKey);

// Runs a real handler, client and synchronisation, while navigation goes to hooks that only record
// it. The order in a test matters: install() before signIn() exercises the sign-in event, signIn()
// before install() the start with a stored session.
class SessionHandlingTest : public tolvane::testing::RepositoryTest {
 protected:
  void SetUp() override {
    wire();
    // The fixture goes on owning the database; the empty deleter keeps the locator's shared
    // pointer from destroying it a second time.
    locator.registerSingleton<db::AppDatabase>(std::shared_ptr<db::AppDatabase>(database.get(), [](auto*) {}));
    preferences = std::make_shared<shell::PreferenceStore>(dir.filePath(QStringLiteral("prefs.ini")));
    locator.registerSingleton<shell::PreferenceStore>(preferences);
    toasts = std::make_shared<SessionToasts>();
    locator.registerSingleton<ui::ToastService>(toasts);
    manager = access::testing::registerSessionSync(locator, *database);

    host = std::make_unique<QWidget>();
    // Any widget will do as the root navigator's context. It must not be null here, because the
    // handler shows no warning without a context.
    sessionHooks().currentContext = [this] { return host.get(); };
    sessionHooks().topRouteName = [this] { return top; };
    // Stands in for the navigator: the route becomes the top one and is recorded. The office rows
    // are counted at this very moment, because a later count would see the table filled again by
    // the load and could not tell whether a clean-up came before the navigation.
    sessionHooks().replaceRootStack = [this](const shell::RouteObject& route) {
      top = route.name;
      routes << route;
      officeRowsAtNavigation << rowCount(QStringLiteral("office"));
    };
  }
  void TearDown() override {
    // The handler goes first, so nothing that happens during the rest of the teardown reaches it.
    // The hooks are shared beyond this test and capture the fixture, so they must be emptied
    // before it dies. A load still running uses the client and the database and is therefore
    // waited for.
    handler.reset();
    sessionHooks() = SessionHooks{};
    if (manager) await(manager->waitForRunningLoad());
    await(client.realtime().removeAllChannels());
    fx.clearFaults();
  }

  // The assignment builds the new handler before it destroys the old one. Tests that install in a
  // loop reset the handler themselves first, so that two of them never react to the same event.
  SessionHandler& install() {
    handler = std::make_unique<SessionHandler>(locator);
    handler->install();
    return *handler;
  }
  // loadRunning() is already true while the handler has claimed a load that the manager has not
  // begun, as during the wait before the initial load. settle() therefore asks the manager as
  // well.
  bool idle() const { return !handler->loadRunning() && !handler->cleanupPending(); }
  // Queued events are delivered first; otherwise the handler could look idle simply because it has
  // not yet heard of the event. The result is false when the quiet state is not reached, so
  // callers assert it.
  bool settle() {
    tolvane::testing::drainEvents();
    return runUntil([this] { return idle() && !manager->isLoadRunning(); });
  }

  // COUNT(*) yields one row even for an empty table, so first() is valid there. The name is pasted
  // into the statement, so pass table names written in the test and no outside text.
  qint64 rowCount(const QString& table) {
    const auto rows = database->database().query(QStringLiteral("SELECT COUNT(*) AS n FROM `%1`").arg(table));
    return std::get<qint64>(rows.first().value(QStringLiteral("n")));
  }
  // Counts lines equal to the whole text. For a line that goes on with variable text, such as an
  // error message, use contains() with its fixed part instead.
  static int count(const LogCapture& logs, const QString& line) {
    return int(logs.lines().count(line));
  }

  std::shared_ptr<shell::PreferenceStore> preferences;
  std::shared_ptr<SessionToasts> toasts;
  std::shared_ptr<SyncManager> manager;
  std::unique_ptr<QWidget> host;
  std::unique_ptr<SessionHandler> handler;
  // What the handler is told is the top page before any navigation. A test that starts on another
  // page sets this before install().
  QString top = QStringLiteral("LoginRoute");
  QList<shell::RouteObject> routes;
  // Filled by the hook of SetUp, one entry per navigation. A test that puts its own hook in place
  // of that one gets no entries here.
  QList<qint64> officeRowsAtNavigation;
};

TEST_F(SessionHandlingTest, FirstSignInOnADeviceStoresTheUserNavigatesAndLoadsOnce) {
  LogCapture logs;
  install();
  EXPECT_TRUE(logs.contains(QStringLiteral("🔒 No existing session on startup – staying on login screen")));
  EXPECT_FALSE(logs.contains(QStringLiteral("handle session")));

  // Signing in after install() takes the way through the signedIn event; the lines above have
  // shown that installing without a session starts no handling.
  signIn();
  ASSERT_TRUE(runUntil([&] { return handler->loadDone(); }));
  ASSERT_TRUE(settle());

  const QString userId = fx.admin().userId;
  EXPECT_TRUE(logs.contains(QStringLiteral("🔄 Auth state change: signedIn")));
  // A device without a stored last user is no user switch, so the clean-up is left out.
  EXPECT_FALSE(logs.contains(QStringLiteral("🧹 Anderer Zugang")));
  EXPECT_EQ(preferences->text(kLastUser), userId);
  EXPECT_FALSE(logs.contains(QStringLiteral("ℹ️ accept_office_invitation_by_email: ")));  // the call was answered
  ASSERT_FALSE(routes.isEmpty());
  EXPECT_EQ(routes.last().name, QStringLiteral("MainScaffold"));
  ASSERT_EQ(routes.last().initialChildren.size(), 1);
  EXPECT_EQ(routes.last().initialChildren.first().name, QStringLiteral("CalendarRoute"));
  EXPECT_TRUE(logs.contains(QStringLiteral("🧭 Navigating to Praxis CalendarRoute")));
  EXPECT_EQ(count(logs, kLoadStarted), 1);
  EXPECT_TRUE(handler->loadDone());
  EXPECT_EQ(handler->loadedUserId(), userId);
  EXPECT_GT(rowCount(QStringLiteral("office")), 0);
  // The refresh right after the one-time work is only logged by the event.
  EXPECT_TRUE(logs.contains(QStringLiteral("⏭️ tokenRefreshed – skipping (handled at startup or irrelevant).")));
}

TEST_F(SessionHandlingTest, AnotherUserSignsInTheLocalDataAreClearedBeforeNavigationAndLoad) {
  // The device holds the practice of the administrator.
  signIn();
  // Fills the tables while no handler exists yet. The zero rows seen at the first navigation can
  // then only come from the clean-up, not from a database that was empty to begin with.
  await(manager->initialLoad(true));
  ASSERT_GT(rowCount(QStringLiteral("office")), 0);
  preferences->setText(kLastUser, QStringLiteral("00000000-0000-0000-0000-00000000abcd"));
  const qint64 generation = SyncSession::generation();

  // Begins after the staging load above. Captured earlier, that load would be counted too and the
  // expected single start would be two.
  LogCapture logs;
  install();
  EXPECT_TRUE(logs.contains(QStringLiteral("🔐 Existing session found on startup: ") + fx.admin().userId));
  ASSERT_TRUE(runUntil([&] { return handler->loadDone(); }));
  ASSERT_TRUE(settle());

  EXPECT_TRUE(logs.contains(QStringLiteral("🧹 Anderer Zugang als zuletzt (00000000-0000-0000-0000-00000000abcd → ") +
                            fx.admin().userId + QStringLiteral(") — lokalen Cache leeren.")));
  // The clean-up also moves the session generation on, by which work begun for the previous user
  // can tell that it is out of date.
  EXPECT_GT(SyncSession::generation(), generation);
  ASSERT_FALSE(officeRowsAtNavigation.isEmpty());
  EXPECT_EQ(officeRowsAtNavigation.first(), 0);  // cleared before the first navigation
  EXPECT_EQ(preferences->text(kLastUser), fx.admin().userId);
  EXPECT_EQ(count(logs, kLoadStarted), 1);
  EXPECT_GT(rowCount(QStringLiteral("office")), 0);  // loaded again afterwards, for the new user
}

TEST_F(SessionHandlingTest, AFailingCleanupStopsBeforeNavigationAndLoadAndSignsOut) {
  preferences->setText(kLastUser, QStringLiteral("previous-user"));
  // The co_return is never reached, but it makes the lambda a coroutine. The exception is thus
  // kept in the task and surfaces where the handler awaits it, as with a real clean-up that fails
  // midway.
  sessionHooks().clearLocalData = [](ServiceLocator&) -> QCoro::Task<void> {
    throw std::runtime_error("Datenbank gesperrt");
    co_return;
  };
  LogCapture logs;
  install();
  signIn();
  // Waits for both the sign-out and the message, so the test does not depend on which of them
  // comes first.
  ASSERT_TRUE(runUntil([&] { return !client.auth().hasSession() && !toasts->errors.isEmpty(); }));
  ASSERT_TRUE(settle());

  EXPECT_TRUE(logs.contains(QStringLiteral("⚠️ Cache-Aufraeumen beim Kontowechsel fehlgeschlagen: ")));
  EXPECT_TRUE(routes.isEmpty());
  EXPECT_EQ(count(logs, kLoadStarted), 0);
  // The old entry must stay: the data of the previous user are still on the device, and the next
  // sign-in has to count as a switch again. Storing the new id here would skip that clean-up.
  EXPECT_EQ(preferences->text(kLastUser), QStringLiteral("previous-user"));
  EXPECT_EQ(toasts->errors, QStringList{kUserSwitchCleanupFailed});
  EXPECT_FALSE(handler->lastHandledAccessToken().has_value());
}

TEST_F(SessionHandlingTest, TheSameSessionTwiceDoesTheOneTimeWorkAndTheLoadOnceButNavigatesEachTime) {
  signIn();
  LogCapture logs;
  const AuthSession session = *client.auth().currentSession();
  // The start-up handling and a sign-in event with the same session, at once.
  install();
  // The handling begun by install() is still under way at this point. Of the two calls one finds
  // the access token already taken and leaves out the one-time work, which is why the skip line is
  // expected once.
  auto second = handler->handleSession(session, true);
  ASSERT_TRUE(runUntil([&] { return second.isReady() && handler->loadDone(); }));
  ASSERT_TRUE(settle());

  EXPECT_EQ(count(logs, QStringLiteral("⏭️ Session already handled — skipping one-time work.")), 1);
  EXPECT_EQ(count(logs, kLoadStarted), 1);
  // Each call navigates at its step 3; the one-time work once more after the refresh.
  EXPECT_EQ(count(logs, QStringLiteral("🧭 Navigating to Praxis CalendarRoute")), 3);
  EXPECT_TRUE(handler->loadDone());
}

// The first navigation has to happen synchronously inside install(). If it were moved behind an
// awaited call, the routes would still be empty at the check and the login page would show for a
// moment.
TEST_F(SessionHandlingTest, AStoredSessionOpensTheCalendarWithinTheInstallBeforeAnyEventIsHandled) {
  signIn();
  LogCapture logs;
  install();
  // Nothing ran between: the page of the root view's first frame is the calendar.
  ASSERT_EQ(routes.size(), 1);
  EXPECT_EQ(routes.first(), shell::MainScaffold({shell::CalendarRoute()}));
  ASSERT_TRUE(runUntil([&] { return handler->loadDone(); }));
  ASSERT_TRUE(settle());
  EXPECT_EQ(count(logs, kLoadStarted), 1);
}

TEST_F(SessionHandlingTest, TheInitialLoadBeginsOnlyOnceTheWaitBeforeItEndsAndNotAfterTheSessionChanged) {
  struct Case {
    const char* name;
    bool sessionChangesDuringTheWait;
    int loads;
  };
  const Case cases[] = {
      {"the wait ends", false, 1},
      {"the session generation moved on during the wait", true, 0},
  };
  signIn();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh gate for each pass; a value left over from the first case would let the second one
    // through at once.
    auto firstView = std::make_shared<StreamController<bool>>(Replay::Latest);
    sessionHooks().beforeInitialLoad = [firstView] { return untilOpened(firstView); };
    LogCapture logs;
    install();
    // The handling goes on up to the wait: refreshed, navigated again, the
    // load claimed but not begun.
    ASSERT_TRUE(runUntil([&] {
      // Two navigations: one inside install() and one after the refresh. loadRunning() then shows
      // that the handler has claimed the load, although the manager has not been asked for it.
      return count(logs, QStringLiteral("🧭 Navigating to Praxis CalendarRoute")) == 2 && handler->loadRunning();
    }));
    // Gives a load that wrongly ignored the gate the chance to log its start before the zero is
    // checked.
    tolvane::testing::drainEvents();
    EXPECT_EQ(count(logs, kLoadStarted), 0);
    EXPECT_FALSE(manager->isLoadRunning());
    EXPECT_FALSE(handler->loadDone());

    // Must come before the gate is opened, because the handler compares the generation after the
    // wait. In this case the claim is given up: loadRunning() falls back to false, no start is
    // logged and loadDone() stays false.
    if (c.sessionChangesDuringTheWait) SyncSession::advanceGeneration();
    firstView->add(true);
    ASSERT_TRUE(runUntil([&] { return !handler->loadRunning(); }));
    ASSERT_TRUE(settle());
    EXPECT_EQ(count(logs, kLoadStarted), c.loads);
    EXPECT_EQ(handler->loadDone(), c.loads == 1);
    handler.reset();
    // A load of this pass must have ended before the next capture begins, or its lines could be
    // counted for the next case.
    await(manager->waitForRunningLoad());
  }
}

TEST_F(SessionHandlingTest, TheNavigationAfterTheRefreshKeepsTheCalendarThisHandlingOpenedUnlessTheStackChanged) {
  struct Case {
    const char* name;
    bool stackChangesBeforeTheRefresh;
    int builtCalendars;
  };
  const Case cases[] = {
      {"the calendar still alone on the stack", false, 1},
      {"a page opened over it meanwhile", true, 2},
  };
  signIn();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The hooks below hold this local by reference. The handler is therefore reset at the end of
    // the pass, before the list goes out of scope.
    QList<shell::RouteObject> stack;
    sessionHooks().replaceRootStack = [&](const shell::RouteObject& route) {
      stack = {route};
      routes << route;
    };
    // When this answers true, the page already there is kept and replaceRootStack is not called
    // again.
    sessionHooks().rootStackHoldsOnly = [&](const shell::RouteObject& route) {
      return stack.size() == 1 && stack.first() == route;
    };
    routes.clear();
    LogCapture logs;
    install();
    ASSERT_EQ(routes.size(), 1);
    // install() has already opened the calendar, and the refresh cannot go on before the event
    // loop runs, so the page lands exactly between the two navigations.
    if (c.stackChangesBeforeTheRefresh) stack << shell::PatientsRoute();
    ASSERT_TRUE(runUntil([&] { return handler->loadDone(); }));
    ASSERT_TRUE(settle());
    EXPECT_EQ(count(logs, QStringLiteral("🧭 Navigating to Praxis CalendarRoute")), 2);
    // The navigation is logged twice in both cases, but built differently. With the calendar
    // alone, the second one finds it in place and one route is recorded; with the patients page on
    // top the stack holds two entries, the check fails and the calendar is set a second time.
    EXPECT_EQ(routes.size(), c.builtCalendars);
    for (const shell::RouteObject& route : routes) EXPECT_EQ(route, shell::MainScaffold({shell::CalendarRoute()}));
    handler.reset();
    await(manager->waitForRunningLoad());
  }
}

// An open invitation page holds back the navigation alone; the one-time work and the load run as
// usual, hence one load and no route.
TEST_F(SessionHandlingTest, TheInvitationPageStaysOpen) {
  top = QString::fromLatin1(shell::InviteAcceptedRoute::kName);
  LogCapture logs;
  install();
  signIn();
  ASSERT_TRUE(runUntil([&] { return handler->loadDone(); }));
  ASSERT_TRUE(settle());
  EXPECT_TRUE(routes.isEmpty());
  EXPECT_TRUE(logs.contains(QStringLiteral("🛑 InviteAcceptedRoute aktiv — Auto-Navigation unterdrückt.")));
  EXPECT_EQ(count(logs, kLoadStarted), 1);
}

TEST_F(SessionHandlingTest, ATokenRefreshEventOnlyLogs) {
  signIn();
  install();
  // The stored session's own handling first, with its navigations.
  ASSERT_TRUE(runUntil([&] { return handler->loadDone(); }));
  ASSERT_TRUE(settle());
  // The handler's own refresh and its navigations are over by now. Clearing the routes and
  // capturing from here on leaves just the effects of the refresh below.
  routes.clear();
  LogCapture logs;
  await(client.auth().refreshSession());
  tolvane::testing::drainEvents();
  EXPECT_TRUE(logs.contains(QStringLiteral("🔄 Auth state change: tokenRefreshed")));
  EXPECT_TRUE(logs.contains(QStringLiteral("⏭️ tokenRefreshed – skipping (handled at startup or irrelevant).")));
  EXPECT_FALSE(logs.contains(QStringLiteral("handle session")));
  EXPECT_TRUE(routes.isEmpty());
}

TEST_F(SessionHandlingTest, SignOutThenSignInOfTheSameUserLoadsAgain) {
  LogCapture logs;
  install();
  signIn();
  ASSERT_TRUE(runUntil([&] { return handler->loadDone(); }));
  ASSERT_TRUE(settle());

  await(client.auth().signOut(SignOutScope::Local));
  tolvane::testing::drainEvents();
  // All three marks have to go with the session. If the loaded user stayed, the same account
  // signing in again would look already loaded and get no second load.
  EXPECT_FALSE(handler->loadDone());
  EXPECT_FALSE(handler->lastHandledAccessToken().has_value());
  EXPECT_FALSE(handler->loadedUserId().has_value());

  signIn();
  ASSERT_TRUE(runUntil([&] { return count(logs, kLoadStarted) == 2 && handler->loadDone(); }));
  ASSERT_TRUE(settle());
  EXPECT_TRUE(handler->loadDone());
  EXPECT_FALSE(logs.contains(QStringLiteral("🧹 Anderer Zugang")));
}

// An answer of 401 ends the session, whereas a service that cannot be reached leaves it in place,
// as the offline case further down shows.
TEST_F(SessionHandlingTest, ARefusedRefreshSignsOutLocallyAndStops) {
  signIn();
  // The refresh token is no longer honoured.
  fx.addFault({QStringLiteral("^/auth/v1/token"), QStringLiteral("POST"), 0, 401, false, -1});
  LogCapture logs;
  install();
  ASSERT_TRUE(runUntil([&] { return !client.auth().hasSession(); }));
  ASSERT_TRUE(settle());
  EXPECT_TRUE(logs.contains(QStringLiteral("❌ Session refresh failed: ")));
  EXPECT_EQ(count(logs, kLoadStarted), 0);
}

// A device the practice signed out (lost, stolen) that comes online again:
// its refresh is refused as revoked, and the practice's data leave the
// device as for a sign-out request read from its row.
TEST_F(SessionHandlingTest, ADeviceThePracticeSignedOutClearsItsDataAtItsNextRefresh) {
  install();
  signIn();
  ASSERT_TRUE(runUntil([&] { return handler->loadDone(); }));
  ASSERT_TRUE(settle());
  ASSERT_GT(rowCount(QStringLiteral("office")), 0);
  // The device's heartbeat writes its row under this session.
  const QString access = client.auth().currentSession()->accessToken;
  // The token is that of the session after the handling has settled, since the handling refreshes
  // it. The row must belong to the session in use now, for the revocation below to hit this one.
  const backend::HttpResult beat =
      fx.request("POST", QStringLiteral("/rest/v1/office_device?on_conflict=device_key,office_id"),
                 jsonText(Json{{"office_id", office()}, {"user_uuid", toStd(fx.admin().userId)},
                               {"device_key", "dieses-geraet"}, {"platform", "Linux"}})
                     .toUtf8(),
                 access, {{"Prefer", "resolution=merge-duplicates,return=representation"}});
  ASSERT_EQ(beat.status, 201) << beat.body.toStdString();
  const qint64 device = beat.json()[0]["id"].get<qint64>();
  // An administrator on another device signs it out.
  const backend::HttpResult revoked =
      fx.request("POST", QStringLiteral("/functions/v1/revoke_device_session"),
                 jsonText(Json{{"device_id", toStd(QString::number(device))}}).toUtf8(), fx.signIn(fx.admin()));
  ASSERT_EQ(revoked.status, 200) << revoked.body.toStdString();
  ASSERT_EQ(revoked.json()["sessions_revoked"], true);

  LogCapture logs;
  // The caller gets the refusal as an exception, while the handler clears the data on its own in
  // the event loop. That is why the empty table is waited for afterwards.
  EXPECT_THROW(await(client.auth().refreshSession()), AuthException);
  EXPECT_TRUE(client.auth().sessionWasRevoked());
  ASSERT_TRUE(runUntil([&] { return rowCount(QStringLiteral("office")) == 0; }));
  EXPECT_FALSE(client.auth().hasSession());
  EXPECT_EQ(count(logs, QStringLiteral("🔒 Fernabmeldung angefordert — Gerät wird abgemeldet.")), 1);
}

// A member the practice removed: each of the member's devices learns it at
// its next contact, signs out, forgets the practice key, empties its local
// copy and says why on the login page.
TEST_F(SessionHandlingTest, ADeviceOfARemovedMemberClearsItsDataAndKeyAtItsNextRefreshAndSaysWhy) {
  // The file backend in a temporary folder keeps this test away from the key storage of the
  // machine, and the folder vanishes with its keys at the end.
  QTemporaryDir keyFolder;
  SecureKeyStore::Options options;
  options.folder = keyFolder.path();
  options.configFile = keyFolder.filePath(QStringLiteral("none.conf"));
  options.backend = SecureKeyStore::Backend::File;
  SecureKeyStore store(options);
  // The client belongs to the fixture, hence the empty deleter.
  auto keys = std::make_shared<PracticeKeyService>(std::shared_ptr<BackendClient>(&client, [](BackendClient*) {}), store);
  locator.registerSingleton<PracticeKeyService>(keys);
  logoutHooks().showLoginPage = [this] { return host.get(); };
  // An account of its own, because the administrator of the fixture is needed later to remove it.
  const backend::PracticeAccount member = fx.backend().createUser(
      office(), QStringLiteral("mitglied@praxis.test"), QStringLiteral("passwort-m-123"), QStringLiteral("admin"));
  install();
  await(client.auth().signInWithPassword(member.email, member.password));
  ASSERT_TRUE(runUntil([&] { return handler->loadDone(); }));
  ASSERT_TRUE(settle());
  ASSERT_GT(rowCount(QStringLiteral("office")), 0);
  // The key must be present both in the service and in the store before the removal; otherwise its
  // absence at the end would prove nothing.
  await(keys->ensure(1));
  ASSERT_TRUE(keys->holdsPracticeKey());
  ASSERT_TRUE(store.read(QString::fromLatin1(PracticeKeyService::kEntry)).has_value());

  // An administrator on another device removes the member from the practice.
  const backend::HttpResult removed =
      fx.request("POST", QStringLiteral("/functions/v1/delete_office_user"),
                 jsonText(Json{{"user_id", member.profileId}}).toUtf8(), fx.signIn(fx.admin()));
  ASSERT_EQ(removed.status, 200) << removed.body.toStdString();

  // Messages shown while signing in would spoil the exact comparison below, which expects the
  // reason for the sign-out and nothing else.
  toasts->infos.clear();
  EXPECT_THROW(await(client.auth().refreshSession()), AuthException);
  EXPECT_TRUE(client.auth().sessionWasRevoked());
  ASSERT_TRUE(runUntil([&] { return rowCount(QStringLiteral("office")) == 0 && !toasts->infos.isEmpty(); }));
  EXPECT_FALSE(client.auth().hasSession());
  EXPECT_FALSE(keys->holdsPracticeKey());
  EXPECT_FALSE(store.read(QString::fromLatin1(PracticeKeyService::kEntry)).has_value());
  EXPECT_EQ(toasts->infos, QStringList{QString::fromUtf8(kRemoteSignOutDoneText)});
  // TearDown empties the session hooks but not these, and the one set here captures the fixture.
  logoutHooks() = LogoutHooks{};
  // The cipher's key is shared by the whole process. The tests' common key is put back so that
  // later tests do not run with what this one left behind.
  FieldCipher::install(::tolvane::testing::kTestKey);
}

TEST_F(SessionHandlingTest, AnOfflineRefreshIsSkippedAndTheLoadStillStarts) {
  signIn();
  // The auth service cannot be reached; the data service can.
  fx.addFault({QStringLiteral("^/auth/v1/token"), QStringLiteral("POST"), 0, 0, true, -1});
  LogCapture logs;
  install();
  // A lost session ends the wait too, so a wrong sign-out fails at the check below instead of
  // using up the whole time limit.
  ASSERT_TRUE(runUntil([&] { return handler->loadDone() || !client.auth().hasSession(); }));
  ASSERT_TRUE(settle());
  EXPECT_TRUE(logs.contains(QStringLiteral("📴 Session refresh übersprungen (offline): ")));
  EXPECT_TRUE(client.auth().hasSession());
  EXPECT_EQ(count(logs, kLoadStarted), 1);
}

TEST_F(SessionHandlingTest, AnExpiredLinkErrorShowsTheWarning) {
  install();
  struct Case {
    AuthException error;
    bool warns;
  };
  // The error's code makes the difference: the first two belong to a refused link, while wrong
  // credentials are an ordinary error and bring no warning, although the handler receives them the
  // same way.
  const Case cases[] = {
      {AuthException(QStringLiteral("Email link is invalid or has expired"), 403, QStringLiteral("otp_expired")), true},
      {AuthException(QStringLiteral("access denied"), 403, QStringLiteral("access_denied")), true},
      {AuthException(QStringLiteral("invalid credentials"), 400, QStringLiteral("invalid_credentials")), false},
  };
  for (const Case& c : cases) {
    toasts->warnings.clear();
    LogCapture logs;
    handler->onAuthError(std::make_exception_ptr(c.error));
    // A refused link is logged as a refusal, anything else as an error.
    EXPECT_EQ(logs.contains(QStringLiteral("⚠️ Login-Link abgelehnt: ")), c.warns) << c.error.code().toStdString();
    EXPECT_EQ(logs.contains(QStringLiteral("❌ Auth state change error: ")), !c.warns) << c.error.code().toStdString();
    EXPECT_EQ(toasts->warnings, c.warns ? QStringList{kExpiredLinkWarning} : QStringList{}) << c.error.code().toStdString();
  }
  // Without a root navigator there is nobody to show it to.
  sessionHooks().currentContext = [] { return nullptr; };
  toasts->warnings.clear();
  // The same error that brought the warning above, so the missing context is the only difference.
  handler->onAuthError(std::make_exception_ptr(cases[0].error));
  EXPECT_TRUE(toasts->warnings.isEmpty());
}

TEST_F(SessionHandlingTest, AnExpiredLoginLinkReachesTheWarningThroughTheAuthStream) {
  install();
  LogCapture logs;
  // The callback carries its error in the URL's fragment. The call itself returns normally and the
  // error arrives through the auth stream, which is the path under test here.
  await(client.auth().handleLoginCallback(
      QUrl(QString::fromLatin1(AuthClient::kLoginCallbackUrl) + QStringLiteral("#error=access_denied&error_code=otp_expired"
                          "&error_description=Email+link+is+invalid+or+has+expired"))));
  ASSERT_TRUE(runUntil([&] { return !toasts->warnings.isEmpty(); }));
  EXPECT_EQ(toasts->warnings, QStringList{kExpiredLinkWarning});
  // Handled once, as a refusal: no listener of the stream reports it again.
  const QStringList lines = logs.lines();
  // The lines go on with the error's text, so they are matched by their beginning; count() would
  // need the full line.
  auto starting = [&](const QString& prefix) {
    return std::count_if(lines.cbegin(), lines.cend(),
                         [&](const QString& line) { return line.startsWith(prefix); });
  };
  EXPECT_EQ(starting(QStringLiteral("⚠️ Login-Link abgelehnt: ")), 1);
  EXPECT_EQ(starting(QStringLiteral("❌")), 0) << lines.join(u'\n').toStdString();
}

TEST_F(SessionHandlingTest, PasswordRecoveryOpensTheSetPasswordPage) {
  install();
  signIn();
  // The sign-in handling navigates a second time after its refresh; wait for
  // its load so that navigation cannot land after the recovery page.
  ASSERT_TRUE(runUntil([&] { return handler->loadDone(); }));
  ASSERT_TRUE(settle());
  routes.clear();
  // Offers the session already in use once more, this time as a password recovery. User and tokens
  // are unchanged, so the kind of event alone leads to the other page.
  client.auth().acceptSession(client.auth().currentSession()->toJson(), AuthChangeEvent::PasswordRecovery);
  ASSERT_TRUE(runUntil([&] { return !routes.isEmpty(); }));
  EXPECT_EQ(routes.last().name, QStringLiteral("SetPasswordRoute"));
}

}  // namespace
}  // namespace tolvane::access
