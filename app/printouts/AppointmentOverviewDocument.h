#pragma once
// The two appointment papers of a prescription as records for their
// layouts: the appointment overview ("Terminübersicht") with the
// prescription's active and cancelled appointments, and the treatment
// confirmation with the appointments it confirms; the practice's paper for
// appointment lists. Pure, with the time passed in. Every page that offers
// the papers (the appointment page, the prescription page, the calendar)
// makes them here.

#include "core/DateTime.h"
#include "documents/PdfLayouts.h"
#include "documents/appointments/AppointmentOverviewLayout.h"
#include "documents/appointments/TreatmentConfirmationLayout.h"
#include "model/Appointment.h"
#include "model/Office.h"
#include "model/Patient.h"
#include "model/Prescription.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace tolvane {

using AppointmentRowsIn = QList<std::shared_ptr<const AppointmentWithDetails>>;

// "Anna Müller"; empty without a patient.
QString overviewPatientName(const Patient* patient);
// The patient's "Street 1" and "12345 City" lines of the address window.
QString overviewStreetLine(const Patient* patient);
QString overviewPostalLine(const Patient* patient);
// "KG, MT" (short names where given); "-" without any treatment.
QString overviewTreatmentsText(const AppointmentWithDetails& appointment);
// "Krankengymnastik, Manuelle Therapie" (full names; the short name only where
// the name is blank); "-" without any treatment.
QString confirmationTreatmentsText(const AppointmentWithDetails& appointment);

// The practice's paper for appointment lists; none: ask at each print.
std::optional<documents::PaperFormat> storedPaperFormat(const Office* office);

// The overview of the active and the cancelled appointments (deleted ones
// and blocked times left out), by start; cancelled rows are struck.
documents::AppointmentOverviewData appointmentOverviewData(const Office& office, const Patient* patient,
                                                           const Prescription* prescription,
                                                           const AppointmentRowsIn& appointments,
                                                           const DateTime& now);
// The confirmation of the given appointments, by start.
documents::TreatmentConfirmationData treatmentConfirmationData(const Office& office, const Patient* patient,
                                                               const Prescription* prescription,
                                                               const AppointmentRowsIn& confirmed, const DateTime& now);

// "Termine_05-03-2025.pdf" after the prescription's date, "Termine.pdf" without.
QString appointmentOverviewFileName(const Prescription* prescription);
// "Behandlungsbestaetigung_05-03-2025.pdf", "Behandlungsbestaetigung.pdf" without a date.
QString treatmentConfirmationFileName(const Prescription* prescription);

}  // namespace tolvane
