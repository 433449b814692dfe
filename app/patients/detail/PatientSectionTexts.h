#pragma once
// The German labels the master-data sections show for the stored choices.

#include "model/StoredEnums.h"

#include <QList>
#include <QString>

namespace tolvane::patients {

// "Herr", "Frau", "Dr.", "Prof. Dr.", "Dr. med.", "Prof.", "Keine Angaben".
QString titleLabel(TitleType title);
// "männlich", "weiblich", "divers", "Keine Angabe".
QString genderLabel(GenderType gender);
QList<TitleType> allTitles();
// The edit mode's gender choice: male, female and diverse only.
QList<GenderType> editableGenders();

}  // namespace tolvane::patients
