/*
 * Turns an office, a patient, a prescription and its appointments into the plain records that the
 * two paper layouts draw. Both builders share the same helpers for names, address lines, dates and
 * local times, so the papers agree wherever they show the same facts. They differ in their rows:
 * the overview filters the appointments itself and adds status and used units, while the
 * confirmation takes what it is given. The current time comes in as an argument and nothing is
 * kept between calls.
 */
#include "printouts/AppointmentOverviewDocument.h"

#include "appointments/AppointmentTileTexts.h"
#include "appointments/TherapistSchedule.h"
#include "model/DomainRules.h"

#include <algorithm>

namespace tolvane {

namespace {

// Unset, empty and whitespace-only values all become an empty string, so callers need a single
// isEmpty test for a missing value.
QString text(const std::optional<QString>& value) { return value.value_or(QString()).trimmed(); }

// The layouts take wall-clock times of the practice.
QDateTime localClock(const DateTime& at) {
  // The conversion has to come before the fields are read, otherwise an appointment near midnight
  // could land on the wrong day. Fractions of a second are dropped.
  const DateTime l = at.toLocal();
  return QDateTime(QDate(l.year(), l.month(), l.day()), QTime(l.hour(), l.minute(), l.second()));
}

// Only the placeholder that gathers a patient's appointments without a
// prescription is marked so; a paper made with no prescription at all (the
// patient's coming appointments) is a plain overview.
bool collectsAppointmentsWithoutPrescription(const Prescription* prescription) {
  return prescription && isOrphanPrescription(*prescription);
}

// Only the calendar day is taken, from the fields as they are held and without the toLocal step of
// localClock. Both the papers and the file names use this day.
std::optional<QDate> prescriptionDate(const Prescription* prescription) {
  if (!prescription || !prescription->date) return std::nullopt;
  const DateTime d = *prescription->date;
  return QDate(d.year(), d.month(), d.day());
}

// A blank doctor becomes nullopt rather than an empty string, so the layout can tell a missing
// entry from a filled one. The diagnosis is treated the same way.
std::optional<QString> doctorOf(const Prescription* prescription) {
  const QString doctor = prescription ? text(prescription->doctor) : QString();
  if (doctor.isEmpty()) return std::nullopt;
  return doctor;
}

std::optional<QString> diagnosisOf(const Prescription* prescription) {
  const QString diagnosis = prescription ? text(prescription->diagnosis) : QString();
  if (diagnosis.isEmpty()) return std::nullopt;
  return diagnosis;
}

// Cancellation is decided from the appointment itself and wins over whatever the label says. The
// rest is matched against the exact German wording of the label, so a label reworded in
// appointmentStateLabel has to be changed here too, or its row silently turns neutral.
PracticeStatusKind statusKindOf(const Appointment& a, const QString& label) {
  if (isCanceledStatus(a)) return PracticeStatusKind::negative;
  const QString t = label.trimmed();
  if (t == QLatin1String("Stattgefunden")) return PracticeStatusKind::positive;
  if (t == QLatin1String("Nicht erschienen")) return PracticeStatusKind::negative;
  if (t == QLatin1String("Geplant") || t == QLatin1String("Anfrage") || t == QLatin1String("Findet gerade statt"))
    return PracticeStatusKind::planned;
  return PracticeStatusKind::neutral;
}

// Not deleted, no blocked time, earliest first.
AppointmentRowsIn shownByStart(const AppointmentRowsIn& appointments) {
  AppointmentRowsIn shown;
  // Null entries are dropped first because both the other tests and the sort below dereference the
  // item.
  for (const auto& item : appointments)
    if (item && !item->appointment->deleted && !item->appointment->blocker) shown << item;
  // The stable sort keeps appointments with the same start in the order they were passed in.
  std::stable_sort(shown.begin(), shown.end(), [](const auto& x, const auto& y) {
    return x->appointment->start.isBefore(y->appointment->start);
  });
  return shown;
}

}  // namespace

QString overviewPatientName(const Patient* patient) {
  if (!patient) return QString();
  // The outer trim removes the joining space when one part is blank: an empty first name and "Alt"
  // give "Alt", not " Alt".
  return (patient->firstName.trimmed() + QLatin1Char(' ') + patient->lastName.trimmed()).trimmed();
}

QString overviewStreetLine(const Patient* patient) {
  if (!patient) return QString();
  return (text(patient->street) + QLatin1Char(' ') + text(patient->houseNumber)).trimmed();
}

QString overviewPostalLine(const Patient* patient) {
  if (!patient) return QString();
  return (text(patient->zip) + QLatin1Char(' ') + text(patient->city)).trimmed();
}

// The short name wins and the full name fills in for a blank one. A treatment with neither is
// skipped, so no stray comma appears, and "-" is returned only if no name is left.
QString overviewTreatmentsText(const AppointmentWithDetails& a) {
  QStringList names;
  for (const Treatment& t : a.treatments) {
    const QString shortName = text(t.shortName);
    const QString name = shortName.isEmpty() ? t.name.trimmed() : shortName;
    if (!name.isEmpty()) names << name;
  }
  return names.isEmpty() ? QStringLiteral("-") : names.join(QStringLiteral(", "));
}

// The mirror image of overviewTreatmentsText: here the full name comes first and the short name is
// the fallback.
QString confirmationTreatmentsText(const AppointmentWithDetails& a) {
  QStringList names;
  for (const Treatment& t : a.treatments) {
    const QString name = t.name.trimmed();
    const QString shown = name.isEmpty() ? text(t.shortName) : name;
    if (!shown.isEmpty()) names << shown;
  }
  return names.isEmpty() ? QStringLiteral("-") : names.join(QStringLiteral(", "));
}

// Case and surrounding spaces don't matter, so " A5 " is read as a5. A missing office, a blank
// value or an unknown code gives nullopt, which makes outputAppointmentOverview ask for the
// format.
std::optional<documents::PaperFormat> storedPaperFormat(const Office* office) {
  const QString stored = office ? text(office->appointmentPrintFormat).toLower() : QString();
  if (stored == QLatin1String("a4")) return documents::PaperFormat::a4;
  if (stored == QLatin1String("a5")) return documents::PaperFormat::a5;
  if (stored == QLatin1String("a6")) return documents::PaperFormat::a6;
  return std::nullopt;
}

documents::AppointmentOverviewData appointmentOverviewData(const Office& office, const Patient* patient,
                                                           const Prescription* prescription,
                                                           const AppointmentRowsIn& appointments,
                                                           const DateTime& now) {
  documents::AppointmentOverviewData d;
  d.office = office;
  d.patientName = overviewPatientName(patient);
  d.streetLine = overviewStreetLine(patient);
  d.postalLine = overviewPostalLine(patient);
  d.prescriptionDate = prescriptionDate(prescription);
  d.doctor = doctorOf(prescription);
  d.diagnosis = diagnosisOf(prescription);
  d.withoutPrescription = collectsAppointmentsWithoutPrescription(prescription);
  // A missing count and a negative one both become 0: unset gives 0, -3 gives 0, 6 stays 6.
  d.prescribedCount = prescription ? int(std::max<qint64>(0, prescription->numberOfAppointments.value_or(0))) : 0;
  d.createdAt = localClock(now);
  // Collects the units of rows that are not cancelled. Cancelled appointments still get a row
  // below but must not count as used.
  QList<std::optional<qint64>> activeUnits;
  for (const auto& item : shownByStart(appointments)) {
    const Appointment& a = item->appointment;
    documents::AppointmentOverviewRow row;
    row.start = localClock(a.start);
    row.dateTimeText = row.start->toString(QStringLiteral("dd.MM.yyyy HH:mm"));
    row.therapist = item->therapist ? fullName(*item->therapist) : QString();
    row.treatments = overviewTreatmentsText(*item);
    row.cancelled = isCanceledStatus(a);
    row.statusLabel = appointmentStateLabel(a, now);
    // Needs the label set just above, since the kind is derived from its text.
    row.statusKind = statusKindOf(a, row.statusLabel);
    if (!row.cancelled) activeUnits << a.units;
    d.rows << row;
  }
  d.usedUnits = documents::overviewUsedUnits(activeUnits);
  return d;
}

// Unlike the overview, this leaves out neither deleted, blocked nor cancelled appointments, so the
// caller has to pass exactly those to be confirmed.
documents::TreatmentConfirmationData treatmentConfirmationData(const Office& office, const Patient* patient,
                                                               const Prescription* prescription,
                                                               const AppointmentRowsIn& confirmed, const DateTime& now) {
  documents::TreatmentConfirmationData d;
  d.office = office;
  d.patientName = overviewPatientName(patient);
  d.streetLine = overviewStreetLine(patient);
  d.postalLine = overviewPostalLine(patient);
  if (patient && patient->birthDate) {
    const DateTime b = *patient->birthDate;
    d.birthDate = QDate(b.year(), b.month(), b.day());
  }
  d.prescriptionDate = prescriptionDate(prescription);
  d.doctor = doctorOf(prescription);
  d.withoutPrescription = collectsAppointmentsWithoutPrescription(prescription);
  d.createdAt = localClock(now);
  AppointmentRowsIn byStart;
  // Nulls have to go before sorting, as the comparison dereferences both sides.
  for (const auto& item : confirmed)
    if (item) byStart << item;
  std::stable_sort(byStart.begin(), byStart.end(),
                   [](const auto& x, const auto& y) { return x->appointment->start.isBefore(y->appointment->start); });
  for (const auto& item : byStart) {
    const Appointment& a = item->appointment;
    // The row is filled by position: start, end, treatments, home visit. Reordering the members of
    // the struct would need the same change here.
    d.rows << documents::TreatmentConfirmationRow{localClock(a.start), localClock(a.end),
                                                  confirmationTreatmentsText(*item), a.homeVisit};
  }
  return d;
}

// The date is the only thing handed on, so two prescriptions of the same day get the same
// suggested file name.
QString appointmentOverviewFileName(const Prescription* prescription) {
  return documents::appointmentOverviewFileName(prescriptionDate(prescription));
}

QString treatmentConfirmationFileName(const Prescription* prescription) {
  return documents::treatmentConfirmationFileName(prescriptionDate(prescription));
}

}  // namespace tolvane
