#pragma once
// What saving a form checks and writes: the checks before anything is
// written, the row for a new or a stored form, and the one other form that
// is the default of the same appointment type (whose default the save
// clears first, after asking).

#include "model/PatientRecords.h"
#include "questionnaires/FormEditorViewModel.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvane::questionnaires {

enum class FormSaveCheck { ok, missingName, missingLabel, noQuestion };
// The checks in order: a name, a label on every field (information blocks
// too), at least one field that asks something.
FormSaveCheck checkFormForSave(const FormEditorViewModel& model);
// The notice of a failed check; empty for ok.
QString formSaveCheckText(FormSaveCheck check);
// The row to write: a new form of the model's kind, or the stored one with
// the edited values.
AnamnesisForm formToSave(const FormEditorViewModel& model, const std::optional<AnamnesisForm>& stored, qint64 officeId,
                         const DateTime& now);
// The first live form other than `editedId` (any form for a new one) that
// is the default of `type`.
std::optional<AnamnesisForm> otherDefaultForm(const QList<AnamnesisForm>& forms, const std::optional<qint64>& editedId,
                                              const QString& type);
// An appointment type's label by its key; the key itself when no type has it.
QString appointmentTypeLabelForKey(const QString& key);
// The question before the default moves: "\"Physiotherapie\" ist bereits
// Standard für den Bogen \"Erstaufnahme\". Beim Speichern wird …".
QString replaceDefaultMessage(const QString& typeKey, const QString& otherFormName);

}  // namespace tolvane::questionnaires
