// The rules of the patient list import: which column means what, how a
// row becomes a patient, and when the first row may be sent as headers.
#include "onboarding/PatientImport.h"

#include <gtest/gtest.h>

namespace tolvane::onboarding {
namespace {

using F = PatientImportField;

// The clock is fixed so the future check and the reading of two-digit years give the same result
// on whatever day the tests run. It stands at 11:30, later than the midnight that a parsed date of
// the same day carries.
const DateTime kNow = DateTime::local(2026, 3, 11, 11, 30);

ImportTable tableOf(QStringList headers, QList<QStringList> rows) {
  return ImportTable{QStringLiteral("liste.csv"), std::move(headers), std::move(rows)};
}

// Goes through the same chain for each table: header text to field, then column index to field,
// then rows to patients. The 7 is the office id that the patients are expected to carry.
PatientImportPreview previewOf(const ImportTable& table) {
  return buildPatientImportPreview(mappingByColumn(table.headers, mapImportColumnsByHeader(table.headers)), 7, table,
                                   kNow);
}

// Case, hyphens, dots, blanks and brackets do not count when a header is looked up, so
// "Geb.-Datum" still names the birth date.
TEST(PatientImportRules, HeadersMapBySynonymsAndEachFieldOnce) {
  // The positions matter to the column checks further down: the second "NACHNAME" is column 7 and
  // "Unbekannt" is column 10.
  const QStringList headers{"Vor-Name", "NACHNAME", "Geb.-Datum", "Straße", "Nr.", "E-Mail", "Name", "NACHNAME",
                            "Krankenkasse", "Anrede", "Unbekannt", "Telefon (mobil)"};
  const auto byHeader = mapImportColumnsByHeader(headers);
  EXPECT_EQ(byHeader.value("Vor-Name"), F::firstName);
  EXPECT_EQ(byHeader.value("NACHNAME"), F::lastName);
  EXPECT_EQ(byHeader.value("Geb.-Datum"), F::birthDate);
  EXPECT_EQ(byHeader.value("Straße"), F::street);
  EXPECT_EQ(byHeader.value("Nr."), F::houseNumber);
  EXPECT_EQ(byHeader.value("E-Mail"), F::email);
  EXPECT_EQ(byHeader.value("Name"), F::fullName);
  EXPECT_EQ(byHeader.value("Krankenkasse"), F::insuranceCompany);
  EXPECT_EQ(byHeader.value("Anrede"), F::title);
  EXPECT_EQ(byHeader.value("Unbekannt"), std::nullopt);
  EXPECT_EQ(byHeader.value("Telefon (mobil)"), std::nullopt) << "normalised to telefonmobil";
  // The second "NACHNAME" column shares the header text and so the field.
  const QMap<int, F> byColumn = mappingByColumn(headers, byHeader);
  EXPECT_EQ(byColumn.value(7), F::lastName);
  // Asked with contains, because value() on a missing key returns a default-constructed field,
  // which could pass for a real mapping.
  EXPECT_FALSE(byColumn.contains(10));
  // A different header naming a field already given gets none.
  EXPECT_EQ(mapImportColumnsByHeader({"Vorname", "First Name"}).value("First Name"), std::nullopt);
}

TEST(PatientImportRules, OnlyAHeaderOfLabelsIsSentToTheBackend) {
  // One digit inside a label ("Tel. 2") and an empty header do not turn the row into data.
  EXPECT_TRUE(headerLooksLikeLabels({"Vorname", "Nachname", "Geb.-Datum", "E-Mail", "Tel. 2", ""}));
  // Each row carries one telling cell beside harmless text: a dotted date, a mail address, a phone
  // number, a five-digit number or an ISO date.
  for (const QStringList& dataRow : {QStringList{"Berta", "Zaruzo", "12.03.1980"},
                                     QStringList{"Berta", "berta@zaruzo.invalid"},
                                     QStringList{"Berta", "0170 1234567"}, QStringList{"Berta", "89073"},
                                     QStringList{"1980-03-12", "x"}})
    EXPECT_FALSE(headerLooksLikeLabels(dataRow)) << dataRow.join(u';').toStdString();
}

TEST(PatientImportRules, SplitsNamesAndStreets) {
  using Names = std::pair<QString, QString>;
  // The pair holds the first name first, so the text before the comma ends up in the second place.
  EXPECT_EQ(splitFullName("Müller, Hans"), (Names{"Hans", "Müller"}));
  // Without a comma the last word is the last name and the rest is the first name, with runs of
  // blanks reduced to one.
  EXPECT_EQ(splitFullName(" Hans  Peter Müller "), (Names{"Hans Peter", "Müller"}));
  EXPECT_EQ(splitFullName("Müller"), (Names{"", "Müller"}));
  // Only the first comma separates the names; later ones stay inside the first name.
  EXPECT_EQ(splitFullName("Müller, Hans, jun."), (Names{"Hans, jun.", "Müller"}));
  using Street = std::pair<std::optional<QString>, std::optional<QString>>;
  EXPECT_EQ(splitStreetAndNumber("Am Markt 3/1"), (Street{"Am Markt", "3/1"}));
  // The comma before the number belongs to neither part, and a letter after the digits stays with
  // the number.
  EXPECT_EQ(splitStreetAndNumber("Hauptstraße, 12a"), (Street{"Hauptstraße", "12a"}));
  EXPECT_EQ(splitStreetAndNumber("Am Markt"), (Street{"Am Markt", std::nullopt}));
  // Blank text gives two missing values, not empty strings, unlike a missing first name above,
  // which is "".
  EXPECT_EQ(splitStreetAndNumber("  "), (Street{std::nullopt, std::nullopt}));
}

TEST(PatientImportRules, ReadsInsuranceTitleAndGenderWords) {
  // The words are found inside longer text, as in "Gesetzlich (AOK)". A word that matches nothing
  // gives no type instead of a default one.
  const std::vector<std::pair<const char*, std::optional<InsuranceType>>> insurance = {
      {"Privat", InsuranceType::private_},
      {"Gesetzlich (AOK)", InsuranceType::law},
      {"Krankenkasse", InsuranceType::law},
      {"GKV", InsuranceType::law},
      {"BG", InsuranceType::professionalAssociation},
      {"Unfallkasse", InsuranceType::law},  // "kasse" comes first
      {"Selbstzahler", InsuranceType::selfPayer},
      {"Beihilfe", std::nullopt},
      {"", std::nullopt}};
  for (const auto& [text, expected] : insurance) EXPECT_EQ(parseImportInsuranceType(QString::fromUtf8(text)), expected) << text;
  // "Dr. med." and "Prof. Dr." both contain "Dr", so the longer titles have to be recognised
  // before the plain one. Dots and case make no difference.
  const std::vector<std::pair<const char*, std::optional<TitleType>>> titles = {
      {"Dr. med.", TitleType::drMed}, {"Prof. Dr.", TitleType::profDr}, {"Hr.", TitleType::herr},
      {"FRAU", TitleType::frau},      {"Dr", TitleType::dr},            {"Mag.", std::nullopt}};
  for (const auto& [text, expected] : titles) EXPECT_EQ(parseImportTitle(QString::fromUtf8(text)), expected) << text;
  EXPECT_EQ(parseImportGender(QStringLiteral("Weiblich")), GenderType::female);
  EXPECT_EQ(parseImportGender(QStringLiteral("männlich")), GenderType::male);
  EXPECT_EQ(parseImportGender(QStringLiteral("d")), GenderType::diverse);
  // An academic title says nothing about gender, so none is derived from it, whereas "Frau" gives
  // female in the row test below.
  EXPECT_EQ(genderFromSalutation(QStringLiteral("Dr.")), std::nullopt);
}

TEST(PatientImportRules, ReadsDatesOfTheListsNotInTheFuture) {
  // The day comes before the month, so "1/2/05" is 1 February 2005. A two-digit year is first read
  // as 20xx and falls back to 19xx if that date lies ahead. Today is still accepted and tomorrow
  // is not. An impossible day such as 31.02. is refused, not rolled over into March. A time may
  // follow the ISO form, but not the dotted one.
  const std::vector<std::pair<const char*, std::optional<DateTime>>> cases = {
      {"12.03.1980", DateTime::local(1980, 3, 12)},
      {"1980-3-12", DateTime::local(1980, 3, 12)},
      {"1980-03-12T00:00:00", DateTime::local(1980, 3, 12)},
      {"1/2/05", DateTime::local(2005, 2, 1)},
      {"1.2.45", DateTime::local(1945, 2, 1)},  // 2045 lies ahead
      {"11.03.2026", DateTime::local(2026, 3, 11)},
      {"12.03.2026", std::nullopt},
      {"31.02.1980", std::nullopt},
      {"01.01.1899", std::nullopt},
      {"12.03.1980 10:00", std::nullopt},
      {"Mai 1980", std::nullopt}};
  for (const auto& [text, expected] : cases) EXPECT_EQ(parseImportDate(QString::fromUtf8(text), kNow), expected) << text;
}

TEST(PatientImportRules, RowsBecomePatients) {
  // "Name" is read as a full name and "Adresse" as street and number together. The rows cover a
  // full name with a comma, a full name beside a filled first name, a row without any name, and a
  // single word.
  const ImportTable table = tableOf(
      {"Name", "Vorname", "Anrede", "Adresse", "Hausnr", "Geburtsdatum", "E-Mail", "Versicherungsart", "Ort"},
      {{"Zaruzo, Berta", "", "Frau", "Am Markt 3/1", "", "12.03.1980", "berta@zaruzo.invalid", "Privat", "Ulm"},
       {"Zoz Durudev", "Ali", "Herr", "Am Markt 5", "7", "", "", "", ""},
       {"", "", "Frau", "", "", "", "", "", ""},
       {"Kiru", "", "", "", "", "", "", "", ""}});
  const PatientImportPreview preview = previewOf(table);
  // Asserted, because the checks below index up to patients[2] and must not run on a shorter list.
  ASSERT_EQ(preview.patients.size(), 3);
  // The row holding only "Frau" is counted here and makes no patient, so four rows give three
  // patients and one skipped.
  EXPECT_EQ(preview.skippedWithoutName, 1);
  const Patient& berta = preview.patients[0];
  EXPECT_EQ(berta.firstName, "Berta");
  EXPECT_EQ(berta.lastName, "Zaruzo");
  EXPECT_EQ(berta.title, "frau");
  EXPECT_EQ(berta.gender, "female") << "from the salutation";
  EXPECT_EQ(berta.street, "Am Markt");
  EXPECT_EQ(berta.houseNumber, "3/1");
  EXPECT_EQ(berta.birthDate, DateTime::local(1980, 3, 12));
  // The patient holds title, gender and insurance as text, not as enum values, hence "private"
  // without the enumerator's underscore.
  EXPECT_EQ(berta.insuranceType, "private");
  EXPECT_EQ(berta.city, "Ulm");
  EXPECT_EQ(berta.officeId, 7);
  // The first name column wins; only the empty last name comes from the full name.
  const Patient& ali = preview.patients[1];
  EXPECT_EQ(ali.firstName, "Ali");
  EXPECT_EQ(ali.lastName, "Durudev");
  // A filled house number keeps the combined column unsplit.
  EXPECT_EQ(ali.street, std::nullopt);
  EXPECT_EQ(ali.houseNumber, "7");
  EXPECT_EQ(preview.patients[2].firstName, "");
  EXPECT_EQ(preview.patients[2].lastName, "Kiru");
  // No column feeds this value; an imported patient has the newsletter switched on by default.
  EXPECT_TRUE(preview.patients[2].newsletterEnabled);
}

// A street column that also holds the number is split as a combined
// address would be; a number of its own column keeps the street whole.
TEST(PatientImportRules, AStreetColumnWithTheNumberIsSplit) {
  // The last row repeats the first one's street but fills the number column, so the two differ
  // only in whether a split may happen.
  const ImportTable table = tableOf({"Vorname", "Nachname", "Straße", "Hausnummer"},
                                    {{"Berta", "Zaruzo", "Birkenallee 7", ""},
                                     {"Ali", "Durudev", "Straße des 17. Juni 12a", ""},
                                     {"Kim", "Kiru", "Am Markt", ""},
                                     {"Uta", "Zoz", "Birkenallee 7", "9"}});
  const PatientImportPreview preview = previewOf(table);
  ASSERT_EQ(preview.patients.size(), 4);
  EXPECT_EQ(preview.patients[0].street, "Birkenallee");
  EXPECT_EQ(preview.patients[0].houseNumber, "7");
  // Only the number at the end is split off: the 17 inside the street name stays, and "12a"
  // becomes the house number.
  EXPECT_EQ(preview.patients[1].street, QString::fromUtf8("Straße des 17. Juni"));
  EXPECT_EQ(preview.patients[1].houseNumber, "12a");
  EXPECT_EQ(preview.patients[2].street, "Am Markt");
  EXPECT_EQ(preview.patients[2].houseNumber, std::nullopt);
  // The street keeps its own "7" although the number column says 9. In the row test above, an
  // "Adresse" column in the same position leaves the street unset instead.
  EXPECT_EQ(preview.patients[3].street, "Birkenallee 7");
  EXPECT_EQ(preview.patients[3].houseNumber, "9");
}

TEST(PatientImportRules, DuplicateKeysIgnoreCaseAndBlanks) {
  Patient a;
  a.firstName = " Berta ";
  a.lastName = "ZARUZO";
  a.birthDate = DateTime::local(1980, 3, 12);
  Patient b;
  b.firstName = "berta";
  b.lastName = "zaruzo";
  b.birthDate = DateTime::local(1980, 3, 12);
  EXPECT_EQ(patientImportDuplicateKey(a), patientImportDuplicateKey(b));
  // The key is first name, last name and birth date joined by bars, the names trimmed and in lower
  // case. The milliseconds are computed here because local midnight is a different instant in
  // different time zones.
  EXPECT_EQ(patientImportDuplicateKey(a),
            "berta|zaruzo|" + QString::number(DateTime::local(1980, 3, 12).millisecondsSinceEpoch()));
  // The second bar stays when the birth date is missing, so two undated patients of the same name
  // share one key.
  b.birthDate.reset();
  EXPECT_EQ(patientImportDuplicateKey(b), "berta|zaruzo|");
}

}  // namespace
}  // namespace tolvane::onboarding
