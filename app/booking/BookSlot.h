#pragma once
// The booking of one appointment at a chosen start on a prescription (or on
// the patient's prescription for appointments without prescription): the
// facts gathered for appointments/BookingPlan.h's decisions, the write with
// its treatments and the confirmation. Every way into
// a booking hands its slot to `bookSlotOnce`, which runs `bookSlot` under the
// application's `SlotBookingGuard`.
//
// UI thread only.

#include "booking/CalendarBooking.h"
#include "appointments/BookingPlan.h"
#include "core/DateTime.h"
#include "data/readmodels/PrescriptionReadModel.h"
#include "model/Invoice.h"
#include "model/Patient.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace tolvane {

struct SlotBooking {
  PrescriptionWithDetails prescription;
  PatientWithDetails patient;
  std::optional<qint64> therapistId;
  DateTime start;
  std::optional<int> minutes;
  bool homeVisit = false;
};

// The texts the booking shows.
inline constexpr const char* kBookingFailedText =
    "Termin konnte nicht angelegt werden — der Zeitraum ist möglicherweise bereits belegt.";
inline constexpr const char* kTreatmentLinksFailedText =
    "Termin erstellt, aber die Behandlungen konnten nicht gespeichert werden.";
inline constexpr const char* kOrphanFailedText = "Termin ohne Rezept konnte nicht vorbereitet werden.";

// True when the appointment was stored (also when its treatment links then
// failed, so that no caller books it again).
QCoro::Task<bool> bookSlot(BookingContext context, SlotBooking booking);

// `bookSlot` under the application's guard; `origin` names the calling path.
QCoro::Task<bool> bookSlotOnce(BookingContext context, SlotBooking booking, QString origin);

// The patient's orphan prescription that appointments without prescription
// may reuse: live, the patient's, of type "orphan", stored, and billed by no
// issued or paid invoice.
bool isReusableOrphanPrescription(const PrescriptionWithDetails& prescription, qint64 patientId,
                                  const QList<Invoice>& invoices);

// The reusable orphan prescription of the patient, else a new one stored
// without placeholder; none when it cannot be stored.
QCoro::Task<std::optional<Prescription>> ensureOrphanPrescription(ServiceLocator& locator, qint64 officeId,
                                                                  qint64 patientId, DateTime now);

// The same as a prescription with details (no appointments, no treatments);
// none (with the error toast) without patient id or when it cannot be made.
QCoro::Task<std::optional<PrescriptionWithDetails>> orphanPrescriptionForPatient(BookingContext context,
                                                                                 PatientWithDetails patient);

// The application's `AppointmentBookingGuard`: the calendar's guarded
// booking runs `bookSlotOnce`, the pending slot is `rememberPendingSlot`.
void registerAppointmentBookingGuard(ServiceLocator& locator);

}  // namespace tolvane
