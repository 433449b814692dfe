/*
 * Describes to the start-up what the access area contributes: services with their step numbers,
 * pages, and the lock-gate hook. accessArea() only builds the list; the work happens when the
 * callbacks in it run. Many callbacks look services up in the locator at the moment of use,
 * because a service may be registered later than the code that needs it. The session service is
 * the centre: the lock gate, the profile page, the device-locked probe and the scaffold source all
 * read from it.
 */
#include "access/AccessRegistration.h"

#include "access/AccessSessionService.h"
#include "access/PermissionService.h"
#include "access/ScaffoldAccess.h"
#include "access/device/DeviceSessionService.h"
#include "access/lock/FirstUnlockRecorder.h"
#include "access/lock/LockGate.h"
#include "access/pin/UnlockPinService.h"
#include "access/profile/ProfilePage.h"
#include "access/login/SignInPages.h"
#include "access/session/SessionRegistration.h"
#include "core/ServiceLocator.h"
#include "data/client/BackendClient.h"
#include "data/services/AuditActorService.h"
#include "shell/ProcessState.h"
#include "access/Logout.h"
#include "shell/AreaRegistration.h"
#include "shell/routing/RoutePages.h"
#include "shell/scaffold/MainScaffold.h"
#include "ui/ErrorReporter.h"
#include "access/lock/LockKey.h"
#include "shell/AppRoot.h"
#include "shell/PreferenceStore.h"
#include "core/SecureKeyStore.h"
#include "shell/StartupSettings.h"

namespace tolvane::access {
namespace {

// The shell's lock-gate layer over the locator's access session (none
// without one), with the root key handler beside it for the same shell;
// once.
void installLockGate() {
  // The flag guards only the installation; the builder set below may still run for more than one
  // shell.
  static bool installed = false;
  if (installed) return;
  installed = true;
  shell::setShellLayer(shell::ShellLayer::LockGate, [](QWidget* parent) -> QWidget* {
    // The lookup happens when the layer is built, not when the hook is installed, so a session
    // registered in between is found.
    ServiceLocator& locator = ServiceLocator::instance();
    if (!locator.isRegistered<AccessSessionService>()) return nullptr;
    // Outside the gate (it goes with the shell), so that it sees the keys
    // while the layer is shown.
    installGlobalShortcutHandler(parent);
    // Stays null without a PreferenceStore, and the gate is then built with a null attempt store.
    std::shared_ptr<LockAttemptStore> store;
    if (locator.isRegistered<shell::PreferenceStore>()) {
      std::shared_ptr<shell::PreferenceStore> preferences = locator.get<shell::PreferenceStore>();
      // LockAttemptStore is built on a reference to the preferences. The deleter therefore holds
      // their shared pointer, so that they outlive the store: the store is deleted first, and the
      // pointer is released with the deleter.
      store = std::shared_ptr<LockAttemptStore>(new LockAttemptStore(*preferences),
                                                [preferences](LockAttemptStore* s) { delete s; });
    }
    return new LockGate(*locator.get<AccessSessionService>(), std::move(store), {}, parent);
  });
}

// Registers the page of ProfileRoute in the page registry.
void registerProfilePage(ServiceLocator& locator) {
  // The checks and lookups inside run for each page request, so registering the page needs no
  // session yet.
  shell::registerRoutePage(QString::fromLatin1(shell::ProfileRoute::kName), [&locator](const shell::RoutePageRequest& r) -> QWidget* {
    // Without a session there is nothing to hand to ProfilePage, so a placeholder page takes its
    // place.
    if (!locator.isRegistered<AccessSessionService>()) return new shell::NotBuiltPage(QStringLiteral("ProfileRoute"), r.parent, false);
    const QString rating = shell::settingValue(QProcessEnvironment::systemEnvironment(),
                                               SecureKeyStore::defaultConfigFile(), QStringLiteral("rating_url"));
    return new ProfilePage(locator, locator.get<AccessSessionService>(), {}, rating, r.parent);
  });
}

// The main page after a sign-in starts the device session, so that every
// signed-in device reports itself and follows a remote sign-out.
void startDeviceSessionWithTheMainPage() {
  // Builds the plain main page. Being static, it can be used by the lambda below without a capture
  // and lives on after this function returns.
  static const shell::RoutePageBuilder scaffoldPage = shell::mainScaffoldPageBuilder();
  shell::registerRoutePage(QString::fromLatin1(shell::MainScaffold::kName), [](const shell::RoutePageRequest& r) {
    QWidget* page = scaffoldPage(r);
    ServiceLocator& locator = ServiceLocator::instance();
    // The service is a lazy singleton, so the get() below creates it if nothing asked for it
    // before. Without a registration the page is returned all the same.
    if (locator.isRegistered<DeviceSessionService>()) {
      auto starting = locator.get<DeviceSessionService>()->start();
      Q_UNUSED(starting);  // runs on by itself and never fails
    }
    return page;
  });
}

}  // namespace

// Running the offer only hands the body to addCleanupStepBody under the step's name; it does not
// call the body. The name is copied into a QString, so the caller's character pointer need not
// live until the offer runs. The closure passes on a copy of the body and keeps its own.
shell::AreaOffer cleanupOffer(const char* stepName, std::function<void(ServiceLocator&)> body) {
  return shell::offer(shell::OfferKind::Cleanup, stepName,
                      [name = QString::fromUtf8(stepName), body = std::move(body)] { addCleanupStepBody(name, body); });
}

// Nothing is registered by calling this. The page callbacks keep a reference to the process-wide
// locator, not to a local object.
shell::AreaRegistration accessArea() {
  ServiceLocator& locator = ServiceLocator::instance();
  using K = shell::RegistrationKind;
  using shell::OfferKind;
  // The entries do not stand in step order (8, 9, 77, 73, 74); the number given with each service
  // is its step.
  return {QStringLiteral("access"),
          {shell::serviceOffer<FirstUnlockRecorder>(
               8, K::Singleton, [](ServiceLocator& l, const shell::RegistrationContext&) {
             FirstUnlockRecorder::Options options;
             ServiceLocator* locator = &l;
             // The reporter is looked up when an error occurs, so it may be registered after this
             // step. An error that comes while there is none is dropped.
             options.report = [locator](std::exception_ptr error) {
               if (locator->isRegistered<ui::ErrorReporter>())
                 locator->get<ui::ErrorReporter>()->captureCaughtException(error, {});
             };
             // The backend client is fetched right here, so it must be registered before this
             // step.
             l.registerSingleton<FirstUnlockRecorder>(
                 std::make_shared<FirstUnlockRecorder>(l.get<BackendClient>(), std::move(options)));
           }),
           shell::serviceOffer<AccessSessionService>(
               9, K::Singleton, [](ServiceLocator& l, const shell::RegistrationContext&) {
             // sourcesFrom fetches the table access objects and the backend client at once, and
             // the constructor already subscribes and applies the current session. All of them
             // must therefore be registered before this step.
             auto service = std::make_shared<AccessSessionService>(AccessSessionService::sourcesFrom(l));
             // The acting-person headers are registered after this step: looked up at each value.
             ServiceLocator* locator = &l;
             service->followWithAuditActor([locator]() -> AuditActorService* {
               return locator->isRegistered<AuditActorService>() ? locator->get<AuditActorService>().get() : nullptr;
             });
             // The probe must not keep the service alive, so it holds a weak pointer; once the
             // service is gone it answers "not locked".
             std::weak_ptr<AccessSessionService> weak = service;
             shell::setDeviceLockedProbe([weak] {
               auto s = weak.lock();
               return s && s->current().locked;
             });
             // From here the locator owns the service. The probe has only a weak pointer and the
             // scaffold source a raw one, so without this entry the service would end with this
             // lambda.
             l.registerSingleton<AccessSessionService>(service);
             // The main scaffold reads the acting person through its seam; the
             // source goes with the service.
             shell::setScaffoldAccessSource(new AccessScaffoldSource(l, service.get()));
           }),
           shell::serviceOffer<PermissionService>(77, K::LazySingletonWithDispose,
                                             [](ServiceLocator& l, const shell::RegistrationContext&) {
                                               // The first function builds the service on demand,
                                               // the second is its disposer. Capturing l by
                                               // reference binds the locator itself and not the
                                               // parameter, so the capture stays valid after this
                                               // step returns.
                                               l.registerLazySingleton<PermissionService>(
                                                   [&l] { return std::make_shared<PermissionService>(l); },
                                                   [](PermissionService& p) { p.dispose(); });
                                             }),
           shell::serviceOffer<UnlockPinService>(
               73, K::LazySingleton, [](ServiceLocator& l, const shell::RegistrationContext&) {
             // The QPointer does not own the client and turns null when the client is destroyed,
             // so the PIN service does not extend the client's life.
             l.registerLazySingleton<UnlockPinService>(
                 [&l] { return std::make_shared<UnlockPinService>(QPointer<BackendClient>(l.get<BackendClient>().get())); });
           }),
           shell::serviceOffer<DeviceSessionService>(
               74, K::LazySingleton, [](ServiceLocator& l, const shell::RegistrationContext&) {
             // Only the factory is stored at this step; the main page's builder above is one place
             // that asks for the service.
             l.registerLazySingleton<DeviceSessionService>([&l] { return std::make_shared<DeviceSessionService>(l); });
           }),
           shell::areaOffer(sessionArea()),
           shell::offer(OfferKind::Page, "sign-in", [&locator] { registerSignInPages(locator); }),
           shell::offer(OfferKind::Page, "profile", [&locator] { registerProfilePage(locator); }),
           shell::offer(OfferKind::Page, "main scaffold starting the device session",
                        &startDeviceSessionWithTheMainPage),
           shell::offer(OfferKind::Hook, "lock gate", &installLockGate)}};
}

}  // namespace tolvane::access
