/*
 * Decides whether a prescription can still take appointments and whether its co-payment is owed,
 * and words the booking question and the warning. Openness includes the closed test, which
 * compares the latest activity with a limit twelve months back. The header's templates apply these
 * tests to each list item and then sort or pick, with the set of billed ids built once beforehand.
 * For the booking question, the appointment's length in units leads to its position in the
 * prescription.
 */
#include "appointments/BookingFollowUps.h"

#include "appointments/AppointmentLength.h"
#include "appointments/TimeFormats.h"
#include "data/readmodels/AppointmentFlags.h"
#include "model/DomainRules.h"

#include <QDate>
#include <QStringList>

namespace tolvane {

QSet<qint64> billedPrescriptionIds(const QList<Invoice>& invoices) {
  QSet<qint64> ids;
  for (const Invoice& invoice : invoices) {
    // Invoices without a prescription are skipped; several invoices for one prescription leave a
    // single id in the set.
    if (invoice.prescriptionId && invoice.isIssuedOrPaid()) ids.insert(*invoice.prescriptionId);
  }
  return ids;
}

DateTime latestActivityOf(const PrescriptionWithDetails& prescription) {
  std::optional<DateTime> latest;
  for (const Appointment& appointment : countedAppointmentsOf(prescription)) {
    // Starts are not compared with the current time, so a counted appointment in the future also
    // keeps the prescription active.
    if (!latest || appointment.start.isAfter(*latest)) latest = appointment.start;
  }
  // One counted appointment is enough to set the prescription's own dates aside, even if they are
  // later.
  if (latest) return *latest;
  const Prescription& row = prescription.prescription;
  if (!row.date) return row.createdAt;
  return row.date->isAfter(row.createdAt) ? *row.date : row.createdAt;
}

DateTime prescriptionActivityLimit(const DateTime& now) {
  // The calendar day is taken in local time, since near midnight a UTC value can carry a different
  // date. 15 March 2025, 14:30 gives 15 March 2024, 00:00.
  const DateTime local = now.toLocal();
  const QDate day = QDate(local.year(), local.month(), local.day()).addMonths(-12);
  return DateTime::local(day.year(), day.month(), day.day());
}

bool isPrescriptionClosed(const PrescriptionWithDetails& prescription, const DateTime& now) {
  if (prescription.prescription->billingClosedAt) return true;
  // Activity exactly at the limit still counts as open.
  return latestActivityOf(prescription).isBefore(prescriptionActivityLimit(now));
}

bool isOpenPrescription(const PrescriptionWithDetails& prescription, const QSet<qint64>& billedIds,
                        const DateTime& referenceDate) {
  const Prescription& row = prescription.prescription;
  if (row.deleted || isOrphanPrescription(row) || row.manuallyBillable) return false;
  if (isPrescriptionClosed(prescription, referenceDate)) return false;
  const qint64 prescribed = row.numberOfAppointments.value_or(0);
  // A missing or zero count sets no upper bound, so the units are compared only from 1 upwards:
  // with 10 prescribed, the tenth booked unit closes the prescription to new ones.
  if (prescribed >= 1 && bookedUnitsOf(prescription) >= prescribed) return false;
  // Without an id, no invoice can be matched to the prescription, so it passes as not billed.
  if (row.id && billedIds.contains(*row.id)) return false;
  return true;
}

DateTime prescriptionOrderDate(const Prescription& prescription) {
  return prescription.date.value_or(prescription.createdAt);
}

AppointmentType therapyTypeOf(const Prescription& prescription) {
  return appointmentTypeFromStored(prescription.therapyType);
}

bool owesCoPayment(std::optional<bool> gkvEnabled, const DateTime& time, const Patient& patient,
                   const PrescriptionWithDetails& prescription, const QSet<qint64>& leftOutIds) {
  const Prescription& row = prescription.prescription;
  if (!patient.id || row.patientId != patient.id) return false;
  // An id is required because `leftOutIds` can exclude a prescription only by it.
  if (!row.id || leftOutIds.contains(*row.id)) return false;
  if (!isCoPaymentDueOn(gkvEnabled, &patient, &row, time)) return false;
  for (const Appointment& appointment : countedAppointmentsOf(prescription)) {
    // Strictly before: a prescription whose first counted appointment starts exactly at `time` is
    // not reported yet.
    if (appointment.start.isBefore(time)) return true;
  }
  return false;
}

QString coPaymentPrescriptionDateText(const Prescription& prescription) {
  return prescription.date ? QStringLiteral("vom ") + formatDate(*prescription.date) : QStringLiteral("ohne Datum");
}

// Expects at least one entry and no null pointers, as each is dereferenced; several dates appear
// in the order of the list.
QString coPaymentWarningText(const QList<const Prescription*>& prescriptions) {
  if (prescriptions.size() == 1) {
    return QStringLiteral("Für das Rezept %1 ist die Zuzahlung (Rezeptgebühr + Zuzahlung) noch nicht erhalten.")
        .arg(coPaymentPrescriptionDateText(*prescriptions.first()));
  }
  QStringList dates;
  for (const Prescription* prescription : prescriptions) dates.append(coPaymentPrescriptionDateText(*prescription));
  return QStringLiteral("Für %1 frühere Rezepte ist die Zuzahlung (Rezeptgebühr + Zuzahlung) noch nicht erhalten: %2.")
      .arg(prescriptions.size())
      .arg(dates.join(QStringLiteral(", ")));
}

QString prescriptionBookingLabel(const PrescriptionWithDetails& prescription, int units,
                                 std::optional<DateTime> start) {
  const Prescription& row = prescription.prescription;
  if (isOrphanPrescription(row)) return QStringLiteral("Termine ohne Rezept.");
  QString base = label(therapyTypeOf(row)) + QStringLiteral("-Rezept");
  if (row.date) base += QStringLiteral(" vom ") + formatDate(*row.date);
  const qint64 total = row.numberOfAppointments.value_or(0);
  // Without a prescribed count there is no "von" to state, so the label ends before the position.
  if (total < 1) return base + QLatin1Char('.');
  // The tiles number the prescription's appointments by their start (the
  // new one after those starting at the same time): an appointment booked
  // before others takes their place in the count.
  int booked = bookedUnitsOf(prescription);
  // With single units on 1, 3 and 5 March and a new start at the same time as the one on 3 March,
  // two units come before it, so a double appointment reads "Termin 3 und 4". Without a start, all
  // three count and it reads "Termin 4 und 5".
  if (start) {
    QList<Appointment> before;
    for (const Appointment& a : countedAppointmentsOf(prescription))
      if (!a.start.isAfter(*start)) before.append(a);
    booked = sumAppointmentUnits(before);
  }
  // Zero or negative units are treated as one, so the label names at least one position.
  const int u = std::max(units, 1);
  QString range;
  if (u == 1) {
    range = QString::number(booked + 1);
  } else if (u == 2) {
    range = QStringLiteral("%1 und %2").arg(booked + 1).arg(booked + 2);
  } else {
    // `booked` is the number of units ahead, so the last position is `booked + u`: 2 ahead and 3
    // units give "3–5".
    range = QStringLiteral("%1–%2").arg(booked + 1).arg(booked + u);
  }
  return base + QStringLiteral(" — Termin ") + range + QStringLiteral(" von ") + QString::number(total) +
         QLatin1Char('.');
}

QString addToActivePrescriptionText(std::optional<int> explicitMinutes, const Office* office,
                                    const PrescriptionWithDetails& activePrescription, const DateTime& start) {
  // The length depends on the prescription as well as on the minutes and the office, so it is
  // worked out here and the label receives finished units.
  const int units = newAppointmentLength(explicitMinutes, office, activePrescription).units;
  QString time = QString::number(start.hour());
  // Full hours stay short, "9 Uhr"; otherwise the minutes are padded to two digits, so five past
  // nine reads "9:05 Uhr".
  if (start.minute() != 0) time += QStringLiteral(":%1").arg(start.minute(), 2, 10, QLatin1Char('0'));
  return formatDate(start) + QStringLiteral(" um ") + time +
         QStringLiteral(" Uhr.\n\nDer Termin wird dem aktiven Rezept hinzugefügt: ") +
         prescriptionBookingLabel(activePrescription, units, start);
}

}  // namespace tolvane
