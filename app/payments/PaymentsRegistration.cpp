#include "payments/PaymentsRegistration.h"

#include "core/ServiceLocator.h"
#include "data/client/BackendClient.h"
#include "data/repositories/DataServices.h"
#include "data/services/BankAccountService.h"
#include "shell/ServiceRegistration.h"

#include <QDesktopServices>

namespace tolvane::payments {

void registerBankTransactionService(ServiceLocator& locator) {
  locator.registerSingleton<BankTransactionService>(
      std::make_shared<BankTransactionService>(*locator.get<EntityRepository>()));
}

void registerBankAccountService(ServiceLocator& locator) {
  QPointer<BackendClient> client(locator.get<BackendClient>().get());
  locator.registerSingleton<BankAccountService>(std::make_shared<BankAccountService>(
      client, BankAccountService::CallFunction{}, [](const QUrl& url) { return QDesktopServices::openUrl(url); }));
}

void installPaymentsRegistrations() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  using K = shell::RegistrationKind;
  shell::addAreaRegistrationSteps(
      {shell::registrationStepFor<BankTransactionService>(
           27, K::Singleton, [](ServiceLocator& l, const shell::RegistrationContext&) { registerBankTransactionService(l); }),
       shell::registrationStepFor<BankAccountService>(
           28, K::Singleton, [](ServiceLocator& l, const shell::RegistrationContext&) { registerBankAccountService(l); })});
}

}  // namespace tolvane::payments
