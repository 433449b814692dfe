// The first working day of a new practice, end to end in process: the real
// start-up with every area's registrations, the main window offscreen, the
// local backend on a loopback port, the real navigator, pages and view
// models. Each step waits on the screens and the streams with an upper
// bound that only ends a hung test.

#include "first_day_fixture.h"

#include "../../app/data/tests/RepositoryFixture.h"

#include "AreaRegistrations.h"
#include "MainWindow.h"
#include "access/session/SessionFrame.h"
#include "calendar/CalendarPage.h"
#include "calendar/CalendarScreen.h"
#include "core/SecureKeyStore.h"
#include "core/ServiceLocator.h"
#include "data/client/BackendClient.h"
#include "db/DatabaseFile.h"
#include "onboarding/OnboardingFlags.h"
#include "shell/PreferenceStore.h"
#include "shell/ProcessState.h"
#include "shell/StartupSequence.h"
#include "shell/routing/Navigator.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QCoroTask>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tolvane {
namespace {

using testing::kTestKey;
using testing::runUntil;

// Each step's upper bound, only to end a hung test.
constexpr int kStepLimitMs = 30000;

class FirstDay : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folders.isValid());
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "HOME"}) {
      const QString path = folders.filePath(QString::fromLatin1(name));
      QDir().mkpath(path);
      qputenv(name, path.toUtf8());
    }
    qputenv("TOLVANE_APP_KEY", kTestKey.toUtf8());
    db::clearDatabaseResetForTesting();
    practice = testing::seedFirstDayPractice(fx, false);
    // This device has accepted the current privacy text: the first-start
    // wizard is the onboarding's own test.
    shell::PreferenceStore().setText(QString::fromLatin1(onboarding::kPrivacyAcceptedKey),
                                     QString::fromLatin1(onboarding::kPrivacyVersion));

    SecureKeyStore::Options store;
    store.folder = folders.filePath(QStringLiteral("secure"));
    store.configFile = folders.filePath(QStringLiteral("tolvane.conf"));
    store.backend = SecureKeyStore::Backend::File;
    keyStore = std::make_unique<SecureKeyStore>(store);

    host::installAreaRegistrations();
    shell::StartupOptions options;
    options.environment = QProcessEnvironment();
    options.environment.insert(QStringLiteral("TOLVANE_BACKEND_URL"), fx.baseUrl());
    options.environment.insert(QStringLiteral("TOLVANE_BACKEND_KEY"), fx.anonKey());
    options.environment.insert(QStringLiteral("TOLVANE_APP_KEY"), kTestKey);
    options.settingsFile = store.configFile;
    options.keyStore = keyStore.get();
    options.databaseLocation.supportFolder = folders.filePath(QStringLiteral("support"));
    options.databaseLocation.workingFolder = folders.filePath(QStringLiteral("work"));
    options.setUpWindow = false;
    options.registerUrlProtocol = false;
    shell::StartupHooks hooks;
    hooks.applyTheme = [] { ui::applyTheme(*qApp); };
    hooks.installSessionHandling = [](ServiceLocator& locator) { access::startSessionHandling(locator); };
    startup = std::make_unique<shell::Startup>(window, hooks, options);
    running.emplace(startup->run());
    ASSERT_TRUE(runUntil([&] { return running->isReady(); }, kStepLimitMs)) << "the start-up did not end";
    ASSERT_EQ(startup->outcome(), shell::Startup::Outcome::Running) << startup->failureText().toStdString();
    window.resize(1280, 720);
    window.show();
  }

  void TearDown() override {
    window.putOnScreen(nullptr);
    ServiceLocator::instance().reset();
    if (startup) startup->shutdown();
    qunsetenv("TOLVANE_APP_KEY");
  }

  shell::Navigator* navigator() const { return shell::appRouter().navigator(); }
  QString topRoute() const {
    const shell::Navigator* n = navigator();
    return n && n->topRoute() ? n->topRoute()->name : QString();
  }
  CalendarScreen* calendarScreen() const { return window.findChild<CalendarScreen*>(); }

  // Signs the administrator in as the login page does, and waits for the calendar.
  void signIn() {
    auto client = ServiceLocator::instance().get<BackendClient>();
    bool done = false;
    auto signingIn = [](std::shared_ptr<BackendClient> c, QString email, QString password,
                        bool* finished) -> QCoro::Task<void> {
      co_await c->auth().signInWithPassword(email, password);
      *finished = true;
    }(client, fx.admin().email, fx.admin().password, &done);
    ASSERT_TRUE(runUntil([&] { return done; }, kStepLimitMs)) << "step 1: the sign-in did not end";
  }

  QTemporaryDir folders;
  backend::LocalBackendFixture fx;
  testing::FirstDayPractice practice;
  std::unique_ptr<SecureKeyStore> keyStore;
  host::MainWindow window;
  std::unique_ptr<shell::Startup> startup;
  std::optional<QCoro::Task<void>> running;
};

TEST_F(FirstDay, Step1TheSignedInPracticeSeesItsTherapistsWeek) {
  signIn();
  // The main scaffold holds the areas; the calendar is its first.
  ASSERT_TRUE(runUntil([&] { return calendarScreen() && calendarScreen()->isVisible(); }, kStepLimitMs))
      << "step 1: the calendar is not the screen after sign-in (top route: " << topRoute().toStdString() << ")";
  EXPECT_EQ(topRoute(), QStringLiteral("MainScaffold"));
  // The page is looked up each time: the scaffold may build its area anew
  // while the first load arrives.
  auto shownTherapists = [&] {
    CalendarScreen* screen = calendarScreen();
    return screen ? screen->model().state().selectedTherapists : QList<Therapist>();
  };
  ASSERT_TRUE(runUntil([&] { return !shownTherapists().isEmpty(); }, kStepLimitMs))
      << "step 1: the calendar shows no therapist";
  ASSERT_EQ(shownTherapists().size(), 1);
  EXPECT_EQ(shownTherapists().first().id, practice.therapistId);
  EXPECT_EQ(calendarScreen()->model().state().selectedViewMode, CalendarViewMode::week);
  // No first-start wizard over the calendar of a practice with a therapist.
  for (const QWidget* page : window.findChildren<QWidget*>(QStringLiteral("OnboardingPage")))
    EXPECT_FALSE(page->isVisible()) << "step 1: the first-start wizard shows over the calendar";
}

}  // namespace
}  // namespace tolvane
