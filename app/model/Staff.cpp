/*
 * Maps the staff rows between their JSON form and the structs, one fromJson and toJson pair for
 * each table. Therapists and absences pass through FieldCipher, which decrypts a row before its
 * columns are read and encrypts the finished map on the way out; the other tables are read and
 * written directly. Reading and writing of a column have to be changed together, above all for
 * times, where the conversion chosen in fromJson decides which writer toJson needs. The two
 * helpers at the top carry the fallback for absence times and the rule for partial changes.
 */
#include "model/Staff.h"

#include "core/JsonRead.h"
#include "model/FieldCipher.h"

namespace tolvane {

namespace {

// These repeat the kTable texts of the structs. Reader and cipher are both told the table by this
// name, so a renamed table has to change in both places.
const QString kTherapist = QStringLiteral("therapist");
const QString kWorkingHours = QStringLiteral("therapist_working_hours");
const QString kShifts = QStringLiteral("therapist_shifts");
const QString kAbsence = QStringLiteral("therapist_absence");
const QString kMeetings = QStringLiteral("therapist_meetings");
const QString kTreatment = QStringLiteral("therapist_treatment");

// Absent (or null) gives the fallback; a present value must parse.
DateTime staffTimestampOr(const RowReader& r, const char* key, const DateTime& fallback) {
  if (r.isNull(key)) return fallback;
  return r.timestampStrict(key, TimeConv::ToLocal);
}

// Serves plain and nullable fields alike, because T is deduced from the field. For firstName T is
// QString, and a change can only replace the text. For email T is itself an optional, so a change
// holding an empty inner optional is still a change, and assigning it clears the field.
template <typename T>
void applyStaffChange(T& field, const std::optional<T>& change) {
  if (change) field = *change;
}

}  // namespace

// ---------------------------------------------------------------- Therapist

Therapist Therapist::fromJson(const Json& input) {
  // Decryption comes first because the reader below works on the decrypted copy, not on the input.
  const Json row = FieldCipher::instance().decryptRow(kTherapist, input);
  const RowReader r(row, kTherapist);
  Therapist t;
  t.id = r.int2("id");
  t.firstName = r.text("first_name");
  t.lastName = r.text("last_name");
  t.color = r.int2("color", 0);
  t.imageUrl = r.textOrNull("image_url");
  t.phoneNumber = r.textOrNull("phone_number");
  t.email = r.textOrNull("email");
  t.vacationDays = r.int3("vacation_days");
  t.unlockPinHash = r.textOrNull("unlock_pin_hash");
  t.unlockPinSalt = r.textOrNull("unlock_pin_salt");
  t.unlockPinUpdatedAt = r.timestampOrNull("unlock_pin_updated_at", TimeConv::ToLocal);
  t.officeId = r.int2("office_id", 0);
  t.createdAt = r.timestampOrNull("created_at", TimeConv::ToLocal);
  t.roles = r.textOrNull("roles");
  t.serviceBlockIds = r.textOrNull("service_block_ids");
  t.schedulingMode = r.textOrNull("scheduling_mode");
  t.gender = r.textOrNull("gender");
  t.calendarFeedToken = r.textOrNull("calendar_feed_token");
  t.rotationWeeks = r.int3("rotation_weeks");
  // Kept as parsed, unlike the other times of this row, because toJson writes it as a calendar
  // day. Converted to local time, a midnight in UTC would become 19:00 of the day before in a zone
  // five hours behind, and the rotation would be anchored to the wrong day.
  t.rotationAnchorDate = r.timestampOrNull("rotation_anchor_date", TimeConv::AsParsed);
  t.defaultRoomId = r.int3("default_room_id");
  // A row without the two flags reads as an active, undeleted therapist.
  t.active = r.boolOr("active", true);
  t.deleted = r.boolOr("deleted", false);
  return t;
}

Json Therapist::toJson() const {
  Json m = Json::object();
  m["id"] = jsonOrNull(id);
  m["first_name"] = toJsonValue(firstName);
  m["last_name"] = toJsonValue(lastName);
  m["color"] = color;
  m["office_id"] = officeId;
  m["image_url"] = jsonOrNull(imageUrl);
  m["phone_number"] = jsonOrNull(phoneNumber);
  m["email"] = jsonOrNull(email);
  m["vacation_days"] = jsonOrNull(vacationDays);
  m["roles"] = jsonOrNull(roles);
  m["service_block_ids"] = jsonOrNull(serviceBlockIds);
  m["scheduling_mode"] = jsonOrNull(schedulingMode);
  m["gender"] = jsonOrNull(gender);
  m["calendar_feed_token"] = jsonOrNull(calendarFeedToken);
  // A null read from the row goes back as 1, which means the same weekly hours, so a read followed
  // by a write can change this column without changing the plan.
  m["rotation_weeks"] = rotationWeeks.value_or(1);
  m["rotation_anchor_date"] = writeDate(rotationAnchorDate);
  m["default_room_id"] = jsonOrNull(defaultRoomId);
  m["active"] = active;
  m["deleted"] = deleted;
  // Has to stay the last step: a column put into the map after it would bypass the cipher.
  return FieldCipher::instance().encryptRow(kTherapist, m);
}

// Starts from a full copy, so whatever Changes doesn't name, such as the id, office, colour and
// flags, carries over. Changed PIN fields live only in the returned object, since toJson leaves
// them out.
Therapist Therapist::copyWith(const Changes& c) const {
  Therapist t = *this;
  applyStaffChange(t.firstName, c.firstName);
  applyStaffChange(t.lastName, c.lastName);
  applyStaffChange(t.phoneNumber, c.phoneNumber);
  applyStaffChange(t.email, c.email);
  applyStaffChange(t.vacationDays, c.vacationDays);
  applyStaffChange(t.unlockPinHash, c.unlockPinHash);
  applyStaffChange(t.unlockPinSalt, c.unlockPinSalt);
  applyStaffChange(t.unlockPinUpdatedAt, c.unlockPinUpdatedAt);
  applyStaffChange(t.roles, c.roles);
  applyStaffChange(t.serviceBlockIds, c.serviceBlockIds);
  applyStaffChange(t.gender, c.gender);
  return t;
}

// ---------------------------------------------------------- Working hours

TherapistWorkingHours TherapistWorkingHours::fromJson(const Json& row) {
  const RowReader r(row, kWorkingHours);
  TherapistWorkingHours h;
  h.id = r.int2("id");
  h.createdAt = r.timestampStrict("created_at", TimeConv::AsParsed);
  h.therapistId = r.int1("therapist_id");
  h.weekday = r.int1("weekday");
  h.startTime = r.timeOfDayStrict("start_time");
  h.endTime = r.timeOfDayStrict("end_time");
  h.officeId = r.int1("office_id");
  // Hours stored without a week index fall into week 0.
  h.weekIndex = r.int3("week_index", 0);
  return h;
}

Json TherapistWorkingHours::toJson() const {
  Json m = Json::object();
  m["id"] = jsonOrNull(id);
  m["created_at"] = writeTimestampAsHeld(createdAt);
  m["therapist_id"] = therapistId;
  m["weekday"] = weekday;
  m["start_time"] = writeTimeOfDay(startTime);
  m["end_time"] = writeTimeOfDay(endTime);
  m["office_id"] = officeId;
  m["week_index"] = weekIndex;
  return m;
}

// ------------------------------------------------------------------ Shifts

TherapistShift TherapistShift::fromJson(const Json& row) {
  const RowReader r(row, kShifts);
  TherapistShift s;
  s.id = r.int2("id");
  s.createdAt = r.timestampStrict("created_at", TimeConv::AsParsed);
  s.therapistId = r.int1("therapist_id");
  // Read without conversion for the same reason as the rotation anchor: a shift belongs to a
  // calendar day, and a change of zone could move it to a neighbouring one.
  s.date = r.timestampStrict("date", TimeConv::AsParsed);
  s.startTime = r.timeOfDayStrict("start_time");
  s.endTime = r.timeOfDayStrict("end_time");
  s.officeId = r.int1("office_id");
  return s;
}

Json TherapistShift::toJson() const {
  Json m = Json::object();
  m["id"] = jsonOrNull(id);
  m["created_at"] = writeTimestampAsHeld(createdAt);
  m["therapist_id"] = therapistId;
  m["date"] = writeDate(date);
  m["start_time"] = writeTimeOfDay(startTime);
  m["end_time"] = writeTimeOfDay(endTime);
  m["office_id"] = officeId;
  return m;
}

// ---------------------------------------------------------------- Absences

TherapistAbsence TherapistAbsence::fromJson(const Json& input) {
  const Json row = FieldCipher::instance().decryptRow(kAbsence, input);
  const RowReader r(row, kAbsence);
  const DateTime epoch = DateTime::fromMicrosecondsSinceEpoch(0, false);
  TherapistAbsence a;
  a.id = r.int2("id");
  a.therapistId = r.int2("therapist_id", 0);
  a.officeId = r.int2("office_id", 0);
  // A row without created_at gets the moment of reading, so two reads of it differ, and toJson
  // would store that moment. A missing start or end becomes the epoch instead of making the row
  // unreadable.
  a.createdAt = staffTimestampOr(r, "created_at", DateTime::now());
  a.startDate = staffTimestampOr(r, "start_date", epoch);
  a.endDate = staffTimestampOr(r, "end_date", epoch);
  a.reason = r.text("reason");
  a.status = r.textOrNull("status");
  a.deleted = r.boolOr("deleted", false);
  return a;
}

Json TherapistAbsence::toJson() const {
  Json m = Json::object();
  m["id"] = jsonOrNull(id);
  m["therapist_id"] = therapistId;
  m["office_id"] = officeId;
  m["created_at"] = writeTimestamp(createdAt);
  m["start_date"] = writeTimestamp(startDate);
  m["end_date"] = writeTimestamp(endDate);
  m["reason"] = toJsonValue(reason);
  m["status"] = jsonOrNull(status);
  m["deleted"] = deleted;
  return FieldCipher::instance().encryptRow(kAbsence, m);
}

// ---------------------------------------------------------------- Meetings

TherapistMeeting TherapistMeeting::fromJson(const Json& row) {
  const RowReader r(row, kMeetings);
  TherapistMeeting t;
  t.id = r.int2("id");
  // Converted to local time here and written with writeTimestamp, whereas working hours and shifts
  // keep theirs as parsed and use writeTimestampAsHeld.
  t.createdAt = r.timestampStrict("created_at", TimeConv::ToLocal);
  t.therapistId = r.int2("therapist_id");
  t.officeId = r.int1("office_id");
  t.title = r.text("title");
  t.weekday = r.int1("weekday");
  t.startTime = r.timeOfDayStrict("start_time");
  t.endTime = r.timeOfDayStrict("end_time");
  t.deleted = r.boolOr("deleted", false);
  return t;
}

Json TherapistMeeting::toJson() const {
  Json m = Json::object();
  m["id"] = jsonOrNull(id);
  m["created_at"] = writeTimestamp(createdAt);
  // A meeting may have no therapist; that is written as null, not as 0.
  m["therapist_id"] = jsonOrNull(therapistId);
  m["office_id"] = officeId;
  m["title"] = toJsonValue(title);
  m["weekday"] = weekday;
  m["start_time"] = writeTimeOfDay(startTime);
  m["end_time"] = writeTimeOfDay(endTime);
  m["deleted"] = deleted;
  return m;
}

// -------------------------------------------------------- Treatment links

TherapistTreatment TherapistTreatment::fromJson(const Json& row) {
  const RowReader r(row, kTreatment);
  TherapistTreatment t;
  t.id = r.int2("id");
  t.therapistId = r.int1("therapist_id");
  t.treatmentId = r.int1("treatment_id");
  t.officeId = r.int1("office_id");
  return t;
}

Json TherapistTreatment::toJson() const {
  Json m = Json::object();
  m["id"] = jsonOrNull(id);
  m["therapist_id"] = therapistId;
  m["treatment_id"] = treatmentId;
  m["office_id"] = officeId;
  return m;
}

// Remembers the first undeleted therapist and gives up at the second. The active flag plays no
// part: one deleted and one undeleted entry give the latter, while an active and an inactive one
// give nothing.
std::optional<Therapist> onlyTherapistOrNull(const QList<Therapist>& therapists) {
  const Therapist* only = nullptr;
  for (const Therapist& t : therapists) {
    if (t.deleted) continue;
    if (only != nullptr) return std::nullopt;
    only = &t;
  }
  if (only == nullptr) return std::nullopt;
  // The pointer refers into the caller's list, so the result is returned as a copy that doesn't
  // depend on it.
  return *only;
}

}  // namespace tolvane
