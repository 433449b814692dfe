/*
 * Checks how user profiles and office invitations are read from JSON rows and written back.
 * Complete rows must survive the round trip unchanged, absent fields take defaults, and values of
 * the wrong kind must raise an EntityReadError that names the table and key. profileRow() hands
 * out a fresh row that a test may alter, and keysOf() makes the key sequences comparable. Several
 * expectations hold only with Berlin as the local time zone.
 */
#include "model/Accounts.h"

#include "core/JsonRead.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

// Every column is filled, so the round trip covers each of them. The times are in UTC with
// milliseconds, the form toJson writes; another spelling of the same moment would break the
// comparison of the whole row.
Json profileRow() {
  return Json::parse(R"({
    "id": 5, "uuid": "6f1c2a9e-0000-4000-8000-000000000001", "office_id": 12, "email": "erika@praxis.example",
    "first_name": "Erika", "last_name": "Muster", "image_url": "https://img.example/e.png", "role": "therapist",
    "unlock_pin_hash": "pbkdf2$abc", "unlock_pin_salt": "c2FsdA==",
    "unlock_pin_updated_at": "2024-03-01T09:15:00.000Z", "created_at": "2023-01-02T03:04:05.000Z",
    "confirm_active_prescription": true})");
}

// A vector rather than a set, so that comparing two results also compares the order in which the
// objects hand out their keys.
std::vector<std::string> keysOf(const Json& m) {
  std::vector<std::string> keys;
  for (const auto& item : m.items()) keys.push_back(item.key());
  return keys;
}

TEST(UserProfileTest, FullRowRoundTrips) {
  const Json row = profileRow();
  const UserProfile p = UserProfile::fromJson(row);
  EXPECT_EQ(p.unlockPinUpdatedAt, DateTime::utc(2024, 3, 1, 9, 15).toLocal());
  EXPECT_EQ(p.unlockPinUpdatedAt->hour(), 10);  // Berlin winter time
  EXPECT_EQ(p.userRole(), UserRole::therapist);
  // The times are held in local form, so this also shows that writing converts them back to UTC:
  // 10:15 in Berlin has to come out as 09:15Z.
  const Json written = p.toJson();
  EXPECT_EQ(keysOf(written), keysOf(row));
  EXPECT_EQ(written, row);
}

TEST(UserProfileTest, MissingFieldsTakeTheirDefaults) {
  // Taken before the read because the default creation time is the clock at that moment; its exact
  // value is unknown, but it cannot lie before this one.
  const DateTime before = DateTime::now();
  // Only id and uuid are given, the two fields that a profile cannot be read without.
  const UserProfile p = UserProfile::fromJson(Json::parse(R"({"id": 1, "uuid": "u"})"));
  EXPECT_EQ(p.officeId, 0);
  EXPECT_EQ(p.email, QString());
  EXPECT_FALSE(p.createdAt.isBefore(before));
  EXPECT_FALSE(p.createdAt.isUtc());
  EXPECT_EQ(p.confirmActivePrescription, std::nullopt);
  // A missing role never makes an administrator.
  EXPECT_NE(p.userRole(), UserRole::admin);
  EXPECT_EQ(p.userRole(), kLeastPrivilegedRole);
  const Json written = p.toJson();
  EXPECT_EQ(written["office_id"], 0);
  EXPECT_EQ(written["email"], "");
  // The default role is written out by name, not as null or a missing key.
  EXPECT_EQ(written["role"], storedName(kLeastPrivilegedRole).toStdString());
  EXPECT_TRUE(written["unlock_pin_updated_at"].is_null());
  EXPECT_EQ(written["created_at"], p.createdAt.toUtc().toIso8601String().toStdString());
}

TEST(UserProfileTest, RoleTexts) {
  struct Case {
    Json role;
    UserRole expected;
  };
  // Known roles are found regardless of case and surrounding blanks. Unknown, empty and null ones
  // all end at the role with the fewest rights.
  const std::vector<Case> cases = {
      {Json("admin"), UserRole::admin},
      {Json(" Therapist "), UserRole::therapist},
      {Json("RECEPTIONIST"), UserRole::receptionist},
      {Json("superuser"), kLeastPrivilegedRole},
      {Json(""), kLeastPrivilegedRole},
      {Json(nullptr), kLeastPrivilegedRole},
  };
  for (const Case& c : cases) {
    const UserProfile p = UserProfile::fromJson(Json{{"id", 1}, {"uuid", "u"}, {"role", c.role}});
    EXPECT_EQ(p.userRole(), c.expected) << c.role.dump();
    // Matching does not rewrite the text: " Therapist " goes back with its blanks and "superuser"
    // as it came. The null case is left out because it has no text to keep.
    if (c.role.is_string()) {
      EXPECT_EQ(p.toJson()["role"], c.role);  // kept as delivered
    }
  }
}

TEST(UserProfileTest, StrictKeysRaiseNamingTableAndKey) {
  struct Case {
    Json row;
    const char* key;
  };
  // Each row has exactly one flaw, so the key in the error is unambiguous. Absent and wrong are
  // different things here: a missing office_id reads as 0 and a missing created_at as now, but
  // "12" as text or an unreadable date is refused. Numbers in text form are not converted.
  const std::vector<Case> cases = {
      {Json::parse(R"({"uuid": "u"})"), "id"},
      {Json::parse(R"({"id": "5", "uuid": "u"})"), "id"},
      {Json::parse(R"({"id": 5})"), "uuid"},
      {Json::parse(R"({"id": 5, "uuid": null})"), "uuid"},
      {Json::parse(R"({"id": 5, "uuid": 7})"), "uuid"},
      {Json::parse(R"({"id": 5, "uuid": "u", "office_id": "12"})"), "office_id"},
      {Json::parse(R"({"id": 5, "uuid": "u", "email": 3})"), "email"},
      {Json::parse(R"({"id": 5, "uuid": "u", "role": 1})"), "role"},
      {Json::parse(R"({"id": 5, "uuid": "u", "first_name": false})"), "first_name"},
      {Json::parse(R"({"id": 5, "uuid": "u", "created_at": 1700000000})"), "created_at"},
      {Json::parse(R"({"id": 5, "uuid": "u", "created_at": "kein Datum"})"), "created_at"},
  };
  for (const Case& c : cases) {
    try {
      UserProfile::fromJson(c.row);
      // Reached only if the read did not throw. ADD_FAILURE records the failure without leaving
      // the loop, so the remaining cases still run.
      ADD_FAILURE() << "accepted " << c.row.dump();
    } catch (const EntityReadError& e) {
      EXPECT_EQ(e.table(), QStringLiteral("user_profile"));
      EXPECT_EQ(e.key(), QString::fromLatin1(c.key)) << c.row.dump();
    }
  }
}

TEST(UserProfileTest, UnparsablePinTimeReadsAsNull) {
  Json row = profileRow();
  // The counterpart to created_at, where a text that is no date refuses the whole row: here only
  // the field is lost.
  row["unlock_pin_updated_at"] = "irgendwann";
  const UserProfile p = UserProfile::fromJson(row);
  EXPECT_EQ(p.unlockPinUpdatedAt, std::nullopt);
  EXPECT_TRUE(p.toJson()["unlock_pin_updated_at"].is_null());
}

TEST(UserProfileTest, CopyWithCoversThePinFields) {
  const UserProfile p = UserProfile::fromJson(profileRow());
  const DateTime at = DateTime::local(2025, 6, 1, 12);
  const UserProfile both = p.copyWith(QStringLiteral("new-hash"), QStringLiteral("new-salt"), at);
  EXPECT_EQ(both.unlockPinHash, QStringLiteral("new-hash"));
  EXPECT_EQ(both.unlockPinSalt, QStringLiteral("new-salt"));
  EXPECT_EQ(both.unlockPinUpdatedAt, at);
  // Null means "keep" for the hash and the salt but "clear" for the time, so a caller that wants
  // to keep the time has to pass it again.
  const UserProfile kept = p.copyWith(std::nullopt, std::nullopt, std::nullopt);
  EXPECT_EQ(kept.unlockPinHash, p.unlockPinHash);
  EXPECT_EQ(kept.unlockPinSalt, p.unlockPinSalt);
  EXPECT_EQ(kept.unlockPinUpdatedAt, std::nullopt);  // always set, null included
  Json a = both.toJson();
  Json b = p.toJson();
  // With the three PIN keys removed the rows must be equal, which shows that copyWith leaves all
  // other written fields alone.
  for (const char* key : {"unlock_pin_hash", "unlock_pin_salt", "unlock_pin_updated_at"}) {
    a.erase(key);
    b.erase(key);
  }
  EXPECT_EQ(a, b);
}

TEST(OfficeInvitationTest, RoundTripAndOpenState) {
  const Json open = Json::parse(
      R"({"id": 3, "office_id": 12, "email": "neu@praxis.example", "created_at": "2024-03-01T09:15:00.000Z",
          "accepted_at": null})");
  const OfficeInvitation i = OfficeInvitation::fromJson(open);
  EXPECT_TRUE(i.isOpen());
  EXPECT_EQ(i.createdAt, DateTime::utc(2024, 3, 1, 9, 15).toLocal());
  EXPECT_EQ(i.toJson(), open);
  EXPECT_EQ(keysOf(i.toJson()), keysOf(open));

  // This row has no id and spells its times differently: one with a blank and no offset, which is
  // read as local time, and one with an explicit offset.
  const OfficeInvitation accepted = OfficeInvitation::fromJson(Json::parse(
      R"({"office_id": 12, "email": "neu@praxis.example", "created_at": "2024-03-01 10:15:00",
          "accepted_at": "2024-03-02T12:00:00+01:00"})"));
  EXPECT_FALSE(accepted.isOpen());
  EXPECT_EQ(accepted.id, std::nullopt);
  const Json written = accepted.toJson();
  // A missing id is written as a null key, not left out.
  EXPECT_TRUE(written["id"].is_null());
  // 10:15 in Berlin winter time is 09:15 UTC, and 12:00 at +01:00 is 11:00 UTC.
  EXPECT_EQ(written["created_at"], "2024-03-01T09:15:00.000Z");
  EXPECT_EQ(written["accepted_at"], "2024-03-02T11:00:00.000Z");
  // A missing accepted_at counts as open just like a null one, and a date without a time is enough
  // for created_at.
  EXPECT_TRUE(OfficeInvitation::fromJson(Json::parse(
                  R"({"office_id": 1, "email": "a@b.de", "created_at": "2024-03-01"})"))
                  .isOpen());
}

TEST(OfficeInvitationTest, StrictKeysRaiseNamingTableAndKey) {
  struct Case {
    Json row;
    const char* key;
  };
  // Stricter than the profile in three places: office_id, email and created_at must be present,
  // and an unreadable accepted_at is refused instead of read as null. The value 1.0 fails as well,
  // since a JSON number with a decimal point is not an integer. The id may be missing, but not be
  // a text.
  const std::vector<Case> cases = {
      {Json::parse(R"({"email": "a@b.de", "created_at": "2024-03-01"})"), "office_id"},
      {Json::parse(R"({"office_id": 1.0, "email": "a@b.de", "created_at": "2024-03-01"})"), "office_id"},
      {Json::parse(R"({"office_id": 1, "created_at": "2024-03-01"})"), "email"},
      {Json::parse(R"({"office_id": 1, "email": "a@b.de"})"), "created_at"},
      {Json::parse(R"({"office_id": 1, "email": "a@b.de", "created_at": "bald"})"), "created_at"},
      {Json::parse(R"({"office_id": 1, "email": "a@b.de", "created_at": "2024-03-01", "accepted_at": "x"})"),
       "accepted_at"},
      {Json::parse(R"({"id": "3", "office_id": 1, "email": "a@b.de", "created_at": "2024-03-01"})"), "id"},
  };
  for (const Case& c : cases) {
    try {
      OfficeInvitation::fromJson(c.row);
      ADD_FAILURE() << "accepted " << c.row.dump();
    } catch (const EntityReadError& e) {
      EXPECT_EQ(e.table(), QStringLiteral("office_invitation"));
      EXPECT_EQ(e.key(), QString::fromLatin1(c.key)) << c.row.dump();
    }
  }
}

}  // namespace
}  // namespace tolvane
