/*
 * Checks reading and writing of the working time records: entries, month closes, first unlocks and
 * rooms. Each test feeds a JSON row to fromJson and looks at the held fields, at the row from
 * toJson, or at both; entry and month close rows are mostly decrypted through plain() before
 * comparison. The types differ in strictness, and the tests fix which keys fall back to a default
 * and which raise an error. The cipher key is installed once for the suite before any row is
 * handled.
 */
#include "core/JsonRead.h"
#include "model/FieldCipher.h"
#include "model/WorkingTime.h"

#include "RefusedRows.h"

#include <gtest/gtest.h>

#include <functional>

namespace tolvane {
namespace {

class WorkingTimeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    FieldCipher::install(QStringLiteral("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff"));
  }
  // The table name goes along because decryptRow works per table; entries and month closes are
  // passed under different names.
  static Json plain(const char* table, const Json& m) {
    return FieldCipher::instance().decryptRow(QLatin1String(table), m);
  }
};

// The values are already in the form toJson writes, with dates without a time and clock times
// ending in :00, and the keys stand in written order. Some optional keys are null on purpose, so
// that the round trip also shows they are written as null and not left out.
Json entryRow() {
  return Json{{"id", 17},
              {"office_id", 3},
              {"created_at", "2025-06-01T08:00:00.000Z"},
              {"updated_at", "2025-06-02T08:00:00.000Z"},
              {"deleted", false},
              {"therapist_id", 5},
              {"user_profile_id", nullptr},
              {"work_date", "2025-06-30"},
              {"kind", "vacation"},
              {"start_time", "07:30:00"},
              {"end_time", "16:00:00"},
              {"break_minutes", 30},
              {"note", "Fortbildung"},
              {"original_start_time", "08:00:00"},
              {"original_end_time", nullptr},
              {"original_break_minutes", 45},
              {"edited_by_name", "Anna Berg"}};
}

// Rows already in written form come back unchanged.
TEST_F(WorkingTimeTest, RowsRoundTrip) {
  struct Case {
    const char* name;
    Json row;
    // Wraps read, write and, where used, decryption, so that four unrelated types can share one
    // loop.
    std::function<Json(const Json&)> roundTrip;
  };
  const std::vector<Case> cases = {
      {"entry", entryRow(),
       [](const Json& r) { return plain("working_time_entry", WorkingTimeEntry::fromJson(r).toJson()); }},
      {"month close",
       {{"id", 2}, {"office_id", 3}, {"created_at", "2025-06-01T08:00:00.000Z"},
        {"updated_at", "2025-06-02T08:00:00.000Z"}, {"deleted", true}, {"month", "2025-05-01"},
        {"closed_by_name", "Chefin"}, {"therapist_id", nullptr}, {"user_profile_id", 8},
        {"status", "submitted"}, {"submitted_by_name", "Max"}},
       [](const Json& r) {
         return plain("working_time_month_close", WorkingTimeMonthClose::fromJson(r).toJson());
       }},
      {"first unlock",
       {{"id", 4}, {"office_id", 3}, {"created_at", "2025-06-01T08:00:00.000Z"},
        {"updated_at", "2025-06-01T08:00:00.000Z"}, {"deleted", false}, {"therapist_id", 5},
        {"work_date", "2025-06-01"}, {"first_unlock_at", "2025-06-01T05:58:12.345Z"}},
       [](const Json& r) { return TherapistFirstUnlock::fromJson(r).toJson(); }},
      {"room",
       {{"id", 1}, {"name", "Raum 1"}, {"office_id", 3}, {"deleted", false}},
       [](const Json& r) { return Room::fromJson(r).toJson(); }},
  };
  // Comparing dump() texts also catches a changed key order or a number written in another form,
  // such as 3.0 for 3.
  for (const auto& c : cases) EXPECT_EQ(c.roundTrip(c.row).dump(), c.row.dump()) << c.name;
}

TEST_F(WorkingTimeTest, EntryReadsTolerantly) {
  // Numbers are accepted as text or as a whole double: "17" gives 17 and 3.0 gives 3. Text that is
  // no number leaves the optional therapist empty. The text "true" does not count as a boolean, so
  // deleted stays false.
  Json row = entryRow();
  row["id"] = "17";
  row["office_id"] = 3.0;
  row["break_minutes"] = "30";
  row["therapist_id"] = "x";
  row["deleted"] = "true";
  row.erase("created_at");
  row["updated_at"] = "gestern";
  // No slack is taken off here, so the fallback time must keep the full resolution of now(). A
  // value cut to the millisecond could fall before this one.
  const DateTime before = DateTime::now();
  const auto e = WorkingTimeEntry::fromJson(row);
  EXPECT_EQ(e.id, 17);
  EXPECT_EQ(e.officeId, 3);
  EXPECT_EQ(e.breakMinutes, 30);
  EXPECT_FALSE(e.therapistId);
  EXPECT_FALSE(e.deleted);
  EXPECT_FALSE(e.createdAt.isBefore(before));
  EXPECT_FALSE(e.updatedAt.isBefore(before));
  // The fallback for an absent time is local, unlike the UTC value a row with a Z gives.
  EXPECT_FALSE(e.createdAt.isUtc());
}

TEST_F(WorkingTimeTest, EntryKindAndTimesOfDay) {
  struct Case {
    Json kind;
    QString held;
    const char* written;
  };
  // A kind that is empty, only spaces or null becomes work already on reading. Any other text is
  // held and written as it came, including the spaces around " vacation ".
  const std::vector<Case> kinds = {
      {"", QStringLiteral("work"), "work"},
      {"   ", QStringLiteral("work"), "work"},
      {nullptr, QStringLiteral("work"), "work"},
      {" vacation ", QStringLiteral(" vacation "), " vacation "},
      {"sickness", QStringLiteral("sickness"), "sickness"},
  };
  for (const auto& c : kinds) {
    Json row = entryRow();
    row["kind"] = c.kind;
    const auto e = WorkingTimeEntry::fromJson(row);
    EXPECT_EQ(e.kind, c.held) << c.kind.dump();
    EXPECT_EQ(plain("working_time_entry", e.toJson())["kind"], c.written) << c.kind.dump();
  }

  struct TimeCase {
    Json text;
    Json written;
  };
  // Hours and minutes are padded, so 7:5 becomes 07:05:00. Seconds are dropped without rounding:
  // 07:05:59 also gives 07:05:00. Text without a minute part or without digits is written as null
  // and raises no error.
  const std::vector<TimeCase> times = {
      {"7:5", "07:05:00"}, {"07:05:59", "07:05:00"}, {"7", nullptr}, {"ab:cd", nullptr}, {nullptr, nullptr}};
  for (const auto& c : times) {
    Json row = entryRow();
    row["start_time"] = c.text;
    const auto e = WorkingTimeEntry::fromJson(row);
    EXPECT_EQ(plain("working_time_entry", e.toJson())["start_time"], c.written) << c.text.dump();
  }

  // A kind set blank by a caller is still sent as work.
  WorkingTimeEntry blank = WorkingTimeEntry::fromJson(entryRow());
  // Set after reading, so the rule applied by fromJson cannot help; toJson has to apply it again.
  blank.kind = QString();
  EXPECT_EQ(plain("working_time_entry", blank.toJson())["kind"], "work");
}

TEST_F(WorkingTimeTest, DatesUseTheStatedDayOrToday) {
  struct Case {
    Json value;
    DateTime expected;
  };
  // The day is taken as the text states it, not after conversion to local time. At an offset of
  // +01:00 the first value would be 00:30 on 1 July, yet 30 June is expected. Unreadable or null
  // values give today.
  const std::vector<Case> cases = {
      {"2025-06-30T23:30:00Z", DateTime::local(2025, 6, 30)},
      {"2025-06-30", DateTime::local(2025, 6, 30)},
      {"unlesbar", DateTime::today()},
      {nullptr, DateTime::today()},
  };
  for (const auto& c : cases) {
    Json row = entryRow();
    row["work_date"] = c.value;
    EXPECT_EQ(WorkingTimeEntry::fromJson(row).workDate, c.expected) << c.value.dump();
    // A row with this one key is enough, as the other fields of these two types have defaults.
    EXPECT_EQ(TherapistFirstUnlock::fromJson({{"work_date", c.value}}).workDate, c.expected) << c.value.dump();
    EXPECT_EQ(WorkingTimeMonthClose::fromJson({{"month", c.value}}).month, c.expected) << c.value.dump();
  }
  EXPECT_EQ(WorkingTimeEntry::fromJson(entryRow()).toJson()["work_date"], "2025-06-30");
}

TEST_F(WorkingTimeTest, MonthCloseStatusWrite) {
  struct Case {
    Json read;
    const char* written;
  };
  // Only the written status is narrowed: null and the unlisted "rejected" go out as "submitted",
  // while "approved" passes unchanged.
  const std::vector<Case> cases = {
      {"submitted", "submitted"}, {"approved", "approved"}, {nullptr, "submitted"}, {"rejected", "submitted"}};
  for (const auto& c : cases) {
    const auto close = WorkingTimeMonthClose::fromJson({{"status", c.read}});
    // The field keeps what was read, so code that looks at status can still see a value that
    // toJson will not send.
    EXPECT_EQ(close.status, jsonrule::textStrict(&c.read));  // held as read
    EXPECT_EQ(plain("working_time_month_close", close.toJson())["status"], c.written) << c.read.dump();
  }
}

TEST_F(WorkingTimeTest, FirstUnlockDefaults) {
  const DateTime before = DateTime::now();
  // A therapist id given as text is converted, "12" to 12, and the number 1 does not count as a
  // true deleted flag.
  const auto u = TherapistFirstUnlock::fromJson({{"therapist_id", "12"}, {"deleted", 1}});
  EXPECT_EQ(u.therapistId, 12);
  EXPECT_EQ(u.officeId, 0);
  EXPECT_FALSE(u.deleted);
  EXPECT_FALSE(u.firstUnlockAt.isBefore(before));
  // Without a therapist id the field is 0, not an empty optional as in an entry.
  EXPECT_EQ(TherapistFirstUnlock::fromJson(Json::object()).therapistId, 0);
}

TEST_F(WorkingTimeTest, StrictFieldsRaise) {
  // The readers throw their result away; only the error they raise is of interest.
  auto readEntry = [](const Json& r) { WorkingTimeEntry::fromJson(r); };
  auto readClose = [](const Json& r) { WorkingTimeMonthClose::fromJson(r); };
  auto readRoom = [](const Json& r) { Room::fromJson(r); };
  // Each row names the table and key the error must report, then the row and its reader. The room
  // rows break one field and keep the other valid, so the error can only come from the key under
  // test. The month close refuses "5" as a therapist id, although an entry reads its numbers from
  // text.
  const std::vector<testing::RefusedRow> cases = {
      {"working_time_entry", "kind", {{"kind", 1}}, readEntry},
      {"working_time_entry", "note", {{"note", 5}}, readEntry},
      {"working_time_entry", "edited_by_name", {{"edited_by_name", true}}, readEntry},
      {"working_time_month_close", "therapist_id", {{"therapist_id", "5"}}, readClose},
      {"working_time_month_close", "user_profile_id", {{"user_profile_id", true}}, readClose},
      {"working_time_month_close", "status", {{"status", 1}}, readClose},
      {"working_time_month_close", "submitted_by_name", {{"submitted_by_name", 2}}, readClose},
      {"room", "name", {{"office_id", 3}}, readRoom},
      {"room", "name", {{"name", nullptr}, {"office_id", 3}}, readRoom},
      {"room", "office_id", {{"name", "Raum"}}, readRoom},
      {"room", "office_id", {{"name", "Raum"}, {"office_id", "3"}}, readRoom},
  };
  testing::expectRefused(cases);
}

TEST_F(WorkingTimeTest, MonthCloseTruncatesNumbersAndRoomDefaultsDeleted) {
  // A fraction is cut, not rounded, so 4.9 gives 4. A null id is accepted and leaves the field
  // empty.
  const auto c = WorkingTimeMonthClose::fromJson({{"therapist_id", 4.9}, {"user_profile_id", nullptr}});
  EXPECT_EQ(c.therapistId, 4);
  EXPECT_FALSE(c.userProfileId);
  EXPECT_FALSE(Room::fromJson({{"name", "Raum"}, {"office_id", 3}}).deleted);
}

}  // namespace
}  // namespace tolvane
