/*
 * Holds the rules for moving appointments to another prescription and for setting the status of
 * several at once. A move first narrows the prescriptions to candidates, then compares booked with
 * prescribed units, and finally yields a changed copy of the appointment. The bulk change sorts
 * the appointments into a plan, from which the summary text is made. Nothing is saved here: the
 * functions work on their arguments alone and return copies, so the caller has to store the
 * results.
 */
#include "appointmentdetail/PrescriptionMoves.h"

#include "appointments/AppointmentLength.h"
#include "appointments/TherapistRoles.h"
#include "appointments/TimeFormats.h"
#include "model/DomainRules.h"

#include <algorithm>

namespace tolvane::appointmentdetail {

namespace {

bool cancelled(const QString& status) { return isCanceledStatus(appointmentStatusFromStored(status)); }

// A prescription without date counts as one of 1900 and so lands at the end of the list sorted
// newest first.
DateTime sortDate(const Prescription& p) {
  static const DateTime kNoDate = DateTime::local(1900, 1, 1);
  return p.date.value_or(kNoDate);
}

// Sorts its own copy; appointments with the same start keep their order.
QList<Appointment> byStart(QList<Appointment> appointments) {
  std::stable_sort(appointments.begin(), appointments.end(),
                   [](const Appointment& a, const Appointment& b) { return a.start.isBefore(b.start); });
  return appointments;
}

}  // namespace

// Offers the patient's prescriptions that can take an appointment, newest first. Left out are
// those without id, deleted, billed or orphan ones and the current one; without a patient the list
// is empty. With no current id nothing is left out on that account, since the ids compared here
// are set.
QList<PrescriptionWithDetails> moveCandidates(const QList<PrescriptionWithDetails>& prescriptions,
                                              const QSet<qint64>& billedIds, std::optional<qint64> currentId,
                                              std::optional<qint64> patientId) {
  QList<PrescriptionWithDetails> out;
  if (!patientId) return out;
  for (const PrescriptionWithDetails& p : prescriptions) {
    const Prescription& r = p.prescription;
    if (!r.id || r.patientId != patientId || r.deleted || isOrphanPrescription(r)) continue;
    if (r.id == currentId || billedIds.contains(*r.id)) continue;
    out << p;
  }
  std::stable_sort(out.begin(), out.end(), [](const PrescriptionWithDetails& a, const PrescriptionWithDetails& b) {
    // The two sides are swapped on purpose: a comes first when b is the older one.
    return sortDate(b.prescription).isBefore(sortDate(a.prescription));
  });
  return out;
}

// Adds up units, not appointments: one that counts two units adds 2. Deleted and cancelled ones
// add nothing, and one without id can't be left out through the set.
int bookedUnits(const QList<Appointment>& appointments, const QSet<qint64>& leaveOut) {
  int sum = 0;
  for (const Appointment& a : appointments) {
    if (a.deleted || cancelled(a.status)) continue;
    if (a.id && leaveOut.contains(*a.id)) continue;
    sum += countedUnits(a);
  }
  return sum;
}

QString prescriptionLabel(const PrescriptionWithDetails& prescription) {
  const Prescription& p = prescription.prescription;
  QStringList parts;
  parts << label(therapyKindFromText(p.therapyType));
  parts << (p.date ? QStringLiteral("Rezept vom ") + formatDate(*p.date) : QStringLiteral("ohne Datum"));
  const int booked = bookedUnits(prescription.appointments.values());
  // A missing number and 0 both mean no limit to show, so the text names only the booked units,
  // else for example "6 von 10 Terminen".
  const qint64 prescribed = p.numberOfAppointments.value_or(0);
  parts << (prescribed < 1 ? QStringLiteral("%1 Termine").arg(booked)
                           : QStringLiteral("%1 von %2 Terminen").arg(booked).arg(prescribed));
  return parts.join(QStringLiteral(" · "));
}

// Tells whether the target would hold more units than prescribed after the move. Appointments
// already on the target are left out of its own sum, so they count once. With 10 prescribed, 8
// booked and 3 moving the sum is 11 and overflows; if one of the three, with one unit, is already
// there, it is 7 + 3 = 10 and fits. Without a prescribed number nothing overflows.
bool overflowCheck(const PrescriptionWithDetails& target, const QList<Appointment>& moving) {
  const qint64 prescribed = target.prescription->numberOfAppointments.value_or(0);
  if (prescribed <= 0) return false;
  QSet<qint64> ids;
  for (const Appointment& a : moving)
    if (a.id) ids.insert(*a.id);
  return prescribed < bookedUnits(target.appointments.values(), ids) + bookedUnits(moving);
}

// Finds how many units the appointment would count on the target: at most its own, so a move can
// lower the number but not raise it. With 3 own units and 2 per appointment on the target the
// result is 2.
int unitsOnTarget(const Appointment& appointment, const PrescriptionWithDetails& target, const Office* office,
                  const Therapist* therapist) {
  const int own = countedUnits(appointment);
  int perAppointment = unitsPerAppointment(target.prescription.get(), office, therapist);
  const int remaining = remainingAppointmentCount(target);
  // The units left limit the number only while there are some; on a full prescription the plain
  // number per appointment stands, and the overflow has to be caught by the separate check.
  if (remaining > 0) perAppointment = effectiveUnits(remaining, perAppointment);
  return std::min(own, perAppointment);
}

Appointment movedAppointment(const Appointment& appointment, const PrescriptionWithDetails& target, int units) {
  Appointment out = appointment;
  out.prescriptionId = target.prescription->id;
  // Units are written only when the number differs, so otherwise the field stays as it was, even
  // if unset.
  if (units != countedUnits(appointment)) out.units = units;
  return out;
}

// The check for a single appointment, with the needed units given by the caller instead of summed
// here. They count in full whatever the appointment's status, while its present booking on the
// target is left out: 6 prescribed, 5 booked by others and 2 needed make 7, which overflows.
bool moveOverflows(const PrescriptionWithDetails& target, const Appointment& appointment, int unitsNeeded) {
  const qint64 prescribed = target.prescription->numberOfAppointments.value_or(0);
  if (prescribed <= 0) return false;
  QSet<qint64> self;
  if (appointment.id) self.insert(*appointment.id);
  return prescribed < unitsNeeded + bookedUnits(target.appointments.values(), self);
}

QString moveMessage(int count) {
  if (count == 1) return QStringLiteral("Der Termin behält Zeit und Therapeut und zählt danach zu dem gewählten Rezept.");
  return QStringLiteral("Die %1 Termine behalten Zeit und Therapeut und zählen danach zu dem gewählten Rezept.")
      .arg(count);
}

QString bulkMovedText(int count, const QString& label) {
  const QString amount = count == 1 ? QStringLiteral("1 Termin") : QStringLiteral("%1 Termine").arg(count);
  return amount + QStringLiteral(" verschoben auf ") + label + QLatin1Char('.');
}

// Puts each appointment into exactly one group: unchanged, in the future, over the limit or
// changed. The order of the checks matters, as the first that applies decides. The active units
// must be those booked before the change.
BulkStatusPlan planBulkStatusChange(int activeUnits, const DateTime& now, const std::optional<QString>& reasonText,
                                    std::optional<qint64> prescribed, QList<Appointment> appointments,
                                    AppointmentStatus target) {
  BulkStatusPlan plan;
  std::optional<QString> reason;
  // A reason is kept only for the other states; a change to planned or completed clears one
  // already stored. Blank text counts as no reason.
  if (target != AppointmentStatus::planned && target != AppointmentStatus::completed && reasonText &&
      !reasonText->trimmed().isEmpty())
    reason = reasonText->trimmed();
  const bool limited = prescribed.value_or(0) > 0;
  // With 10 prescribed and 8 active units there is room for 2. It is used only when a limit
  // exists.
  qint64 room = limited ? *prescribed - activeUnits : 0;
  const QString targetName = storedName(target);
  // Going by start gives the remaining room to the earliest appointments first.
  for (const Appointment& a : byStart(std::move(appointments))) {
    const QString status = a.status.isEmpty() ? QStringLiteral("planned") : a.status.text();
    // Status and reason must both match; a new reason alone makes it a change. A missing and an
    // empty reason are equal.
    if (status == targetName && a.statusReason.value_or(QString()) == reason.value_or(QString())) {
      ++plan.unchanged;
      continue;
    }
    // An appointment can't be completed or missed before it starts; one that starts exactly now
    // passes.
    if ((target == AppointmentStatus::completed || target == AppointmentStatus::didNotShowUp) &&
        a.start.isAfter(now)) {
      ++plan.inFuture;
      continue;
    }
    if (cancelled(status) && !isCanceledStatus(target) && limited) {
      // A reactivated appointment books its units again.
      const int units = countedUnits(a);
      // One that doesn't fit is skipped without using room, so a later, smaller one may still fit:
      // with room for 1, an appointment of 2 units is passed over and the next with 1 is taken.
      if (room < units) {
        ++plan.overLimit;
        continue;
      }
      room -= units;
    }
    Appointment changed = a;
    changed.status = targetName;
    changed.statusReason = reason;
    plan.changed << changed;
  }
  return plan;
}

QString bulkStatusSummary(const BulkStatusPlan& plan) {
  // Also covers a plan with no appointments at all, which gets the plural sentence.
  if (plan.changed.isEmpty() && plan.inFuture == 0 && plan.overLimit == 0)
    return plan.unchanged == 1 ? QStringLiteral("Der Termin hatte den Status schon.")
                               : QStringLiteral("Die ausgewählten Termine hatten den Status schon.");
  QStringList parts;
  const int n = int(plan.changed.size());
  // The count of changes leads even when it is 0, so that the reasons after it have something to
  // refer to.
  parts << (n == 1 ? QStringLiteral("1 Termin geändert.") : QStringLiteral("%1 Termine geändert.").arg(n));
  if (plan.inFuture > 0)
    parts << QStringLiteral("%1 %2 in der Zukunft.")
                 .arg(plan.inFuture)
                 .arg(plan.inFuture == 1 ? QStringLiteral("liegt") : QStringLiteral("liegen"));
  if (plan.overLimit > 0)
    parts << QStringLiteral("%1 %2 nicht mehr ins Rezept (Terminanzahl erreicht).")
                 .arg(plan.overLimit)
                 .arg(plan.overLimit == 1 ? QStringLiteral("passt") : QStringLiteral("passen"));
  if (plan.unchanged > 0)
    parts << QStringLiteral("%1 %2 den Status schon.")
                 .arg(plan.unchanged)
                 .arg(plan.unchanged == 1 ? QStringLiteral("hatte") : QStringLiteral("hatten"));
  return parts.join(QLatin1Char(' '));
}

// Tells whether a change turns a cancelled appointment active or an active one cancelled, which is
// when booked units change. Planned to completed doesn't count. Pairs are found by id, and a
// changed appointment without a partner in the earlier list is passed over.
bool crossesCancellation(const QList<Appointment>& before, const QList<Appointment>& changed) {
  for (const Appointment& c : changed) {
    for (const Appointment& b : before) {
      if (b.id != c.id) continue;
      if (cancelled(b.status) != cancelled(c.status)) return true;
      break;
    }
  }
  return false;
}

}  // namespace tolvane::appointmentdetail
