#pragma once
// The appointment page's documents made from its state: the appointment
// overview of the prescription and the treatment confirmation of its
// completed appointments, their file names and the practice's paper
// setting. Pure, with the time passed in.

#include "appointmentdetail/AppointmentDetailState.h"
#include "documents/PdfLayouts.h"
#include "scheduling/AppointmentOverviewDocument.h"

#include <optional>

namespace tolvane::appointmentdetail {

// The live appointments of the prescription (not deleted, no blocked
// time, not cancelled), earliest first.
documents::AppointmentOverviewDocument overviewDocument(const AppointmentDetailState& state, const DateTime& now);
// The completed appointments (completedAppointments) with their treatments.
documents::TreatmentConfirmationDocument confirmationDocument(const AppointmentDetailState& state,
                                                              const DateTime& now);

// "Terminübersicht Anna Müller", "Behandlungsbestätigung Anna Müller".
QString overviewFileName(const AppointmentDetailState& state);
QString confirmationFileName(const AppointmentDetailState& state);

}  // namespace tolvane::appointmentdetail
