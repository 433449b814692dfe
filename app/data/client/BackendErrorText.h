#pragma once
// The sentence a person reads for a failed backend request: German, never
// the server's own wording nor the name of an exception class. A known
// refusal code (PostgreSQL's "42501", PostgREST's "PGRST…", the server
// functions' "not_due", …) has its own text; an unknown one says that the
// server refused and names the code, so that support can look it up. The
// exception itself keeps the server's words for the log (exceptionText).

#include <QString>

#include <exception>

namespace tolvane {

// The text of a refusal by its code; `status` stands in for a missing code
// ("HTTP 500" in the text for support).
QString backendRefusalText(const QString& code, int status = 0);

// The text of any failure a backend call ended with: a refusal of the
// tables, the functions or the sign-in service by its code, a request
// without answer by what went wrong on the way. Another failure is the
// program's own and keeps its text (errorText).
QString backendErrorText(const std::exception_ptr& error);

}  // namespace tolvane
