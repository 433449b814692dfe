/*
 * Ties the appointment route's name to a factory that builds its screen. The area entry carries a
 * callback; once that runs, it hands the process-wide ServiceLocator to the registration, and the
 * factory then makes a new screen for each page request.
 */
#include "appointmentdetail/AppointmentDetailRegistration.h"

#include "appointmentdetail/AppointmentDetailPage.h"
#include "shell/AreaRegistration.h"
#include "shell/routing/RoutePages.h"

namespace tolvane::appointmentdetail {
namespace {

// Registers the page of AppointmentDetailRoute.
void registerAppointmentDetailPage(ServiceLocator& locator) {
  // The factory holds the locator by reference, so the locator must outlive the registration.
  shell::registerRoutePage(QString::fromLatin1(shell::AppointmentDetailRoute::kName),
                           [&locator](const shell::RoutePageRequest& r) -> QWidget* {
                             Shared<AppointmentWithDetails> appointment;
                             // A request whose arguments are not of this type leaves `appointment`
                             // null; the screen is built all the same.
                             if (const auto* a = r.route.argsAs<shell::AppointmentDetailRouteArgs>())
                               appointment = a->appointment;
                             return new AppointmentDetailScreen(locator, appointment, r.parent);
                           });
}

}  // namespace
}  // namespace tolvane::appointmentdetail

namespace tolvane {

shell::AreaRegistration appointmentDetailArea() {
  return {QStringLiteral("appointmentdetail"),
          {shell::offer(shell::OfferKind::Page, "appointment detail",
                        [] { appointmentdetail::registerAppointmentDetailPage(ServiceLocator::instance()); })}};
}

}  // namespace tolvane
