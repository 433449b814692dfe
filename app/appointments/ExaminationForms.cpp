#include "appointments/ExaminationForms.h"

#include "core/Json.h"
#include "model/DomainRules.h"
#include "model/StoredEnums.h"

namespace tolvane {

QList<AnamnesisForm> activeExaminationForms(const QList<AnamnesisForm>& forms) {
  QList<AnamnesisForm> kept;
  for (const AnamnesisForm& f : forms)
    if (f.formKind == storedName(AnamnesisFormKind::examination) && !f.deleted) kept.append(f);
  return kept;
}

QList<AnamnesisForm> examinationFormsFor(const QList<AnamnesisForm>& forms, const std::optional<QString>& patientGender) {
  // Imported and hand-typed rows carry "weiblich", "W" or " Female " as
  // well as the stored names: read as the calendar reads a gender.
  const std::optional<GenderType> gender = parseGenderType(patientGender);
  QList<AnamnesisForm> out;
  for (const AnamnesisForm& f : forms) {
    const ExaminationPatientGender only = examinationPatientGenderFromStored(f.patientGender);
    if (gender == GenderType::male && only == ExaminationPatientGender::female) continue;
    if (gender == GenderType::female && only == ExaminationPatientGender::male) continue;
    out << f;
  }
  return out.isEmpty() ? forms : out;
}

bool examinationRecordsAnswers(const AnamnesisForm& form) {
  const std::optional<Json> fields = parseJsonText(form.fields);
  if (!fields || !fields->is_array()) return false;
  for (const Json& field : *fields) {
    if (!field.is_object()) continue;
    const auto it = field.find("type");
    const std::optional<QString> type =
        it != field.end() && it->is_string() ? std::optional<QString>(QString::fromStdString(it->get<std::string>()))
                                             : std::nullopt;
    const AnamnesisFieldType kind = anamnesisFieldTypeFromStored(type);
    if (kind != AnamnesisFieldType::info && kind != AnamnesisFieldType::drawing) return true;
  }
  return false;
}

}  // namespace tolvane
