#pragma once
// What a write of a patient's master data adds on its own: a change of the
// first or last name keeps the old name in the patient's earlier names
// (`previous_names`, oldest first), and a new five-digit postal code asks
// for its locality (`location`, beside `city`). The lookup itself is the
// patient repository's; these rules decide when it runs.

#include "core/DateTime.h"
#include "core/Json.h"
#include "model/Patient.h"

#include <QString>

#include <optional>

namespace tolvane {

// The updated patient, with the stored name appended to the stored earlier
// names (as stored, `changed_at` = now in UTC) when the trimmed first or
// last name differs; unchanged otherwise.
Patient appendPreviousNameEntry(const Patient& updated, const Patient& stored, const DateTime& now);

// The backend update map with `previous_names` (a JSON array) added when
// its `first_name` / `last_name` (trimmed, the stored ones where the map
// has no text) change the stored name; the map unchanged otherwise. The
// names in the map stay as given.
Json addPreviousNamesToUpdate(const Patient& stored, const Json& update, const DateTime& now);

// Whether a postal code needs its locality looked up: five digits after
// trimming, and not the stored patient's code with a stored locality.
bool needsLocalityLookup(const Patient* stored, const std::optional<QString>& code);

}  // namespace tolvane
