#pragma once
// The booking of a patient's appointment at a chosen start that the paste
// of a copied appointment runs: the prescription choice, the question
// "Dem aktiven Rezept hinzufügen?", the open co-payment warning and the
// guarded booking of the planning area, which is a service of its own
// (`AppointmentBookingGuard`). The calendar offers the paste of a patient's
// appointment only while that service is registered.
//
// UI thread only.

#include "core/DateTime.h"
#include "core/Result.h"
#include "data/readmodels/PrescriptionReadModel.h"
#include "model/Patient.h"
#include "shell/routing/RouteObject.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvane {

class ServiceLocator;

struct GuardedBooking {
  PrescriptionWithDetails prescription;
  Patient patient;
  qint64 therapistId = 0;
  DateTime start;
  std::optional<int> explicitMinutes;
  bool homeVisit = false;
  // Where the booking's messages show, and its clock.
  QPointer<QWidget> ui;
  std::function<DateTime()> now;
};

// The slot the patient wizard books once the patient has a prescription.
struct PendingBookingSlot {
  DateTime start;
  std::optional<int> minutes;
  bool homeVisit = false;
};

class AppointmentBookingGuard {
 public:
  virtual ~AppointmentBookingGuard() = default;
  // Books against double bookings of one slot.
  virtual QCoro::Task<void> bookAppointmentGuarded(GuardedBooking booking) = 0;
  // The same booking, answering its outcome: booked, or refused when
  // nothing was booked (the person has been told why, or the same slot is
  // being booked already).
  virtual QCoro::Task<Result<void>> bookAppointment(GuardedBooking booking) = 0;
  // None clears it.
  virtual void setPendingSlot(std::optional<PendingBookingSlot> slot) = 0;
};

// What the booking steps use: the widget dialogs open over (none: no
// dialogs, nothing booked), the services, the clock and the router.
struct BookingContext {
  QPointer<QWidget> ui;
  ServiceLocator* locator = nullptr;
  std::function<DateTime()> now;
  std::function<void(const shell::RouteObject&)> pushRoute;
};

QCoro::Task<void> startBookingForPatient(BookingContext context, std::optional<int> explicitMinutes, Patient patient,
                                         DateTime start, qint64 therapistId, bool homeVisit = false);
// True when confirmed.
QCoro::Task<bool> askAddToActivePrescription(BookingContext context, std::optional<int> explicitMinutes,
                                             PrescriptionWithDetails prescription, DateTime start);
// True to go on with the booking. Any failure while loading answers true:
// the check only spares a warning.
QCoro::Task<bool> confirmOpenCoPayments(BookingContext context, std::optional<qint64> patientId,
                                        QSet<qint64> prescriptionIds,
                                        QString confirmLabel = QStringLiteral("Termin erstellen"));

}  // namespace tolvane
