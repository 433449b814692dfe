#pragma once
// The text of a therapy report, the practice's letter to the prescribing
// doctor: the fixed phrases built from the prescription and its
// appointments, the fields' first values, the input of the AI text request
// (without the patient's names) and the reading of its reply into the three
// free sections. Pure functions over the entities.

#include "core/DateTime.h"
#include "data/readmodels/PrescriptionReadModel.h"
#include "model/Appointment.h"
#include "model/Office.h"
#include "model/Patient.h"
#include "model/Prescription.h"
#include "model/StoredEnums.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvane::examinations {

struct ReportEntry {
  QString date;  // "dd.MM.yyyy"
  QString text;  // trimmed
  bool operator==(const ReportEntry&) const = default;
};

struct ParsedReportSections {
  QString leadSymptoms;
  QString treatmentStatus;
  QString treatmentResult;
  bool operator==(const ParsedReportSections&) const = default;
};

// The letter's labels of the five sections, in the letter's order.
inline constexpr const char* kDiagnosisGroupLabel = "Diagnose nach HMR:";
inline constexpr const char* kLeadSymptomsLabel = "Leitsymptomatik:";
inline constexpr const char* kIcdLabel = "ICD-10-Code:";
inline constexpr const char* kTreatmentStatusLabel = "Behandlungsstand:";
inline constexpr const char* kTreatmentResultLabel = "Ergebnis:";
inline constexpr const char* kDefaultSalutation = "Sehr geehrte Damen und Herren,";

// The report's kind: the prescription's therapy type read as text.
AppointmentType therapyReportKind(const Prescription& prescription);

// "Physiotherapeutischer Bericht über Anna Muster, geb. am 01.02.1960".
QString therapyReportTitle(const std::optional<DateTime>& birthDate, const QString& patientName, AppointmentType kind);
QString referralThanksLine(const std::optional<QString>& gender);
// Held on `at`: not deleted, no blocker, not cancelled or missed, started by then.
bool isHeldForReport(const Appointment& appointment, const DateTime& at);
// The sentence on the treatment that took place; empty for an orphan
// prescription or without a held appointment.
QString treatmentSentence(const PrescriptionWithDetails& prescription, const DateTime& at);
// The doctor, the street line and the city line (0 to 3 lines).
QStringList doctorAddressLines(const Prescription& prescription);
QString doctorFaxNumber(const Prescription& prescription);
QString placeAndDateLine(const Office& office, const DateTime& date);
// "WS, Wirbelsäulenerkrankungen"; a key the table lacks, upper-cased.
QString diagnosisGroupText(const std::optional<QString>& indicationKey);
// The code and the finding, for the AI's input.
QString icdAndFindingText(const Prescription& prescription);
// The letter's sections: the diagnosis group and the prescription's finding
// (its diagnosis text) under "Diagnose nach HMR:", the code alone under
// "ICD-10-Code:" (the finding there read as a code).
QString diagnosisSectionText(const Prescription& prescription);
QString icdSectionText(const Prescription& prescription);
// The therapist with the most held appointments; among equals the later one.
// Before any was held: the same count over the appointments still to come
// (none cancelled or missed), so that the closing names who treats.
QString mostFrequentTherapistName(const QList<AppointmentWithDetails>& appointments, const DateTime& at);
QList<ReportEntry> reportEntries(const QList<AppointmentWithDetails>& appointments);
bool isAiReportAvailable(const QList<AppointmentWithDetails>& appointments);
QString therapyReportAiInput(const QString& kindLabel, const QString& diagnosisGroup, const QString& icdAndFinding,
                             const QList<ReportEntry>& entries, const QList<std::optional<QString>>& names);
ParsedReportSections parseAiReportSections(const QString& reply);

// "Therapiebericht_03-02-2025.pdf"; "Therapiebericht.pdf" without a date.
QString therapyReportFileName(const Prescription& prescription);
// "Therapiebericht vom 05.03.2025": the filed copy's title, dated the day it was made.
QString therapyReportDocumentTitle(const DateTime& today);

}  // namespace tolvane::examinations
