#include "appointmentdetail/DetailDocuments.h"

#include "appointmentdetail/SendPrintMenu.h"

namespace tolvane::appointmentdetail {

namespace {

const Patient* patientOf(const AppointmentDetailState& s) {
  return s.patientWithDetails ? &s.patientWithDetails->patient : nullptr;
}

const Prescription* prescriptionOf(const AppointmentDetailState& s) {
  return s.prescription ? &s.prescription->prescription : nullptr;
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

QString overviewFileName(const AppointmentDetailState& s) { return appointmentOverviewFileName(prescriptionOf(s)); }

QString confirmationFileName(const AppointmentDetailState& s) {
  return treatmentConfirmationFileName(prescriptionOf(s));
}

}  // namespace tolvane::appointmentdetail
