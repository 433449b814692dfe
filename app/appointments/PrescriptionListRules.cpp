/*
 * Derives list badges and counters from a stored prescription, its appointments and the patient
 * record, without storing or changing anything. Validity runs in two steps:
 * prescriptionValidityEnd yields a last valid day or nothing, and statutoryValidityOverdue
 * compares it with today before asking for the derived status. The name check reduces both sides
 * to plain a–z text and compares them there. Missing data mostly leads to "no finding", so a badge
 * appears only when there is something to compare.
 */
#include "appointments/PrescriptionListRules.h"

#include "appointments/AppointmentLength.h"
#include "appointments/BookingFollowUps.h"
#include "appointments/GkvDeadlines.h"
#include "appointments/PrescriptionCompleteness.h"
#include "appointments/PrescriptionStatus.h"
#include "appointments/PrescriptionValidity.h"
#include "model/DomainRules.h"

namespace tolvane {

std::optional<QDate> prescriptionValidityEnd(const Prescription& prescription, const QList<DateTime>& appointmentStarts) {
  if (isOrphanPrescription(prescription)) return std::nullopt;
  // A stored end wins before the form type is looked at, so it also counts for forms that are not
  // statutory.
  if (prescription.validUntil) return localDay(*prescription.validUntil);
  const auto formType = prescriptionFormTypeFromText(prescription.formType);
  if (!isStatutoryFormType(formType)) return std::nullopt;
  const std::optional<DateTime> issued = prescription.issueDate ? prescription.issueDate : prescription.date;
  if (!issued) return std::nullopt;
  // The earliest start is searched for here, so callers may pass the starts in any order. With an
  // empty list the calculation below is told that there is no first appointment yet.
  std::optional<DateTime> earliest;
  for (const DateTime& start : appointmentStarts) {
    if (!earliest || start.isBefore(*earliest)) earliest = start;
  }
  return statutoryValidityEnd(earliest ? std::optional<QDate>(localDay(*earliest)) : std::nullopt, formType,
                              localDay(*issued), prescription.numberOfAppointments);
}

bool statutoryValidityOverdue(const PrescriptionWithDetails& prescription,
                              const QList<PrescriptionWithDetails>& patientPrescriptions,
                              const QList<Invoice>& invoices, const DateTime& now) {
  const Prescription& row = prescription.prescription;
  if (row.deleted || isOrphanPrescription(row) || row.manuallyBillable) return false;
  if (isPrescriptionClosed(prescription, now)) return false;
  if (!isStatutoryFormType(prescriptionFormTypeFromText(row.formType))) return false;
  QList<DateTime> starts;
  // Only counted appointments move the calculated end; the others must not shift the first
  // treatment day.
  for (const Appointment& a : countedAppointmentsOf(prescription)) starts.append(a.start);
  const auto end = prescriptionValidityEnd(row, starts);
  if (!end) return false;
  // Strictly later than 14 days after the end: with an end on 1 March, 15 March is still quiet and
  // 16 March is the first overdue day.
  if (!(localDay(now) > end->addDays(14))) return false;
  // The status is derived last because it needs all of the patient's prescriptions and invoices;
  // the checks above settle most exclusions from this row alone.
  const auto status = derivePrescriptionStatus(patientPrescriptions, invoices, prescription, now);
  return status == PrescriptionStatus::current || status == PrescriptionStatus::openAppointments;
}

QString normalizeNameForComparison(const QString& text) {
  // Built once and then shared by all calls. The keys are lower-case letters only, so the text has
  // to be lowered before the lookup.
  static const QHash<QChar, QString> transliterations = {
      {QChar(0xE4), QStringLiteral("ae")}, {QChar(0xF6), QStringLiteral("oe")}, {QChar(0xFC), QStringLiteral("ue")},
      {QChar(0xDF), QStringLiteral("ss")}, {QChar(0xE9), QStringLiteral("e")},  {QChar(0xE8), QStringLiteral("e")},
      {QChar(0xEA), QStringLiteral("e")},  {QChar(0xE1), QStringLiteral("a")},  {QChar(0xE0), QStringLiteral("a")},
      {QChar(0xE2), QStringLiteral("a")},  {QChar(0xF3), QStringLiteral("o")},  {QChar(0xF2), QStringLiteral("o")},
      {QChar(0xF4), QStringLiteral("o")},  {QChar(0xED), QStringLiteral("i")},  {QChar(0xEC), QStringLiteral("i")},
      {QChar(0xEE), QStringLiteral("i")},  {QChar(0xFA), QStringLiteral("u")},  {QChar(0xF9), QStringLiteral("u")},
      {QChar(0xFB), QStringLiteral("u")},  {QChar(0xE7), QStringLiteral("c")},  {QChar(0xF1), QStringLiteral("n")},
      {QChar(0x107), QStringLiteral("c")}, {QChar(0x10D), QStringLiteral("c")}, {QChar(0x161), QStringLiteral("s")},
      {QChar(0x17E), QStringLiteral("z")}, {QChar(0x142), QStringLiteral("l")},
  };
  const QString lower = text.toLower();
  QString out;
  out.reserve(lower.size());
  for (const QChar c : lower) {
    const auto found = transliterations.constFind(c);
    const QString piece = found != transliterations.cend() ? *found : QString(c);
    for (const QChar p : piece) {
      // Spaces, hyphens, digits and letters that are neither in the table nor a to z drop out:
      // "Müller-Groß" becomes "muellergross". A name written wholly in another script becomes
      // empty, which prescriptionNameMismatch treats as not given.
      if (p >= QLatin1Char('a') && p <= QLatin1Char('z')) out += p;
    }
  }
  return out;
}

// The outer trim removes the joining space when one part is missing, so a lone last name comes out
// without a leading blank.
QString nameOnPrescription(const Prescription& prescription) {
  return (prescription.firstName.value_or(QString()).trimmed() + QLatin1Char(' ') +
          prescription.lastName.value_or(QString()).trimmed())
      .trimmed();
}

bool prescriptionNameMismatch(const Prescription& prescription, const Patient& patient) {
  const QString rxFirst = normalizeNameForComparison(prescription.firstName.value_or(QString()));
  const QString rxLast = normalizeNameForComparison(prescription.lastName.value_or(QString()));
  const QString first = normalizeNameForComparison(patient.firstName);
  const QString last = normalizeNameForComparison(patient.lastName);
  if (rxFirst.isEmpty() || rxLast.isEmpty() || first.isEmpty() || last.isEmpty()) return false;
  // Each name is compared crosswise, so swapped first and last names still match. One shared name
  // is enough: "Anna Schmidt" against "Anna Weber" is no mismatch, which tolerates a changed
  // surname, and "Annalena" matches "Anna" by containment.
  for (const QString& a : {rxFirst, rxLast}) {
    for (const QString& b : {first, last}) {
      if (a == b || a.contains(b) || b.contains(a)) return false;
    }
  }
  return true;
}

bool isPrescriptionRecordIncomplete(const Prescription& prescription, bool gkvEnabled,
                                    std::optional<PrescriptionStatus> status) {
  // An absent status equals neither value, so the check then carries on with the record itself.
  if (status == PrescriptionStatus::settled || status == PrescriptionStatus::closed) return false;
  if (prescription.billingClosedAt || isOrphanPrescription(prescription)) return false;
  // The practice's statutory flag is handed on, so with it off the statutory pairs are not listed
  // and cannot make the record incomplete.
  for (const PrescriptionFieldState& pair : PrescriptionCompleteness::of(prescription, gkvEnabled).fields()) {
    if (!pair.filled) return true;
  }
  return false;
}

bool countsTowardsTherapyReport(const AppointmentWithDetails& item, const DateTime& reportDate) {
  const Appointment& a = item.appointment;
  if (a.deleted || a.blocker || isCancelledOrNoShow(a.status)) return false;
  // Compares the full point in time, not the day: a start exactly at the report date counts, one
  // later on the same day does not.
  return !a.start.isAfter(reportDate);
}

}  // namespace tolvane
