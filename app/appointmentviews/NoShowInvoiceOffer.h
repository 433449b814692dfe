#pragma once
// The question after a status change to a no-show or a late cancellation:
// "Ausfallrechnung erstellen?", and on "Erstellen" the invoice editor for
// that appointment. Shared by the calendar and the appointment page; the
// offer's rule is `shouldOfferNoShowInvoice` (app/appointments).

#include "model/Appointment.h"
#include "model/Office.h"
#include "model/StoredEnums.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvane {

class ServiceLocator;

namespace shell {
struct RouteObject;
}

struct NoShowInvoiceOfferContext {
  // The dialog's context; nothing is asked or opened once it is gone.
  QPointer<QWidget> page;
  // The signed-in person works as one of the practice's therapists.
  bool linkedTherapistUser = false;
  // The practice row when the locator's office service has none.
  std::optional<Office> fallbackOffice;
  // Opens the invoice editor's route.
  std::function<void(const shell::RouteObject&)> pushRoute;
};

// Reads the practice's invoices (at most 5 s), asks, and opens the editor
// on "Erstellen"; nothing when the offer's rule says no.
QCoro::Task<void> offerNoShowInvoice(ServiceLocator& locator, Appointment appointment, AppointmentStatus chosen,
                                     NoShowInvoiceOfferContext context);

}  // namespace tolvane
