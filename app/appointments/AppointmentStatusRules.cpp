/*
 * Decides what a status change means and when it is allowed or worth a follow-up: the next status,
 * room on the prescription, the offer of a no-show invoice, refusal to cancel and bulk completion.
 * The functions change nothing they are given; they return a copy, an answer or a text for the
 * caller to act on. BulkTipCounter alone keeps state, from one click to the next.
 */
#include "appointments/AppointmentStatusRules.h"

#include "appointments/AppointmentLength.h"
#include "data/readmodels/PrescriptionReadModel.h"
#include "model/DomainRules.h"
#include "model/InvoiceLinks.h"

namespace tolvane {

// An appointment whose end equals now is not past yet.
bool isPastPlannedAppointment(const Appointment& appointment, const DateTime& now) {
  return appointmentStatusFromName(appointment) == AppointmentStatus::planned && appointment.end.isBefore(now);
}

AppointmentStatus nextCycleStatus(AppointmentStatus current) {
  switch (current) {
    case AppointmentStatus::planned:
      return AppointmentStatus::completed;
    case AppointmentStatus::completed:
      return AppointmentStatus::didNotShowUp;
    // Requested and cancelled appointments enter the cycle at planned, as a no-show does.
    default:
      return AppointmentStatus::planned;
  }
}

// The reason is replaced along with the status, so passing none clears an earlier one.
Appointment withStatus(const Appointment& appointment, AppointmentStatus status, const std::optional<QString>& reason) {
  Appointment changed = appointment;
  changed.status = storedName(status);
  changed.statusReason = reason;
  return changed;
}

bool crossesCancelledBoundary(AppointmentStatus from, AppointmentStatus to) {
  return isCanceledStatus(from) != isCanceledStatus(to);
}

// Call it while the appointment still has its cancelled status: its units are then missing from
// the booked sum and must fit in full. With 6 prescribed and 5 booked, a double appointment
// exceeds, since 1 < 2.
bool reactivationExceedsPrescription(AppointmentStatus from, AppointmentStatus to, const Appointment& appointment,
                                     const PrescriptionWithDetails* prescription) {
  if (!isCanceledStatus(from) || isCanceledStatus(to) || !prescription) return false;
  // Without a prescribed number there is no limit to exceed; the remaining count would be 0 and
  // block every reactivation.
  if (prescription->prescription->numberOfAppointments.value_or(0) < 1) return false;
  return remainingAppointmentCount(*prescription) < countedUnits(appointment);
}

bool shouldOfferNoShowInvoice(const Appointment& appointment, const QList<Invoice>& invoices,
                              bool noShowsAsAppointments, AppointmentStatus chosen, bool linkedTherapist) {
  // Existing invoices are matched by appointment id, so an appointment without one cannot be
  // checked.
  if (!appointment.id) return false;
  if (chosen != AppointmentStatus::didNotShowUp && chosen != AppointmentStatus::canceledLate) return false;
  if (noShowsAsAppointments || linkedTherapist || appointment.nonBillable) return false;
  for (const Invoice& invoice : invoices) {
    // A deleted or cancelled no-show invoice does not stand in the way of a new offer.
    if (invoice.deleted || invoice.type != QLatin1String("no_show") || invoice.isCancelled()) continue;
    if (InvoiceLinks::parse(invoice.notes).appointmentIds.contains(*appointment.id)) return false;
  }
  return true;
}

QString noShowInvoiceOfferText(AppointmentStatus chosen) {
  return QStringLiteral("Der Termin ist als „") + label(chosen) +
         QStringLiteral("\" markiert. Jetzt eine Ausfallrechnung stellen? Sonst kommt das Ausfallhonorar später in "
                        "die Rechnung des Rezepts.");
}

// No value means the status does not forbid cancelling.
std::optional<QString> cancelRefusalByStatus(AppointmentStatus status) {
  if (status != AppointmentStatus::completed && status != AppointmentStatus::didNotShowUp &&
      status != AppointmentStatus::canceledLate)
    return std::nullopt;
  return QStringLiteral("Termine mit Status \"") + label(status) + QStringLiteral("\" können nicht abgesagt werden.");
}

// Counts clicks in a row on one day and returns the running number: three different appointments
// give 1, 2, 3. The window runs from the last counted click, not the first, so a steady run can
// last longer than the window. Another day or a longer pause starts again at 1.
std::optional<int> BulkTipCounter::count(const QDate& day, const DateTime& now, std::optional<qint64> appointmentId) {
  const bool consecutive = day_ && *day_ == day && lastClick_ &&
                           now.microsecondsSinceEpoch() - lastClick_->microsecondsSinceEpoch() <=
                               kWindowSeconds * 1000000;
  // Emptied before the lookup below, so an appointment from an earlier run counts again in a new
  // one.
  if (!consecutive) ids_.clear();
  if (appointmentId) {
    // A repeat within the run returns before any field is updated, so it neither counts nor
    // extends the window.
    if (ids_.contains(*appointmentId)) return std::nullopt;
    ids_.insert(*appointmentId);
  }
  count_ = consecutive ? count_ + 1 : 1;
  day_ = day;
  lastClick_ = now;
  return count_;
}

// With no last click stored, the next count starts at 1.
void BulkTipCounter::clear() {
  day_.reset();
  lastClick_.reset();
  count_ = 0;
  ids_.clear();
}

// An empty therapist selection yields an empty list. Appointments without a prescription pass the
// billing test.
QList<Appointment> bulkCompletionCandidates(const QList<Appointment>& appointments, const DateTime& dayStart,
                                            const DateTime& dayEnd, const DateTime& now,
                                            const QSet<qint64>& selectedTherapistIds,
                                            const QSet<qint64>& billedPrescriptionIds) {
  // One second earlier, so that the strict comparison below admits a start exactly at dayStart; a
  // start at dayEnd is left out.
  const DateTime after = dayStart.addSeconds(-1);
  QList<Appointment> out;
  for (const Appointment& a : appointments) {
    if (a.deleted || a.blocker || !selectedTherapistIds.contains(a.therapistId)) continue;
    if (appointmentStatusFromName(a) != AppointmentStatus::planned) continue;
    if (a.prescriptionId && billedPrescriptionIds.contains(*a.prescriptionId)) continue;
    if (!after.isBefore(a.start) || !a.start.isBefore(dayEnd) || !a.end.isBefore(now)) continue;
    out.append(a);
  }
  return out;
}

// The singular is for exactly 1; 0 takes the plural.
QString bulkCompletedText(int done) {
  return QString::number(done) + (done == 1 ? QStringLiteral(" Termin") : QStringLiteral(" Termine")) +
         QStringLiteral(" als stattgefunden markiert.");
}

QString bulkFailedText(int failed) {
  return QString::number(failed) + (failed == 1 ? QStringLiteral(" Termin konnte") : QStringLiteral(" Termine konnten")) +
         QStringLiteral(" nicht aktualisiert werden.");
}

}  // namespace tolvane
