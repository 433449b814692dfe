#include "calendar/CalendarRegistration.h"

#include "access/Logout.h"
#include "absences/AbsencesRegistration.h"
#include "calendar/CalendarQuickView.h"
#include "calendar/CalendarScreen.h"
#include "calendar/views/CalendarBody.h"
#include "calendar/views/CalendarTimeGridView.h"
#include "calendar/CalendarTherapistSelection.h"
#include "calendar/DayPlanPdfService.h"
#include "core/ServiceLocator.h"
#include "shell/PreferenceStore.h"
#include "shell/AreaRegistration.h"
#include "shell/routing/RoutePages.h"
#include "shell/scaffold/ScaffoldServices.h"

namespace tolvane {
namespace {

// Registers the page of `CalendarRoute`.
void registerCalendarPages(ServiceLocator& locator) {
  shell::registerRoutePage(QString::fromLatin1(shell::CalendarRoute::kName), [&locator](const shell::RoutePageRequest& r) {
    return new CalendarScreen(locator, r.parent);
  });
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

// The calendar's clean-up at sign-out: "Kalender-Filter" removes the stored
// therapist selection ("Kalender-Zwischenablage" comes with the shared
// services).
void clearCalendarFilterOnSignOut(ServiceLocator& locator) {
  if (locator.isRegistered<CalendarTherapistSelection>())
    locator.get<CalendarTherapistSelection>()->clearSelectedTherapistIds();
}

}  // namespace

void registerCalendarServices(ServiceLocator& locator) {
  registerSchedulingServices(locator);
  registerTherapistSelection(locator);
  registerDayPlanPdfService(locator);
}

shell::AreaRegistration calendarArea() {
  using K = shell::RegistrationKind;
  using shell::OfferKind;
  return {QStringLiteral("calendar"),
          {// The shared services first: their steps and their clean-up come before the calendar's own.
           shell::areaOffer(absencesArea()),
           shell::serviceOffer<CalendarTherapistSelection>(71, K::LazySingleton, &registerTherapistSelection),
           shell::serviceOffer<DayPlanPdfService>(71, K::LazySingleton, &registerDayPlanPdfService),
           access::cleanupOffer("Kalender-Filter", &clearCalendarFilterOnSignOut),
           shell::offer(OfferKind::Page, "calendar", [] { registerCalendarPages(ServiceLocator::instance()); }),
           shell::offer(OfferKind::Hook, "calendar body views", &registerCalendarBodyViews),
           // The main scaffold closes the open quick view when the user
           // changes section or opens a page on top.
           shell::offer(OfferKind::Hook, "selected appointment",
                        [] { shell::setSelectedAppointmentClearer(&CalendarQuickView::closeOpenQuickView); })}};
}

bool calendarHasPaintedTiles() { return CalendarDayCanvas::hasPaintedTiles(); }

}  // namespace tolvane
