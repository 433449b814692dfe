// The service registration against the order of the system's steps, on a
// real database file and the local backend in-process.

#include "shell/ServiceRegistration.h"

#include "ShellTestSupport.h"

#include "core/SecureKeyStore.h"
#include "core/ServiceLocator.h"
#include "data/client/BackendClient.h"
#include "data/repositories/StreamCombiner.h"
#include "data/services/PublicConfigService.h"
#include "data/services/UsageEvents.h"
#include "data/sync/ConnectivityWatch.h"
#include "data/sync/SyncManager.h"
#include "data/sync/SyncProgress.h"
#include "data/readmodels/AppointmentReadModel.h"
#include "db/DatabaseFile.h"
#include "server/LocalBackendFixture.h"
#include "shell/PreferenceStore.h"
#include "shell/ProcessState.h"
#include "shell/page/AreaLinks.h"
#include "ui/ActiveViewTracker.h"
#include "ui/KitServices.h"
#include "ui/address/AddressService.h"
#include "ui/feedback/Toast.h"
#include "ui/page/PageTabs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

#include <optional>
#include <gtest/gtest.h>

namespace tolvane::shell {
namespace {

// A registration's surroundings: temporary folders, the local backend, a
// file key store and a database file of their own.
struct RegistrationRun {
  RegistrationRun() {
    db::clearDatabaseResetForTesting();
    SecureKeyStore::Options storeOptions;
    storeOptions.folder = xdg.path(QStringLiteral("secure"));
    storeOptions.configFile = xdg.path(QStringLiteral("tolvane.conf"));
    storeOptions.backend = SecureKeyStore::Backend::File;
    context.backend = std::make_shared<BackendClient>(BackendSettings{QUrl(fx.baseUrl()), fx.anonKey(), {}});
    context.keyStore = std::make_shared<SecureKeyStore>(storeOptions);
    context.databaseLocation.supportFolder = xdg.path(QStringLiteral("support"));
    context.databaseLocation.workingFolder = xdg.path(QStringLiteral("work"));
    context.preferenceFile = xdg.path(QStringLiteral("prefs.conf"));
  }
  testing::TemporaryXdg xdg;
  backend::LocalBackendFixture fx;
  RegistrationContext context;
};

TEST(ServiceRegistration, StepsFollowTheSystemsOrderAndAllRegister) {
  // Step number and entry type of every step built so far, in the order the
  // registration of the whole system gives them.
  const QList<QPair<int, QString>> expected = {
      {0, "tolvane::BackendClient"},
      {0, "tolvane::ui::ErrorReporter"},
      {0, "tolvane::shell::PreferenceStore"},
      {1, "tolvane::ui::ToastService"},
      {2, "tolvane::shell::AppVersionService"},
      {3, "tolvane::SecureKeyStore"},
      {4, "tolvane::DataImportMonitor"},
      {5, "tolvane::db::AppDatabase"},
      {6, "tolvane::EntityRepository"},
      {7, "tolvane::StreamCombiner"},
      {10, "tolvane::AuditActorService"},
      {12, "tolvane::OfficeService"},
      {13, "tolvane::PublicConfigService"},
      {14, "tolvane::TrackingService"},
      {21, "tolvane::PatientRepository"},
      {22, "tolvane::TherapistRepository"},
      {25, "tolvane::AppointmentRepository"},
      {26, "tolvane::PrescriptionRepository"},
      {26, "tolvane::InvoiceReadModel"},
      {54, "tolvane::ConnectivityService"},
      {56, "tolvane::ui::AddressService"},
      {75, "tolvane::PracticeQrChannel"},
      {78, "tolvane::db::SyncStateRepository"},
      {79, "tolvane::SyncProgressNotifier"},
      {80, "tolvane::PracticeKeyService"},
      {80, "tolvane::SyncManager"},
      {84, "tolvane::SalutationService"},
      {86, "tolvane::ui::ActiveViewTracker"},
  };
  QList<QPair<int, QString>> actual;
  int lastStep = -1;
  for (const RegistrationStep& s : registrationSteps()) {
    actual.append({s.step, s.type});
    EXPECT_GE(s.step, lastStep) << s.type.toStdString();
    lastStep = s.step;
  }
  EXPECT_EQ(actual, expected);

  RegistrationRun run;
  const RegistrationContext& context = run.context;
  ServiceLocator locator;
  testing::await(initServiceLocator(locator, context));
  for (const RegistrationStep& s : registrationSteps())
    EXPECT_TRUE(s.isRegistered(locator)) << s.step << " " << s.type.toStdString();
  // Lazy entries wait for their first look-up; the same instance follows.
  EXPECT_FALSE(locator.isCreated<PublicConfigService>());
  EXPECT_FALSE(locator.isCreated<SalutationService>());
  EXPECT_EQ(locator.get<TrackingService>(), locator.get<TrackingService>());
  // The address lookup is a factory: every view model its own streams.
  EXPECT_NE(locator.get<ui::AddressService>(), locator.get<ui::AddressService>());
  EXPECT_EQ(locator.get<PreferenceStore>()->filePath(), context.preferenceFile);
  // The kit's tab requests come from the process's one pending area link.
  EXPECT_EQ(locator.get<ui::TabRequestSource>().get(), &pendingAreaLink());
  // The kit sees what the registration registered, and nothing once the
  // locator has dropped it.
  EXPECT_EQ(ui::toastServiceOrNull(), locator.get<ui::ToastService>().get());
  EXPECT_EQ(ui::tabRequestSourceOrNull(), &pendingAreaLink());
  const ui::KitServices& kit = ui::installedKitServices();
  EXPECT_EQ(kit.connectivity.lock(), locator.get<ConnectivityService>());
  EXPECT_EQ(kit.syncProgress.lock(), locator.get<SyncProgressNotifier>());
  EXPECT_EQ(kit.viewTracker.lock(), locator.get<ui::ActiveViewTracker>());
  EXPECT_EQ(kit.backend.lock(), context.backend);

  // The retry's reset empties the locator and a second run fills it again.
  locator.reset();
  EXPECT_EQ(locator.registrationCount(), 0u);
  EXPECT_EQ(ui::toastServiceOrNull(), nullptr);
  EXPECT_EQ(ui::tabRequestSourceOrNull(), nullptr);
  testing::await(initServiceLocator(locator, context));
  EXPECT_TRUE(locator.isRegistered<SyncManager>());
  locator.reset();
}

TEST(ServiceRegistration, UntilTheCalendarsFirstViewIsShownListsWaitAFrameAndTheInitialLoadWaits) {
  using W = std::chrono::milliseconds;
  struct Case {
    const char* name;
    W windowBefore;  // the lists' quiet time when the registration runs
    bool waitForTheFirstView;
    W windowWhileShowing, windowAfterShown;
  };
  const Case cases[] = {
      {"the usual window", StreamCombiner::kDefaultDebounceWindow, true, StreamCombiner::kSingleDebounceWindow,
       StreamCombiner::kDefaultDebounceWindow},
      {"the services go before the first view is shown", StreamCombiner::kDefaultDebounceWindow, false,
       StreamCombiner::kSingleDebounceWindow, StreamCombiner::kDefaultDebounceWindow},
      {"an initial load's window", StreamCombiner::kLoadDebounceWindow, true, StreamCombiner::kLoadDebounceWindow,
       StreamCombiner::kLoadDebounceWindow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StreamCombiner::setDebounceWindow(c.windowBefore);
    {
      RegistrationRun run;
      ServiceLocator locator;
      testing::await(initServiceLocator(locator, run.context));
      EXPECT_EQ(StreamCombiner::debounceWindow(), c.windowWhileShowing);
      if (c.waitForTheFirstView) {
        // The first view is read beside the UI thread and shown after the
        // events of its frame: not yet when the registration returns.
        auto waiting = firstCalendarViewShown(std::chrono::minutes(5));
        EXPECT_FALSE(waiting.isReady());
        ASSERT_TRUE(testing::runUntil([&] { return waiting.isReady(); }));
        EXPECT_EQ(StreamCombiner::debounceWindow(), c.windowAfterShown);
      }
      locator.reset();
      EXPECT_EQ(StreamCombiner::debounceWindow(), c.windowAfterShown);
    }
    StreamCombiner::setDebounceWindow(StreamCombiner::kDefaultDebounceWindow);
  }
}

// The first load may begin while the lists wait a frame and end after the
// first view was shown: the usual window comes back after it, not the
// frame's (which then stayed for the whole session).
TEST(ServiceRegistration, ALoadThatBeganWhileTheListsWaitedAFramePutsTheUsualWindowBack) {
  StreamCombiner::setDebounceWindow(StreamCombiner::kDefaultDebounceWindow);
  {
    RegistrationRun run;
    ServiceLocator locator;
    testing::await(initServiceLocator(locator, run.context));
    ASSERT_EQ(StreamCombiner::debounceWindow(), StreamCombiner::kSingleDebounceWindow);
    std::optional<StreamCombiner::LoadDebounceScope> load;
    load.emplace();
    auto shown = firstCalendarViewShown(std::chrono::minutes(5));
    ASSERT_TRUE(testing::runUntil([&] { return shown.isReady(); }));
    EXPECT_EQ(StreamCombiner::debounceWindow(), StreamCombiner::kLoadDebounceWindow);
    load.reset();
    EXPECT_EQ(StreamCombiner::debounceWindow(), StreamCombiner::kDefaultDebounceWindow);
    locator.reset();
    EXPECT_EQ(StreamCombiner::debounceWindow(), StreamCombiner::kDefaultDebounceWindow);
  }
  StreamCombiner::setDebounceWindow(StreamCombiner::kDefaultDebounceWindow);
}

// A start whose local file is there reads the calendar's grid settings
// ahead with its first view; the registration hands them to the first
// calendar when the read ahead was made from the file it opened, and not
// otherwise.
TEST(ServiceRegistration, TheGridSettingsReadAheadFromTheOpenedFileGoToTheCalendar) {
  RegistrationRun run;
  {
    // The first start leaves the file behind.
    ServiceLocator locator;
    testing::await(initServiceLocator(locator, run.context));
    locator.reset();
  }
  struct Case {
    const char* name;
    bool otherFile;
    bool registered;
  };
  for (const Case& c : {Case{"the opened file", false, true}, Case{"another file", true, false}}) {
    SCOPED_TRACE(c.name);
    RegistrationContext context = run.context;
    db::DatabaseLocation aheadOf = context.databaseLocation;
    if (c.otherFile) {
      // A file of the same kind elsewhere: its read ahead is not this start's.
      aheadOf.supportFolder = run.xdg.path(QStringLiteral("other-support"));
      aheadOf.workingFolder = run.xdg.path(QStringLiteral("other-work"));
      QDir().mkpath(aheadOf.supportFolder);
      QDir().mkpath(aheadOf.workingFolder);
      // The same file, at the same place under the other folders.
      const QString existing = db::existingDatabasePath(context.databaseLocation);
      QString copy = existing;
      for (const auto& [from, to] : {std::pair{context.databaseLocation.supportFolder, aheadOf.supportFolder},
                                     std::pair{context.databaseLocation.workingFolder, aheadOf.workingFolder}})
        if (existing.startsWith(from + QLatin1Char('/'))) copy = to + existing.mid(from.size());
      ASSERT_NE(copy, existing);
      QDir().mkpath(QFileInfo(copy).path());
      ASSERT_TRUE(QFile::copy(existing, copy));
    }
    context.firstViewReadAhead = beginFirstViewReadAhead(*context.keyStore, aheadOf);
    ASSERT_NE(context.firstViewReadAhead, nullptr);
    QThreadPool::globalInstance()->waitForDone();  // the read ahead is over
    ServiceLocator locator;
    testing::await(initServiceLocator(locator, context));
    ASSERT_EQ(locator.isRegistered<FirstGridSettingsAhead>(), c.registered);
    if (c.registered) {
      const std::optional<FirstGridSettingsAhead::Values> taken =
          locator.get<FirstGridSettingsAhead>()->take(std::nullopt);
      EXPECT_TRUE(taken.has_value());
      EXPECT_FALSE(locator.get<FirstGridSettingsAhead>()->take(std::nullopt).has_value());  // once
    }
    locator.reset();
  }
}

}  // namespace
}  // namespace tolvane::shell
