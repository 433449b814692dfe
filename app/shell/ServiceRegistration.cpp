#include "shell/ServiceRegistration.h"

#include "core/Log.h"
#include "core/OwnedCoroutine.h"
#include "core/SecureKeyStore.h"
#include "core/ServiceLocator.h"
#include "data/client/BackendClient.h"
#include "data/readmodels/AppointmentReadModel.h"
#include "data/readmodels/ConsentFeeds.h"
#include "data/readmodels/InvoiceReadModel.h"
#include "data/readmodels/PatientReadModels.h"
#include "data/readmodels/PrescriptionReadModel.h"
#include "data/repositories/DataServices.h"
#include "data/repositories/StreamCombiner.h"
#include "data/services/AuditActorService.h"
#include "data/services/PracticeKeyService.h"
#include "data/services/PracticeQrSessionWatch.h"
#include "data/services/PublicConfigService.h"
#include "data/services/UsageEvents.h"
#include "data/sync/ConnectivityWatch.h"
#include "data/repositories/DataWindowState.h"
#include "data/sync/DataWindow.h"
#include "data/sync/SyncManager.h"
#include "shell/ErrorReporting.h"
#include "shell/routing/Navigator.h"
#include "shell/scaffold/RecordNavigation.h"
#include "ui/ActiveViewTracker.h"
#include "ui/address/AddressService.h"
#include "ui/ScreenSeams.h"
#include "ui/feedback/Toast.h"
#include "data/sync/SyncProgress.h"
#include "db/OpenDatabase.h"
#include "db/SyncStateStore.h"
#include "db/TableDaos.h"
#include "shell/PreferenceStore.h"
#include "shell/ProcessState.h"
#include "shell/page/AreaLinks.h"
#include "shell/version/AppVersionService.h"
#include "ui/ErrorReporter.h"
#include "ui/KitServices.h"

#include <QPointer>

#include <algorithm>
#include <utility>

namespace tolvane::shell {

QString registrationKindName(RegistrationKind kind) {
  switch (kind) {
    case RegistrationKind::Singleton: return QStringLiteral("singleton");
    case RegistrationKind::LazySingleton: return QStringLiteral("lazy singleton");
    case RegistrationKind::LazySingletonWithDispose: return QStringLiteral("lazy singleton with dispose");
    case RegistrationKind::Factory: return QStringLiteral("factory");
    case RegistrationKind::Entries: return QStringLiteral("entries");
  }
  return {};
}

namespace {

PrescriptionFieldCheckFn& installedPrescriptionFieldCheck() {
  static PrescriptionFieldCheckFn check;
  return check;
}

using Register = std::function<void(ServiceLocator&, const RegistrationContext&)>;

// The gate of the last registration's whole-list read: it gives true once
// the calendar's first view has been shown.
std::weak_ptr<StreamController<bool>>& lastWholeReadGate() {
  static std::weak_ptr<StreamController<bool>> gate;
  return gate;
}

// Until the calendar's first view has been shown a list waits a frame's
// time after its inputs instead of the usual quiet time: at start each input
// comes once, and the first frame waits for the lists. The usual window comes
// back when that view is shown or when the services go; a window that was not
// the usual one (an initial load's) is neither replaced nor put back.
class StartupDebounceWindow {
 public:
  StartupDebounceWindow() : previous_(StreamCombiner::debounceWindow()) {
    active_ = previous_ == StreamCombiner::kDefaultDebounceWindow;
    if (active_) StreamCombiner::setDebounceWindow(StreamCombiner::kSingleDebounceWindow);
  }
  ~StartupDebounceWindow() { end(); }
  StartupDebounceWindow(const StartupDebounceWindow&) = delete;
  StartupDebounceWindow& operator=(const StartupDebounceWindow&) = delete;
  void end() {
    if (!std::exchange(active_, false)) return;
    const auto now = StreamCombiner::debounceWindow();
    if (now == StreamCombiner::kSingleDebounceWindow) StreamCombiner::setDebounceWindow(previous_);
    // A load that began meanwhile would put the short window back as it
    // ends: it puts the usual one back instead.
    else if (now == StreamCombiner::kLoadDebounceWindow) StreamCombiner::putBackAfterLoad(previous_);
  }

 private:
  std::chrono::milliseconds previous_;
  bool active_ = false;
};

template <class T>
RegistrationStep step(int number, RegistrationKind kind, Register registerIn) {
  return registrationStepFor<T>(number, kind, std::move(registerIn));
}

std::shared_ptr<BackendClient> client(ServiceLocator& locator) { return locator.get<BackendClient>(); }

// The calendar opens on the week of today, or of the next weekday on a
// weekend: that week comes first, the rest after the first frame.
std::pair<DateTime, DateTime> firstCalendarDays() {
  const DateTime now = DateTime::now().toLocal();
  DateTime day = DateTime::local(now.year(), now.month(), now.day());
  if (day.weekday() > 5) day = day.addDays(8 - day.weekday());
  const DateTime monday = day.addDays(1 - day.weekday());
  return {monday, monday.addDays(7)};
}

using WholeReadGate = std::shared_ptr<std::shared_ptr<StreamController<bool>>>;
using QuickLists = std::shared_ptr<std::shared_ptr<StartupDebounceWindow>>;

// What the appointment repository reads from: the first view's week first,
// the rest once that view has been shown.
AppointmentRepository::Sources appointmentSources(ServiceLocator& l, const RegistrationContext& c,
                                                  const WholeReadGate& wholeRead, const QuickLists& quickLists) {
  AppointmentRepository::Sources sources;
  sources.firstViewReadAhead = c.firstViewReadAhead;
  sources.dataWindowStart = [] { return dataWindowStart(); };
  sources.firstViewDays = []() -> std::optional<std::pair<DateTime, DateTime>> { return firstCalendarDays(); };
  // The quick window ends with the first view, or with the repository.
  sources.wholeReadStarted = [gate = *wholeRead, quick = std::exchange(*quickLists, nullptr)] {
    if (quick) quick->end();
    if (gate) gate->add(true);
  };
  sources.prescriptionFieldCheck = installedPrescriptionFieldCheck();
  // The repository holds the entity repository by reference as well.
  sources.heldEmailAppointmentIds = [entities = l.get<EntityRepository>().get()] {
    return AppointmentRepository::watchHeldAppointmentIds(*entities);
  };
  // Which patients' consents are current and which blocks they signed:
  // one pipeline over the local tables, held by the repository's sources.
  connectConsentFeeds(sources, std::make_shared<ConsentFeedHub>([database = l.get<db::AppDatabase>().get()] {
    return ConsentFeedSources::of(*database);
  }));
  return sources;
}

// The client, the error reporter, the preferences and what the local database
// needs before it opens (0 to 5).
void addStartSteps(QList<RegistrationStep>& steps) {
  using K = RegistrationKind;
  // 0: before step 1.
  steps << step<BackendClient>(0, K::Singleton, [](ServiceLocator& l, const RegistrationContext& c) {
    if (!c.backend) throw std::logic_error("service registration without a backend client");
    l.registerSingleton<BackendClient>(c.backend);
    ui::installedKitServices().backend = c.backend;  // the kit's stored pictures
  });
  steps << step<ui::ErrorReporter>(0, K::Singleton, [](ServiceLocator& l, const RegistrationContext& c) {
    if (!c.errorReporter) return;
    l.registerSingleton<ui::ErrorReporter>(c.errorReporter);
    ui::installErrorReporter(c.errorReporter);  // the kit's (launch, error toasts)
  });
  steps.back().isRegistered = [](const ServiceLocator&) { return true; };  // optional entry
  steps << step<PreferenceStore>(0, K::Singleton, [](ServiceLocator& l, const RegistrationContext& c) {
    l.registerSingleton<PreferenceStore>(c.preferenceFile.isEmpty() ? std::make_shared<PreferenceStore>()
                                                                    : std::make_shared<PreferenceStore>(c.preferenceFile));
  });

  steps << step<ui::ToastService>(1, K::Singleton, [](ServiceLocator& l, const RegistrationContext&) {
    auto toasts = std::make_shared<ui::AppToastService>();
    l.registerSingleton<ui::ToastService>(toasts);
    ui::installedKitServices().toasts = toasts;
  });
  steps << step<AppVersionService>(2, K::Singleton, [](ServiceLocator& l, const RegistrationContext&) {
    l.registerSingleton<AppVersionService>(std::make_shared<AppVersionService>(client(l).get()));
  });
  steps << step<SecureKeyStore>(3, K::Singleton, [](ServiceLocator& l, const RegistrationContext& c) {
    auto store = c.keyStore ? c.keyStore
                            : std::shared_ptr<SecureKeyStore>(&SecureKeyStore::instance(), [](SecureKeyStore*) {});
    l.registerSingleton<SecureKeyStore>(store);
  });
  steps << step<DataImportMonitor>(4, K::Singleton, [](ServiceLocator& l, const RegistrationContext&) {
    DataImportMonitor::Options options;
    options.refreshInterval = std::chrono::seconds(20);
    options.staleLimit = std::chrono::minutes(10);
    l.registerSingleton<DataImportMonitor>(std::make_shared<DataImportMonitor>(client(l).get(), options));
  });
  steps << step<db::AppDatabase>(5, K::Entries, [](ServiceLocator& l, const RegistrationContext& c) {
    if (c.openDatabase) {
      c.openDatabase(l, c);
    } else {
      openLocalDatabaseStep(l, c);
    }
  });
}

// The repositories and the services they read through (6 to 26).
void addRepositorySteps(QList<RegistrationStep>& steps) {
  using K = RegistrationKind;
  // The large tables are read whole only after the calendar's first frame
  // (the appointment repository opens this once its first view is shown).
  auto wholeRead = std::make_shared<std::shared_ptr<StreamController<bool>>>();
  auto quickLists = std::make_shared<std::shared_ptr<StartupDebounceWindow>>();
  steps << step<EntityRepository>(6, K::Entries, [wholeRead, quickLists](ServiceLocator& l, const RegistrationContext&) {
    *quickLists = std::make_shared<StartupDebounceWindow>();
    registerRepositories(l);
    l.get<EntityRepository>()->setDataWindowStart([] { return dataWindowStart(); });
    *wholeRead = std::make_shared<StreamController<bool>>(Replay::Latest);
    lastWholeReadGate() = *wholeRead;
    l.get<EntityRepository>()->holdTablesUntil(
        {QStringLiteral("appointment"), QStringLiteral("prescription"), QStringLiteral("patient")},
        (*wholeRead)->stream());
  });
  steps << step<StreamCombiner>(7, K::Singleton, [](ServiceLocator& l, const RegistrationContext&) {
    StreamCombiner::Collaborators collaborators;
    collaborators.dataWindowYears = [] { return dataWindowYears().value_or(0); };
    l.registerSingleton<StreamCombiner>(std::make_shared<StreamCombiner>(collaborators));
  });
  // 8 FirstUnlockRecorder, 9 AccessSessionService: accounts area.
  steps << step<AuditActorService>(10, K::Singleton, [](ServiceLocator& l, const RegistrationContext&) {
    l.registerSingleton<AuditActorService>(std::make_shared<AuditActorService>(*client(l)));
  });
  // 11 AuditService: change history.
  steps << step<OfficeService>(12, K::Singleton, [](ServiceLocator& l, const RegistrationContext&) {
    registerOfficeService(l);
  });
  steps << step<PublicConfigService>(13, K::LazySingleton, [](ServiceLocator& l, const RegistrationContext&) {
    l.registerLazySingleton<PublicConfigService>([&l] { return std::make_shared<PublicConfigService>(*client(l)); });
  });
  steps << step<TrackingService>(14, K::LazySingleton, [](ServiceLocator& l, const RegistrationContext&) {
    l.registerLazySingleton<TrackingService>(
        [&l] { return std::make_shared<TrackingService>(QPointer<BackendClient>(client(l).get())); });
  });
  // 15 SmallBusinessCheckService … 20 PatientMediaService: their areas.
  steps << step<PatientRepository>(21, K::Singleton, [](ServiceLocator& l, const RegistrationContext&) {
    l.registerSingleton<PatientRepository>(
        std::make_shared<PatientRepository>(*l.get<EntityRepository>(), *l.get<StreamCombiner>()));
  });
  steps << step<TherapistRepository>(22, K::Singleton, [](ServiceLocator& l, const RegistrationContext&) {
    l.registerSingleton<TherapistRepository>(
        std::make_shared<TherapistRepository>(*l.get<EntityRepository>(), *l.get<JoinTableRepository>(),
                                              *l.get<ChildTableRepository>(), *l.get<StreamCombiner>(),
                                              *l.get<db::TherapistDao>()),
        [](TherapistRepository& r) { r.resetStreams(); });
  });
  // 23 UserAccountService: accounts area. 24 AbsenceService: calendar area.
  steps << step<AppointmentRepository>(25, K::Singleton, [wholeRead, quickLists](ServiceLocator& l,
                                                                                const RegistrationContext& c) {
    // The grid's settings read ahead from this file go to the first calendar.
    if (c.firstViewReadAhead && !l.isRegistered<FirstGridSettingsAhead>() &&
        c.firstViewReadAhead->path() == l.get<db::AppDatabase>()->database().path())
      l.registerSingleton<FirstGridSettingsAhead>(
          std::make_shared<FirstGridSettingsAhead>(c.firstViewReadAhead->takeGridSettings()));
    AppointmentRepository::Sources sources = appointmentSources(l, c, wholeRead, quickLists);
    l.registerSingleton<AppointmentRepository>(std::make_shared<AppointmentRepository>(
        *l.get<EntityRepository>(), *l.get<JoinTableRepository>(), *l.get<StreamCombiner>(),
        *l.get<db::AppointmentDao>(), *l.get<db::PrescriptionDao>(), sources));
  });
  steps << step<PrescriptionRepository>(26, K::Singleton, [](ServiceLocator& l, const RegistrationContext&) {
    l.registerSingleton<PrescriptionRepository>(std::make_shared<PrescriptionRepository>(
        *l.get<EntityRepository>(), *l.get<JoinTableRepository>(), *l.get<StreamCombiner>(),
        *l.get<db::PrescriptionDao>(), *l.get<db::AppointmentDao>()));
  });
  steps << step<InvoiceReadModel>(26, K::Singleton, [](ServiceLocator& l, const RegistrationContext&) {
    l.registerSingleton<InvoiceReadModel>(std::make_shared<InvoiceReadModel>(
        *l.get<EntityRepository>(), *l.get<ChildTableRepository>(), *l.get<StreamCombiner>()));
  });
}

// Connectivity, addresses, the practice channel, syncing and the kit's
// trackers (54 to 86).
void addDeviceSteps(QList<RegistrationStep>& steps) {
  using K = RegistrationKind;
  // 27 BankTransactionService … 53 AppointmentWishService: their areas.
  steps << step<ConnectivityService>(54, K::Singleton, [](ServiceLocator& l, const RegistrationContext&) {
    auto probe = std::make_shared<BackendConnectivityProbe>(client(l).get());
    auto connectivity = std::make_shared<ConnectivityService>(probe);
    l.registerSingleton<ConnectivityService>(connectivity);
    ui::installedKitServices().connectivity = connectivity;  // error toasts are not reported offline
  });
  // 55 AppointmentFinderService: its area.
  // Each address form gets its own streams: a new instance per look-up.
  steps << step<ui::AddressService>(56, K::Factory, [](ServiceLocator& l, const RegistrationContext&) {
    l.registerFactory<ui::AddressService>([&l] {
      return std::make_shared<ui::AddressService>(ui::functionInvoker(client(l)->functions()));
    });
  });
  // 57 … 74 DeviceSessionService: their areas.
  steps << step<PracticeQrChannel>(75, K::LazySingleton, [](ServiceLocator& l, const RegistrationContext&) {
    l.registerLazySingleton<PracticeQrChannel>([&l] {
      std::weak_ptr<OfficeService> office = l.get<OfficeService>();
      return std::make_shared<PracticeQrChannel>(QPointer<BackendClient>(client(l).get()),
                                                 [office]() -> std::optional<qint64> {
                                                   auto service = office.lock();
                                                   if (!service || !service->currentOffice()) return std::nullopt;
                                                   return service->currentOfficeId();
                                                 });
    });
  });
  // 76 PatientDocumentStorage: patient records. 77 PermissionService: accounts area.
  steps << step<db::SyncStateRepository>(78, K::Singleton, [](ServiceLocator& l, const RegistrationContext&) {
    l.registerSingleton<db::SyncStateRepository>(std::make_shared<db::SyncStateRepository>(*l.get<db::SyncStateDao>()));
  });
  steps << step<SyncProgressNotifier>(79, K::Singleton, [](ServiceLocator& l, const RegistrationContext&) {
    auto notifier = std::make_shared<SyncProgressNotifier>();
    l.registerSingleton<SyncProgressNotifier>(notifier);
    ui::installedKitServices().syncProgress = notifier;
  });
  steps << step<PracticeKeyService>(80, K::Singleton, [](ServiceLocator& l, const RegistrationContext&) {
    l.registerSingleton<PracticeKeyService>(std::make_shared<PracticeKeyService>(client(l), *l.get<SecureKeyStore>()));
  });
  steps << step<SyncManager>(80, K::Singleton, [](ServiceLocator& l, const RegistrationContext&) {
    auto manager = std::make_shared<SyncManager>(l);
    // Its texts are masked before they are attached to the report.
    manager->setErrorEventSink([&l](const SyncFailureEvent& event) {
      if (l.isRegistered<ui::ErrorReporter>()) reportSyncFailure(*l.get<ui::ErrorReporter>(), event);
    });
    l.registerSingleton<SyncManager>(manager);
  });
  // 81 PatientAttentionService: patient records. 82 the data-window
  // watcher: session start. 83 DashboardCache: statistics.
  steps << step<SalutationService>(84, K::LazySingleton, [](ServiceLocator& l, const RegistrationContext&) {
    l.registerLazySingleton<SalutationService>([] { return std::make_shared<SalutationService>(); });
  });
  // 85 SignatureVerificationService: questionnaires.
  steps << step<ui::ActiveViewTracker>(86, K::Singleton, [](ServiceLocator& l, const RegistrationContext&) {
    ui::registerActiveViewTracker(l);
    // The breadcrumb trail's registrations leave pages through the root
    // navigator, as it is when they act.
    l.registerSingleton<ui::ScreenRouter>(rootScreenRouter());
    // The kit's section headers read tab requests from the one pending
    // area link of the process; the locator does not own it (a deleter that
    // does nothing, so that the kit's weak reference can see it).
    l.registerSingleton<ui::TabRequestSource>(
        std::shared_ptr<ui::TabRequestSource>(&pendingAreaLink(), [](ui::TabRequestSource*) {}));
    ui::KitServices& kit = ui::installedKitServices();
    kit.viewTracker = l.get<ui::ActiveViewTracker>();
    kit.router = l.get<ui::ScreenRouter>();
    kit.tabRequests = l.get<ui::TabRequestSource>();
  });
}

QList<RegistrationStep> buildSteps() {
  QList<RegistrationStep> steps;
  addStartSteps(steps);
  addRepositorySteps(steps);
  addDeviceSteps(steps);
  return steps;
}

}  // namespace

namespace {
QList<RegistrationStep>& stepTable() {
  static QList<RegistrationStep> steps = buildSteps();
  return steps;
}
}  // namespace

const QList<RegistrationStep>& registrationSteps() { return stepTable(); }

void setPrescriptionFieldCheck(PrescriptionFieldCheckFn check) {
  installedPrescriptionFieldCheck() = std::move(check);
}

void addAreaRegistrationSteps(const QList<RegistrationStep>& steps) {
  QList<RegistrationStep>& table = stepTable();
  for (const RegistrationStep& added : steps) {
    const bool present = std::any_of(table.cbegin(), table.cend(),
                                     [&](const RegistrationStep& s) { return s.type == added.type; });
    if (present) continue;
    const auto after = std::find_if(table.begin(), table.end(),
                                    [&](const RegistrationStep& s) { return s.step > added.step; });
    table.insert(after, added);
  }
}

void openLocalDatabaseStep(ServiceLocator& locator, const RegistrationContext& context) {
  auto store = locator.get<SecureKeyStore>();
  // The practice key of the last sign-in (the device's own key before any):
  // the sign-in asks the backend for the practice's key before the load.
  PracticeKeyService::installStartKey(*store);
  db::OpenDatabaseOptions options;
  options.location = context.databaseLocation;
  auto database = db::openLocalDatabase(locator, options);
  // The reader answers at once, so the window is in force when this returns.
  std::weak_ptr<db::AppDatabase> weak = database;
  auto applying = applyDataWindowSetting(ownedCoroutine([weak]() -> QCoro::Task<std::optional<int>> {
    auto db = weak.lock();
    co_return db ? db::readDataWindowYears(*db) : std::nullopt;
  }));
  Q_UNUSED(applying);
}

std::shared_ptr<FirstViewReadAhead> beginFirstViewReadAhead(SecureKeyStore& store,
                                                            const db::DatabaseLocation& location) {
  const QString path = db::existingDatabasePath(location);
  if (path.isEmpty() || store.readLegacyDatabaseKey()) return nullptr;
  // The local rows are read as they are stored (the file's own key opens
  // them; no field cipher): nothing is installed here that step 5 would
  // install again while the rows are read.
  return FirstViewReadAhead::begin(path, store.appKey(), firstCalendarDays(), [](db::Connection& c) {
    // As step 5 applies the setting of the file.
    return dataWindowCutoff(db::readDataWindowYears(c).value_or(kDefaultDataWindowYears), DateTime::now());
  });
}

QCoro::Task<void> firstCalendarViewShown(std::chrono::milliseconds limit) {
  const std::shared_ptr<StreamController<bool>> gate = lastWholeReadGate().lock();
  if (!gate) co_return;
  // Once opened the gate gives its value to every later listener; a gate
  // whose services went never opens, and the limit ends that wait.
  auto opened = firstValue(gate->stream(), limit);
  co_await std::move(opened);
}

QCoro::Task<void> initServiceLocator(ServiceLocator& locator, RegistrationContext context) {
  for (const RegistrationStep& s : registrationSteps()) s.registerIn(locator, context);
  // Every entry above is created synchronously; an entry created
  // asynchronously would be awaited here.
  co_return;
}

}  // namespace tolvane::shell
