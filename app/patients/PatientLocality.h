#pragma once
// The locality a write of a patient's postal code brings along: looked up
// by the patient repository when the code needs it (model/PreviousNames.h,
// `needsLocalityLookup`) and put into the update as `location`; `city` is
// never touched. A failed or empty lookup leaves the update as it was, so
// the write goes on without.

#include "core/Json.h"
#include "model/Patient.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace tolvane {
class PatientRepository;
}

namespace tolvane::patients {

// The locality of the trimmed code when it needs a lookup and a repository
// is given; none otherwise.
QCoro::Task<std::optional<QString>> lookupLocalityForZip(PatientRepository* repository, std::optional<Patient> stored,
                                                         std::optional<QString> code);
// The update with `location` added when it holds `zip` and the lookup finds
// a locality.
QCoro::Task<Json> addLocalityForZip(PatientRepository* repository, Json update, std::optional<Patient> stored);

}  // namespace tolvane::patients
