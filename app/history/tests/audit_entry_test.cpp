/*
 * Checks how a stored audit row becomes an entry: defaults for absent columns, refusal of wrongly
 * typed ones, and the opening of encrypted words and values. The fixture installs one cipher key
 * before each test body, so text sealed with it can be opened, while text sealed under the second
 * key cannot. The last test covers the filter built for a page and needs no key.
 */
#include "history/AuditEntry.h"

#include "model/FieldCipher.h"

#include <gtest/gtest.h>

namespace tolvane::history {
namespace {

const QString kKey = QStringLiteral("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
const QString kOtherKey = QStringLiteral("ffeeddccbbaa99887766554433221100ffeeddccbbaa99887766554433221100");

class AuditEntryTest : public ::testing::Test {
 protected:
  // The fixture is built anew for each test, so the key is in place before sealed() encrypts
  // through the installed instance.
  AuditEntryTest() { FieldCipher::install(kKey); }
  static QString sealed(const QString& plain) { return FieldCipher::instance().encryptValue(plain); }
  // Uses a cipher object of its own, so the installed key stays in place and cannot open the
  // result.
  static QString sealedWithOtherKey(const QString& plain) { return FieldCipher(kOtherKey).encryptValue(plain); }
  const DateTime now = DateTime::local(2025, 1, 2, 3, 4);
};

TEST_F(AuditEntryTest, ARowMapsWithItsDefaults) {
  const AuditEntry e = AuditEntry::fromRow(Json{{"id", 1}}, now);
  EXPECT_EQ(e.tableName, QString());
  EXPECT_EQ(e.operation, QStringLiteral("update"));
  EXPECT_FALSE(e.recordId);
  EXPECT_FALSE(e.changes);
  EXPECT_EQ(e.createdAt, now);
  const AuditEntry full = AuditEntry::fromRow(
      Json::parse(R"({"id":2,"table_name":"patient","record_id":9,"operation":"insert","actor_name":"Eva",
                     "actor_role":"admin","source":"questionnaire","created_at":"2025-03-05T08:00:00.000Z"})"),
      now);
  EXPECT_EQ(full.tableName, QStringLiteral("patient"));
  EXPECT_EQ(full.recordId, 9);
  EXPECT_EQ(full.operation, QStringLiteral("insert"));
  EXPECT_EQ(full.actorName, QStringLiteral("Eva"));
  EXPECT_EQ(full.source, QStringLiteral("questionnaire"));
  // The entry holds local time while the row holds UTC; converting the expectation too keeps the
  // test independent of the machine's time zone.
  EXPECT_EQ(full.createdAt, DateTime::utc(2025, 3, 5, 8, 0).toLocal());
  // A text that is no time does not fail the row, unlike a wrong type: the passed moment stands
  // in.
  EXPECT_EQ(AuditEntry::fromRow(Json{{"id", 1}, {"created_at", "gestern"}}, now).createdAt, now);
}

TEST_F(AuditEntryTest, AWronglyTypedColumnFailsTheRow) {
  // Each row breaks one thing: the id is missing or a string, another column has the wrong JSON
  // type, or the row is an array. Defaults are for absent columns only.
  const char* rows[] = {
      R"({})",
      R"({"id":"1"})",
      R"({"id":1,"record_id":"9"})",
      R"({"id":1,"subject_label":5})",
      R"({"id":1,"actor_name":["a"]})",
      R"({"id":1,"actor_role":3})",
      R"({"id":1,"source":true})",
      R"({"id":1,"changes":"note"})",
      R"({"id":1,"table_name":4})",
      R"([1])",
  };
  for (const char* row : rows) EXPECT_THROW(AuditEntry::fromRow(Json::parse(row), now), AuditRowError) << row;
}

TEST_F(AuditEntryTest, EncryptedWordsAndValuesAreOpened) {
  const QString name = sealed(QStringLiteral("Muster"));
  // Only the encrypted word of the label is opened; spacing elsewhere stays.
  EXPECT_EQ(decryptAuditText(QStringLiteral("Max ") + name + QStringLiteral(" (Rezept)")),
            QStringLiteral("Max Muster (Rezept)"));
  // No word is encrypted, so the double and the trailing blank must survive; joining split words
  // with single blanks would lose them.
  EXPECT_EQ(decryptAuditText(QStringLiteral("Max  Muster ")), QStringLiteral("Max  Muster "));
  Json changes = Json::object();
  changes["last_name"] = Json{{"old", sealed("Alt").toStdString()}, {"new", sealed("Neu").toStdString()}};
  changes["bare"] = sealed("roh").toStdString();
  changes["note"] = Json{{"new", "klar"}};
  const AuditEntry e = AuditEntry::fromRow(
      Json{{"id", 1}, {"subject_label", name.toStdString()}, {"changes", changes}}, now);
  EXPECT_EQ(e.subjectLabel, QStringLiteral("Muster"));
  EXPECT_EQ((*e.changes)["last_name"]["old"], "Alt");
  EXPECT_EQ((*e.changes)["last_name"]["new"], "Neu");
  EXPECT_EQ((*e.changes)["note"], (Json{{"new", "klar"}}));
  // A bare value is not a change and is not opened.
  EXPECT_EQ((*e.changes)["bare"], changes["bare"]);
  // The order of the changes stays.
  QStringList keys;
  // An object sorted by key would give bare, last_name, note here.
  for (auto it = e.changes->begin(); it != e.changes->end(); ++it) keys << QString::fromStdString(it.key());
  EXPECT_EQ(keys, (QStringList{"last_name", "bare", "note"}));
}

TEST_F(AuditEntryTest, AValueThatCannotBeOpenedShowsHiddenNeverAsCipherText) {
  const QString foreign = sealedWithOtherKey(QStringLiteral("Geheim"));
  // Has the prefix of an encrypted value but no content that opens, so it fails by its form and
  // not by its key.
  const QString broken = QStringLiteral("enc1:kaputt");
  for (const QString& cipher : {foreign, broken}) {
    EXPECT_EQ(decryptAuditWord(cipher), QString::fromUtf8(kHiddenValueText));
    EXPECT_EQ(decryptAuditText(QStringLiteral("Max ") + cipher), QStringLiteral("Max ") + kHiddenValueText);
    EXPECT_EQ(decryptAuditValue(Json(cipher.toStdString())), Json(kHiddenValueText));
  }
}

TEST(AuditFilter, TableAndRecordOnlyTogether) {
  // With only one of table and record the filter leaves out both and covers the whole practice, so
  // a caller that means one record must give both.
  EXPECT_EQ(auditFilter(4, std::nullopt, std::nullopt), (Json{{"office_id", 4}}));
  EXPECT_EQ(auditFilter(4, 9, std::nullopt), (Json{{"office_id", 4}}));
  EXPECT_EQ(auditFilter(4, std::nullopt, QStringLiteral("patient")), (Json{{"office_id", 4}}));
  EXPECT_EQ(auditFilter(4, 9, QStringLiteral("patient")),
            (Json{{"office_id", 4}, {"table_name", "patient"}, {"record_id", 9}}));
}

}  // namespace
}  // namespace tolvane::history
