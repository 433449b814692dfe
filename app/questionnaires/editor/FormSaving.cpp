/*
 * Decides whether an edited form can be saved, builds the row to write and words the notices
 * around it. The functions read the editor's model or the lists they are given and hand back
 * values; none of them writes to the database or changes the model. Texts for the user are German.
 */
#include "questionnaires/editor/FormSaving.h"

#include "model/AnamnesisField.h"

namespace tolvane::questionnaires {

FormSaveCheck checkFormForSave(const FormEditorViewModel& model) {
  if (model.name().trimmed().isEmpty()) return FormSaveCheck::missingName;
  if (!model.firstFieldWithoutLabel().isEmpty()) return FormSaveCheck::missingLabel;
  // One field that is not an information block is enough; a form with no fields at all ends in
  // noQuestion too.
  for (const AnamnesisField& f : model.formFields())
    if (f.type != AnamnesisFieldType::info) return FormSaveCheck::ok;
  return FormSaveCheck::noQuestion;
}

QString formSaveCheckText(FormSaveCheck check) {
  switch (check) {
    case FormSaveCheck::missingName: return QStringLiteral("Bitte einen Namen eingeben.");
    case FormSaveCheck::missingLabel: return QStringLiteral("Bitte jedem Feld eine Bezeichnung geben.");
    case FormSaveCheck::noQuestion: return QStringLiteral("Bitte mindestens eine Frage erstellen.");
    case FormSaveCheck::ok: break;
  }
  return QString();
}

AnamnesisForm formToSave(const FormEditorViewModel& model, const std::optional<AnamnesisForm>& stored, qint64 officeId,
                         const DateTime& now) {
  AnamnesisForm f;
  if (stored) {
    // Starting from the stored row keeps what is not set below, such as its kind, creation time
    // and deleted flag.
    f = *stored;
  } else {
    f.formKind = storedName(model.kind());
    f.createdAt = now;
    f.deleted = false;
  }
  f.officeId = officeId;
  f.name = model.name().trimmed();
  f.fields = anamnesisFieldsText(model.formFields());
  f.showComplaints = model.showComplaints();
  f.defaultForType = model.defaultForType();
  f.patientGender = storedName(model.patientGender());
  f.updatedAt = now;
  return f;
}

std::optional<AnamnesisForm> otherDefaultForm(const QList<AnamnesisForm>& forms, const std::optional<qint64>& editedId,
                                              const QString& type) {
  for (const AnamnesisForm& f : forms) {
    if (f.deleted) continue;
    // Without this a form that is already the default would be reported as being in its own way.
    if (editedId && f.id == editedId) continue;
    if (f.defaultForType == type) return f;
  }
  return std::nullopt;
}

QString appointmentTypeLabelForKey(const QString& key) {
  // The key is matched against the known names before it is parsed, so an unknown key comes back
  // unchanged.
  for (const char* name : EnumInfo<AppointmentType>::names)
    if (key == QLatin1String(name)) return label(appointmentTypeFromStored(key));
  return key;
}

QString replaceDefaultMessage(const QString& typeKey, const QString& otherFormName) {
  return QLatin1Char('"') + appointmentTypeLabelForKey(typeKey) + QStringLiteral("\" ist bereits Standard für den Bogen \"") +
         otherFormName + QStringLiteral("\". Beim Speichern wird der Standard dort entfernt.");
}

}  // namespace tolvane::questionnaires
