/*
 * Decides after a status change whether to ask about an invoice, asks in a dialog and, on consent,
 * pushes the editor route with the appointment's id. The coroutine suspends twice, for the
 * invoices and for the answer, and the page may be gone after either, so it is tested again each
 * time. `locator` is a reference used after the first suspension and must outlive it.
 */
#include "appointmentviews/NoShowInvoiceOffer.h"

#include "appointments/AppointmentStatusRules.h"
#include "core/ServiceLocator.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/repositories/EntityRepository.h"
#include "shell/routing/RouteArgs.h"
#include "shell/routing/RouteObject.h"
#include "shell/scaffold/RecordNavigation.h"
#include "ui/feedback/Dialog.h"

#include <chrono>

namespace tolvane {

namespace {
constexpr std::chrono::milliseconds kInvoiceLoadLimit{5000};
}  // namespace

QCoro::Task<void> offerNoShowInvoice(ServiceLocator& locator, Appointment appointment, AppointmentStatus chosen,
                                     NoShowInvoiceOfferContext context) {
  const Appointment target = appointment;
  QList<Invoice> invoices;
  if (locator.isRegistered<EntityRepository>()) {
    auto load = shell::firstValue(locator.get<EntityRepository>()->watchAll<Invoice>(), kInvoiceLoadLimit);
    // No value within the limit counts as an empty list, so the rule still runs.
    invoices = (co_await std::move(load)).value_or(QList<Invoice>{});
    if (!context.page) co_return;
  }
  std::optional<Office> office = context.fallbackOffice;
  if (locator.isRegistered<OfficeService>()) office = locator.get<OfficeService>()->currentOffice();
  // A missing office or an unset flag both count as false.
  const bool noShowsAsAppointments = office && office->noShowsAsAppointments.value_or(false);
  if (!shouldOfferNoShowInvoice(target, invoices, noShowsAsAppointments, chosen, context.linkedTherapistUser) ||
      !context.page)
    co_return;
  ui::AppDialogParams dialog;
  dialog.kind = ui::DialogAlertKind::message;
  dialog.title = QStringLiteral("Ausfallrechnung erstellen?");
  dialog.message = noShowInvoiceOfferText(chosen);
  dialog.confirmLabel = QStringLiteral("Erstellen");
  dialog.cancelLabel = QStringLiteral("Später");
  auto asked = ui::showAppDialog(context.page.data(), std::move(dialog));
  const std::optional<bool> answer = co_await std::move(asked);
  // Unequal to `true` covers "Später" and an empty answer alike.
  if (answer != true || !context.page || !context.pushRoute) co_return;
  shell::InvoiceEditorRouteArgs args;
  args.noShowAppointmentId = target.id;
  context.pushRoute(shell::InvoiceEditorRoute(std::move(args)));
}

}  // namespace tolvane
