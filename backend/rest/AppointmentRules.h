#pragma once
// The table rules of `appointment` (Tables.h lists which rule runs for which
// table): no two counting appointments of one therapist or of one patient
// overlap, and what moves the calendar's time (a new appointment, another
// start, end or therapist, a step into or out of the cancelled group, every
// write of a free slot) needs the account's `changeAppointmentTimes` right.
//
// Both run on a user's write with the stored row (none for an insert) and
// the row as it would be stored (none for a delete). The account's role is
// the practice's `user_profile.role` of the signed-in account, never the
// request's actor header, which the client states itself.

#include "auth/Auth.h"
#include "engines/Sql.h"
#include "rest/Request.h"

#include <functional>
#include <optional>

namespace tolvane::backend {

// Ranges are half-open: an appointment that ends when the next begins does
// not overlap it. Throws ApiError 409 / 23P01 ("overlapping …").
void checkAppointmentOverlaps(SqlDb& db, qint64 office, const Json* old, const Json& row);

// The overlap rules' read of a practice's other appointments whose
// `column` ("therapist_id" or "patient_id", always one of ours) equals the
// bound value and whose span meets a range; binds office, the value, the
// range's start and end (microseconds), the written row's id. It is
// answered from appointmentSpanIndexes(), not from every row's JSON.
QString appointmentsWithQuery(const char* column);

// An appointment's start and end as instants (microseconds since the
// epoch), kept beside its JSON in the typed columns `start_us` and `end_us`
// of the row table; both empty for a row without valid times or with an
// end not after its start (such a row never overlaps).
struct AppointmentSpan {
  std::optional<qint64> start;
  std::optional<qint64> end;
};
AppointmentSpan appointmentSpanOf(const Json& row);

// The indexes of the range query, on both engines (the embedded file's
// JSON form; PostgreSQL's statements translate it), and the removal of
// the narrower indexes they replace.
QString appointmentSpanIndexes();

// Fills the span columns of the rows stored before they existed.
void fillAppointmentSpans(SqlDb& db);

// Throws ApiError 403 / 42501 when the write needs the right and the
// caller's role does not hold it.
void checkAppointmentTimeRight(SqlDb& db, const Caller& caller, qint64 office, const Json* old, const Json* row);

// Deleting a patient's appointment (setting `deleted` or removing the row) and taking a live
// one off its prescription (clearing `prescription_id`) are for the
// practice's administrators; free slots keep the calendar's right and a
// cancelled appointment may leave its prescription (the prescription's
// delete does that). Throws ApiError 403 / 42501 when the write is one of
// them and the caller is no administrator of the practice.
void checkAppointmentAdministratorChanges(const Json* old, const Json* row, const std::function<bool()>& callerIsAdmin);

// Moving a patient's appointment from one prescription to another needs
// `moveAppointmentsToPrescription` of the practice's `role_permissions`
// (an administrator always). The first booking onto a prescription and
// taking an appointment off its prescription keep their own rules. Throws
// ApiError 403 / 42501 otherwise.
void checkPrescriptionMoveRight(SqlDb& db, const Caller& caller, qint64 office, const Json* old, const Json* row);

// Whether the account's role in the practice holds `changeAppointmentTimes`:
// an administrator always; another role by the practice's `role_permissions`
// over the defaults (every role holds it); an account without a profile never.
bool holdsAppointmentTimeRight(SqlDb& db, const Caller& caller, qint64 office);

}  // namespace tolvane::backend
