#pragma once
// The built-in examination form templates, read from the application's
// data file (assets/data/examination_templates.json): each a name, the
// patients it is meant for and its fields, with the muscle function tests
// the two templates share built from one entry. Applying a template merges
// copies of its fields into the editor's form.

#include "model/AnamnesisField.h"
#include "questionnaires/FormEditorViewModel.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace tolvane::questionnaires {

struct FormTemplate {
  QString name;
  ExaminationPatientGender patientGender = ExaminationPatientGender::all;
  QList<AnamnesisField> fields;  // ids empty, none required, the group as section title
};

// The templates of a data document, in order; empty when it is unreadable.
QList<FormTemplate> readFormTemplates(const QByteArray& document);
// The application's templates, read once (empty, and logged, without the file).
const QList<FormTemplate>& builtInFormTemplates();

// Copies the fields into the model (ids "f" + now + "_" + field count
// before + index); an unnamed form takes the template's name and a form for
// all patients its patients. Answers the number of fields copied.
int applyFormTemplate(FormEditorViewModel& model, const FormTemplate& formTemplate, qint64 nowMicros);
// "50 Felder aus der Vorlage übernommen."
QString templateAppliedText(int fieldCount);

}  // namespace tolvane::questionnaires
