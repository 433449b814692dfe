#include "calendar/CalendarRegistration.h"

#include "access/Logout.h"
#include "calendar/AbsenceService.h"
#include "calendar/CalendarNotifiers.h"
#include "calendar/CalendarScreen.h"
#include "calendar/views/CalendarBody.h"
#include "calendar/CalendarTherapistSelection.h"
#include "calendar/DayPlanPdfService.h"
#include "calendar/HolidayService.h"
#include "core/ServiceLocator.h"
#include "data/readmodels/AppointmentReadModel.h"
#include "shell/PreferenceStore.h"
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
shell::RegistrationStep entry(int number, shell::RegistrationKind kind, void (*registerIn)(ServiceLocator&)) {
  return shell::registrationStepFor<T>(
      number, kind, [registerIn](ServiceLocator& l, const shell::RegistrationContext&) { registerIn(l); });
}

}  // namespace

void registerCalendarServices(ServiceLocator& locator) {
  registerAbsenceService(locator);
  registerHolidaysAndEvents(locator);
  registerTherapistSelection(locator);
  registerDayPlanPdfService(locator);
}

void clearCalendarValuesOnSignOut(ServiceLocator& locator) {
  if (locator.isCreated<CalendarNotifiers>()) locator.get<CalendarNotifiers>()->reset();
}

void clearCalendarFilterOnSignOut(ServiceLocator& locator) {
  if (locator.isRegistered<CalendarTherapistSelection>())
    locator.get<CalendarTherapistSelection>()->clearSelectedTherapistIds();
}

void installCalendarRegistrations() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  using K = shell::RegistrationKind;
  shell::addAreaRegistrationSteps({entry<AbsenceService>(24, K::Singleton, &registerAbsenceService),
                                   entry<HolidayService>(52, K::Entries, &registerHolidaysAndEvents),
                                   entry<CalendarTherapistSelection>(71, K::LazySingleton, &registerTherapistSelection),
                                   entry<DayPlanPdfService>(71, K::LazySingleton, &registerDayPlanPdfService)});
  access::addCleanupStepBody(QStringLiteral("Kalender-Zwischenablage"), &clearCalendarValuesOnSignOut);
  access::addCleanupStepBody(QStringLiteral("Kalender-Filter"), &clearCalendarFilterOnSignOut);
  registerCalendarPages();
  registerCalendarBodyViews();
}

}  // namespace tolvane
