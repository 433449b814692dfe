/*
 * Connects the planning area to the service locator and the shell. planningArea returns a list of
 * offers; nothing is registered until their functions run. The service functions check for their
 * dependencies and skip what cannot be built, so a start without a backend or holiday service
 * still gets the remaining parts. The page functions store builders that create a widget per
 * request and hold on to the locator, which therefore has to outlive them.
 */
#include "planning/PlanningRegistration.h"

#include "appointments/availability/AvailabilityTextParser.h"
#include "calendarevents/CalendarNotifiers.h"
#include "absences/HolidayService.h"
#include "core/ServiceLocator.h"
#include "data/client/BackendClient.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/services/AiInputLogService.h"
#include "planning/AppointmentWishService.h"
#include "planning/finder/AppointmentFinderService.h"
#include "planning/finder/FinderPage.h"
#include "planning/list/AllAppointmentsPage.h"
#include "planning/list/AppointmentPrintService.h"
#include "planning/waitlist/PatientAttentionService.h"
#include "planning/waitlist/WaitlistEntryPage.h"
#include "planning/waitlist/WaitlistPage.h"
#include "data/readmodels/PatientReadModels.h"
#include "data/readmodels/PrescriptionReadModel.h"
#include "data/repositories/EntityRepository.h"
#include "shell/ProcessState.h"
#include "shell/AreaRegistration.h"
#include "shell/routing/RoutePages.h"
#include "hooks/CalendarHooks.h"

#include <QPointer>

namespace tolvane {
namespace {

// Registers the page of `AddAppointmentFinderRoute`.
void registerFinderPage(ServiceLocator& locator) {
  shell::registerRoutePage(QString::fromLatin1(shell::AddAppointmentFinderRoute::kName),
                           [&locator](const shell::RoutePageRequest& r) -> QWidget* {
                             // Null when the route carries no arguments; the page then gets
                             // default-constructed ones.
                             const auto* args = r.route.argsAs<shell::AddAppointmentFinderRouteArgs>();
                             return new FinderPage(locator,
                                                   args ? *args : shell::AddAppointmentFinderRouteArgs{}, r.parent);
                           });
}

void registerWaitlistPage(ServiceLocator& locator) {
  shell::registerRoutePage(QString::fromLatin1(shell::WaitlistRoute::kName), [&locator](const shell::RoutePageRequest& r) -> QWidget* {
    return new WaitlistPage(locator, r.parent);
  });
}

void registerWaitlistEntryPage(ServiceLocator& locator) {
  shell::registerRoutePage(QString::fromLatin1(shell::WaitlistEntryRoute::kName),
                           [&locator](const shell::RoutePageRequest& r) -> QWidget* {
                             // Without route arguments both ids are passed as none.
                             const auto* args = r.route.argsAs<shell::WaitlistEntryRouteArgs>();
                             return new WaitlistEntryView(locator,
                                                          args ? args->patientId : std::nullopt,
                                                          args ? args->entryId : std::nullopt, r.parent);
                           });
}

void registerAllAppointmentsPage(ServiceLocator& locator) {
  // Repository and printer are looked up when a list body is requested, so services registered
  // after this call are still found. If they are absent, the page gets a default-constructed
  // stream and a null printer.
  registerCalendarListBodyFactory([&locator](const CalendarListBodyRequest& r) -> QWidget* {
    Stream<AppointmentItems> items;
    if (locator.isRegistered<AppointmentRepository>()) items = locator.get<AppointmentRepository>()->watchAppointments();
    std::shared_ptr<AppointmentPrintService> printer;
    if (locator.isRegistered<AppointmentPrintService>()) printer = locator.get<AppointmentPrintService>();
    return new AllAppointmentsPage(r.host, items, r.parent, printer);
  });
}

// Runs at its own step and again from registerPatientAttention. The isRegistered guards keep the
// second run from replacing instances already handed out, and let it add a service whose
// dependency was absent the first time.
void registerPlanningServices(ServiceLocator& locator) {
  if (!locator.isRegistered<AppointmentFinderService>() && locator.isRegistered<HolidayService>()) {
    auto holidays = locator.get<HolidayService>();
    locator.registerSingleton<AppointmentFinderService>(std::make_shared<AppointmentFinderService>(*holidays));
  }
  if (!locator.isRegistered<AvailabilityTextParser>()) {
    locator.registerSingleton<AvailabilityTextParser>(std::make_shared<AvailabilityTextParser>());
  }
  if (!locator.isRegistered<AppointmentPrintService>()) {
    ServiceLocator* l = &locator;
    // Only a factory is stored here: sourcesFrom reads the locator when the factory runs, and so
    // sees the services registered by then.
    locator.registerLazySingleton<AppointmentPrintService>(
        [l] { return std::make_shared<AppointmentPrintService>(AppointmentPrintService::sourcesFrom(*l)); });
  }
  // The rest depends on the backend client. Without it the input log, the AI client and the wish
  // service stay unregistered, while the registrations above remain in place.
  if (!locator.isRegistered<BackendClient>()) return;
  // A QPointer does not own the client and becomes null once the client is destroyed.
  const QPointer<BackendClient> client = locator.get<BackendClient>().get();
  if (!locator.isRegistered<AiInputLogService>()) {
    ServiceLocator* l = &locator;
    locator.registerSingleton<AiInputLogService>(std::make_shared<AiInputLogService>(
        client, [l]() -> std::optional<qint64> {
          // The office is looked up on each call of this callback, so a later change of office is
          // picked up. An exception from the lookup counts as "no office" and does not reach the
          // log service.
          if (!l->isRegistered<OfficeService>()) return std::nullopt;
          try {
            return l->get<OfficeService>()->currentOfficeId();
          } catch (...) {
            return std::nullopt;
          }
        }));
  }
  if (!locator.isRegistered<AppointmentWishService>()) {
    // The wish service holds the parser and the client by reference: both
    // are entries of the same locator.
    if (!locator.isRegistered<AiAvailabilityClient>()) {
      locator.registerSingleton<AiAvailabilityClient>(
          std::make_shared<AiAvailabilityClient>(client, [] { return DateTime::now(); }));
    }
    // The parser was registered further up and the AI client just before, so both dereferences
    // find an entry. The service stores plain references, not shared pointers: these two entries
    // must stay in the locator for as long as it is in use.
    locator.registerSingleton<AppointmentWishService>(std::make_shared<AppointmentWishService>(
        *locator.get<AvailabilityTextParser>(), *locator.get<AiAvailabilityClient>(), [] { return DateTime::now(); }));
  }
}

void registerPatientAttention(ServiceLocator& locator) {
  // Makes sure the parser is there: it is dereferenced below but is not part of the following
  // check.
  registerPlanningServices(locator);
  // A second call ends here as well; otherwise the callbacks below would be attached to another
  // instance.
  if (locator.isRegistered<PatientAttentionService>() || !locator.isRegistered<HolidayService>() ||
      !locator.isRegistered<EntityRepository>() || !locator.isRegistered<TherapistRepository>() ||
      !locator.isRegistered<PrescriptionRepository>() || !locator.isRegistered<OfficeService>()) {
    return;
  }
  auto attention = std::make_shared<PatientAttentionService>(
      patientAttentionSourcesFrom(locator), *locator.get<AvailabilityTextParser>(), *locator.get<HolidayService>());
  locator.registerSingleton<PatientAttentionService>(attention);
  // The calendar entry's badge of the main navigation counts the same set.
  attention->forwardTo([](const QSet<qint64>& matched) { shell::waitlistFreeSlotCount().emit(int(matched.size())); });
  // The calendar's "Warteliste" badge follows the matched set.
  if (locator.isRegistered<CalendarNotifiers>()) {
    // Held weakly so that the callback does not keep the notifiers alive; once they are gone, the
    // count is dropped.
    std::weak_ptr<CalendarNotifiers> notifiers = locator.get<CalendarNotifiers>();
    attention->forwardTo([notifiers](const QSet<qint64>& matched) {
      if (auto n = notifiers.lock()) n->matchedWaitlistEntries.emit(int(matched.size()));
    });
  }
}

}  // namespace

shell::AreaRegistration planningArea() {
  using K = shell::RegistrationKind;
  using shell::OfferKind;
  // The page lambdas below run after this function has returned. Their captured reference stays
  // valid because it is bound to the singleton itself, not to this local name.
  ServiceLocator& locator = ServiceLocator::instance();
  // An offer names one type, but its function may register more: the one for
  // AppointmentFinderService also brings the parser, printing, the input log and the wish service.
  return {QStringLiteral("planning"),
          {shell::serviceOffer<AppointmentFinderService>(80, K::Singleton, &registerPlanningServices),
           shell::serviceOffer<PatientAttentionService>(81, K::Singleton, &registerPatientAttention),
           shell::offer(OfferKind::Page, "appointment finder", [&locator] { registerFinderPage(locator); }),
           shell::offer(OfferKind::Page, "waitlist", [&locator] { registerWaitlistPage(locator); }),
           shell::offer(OfferKind::Page, "waitlist entry", [&locator] { registerWaitlistEntryPage(locator); }),
           shell::offer(OfferKind::Page, "all appointments", [&locator] { registerAllAppointmentsPage(locator); })}};
}

}  // namespace tolvane
