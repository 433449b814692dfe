#include "calendar/CalendarRegistration.h"

#include "access/Logout.h"
#include "absences/AbsencesRegistration.h"
#include "calendar/CalendarScreen.h"
#include "calendar/views/CalendarBody.h"
#include "calendar/CalendarTherapistSelection.h"
#include "calendar/DayPlanPdfService.h"
#include "core/ServiceLocator.h"
#include "shell/PreferenceStore.h"
#include "shell/ServiceRegistration.h"

namespace tolvane {

namespace {

void registerTherapistSelection(ServiceLocator& locator) {
  locator.registerLazySingleton<CalendarTherapistSelection>([&locator] {
    return std::make_shared<CalendarTherapistSelection>(*locator.get<shell::PreferenceStore>());
  });
}

void registerDayPlanPdfService(ServiceLocator& locator) {
  locator.registerLazySingleton<DayPlanPdfService>(
      [&locator] { return std::make_shared<DayPlanPdfService>(DayPlanPdfService::sourcesFrom(locator)); });
}

template <class T>
shell::RegistrationStep stepOf(int number, shell::RegistrationKind kind, void (*registerIn)(ServiceLocator&)) {
  return shell::registrationStepFor<T>(
      number, kind, [registerIn](ServiceLocator& l, const shell::RegistrationContext&) { registerIn(l); });
}

}  // namespace

void registerCalendarServices(ServiceLocator& locator) {
  registerSchedulingServices(locator);
  registerTherapistSelection(locator);
  registerDayPlanPdfService(locator);
}

void clearCalendarFilterOnSignOut(ServiceLocator& locator) {
  if (locator.isRegistered<CalendarTherapistSelection>())
    locator.get<CalendarTherapistSelection>()->clearSelectedTherapistIds();
}

void installCalendarRegistrations() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  ServiceLocator& locator = ServiceLocator::instance();
  // The shared services first: their steps and their clean-up come before the calendar's own.
  installSchedulingRegistrations();
  using K = shell::RegistrationKind;
  shell::addAreaRegistrationSteps({stepOf<CalendarTherapistSelection>(71, K::LazySingleton, &registerTherapistSelection),
                                   stepOf<DayPlanPdfService>(71, K::LazySingleton, &registerDayPlanPdfService)});
  access::addCleanupStepBody(QStringLiteral("Kalender-Filter"), &clearCalendarFilterOnSignOut);
  registerCalendarPages(locator);
  registerCalendarBodyViews();
}

}  // namespace tolvane
