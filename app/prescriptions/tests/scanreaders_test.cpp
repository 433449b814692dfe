/*
 * Checks the functions that turn loosely written values from a scanned prescription into typed
 * data, such as statuses, numbers, treatments, form types, insurers and dates. Several tests run a
 * table of raw inputs against expected results, where std::nullopt marks input that is to be left
 * unread instead of guessed. Each test builds its own JSON and rows, so there is no shared state
 * and no order between them.
 */
#include "prescriptions/ScanReaders.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

using Form = PrescriptionFormType;

// A leading digit counts when it stands alone or a separator follows: "3/123456" gives family,
// while "12" gives nothing. Words and JSON numbers are read too, and null yields no status.
TEST(ScanReaders, InsuredStatusFromDigitsOrWords) {
  const struct {
    Json value;
    std::optional<GkvInsuredStatus> expected;
  } cases[] = {
      {"1 000 000", GkvInsuredStatus::member}, {"1", GkvInsuredStatus::member},
      {"5.1234567", GkvInsuredStatus::pensioner}, {"3/123456", GkvInsuredStatus::family},
      {"12", std::nullopt},                      {"Familienversichert", GkvInsuredStatus::family},
      {5, GkvInsuredStatus::pensioner},          {nullptr, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parseInsuredStatus(c.value), c.expected) << c.value.dump();
  // A private form has no statutory status, whatever the digit says. An unknown form type does not
  // block the reading.
  EXPECT_FALSE(scannedInsuredStatus("1", Form::private_));
  EXPECT_EQ(scannedInsuredStatus("1", std::nullopt), GkvInsuredStatus::member);
}

// A negation turns the status round: "nicht befreit" means liable and "nicht zuzahlungspflichtig"
// means exempt. "keine Zuzahlung" stays undecided, and a private form gives no status at all.
TEST(ScanReaders, CoPaymentStatusWithStandingNegations) {
  const struct {
    const char* text;
    std::optional<Form> form;
    std::optional<GkvCoPaymentStatus> expected;
  } cases[] = {
      {"zuzahlungspflichtig", Form::statutory, GkvCoPaymentStatus::liable},
      {"befreit", std::nullopt, GkvCoPaymentStatus::exempt},
      {"nicht befreit", Form::statutory, GkvCoPaymentStatus::liable},
      {"nicht zuzahlungspflichtig", Form::statutory, GkvCoPaymentStatus::exempt},
      {"not exempt", Form::statutory, GkvCoPaymentStatus::liable},
      {"keine Zuzahlung", Form::statutory, std::nullopt},
      {"befreit", Form::private_, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parseScannedCoPaymentStatus(Json(c.text), c.form), c.expected) << c.text;
}

TEST(ScanReaders, NumbersInStrictFormats) {
  EXPECT_EQ(normalizeInsuranceNumber("a 123 456 789"), QStringLiteral("A123456789"));
  // One letter and nine digits are required after the blanks are dropped; this has only eight
  // digits.
  EXPECT_FALSE(normalizeInsuranceNumber("A12345678"));
  EXPECT_EQ(normalizeInsurerIk("10 4212 505"), QStringLiteral("104212505"));
  EXPECT_EQ(normalizeInsurerIk(104212505), QStringLiteral("104212505"));
  EXPECT_FALSE(normalizeInsurerIk("10421250"));
  // A personnel number is accepted from the insurance number's key too, when it has the shape six
  // digits, letter, five digits. The next line shows the reverse: a value shaped like an insurance
  // number is refused even under the personnel key.
  EXPECT_EQ(scannedPersonnelNumber(Json{{"insurance_number", "123456 a 12345"}}), QStringLiteral("123456A12345"));
  EXPECT_FALSE(scannedPersonnelNumber(Json{{"personnel_number", "A123456789"}}));
}

TEST(ScanReaders, YesNoAndTheMissingSignature) {
  EXPECT_TRUE(isScanYes(true));
  EXPECT_TRUE(isScanYes(" Ja "));
  EXPECT_FALSE(isScanYes("nein"));
  // Only a clear no reports a missing signature. An absent key or an unclear word such as
  // "vielleicht" does not.
  EXPECT_FALSE(isSignatureMissing(Json::object()));
  EXPECT_TRUE(isSignatureMissing(Json{{"doctor_signature_present", false}}));
  EXPECT_TRUE(isSignatureMissing(Json{{"doctor_signature_present", "Nein"}}));
  EXPECT_FALSE(isSignatureMissing(Json{{"doctor_signature_present", "vielleicht"}}));
  EXPECT_EQ(scannedAccidentMark("yes", Form::statutory), QStringLiteral("2"));
  EXPECT_FALSE(scannedAccidentMark("yes", Form::private_));
  EXPECT_TRUE(parseDoubleTreatment("ja", std::nullopt));
  // On a professional association form even a plain true is not taken as double treatment.
  EXPECT_FALSE(parseDoubleTreatment(true, Form::professionalAssociation));
}

// Entries are read with 10 as the fallback count. "2 x 1234" splits into count and number, but "2
// x 20501" stays whole and gets 10. A count of 0 or one of eleven digits also falls back to 10,
// while 5000 is cut to 999.
TEST(ScanReaders, TreatmentEntries) {
  const struct {
    const char* text;
    std::optional<ScannedTreatment> expected;
  } cases[] = {
      {"KG: 6", ScannedTreatment{6, "kg"}},
      {"6x KG", ScannedTreatment{6, "kg"}},
      {"2 x 1234", ScannedTreatment{2, "1234"}},
      {"2 x 20501", ScannedTreatment{10, "2 x 20501"}},
      {"MT", ScannedTreatment{10, "mt"}},
      {"KG = 0", ScannedTreatment{10, "kg"}},
      {"99999999999 x KG", ScannedTreatment{10, "kg"}},
      {"5000 x MT", ScannedTreatment{999, "mt"}},
      {"   ", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parseTreatmentEntry(QString::fromUtf8(c.text), 10), c.expected) << c.text;
  // A long run of blanks is not matched against the patterns at all.
  const QString longEntry = QStringLiteral("KG") + QString(300, QLatin1Char(' ')) + QStringLiteral("x");
  EXPECT_EQ(parseTreatmentEntry(longEntry, 10)->count, 10);
}

TEST(ScanReaders, TreatmentListsOfMapsTextsOrOneText) {
  // MT has no count of its own and takes the 8 from number_of_appointments. The entry with an
  // empty name and the bare number 7 are dropped.
  const Json scan{{"number_of_appointments", "8"},
                  {"treatments", Json::array({Json{{"short_name", " KG "}, {"count", 6}}, Json{{"shortName", "MT"}},
                                              Json{{"short_name", ""}}, "2 x 1234", 7})}};
  EXPECT_EQ(parseScannedTreatments(scan),
            (QList<ScannedTreatment>{{6, "kg"}, {8, "mt"}, {2, "1234"}}));
  // One text is split at the comma. Without number_of_appointments the fallback count is 1, so MT
  // gets 1.
  EXPECT_EQ(parseScannedTreatments(Json{{"treatments", "KG: 6, MT"}}),
            (QList<ScannedTreatment>{{6, "kg"}, {1, "mt"}}));
  EXPECT_TRUE(parseScannedTreatments(Json::object()).isEmpty());
}

TEST(ScanReaders, FormTypesAndBundeswehr) {
  EXPECT_EQ(formTypeFromScanText("Heilmittelverordnung Muster 13"), Form::statutory);
  EXPECT_EQ(formTypeFromScanText("Blanko-Verordnung"), Form::statutoryBlanko);
  EXPECT_EQ(formTypeFromScanText("statutory_blanko"), Form::statutoryBlanko);
  EXPECT_EQ(formTypeFromScanText("Zahnarzt"), Form::dentist);
  EXPECT_FALSE(formTypeFromScanText("Rezept"));
  // Hints in the doctor or insurer text replace only an absent type or `other`; the statutory type
  // below is kept although the doctor is a "Truppenarzt".
  EXPECT_EQ(detectBundeswehr(Form::other, Json{{"doctor", "SanVersZ Kiel"}}), Form::bundeswehr);
  EXPECT_EQ(detectBundeswehr(std::nullopt, Json{{"insurance_company", "Bundeswehr"}}), Form::bundeswehr);
  EXPECT_EQ(detectBundeswehr(Form::statutory, Json{{"doctor", "Truppenarzt"}}), Form::statutory);
  EXPECT_FALSE(detectBundeswehr(std::nullopt, Json::object()));
}

TEST(ScanReaders, AccidentInsurerByIkOrOneName) {
  const auto insurer = [](qint64 id, const QString& name, std::optional<QString> ik, bool deleted = false) {
    AccidentInsurer row;
    row.id = id;
    row.name = name;
    row.ik = ik;
    row.deleted = deleted;
    return row;
  };
  const QList<AccidentInsurer> insurers{insurer(1, QStringLiteral("BG Bau"), QStringLiteral("120391010")),
                                        insurer(2, QStringLiteral("BG Verkehr"), QStringLiteral("120290028")),
                                        insurer(3, QStringLiteral("Unfallkasse Berlin"), std::nullopt),
                                        insurer(4, QStringLiteral("Unfallkasse Nord"), std::nullopt, true)};
  // An IK inside the text decides even though no insurer's name is written out. Without one,
  // exactly one name must fit: two names, a deleted insurer or the bare "BG" give no match.
  EXPECT_EQ(findAccidentInsurer(QStringLiteral("Berufsgenossenschaft, IK 120290028"), insurers)->id, 2);
  EXPECT_EQ(findAccidentInsurer(QStringLiteral("unfallkasse  berlin"), insurers)->id, 3);
  EXPECT_FALSE(findAccidentInsurer(QStringLiteral("BG Bau und BG Verkehr"), insurers));
  EXPECT_FALSE(findAccidentInsurer(QStringLiteral("Unfallkasse Nord"), insurers));
  EXPECT_FALSE(findAccidentInsurer(QStringLiteral("BG"), insurers));
  EXPECT_EQ(normalizeForMatch(QStringLiteral("  Größe & Söhne--GmbH ")), QStringLiteral("groesse soehne gmbh"));
}

// The reference year is 2026. Year 26 becomes 2026, which is not in the future; 27 would be 2027
// and so becomes 1927. A full year in the future, 2030, also moves back a century.
TEST(ScanReaders, TwoDigitBirthYears) {
  const struct {
    QDate scanned, expected;
  } cases[] = {
      {QDate(26, 5, 4), QDate(2026, 5, 4)},
      {QDate(27, 5, 4), QDate(1927, 5, 4)},
      {QDate(1985, 5, 4), QDate(1985, 5, 4)},
      {QDate(2030, 5, 4), QDate(1930, 5, 4)},
  };
  for (const auto& c : cases) EXPECT_EQ(fixScannedBirthYear(c.scanned, 2026), c.expected) << c.scanned.year();
}

TEST(ScanReaders, FirstDateByPosition) {
  EXPECT_EQ(firstDateInText("Datum: 02.03.2026, Unfall 01.01.2026"), QDate(2026, 3, 2));
  EXPECT_EQ(firstDateInText("2/3/26"), QDate(2026, 3, 2));
  EXPECT_EQ(firstDateInText("am 2026-03-02"), QDate(2026, 3, 2));
  // 31 February does not exist, so the search goes on to the next date, which is written with
  // commas.
  EXPECT_EQ(firstDateInText("31.02.2026 oder 01,03,2026"), QDate(2026, 3, 1));
  EXPECT_EQ(firstDateInText("ohne Datum"), std::nullopt);
}

TEST(ScanReaders, ScannedTreatmentsByShortNameNumberOrOneName) {
  Treatment kg;
  kg.id = 1;
  kg.name = QStringLiteral("Krankengymnastik");
  kg.shortName = QStringLiteral("KG");
  kg.positionNumber = QStringLiteral("20501");
  // Copied from kg, so both share the short name "KG" and the number 20501. Only the flag for the
  // BG case can then decide between them.
  Treatment kgBg = kg;
  kgBg.id = 2;
  kgBg.name = QStringLiteral("Krankengymnastik BG");
  kgBg.bgPositionNumber = QStringLiteral("8101");
  Treatment mt;
  mt.id = 3;
  mt.name = QStringLiteral("Manuelle Therapie");
  mt.shortName = QStringLiteral("MT");
  const QList<Treatment> all{kg, kgBg, mt};
  EXPECT_EQ(matchScannedTreatment("kg", all, false)->id, 1);
  EXPECT_EQ(matchScannedTreatment("kg", all, true)->id, 2);  // BG treatments first
  EXPECT_EQ(matchScannedTreatment("20501", all, false)->id, 1);
  EXPECT_EQ(matchScannedTreatment("manuelle", all, false)->id, 3);
  // "gymnastik" is part of both KG names and so is ambiguous. With the BG flag only the one with a
  // BG number is left, and id 2 is found.
  EXPECT_EQ(matchScannedTreatment("gymnastik", all, false), std::nullopt);  // two names
  EXPECT_EQ(matchScannedTreatment("gymnastik", all, true)->id, 2);
  EXPECT_EQ(matchScannedTreatment("", all, false), std::nullopt);
}

}  // namespace
}  // namespace tolvane
