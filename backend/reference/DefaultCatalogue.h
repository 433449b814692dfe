#pragma once
// The shared default treatment catalogue (`default_treatment`) that a new
// practice copies instead of typing its treatments. Its rows come from a
// JSON file (assets/data/default_treatments.json): at every start the
// table is made to hold exactly the file's rows. A complete catalogue
// file of the same shape replaces the sample one.

#include "core/Json.h"

#include <QString>

namespace tolvane::backend {

class Engine;

// The file's rows: a JSON object whose "rows" is an array of objects, each
// with a text `name`; `short_name`, `position_number` and
// `bg_position_number` texts, `duration`, `duration_private`,
// `price_cents` and `gkv_co_payment_cents` numbers, `without_therapist`,
// `patient_bookable` and `deleted` bools, each optional (`deleted` false
// when absent). Other keys are refused. Throws BackendError naming the
// file and the row on anything else.
Json loadDefaultTreatments(const QString& path);

// Replaces the table's rows with the file's. A file that cannot be read
// leaves the table as it is and is logged; an empty path does nothing.
void installDefaultTreatments(Engine& engine, const QString& path);

}  // namespace tolvane::backend
