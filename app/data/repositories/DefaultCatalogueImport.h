#pragma once
// The two imports from the backend's shared default treatment catalogue
// (`default_treatment`): the catalogue itself as physiotherapy treatments,
// and sport-therapy treatments derived first from the practice's own
// sport-like physiotherapy treatments, else from the catalogue's sport-like
// rows. Both skip a name (trimmed, lower-cased) the practice already has
// and write through the repository, so every watching screen sees the new
// rows. The services page and the onboarding both run them. UI thread only.

#include "model/Catalogue.h"

#include <QCoro/QCoroTask>
#include <QList>

namespace tolvane {

class EntityRepository;

// Copies the live catalogue rows the practice has no live namesake of
// (whatever its therapy type); answers how many were stored. The
// backend's read error, and a row value of the wrong kind, are raised; a
// refused add is not counted and the import goes on.
QCoro::Task<int> importDefaultTreatmentCatalogue(EntityRepository& repository, QList<Treatment> treatments,
                                                 qint64 officeId);

// Adds sport-therapy copies of the practice's sport-like physiotherapy
// treatments; when that adds none, of the catalogue's sport-like rows
// (duration 30 and price 0 when missing). Names of the practice's live
// sport therapies are skipped. Errors as above; rows added before an error
// stay.
QCoro::Task<int> importSportTherapyDefaults(EntityRepository& repository, qint64 officeId,
                                            QList<Treatment> treatments);

}  // namespace tolvane
