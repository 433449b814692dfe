/*
 * Maps JSON rows to working-time entries, month closes, first unlocks and rooms, and back. The
 * first three share readRowHead and writeRowHead for their common columns and then handle their
 * own. Entries and month closes also pass through the FieldCipher, decrypted before any column is
 * read and encrypted as the last step of writing, each under its own table name. Rooms leave their
 * columns to the sharedcolumns helpers.
 */
#include "model/WorkingTime.h"

#include "core/JsonRead.h"
#include "model/FieldCipher.h"
#include "model/SharedColumns.h"

namespace tolvane {

namespace {

const QString kEntry = QStringLiteral("working_time_entry");
const QString kMonthClose = QStringLiteral("working_time_month_close");
const QString kFirstUnlock = QStringLiteral("therapist_first_unlock");
const QString kRoom = QStringLiteral("room");
const QString kWork = QStringLiteral("work");

// A blank kind counts as work; any other text is kept as it is, blanks included.
QString kindOrWork(const QString& kind) { return kind.trimmed().isEmpty() ? kWork : kind; }

// The columns every working-time table starts with: the id, the office, when
// the row was made and last changed, and the deleted flag (only a true one
// counts).
template <class Row>
void readRowHead(const RowReader& r, Row& row) {
  // The id gets no fallback, unlike the office: it stays optional, and an empty one is written as
  // null.
  row.id = r.int4("id");
  row.officeId = r.int4("office_id", 0);
  // An unreadable time becomes the time of reading, so reading such a row twice can give two
  // different values.
  row.createdAt = r.timestampOrNow("created_at");
  row.updatedAt = r.timestampOrNow("updated_at");
  row.deleted = r.exactlyTrue("deleted");
}

// Returns a new object to which the callers add their own columns, so it has to be their first
// step. It works for any type with these five members; no common base is needed.
template <class Row>
Json writeRowHead(const Row& row) {
  Json m = Json::object();
  m["id"] = jsonOrNull(row.id);
  m["office_id"] = row.officeId;
  m["created_at"] = writeTimestamp(row.createdAt);
  m["updated_at"] = writeTimestamp(row.updatedAt);
  m["deleted"] = row.deleted;
  return m;
}

}  // namespace

// -------------------------------------------------------- WorkingTimeEntry

WorkingTimeEntry WorkingTimeEntry::fromJson(const Json& input) {
  // Columns are read from this decrypted row, never from `input`.
  const Json row = FieldCipher::instance().decryptRow(kEntry, input);
  const RowReader r(row, kEntry);
  WorkingTimeEntry e;
  readRowHead(r, e);
  e.therapistId = r.int4("therapist_id");
  e.userProfileId = r.int4("user_profile_id");
  e.workDate = r.dateOrToday("work_date");
  e.kind = kindOrWork(r.text("kind"));
  e.startTime = r.timeOfDayOrNull("start_time");
  e.endTime = r.timeOfDayOrNull("end_time");
  e.breakMinutes = r.int4("break_minutes", 0);
  e.note = r.textOrNull("note");
  e.originalStartTime = r.timeOfDayOrNull("original_start_time");
  e.originalEndTime = r.timeOfDayOrNull("original_end_time");
  // No fallback here, unlike break_minutes above: an empty value means that no original break is
  // recorded, which differs from a recorded break of 0 minutes.
  e.originalBreakMinutes = r.int4("original_break_minutes");
  e.editedByName = r.textOrNull("edited_by_name");
  return e;
}

Json WorkingTimeEntry::toJson() const {
  Json m = writeRowHead(*this);
  m["therapist_id"] = jsonOrNull(therapistId);
  m["user_profile_id"] = jsonOrNull(userProfileId);
  m["work_date"] = writeDate(workDate);
  // The blank check runs again on writing because `kind` is a public member and may have been
  // blanked since the row was read. A text such as " x" passes with its blank.
  m["kind"] = toJsonValue(kindOrWork(kind));
  m["start_time"] = writeTimeOfDay(startTime);
  m["end_time"] = writeTimeOfDay(endTime);
  m["break_minutes"] = breakMinutes;
  m["note"] = jsonOrNull(note);
  m["original_start_time"] = writeTimeOfDay(originalStartTime);
  m["original_end_time"] = writeTimeOfDay(originalEndTime);
  m["original_break_minutes"] = jsonOrNull(originalBreakMinutes);
  m["edited_by_name"] = jsonOrNull(editedByName);
  return FieldCipher::instance().encryptRow(kEntry, m);
}

// --------------------------------------------------- WorkingTimeMonthClose

WorkingTimeMonthClose WorkingTimeMonthClose::fromJson(const Json& input) {
  const Json row = FieldCipher::instance().decryptRow(kMonthClose, input);
  const RowReader r(row, kMonthClose);
  WorkingTimeMonthClose c;
  readRowHead(r, c);
  c.month = r.dateOrToday("month");
  c.closedByName = r.textOrNull("closed_by_name");
  c.therapistId = r.int3("therapist_id");
  c.userProfileId = r.int3("user_profile_id");
  // Held as delivered, even when unknown. The narrowing to two states happens in toJson, so a row
  // read with the status "open" is written back as "submitted".
  c.status = r.textOrNull("status");
  c.submittedByName = r.textOrNull("submitted_by_name");
  return c;
}

Json WorkingTimeMonthClose::toJson() const {
  // Only a held "approved" is sent as approved: an unknown or missing state
  // never turns into a closed month.
  const bool approved = status && *status == QLatin1String(kApproved);
  Json m = writeRowHead(*this);
  m["month"] = writeDate(month);
  m["closed_by_name"] = jsonOrNull(closedByName);
  m["therapist_id"] = jsonOrNull(therapistId);
  m["user_profile_id"] = jsonOrNull(userProfileId);
  // The comparison is exact: "Approved" or "approved " also goes out as "submitted".
  m["status"] = approved ? kApproved : kSubmitted;
  m["submitted_by_name"] = jsonOrNull(submittedByName);
  return FieldCipher::instance().encryptRow(kMonthClose, m);
}

// ---------------------------------------------------- TherapistFirstUnlock

TherapistFirstUnlock TherapistFirstUnlock::fromJson(const Json& row) {
  const RowReader r(row, kFirstUnlock);
  TherapistFirstUnlock u;
  readRowHead(r, u);
  // A plain number here, with 0 as the fallback, so toJson writes a number and never null; the
  // entry and the month close keep this id optional.
  u.therapistId = r.int4("therapist_id", 0);
  u.workDate = r.dateOrToday("work_date");
  u.firstUnlockAt = r.timestampOrNow("first_unlock_at");
  return u;
}

Json TherapistFirstUnlock::toJson() const {
  Json m = writeRowHead(*this);
  m["therapist_id"] = therapistId;
  m["work_date"] = writeDate(workDate);
  m["first_unlock_at"] = writeTimestamp(firstUnlockAt);
  return m;
}

// -------------------------------------------------------------------- Room

Room Room::fromJson(const Json& row) { return sharedcolumns::readNamedEntry<Room>(RowReader(row, kRoom)); }

// The pair readNamedEntry and writeNamedEntry settles which columns a room has, so a new member of
// Room is not stored by adding it to the struct alone.
Json Room::toJson() const { return sharedcolumns::writeNamedEntry(*this); }

}  // namespace tolvane
