// The vocabulary of patient fields and the proposed master-data changes.
#include "patients/PatientFieldVocabulary.h"

#include <gtest/gtest.h>

namespace tolvane::patients {
namespace {

// Takes the JSON by value and moves it in, so the parsed temporaries of the tests are not copied
// again. The other members keep their defaults.
PatientSignature signature(qint64 id, const DateTime& signedAt, Json proposed) {
  PatientSignature s;
  s.id = id;
  s.signedAt = signedAt;
  s.proposedData = std::move(proposed);
  return s;
}

// The stored side of every comparison below. Title, gender and insurance type are held as codes
// ("herr", "male", "law"), not as the texts shown on screen. The postcode is left unset on purpose
// of the comparisons: a proposed one meets an empty current value.
Patient vocabularyPatient() {
  Patient p;
  p.id = 1;
  p.title = QStringLiteral("herr");
  p.gender = QStringLiteral("male");
  p.firstName = QStringLiteral("Jonas");
  p.lastName = QStringLiteral("Weber");
  p.birthDate = DateTime::local(1980, 5, 17);
  p.email = QStringLiteral("jonas@example.org");
  p.city = QStringLiteral("Berlin");
  p.beihilfe = false;
  p.insuranceType = QStringLiteral("law");
  return p;
}

TEST(PatientFieldVocabularyTest, LabelsAndDisplayTexts) {
  QStringList keys;
  for (const auto& l : patientFieldLabels()) keys << QString::fromLatin1(l.key);
  // The order is checked as well as the keys, because the changes further down come out in it:
  // "zip" precedes "email" there although the JSON names the e-mail first.
  EXPECT_EQ(keys, (QStringList{"title", "gender", "first_name", "last_name", "birth_date", "street", "house_number",
                               "zip", "city", "phone_number", "email", "doctor", "insurance_type",
                               "insurance_company", "insurance_number", "beihilfe", "insured_person"}));
  EXPECT_EQ(patientFieldLabels().first().label, QStringLiteral("Titel"));
  EXPECT_EQ(patientFieldLabels().last().label, QStringLiteral("Versicherter (falls abweichend)"));

  // One raw value goes through two independent functions. "dr. med." normalises to the code
  // "drMed" but is shown as typed, while the code "drMed" is shown as "Dr. med.".
  struct Case {
    const char* key;
    const char* value;
    const char* normalised;
    const char* shown;
  };
  // Both date spellings are cut to the day. The gender label "Weiblich" maps back to its code, the
  // insurance label "Privat" does not. For the exemption flag "true" reads as "Ja" and "yes" as
  // "Nein". Unknown titles and the blanks around a city pass through untouched.
  const QList<Case> cases = {
      {"birth_date", "1980-05-17T00:00:00.000Z", "1980-05-17", "1980-05-17"},
      {"birth_date", "1980-05-17 00:00:00.000", "1980-05-17", "1980-05-17"},
      {"title", "dr. med.", "drMed", "dr. med."},
      {"title", "drMed", "drMed", "Dr. med."},
      {"title", "empty", "empty", "Keine Angaben"},
      {"title", "Baron", "Baron", "Baron"},
      {"gender", "Weiblich", "female", "Weiblich"},
      {"gender", "notSpecified", "notSpecified", "Keine Angabe"},
      {"insurance_type", "private", "private", "Privat"},
      {"insurance_type", "Privat", "Privat", "Privat"},
      {"insurance_type", "professionalAssociation", "professionalAssociation", "Berufsgenossenschaft"},
      {"beihilfe", "true", "true", "Ja"},
      {"beihilfe", "yes", "yes", "Nein"},
      {"city", " Köln ", " Köln ", " Köln "},
  };
  for (const Case& c : cases) {
    const QString key = QString::fromLatin1(c.key);
    // Values need UTF-8 because of "Köln"; read as Latin-1 the ö would become two characters.
    const QString value = QString::fromUtf8(c.value);
    EXPECT_EQ(normalizePatientFieldValue(key, value), QString::fromUtf8(c.normalised)) << c.key << " " << c.value;
    EXPECT_EQ(displayPatientFieldValue(key, value), QString::fromUtf8(c.shown)) << c.key << " " << c.value;
  }
  // The patient's own values arrive as text in the normalised form, a day without time and a flag
  // as "false". An unset field gives an empty string; QString's comparison treats null and empty
  // alike, so the check does not tell them apart.
  EXPECT_EQ(currentPatientFieldValue(QStringLiteral("birth_date"), vocabularyPatient()), QStringLiteral("1980-05-17"));
  EXPECT_EQ(currentPatientFieldValue(QStringLiteral("beihilfe"), vocabularyPatient()), QStringLiteral("false"));
  EXPECT_EQ(currentPatientFieldValue(QStringLiteral("zip"), vocabularyPatient()), QString());
}

TEST(ProposedChangesTest, OnlyRealChangesOfListedFields) {
  // Title, birth date and first name repeat the stored values in another spelling, so they must
  // drop out: "Herr" against "herr", a timestamp against its day, "  Jonas " against "Jonas".
  const auto s = signature(1, DateTime::utc(2025, 1, 1), Json::parse(R"({
      "title": "Herr", "gender": "Weiblich", "birth_date": "1980-05-17T00:00:00.000Z",
      "email": "", "zip": " 10115 ", "beihilfe": true, "availability": "mornings",
      "first_name": "  Jonas ", "insurance_type": "private", "city": null})"));
  const QList<ProposedPatientChange> changes = proposedChangesOfSignature(s, vocabularyPatient());
  QStringList seen;
  // Written as key=proposed|current in display texts, with a dash for an empty side.
  for (const auto& c : changes)
    seen << QStringLiteral("%1=%2|%3").arg(c.key, c.proposedValue, c.currentValue);
  // The emptied e-mail is a change (it clears the stored address); a null
  // city and fields outside the list are none.
  EXPECT_EQ(seen, (QStringList{"gender=Weiblich|männlich", "zip=10115|–", "email=–|jonas@example.org",
                               "insurance_type=Privat|Gesetzlich", "beihilfe=Ja|Nein"}));
  EXPECT_EQ(changes[0].label, QStringLiteral("Geschlecht"));
  EXPECT_EQ(changes[0].source.id, 1);

  Patient woman = vocabularyPatient();
  woman.title = QStringLiteral("herr");
  const auto frau = signature(2, DateTime::utc(2025, 1, 1), Json::parse(R"({"title": "Frau"})"));
  ASSERT_EQ(proposedChangesOfSignature(frau, woman).size(), 1);
  EXPECT_EQ(proposedChangesOfSignature(frau, woman)[0].proposedValue, QStringLiteral("Frau"));
  EXPECT_EQ(proposedChangesOfSignature(frau, woman)[0].currentValue, QStringLiteral("Herr"));
  // A signature without any proposed data yields an empty list.
  EXPECT_TRUE(proposedChangesOfSignature(signature(3, DateTime::utc(2025, 1, 1), Json()), woman).isEmpty());
}

TEST(ProposedChangesTest, TheLatestSignatureWinsEachFieldAndTiesKeepTheFirst) {
  // Each field is decided on its own. The March signature replaces the city of January, but the
  // January postcode survives because no later signature names one.
  const auto early = signature(1, DateTime::utc(2025, 1, 1), Json::parse(R"({"city": "Hamburg", "zip": "20095"})"));
  const auto late = signature(2, DateTime::utc(2025, 3, 1), Json::parse(R"({"city": "München"})"));
  // Signed at the same moment as the one before it, so its "Köln" loses to "München", which comes
  // earlier in the list; its doctor has no rival and stays.
  const auto sameTime = signature(3, DateTime::utc(2025, 3, 1), Json::parse(R"({"city": "Köln", "doctor": "Dr. Ost"})"));
  const QList<ProposedPatientChange> changes = proposedPatientChanges({early, late, sameTime}, vocabularyPatient());
  QStringList seen;
  for (const auto& c : changes) seen << QStringLiteral("%1=%2@%3").arg(c.key, c.proposedValue).arg(*c.source.id);
  // The result follows the order of the field labels, not that of the signatures.
  EXPECT_EQ(seen, (QStringList{"zip=20095@1", "city=München@2", "doctor=Dr. Ost@3"}));
}

}  // namespace
}  // namespace tolvane::patients
