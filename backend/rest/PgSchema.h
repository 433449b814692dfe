#pragma once
// The backend's tables on a PostgreSQL database: created and upgraded at
// start under an advisory lock, with their version in `tolvane_schema`.

#include "engines/Sql.h"

namespace tolvane::backend {

// The version this server creates and reads.
int postgresSchemaVersion();

// Creates the missing tables and brings an older schema up to date; safe
// when several processes start at once. Throws SqlError, also for a
// database of a newer version.
void createPostgresSchema(SqlDb& db);

}  // namespace tolvane::backend
