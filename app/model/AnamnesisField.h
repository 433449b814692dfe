#pragma once
// One question of an anamnesis or examination form template, and the
// reading and writing of a template's `fields` column (the JSON text of the
// questions in order). The questionnaire, the examination screens, the
// records' renderer and the PDF layouts all read templates through these.

#include "core/Json.h"
#include "core/DateTime.h"
#include "model/PatientRecords.h"
#include "model/StoredEnums.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvane {

struct AnamnesisField {
  QString id;  // answers are stored under it
  QString label;
  AnamnesisFieldType type = AnamnesisFieldType::text;
  bool required = false;  // never for info
  QStringList options;  // choices of select and multiselect
  std::optional<QString> group;  // section heading; none when blank
  std::optional<AnamnesisDrawingTemplate> drawingTemplate;  // drawing questions only

  // One field object. An `options` value that is neither absent nor a list
  // leaves the field without options and sets `badOptions`.
  static AnamnesisField fromJson(const Json& object, bool* badOptions = nullptr);
  // Keys in the order written: id, label, type, required, options (only
  // when any), group (only when set), template (only for drawing).
  Json toJson() const;

  bool operator==(const AnamnesisField&) const = default;
};

// The questions of a `fields` text together with the ids of the questions
// whose stored options could not be read.
struct AnamnesisFieldsReading {
  QList<AnamnesisField> fields;
  QStringList badOptionIds;
};

// The `fields` text read tolerantly: blank, undecodable or non-list text
// gives no questions; elements that are not objects are skipped. One field
// with an unreadable `options` value keeps its place without options, so
// the other questions of the template are not lost with it.
AnamnesisFieldsReading readAnamnesisFields(const QString& text);
QList<AnamnesisField> parseAnamnesisFields(const QString& text);
// The `fields` text of a question list.
QString anamnesisFieldsText(const QList<AnamnesisField>& fields);

// The parsers by key, for the names the forms use.
inline AnamnesisFormKind anamnesisFormKindFromKey(const std::optional<QString>& key) {
  return anamnesisFormKindFromStored(key);
}
inline ExaminationPatientGender examinationPatientGenderFromKey(const std::optional<QString>& key) {
  return examinationPatientGenderFromStored(key);
}

// How an answer reads (the card, the PDF): none empty; yes/no "Ja"/"Nein"
// (else empty); a list its elements trimmed and joined with ", "; anything
// else its text trimmed.
QString anamnesisAnswerText(const Json& value, AnamnesisFieldType type);

// A patient's anamnesis as it stands: among the "anamnese" rows not deleted
// and with answers, the one signed last; none without such a row.
std::optional<PatientSignature> currentAnamnesisSignature(const QList<PatientSignature>& rows);
// The row the practice writes for answers entered in the practice: a new
// "anamnese" row of version "1.0" under review status "new", signed now.
PatientSignature practiceAnamnesisRow(qint64 officeId, qint64 patientId, Json answers, const DateTime& now);

}  // namespace tolvane
