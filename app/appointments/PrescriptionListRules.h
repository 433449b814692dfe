#pragma once
// The row rules of the patient's prescription list, which the patient
// page's badges, the prescription page and the pending-item counters share:
// the end of a statutory prescription's validity, whether it ran out more
// than 14 days ago while still open, whether the name on the prescription
// belongs to another patient, and whether a required entry is missing.
// Also which appointments a therapy report takes into account.

#include "data/readmodels/PrescriptionReadModel.h"
#include "model/Appointment.h"
#include "model/FeatureEnums.h"
#include "model/Invoice.h"
#include "model/Patient.h"
#include "model/Prescription.h"

#include <QDate>
#include <QList>
#include <QString>
#include <optional>

namespace tolvane {

// The last valid day: none for the orphan placeholder; `valid_until` when
// set; else for a statutory form with an issue date (or a date) the
// statutory end from the earliest of `appointmentStarts`; else none.
std::optional<QDate> prescriptionValidityEnd(const Prescription& prescription, const QList<DateTime>& appointmentStarts);

// A statutory prescription, still current or with appointments open, whose
// validity ended more than 14 days before today. Never for deleted,
// orphan, manually billable or closed prescriptions.
bool statutoryValidityOverdue(const PrescriptionWithDetails& prescription,
                              const QList<PrescriptionWithDetails>& patientPrescriptions,
                              const QList<Invoice>& invoices, const DateTime& now);

// Lower case, umlauts and accents transliterated ("ü" → "ue", "ß" → "ss",
// "é" → "e" …), then only a to z kept.
QString normalizeNameForComparison(const QString& text);
// "first last" as written on the prescription, trimmed.
QString nameOnPrescription(const Prescription& prescription);
// Both names on the prescription and in the record are given, and no name
// of one equals or contains a name of the other.
bool prescriptionNameMismatch(const Prescription& prescription, const Patient& patient);

// The list's "Unvollständig" chip: an entry of the prescription's
// completeness record (PrescriptionCompleteness.h) is unfilled. Never for a
// settled or closed status, closed billing or the orphan placeholder.
// (The calendar's mark `isPrescriptionIncomplete` in
// data/readmodels/AppointmentFlags.h looks at the scan and date alone.)
bool isPrescriptionRecordIncomplete(const Prescription& prescription, bool gkvEnabled,
                                    std::optional<PrescriptionStatus> status);

// An appointment a therapy report written at `reportDate` takes into
// account: not deleted, no blocker, not cancelled or a no-show, and begun
// by the report's date.
bool countsTowardsTherapyReport(const AppointmentWithDetails& item, const DateTime& reportDate);

}  // namespace tolvane
