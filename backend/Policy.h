#pragma once
// Who may see and write which rows: visibility per practice, the row,
// column and table rules and the role rights of Tables.h.

#include "Auth.h"
#include "QueryCompiler.h"
#include "Request.h"
#include "Tables.h"

namespace tolvane::backend {

ApiError rlsError(const QString& table);
ApiError permissionError(const Caller& caller, const QString& table);
// The condition limiting rows to what the caller may see.
SqlPart visibility(const Caller& caller, const TableDesc& t);

}  // namespace tolvane::backend
