#include "absences/AbsencesRegistration.h"

#include "access/Logout.h"
#include "core/ServiceLocator.h"
#include "data/readmodels/AppointmentReadModel.h"
#include "absences/AbsenceService.h"
#include "calendarevents/CalendarNotifiers.h"
#include "absences/HolidayService.h"
#include "shell/ServiceRegistration.h"

namespace tolvane {

namespace {

void registerHolidaysAndEvents(ServiceLocator& locator) {
  locator.registerSingleton<HolidayService>(std::make_shared<HolidayService>());
  if (!locator.isRegistered<CalendarNotifiers>()) registerCalendarNotifiers(locator);
  if (locator.isRegistered<AppointmentRepository>()) {
    ServiceLocator* l = &locator;
    locator.get<AppointmentRepository>()->setCalendarRebuild(
        [l](const AppointmentItems& items, const FocusWindow& window) {
          if (l->isRegistered<CalendarNotifiers>()) l->get<CalendarNotifiers>()->eventRebuild.rebuild(items, window);
        });
  }
}

void registerAbsenceService(ServiceLocator& locator) {
  locator.registerSingleton<AbsenceService>(std::make_shared<AbsenceService>(AbsenceService::sourcesFrom(locator)));
}

template <class T>
shell::RegistrationStep entry(int number, shell::RegistrationKind kind, void (*registerIn)(ServiceLocator&)) {
  return shell::registrationStepFor<T>(
      number, kind, [registerIn](ServiceLocator& l, const shell::RegistrationContext&) { registerIn(l); });
}

}  // namespace

void registerSchedulingServices(ServiceLocator& locator) {
  registerAbsenceService(locator);
  registerHolidaysAndEvents(locator);
}

void clearCalendarValuesOnSignOut(ServiceLocator& locator) {
  if (locator.isCreated<CalendarNotifiers>()) locator.get<CalendarNotifiers>()->reset();
}

void installSchedulingRegistrations() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  using K = shell::RegistrationKind;
  shell::addAreaRegistrationSteps({entry<AbsenceService>(24, K::Singleton, &registerAbsenceService),
                                   entry<HolidayService>(52, K::Entries, &registerHolidaysAndEvents)});
  access::addCleanupStepBody(QStringLiteral("Kalender-Zwischenablage"), &clearCalendarValuesOnSignOut);
}

}  // namespace tolvane
