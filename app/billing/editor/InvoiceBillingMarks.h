#pragma once
// What a saved invoice marks outside itself: the no-show appointments it
// bills are no longer billable, and a prescription closed without an
// invoice leaves the billing lists. Each writes its one column
// (`non_billable`, `billing_closed_at`) and nothing else of the row, so a
// change another device made to the appointment or prescription meanwhile
// is kept.

#include "billing/editor/InvoiceEditorRules.h"
#include "model/Appointment.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <memory>
#include <optional>

namespace tolvane {

class EntityRepository;

// The appointments a saved invoice bills as no-shows: the no-show
// invoice's appointment, and each billable no-show or late cancellation —
// all of them when no-shows are billed as appointments, else those a line
// names; without repeats, in that order.
QList<qint64> noShowAppointmentsToMark(std::optional<qint64> noShowAppointmentId,
                                       const QList<Appointment>& billable, const QList<InvoiceEditorLine>& lines,
                                       bool noShowsBilledAsAppointments);

// Sets `non_billable` on each (a marked one stays marked); a
// failure is logged and the next one follows.
QCoro::Task<void> markAppointmentsNonBillable(std::shared_ptr<EntityRepository> entities, QList<qint64> appointmentIds);

// Sets the prescription's `billing_closed_at` to now; true when written.
QCoro::Task<bool> closePrescriptionWithoutInvoice(std::shared_ptr<EntityRepository> entities, qint64 prescriptionId);
inline constexpr const char* kPrescriptionClosed = "Rezept ohne Rechnung abgeschlossen.";
inline constexpr const char* kPrescriptionNotClosed = "Rezept konnte nicht abgeschlossen werden.";

}  // namespace tolvane
