#pragma once
// What follows a booking from a calendar slot: which of the patient's
// prescriptions receives the new appointment, the text of the question
// "Dem aktiven Rezept hinzufügen?", the label of the booking within its
// prescription, and the warning about earlier prescriptions whose statutory
// co-payment is still open. Pure functions; the reference time is passed in.
//
// The list functions take the read model's list in either of its forms
// (plain items or shared items) and answer a list of the same form.

#include "appointments/ItemAccess.h"
#include "core/DateTime.h"
#include "data/readmodels/PrescriptionReadModel.h"
#include "model/Invoice.h"
#include "model/InvoiceTexts.h"
#include "model/Office.h"
#include "model/Patient.h"
#include "model/StoredEnums.h"

#include <QList>
#include <QSet>
#include <QString>
#include <algorithm>
#include <optional>

namespace tolvane {

// subtractMonths (local midnight `months` months earlier, the day clamped)
// comes from model/InvoiceTexts.h.

// Ids of the prescriptions that an issued or paid invoice bills.
QSet<qint64> billedPrescriptionIds(const QList<Invoice>& invoices);

// The latest start among the counted appointments; without any, the later
// of the prescription's date and its creation.
DateTime latestActivityOf(const PrescriptionWithDetails& prescription);

// The same; the name the prescription status uses.
inline DateTime lastPrescriptionActivity(const PrescriptionWithDetails& prescription) {
  return latestActivityOf(prescription);
}

// The limit of a prescription's activity: the calendar day twelve months
// before `now` (the day lowered to a shorter month's last: 29 February gives
// 28 February), at local midnight.
DateTime prescriptionActivityLimit(const DateTime& now);
// Closed: billing closed, or no activity since the limit.
bool isPrescriptionClosed(const PrescriptionWithDetails& prescription, const DateTime& now);

// Open for new appointments: live, no orphan, not marked manually billable,
// not closed (`isPrescriptionClosed` on `referenceDate`), units left (or no
// prescribed count), and not billed.
bool isOpenPrescription(const PrescriptionWithDetails& prescription, const QSet<qint64>& billedIds,
                        const DateTime& referenceDate);

// The date a prescription is ordered by: its date, else its creation.
DateTime prescriptionOrderDate(const Prescription& prescription);

// The open prescriptions, oldest first.
template <class List>
List openPrescriptions(const QList<Invoice>& invoices, const List& prescriptions, const DateTime& referenceDate) {
  const QSet<qint64> billed = billedPrescriptionIds(invoices);
  List out;
  for (const auto& element : prescriptions) {
    if (isOpenPrescription(itemOf(element), billed, referenceDate)) out.append(element);
  }
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
    return prescriptionOrderDate(itemOf(a).prescription).isBefore(prescriptionOrderDate(itemOf(b).prescription));
  });
  return out;
}

// The therapy type a prescription is booked under.
AppointmentType therapyTypeOf(const Prescription& prescription);

// Of the open prescriptions, the oldest of each therapy type plus every
// explicitly activated one, in their order. An activated younger
// prescription is listed but does not displace the older one as the
// active prescription.
template <class List>
List openPrescriptionsPerTherapyType(const QList<Invoice>& invoices, const List& prescriptions,
                                     const DateTime& referenceDate) {
  QList<AppointmentType> seen;
  List out;
  for (const auto& element : openPrescriptions(invoices, prescriptions, referenceDate)) {
    const Prescription& prescription = itemOf(element).prescription;
    const AppointmentType type = therapyTypeOf(prescription);
    if (!seen.contains(type) || prescription.activatedAt) out.append(element);
    if (!seen.contains(type)) seen.append(type);
  }
  return out;
}

// The prescription a new appointment of `type` goes to: the first of
// `openPrescriptionsPerTherapyType` of that type (of any type when none is
// given). The caller passes only the patient's prescriptions.
template <class List>
std::optional<typename List::value_type> activePrescriptionOfType(const QList<Invoice>& invoices,
                                                                  const List& prescriptions,
                                                                  std::optional<AppointmentType> type,
                                                                  const DateTime& now) {
  for (const auto& element : openPrescriptionsPerTherapyType(invoices, prescriptions, now)) {
    if (!type || therapyTypeOf(itemOf(element).prescription) == *type) return element;
  }
  return std::nullopt;
}

// The prescription is the patient's, has an id outside `leftOutIds`, still
// owes its statutory co-payment on `time`, and has a counted appointment
// that started before `time`.
bool owesCoPayment(std::optional<bool> gkvEnabled, const DateTime& time, const Patient& patient,
                   const PrescriptionWithDetails& prescription, const QSet<qint64>& leftOutIds);

// The patient's prescriptions with a co-payment still open, oldest first
// (a missing date counts as 1 January 1900). Empty without a patient id.
template <class List>
List openCoPaymentPrescriptions(std::optional<bool> gkvEnabled, const DateTime& time, const Patient* patient,
                                const List& prescriptions, const QSet<qint64>& leftOutIds) {
  List out;
  if (!patient || !patient->id) return out;
  for (const auto& element : prescriptions) {
    if (owesCoPayment(gkvEnabled, time, *patient, itemOf(element), leftOutIds)) out.append(element);
  }
  const DateTime missing = DateTime::local(1900, 1, 1);
  std::stable_sort(out.begin(), out.end(), [&](const auto& a, const auto& b) {
    return itemOf(a).prescription->date.value_or(missing).isBefore(itemOf(b).prescription->date.value_or(missing));
  });
  return out;
}

// "vom dd.MM.yyyy", or "ohne Datum".
QString coPaymentPrescriptionDateText(const Prescription& prescription);
// The warning for one prescription, or for several listed by date.
QString coPaymentWarningText(const QList<const Prescription*>& prescriptions);
template <class List>
QString coPaymentWarningText(const List& prescriptions) {
  QList<const Prescription*> rows;
  for (const auto& element : prescriptions) rows.append(itemOf(element).prescription.get());
  return coPaymentWarningText(rows);
}

// The position of the new appointment within the prescription:
// "Physiotherapie-Rezept vom 01.03.2025 — Termin 3 und 4 von 10.", or
// "Termine ohne Rezept." for an orphan prescription. With its start, the
// position is the one its tile will show (the units of the appointments
// starting no later come first); without, it follows all booked units.
QString prescriptionBookingLabel(const PrescriptionWithDetails& prescription, int units,
                                 std::optional<DateTime> start = std::nullopt);

// The message of "Dem aktiven Rezept hinzufügen?": the start, then the
// prescription's booking label with the units the appointment would get.
QString addToActivePrescriptionText(std::optional<int> explicitMinutes, const Office* office,
                                    const PrescriptionWithDetails& activePrescription, const DateTime& start);

}  // namespace tolvane
