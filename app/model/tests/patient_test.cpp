/*
 * Checks how a Patient is read from a JSON row, written back and copied. Most tests build a row
 * with writtenRow or minimalRow, change some keys, pass it to Patient::fromJson and look at the
 * fields or at toJson. toJson(false) gives the plain map, while toJson() encrypts the sensitive
 * columns and adds email_hash. The encrypted form relies on the process-wide FieldCipher, which
 * the fixture installs before the first test. The last two tests cover copyWith on Patient and on
 * PatientWithDetails.
 */
#include "core/JsonRead.h"
#include "model/FieldCipher.h"
#include "model/Patient.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

class PatientTest : public ::testing::Test {
 protected:
  // Runs once before the first test of this suite. The tests reach the cipher through
  // FieldCipher::instance() and never pass one in, so it has to be installed before a row is
  // encrypted or decrypted.
  static void SetUpTestSuite() {
    FieldCipher::install(QStringLiteral("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff"));
  }
};

// Columns whose value must leave toJson() encrypted. The list includes birth_date, which is
// encrypted although it is a date. previous_names is checked separately in the round trip because
// it is a JSON array and not a text.
const char* const kEncryptedText[] = {"first_name", "last_name", "birth_date", "street", "house_number", "city",
                                      "zip", "location", "phone_number", "email", "insurance_company",
                                      "insurance_number", "insured_person", "doctor", "notes", "availability"};

// A row in written form (without created_at, which is never written).
Json writtenRow() {
  // Values stand exactly as toJson(false) writes them, so that dumps can be compared: birth_date
  // is a bare date, co_payment_exempt_until has milliseconds but no zone, and ids are numbers. The
  // blanks and capitals in the email are deliberate input for the email_hash check and must
  // survive the plain round trip.
  return Json{{"id", 42},
              {"title", "Dr."},
              {"gender", "female"},
              {"location", "Musterstadt, Bayern"},
              {"first_name", "Erika"},
              {"last_name", "Muster"},
              {"street", "Hauptstr."},
              {"house_number", "5a"},
              {"zip", "80331"},
              {"city", "München"},
              {"phone_number", "089 1234"},
              {"email", " Erika@Example.org "},
              {"notes", "Allergie"},
              {"insurance_type", "law"},
              {"availability", "vormittags"},
              {"therapist_id", 5},
              {"birth_date", "1980-05-17"},
              {"office_id", 9},
              {"doctor", "Dr. Hausarzt"},
              {"insurance_company", "AOK"},
              {"insurance_number", "A123456789"},
              {"insurer_id", 77},
              {"insurer_ik", "108310400"},
              {"insured_status", "1"},
              {"co_payment_exempt", true},
              {"co_payment_exempt_until", "2025-03-31T00:00:00.000"},
              {"beihilfe", true},
              {"insured_person", "Max Muster"},
              {"image_url", "patients/42.png"},
              {"previous_names",
               Json::array({{{"first_name", "Erika"}, {"last_name", "Alt"}, {"changed_at", "2020-01-01T00:00:00.000Z"}}})},
              {"preferred_therapist_gender", "male"},
              {"birthday_greetings_enabled", false},
              {"appointment_reminders_enabled", true},
              {"review_requests_enabled", false},
              {"recall_emails_enabled", true},
              {"newsletter_enabled", false},
              {"postal_dispatch", true},
              {"deceased", false},
              {"anamnesis_form_id", 3},
              {"salutation", "formal"},
              {"deleted", false}};
}

// The smallest row that Patient::fromJson accepts. Removing one of these three keys makes it
// throw, as the rejection test shows.
Json minimalRow() { return Json{{"first_name", "Erika"}, {"last_name", "Muster"}, {"office_id", 9}}; }

TEST_F(PatientTest, RoundTripPlainAndEncrypted) {
  Json backend = writtenRow();
  backend["created_at"] = "2024-03-01T09:15:00+00:00";
  // A hash that comes in with the row must not be kept: it is missing from the plain map, and
  // toJson() computes a new one from the email.
  backend["email_hash"] = "ignored";
  const Patient p = Patient::fromJson(backend);
  EXPECT_EQ(p.createdAt, DateTime::utc(2024, 3, 1, 9, 15).toLocal());

  const Json plainMap = p.toJson(false);
  // The 41 keys are those of writtenRow. created_at and email_hash were in the input but are not
  // written here, so a newly written column needs an entry in writtenRow and a higher count.
  EXPECT_EQ(plainMap.size(), 41u);
  EXPECT_EQ(plainMap.dump(), writtenRow().dump());

  const Json sent = p.toJson();
  for (const char* key : kEncryptedText) EXPECT_TRUE(FieldCipher::isEncrypted(sent[key])) << key;
  EXPECT_TRUE(FieldCipher::isEncrypted(sent["previous_names"]));
  for (const char* key : {"title", "insurer_ik", "image_url", "salutation"}) EXPECT_EQ(sent[key], plainMap[key]) << key;
  ASSERT_TRUE(sent.contains("email_hash"));
  // The row holds the address with surrounding blanks and capitals, yet the index must equal that
  // of the trimmed lower-case address. Otherwise two spellings of one address would get different
  // hashes.
  EXPECT_EQ(sent["email_hash"], toStd(*FieldCipher::instance().emailBlindIndex(QStringLiteral("erika@example.org"))));

  // decryptRow leaves email_hash in the row. It has no counterpart in the plain map, so it is
  // erased before the dumps are compared.
  Json back = FieldCipher::instance().decryptRow(QStringLiteral("patient"), sent);
  back.erase("email_hash");
  EXPECT_EQ(back.dump(), plainMap.dump());
  // The encrypted form reads back into the same patient.
  EXPECT_EQ(Patient::fromJson(sent).toJson(false).dump(), plainMap.dump());
}

TEST_F(PatientTest, DefaultsOfFlagsAndOptionals) {
  const Patient p = Patient::fromJson(minimalRow());
  // The five contact flags are on when the row does not mention them, whereas the flags in the
  // next check are off. A row without these keys therefore reads as consent to each of these
  // mails.
  EXPECT_TRUE(p.birthdayGreetingsEnabled && p.appointmentRemindersEnabled && p.reviewRequestsEnabled &&
              p.recallEmailsEnabled && p.newsletterEnabled);
  EXPECT_FALSE(p.coPaymentExempt || p.beihilfe || p.postalDispatch || p.deceased || p.deleted);
  EXPECT_FALSE(p.id);
  EXPECT_FALSE(p.createdAt);
  EXPECT_FALSE(p.previousNames);
  const Json out = p.toJson(false);
  EXPECT_TRUE(out["id"].is_null());
  EXPECT_TRUE(out["email"].is_null());
  // Absent earlier names are written as an empty array, unlike an absent id or email, which is
  // written as null.
  EXPECT_EQ(out["previous_names"], Json::array());
  EXPECT_FALSE(out.contains("created_at"));
  EXPECT_TRUE(p.toJson()["email_hash"].is_null());
}

TEST_F(PatientTest, EmptyTextsAndZerosStayApartFromAbsentValues) {
  // Each pair: the same row once with a present empty text, zero or epoch
  // date and once without the value; both come back as given, through the
  // plain map and through the encrypted form, and the patients differ.
  const std::vector<std::pair<const char*, Json>> present = {
      {"title", ""},
      {"gender", ""},
      {"location", ""},
      {"street", ""},
      {"house_number", ""},
      {"zip", ""},
      {"city", ""},
      {"phone_number", ""},
      {"email", ""},
      {"notes", ""},
      {"insurance_type", ""},
      {"availability", ""},
      {"doctor", ""},
      {"insurance_company", ""},
      {"insurance_number", ""},
      {"insurer_ik", ""},
      {"insured_status", ""},
      {"insured_person", ""},
      {"image_url", ""},
      {"preferred_therapist_gender", ""},
      {"salutation", ""},
      {"id", 0},
      {"therapist_id", 0},
      {"insurer_id", 0},
      {"anamnesis_form_id", 0},
      {"birth_date", "1970-01-01"},
      {"co_payment_exempt_until", "1970-01-01T00:00:00.000"},
  };
  // Starts from the full row each time, so a and b differ in one column only. With title, for
  // example, a holds "" and b holds nothing. Reading a.toJson() back must still give "", so
  // encryption may not turn an empty text into null.
  for (const auto& [key, value] : present) {
    SCOPED_TRACE(key);
    Json withValue = writtenRow();
    withValue[key] = value;
    Json without = writtenRow();
    without[key] = nullptr;
    const Patient a = Patient::fromJson(withValue);
    const Patient b = Patient::fromJson(without);
    EXPECT_EQ(a.toJson(false).dump(), withValue.dump());
    EXPECT_EQ(b.toJson(false).dump(), without.dump());
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(a == Patient::fromJson(a.toJson()));
    EXPECT_TRUE(b == Patient::fromJson(b.toJson()));
  }

  // A text set to the null string is set (to the empty text), not cleared.
  Patient p = Patient::fromJson(writtenRow());
  // QString() is a null string, but assigning it still fills the optional. Presence is decided by
  // has_value(), not by QString::isNull(), so the column is written as "" and not as null.
  p.notes = QString();
  EXPECT_TRUE(p.notes.has_value());
  EXPECT_EQ(p.toJson(false)["notes"], "");
  // And a change that sets a text to the null string sets it as well.
  Patient::Changes c;
  c.city = std::optional<QString>(QString());
  EXPECT_EQ(p.copyWith(c).toJson(false)["city"], "");
}

TEST_F(PatientTest, RejectsMissingRequiredKeysAndWrongKinds) {
  struct Case {
    const char* key;
    std::optional<Json> value;  // nothing: key removed
  };
  // Patient does not convert between kinds: the text "9" is no id, 5.0 is no whole number, 1 is no
  // flag, and a zip given as a number is refused. A null in a required column counts as missing.
  const std::vector<Case> cases = {
      {"first_name", std::nullopt}, {"last_name", std::nullopt}, {"office_id", std::nullopt},
      {"first_name", Json(nullptr)}, {"office_id", Json("9")},   {"id", Json("42")},
      {"therapist_id", Json(5.0)},  {"zip", Json(80331)},       {"email", Json(true)},
      {"beihilfe", Json(1)},         {"newsletter_enabled", Json("true")},
  };
  for (const auto& c : cases) {
    Json row = minimalRow();
    // Json(nullptr) is a held value, so it writes null into the row. Only std::nullopt removes the
    // key.
    if (c.value) row[c.key] = *c.value; else row.erase(c.key);
    try {
      Patient::fromJson(row);
      // Reached only when fromJson did not throw. The failure is not fatal, so the remaining cases
      // still run.
      ADD_FAILURE() << c.key << " accepted";
    } catch (const EntityReadError& e) {
      EXPECT_EQ(e.table(), QStringLiteral("patient"));
      // The base row is valid on its own, so the error has to name the one key that was changed.
      EXPECT_EQ(e.key(), QLatin1String(c.key));
    }
  }
}

TEST_F(PatientTest, DatesLocationAndEarlierNames) {
  Json row = minimalRow();
  // Only the calendar date counts. The time and the Z are dropped without a zone conversion, which
  // east of UTC could move 23:30 to 18 May. The result is local midnight on 17 May.
  row["birth_date"] = "1980-05-17T23:30:00Z";
  row["co_payment_exempt_until"] = "2025-03-31";
  // location accepts a number and holds it as text, while zip refuses the same number in the
  // rejection test.
  row["location"] = 80331;
  Patient p = Patient::fromJson(row);
  EXPECT_EQ(p.birthDate, DateTime::local(1980, 5, 17));
  EXPECT_EQ(p.location, QStringLiteral("80331"));
  Json out = p.toJson(false);
  EXPECT_EQ(out["birth_date"], "1980-05-17");
  EXPECT_EQ(out["co_payment_exempt_until"], "2025-03-31T00:00:00.000");

  // A birth date that cannot be parsed reads as absent and raises no error.
  row["birth_date"] = "17.05.1980";
  EXPECT_FALSE(Patient::fromJson(row).birthDate);

  struct Case {
    std::optional<QString> held;
    Json written;
  };
  // Earlier names are held as JSON text and parsed when written. Both no value and the null string
  // give an empty array, so here, unlike for notes, the two cannot be told apart in the output.
  const std::vector<Case> names = {
      {std::nullopt, Json::array()},
      {QString(), Json::array()},
      {QStringLiteral("[{\"first_name\":\"A\"}]"), Json::array({{{"first_name", "A"}}})},
  };
  for (const auto& c : names) {
    p.previousNames = c.held;
    EXPECT_EQ(p.toJson(false)["previous_names"], c.written) << c.held.value_or(QStringLiteral("<none>")).toStdString();
  }
}

TEST_F(PatientTest, PlainMapsIgnoreCreationTime) {
  Json a = writtenRow();
  Json b = writtenRow();
  a["created_at"] = "2024-01-01T00:00:00Z";
  b["created_at"] = "2025-01-01T00:00:00Z";
  EXPECT_EQ(Patient::fromJson(a).toJson(false), Patient::fromJson(b).toJson(false));
}

TEST_F(PatientTest, CopyWithReplacesKeepsAndClears) {
  Json row = writtenRow();
  row["created_at"] = "2024-01-01T00:00:00Z";
  // Set to a value other than the default, as is created_at, so that a copy which fell back to
  // defaults would be noticed below.
  row["deleted"] = true;
  const Patient p = Patient::fromJson(row);

  // A change has three states: left alone keeps the field, an empty optional clears it, and a
  // value replaces it. Here zip is kept, email is cleared and therapistId goes from 5 to 8.
  Patient::Changes c;
  c.firstName = QStringLiteral("Erik");
  c.email = std::optional<QString>();                 // cleared
  c.birthDate = std::optional<DateTime>();            // cleared
  c.therapistId = std::optional<qint64>(8);           // replaced
  c.coPaymentExemptUntil = std::optional<DateTime>(); // cleared
  c.newsletterEnabled = true;
  const Patient copy = p.copyWith(c);

  EXPECT_EQ(copy.firstName, QStringLiteral("Erik"));
  EXPECT_EQ(copy.lastName, p.lastName);
  EXPECT_FALSE(copy.email);
  EXPECT_FALSE(copy.birthDate);
  EXPECT_FALSE(copy.coPaymentExemptUntil);
  EXPECT_EQ(copy.therapistId, 8);
  EXPECT_TRUE(copy.newsletterEnabled);
  EXPECT_EQ(copy.zip, p.zip);  // not given: kept
  EXPECT_EQ(copy.reviewRequestsEnabled, p.reviewRequestsEnabled);
  // Never replaced by a copy.
  EXPECT_EQ(copy.id, p.id);
  EXPECT_EQ(copy.officeId, p.officeId);
  EXPECT_EQ(copy.insurerId, p.insurerId);
  EXPECT_EQ(copy.createdAt, p.createdAt);
  EXPECT_TRUE(copy.deleted);
}

TEST_F(PatientTest, DetailsCopyKeepsTherapistAndAppointment) {
  auto therapist = std::make_shared<const Therapist>();
  // The appointment is only carried along, never looked at: an opaque handle suffices.
  auto owner = std::make_shared<int>(0);
  // The aliasing constructor shares ownership with the int but points to it as an Appointment.
  // Releasing the handle destroys the int, so no Appointment is ever deleted. The pointer must not
  // be dereferenced.
  std::shared_ptr<const Appointment> next(owner, reinterpret_cast<const Appointment*>(owner.get()));

  PatientWithDetails d{Patient::fromJson(minimalRow()), therapist, next};
  Patient changed = d.patient;
  changed.lastName = QStringLiteral("Neu");

  // Without a second argument the therapist stays. The checks compare pointers, so the copy must
  // share the same objects and not hold equal ones.
  const PatientWithDetails kept = d.copyWith(changed);
  EXPECT_EQ(kept.patient.lastName, QStringLiteral("Neu"));
  EXPECT_EQ(kept.therapist, therapist);
  EXPECT_EQ(kept.nextAppointment, next);

  auto other = std::make_shared<const Therapist>();
  const PatientWithDetails replaced = d.copyWith(changed, other);
  EXPECT_EQ(replaced.therapist, other);
  EXPECT_EQ(replaced.nextAppointment, next);
}

}  // namespace
}  // namespace tolvane
