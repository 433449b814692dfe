#pragma once
// The table rules of the recorded working time (Tables.h lists where they
// run), the same for every client that writes these rows:
// - one live entry per person and day in `working_time_entry`, one live
//   close per person and month in `working_time_month_close` (deleted rows
//   do not count): a second one is refused with 23505, so a client updates
//   the existing row instead;
// - a close with status "approved", and any write of an approved close, only
//   by an administrator account;
// - the entries of a person's approved month only by an administrator.
// A person is the row's `therapist_id` or `user_profile_id`. The names in
// `*_by_name` are display texts given by the client; the change history
// records the signed-in account.

#include "auth/Auth.h"
#include "engines/Sql.h"
#include "rest/Request.h"

namespace tolvane::backend {

// Throw ApiError 409 / 23505 or 403 / 42501.
void checkWorkingTimeEntry(SqlDb& db, qint64 office, const Json* old, const Json* row, bool admin);
void checkWorkingTimeMonthClose(SqlDb& db, qint64 office, const Json* old, const Json* row, bool admin);

}  // namespace tolvane::backend
