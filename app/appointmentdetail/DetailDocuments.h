#pragma once
// The appointment page's documents made from its state: the appointment
// overview of the prescription and the treatment confirmation of its
// completed appointments, their file names and the practice's paper
// setting. Pure, with the time passed in.

#include "appointmentdetail/AppointmentDetailState.h"
#include "printouts/AppointmentOverviewDocument.h"

#include <optional>

namespace tolvane::appointmentdetail {

// The prescription's active and cancelled appointments (deleted ones and
// blocked times left out), by start; none without the practice.
std::optional<documents::AppointmentOverviewData> overviewData(const AppointmentDetailState& state,
                                                               const DateTime& now);
// The completed appointments (completedAppointments) with their treatments;
// none without the practice.
std::optional<documents::TreatmentConfirmationData> confirmationData(const AppointmentDetailState& state,
                                                                     const DateTime& now);

// The confirmation of the picked appointments, by start; none without
// the practice.
std::optional<documents::TreatmentConfirmationData> confirmationData(const AppointmentDetailState& state,
                                                                     const QList<AppointmentWithDetails>& picked,
                                                                     const DateTime& now);

// "Termine_01-02-2025.pdf", "Behandlungsbestaetigung_01-02-2025.pdf" after
// the prescription's date.
QString overviewFileName(const AppointmentDetailState& state);
QString confirmationFileName(const AppointmentDetailState& state);

}  // namespace tolvane::appointmentdetail
