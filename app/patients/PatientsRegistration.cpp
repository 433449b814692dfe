/*
 * Connects the patients area to the rest of the program: it supplies factories for the area's
 * pages, two services, the hook that plans a patient's appointments, and a clean-up step for
 * sign-out. patientsArea returns all of this as a list of offers, whose functions do the
 * registering when they are run. The page factories and the hook keep a reference to the service
 * locator and use it when a page is opened, so the locator has to outlive them.
 */
#include "patients/PatientsRegistration.h"

#include "access/Logout.h"
#include "core/ServiceLocator.h"
#include "db/AppDatabase.h"
#include "db/EditorDraftStore.h"
#include "data/repositories/CurrentPracticeService.h"
#include "patients/FirstNameDirectory.h"
#include "patients/list/PatientSelectionPage.h"
#include "patients/planning/PatientPlanning.h"
#include "patients/list/PatientsPage.h"
#include "patients/detail/PatientDetailPage.h"
#include "patients/wizard/PatientWizardPage.h"
#include "patients/wizard/WizardStepPages.h"
#include "shell/ProcessState.h"
#include "shell/AreaRegistration.h"
#include "patients/detail/PatientMerge.h"
#include "patients/detail/PatientPageRoutes.h"
#include "shell/routing/RoutePages.h"
#include "ui/Launch.h"

namespace tolvane::patients {
namespace {

// Registers the page of PatientDetailRoute.
void registerPatientDetailPage(ServiceLocator& locator) {
  shell::registerRoutePage(QString::fromLatin1(shell::PatientDetailRoute::kName),
                           [&locator](const shell::RoutePageRequest& r) -> QWidget* {
                             PatientDetailArgs args;
                             // A route opened without arguments of this type still gets a page,
                             // built from default PatientDetailArgs.
                             if (const auto* a = r.route.argsAs<shell::PatientDetailRouteArgs>())
                               args = patientDetailArgsOf(*a);
                             PatientDetailPageHooks hooks;
                             // The hook gets the page as a plain QWidget, so the cast finds the
                             // detail page again; for another widget no merge starts. The flow
                             // works on the page's own model through a pointer, so it depends on
                             // that page staying alive.
                             hooks.mergeDuplicate = [](QWidget* page) {
                               auto* detail = qobject_cast<PatientDetailPage*>(page);
                               if (!detail) return;
                               ui::launch(runMergeFlow(page, &detail->model(), mergeFlowFromServices()), page);
                             };
                             return new PatientDetailPage(locator, PatientDetailViewModel::sourcesFrom(locator),
                                                          std::move(args), r.parent, std::move(hooks));
                           });
}

// Registers the page of `PatientWizardRoute`.
void registerPatientWizardPage(ServiceLocator& locator) {
  shell::registerRoutePage(QString::fromLatin1(shell::PatientWizardRoute::kName),
                           [&locator](const shell::RoutePageRequest& r) -> QWidget* {
                             const auto* args = r.route.argsAs<shell::PatientWizardRouteArgs>();
                             // The arguments are copied into the page, or default ones are used
                             // when the route carries none, so the page does not depend on the
                             // request after this call.
                             return new PatientWizardPage(locator,
                                                          args ? *args : shell::PatientWizardRouteArgs{}, r.parent);
                           });
}

// Registers the page of `PatientSelectionRoute`.
void registerPatientSelectionPage(ServiceLocator& locator) {
  shell::registerRoutePage(QString::fromLatin1(shell::PatientSelectionRoute::kName),
                           [&locator](const shell::RoutePageRequest& r) -> QWidget* {
                             // As with the wizard, missing arguments mean default ones instead of
                             // a failure.
                             const auto* args = r.route.argsAs<shell::PatientSelectionRouteArgs>();
                             return new PatientSelectionPage(locator, args ? *args : shell::PatientSelectionRouteArgs{},
                                                             PatientSelectionViewModel::sourcesFrom(locator), r.parent);
                           });
}

// Registers the page of `PatientsRoute`.
void registerPatientsPage(ServiceLocator& locator) {
  shell::registerRoutePage(QString::fromLatin1(shell::PatientsRoute::kName), [&locator](const shell::RoutePageRequest& r) {
    // This lambda declares no return type, so the cast makes it return a QWidget pointer as the
    // other page factories do.
    return static_cast<QWidget*>(new PatientsPage(locator, PatientsViewModel::sourcesFrom(locator), r.parent));
  });
}

void registerFirstNames(ServiceLocator& locator) {
  // The cast up to the interface gives the factory the pointer type under which the service is
  // looked up; callers ask for ui::FirstNameSource and not for FirstNameDirectory.
  locator.registerLazySingleton<ui::FirstNameSource>(
      [] { return std::static_pointer_cast<ui::FirstNameSource>(std::make_shared<FirstNameDirectory>()); });
}

void registerNameOrder(ServiceLocator& locator) {
  // The office service has to be registered before this runs. Without it nothing is registered,
  // and the name order is not kept up to date by this area.
  if (!locator.isRegistered<OfficeService>()) return;
  // Unlike the first names, this service is built at once, because its constructor starts the
  // listening that is its whole work; nobody needs to request it first.
  locator.registerSingleton<PatientNameOrderService>(
      std::make_shared<PatientNameOrderService>(*locator.get<OfficeService>()));
}

}  // namespace

PatientNameOrderService::PatientNameOrderService(const OfficeService& offices) {
  // The subscription is kept in the member so that listening lasts as long as the service. The
  // callbacks capture nothing and touch only process-wide state.
  office_ = offices.watchOffice().listen(
      [](const std::optional<Office>& office) {
        // A missing practice row and an unset column both emit false, so a setting that was on is
        // switched off again when the row disappears. An error of the stream is swallowed by the
        // empty handler below and leaves the last value in place.
        shell::lastNameFirst().emit(office && office->listNamesLastFirst.value_or(false));
      },
      [](std::exception_ptr) {});
}

// Registers the services directly, through the same two functions that patientsArea offers, so a
// change to either function takes effect on both ways.
void registerPatientsServices(ServiceLocator& locator) {
  registerFirstNames(locator);
  registerNameOrder(locator);
}

shell::AreaRegistration patientsArea() {
  using K = shell::RegistrationKind;
  using shell::OfferKind;
  // The lambdas below run after this function has returned. Capturing this reference by reference
  // binds them to the instance itself, so they do not dangle; a local object captured this way
  // would.
  ServiceLocator& locator = ServiceLocator::instance();
  return {QStringLiteral("patients"),
          {shell::serviceOffer<ui::FirstNameSource>(57, K::LazySingleton, &registerFirstNames),
           shell::serviceOffer<PatientNameOrderService>(57, K::Singleton, &registerNameOrder),
           shell::offer(OfferKind::Page, "patient wizard", [&locator] { registerPatientWizardPage(locator); }),
           shell::offer(OfferKind::Page, "patient wizard steps", &registerPatientWizardStepPages),
           shell::offer(OfferKind::Page, "patients", [&locator] { registerPatientsPage(locator); }),
           shell::offer(OfferKind::Page, "patient selection", [&locator] { registerPatientSelectionPage(locator); }),
           shell::offer(OfferKind::Page, "patient detail", [&locator] { registerPatientDetailPage(locator); }),
           // The waiting list plans its patients' appointments as a patient's
           // own page does: the finder with a bookable prescription, else the
           // prescription page first.
           shell::offer(OfferKind::Hook, "patient planning",
                        [&locator] {
                          // Assigning replaces whatever opener was set before, so the hook that
                          // runs last wins.
                          shell::patientPlanningOpener() = [&locator](QWidget* context,
                                                                       const PatientWithDetails& patient,
                                                                       const shell::PatientPlanningRequest& request) {
                            // Without a context widget nothing is opened and the caller gets no
                            // message.
                            if (!context) return;
                            PlanningSteps steps;
                            steps.context = context;
                            steps.locator = &locator;
                            // The request's values are copied into options that are then moved
                            // into the flow, so the launched flow does not rely on the caller's
                            // request object. A field added to the request reaches the wizard only
                            // when it is copied here as well.
                            PatientWizardOptions options;
                            options.preSelectedStart = request.preSelectedStart;
                            options.preSelectedTherapistId = request.preSelectedTherapistId;
                            options.initialAvailability = request.initialAvailability;
                            options.waitlistEntryId = request.waitlistEntryId;
                            options.waitlistWeeks = request.waitlistWeeks;
                            ui::launch(openPatientWizard(std::move(steps), patient, std::move(options)), context);
                          };
                        }),
           // The patient form's unsaved edits on this device go with the local data.
           access::cleanupOffer("Datenbank", [](ServiceLocator& l) {
             // When no local database is registered there are no drafts to drop, and the step does
             // nothing.
             if (l.isRegistered<db::AppDatabase>()) patientFormDrafts(l.get<db::AppDatabase>())->dropAll();
           })}};
}

}  // namespace tolvane::patients
