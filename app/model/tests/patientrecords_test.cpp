/*
 * Checks how six kinds of patient records are read from JSON rows and written back: images,
 * signatures, referrals, pain areas, anamnesis forms and examinations. Each row builder gives a
 * row in written form, which the round trip sends through fromJson and toJson and then decrypts
 * for comparison. The other tests alter rows or build small ones to pin down defaults, refused
 * values and tolerated ones. How strict reading is differs from type to type, so a rule seen for
 * one type must not be assumed for another. The fixture installs the shared FieldCipher before the
 * tests run.
 */
#include "core/JsonRead.h"
#include "model/FieldCipher.h"
#include "model/PatientRecords.h"

#include "RefusedRows.h"

#include <gtest/gtest.h>

#include <functional>

namespace tolvane {
namespace {

class PatientRecordsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    FieldCipher::install(QStringLiteral("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff"));
  }
  // Decrypts a written row so that it can be compared with plain input. The table name has to be
  // the one the row belongs to.
  static Json plain(const char* table, const Json& m) {
    return FieldCipher::instance().decryptRow(QLatin1String(table), m);
  }
};

// Timestamps in written form are UTC with milliseconds and a Z. Any other spelling, such as
// +00:00, would not come back unchanged from a round trip.
const Json kCreated = "2024-03-01T09:15:00.000Z";
const Json kUpdated = "2024-03-02T10:00:00.000Z";

// image_url is null on purpose: an absent value of an image is written as null and not left out.
// media_type differs from the default "image", so a lost value would show.
Json imageRow() {
  return {{"id", 1}, {"office_id", 9}, {"patient_id", 42}, {"created_at", kCreated}, {"title", "Röntgen"},
          {"note", "links"}, {"image_path", "9/42/a.jpg"}, {"image_url", nullptr}, {"media_type", "document"},
          {"deleted", false}, {"office_seen_at", kUpdated}};
}
Json signatureRow() {
  return {{"id", 2}, {"office_id", 9}, {"patient_id", 42}, {"document_type", "questionnaire"},
          {"document_version", "2.1"}, {"storage_path", "sig/2.png"}, {"document_pdf_path", "sig/2.pdf"},
          {"proposed_data", {{"street", "Neue Str."}, {"beihilfe", true}}}, {"review_status", "new"},
          {"signed_at", kCreated}, {"created_at", kCreated}, {"deleted", false}};
}
Json referralRow() {
  return {{"id", 3}, {"office_id", 9}, {"patient_id", 42}, {"name", "Max"}, {"phone", "0171"},
          {"email", "max@example.org"}, {"contacted", true}, {"deleted", false}};
}
// pain_character is a list and data an object. Both are encrypted as a whole and must come back
// from decryption as JSON, not as text.
Json painRow() {
  return {{"id", 4}, {"patient_id", 42}, {"office_id", 9}, {"description", "Knie rechts"},
          {"complaint_duration", "3 Wochen"}, {"pain_level", 6}, {"pain_character", {"stechend", "ziehend"}},
          {"data", {{"strokes", Json::array({Json::array({1, 2})})}}}, {"is_completed", false}, {"operated", true},
          {"created_at", kCreated}, {"updated_at", kUpdated}, {"deleted", false}};
}
Json formRow() {
  return {{"id", 5}, {"office_id", 9}, {"name", "Erstbefund"},
          {"fields", Json::array({{{"id", "f1"}, {"label", "Schmerz"}, {"type", "text"}}})},
          {"show_complaints", false}, {"default_for_type", "physiotherapie"}, {"form_kind", "examination"},
          {"patient_gender", "female"}, {"created_at", kCreated}, {"updated_at", kUpdated}, {"deleted", false}};
}
Json examinationRow() {
  return {{"id", 6}, {"office_id", 9}, {"patient_id", 42}, {"appointment_id", 100}, {"prescription_id", nullptr},
          {"therapist_id", 5}, {"form_id", 5}, {"form_name", "Erstbefund"},
          {"answers", Json::array({{{"id", "f1"}, {"value", "stark"}}})}, {"deleted", true},
          {"created_at", kCreated}, {"updated_at", kUpdated}};
}

// Rows in written form come back unchanged; the encrypted columns are sent encrypted.
TEST_F(PatientRecordsTest, RowsRoundTrip) {
  // write reads the row into its entity and writes it again, which lets one loop handle six
  // unrelated types. encrypted lists the columns that must leave as ciphertext; it is empty for
  // anamnesis_form, where no column is checked for that.
  struct Case {
    const char* table;
    Json row;
    std::function<Json(const Json&)> write;
    std::vector<const char*> encrypted;
  };
  const std::vector<Case> cases = {
      {"patient_images", imageRow(), [](const Json& r) { return PatientImage::fromJson(r).toJson(); },
       {"title", "note"}},
      {"patient_signature", signatureRow(), [](const Json& r) { return PatientSignature::fromJson(r).toJson(); },
       {"proposed_data"}},
      {"patient_referral", referralRow(), [](const Json& r) { return PatientReferral::fromJson(r).toJson(); },
       {"name", "phone", "email"}},
      {"pain_areas", painRow(), [](const Json& r) { return PainArea::fromJson(r).toJson(); },
       {"description", "pain_character", "data"}},
      {"anamnesis_form", formRow(), [](const Json& r) { return AnamnesisForm::fromJson(r).toJson(); }, {}},
      {"examination", examinationRow(), [](const Json& r) { return Examination::fromJson(r).toJson(); },
       {"answers"}},
  };
  for (const auto& c : cases) {
    const Json sent = c.write(c.row);
    for (const char* key : c.encrypted) EXPECT_TRUE(FieldCipher::isEncrypted(sent[key])) << c.table << "." << key;
    EXPECT_EQ(plain(c.table, sent).dump(), c.row.dump()) << c.table;
    // The encrypted form reads back to the same entity.
    EXPECT_EQ(plain(c.table, c.write(sent)).dump(), c.row.dump()) << c.table;
  }
}

TEST_F(PatientRecordsTest, RequiredKeysRaise) {
  using testing::with;
  using testing::without;
  auto readSig = [](const Json& r) { PatientSignature::fromJson(r); };
  auto readRef = [](const Json& r) { PatientReferral::fromJson(r); };
  auto readPain = [](const Json& r) { PainArea::fromJson(r); };
  auto readForm = [](const Json& r) { AnamnesisForm::fromJson(r); };
  auto readImage = [](const Json& r) { PatientImage::fromJson(r); };
  // Each entry holds the table, the key at fault, the altered row and the reader. A proposal given
  // as text must parse to an object: "kein JSON" fails to parse, and "[1,2]" parses but is a list,
  // so both are refused. A referral refuses the patient id "42", although signatures and pain
  // areas accept ids as digits in text.
  const std::vector<testing::RefusedRow> cases = {
      {"patient_signature", "office_id", without(signatureRow(), "office_id"), readSig},
      {"patient_signature", "patient_id", with(signatureRow(), "patient_id", "x"), readSig},
      {"patient_signature", "proposed_data", with(signatureRow(), "proposed_data", "kein JSON"), readSig},
      {"patient_signature", "proposed_data", with(signatureRow(), "proposed_data", "[1,2]"), readSig},
      {"patient_referral", "office_id", without(referralRow(), "office_id"), readRef},
      {"patient_referral", "patient_id", with(referralRow(), "patient_id", "42"), readRef},
      {"patient_referral", "name", with(referralRow(), "name", 5), readRef},
      {"patient_referral", "contacted", with(referralRow(), "contacted", 1), readRef},
      {"pain_areas", "patient_id", without(painRow(), "patient_id"), readPain},
      {"pain_areas", "office_id", with(painRow(), "office_id", nullptr), readPain},
      {"anamnesis_form", "office_id", without(formRow(), "office_id"), readForm},
      {"anamnesis_form", "show_complaints", with(formRow(), "show_complaints", "ja"), readForm},
      {"patient_images", "deleted", with(imageRow(), "deleted", 0), readImage},
  };
  testing::expectRefused(cases);
}

TEST_F(PatientRecordsTest, ImageDefaultsAndTolerantIds) {
  struct Case {
    Json officeId;
    qint64 expected;
  };
  // An image never refuses its office id. 7 and "7" both give 7, while "x", 7.0 and null fall back
  // to 0, so 0 stands for an unknown office here.
  const std::vector<Case> cases = {{7, 7}, {"7", 7}, {"x", 0}, {7.0, 0}, {nullptr, 0}};
  for (const auto& c : cases) {
    const auto i = PatientImage::fromJson({{"office_id", c.officeId}});
    EXPECT_EQ(i.officeId, c.expected) << c.officeId.dump();
    EXPECT_EQ(i.mediaType, QStringLiteral("image"));
    // Qt treats a null and an empty QString as equal, so this check accepts either.
    EXPECT_EQ(i.imagePath, QString());
    EXPECT_FALSE(i.officeSeenAt);
  }
  EXPECT_TRUE(PatientImage::fromJson(Json::object()).toJson()["office_seen_at"].is_null());
}

TEST_F(PatientRecordsTest, SignatureDefaultsAndAbsentProposal) {
  // Taken before reading, because a signature without signed_at gets the current time. The check
  // can then only demand a time that is not earlier than this one.
  const DateTime before = DateTime::now();
  // A proposal of the wrong kind, here the number 5, counts as absent, whereas a text that does
  // not hold an object raises an error. The office id "9" is accepted as text.
  const auto s = PatientSignature::fromJson({{"office_id", "9"}, {"patient_id", 42}, {"proposed_data", 5}});
  EXPECT_EQ(s.officeId, 9);
  EXPECT_EQ(s.documentVersion, QStringLiteral("1.0"));
  EXPECT_FALSE(s.signedAt.isBefore(before));
  EXPECT_FALSE(s.proposedData);
  const Json out = s.toJson();
  // Absent optional values of a signature are left out of the row, not written as null as
  // office_seen_at is for an image.
  EXPECT_FALSE(out.contains("proposed_data"));
  EXPECT_FALSE(out.contains("review_status"));

  const auto fromText = PatientSignature::fromJson({{"office_id", 9}, {"patient_id", 42},
                                                    {"proposed_data", "{\"city\":\"Köln\"}"}});
  ASSERT_TRUE(fromText.proposedData);
  EXPECT_EQ((*fromText.proposedData)["city"], "Köln");
}

TEST_F(PatientRecordsTest, ReferralNeverWritesCreation) {
  Json row = referralRow();
  // The creation time is read and converted to local time, but it is never sent back. That is why
  // referralRow has no created_at.
  row["created_at"] = "2024-03-01T09:15:00+00:00";
  const auto r = PatientReferral::fromJson(row);
  EXPECT_EQ(r.createdAt, DateTime::utc(2024, 3, 1, 9, 15).toLocal());
  EXPECT_FALSE(r.toJson().contains("created_at"));
}

TEST_F(PatientRecordsTest, PainAreaFlagsListsAndUpdateTime) {
  const Json base = {{"patient_id", "42"}, {"office_id", 9}};
  // Lays the given keys over a fresh copy of base, so one case cannot influence the next. The text
  // id "42" in base also shows that a pain area accepts digits in text.
  auto read = [&](std::initializer_list<std::pair<const char*, Json>> extra) {
    Json row = base;
    for (const auto& [k, v] : extra) row[k] = v;
    return PainArea::fromJson(row);
  };
  // The number 1 sets is_completed, but the text "true" does not set deleted. Neither raises an
  // error, unlike "contacted" of a referral, which refuses 1.
  const auto flags = read({{"is_completed", 1}, {"operated", true}, {"deleted", "true"}});
  EXPECT_EQ(flags.patientId, 42);
  EXPECT_TRUE(flags.isCompleted);
  EXPECT_TRUE(flags.operated);
  EXPECT_FALSE(flags.deleted);

  struct Case {
    Json value;
    QStringList expected;
  };
  // Reading never fails on this column. A text is parsed as JSON and has to be a list, otherwise
  // the result is empty. List entries that are not texts are converted, so the number 3 becomes
  // "3".
  const std::vector<Case> characters = {
      {"[\"stechend\"]", {QStringLiteral("stechend")}},
      {"kein JSON", {}},
      {"", {}},
      {"{\"a\":1}", {}},
      {Json::array({"dumpf", 3}), {QStringLiteral("dumpf"), QStringLiteral("3")}},
      {nullptr, {}},
  };
  for (const auto& c : characters) {
    EXPECT_EQ(read({{"pain_character", c.value}}).painCharacter, c.expected) << c.value.dump();
  }
  EXPECT_EQ(read({{"data", "{\"strokes\":[]}"}}).data, (Json{{"strokes", Json::array()}}));
  // A list where an object is expected gives an empty object, while the proposal of a signature is
  // refused in the same situation.
  EXPECT_EQ(read({{"data", "[1]"}}).data, Json::object());

  const DateTime before = DateTime::now();
  // An update time that is present but unparsable becomes the current time. Only a missing one
  // stays empty, and it is then left out when written.
  const auto unparsable = read({{"updated_at", "gestern"}});
  ASSERT_TRUE(unparsable.updatedAt);
  EXPECT_FALSE(unparsable.updatedAt->isBefore(before));
  const auto absent = read({});
  EXPECT_FALSE(absent.updatedAt);
  EXPECT_FALSE(absent.toJson().contains("updated_at"));
}

TEST_F(PatientRecordsTest, FormKindAndGenderAreNormalised) {
  struct Case {
    Json kind;
    Json gender;
    const char* heldKind;
    std::optional<QString> heldGender;
  };
  // Blanks around the value are trimmed, but case matters: " examination " is recognised and
  // "Examination" is not. An unknown kind falls back to "anamnesis", and an unknown gender becomes
  // no gender.
  const std::vector<Case> cases = {
      {" examination ", " female ", "examination", QStringLiteral("female")},
      {"Examination", "Male", "anamnesis", std::nullopt},
      {"fragebogen", "all", "anamnesis", std::nullopt},
      {nullptr, nullptr, "anamnesis", std::nullopt},
      {"anamnesis", "male", "anamnesis", QStringLiteral("male")},
  };
  for (const auto& c : cases) {
    const auto f = AnamnesisForm::fromJson({{"office_id", 9}, {"form_kind", c.kind}, {"patient_gender", c.gender}});
    EXPECT_EQ(f.formKind, QLatin1String(c.heldKind)) << c.kind.dump();
    EXPECT_EQ(f.patientGender, c.heldGender) << c.gender.dump();
  }
  // Fields set directly bypass fromJson, so toJson has to normalise them too. " examination" is
  // written trimmed, and "divers", which is not a known value, is written as null.
  AnamnesisForm built;
  built.formKind = QStringLiteral(" examination");
  built.patientGender = QStringLiteral("divers");
  const Json out = built.toJson();
  EXPECT_EQ(out["form_kind"], "examination");
  EXPECT_TRUE(out["patient_gender"].is_null());
}

TEST_F(PatientRecordsTest, JsonTextColumns) {
  struct Case {
    std::optional<Json> value;  // nothing: key absent
    QString held;
    Json written;
  };
  // fields and answers are held as JSON text. A text is kept exactly as it came, even "kaputt",
  // and is parsed only when written. Text that does not parse, or that parses to null, is written
  // as an empty array. A real JSON array is turned into compact text on reading.
  const std::vector<Case> cases = {
      {std::nullopt, QStringLiteral("[]"), Json::array()},
      {Json("null"), QStringLiteral("null"), Json::array()},
      {Json("kaputt"), QStringLiteral("kaputt"), Json::array()},
      {Json::array({1, "a"}), QStringLiteral("[1,\"a\"]"), Json::array({1, "a"})},
      {Json("{\"x\":1}"), QStringLiteral("{\"x\":1}"), Json{{"x", 1}}},
  };
  for (const auto& c : cases) {
    Json form = {{"office_id", 9}};
    Json exam = Json::object();
    // Without a value both keys stay out of the rows, which tests the default "[]". An examination
    // can be read even from an entirely empty object.
    if (c.value) {
      form["fields"] = *c.value;
      exam["answers"] = *c.value;
    }
    const auto f = AnamnesisForm::fromJson(form);
    const auto e = Examination::fromJson(exam);
    const std::string label = c.value ? c.value->dump() : "<absent>";
    EXPECT_EQ(f.fields, c.held) << label;
    EXPECT_EQ(e.answers, c.held) << label;
    EXPECT_EQ(f.toJson()["fields"], c.written) << label;
    // Only answers is encrypted, so the examination row needs decrypting first, while fields can
    // be compared directly.
    EXPECT_EQ(plain("examination", e.toJson())["answers"], c.written) << label;
  }
  EXPECT_TRUE(AnamnesisForm::fromJson({{"office_id", 9}}).showComplaints);
}

TEST_F(PatientRecordsTest, ExaminationDeletedOnlyByLiteralTrue) {
  // Stricter than is_completed of a pain area, where 1 counts as true.
  EXPECT_FALSE(Examination::fromJson({{"deleted", 1}}).deleted);
  EXPECT_TRUE(Examination::fromJson({{"deleted", true}}).deleted);
  // The plain ids fall back to 0, as the missing patient_id shows. The optional ids become absent
  // instead: "x" is no number, and 4.0 is refused as an id even though its value is whole.
  const auto e = Examination::fromJson({{"office_id", "9"}, {"appointment_id", "x"}, {"form_id", 4.0}});
  EXPECT_EQ(e.officeId, 9);
  EXPECT_EQ(e.patientId, 0);
  EXPECT_FALSE(e.appointmentId);
  EXPECT_FALSE(e.formId);
}

}  // namespace
}  // namespace tolvane
