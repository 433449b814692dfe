/*
 * Checks how a waitlist row becomes a WaitlistEntry through fromJson and goes back out through
 * toJson, with some fields encrypted on the way. The suite installs a cipher key first, since
 * writing and decrypting go through the shared FieldCipher. Most tests take the full row, change
 * one key, read it, write it and compare the result after plain() has decrypted it. The rest cover
 * defaults for absent keys and the errors for values of the wrong type.
 */
#include "core/JsonRead.h"
#include "model/FieldCipher.h"
#include "model/Waitlist.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

class WaitlistTest : public ::testing::Test {
 protected:
  // GoogleTest runs this once, before the first test of the suite, so the key is in place for
  // every toJson and decryptRow call below.
  static void SetUpTestSuite() {
    FieldCipher::install(QStringLiteral("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff"));
  }
  // Turns a written row back into readable values, so tests compare content and never depend on
  // the ciphertext.
  static Json plain(const Json& m) {
    return FieldCipher::instance().decryptRow(QStringLiteral("waitlist_entries"), m);
  }
};

// The key order matters: the round trip compares dump() texts, and Json keeps keys in insertion
// order, as the slots text with weekday, from, to shows. A new key has to go where toJson writes
// it.
Json waitlistFullRow() {
  return Json{{"id", 8},
              {"created_at", "2024-03-01T09:15:00.000Z"},
              {"office_id", 3},
              {"patient_id", 12},
              {"preferred_therapist_id", 5},
              {"urgency", "high"},
              {"duration_days", 30},
              {"appointment_minutes", 45},
              {"note", "ruft zurück"},
              {"availability_text", "vormittags"},
              {"availability_slots", Json::array({{{"weekday", 1}, {"from", "08:00"}, {"to", "12:00"}}})},
              {"deleted", false}};
}

TEST_F(WaitlistTest, FullRowRoundTripsThroughEncryption) {
  const WaitlistEntry e = WaitlistEntry::fromJson(waitlistFullRow());
  // The entry holds the slots as compact JSON text, not as a structure, although the row delivers
  // an array.
  EXPECT_EQ(e.availabilitySlots, QStringLiteral(R"([{"weekday":1,"from":"08:00","to":"12:00"}])"));
  EXPECT_TRUE(e.createdAt.isUtc());

  const Json out = e.toJson();
  for (const char* key : {"note", "availability_text", "availability_slots"}) {
    EXPECT_TRUE(FieldCipher::isEncrypted(out[key])) << key;
  }
  EXPECT_EQ(out["urgency"], "high");
  EXPECT_EQ(plain(out).dump(), waitlistFullRow().dump());

  // The encrypted row decrypts its slots back into structure; read again it
  // gives the same entry.
  const WaitlistEntry again = WaitlistEntry::fromJson(out);
  EXPECT_EQ(again.availabilitySlots, e.availabilitySlots);
  EXPECT_EQ(again.note, QStringLiteral("ruft zurück"));
}

TEST_F(WaitlistTest, MissingOptionalKeysTakeTheirDefaults) {
  // The creation time is cut to whole milliseconds, so it can lie a fraction before the moment it
  // was taken. With now at 12.3456 s it becomes 12.345 s; the millisecond taken off here keeps the
  // comparison valid.
  const DateTime before = DateTime::now().addMilliseconds(-1);
  const WaitlistEntry e = WaitlistEntry::fromJson(Json{{"office_id", 3}, {"patient_id", 12}});
  EXPECT_FALSE(e.id);
  EXPECT_EQ(e.urgency, QStringLiteral("normal"));
  EXPECT_EQ(e.durationDays, 14);
  EXPECT_FALSE(e.appointmentMinutes);
  EXPECT_EQ(e.note, QString());
  EXPECT_EQ(e.availabilityText, QString());
  EXPECT_EQ(e.availabilitySlots, QStringLiteral("[]"));
  EXPECT_FALSE(e.deleted);
  // The current local time to the millisecond, written back without zone mark.
  EXPECT_FALSE(e.createdAt.isUtc());
  EXPECT_FALSE(e.createdAt.isBefore(before));
  EXPECT_EQ(e.createdAt.microsecondsSinceEpoch() % 1000, 0);
  const Json out = plain(e.toJson());
  EXPECT_EQ(out["created_at"], e.createdAt.toIso8601String().toStdString());
  EXPECT_FALSE(QString::fromStdString(out["created_at"].get<std::string>()).endsWith(u'Z'));
  // The default slots text "[]" is parsed on writing and leaves as an empty array. An absent note
  // leaves as an empty string, while an absent therapist id leaves as null.
  EXPECT_EQ(out["availability_slots"], Json::array());
  EXPECT_EQ(out["note"], "");
  EXPECT_TRUE(out["preferred_therapist_id"].is_null());
}

TEST_F(WaitlistTest, CreationTimeIsHeldInTheZoneItStates) {
  struct Case {
    const char* text;
    bool utc;
    const char* written;
  };
  // An offset is converted to UTC: 10:15 at +01:00 is written as 09:15 with a Z. Text without an
  // offset stays local and is written without a mark, so its clock time does not shift.
  const std::vector<Case> cases = {
      {"2024-03-01T09:15:00+00:00", true, "2024-03-01T09:15:00.000Z"},
      {"2024-03-01T10:15:00+01:00", true, "2024-03-01T09:15:00.000Z"},
      {"2024-03-01T09:15:00", false, "2024-03-01T09:15:00.000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Json row = waitlistFullRow();
    row["created_at"] = c.text;
    const WaitlistEntry e = WaitlistEntry::fromJson(row);
    EXPECT_EQ(e.createdAt.isUtc(), c.utc);
    EXPECT_EQ(plain(e.toJson())["created_at"], c.written);
  }
}

TEST_F(WaitlistTest, StrictKeysRaiseNamingTableAndKey) {
  struct Case {
    const char* key;
    std::optional<Json> value;  // none: the key is removed
  };
  // No conversion is attempted for these keys: the text "7" is refused as a number, 8.0 as an id
  // and 0 as a boolean. Of the absent keys, only office_id and patient_id are refused here; the
  // others tried are present with a wrong type.
  const std::vector<Case> cases = {
      {"office_id", std::nullopt},      {"patient_id", std::nullopt},   {"patient_id", Json("12")},
      {"duration_days", Json("7")},     {"created_at", Json("gestern")}, {"created_at", Json(1709284500)},
      {"urgency", Json(1)},             {"note", Json(5)},              {"id", Json(8.0)},
      {"appointment_minutes", Json("45")}, {"deleted", Json(0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " = " + (c.value ? c.value->dump() : "(missing)"));
    Json row = waitlistFullRow();
    if (c.value) row[c.key] = *c.value; else row.erase(c.key);
    try {
      WaitlistEntry::fromJson(row);
      // Records the failure without leaving the loop, so the remaining cases still run. An
      // exception of another type is not caught here and fails the whole test.
      ADD_FAILURE() << "no error";
    } catch (const EntityReadError& e) {
      EXPECT_EQ(e.table(), QStringLiteral("waitlist_entries"));
      EXPECT_EQ(e.key(), QString::fromLatin1(c.key));
    }
  }
}

TEST_F(WaitlistTest, SlotsTextIsWrittenAsStructure) {
  struct Case {
    Json stored;    // availability_slots as the row gives it
    Json written;   // what toJson sends (decrypted)
  };
  const std::vector<Case> cases = {
      {"[{\"weekday\":2}]", Json::array({{{"weekday", 2}}})},
      {Json::array(), Json::array()},
      // Text that is no JSON is sent as that text rather than lost.
      {"montags ab 9", "montags ab 9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored.dump());
    Json row = waitlistFullRow();
    row["availability_slots"] = c.stored;
    const WaitlistEntry e = WaitlistEntry::fromJson(row);
    const Json out = plain(e.toJson());
    EXPECT_EQ(out["availability_slots"], c.written);
    // Reads the still encrypted row again: the held text must be the same after a second trip, for
    // structured slots as well as for plain text.
    EXPECT_EQ(WaitlistEntry::fromJson(e.toJson()).availabilitySlots, e.availabilitySlots);
  }
}

}  // namespace
}  // namespace tolvane
