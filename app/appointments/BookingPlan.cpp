/*
 * Plans one booking in two pure steps around the write. planBooking runs its checks in a fixed
 * order and returns the first refusal; if none applies, it returns the appointment row, the
 * treatments to link and whether the revenue limit matters. bookingReport comes after the write
 * and turns the stored result into a note and a warning flag. Both work on facts handed in by the
 * caller, so the outcome depends on how current those lists are.
 */
#include "appointments/BookingPlan.h"

#include "appointments/SpacingRules.h"
#include "appointments/TherapistRoles.h"
#include "appointments/YearRevenue.h"
#include "model/DomainRules.h"

namespace tolvane {

namespace {

// Microseconds per minute, the unit addMicroseconds takes; a length of 20 minutes becomes
// 1,200,000,000.
constexpr qint64 kMinuteUs = 60LL * 1000 * 1000;

// Matches the three stored cancellation texts exactly; a status with other spelling or case counts
// as not cancelled.
bool isCancelledForBooking(const Appointment& a) {
  return a.status == QLatin1String("canceledByOffice") || a.status == QLatin1String("canceledByPatient") ||
         a.status == QLatin1String("canceledLate");
}

// Pads both parts to two digits, so 9:05 reads "09:05".
QString bookingClock(const DateTime& time) {
  return QStringLiteral("%1:%2").arg(time.hour(), 2, 10, QLatin1Char('0')).arg(time.minute(), 2, 10, QLatin1Char('0'));
}

}  // namespace

std::optional<qint64> bookingTherapistId(std::optional<qint64> chosen, const PrescriptionWithDetails& prescription,
                                         const PatientWithDetails& patient) {
  // An explicit choice is returned as it is, without looking at the active flag or at the list of
  // therapists.
  if (chosen) return chosen;
  // First means first in list order, not earliest by start, so the caller's ordering of the
  // appointments decides.
  for (const Appointment& a : prescription.appointments) {
    if (!isCancelledForBooking(a)) return a.therapistId;
  }
  const auto& assigned = patient.therapist;
  if (assigned && assigned->id && assigned->active) return assigned->id;
  return std::nullopt;
}

BookingDecision planBooking(const BookingFacts& facts) {
  const Patient& patient = facts.patient.patient;
  // Comes before the permission check and guards the dereferences of patient.id further down.
  if (!patient.id) return BookingRefusal{BookingRefusal::Kind::error, QString(), std::nullopt};
  if (facts.permissionRefusal)
    return BookingRefusal{BookingRefusal::Kind::permissionDenied, *facts.permissionRefusal, std::nullopt};

  const std::optional<qint64> therapistId =
      bookingTherapistId(facts.chosenTherapistId, facts.prescription, facts.patient);
  if (!therapistId)
    return BookingRefusal{BookingRefusal::Kind::error,
                          QString::fromUtf8(kNoActiveTherapistText), std::nullopt};
  // The id may name somebody who is not in the list. The booking then goes on with the id alone,
  // and the kind, length and spacing rules get no therapist.
  std::optional<Therapist> therapist;
  for (const Therapist& t : facts.therapists)
    if (t.id == therapistId) therapist = t;

  const Prescription& prescription = facts.prescription.prescription;
  // The prescription's therapy text decides first, then the roles of the therapist found, and
  // physiotherapy when neither is there.
  const AppointmentType type = prescription.therapyType ? therapyKindFromText(prescription.therapyType)
                               : therapist ? appointmentTypeForRoles(therapistRolesOf(*therapist))
                                           : AppointmentType::physiotherapie;
  const Office* office = facts.office ? &*facts.office : nullptr;
  const AppointmentLength length =
      newAppointmentLength(facts.minutes, office, facts.prescription, therapist ? &*therapist : nullptr);
  const DateTime start = facts.start;
  const DateTime end = start.addMicroseconds(qint64(length.minutes) * kMinuteUs);

  // The text is joined with + and not filled with arg, so "%1" stays in it as the place for the
  // first name, which travels separately in `person`.
  if (const auto overlap = findPatientOverlap(facts.patientDay, *patient.id, start, end))
    return BookingRefusal{BookingRefusal::Kind::permissionDenied,
                          QStringLiteral("%1 hat um ") + bookingClock(overlap->start) +
                              QStringLiteral(" bereits einen Termin."),
                          patient.firstName};

  const SlotSettings settings = SlotSettings::fromOffice(office);
  // With neither a break grid nor travel minutes there is no spacing to keep, and therapistDay is
  // not read.
  if (settings.breakGridMinutes > 0 || settings.travelMinutes > 0) {
    if (const auto conflict = spacingConflictText(start, end, facts.homeVisit, settings,
                                                  therapist ? &*therapist : nullptr, facts.therapistDay, type))
      return BookingRefusal{BookingRefusal::Kind::permissionDenied, *conflict, std::nullopt};
  }

  BookingPlan plan;
  plan.type = type;
  plan.row.patientId = *patient.id;
  plan.row.therapistId = *therapistId;
  plan.row.officeId = facts.officeId;
  plan.row.start = start;
  plan.row.end = end;
  plan.row.prescriptionId = prescription.id;
  plan.row.units = length.units;
  plan.row.status = QStringLiteral("planned");
  plan.row.type = storedName(type);
  plan.row.homeVisit = facts.homeVisit;
  // A treatment without an id cannot be linked, so it is left out.
  for (const Treatment& t : facts.prescription.treatments)
    if (t.id) plan.treatmentIds.append(*t.id);
  plan.checksSmallBusinessLimit = isOrphanPrescription(prescription);
  return plan;
}

BookingReport bookingReport(const BookingReportFacts& facts) {
  const Prescription& prescription = facts.prescription.prescription;
  std::optional<QString> businessNotice;
  // Both years are taken in local time, because near New Year the UTC year can differ from the
  // local one. Without revenue there is no notice.
  if (facts.revenue && facts.start.toLocal().year() == facts.now.toLocal().year()) {
    // The insurance on the prescription goes before the one on the patient.
    const std::optional<QString> insurance =
        prescription.insuredType ? prescription.insuredType : facts.patient.patient.insuranceType;
    qint64 amount = 0;
    for (const Treatment& t : facts.prescription.treatments) amount += treatmentPriceForInsurance(t, insurance);
    businessNotice = smallBusinessLimitNotice(amount, *facts.revenue);
  }
  QStringList notes;
  if (const auto violation =
          findValidityViolation(facts.prescription.appointments.values(), {facts.start}, prescription, facts.storedId))
    notes.append(QStringLiteral("Hinweis zum Rezept: ") + violation->message);
  if (businessNotice) notes.append(*businessNotice);
  BookingReport report;
  // An empty list leaves the note unset, so callers can tell no note from an empty text.
  if (!notes.isEmpty()) report.note = notes.join(QLatin1Char('\n'));
  // A validity note alone does not raise the warning.
  report.warning = businessNotice.has_value();
  return report;
}

}  // namespace tolvane
