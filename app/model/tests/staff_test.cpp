/*
 * Checks that therapists and their child rows survive the way from a JSON row to an object and
 * back. A row goes in through fromJson, which fills gaps with defaults or throws EntityReadError,
 * and comes out through toJson, which encrypts certain columns. Tests therefore either look at the
 * raw output with isEnc or pass it through plain first to compare clear text. The cipher is one
 * shared instance, so its key has to be installed before a test uses it. The last test covers
 * picking the single remaining therapist from a list.
 */
#include "core/JsonRead.h"
#include "model/FieldCipher.h"
#include "model/Staff.h"

#include "RefusedRows.h"

#include <gtest/gtest.h>

#include <functional>

namespace tolvane {
namespace {

class StaffTest : public ::testing::Test {
 protected:
  // Runs once before the first test of this suite, not before each test, so the tests share one
  // key. Without it FieldCipher::instance() would be used before a key was installed.
  static void SetUpTestSuite() {
    FieldCipher::install(QStringLiteral("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff"));
  }
  // The caller has to name the table the row belongs to, for example therapist_absence for an
  // absence.
  static Json plain(const char* table, const Json& m) {
    return FieldCipher::instance().decryptRow(QLatin1String(table), m);
  }
  static bool isEnc(const Json& v) { return FieldCipher::isEncrypted(v); }
};

// active, deleted and rotation_weeks differ from their defaults (true, false and 1), so a reader
// or writer that ignored one of them would be caught. The personal columns are in clear text,
// which fromJson accepts as well as encrypted text.
Json fullTherapistRow() {
  return Json{{"id", 5},
              {"first_name", "Anna"},
              {"last_name", "Berg"},
              {"color", 3},
              {"image_url", "therapists/5.png"},
              {"phone_number", "0171 234"},
              {"email", "anna@example.org"},
              {"vacation_days", 28},
              {"unlock_pin_hash", "hash"},
              {"unlock_pin_salt", "salt"},
              {"unlock_pin_updated_at", "2024-03-01T09:15:00+00:00"},
              {"office_id", 9},
              {"created_at", "2024-01-02T08:00:00Z"},
              {"roles", "physiotherapist,heilpraktiker"},
              {"service_block_ids", "1,4"},
              {"scheduling_mode", "roster"},
              {"gender", "female"},
              {"calendar_feed_token", "tok"},
              {"rotation_weeks", 2},
              {"rotation_anchor_date", "2025-03-03"},
              {"default_room_id", 12},
              {"active", false},
              {"deleted", true}};
}

TEST_F(StaffTest, TherapistRoundTripEncryptsAndLeavesOutPinAndCreation) {
  const Therapist t = Therapist::fromJson(fullTherapistRow());
  EXPECT_EQ(t.unlockPinHash, QStringLiteral("hash"));
  // Both timestamps are held in local time, so the expected UTC values are converted too. That
  // keeps the check independent of the machine's time zone.
  EXPECT_EQ(t.unlockPinUpdatedAt, DateTime::utc(2024, 3, 1, 9, 15).toLocal());
  EXPECT_EQ(t.createdAt, DateTime::utc(2024, 1, 2, 8).toLocal());

  const Json out = t.toJson();
  for (const char* key : {"last_name", "email", "phone_number"}) EXPECT_TRUE(isEnc(out[key])) << key;
  EXPECT_EQ(out["first_name"], "Anna");

  // Holds 19 of the 23 input keys: toJson leaves out the three unlock_pin columns and created_at,
  // although the object carries them.
  const Json expected = {{"id", 5},
                         {"first_name", "Anna"},
                         {"last_name", "Berg"},
                         {"color", 3},
                         {"office_id", 9},
                         {"image_url", "therapists/5.png"},
                         {"phone_number", "0171 234"},
                         {"email", "anna@example.org"},
                         {"vacation_days", 28},
                         {"roles", "physiotherapist,heilpraktiker"},
                         {"service_block_ids", "1,4"},
                         {"scheduling_mode", "roster"},
                         {"gender", "female"},
                         {"calendar_feed_token", "tok"},
                         {"rotation_weeks", 2},
                         {"rotation_anchor_date", "2025-03-03"},
                         {"default_room_id", 12},
                         {"active", false},
                         {"deleted", true}};
  // Comparing the serialized text catches an additional or missing key, and also a changed kind of
  // number, such as 28 turning into 28.0.
  EXPECT_EQ(plain("therapist", out).dump(), expected.dump());
}

TEST_F(StaffTest, TherapistReadsEncryptedColumnsAndDefaults) {
  Json row = {{"id", 1},
              {"last_name", toStd(FieldCipher::instance().encryptValue(QStringLiteral("Klein")))},
              {"vacation_days", 24.5},
              {"rotation_weeks", nullptr},
              {"rotation_anchor_date", "2025-03-03T00:00:00.000Z"}};
  const Therapist t = Therapist::fromJson(row);
  EXPECT_EQ(t.lastName, QStringLiteral("Klein"));
  // Missing columns are no error here: the name becomes an empty text, color and office become 0.
  // Only a value of the wrong kind is refused, as the next test shows.
  EXPECT_EQ(t.firstName, QString());
  EXPECT_EQ(t.color, 0);
  EXPECT_EQ(t.officeId, 0);
  EXPECT_TRUE(t.active);
  EXPECT_FALSE(t.deleted);
  // A fractional day count is accepted and loses its fraction, 24.5 to 24. This leniency depends
  // on the column, because color refuses 1.5.
  EXPECT_EQ(t.vacationDays, 24);
  ASSERT_TRUE(t.rotationAnchorDate);
  EXPECT_TRUE(t.rotationAnchorDate->isUtc());  // held as parsed

  const Json out = plain("therapist", t.toJson());
  // The null is replaced by 1 and the anchor date loses its time of day, while the missing email
  // is written as null and not as an encrypted empty text.
  EXPECT_EQ(out["rotation_weeks"], 1);
  EXPECT_EQ(out["rotation_anchor_date"], "2025-03-03");
  EXPECT_TRUE(out["email"].is_null());
}

TEST_F(StaffTest, TherapistRejectsWrongKinds) {
  struct Case {
    const char* key;
    Json value;
  };
  const std::vector<Case> cases = {
      {"id", "42"}, {"first_name", 7}, {"vacation_days", "24"}, {"active", "true"}, {"color", 1.5}};
  for (const auto& c : cases) {
    // Starting again from a complete, valid row leaves the one replaced key as the only possible
    // cause of the error.
    Json row = fullTherapistRow();
    row[c.key] = c.value;
    try {
      Therapist::fromJson(row);
      // Reached only if the bad value was accepted. ADD_FAILURE does not leave the test, so the
      // remaining cases still run. An exception of another type is not caught here and fails the
      // test.
      ADD_FAILURE() << c.key << " accepted";
    } catch (const EntityReadError& e) {
      EXPECT_EQ(e.table(), QStringLiteral("therapist"));
      EXPECT_EQ(e.key(), QLatin1String(c.key));
    }
  }
}

TEST_F(StaffTest, TherapistCopyWithReplacesKeepsAndClears) {
  const Therapist t = Therapist::fromJson(fullTherapistRow());
  // A field left untouched in Changes keeps its old value. Nullable fields have a third state:
  // assigning an empty optional counts as given and clears the value, as with phoneNumber, whereas
  // email is not assigned and stays.
  Therapist::Changes c;
  c.lastName = QStringLiteral("Neu");
  c.phoneNumber = std::optional<QString>();  // cleared explicitly
  // The PIN fields change independently of each other: this one call replaces the hash, clears the
  // timestamp and leaves the salt alone.
  c.unlockPinHash = QStringLiteral("h2");
  c.unlockPinUpdatedAt = std::optional<DateTime>();
  const Therapist copy = t.copyWith(c);
  EXPECT_EQ(copy.firstName, QStringLiteral("Anna"));
  EXPECT_EQ(copy.lastName, QStringLiteral("Neu"));
  EXPECT_FALSE(copy.phoneNumber);
  EXPECT_EQ(copy.email, t.email);  // not given: kept
  EXPECT_EQ(copy.unlockPinHash, QStringLiteral("h2"));
  EXPECT_EQ(copy.unlockPinSalt, QStringLiteral("salt"));
  EXPECT_FALSE(copy.unlockPinUpdatedAt);
  EXPECT_EQ(copy.id, t.id);
  EXPECT_EQ(copy.createdAt, t.createdAt);
  EXPECT_EQ(copy.defaultRoomId, t.defaultRoomId);
  EXPECT_EQ(copy.deleted, t.deleted);
}

// Rows already in written form come back unchanged.
TEST_F(StaffTest, ChildRowsRoundTrip) {
  struct Case {
    const char* name;
    Json row;
    // Hides the entity type behind one signature, so rows of different tables can share one loop.
    std::function<Json(const Json&)> roundTrip;
  };
  // Written form means times with seconds, UTC timestamps with milliseconds and Z, and empty
  // optional values as explicit null. A looser time such as 08:00 can be read, but would come back
  // as 08:00:00 and differ. The absence goes through plain because its reason is written
  // encrypted.
  const std::vector<Case> cases = {
      {"working hours, UTC creation",
       {{"id", 1}, {"created_at", "2024-03-01T09:15:00.000Z"}, {"therapist_id", 5}, {"weekday", 1},
        {"start_time", "08:00:00"}, {"end_time", "12:30:00"}, {"office_id", 9}, {"week_index", 1}},
       [](const Json& r) { return TherapistWorkingHours::fromJson(r).toJson(); }},
      {"working hours, local creation keeps no zone mark",
       {{"id", nullptr}, {"created_at", "2024-03-01T09:15:00.000"}, {"therapist_id", 5}, {"weekday", 7},
        {"start_time", "13:00:00"}, {"end_time", "18:00:00"}, {"office_id", 9}, {"week_index", 0}},
       [](const Json& r) { return TherapistWorkingHours::fromJson(r).toJson(); }},
      {"shift",
       {{"id", 2}, {"created_at", "2024-03-01T09:15:00.000Z"}, {"therapist_id", 5}, {"date", "2025-03-31"},
        {"start_time", "07:05:00"}, {"end_time", "15:00:00"}, {"office_id", 9}},
       [](const Json& r) { return TherapistShift::fromJson(r).toJson(); }},
      {"absence",
       {{"id", 3}, {"therapist_id", 5}, {"office_id", 9}, {"created_at", "2024-03-01T09:15:00.000Z"},
        {"start_date", "2024-07-31T22:00:00.000Z"}, {"end_date", "2024-08-14T22:00:00.000Z"},
        {"reason", "Urlaub"}, {"status", "requested"}, {"deleted", false}},
       [](const Json& r) { return plain("therapist_absence", TherapistAbsence::fromJson(r).toJson()); }},
      {"meeting",
       {{"id", 4}, {"created_at", "2024-03-01T09:15:00.000Z"}, {"therapist_id", nullptr}, {"office_id", 9},
        {"title", "Teamrunde"}, {"weekday", 3}, {"start_time", "12:00:00"}, {"end_time", "12:45:00"},
        {"deleted", true}},
       [](const Json& r) { return TherapistMeeting::fromJson(r).toJson(); }},
      {"treatment link",
       {{"id", 6}, {"therapist_id", 5}, {"treatment_id", 11}, {"office_id", 9}},
       [](const Json& r) { return TherapistTreatment::fromJson(r).toJson(); }},
  };
  for (const auto& c : cases) EXPECT_EQ(c.roundTrip(c.row).dump(), c.row.dump()) << c.name;
}

TEST_F(StaffTest, ChildRowsFailOnStrictKeys) {
  // The base rows leave out id, and this one also week_index, which the readers tolerate. They
  // must otherwise be valid, or the error could name a different key than the one altered below.
  const Json hours = {{"created_at", "2024-03-01T09:15:00Z"}, {"therapist_id", 5}, {"weekday", 1},
                      {"start_time", "08:00"}, {"end_time", "12:00"}, {"office_id", 9}};
  const Json shift = {{"created_at", "2024-03-01T09:15:00Z"}, {"therapist_id", 5}, {"date", "2025-03-03"},
                      {"start_time", "08:00"}, {"end_time", "12:00"}, {"office_id", 9}};
  const Json meeting = {{"created_at", "2024-03-01T09:15:00Z"}, {"office_id", 9}, {"weekday", 2},
                        {"start_time", "08:00"}, {"end_time", "09:00"}};
  // Has no dates, because missing ones fall back to a default. A date that is present must parse,
  // however, so the text "bald" is refused below.
  const Json absence = {{"therapist_id", 5}, {"office_id", 9}};
  const Json link = {{"therapist_id", 5}, {"treatment_id", 11}, {"office_id", 9}};
  using testing::with;
  using testing::without;
  auto readHours = [](const Json& r) { TherapistWorkingHours::fromJson(r); };
  auto readShift = [](const Json& r) { TherapistShift::fromJson(r); };
  auto readMeeting = [](const Json& r) { TherapistMeeting::fromJson(r); };
  auto readAbsence = [](const Json& r) { TherapistAbsence::fromJson(r); };
  auto readLink = [](const Json& r) { TherapistTreatment::fromJson(r); };
  // Entries give table, key, altered row and reader. The table names are not uniform: shifts and
  // meetings are plural, absence and treatment singular. Among the times, "8" lacks the minutes
  // and "acht:null" has a colon but no digits. An office_id is refused both when missing and when
  // null.
  const std::vector<testing::RefusedRow> cases = {
      {"therapist_working_hours", "created_at", without(hours, "created_at"), readHours},
      {"therapist_working_hours", "created_at", with(hours, "created_at", "gestern"), readHours},
      {"therapist_working_hours", "weekday", with(hours, "weekday", "1"), readHours},
      {"therapist_working_hours", "start_time", with(hours, "start_time", "8"), readHours},
      {"therapist_working_hours", "end_time", with(hours, "end_time", "acht:null"), readHours},
      {"therapist_shifts", "date", without(shift, "date"), readShift},
      {"therapist_shifts", "date", with(shift, "date", "kein Datum"), readShift},
      {"therapist_shifts", "office_id", with(shift, "office_id", nullptr), readShift},
      {"therapist_meetings", "office_id", without(meeting, "office_id"), readMeeting},
      {"therapist_meetings", "created_at", with(meeting, "created_at", 17), readMeeting},
      {"therapist_absence", "start_date", with(absence, "start_date", "bald"), readAbsence},
      {"therapist_absence", "therapist_id", with(absence, "therapist_id", "5"), readAbsence},
      {"therapist_treatment", "treatment_id", without(link, "treatment_id"), readLink},
  };
  testing::expectRefused(cases);
}

TEST_F(StaffTest, AbsenceFallbacksAndEncryptedReason) {
  // Taken before reading, since a missing created_at is filled with the current time and so cannot
  // lie earlier than this.
  const DateTime before = DateTime::now();
  const Json row = {{"id", 3},
                    {"reason", toStd(FieldCipher::instance().encryptValue(QStringLiteral("Krankheit")))}};
  const TherapistAbsence a = TherapistAbsence::fromJson(row);
  EXPECT_EQ(a.reason, QStringLiteral("Krankheit"));
  // The fallback is the epoch instant, held as local time. Because the instant itself is zero,
  // toJson writes 1970-01-01T00:00:00.000Z in whatever zone the test runs.
  EXPECT_EQ(a.startDate.microsecondsSinceEpoch(), 0);
  EXPECT_FALSE(a.startDate.isUtc());
  EXPECT_FALSE(a.createdAt.isBefore(before));
  EXPECT_EQ(a.therapistId, 0);

  const Json out = a.toJson();
  EXPECT_TRUE(isEnc(out["reason"]));
  EXPECT_EQ(out["start_date"], "1970-01-01T00:00:00.000Z");
  EXPECT_EQ(out["end_date"], "1970-01-01T00:00:00.000Z");
  EXPECT_EQ(plain("therapist_absence", out)["reason"], "Krankheit");
}

TEST_F(StaffTest, WorkingHoursTimesAndWeekIndex) {
  // Seconds are cut off and not rounded, so 16:30:59 reads as 16:30. A one-digit hour is accepted
  // and written back with two digits.
  const auto h = TherapistWorkingHours::fromJson({{"created_at", "2024-03-01T09:15:00+00:00"},
                                                  {"therapist_id", 5},
                                                  {"weekday", 1},
                                                  {"start_time", "8:00"},
                                                  {"end_time", "16:30:59"},
                                                  {"office_id", 9}});
  // The extra parentheses keep the comma inside the braces from splitting the macro argument.
  EXPECT_EQ(h.startTime, (TimeOfDay{8, 0}));
  EXPECT_EQ(h.endTime, (TimeOfDay{16, 30}));
  EXPECT_EQ(h.weekIndex, 0);
  const Json out = h.toJson();
  EXPECT_EQ(out["start_time"], "08:00:00");
  EXPECT_EQ(out["created_at"], "2024-03-01T09:15:00.000Z");
}

TEST_F(StaffTest, ShiftDateFollowsItsOwnCalendarFields) {
  // A UTC value late in the evening stays on its UTC day.
  const auto s = TherapistShift::fromJson({{"created_at", "2024-03-01T09:15:00Z"},
                                           {"therapist_id", 5},
                                           {"date", "2025-03-30T23:30:00Z"},
                                           {"start_time", "08:00"},
                                           {"end_time", "12:00"},
                                           {"office_id", 9}});
  // At UTC+2 this instant is already 01:30 on 31 March, so converting to local time before taking
  // the day would write a different date there.
  EXPECT_EQ(s.toJson()["date"], "2025-03-30");
}

TEST_F(StaffTest, OnlyTherapistOrNull) {
  auto therapist = [](qint64 id, bool deleted) {
    Therapist t;
    t.id = id;
    t.deleted = deleted;
    return t;
  };
  struct Case {
    const char* name;
    QList<Therapist> list;
    std::optional<qint64> expectedId;
  };
  // Deleted therapists do not count, so one deleted and one active give the active one, id 2. Two
  // active ones give nothing rather than the first of them.
  const std::vector<Case> cases = {
      {"empty", {}, std::nullopt},
      {"one", {therapist(1, false)}, 1},
      {"one deleted", {therapist(1, true)}, std::nullopt},
      {"one of two deleted", {therapist(1, true), therapist(2, false)}, 2},
      {"two active", {therapist(1, false), therapist(2, false)}, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto only = onlyTherapistOrNull(c.list);
    // The id is itself optional, so a therapist without an id would look the same as no therapist.
    // The helper above sets an id, which keeps the two apart.
    EXPECT_EQ(only ? only->id : std::nullopt, c.expectedId) << c.name;
  }
}

}  // namespace
}  // namespace tolvane
