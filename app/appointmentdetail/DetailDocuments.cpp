/*
 * Picks the inputs for the two printouts out of the page state and hands them to the shared
 * document builders. Without an office there is no data; a missing patient or prescription is
 * passed on as a null pointer. The file names need the prescription alone.
 */
#include "appointmentdetail/DetailDocuments.h"

#include "appointmentdetail/SendPrintMenu.h"

#include <algorithm>

namespace tolvane::appointmentdetail {

namespace {

// Points into the state and owns nothing, so it is good for as long as the state is.
const Patient* patientOf(const AppointmentDetailState& s) {
  return s.patientWithDetails ? &s.patientWithDetails->patient : nullptr;
}

const Prescription* prescriptionOf(const AppointmentDetailState& s) {
  return s.prescription ? s.prescription->prescription.get() : nullptr;
}

}  // namespace

std::optional<documents::AppointmentOverviewData> overviewData(const AppointmentDetailState& s, const DateTime& now) {
  if (!s.office) return std::nullopt;
  return appointmentOverviewData(*s.office, patientOf(s), prescriptionOf(s), s.prescriptionAppointments.toList(), now);
}

std::optional<documents::TreatmentConfirmationData> confirmationData(const AppointmentDetailState& s,
                                                                     const DateTime& now) {
  if (!s.office) return std::nullopt;
  return treatmentConfirmationData(*s.office, patientOf(s), prescriptionOf(s),
                                   completedAppointments(s.prescriptionAppointments), now);
}

// Takes the picks as they are: no filter for completed appointments is applied here, unlike in the
// overload above.
std::optional<documents::TreatmentConfirmationData> confirmationData(const AppointmentDetailState& s,
                                                                     const QList<AppointmentWithDetails>& picked,
                                                                     const DateTime& now) {
  if (!s.office) return std::nullopt;
  AppointmentRowsIn rows;
  for (const AppointmentWithDetails& a : picked) rows << std::make_shared<const AppointmentWithDetails>(a);
  // Picks arrive in any order: 14:00 then 09:00 becomes 09:00, 14:00. Equal starts keep the order
  // of picking.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const auto& x, const auto& y) { return x->appointment->start.isBefore(y->appointment->start); });
  return treatmentConfirmationData(*s.office, patientOf(s), prescriptionOf(s), rows, now);
}

QString overviewFileName(const AppointmentDetailState& s) { return appointmentOverviewFileName(prescriptionOf(s)); }

QString confirmationFileName(const AppointmentDetailState& s) {
  return treatmentConfirmationFileName(prescriptionOf(s));
}

}  // namespace tolvane::appointmentdetail
