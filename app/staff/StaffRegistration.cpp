/*
 * Describes the staff area to the start-up as a list of offers: the absence area, two page offers
 * and one lazily built PDF service. Running a page offer stores builder lambdas in the route
 * registry under the route's name. A builder runs later, once per page request, and draws the
 * page's data sources from the service locator at that moment. The locator therefore has to
 * outlive the registry entries.
 */
#include "staff/StaffRegistration.h"

#include "core/ServiceLocator.h"
#include "absences/AbsencesRegistration.h"
#include "shell/AreaRegistration.h"
#include "staff/TherapistDetailPage.h"
#include "staff/worktime/OwnWorkingTimePage.h"
#include "staff/worktime/TimesheetPdfService.h"
#include "shell/routing/RoutePages.h"
#include "staff/worktime/WorkingTimeView.h"
#include "staff/TherapistsPage.h"

namespace tolvane::staff {
namespace {

// Registers the page of OwnWorkingTimeRoute.
void registerOwnWorkingTimePage(ServiceLocator& locator) {
  // The builder keeps a reference to the locator, not a copy; staffArea passes the shared
  // instance, which is still there when a page is requested.
  shell::registerRoutePage(QString::fromLatin1(shell::OwnWorkingTimeRoute::kName),
                           [&locator](const shell::RoutePageRequest& r) -> QWidget* {
                             return new OwnWorkingTimePage(
                                 std::make_unique<WorkingTimeViewModel>(WorkingTimeViewModel::sourcesFrom(locator), std::nullopt,
                                                                    locator),
                                 r.parent);
                           });
}

// Registers the pages of TherapistsRoute and TherapistDetailRoute.
void registerTherapistPages(ServiceLocator& locator) {
  shell::registerRoutePage(QString::fromLatin1(shell::TherapistsRoute::kName), [&locator](const shell::RoutePageRequest& r) -> QWidget* {
    return new TherapistsPage(locator, TherapistsViewModel::sourcesFrom(locator), r.parent);
  });
  shell::registerRoutePage(QString::fromLatin1(shell::TherapistDetailRoute::kName),
                           [&locator](const shell::RoutePageRequest& r) -> QWidget* {
                             // A detail page can be opened without arguments: argsAs then gives
                             // null, and the page receives Args with their default values.
                             TherapistDetailPage::Args args;
                             if (const auto* a = r.route.argsAs<shell::TherapistDetailRouteArgs>()) {
                               args.therapist = a->therapist;
                               for (const auto& t : a->existingTherapists) args.existingTherapists << t;
                               args.initialTab = a->initialTab;
                             }
                             return new TherapistDetailPage(locator, TherapistDetailViewModel::sourcesFrom(locator), args,
                                                            r.parent);
                           });
}

}  // namespace
}  // namespace tolvane::staff

namespace tolvane {

shell::AreaRegistration staffArea() {
  using shell::OfferKind;
  // Building this list registers no staff page or service yet. That happens when the lambdas are
  // run, so the order of the entries matters to whoever runs them.
  return {QStringLiteral("staff"),
          {// The staff screens build on the shared absence service (step 24).
           shell::areaOffer(absencesArea()),
           shell::offer(OfferKind::Page, "therapists", [] { staff::registerTherapistPages(ServiceLocator::instance()); }),
           shell::offer(OfferKind::Page, "own working time",
                        [] { staff::registerOwnWorkingTimePage(ServiceLocator::instance()); }),
           shell::serviceOffer<staff::TimesheetPdfService>(
               85, shell::RegistrationKind::LazySingleton, [](ServiceLocator& l, const shell::RegistrationContext&) {
                 // The factory can run long after this lambda has returned, so it captures a
                 // pointer by value; what must still be alive then is the locator, not the
                 // parameter.
                 ServiceLocator* locator = &l;
                 l.registerLazySingleton<staff::TimesheetPdfService>([locator] {
                   return std::make_shared<staff::TimesheetPdfService>(staff::TimesheetPdfService::sourcesFrom(*locator));
                 });
               })}};
}

}  // namespace tolvane
