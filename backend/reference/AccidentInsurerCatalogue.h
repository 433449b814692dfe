#pragma once
// The accident insurers' catalogue the local backend completes a
// practice's list from (`seed_accident_insurers`). Its entries come from a
// JSON file (assets/data/accident_insurers.json, a sample); a complete
// catalogue file of the same shape replaces it.

#include "core/Json.h"

#include <QString>

namespace tolvane::backend {

// The file's "rows": objects with a text `name` and optional texts `ik`,
// `street`, `house_number`, `zip`, `city`, `email`. An empty path gives no
// entries; a file that cannot be read, or a row of another shape, gives
// none either and is logged (a broken file must not add half a catalogue).
Json loadAccidentInsurerCatalogue(const QString& path);

// The catalogue entries a practice's live insurers lack: by IK when the
// entry has one, else by the name (trimmed, any case).
Json missingAccidentInsurers(const Json& catalogue, const Json& practiceRows);

}  // namespace tolvane::backend
