#pragma once
// The payments area's entries of the start-up: the bank transaction service
// (matching writes over the entity repository) and the bank link service
// (the backend's bank functions, the bank's form opened in the desktop's
// browser).

namespace tolvane {
class ServiceLocator;
}

namespace tolvane::payments {

// Both services over the registered EntityRepository and BackendClient.
void registerBankTransactionService(ServiceLocator& locator);
void registerBankAccountService(ServiceLocator& locator);

// Puts the area's entries into the registration table; once per run.
void installPaymentsRegistrations();

}  // namespace tolvane::payments
