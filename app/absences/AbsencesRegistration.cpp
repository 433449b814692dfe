/*
 * Registers the absence and holiday services and hooks the calendar's event rebuilding to the
 * appointment repository, either directly through registerSchedulingServices or as the offers of
 * absencesArea, whose clean-up resets the calendar values at sign-out.
 */
#include "absences/AbsencesRegistration.h"

#include "access/Logout.h"
#include "core/ServiceLocator.h"
#include "data/readmodels/AppointmentReadModel.h"
#include "absences/AbsenceService.h"
#include "calendarevents/CalendarNotifiers.h"
#include "absences/HolidayService.h"
#include "shell/AreaRegistration.h"

namespace tolvane {

namespace {

void registerHolidaysAndEvents(ServiceLocator& locator) {
  locator.registerSingleton<HolidayService>(std::make_shared<HolidayService>());
  // A store that is already registered is kept, together with its values.
  if (!locator.isRegistered<CalendarNotifiers>()) registerCalendarNotifiers(locator);
  // The hook needs a repository that is already registered; one registered later gets none from
  // this call.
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

// "Kalender-Zwischenablage" at sign-out: the calendar-wide values back to
// their start values.
void clearCalendarValuesOnSignOut(ServiceLocator& locator) {
  // Asks isCreated and not isRegistered, because fetching a store that is made on first use would
  // build it just to reset it.
  if (locator.isCreated<CalendarNotifiers>()) locator.get<CalendarNotifiers>()->reset();
}

}  // namespace

void registerSchedulingServices(ServiceLocator& locator) {
  registerAbsenceService(locator);
  registerHolidaysAndEvents(locator);
}

shell::AreaRegistration absencesArea() {
  using K = shell::RegistrationKind;
  return {QStringLiteral("absences"),
          {shell::serviceOffer<AbsenceService>(24, K::Singleton, &registerAbsenceService),
           shell::serviceOffer<HolidayService>(52, K::Entries, &registerHolidaysAndEvents),
           access::cleanupOffer("Kalender-Zwischenablage", &clearCalendarValuesOnSignOut)}};
}

}  // namespace tolvane
