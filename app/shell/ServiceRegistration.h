#pragma once
// The service registration of the start-up: one table of steps in their
// fixed order (step number, type, kind, what registers it). Areas that land
// later add their entry at its step number; steps whose service does not
// exist yet are listed as comments in ServiceRegistration.cpp, not faked.
// Step 0 holds what every later step relies on: the backend client (the
// global instance), the error-report client when there is one, and the
// local preference store.
//
// UI thread only.

#include "core/ServiceLocator.h"
#include "db/DatabaseFile.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace tolvane {
class BackendClient;
class FirstViewReadAhead;
struct Prescription;
struct PrescriptionFieldCheck;
class SecureKeyStore;
class ServiceLocator;
namespace ui {
class ErrorReporter;
}
}  // namespace tolvane

namespace tolvane::shell {

enum class RegistrationKind { Singleton, LazySingleton, LazySingletonWithDispose, Factory, Entries };
QString registrationKindName(RegistrationKind kind);

// What the registrations are given from outside the locator.
struct RegistrationContext {
  std::shared_ptr<BackendClient> backend;  // required
  // Registered at step 0 when set, so it survives the retry's reset.
  std::shared_ptr<ui::ErrorReporter> errorReporter;
  // Unset: the process-wide SecureKeyStore::instance().
  std::shared_ptr<SecureKeyStore> keyStore;
  // Where the local database lives (the application data folder when empty).
  db::DatabaseLocation databaseLocation;
  // Unset: PreferenceStore::defaultFile().
  QString preferenceFile;
  // Test seam: replaces the opening of the local database (step 5).
  std::function<void(ServiceLocator&, const RegistrationContext&)> openDatabase;
  // The calendar's first view as the start read it ahead (see
  // beginFirstViewReadAhead); the appointment repository takes it.
  std::shared_ptr<FirstViewReadAhead> firstViewReadAhead;
};

struct RegistrationStep {
  int step = 0;
  QString type;  // the type the entry is looked up by (ServiceLocator::typeName)
  RegistrationKind kind = RegistrationKind::Singleton;
  std::function<void(ServiceLocator&, const RegistrationContext&)> registerIn;
  // Whether the entry is in the locator (for Entries: its main entry).
  std::function<bool(const ServiceLocator&)> isRegistered;
};

// The step of type T: named by the locator's type name, registered when
// the locator holds a T.
template <class T>
RegistrationStep registrationStepFor(int number, RegistrationKind kind,
                                     std::function<void(ServiceLocator&, const RegistrationContext&)> registerIn) {
  return RegistrationStep{number, QString::fromStdString(ServiceLocator::typeName(typeid(T))), kind,
                          std::move(registerIn),
                          [](const ServiceLocator& locator) { return locator.isRegistered<T>(); }};
}

// The steps in registration order.
const QList<RegistrationStep>& registrationSteps();

// Entries of the areas above the shell, which this table cannot name: each
// goes in at its step number, after the entries already there with that
// number. An entry whose type is already in the table is not added twice.
// Called by the application before the registration runs.
void addAreaRegistrationSteps(const QList<RegistrationStep>& steps);

// The completeness check the appointment read model (step 25) gives each
// prescription; the appointments area installs it before the registration
// runs. Without one the appointments show no missing prescription fields.
void setPrescriptionFieldCheck(std::function<PrescriptionFieldCheck(const Prescription&, bool gkvEnabled)> check);

// Runs every step in order, then waits for the entries that are created
// asynchronously. The first failing step ends the run with its error; the
// entries registered until then stay in the locator.
QCoro::Task<void> initServiceLocator(ServiceLocator& locator, RegistrationContext context);

// The real opening of step 5 (key store, ciphers, file, data window).
void openLocalDatabaseStep(ServiceLocator& locator, const RegistrationContext& context);

// Begins reading the calendar's first view from the local file as the last
// run left it, for the appointment repository of step 25: the file, its key
// and the data window as step 5 takes them, the days the calendar opens on. Nothing (no read) where there is no file
// yet or step 5 would first bring it to the app key.
std::shared_ptr<FirstViewReadAhead> beginFirstViewReadAhead(SecureKeyStore& store,
                                                            const db::DatabaseLocation& location);

// Done once the calendar's first view of the last registration has been
// shown (after the events of its frame) or could not be read: the moment the
// large tables' whole lists open. At once when no registration ran; after
// `limit` at the latest (a registration whose services went never opens it).
QCoro::Task<void> firstCalendarViewShown(std::chrono::milliseconds limit);

}  // namespace tolvane::shell
