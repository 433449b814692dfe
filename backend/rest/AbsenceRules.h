#pragma once
// The table rule of `therapist_absence` (Tables.h lists where it runs): an
// account whose role lacks `manageAbsences` only asks for absences. It may
// insert a row only as a request (`status` "requested"), change or remove
// only requests and never turn a request into an effective absence.
//
// The role is the practice's `user_profile.role` of the signed-in account
// over the practice's `role_permissions` (admins and receptionists hold the
// right by default, therapists do not); never the request's actor header.
// Which therapist a PIN-unlocked person acts as is the device's business:
// the backend cannot tell, so the own-column rule stays with the client.

#include "auth/Auth.h"
#include "engines/Sql.h"
#include "rest/Request.h"

namespace tolvane::backend {

bool holdsAbsenceRight(SqlDb& db, const Caller& caller, qint64 office);

// Throws ApiError 403 / 42501.
void checkAbsenceRight(SqlDb& db, const Caller& caller, qint64 office, const Json* old, const Json* row);

}  // namespace tolvane::backend
