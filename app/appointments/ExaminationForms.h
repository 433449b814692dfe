#pragma once
// Which of a practice's form templates are examination forms, as the
// patient's page and the appointment page offer them.

#include "model/PatientRecords.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvane {

// Examination forms that are not deleted.
QList<AnamnesisForm> activeExaminationForms(const QList<AnamnesisForm>& forms);
// The forms an examination start offers a patient of `patientGender`:
// forms for the other gender left out, all of them when that leaves none.
QList<AnamnesisForm> examinationFormsFor(const QList<AnamnesisForm>& forms, const std::optional<QString>& patientGender);
// Whether the form records answers (some field is neither info nor
// drawing); else the examination opens straight in the review.
bool examinationRecordsAnswers(const AnamnesisForm& form);

}  // namespace tolvane
