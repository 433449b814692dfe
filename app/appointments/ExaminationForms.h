#pragma once
// Which of a practice's form templates are examination forms, as the
// patient's page and the appointment page offer them.

#include "model/PatientRecords.h"

#include <QList>

namespace tolvane {

// Examination forms that are not deleted.
QList<AnamnesisForm> activeExaminationForms(const QList<AnamnesisForm>& forms);

}  // namespace tolvane
