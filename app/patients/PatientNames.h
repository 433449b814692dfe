#pragma once
// How a patient's name is shown in lists and headers, and the patient's
// earlier names. The display order follows the practice setting "last name
// first" (shell::lastNameFirst(), kept current by the patients area's
// registration); screens that show names listen to it and redraw.

#include "model/DomainRules.h"
#include "model/Patient.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvane::patients {

// Both parts trimmed (a missing one is ""). When one is empty, the other
// alone; else "last, first" with the setting on, "first last" with it off.
QString formatPersonName(const std::optional<QString>& firstName, const std::optional<QString>& lastName,
                         bool lastNameFirst);
// The same under the practice's current setting.
QString formatPersonName(const std::optional<QString>& firstName, const std::optional<QString>& lastName);

// One earlier name of a patient: "enc1:" parts decrypted (a part that does
// not decrypt is kept as stored), entries without any name left out.
using PatientPreviousName = PreviousNameEntry;
QList<PatientPreviousName> patientPreviousNames(const Patient& patient);

}  // namespace tolvane::patients
