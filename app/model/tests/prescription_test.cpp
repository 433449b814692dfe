/*
 * Checks how a Prescription moves between a stored row and memory, and the rules that choose its
 * form. fromJson reads a row, tolerant for some keys and strict for others; toJson normalises
 * values, encrypts the personal fields and writes dates in their stored forms; copyWith makes a
 * changed copy. The fixture installs the encryption key first, because toJson and the decrypting
 * helper both need it. Later tests treat the rows that link treatments to a prescription, then the
 * form type, co-payment and category rules. Expected instants assume that local time is Berlin's.
 */
#include "core/JsonRead.h"
#include "model/FieldCipher.h"
#include "model/Patient.h"
#include "model/Prescription.h"

#include <gtest/gtest.h>

#include <functional>

namespace tolvane {
namespace {

class PrescriptionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    FieldCipher::install(QStringLiteral("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff"));
  }
  // Decrypts a written row so that it can be compared with readable values. Keys that were not
  // encrypted come through unchanged, which the dump comparisons below depend on.
  static Json plain(const Json& m) { return FieldCipher::instance().decryptRow(QStringLiteral("prescription"), m); }
};

// The keys toJson must encrypt. The round-trip test also counts encrypted values and expects 22,
// the length of this list, so a newly encrypted field has to be added here and to that count.
const char* const kEncrypted[] = {
    "first_name",     "last_name",        "birth_date",         "patient_street",
    "patient_house_number", "patient_zip_code", "patient_city", "insurance_company",
    "doctor",         "additional_doctor", "doctor_bsnr",       "doctor_lanr",
    "diagnosis",      "icd10_code",       "accident_date",      "case_number",
    "abort_reason",   "lead_symptom_text", "therapy_goals",     "doctor_consult_frequency_note",
    "doctor_consult_group_note", "personnel_number"};

// A row in exactly the form toJson writes, so that the round trip must
// reproduce it key by key and in order.
Json prescriptionFullRow() {
  // No value is null and every flag is true, so a field that reading or writing forgets comes back
  // as null or false and shows in the comparison. form_type and form_variant hold the pair that
  // becomes one value in memory.
  return Json{{"id", 77},
              {"created_at", "2024-01-02T08:00:00.000Z"},
              {"date", "2024-02-29T23:00:00.000Z"},
              {"patient_id", 12},
              {"office_id", 3},
              {"number_of_appointments", 10},
              {"insured_type", "law"},
              {"insurance_company", "AOK Nordost"},
              {"first_name", "Erika"},
              {"last_name", "Muster"},
              {"birth_date", "1961-07-14"},
              {"patient_street", "Hauptstr."},
              {"patient_house_number", "5a"},
              {"patient_zip_code", "10115"},
              {"patient_city", "Berlin"},
              {"diagnosis", "Lumbalgie"},
              {"doctor", "Dr. Weiß"},
              {"additional_doctor", "Dr. Roth"},
              {"office_name", "Praxis Weiß"},
              {"office_street", "Ring"},
              {"office_house_number", "1"},
              {"office_zip_code", "10117"},
              {"office_city", "Berlin"},
              {"office_phone", "030 1"},
              {"office_fax", "030 2"},
              {"scan_image_path", "scans/77.jpg"},
              {"scan_image_url", "https://files/77.jpg"},
              {"deleted", true},
              {"manually_billable", true},
              {"dismissed_patient_diff_keys", Json::array({"street", "city"})},
              {"no_more_appointments_confirmed_at", "2024-05-01T10:00:00.000Z"},
              {"confirm_no_appointments_token", "tok"},
              {"anamnesis_completed_at", "2024-03-02T09:00:00.000Z"},
              {"billing_closed_at", "2024-06-01T12:30:00.000Z"},
              {"type", "regular"},
              {"prescription_category", "initial"},
              {"issue_date", "2024-03-01T00:00:00.000"},
              {"doctor_bsnr", "123456789"},
              {"doctor_lanr", "987654321"},
              {"indication_key", "WS2"},
              {"icd10_code", "M54.5"},
              {"approval_mark", "G"},
              {"co_payment_status", "liable"},
              {"units_per_appointment", 2},
              {"form_type", "other"},
              {"form_variant", "bundeswehr"},
              {"therapy_type", "physiotherapie"},
              {"accident_date", "2023-12-24"},
              {"case_number", "U-1"},
              {"accident_insurer_id", 4},
              {"is_follow_up", true},
              {"urgent", true},
              {"interruption_mark", "B"},
              {"frequency_per_week_min", 1},
              {"frequency_per_week_max", 3},
              {"valid_until", "2024-08-31"},
              {"co_payment_collected_cents", 4250},
              {"co_payment_collected_at", "2024-03-05T14:00:00.000Z"},
              {"co_payment_clarified_at", "2024-03-06T14:00:00.000Z"},
              {"activated_at", "2024-03-02T08:00:00.000Z"},
              {"self_pay_treatment_id", 8},
              {"self_pay_count", 2},
              {"co_payment_receipt_number", "Q-17"},
              {"co_payment_reminder_sent_at", "2024-03-04T07:00:00.000Z"},
              {"co_payment_attempts", "[1]"},
              {"treatment_aborted_at", "2024-07-01T06:00:00.000Z"},
              {"abort_reason", "umgezogen"},
              {"imported", true},
              {"lead_symptoms", "ab"},
              {"lead_symptom_text", "Schmerz"},
              {"therapy_report_requested", true},
              {"home_visit", true},
              {"approval_date", "2024-03-03"},
              {"accident_mark", "2"},
              {"bvg_ser", true},
              {"therapy_goals", "Beweglichkeit"},
              {"doctor_consult_frequency_at", "2024-04-01"},
              {"doctor_consult_frequency_note", "telefonisch"},
              {"doctor_consult_group_at", "2024-04-02"},
              {"doctor_consult_group_note", "per Fax"},
              {"correction_log", "log"},
              {"video_therapy_excluded", true},
              {"extended_outpatient_physio", true},
              {"personnel_number", "P-9"},
              {"gkv_bundle_handed_over_at", "2024-09-01T08:00:00.000Z"}};
}

TEST_F(PrescriptionTest, FullRowRoundTripsThroughEncryption) {
  const Json row = prescriptionFullRow();
  // Stops at once if the row is incomplete: 85 is also the number of keys toJson writes, so a new
  // field must be added to the row to be covered.
  ASSERT_EQ(row.size(), 85u);
  const Prescription p = Prescription::fromJson(row);
  // The stored pair "other" and "bundeswehr" is folded into one form type, and toJson splits it
  // again.
  EXPECT_EQ(p.formType, QStringLiteral("bundeswehr"));
  EXPECT_EQ(p.issueDate, DateTime::local(2024, 3, 1));
  EXPECT_EQ(p.birthDate, DateTime::local(1961, 7, 14));
  EXPECT_EQ(p.date, DateTime::local(2024, 3, 1));  // 23:00Z is midnight in Berlin
  EXPECT_FALSE(p.date->isUtc());

  const Json out = p.toJson();
  for (const char* key : kEncrypted) EXPECT_TRUE(FieldCipher::isEncrypted(out[key])) << key;
  // The loop above proves that the listed keys are encrypted; the count proves that no further key
  // is.
  int encrypted = 0;
  for (const auto& [key, value] : out.items()) encrypted += FieldCipher::isEncrypted(value) ? 1 : 0;
  EXPECT_EQ(encrypted, 22);
  EXPECT_EQ(plain(out).dump(), row.dump());

  // An encrypted row reads back to the same prescription.
  EXPECT_EQ(plain(Prescription::fromJson(out).toJson()).dump(), row.dump());
}

TEST_F(PrescriptionTest, EmptyRowReadsDefaultsAndWritesNulls) {
  // A missing created_at becomes the present moment, so the test takes the time before and after
  // the read and expects a value between them.
  const DateTime before = DateTime::now();
  const Prescription p = Prescription::fromJson(Json::object());
  EXPECT_FALSE(p.createdAt.isBefore(before));
  EXPECT_FALSE(p.createdAt.isAfter(DateTime::now()));
  EXPECT_FALSE(p.createdAt.isUtc());
  EXPECT_FALSE(p.id);
  EXPECT_TRUE(p.dismissedPatientDiffKeys.isEmpty());
  EXPECT_FALSE(p.deleted || p.urgent || p.imported || p.homeVisit);

  const Json out = p.toJson();
  // toJson writes its full set of keys for an empty prescription too: missing values as null, the
  // list of dismissed keys as [], flags as false.
  EXPECT_EQ(out.size(), 85u);
  EXPECT_TRUE(out["id"].is_null());
  EXPECT_TRUE(out["form_type"].is_null());
  EXPECT_TRUE(out["form_variant"].is_null());
  EXPECT_TRUE(out["issue_date"].is_null());
  EXPECT_TRUE(out["first_name"].is_null());
  EXPECT_EQ(out["dismissed_patient_diff_keys"], Json::array());
  EXPECT_EQ(out["deleted"], false);
}

// These reads do not raise on a bad value: they give no value, false, an empty list or, for
// created_at, the present time. How far a value is converted depends on the key.
TEST_F(PrescriptionTest, ReadRulesPerKind) {
  struct Case {
    const char* name;
    Json row;
    std::function<void(const Prescription&)> check;
  };
  // number_of_appointments takes the text "10" but not 10.0, while units_per_appointment cuts 2.7
  // to 2. activated_at is an instant, so 09:15 UTC becomes 10:15 in Berlin's winter. valid_until
  // is a calendar day and keeps the day as written: 23:30 UTC on 31 March 2024 is already 1 April
  // in Berlin, yet 31 March is read. The bundeswehr pair is recognised despite case, a leading
  // blank or a hyphen; other form types here stay as they came.
  const std::vector<Case> cases = {
      {"A: integer text", {{"number_of_appointments", "10"}},
       [](const Prescription& p) { EXPECT_EQ(p.numberOfAppointments, 10); }},
      {"A: decimal is no integer", {{"number_of_appointments", 10.0}},
       [](const Prescription& p) { EXPECT_FALSE(p.numberOfAppointments); }},
      {"A: id as text", {{"id", "42"}}, [](const Prescription& p) { EXPECT_EQ(p.id, 42); }},
      {"A: garbage", {{"patient_id", "x1"}}, [](const Prescription& p) { EXPECT_FALSE(p.patientId); }},
      {"N: decimal truncated", {{"units_per_appointment", 2.7}},
       [](const Prescription& p) { EXPECT_EQ(p.unitsPerAppointment, 2); }},
      {"T: number as text", {{"indication_key", 12}},
       [](const Prescription& p) { EXPECT_EQ(p.indicationKey, QStringLiteral("12")); }},
      {"S: offset to local", {{"activated_at", "2024-03-01T09:15:00+00:00"}},
       [](const Prescription& p) { EXPECT_EQ(p.activatedAt, DateTime::local(2024, 3, 1, 10, 15)); }},
      {"S: unparsable", {{"activated_at", "gestern"}}, [](const Prescription& p) { EXPECT_FALSE(p.activatedAt); }},
      {"S: created_at unparsable gives now", {{"created_at", "nie"}},
       [](const Prescription& p) { EXPECT_GT(p.createdAt.year(), 2020); }},
      {"D: day as the text states", {{"valid_until", "2024-03-31T23:30:00Z"}},
       [](const Prescription& p) { EXPECT_EQ(p.validUntil, DateTime::local(2024, 3, 31)); }},
      {"B1: one is not true", {{"home_visit", 1}}, [](const Prescription& p) { EXPECT_FALSE(p.homeVisit); }},
      {"B1: text true is not true", {{"imported", "true"}},
       [](const Prescription& p) { EXPECT_FALSE(p.imported); }},
      {"B: null reads false", {{"urgent", nullptr}}, [](const Prescription& p) { EXPECT_FALSE(p.urgent); }},
      {"diff keys: elements as text", {{"dismissed_patient_diff_keys", Json::array({"zip", 5})}},
       [](const Prescription& p) { EXPECT_EQ(p.dismissedPatientDiffKeys, QStringList({"zip", "5"})); }},
      {"diff keys: JSON text is no list", {{"dismissed_patient_diff_keys", "[\"zip\"]"}},
       [](const Prescription& p) { EXPECT_TRUE(p.dismissedPatientDiffKeys.isEmpty()); }},
      {"form type: statutory with variant stays", {{"form_type", "statutory"}, {"form_variant", "bundeswehr"}},
       [](const Prescription& p) { EXPECT_EQ(p.formType, QStringLiteral("statutory")); }},
      {"form type: folded pair", {{"form_type", " Other"}, {"form_variant", "Bundes-Wehr"}},
       [](const Prescription& p) { EXPECT_EQ(p.formType, QStringLiteral("bundeswehr")); }},
      {"form type: other alone", {{"form_type", "other"}},
       [](const Prescription& p) { EXPECT_EQ(p.formType, QStringLiteral("other")); }},
      {"form type: kept as it came", {{"form_type", "Statutory Blanko"}},
       [](const Prescription& p) { EXPECT_EQ(p.formType, QStringLiteral("Statutory Blanko")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.check(Prescription::fromJson(c.row));
  }
}

// For these keys a value of the wrong type is an error rather than a default. urgent refuses 1,
// which home_visit reads as false, and units_per_appointment refuses "3", though
// number_of_appointments takes "10".
TEST_F(PrescriptionTest, StrictKindsRaiseNamingTableAndKey) {
  const std::vector<std::pair<const char*, Json>> cases = {
      {"urgent", 1},
      {"deleted", "true"},
      {"is_follow_up", 0},
      {"units_per_appointment", "3"},
      {"accident_insurer_id", "4"},
      {"self_pay_count", true},
  };
  for (const auto& [key, value] : cases) {
    SCOPED_TRACE(key);
    try {
      Prescription::fromJson(Json{{key, value}});
      ADD_FAILURE() << "no error";
    } catch (const EntityReadError& e) {
      EXPECT_EQ(e.table(), QStringLiteral("prescription"));
      EXPECT_EQ(e.key(), QString::fromLatin1(key));
    }
  }
}

TEST_F(PrescriptionTest, LeadSymptomsAndAccidentMarkAreNormalised) {
  struct Case {
    Json value;
    std::optional<QString> leadSymptoms;
  };
  // Lead symptoms are reduced to the letters a to c, in lower case, sorted and without repeats:
  // "c+a/b&a;" gives "abc". A foreign letter voids the whole value, so "abd" gives nothing and not
  // "ab"; separators alone also give nothing.
  const std::vector<Case> lead = {
      {"B, a", QStringLiteral("ab")}, {"c+a/b&a;", QStringLiteral("abc")}, {"aa", QStringLiteral("a")},
      {"abd", std::nullopt},          {"", std::nullopt},                   {" ,; ", std::nullopt},
      {"ä", std::nullopt},            {nullptr, std::nullopt},
  };
  for (const Case& c : lead) {
    SCOPED_TRACE(c.value.dump());
    const Prescription p = Prescription::fromJson(Json{{"lead_symptoms", c.value}});
    EXPECT_EQ(p.leadSymptoms, c.leadSymptoms);
  }
  // The struct is used again, with leadSymptoms holding the expected accident mark. A mark is one
  // digit, as text or whole number: 3 is read as "3", while "4", "12" and the decimal 2.0 are
  // dropped.
  const std::vector<Case> marks = {
      {" 2 ", QStringLiteral("2")}, {3, QStringLiteral("3")}, {"4", std::nullopt},
      {"12", std::nullopt},         {2.0, std::nullopt},      {"", std::nullopt},
  };
  for (const Case& c : marks) {
    SCOPED_TRACE(c.value.dump());
    const Prescription p = Prescription::fromJson(Json{{"accident_mark", c.value}});
    EXPECT_EQ(p.accidentMark, c.leadSymptoms);
  }

  // Values set by a screen pass the same normalisation on the way out.
  Prescription p;
  p.leadSymptoms = QStringLiteral("C, A");
  // "5" is no accepted mark, so null is written in its place.
  p.accidentMark = QStringLiteral("5");
  const Json out = p.toJson();
  EXPECT_EQ(out["lead_symptoms"], "ac");
  EXPECT_TRUE(out["accident_mark"].is_null());
}

// Inverse of the folding in fromJson: bundeswehr, also with a capital B, is written as "other"
// with the variant "bundeswehr". The remaining form types go to form_type unchanged with a null
// variant, which keeps a plain "other" distinct from it.
TEST_F(PrescriptionTest, FormTypeIsWrittenAsTheBackendPair) {
  struct Case {
    std::optional<QString> formType;
    Json formTypeKey;
    Json formVariantKey;
  };
  const std::vector<Case> cases = {
      {QStringLiteral("bundeswehr"), "other", "bundeswehr"},
      {QStringLiteral("Bundeswehr"), "other", "bundeswehr"},
      {QStringLiteral("statutory_blanko"), "statutory_blanko", nullptr},
      {QStringLiteral("other"), "other", nullptr},
      {std::nullopt, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.formType.value_or(QStringLiteral("(none)")).toStdString());
    Prescription p;
    p.formType = c.formType;
    const Json out = p.toJson();
    EXPECT_EQ(out["form_type"], c.formTypeKey);
    EXPECT_EQ(out["form_variant"], c.formVariantKey);
  }
}

// The four dates take different written forms, and mixing them up could shift a day: created_at
// and date are instants in UTC, issue_date is local midnight without a zone, birth_date is a day
// alone.
TEST_F(PrescriptionTest, DatesAndTimestampsAreWrittenInTheirForms) {
  Prescription p;
  p.createdAt = DateTime::local(2024, 7, 1, 8, 30);
  p.issueDate = DateTime::local(2024, 7, 1, 15, 45);  // a screen's value with a time
  p.birthDate = DateTime::local(1961, 7, 14);
  // Local midnight on 1 July is 22:00 UTC on 30 June, as Berlin is two hours ahead in summer.
  p.date = DateTime::local(2024, 7, 1);
  const Json out = plain(p.toJson());
  EXPECT_EQ(out["created_at"], "2024-07-01T06:30:00.000Z");
  EXPECT_EQ(out["issue_date"], "2024-07-01T00:00:00.000");
  EXPECT_EQ(out["birth_date"], "1961-07-14");
  EXPECT_EQ(out["date"], "2024-06-30T22:00:00.000Z");
}

// In Changes a field left alone keeps the old value, a given empty optional clears it, and a given
// filled one replaces it. A flag such as manuallyBillable takes a plain value, as it has no empty
// state.
TEST_F(PrescriptionTest, CopyReplacesClearsAndKeeps) {
  Prescription p = Prescription::fromJson(prescriptionFullRow());
  Prescription::Changes c;
  c.manuallyBillable = false;
  c.diagnosis = std::optional<QString>();                 // cleared
  c.numberOfAppointments = std::optional<qint64>(12);     // replaced
  c.validUntil = std::optional<DateTime>();               // cleared
  c.formType = std::optional<QString>(QStringLiteral("statutory"));
  // The seldom set texts, held apart from the row: cleared, replaced, set
  // empty, kept.
  c.abortReason = std::optional<QString>();
  c.coPaymentReceiptNumber = std::optional<QString>(QStringLiteral("Q-18"));
  // The optional holds an empty text, which is a value of its own; it must not be taken for
  // clearing, so the copy has to have a note that is present but empty.
  c.doctorConsultGroupNote = std::optional<QString>(QString());
  const Prescription q = p.copyWith(c);
  EXPECT_FALSE(q.abortReason);
  EXPECT_EQ(q.coPaymentReceiptNumber, QStringLiteral("Q-18"));
  ASSERT_TRUE(q.doctorConsultGroupNote);
  EXPECT_TRUE(q.doctorConsultGroupNote->isEmpty());
  EXPECT_EQ(q.doctorConsultFrequencyNote, QStringLiteral("telefonisch"));
  EXPECT_EQ(q.officeName, QStringLiteral("Praxis Weiß"));
  EXPECT_EQ(q.toJson()["co_payment_receipt_number"], "Q-18");
  EXPECT_TRUE(q.toJson()["abort_reason"].is_null());
  EXPECT_FALSE(q.manuallyBillable);
  EXPECT_FALSE(q.diagnosis);
  EXPECT_EQ(q.numberOfAppointments, 12);
  EXPECT_FALSE(q.validUntil);
  EXPECT_EQ(q.formType, QStringLiteral("statutory"));
  // Not given: kept.
  EXPECT_EQ(q.id, 77);
  EXPECT_EQ(q.createdAt, p.createdAt);
  EXPECT_EQ(q.doctor, p.doctor);
  EXPECT_EQ(q.coPaymentCollectedCents, 4250);
  EXPECT_TRUE(q.isFollowUp);
  EXPECT_EQ(q.dismissedPatientDiffKeys, p.dismissedPatientDiffKeys);
  // The original is unchanged.
  EXPECT_EQ(p.diagnosis, QStringLiteral("Lumbalgie"));
  // Texts held apart could end up shared between copy and original; the old values prove that
  // changing q did not write through to p.
  EXPECT_EQ(p.abortReason, QStringLiteral("umgezogen"));
  EXPECT_EQ(p.coPaymentReceiptNumber, QStringLiteral("Q-17"));
  EXPECT_EQ(p.doctorConsultGroupNote, QStringLiteral("per Fax"));
}

// ------------------------------------------------------------ link rows

Json prescribedTreatmentRow() {
  // A complete link row, from which the tests change or remove single keys. created_at carries the
  // offset +00:00, so the expected output, which ends in Z, differs from it in form.
  return Json{{"id", 4},
              {"created_at", "2024-03-01T09:15:00+00:00"},
              {"office_id", 3},
              {"prescription_id", 77},
              {"treatment_id", 9},
              {"count", 6},
              {"remedy_role", "primary"}};
}

// A link keeps created_at in the zone it was read in: the UTC text comes out with a Z, the one
// without a zone as local time without it. A Prescription, by contrast, turns its date into local
// time.
TEST_F(PrescriptionTest, TreatmentLinkRoundTripKeepsTheZoneAsHeld) {
  const PrescriptionTreatment t = PrescriptionTreatment::fromJson(prescribedTreatmentRow());
  EXPECT_TRUE(t.createdAt.isUtc());
  const Json expected = {{"id", 4},
                         {"created_at", "2024-03-01T09:15:00.000Z"},
                         {"office_id", 3},
                         {"prescription_id", 77},
                         {"treatment_id", 9},
                         {"count", 6},
                         {"remedy_role", "primary"}};
  EXPECT_EQ(t.toJson().dump(), expected.dump());

  Json local = prescribedTreatmentRow();
  local["created_at"] = "2024-03-01T09:15:00";
  local.erase("count");
  const PrescriptionTreatment l = PrescriptionTreatment::fromJson(local);
  EXPECT_EQ(l.count, 1);
  EXPECT_EQ(l.toJson()["created_at"], "2024-03-01T09:15:00.000");

  Json decimal = prescribedTreatmentRow();
  decimal["count"] = 2.9;
  EXPECT_EQ(PrescriptionTreatment::fromJson(decimal).count, 2);
}

// Unlike a Prescription, which takes the present time for a bad created_at, a link raises an
// error. A missing count is not in the table, as it reads as 1, but a count of the wrong type is.
TEST_F(PrescriptionTest, TreatmentLinkRejectsMissingAndWrongValues) {
  struct Case {
    const char* key;
    std::optional<Json> value;  // none: the key is removed
  };
  const std::vector<Case> cases = {
      {"created_at", std::nullopt}, {"created_at", Json("kein Datum")}, {"created_at", Json(5)},
      {"office_id", std::nullopt},  {"prescription_id", std::nullopt}, {"treatment_id", std::nullopt},
      {"treatment_id", Json("9")},  {"count", Json("2")},              {"id", Json("4")},
      {"remedy_role", Json(1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    Json row = prescribedTreatmentRow();
    if (c.value) row[c.key] = *c.value; else row.erase(c.key);
    try {
      PrescriptionTreatment::fromJson(row);
      ADD_FAILURE() << "no error";
    } catch (const EntityReadError& e) {
      EXPECT_EQ(e.table(), QStringLiteral("prescription_treatment"));
      EXPECT_EQ(e.key(), QString::fromLatin1(c.key));
    }
  }
}

// --------------------------------------------------------- form-type rules

TEST_F(PrescriptionTest, StatutoryFormFollowsFormTypeElseInsurance) {
  struct Case {
    std::optional<QString> formType;
    std::optional<QString> insuranceType;
    bool statutory;
  };
  // A known form type settles the matter and the insurance is not asked: private with law is not
  // statutory, statutory with private is. With no form type, or one that is not known such as
  // "unbekannt", the insurance decides, and with neither the answer is no.
  const std::vector<Case> cases = {
      {std::nullopt, QStringLiteral("law"), true},
      {std::nullopt, QStringLiteral("private"), false},
      {std::nullopt, std::nullopt, false},
      {QStringLiteral("unbekannt"), QStringLiteral("law"), true},
      {QStringLiteral("statutory"), QStringLiteral("private"), true},
      {QStringLiteral("statutory_blanko"), std::nullopt, true},
      {QStringLiteral("dentist"), std::nullopt, true},
      {QStringLiteral("discharge_management"), std::nullopt, true},
      {QStringLiteral("private"), QStringLiteral("law"), false},
      {QStringLiteral("professional_association"), QStringLiteral("law"), false},
      {QStringLiteral("other"), QStringLiteral("law"), false},
      {QStringLiteral("bundeswehr"), QStringLiteral("law"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.formType.value_or(QStringLiteral("(none)")).toStdString() + " / " +
                 c.insuranceType.value_or(QStringLiteral("(none)")).toStdString());
    Prescription p;
    p.formType = c.formType;
    Patient patient;
    patient.insuranceType = c.insuranceType;
    EXPECT_EQ(p.isStatutoryForm(patient), c.statutory);
  }
  // Insurance types are compared exactly; a capital or a leading blank is enough to miss, unlike
  // the loose match of the bundeswehr pair on reading.
  EXPECT_FALSE(isStatutoryInsurance(QStringLiteral("Law")));
  EXPECT_FALSE(isStatutoryInsurance(QStringLiteral(" law")));
}

// The last day of an exemption counts in full. Time of day is left out of the comparison, so an
// end at 00:00 today and one at 23:59 today both give exempt, and yesterday gives liable. An end
// date has no effect without the exempt flag, and the flag without an end date holds with no
// limit.
TEST_F(PrescriptionTest, CoPaymentStatusComparesCalendarDays) {
  struct Case {
    const char* name;
    bool exempt;
    std::optional<DateTime> until;
    const char* status;
  };
  const DateTime today = DateTime::today();
  const std::vector<Case> cases = {
      {"not exempt", false, std::nullopt, "liable"},
      {"not exempt, date left over", false, today.addDays(30), "liable"},
      {"exempt without end", true, std::nullopt, "exempt"},
      {"exempt until today", true, today, "exempt"},
      {"exempt until today, late in the day", true, today.addSeconds(23 * 3600 + 59 * 60), "exempt"},
      {"exempt until yesterday", true, today.addDays(-1), "liable"},
      {"exempt until tomorrow", true, today.addDays(1), "exempt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Patient patient;
    patient.coPaymentExempt = c.exempt;
    patient.coPaymentExemptUntil = c.until;
    EXPECT_EQ(coPaymentStatusOf(patient), QString::fromLatin1(c.status));
  }
}

// The blanko form has a category of its own, while the plain statutory form and a missing form
// type both give initial.
TEST_F(PrescriptionTest, CategoryAndFormTypeOfInsurance) {
  EXPECT_EQ(gkvPrescriptionCategoryOf(PrescriptionFormType::statutoryBlanko), QStringLiteral("blanko"));
  EXPECT_EQ(gkvPrescriptionCategoryOf(PrescriptionFormType::statutory), QStringLiteral("initial"));
  EXPECT_EQ(gkvPrescriptionCategoryOf(std::nullopt), QStringLiteral("initial"));

  // Self-payers and other insurance share the form type other, so the insurance cannot be derived
  // back from the form. A missing insurance gives no form type rather than other.
  const std::vector<std::pair<std::optional<InsuranceType>, std::optional<PrescriptionFormType>>> cases = {
      {InsuranceType::law, PrescriptionFormType::statutory},
      {InsuranceType::private_, PrescriptionFormType::private_},
      {InsuranceType::professionalAssociation, PrescriptionFormType::professionalAssociation},
      {InsuranceType::selfPayer, PrescriptionFormType::other},
      {InsuranceType::other, PrescriptionFormType::other},
      {std::nullopt, std::nullopt},
  };
  for (const auto& [insurance, form] : cases) EXPECT_EQ(prescriptionFormTypeForInsurance(insurance), form);
}

}  // namespace
}  // namespace tolvane
