/*
 * Converts a waitlist entry from its JSON row and back. Reading decrypts the row before the first
 * column is looked at, and writing encrypts it only once all columns are in place; both steps pass
 * the same table name to the FieldCipher.
 */
#include "model/Waitlist.h"

#include "core/JsonRead.h"
#include "model/FieldCipher.h"

namespace tolvane {

namespace {
const QString kWaitlist = QStringLiteral("waitlist_entries");
}  // namespace

DateTime WaitlistEntry::nowToTheMillisecond() {
  // Going through whole milliseconds drops the finer part of the clock reading.
  return DateTime::fromMillisecondsSinceEpoch(DateTime::now().millisecondsSinceEpoch(), false);
}

WaitlistEntry WaitlistEntry::fromJson(const Json& input) {
  const Json row = FieldCipher::instance().decryptRow(kWaitlist, input);
  const RowReader r(row, kWaitlist);
  WaitlistEntry e;
  e.id = r.int2("id");
  // Only a null time is replaced by the clock; a present one is read strictly. AsParsed keeps its
  // zone, which toJson relies on when it writes the time as held.
  e.createdAt = r.isNull("created_at") ? nowToTheMillisecond()
                                       : r.timestampStrict("created_at", TimeConv::AsParsed);
  e.officeId = r.int1("office_id");
  e.patientId = r.int1("patient_id");
  e.preferredTherapistId = r.int2("preferred_therapist_id");
  // The fallbacks passed from here on repeat the member initializers of the struct, so a changed
  // default has to be changed in both places.
  e.urgency = r.text("urgency", QStringLiteral("normal"));
  e.durationDays = r.int2("duration_days", 14);
  e.appointmentMinutes = r.int2("appointment_minutes");
  e.note = r.text("note");
  e.availabilityText = r.text("availability_text");
  e.availabilitySlots = r.jsonTextOf("availability_slots", QStringLiteral("[]"));
  e.deleted = r.boolOr("deleted", false);
  return e;
}

Json WaitlistEntry::toJson() const {
  Json m = Json::object();
  m["id"] = jsonOrNull(id);
  m["created_at"] = writeTimestampAsHeld(createdAt);
  m["office_id"] = officeId;
  m["patient_id"] = patientId;
  m["preferred_therapist_id"] = jsonOrNull(preferredTherapistId);
  m["urgency"] = toStd(urgency);
  m["duration_days"] = durationDays;
  m["appointment_minutes"] = jsonOrNull(appointmentMinutes);
  m["note"] = toStd(note);
  m["availability_text"] = toStd(availabilityText);
  m["availability_slots"] = writeJsonText(availabilitySlots, Json(toStd(availabilitySlots)));
  m["deleted"] = deleted;
  return FieldCipher::instance().encryptRow(kWaitlist, m);
}

}  // namespace tolvane
