#pragma once
// The table rule of the practice's questionnaire forms (Tables.h lists where
// it runs): one live form of a practice and kind is the default of one
// appointment type. A second live form naming the same default is refused
// with 409 / 23505, so a client first clears the other form's default. The
// rule stands in for a unique key, which could not leave out deleted rows.

#include "engines/Sql.h"
#include "rest/Request.h"

namespace tolvane::backend {

// `old` the stored row (none for an insert), `row` the row as it would be
// stored (none for a delete).
void checkAnamnesisFormDefaultUnique(SqlDb& db, qint64 office, const Json* old, const Json* row);

}  // namespace tolvane::backend
