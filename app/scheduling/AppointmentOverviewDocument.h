#pragma once
// The appointment overview of a prescription ("Terminübersicht") as a
// document: the practice's head lines, the patient, the prescription's line
// and one row per live appointment; its file name and the practice's paper
// for appointment lists. Pure, with the time passed in. Every page that
// offers the overview (the appointment page, the prescription page) makes
// it here, and the treatment confirmation shares the head lines.

#include "core/DateTime.h"
#include "documents/PdfLayouts.h"
#include "model/Appointment.h"
#include "model/Office.h"
#include "model/Patient.h"
#include "model/Prescription.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace tolvane {

// The practice's name, its address line and its contact line.
documents::PracticeLines overviewPracticeLines(const Office* office);
// "Anna Müller"; empty without a patient.
QString overviewPatientName(const Patient* patient);
// "Krankengymnastik · Rezept vom 03.03.2025 · Dr. Berg"; empty without a
// prescription.
QString overviewPrescriptionLine(const Prescription* prescription);
// "Mo, 10.03.2025" in local time.
QString overviewDayText(const DateTime& start);
// "09:00–09:30" in local time.
QString overviewTimeRange(const Appointment& appointment);

// The practice's paper for appointment lists; none: ask at each print.
std::optional<documents::PaperFormat> storedPaperFormat(const Office* office);

// The live appointments (not deleted, no blocked time, not cancelled),
// earliest first.
documents::AppointmentOverviewDocument appointmentOverviewDocument(
    const Office* office, const Patient* patient, const Prescription* prescription,
    const QList<std::shared_ptr<const AppointmentWithDetails>>& appointments, const DateTime& now);
// "Terminübersicht Anna Müller".
QString appointmentOverviewFileName(const Patient* patient);

}  // namespace tolvane
