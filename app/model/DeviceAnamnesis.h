#pragma once
// The anamnesis a patient fills in on the practice's device, as plain
// rules: which of the practice's forms it uses, when a required question
// is unanswered, the answers stored for the practice (with a custom form
// or the built-in sections), the one-line summary per complaint, and the
// complaints proposed for the record. Also which anamnesis rows nobody in
// the practice has looked at yet. Pure and thread-safe.

#include "core/DateTime.h"
#include "core/Json.h"
#include "model/AnamnesisField.h"
#include "model/PatientRecords.h"

#include <QList>
#include <QMap>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvane {

// One complaint as the patient enters it. `strokes` is the marking on the
// body picture as a flat list: points relative to the picture (0..1), a
// stroke ended by an end mark (none).
struct ComplaintEntry {
  QString description;
  QList<std::optional<QPointF>> strokes;
  QString duration;
  int painLevel = 5;
  QStringList painCharacters;  // in the order chosen
  bool operated = false;
  bool operator==(const ComplaintEntry&) const = default;
};

// Everything the anamnesis page holds when it saves.
struct AnamnesisInput {
  QList<ComplaintEntry> complaints;
  bool showComplaints = true;
  // The built-in sections.
  QStringList conditions;  // in the order chosen
  QString otherConditions;
  QString medications;
  QString occupation;
  QString sport;
  QString activityLevel;
  // The practice's own form; no fields: the built-in sections.
  QList<AnamnesisField> customFields;
  QString formName;
  QMap<QString, QString> customTexts;  // text, textarea and number questions
  QMap<QString, Json> customValues;    // every other answer
};

// The form a device anamnesis uses: among the forms that are not deleted
// and not examination forms, the one the patient is assigned, else the
// first default of the appointment type, else the first physiotherapy
// default; none: the built-in sections.
std::optional<AnamnesisForm> chooseAnamnesisForm(const QList<AnamnesisForm>& forms,
                                                 const std::optional<qint64>& patientFormId,
                                                 const QString& appointmentType);

// The ids of required questions left unanswered, in field order.
QStringList missingRequiredAnswers(const AnamnesisInput& input);
// "Bitte das markierte Pflichtfeld ausfüllen." or "Bitte die <n> markierten
// Pflichtfelder ausfüllen."
QString missingRequiredToast(int count);

// "Zerrung | Dauer: 1–4 Wochen | Schmerz: 7/10 | stechend, ziehend (mit
// Markierung)"; none for a complaint without description, marking,
// characters and duration.
std::optional<QString> complaintSummaryLine(const ComplaintEntry& complaint);
// The lines joined by "\n"; empty when complaints are not asked.
QString complaintSummary(const AnamnesisInput& input);

// The stored answers: "form_name", "complaints", "custom_fields" with a
// form; "complaints", "conditions", "medications", "occupation", "sport",
// "activity_level" without.
Json anamnesisAnswers(const AnamnesisInput& input);
// A form whose questions were all left open and whose complaints say
// nothing: nothing is stored.
bool customAnswersEmpty(const AnamnesisInput& input, const Json& answers);

// {"v": 1, "strokeWidth": 18, "strokes": [[{"x","y"}…]…]} of a flat
// marking; empty strokes dropped.
Json complaintMarking(const QList<std::optional<QPointF>>& strokes);
// The proposal's "complaints" entries: complaints with a description or a
// marking, each {"description", "duration", "pain_level",
// "pain_character", "strokes", "operated"}.
Json complaintProposalEntries(const QList<ComplaintEntry>& complaints);

inline constexpr const char* kAnamnesisDocumentType = "anamnese";
inline constexpr const char* kComplaintProposalType = "complaint_proposal";
inline constexpr const char* kQuestionnaireType = "questionnaire";

// A row written on the device: version "1.0", no stored file, signed now.
PatientSignature deviceSubmissionRow(qint64 officeId, qint64 patientId, const QString& documentType,
                                     const QString& reviewStatus, Json proposedData, const DateTime& now);

// An anamnesis row nobody has marked as seen: arrived from outside
// ("received") or saved on the device or in the practice ("new").
bool isUnseenAnamnesis(const PatientSignature& row);

// The fixed choices of the built-in sections (read once from the
// program's data).
const QStringList& complaintDiagnosisSuggestions();
const QStringList& complaintDurationOptions();
const QStringList& painCharacterOptions();
// With "Schwangerschaft" last for a female patient only.
QStringList conditionOptions(bool female);
const QStringList& activityLevelOptions();

}  // namespace tolvane
