#pragma once
// The statutory payer catalogue (`gkv_payer`), shared by every practice and
// written by no client: its rows come from a JSON file given to the server
// (tolvane-backend --payer-data FILE; the embedded backend takes
// assets/data/gkv_payers.json when it is there). At every start the table
// is made to hold exactly the file's rows. No directory of the insurers
// ships with the program: without a file the table stays as it is (empty
// on a new server) and the routing finds no payer.

#include "core/Json.h"

#include <QString>

namespace tolvane::backend {

class Engine;

// The file's rows: a JSON object whose "rows" is an array of objects in the
// table's read shape: a text `ik`; texts `short_name`, `name`,
// `payer_type`; `links` and `addresses` arrays of objects; `valid_from`
// and `valid_to` texts or null; `active` a bool (true when absent). Other
// keys are refused. Throws BackendError naming the file and the row.
Json loadGkvPayerData(const QString& path);

// Replaces the table's rows with the file's. A file that cannot be read
// leaves the table as it is and is logged; an empty path does nothing.
void installGkvPayerData(Engine& engine, const QString& path);

}  // namespace tolvane::backend
