#pragma once
// Matching a recognised document against what the practice has: which of
// its treatments a scanned name means, whether the prescription is entered
// already or waits for its scan, and the patient form's values from a
// prescription scan. Pure; the text rules (digits, dates, folding, the
// treatment words) are the scan reading's.

#include "appointments/TreatmentBillingContext.h"
#include "core/Json.h"
#include "data/readmodels/PrescriptionReadModel.h"
#include "model/Catalogue.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvane::capture {

// The first date of the text, none for a blank one.
std::optional<QDate> parseScanDate(const std::optional<QString>& text);

// The lower-case names of a scan's `treatments` (objects by short name,
// texts, or one comma text), counts before and after removed, a leading
// position number kept as the name; first occurrences in order.
QStringList scanTreatmentNames(const Json& treatments);

// The practice's treatment a scanned name stands for.
std::optional<Treatment> resolveTreatment(const QString& scannedName, const QList<Treatment>& treatments,
                                          bool accident);

// Every scanned name resolves to one of the prescription's treatments and
// every treatment is named; the doctor numbers agree where both are given.
bool treatmentsAndDoctorMatch(const Json& scan, const PrescriptionWithDetails& prescription,
                              const QList<Treatment>& practiceTreatments);
std::optional<PrescriptionWithDetails> findDuplicatePrescription(const Json& scan, qint64 patientId,
                                                                 const QList<PrescriptionWithDetails>& prescriptions,
                                                                 const std::optional<QDate>& scanDate,
                                                                 const QList<Treatment>& practiceTreatments);
// The patient's prescription without a scan image that this scan belongs
// to; among several the latest, and of those with the same date the one
// created first.
std::optional<PrescriptionWithDetails> findPrescriptionAwaitingScan(const Json& scan, qint64 patientId,
                                                                    const QList<PrescriptionWithDetails>& prescriptions,
                                                                    const std::optional<QDate>& scanDate,
                                                                    const QList<Treatment>& practiceTreatments);
std::optional<QString> duplicateWarning(const std::optional<PrescriptionWithDetails>& duplicate);
// The nine patient form keys, "" for each the scan lacks.
Json patientPrefillFromPrescriptionScan(const Json& scan);

}  // namespace tolvane::capture
