#include "access/AccessRegistration.h"

#include "access/AccessSessionService.h"
#include "access/PermissionService.h"
#include "access/ScaffoldAccess.h"
#include "access/login/SignInPages.h"
#include "access/session/SessionRegistration.h"
#include "core/ServiceLocator.h"
#include "data/services/AuditActorService.h"
#include "shell/ProcessState.h"
#include "shell/ServiceRegistration.h"

namespace tolvane::access {

namespace {

template <class T>
shell::RegistrationStep entry(int number, shell::RegistrationKind kind,
                              std::function<void(ServiceLocator&, const shell::RegistrationContext&)> registerIn) {
  return shell::registrationStepFor<T>(number, kind, std::move(registerIn));
}

}  // namespace

void installAccessRegistrations() {
  using K = shell::RegistrationKind;
  QList<shell::RegistrationStep> steps;
  // 8 FirstUnlockRecorder comes with the lock gate.
  steps << entry<AccessSessionService>(9, K::Singleton, [](ServiceLocator& l, const shell::RegistrationContext&) {
    auto service = std::make_shared<AccessSessionService>(AccessSessionService::sourcesFrom(l));
    // The acting-person headers are registered after this step: looked up at each value.
    ServiceLocator* locator = &l;
    service->followWithAuditActor([locator]() -> AuditActorService* {
      return locator->isRegistered<AuditActorService>() ? locator->get<AuditActorService>().get() : nullptr;
    });
    std::weak_ptr<AccessSessionService> weak = service;
    shell::setDeviceLockedProbe([weak] {
      auto s = weak.lock();
      return s && s->current().locked;
    });
    l.registerSingleton<AccessSessionService>(service);
    // The main scaffold reads the acting person through its seam; the
    // source goes with the service.
    shell::setScaffoldAccessSource(new AccessScaffoldSource(l, service.get()));
  });
  steps << entry<PermissionService>(77, K::LazySingletonWithDispose,
                                    [](ServiceLocator& l, const shell::RegistrationContext&) {
                                      l.registerLazySingleton<PermissionService>(
                                          [&l] { return std::make_shared<PermissionService>(l); },
                                          [](PermissionService& p) { p.dispose(); });
                                    });
  shell::addAreaRegistrationSteps(steps);
  installSessionRegistrations();
  registerSignInPages();
}

}  // namespace tolvane::access
