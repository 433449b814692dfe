/*
 * Checks how scanned values become a prefill for the patient form and which dates the birth date
 * picker offers. Scanned JSON goes through scanPrefillOf together with the title and gender
 * already chosen, an optional first-name directory and a fixed day, and the tests compare the
 * returned fields and log lines. The century rule for birth years is also tested by itself, since
 * the prefill's age limit depends on its outcome.
 */
#include "scanreading/ScanValueRules.h"
#include "patients/FirstNameDirectory.h"
#include "patients/detail/ScanPrefill.h"

#include <gtest/gtest.h>

namespace tolvane::patients {
namespace {

// The birth date cases sit on both sides of this day: 2012-04-01 is fourteen on it, 2012-04-02 is
// not.
const QDate kToday(2026, 4, 1);

// The text must be valid JSON, because the parse result is dereferenced without a check.
Json scan(const char* text) { return *parseJsonText(QString::fromUtf8(text)); }

TEST(ScanPrefill, BirthYearsAndTheMinimumAge) {
  struct Case {
    int year;
    int normalised;
  };
  // With 2026 as the current year, 26 still becomes 2026 while 56 becomes 1956. Years outside 1900
  // to 2026 come out as if only their last two digits counted: 2027 gives 1927 and 1899 gives
  // 1999.
  for (const Case& c : {Case{56, 1956}, Case{12, 2012}, Case{1956, 1956}, Case{2026, 2026}, Case{2027, 1927},
                        Case{1899, 1999}, Case{26, 2026}})
    EXPECT_EQ(fixScannedBirthYear(c.year, 2026), c.normalised) << c.year;

  struct Birth {
    const char* text;
    std::optional<QDate> set;
  };
  // A date that is refused leaves the field unset. The century is settled before the age is
  // checked: 12-05-01 is read as 2012-05-01, one month short of fourteen.
  const QList<Birth> births = {
      {"0056-05-12", QDate(1956, 5, 12)},
      {"56-05-12", QDate(1956, 5, 12)},
      {"1956-05-12T00:00:00Z", QDate(1956, 5, 12)},
      {"2012-04-01", QDate(2012, 4, 1)},  // 14 today
      {"2012-04-02", std::nullopt},       // 13
      {"12-05-01", std::nullopt},         // 2012, and so 13
      {"1980-13-40", std::nullopt},
      {"gestern", std::nullopt},
  };
  for (const Birth& b : births) {
    const ScanPrefill p = scanPrefillOf(Json{{"birth_date", b.text}}, {}, {}, nullptr, kToday);
    // Rebuilt from year, month and day, so that a time of day in the parsed value plays no part in
    // the comparison.
    const std::optional<QDate> got =
        p.birthDate ? std::optional<QDate>(QDate(p.birthDate->year(), p.birthDate->month(), p.birthDate->day()))
                    : std::nullopt;
    EXPECT_EQ(got, b.set) << b.text;
    // The log never carries the date itself.
    for (const QString& line : p.log) EXPECT_FALSE(line.contains(QString::fromUtf8(b.text))) << line.toStdString();
  }
}

TEST(ScanPrefill, TitleGenderAndTheFirstNameGuess) {
  // A name from the first list leads to herr and male, one from the second to frau and female.
  FirstNameDirectory names({"Martin", "Jonas"}, {"Maria", "Lena"});
  struct Case {
    const char* json;
    std::optional<TitleType> title;
    std::optional<GenderType> gender;
    std::optional<TitleType> newTitle;
    std::optional<GenderType> newGender;
  };
  // A gender already chosen is kept, so "Herr" beside diverse sets just the title. "Dr." yields no
  // title and also blocks the guess from "Martin", as does a title chosen before. Of several first
  // names the later one decides: "Lena Jonas" gives herr.
  const QList<Case> cases = {
      {R"({"title":"Herr"})", {}, {}, TitleType::herr, GenderType::male},
      {R"({"title":"Herr"})", {}, GenderType::diverse, TitleType::herr, std::nullopt},
      {R"({"title":"FRAU"})", {}, {}, TitleType::frau, GenderType::female},
      {R"({"title":"Dr.","first_name":"Martin"})", {}, {}, std::nullopt, std::nullopt},
      {R"({"first_name":"Anna-Lena"})", {}, {}, TitleType::frau, GenderType::female},
      {R"({"first_name":"Lena Jonas"})", {}, {}, TitleType::herr, GenderType::male},
      {R"({"first_name":"Martin"})", TitleType::dr, {}, std::nullopt, std::nullopt},
      {R"({"first_name":"Kim"})", {}, {}, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    const ScanPrefill p = scanPrefillOf(scan(c.json), c.title, c.gender, &names, kToday);
    EXPECT_EQ(p.title, c.newTitle) << c.json;
    EXPECT_EQ(p.gender, c.newGender) << c.json;
  }
}

TEST(ScanPrefill, TextsPhoneAndInsurance) {
  const ScanPrefill p = scanPrefillOf(
      scan(R"({"first_name":"Eva","last_name":"","street":" Hauptstr. ","phone_number":"+49 (030) 123-45 67",)"
           R"("insurance_type":"GESETZLICH","zip_code":10115})"),
      {}, {}, nullptr, kToday);
  // The empty last name is dropped, the street keeps its blanks, the numeric zip code becomes text
  // and the phone number keeps nothing but its plus and digits. The list comparison also fixes the
  // order: zip_code comes before phone_number although the scan names it last.
  const QList<std::pair<QString, QString>> expected = {
      {"first_name", "Eva"}, {"street", " Hauptstr. "}, {"zip_code", "10115"}, {"phone_number", "+490301234567"}};
  EXPECT_EQ(p.texts, expected);
  EXPECT_EQ(p.insuranceType, InsuranceType::law);
  EXPECT_EQ(scanPrefillOf(scan(R"({"insurance_type":"privat"})"), {}, {}, nullptr, kToday).insuranceType,
            InsuranceType::private_);
  // A word that is not recognised leaves the insurance unset instead of falling back to one of the
  // types.
  EXPECT_EQ(scanPrefillOf(scan(R"({"insurance_type":"GKV"})"), {}, {}, nullptr, kToday).insuranceType, std::nullopt);
  // Only the keys go to the log.
  ASSERT_FALSE(p.log.isEmpty());
  EXPECT_TRUE(p.log[0].contains("first_name"));
  EXPECT_FALSE(p.log.join(' ').contains("Eva"));
}

TEST(BirthDatePicker, BoundedBy1900AndTodayStartingThirtyYearsBack) {
  // With no date set the picker opens on 1 January thirty years back, 2026 - 30 = 1996. A date
  // already set is taken as it is.
  const BirthDatePickerBounds none = birthDatePickerBounds(kToday, std::nullopt);
  EXPECT_EQ(none.first, QDate(1900, 1, 1));
  EXPECT_EQ(none.last, kToday);
  EXPECT_EQ(none.initial, QDate(1996, 1, 1));
  EXPECT_EQ(birthDatePickerBounds(kToday, QDate(1980, 4, 2)).initial, QDate(1980, 4, 2));
}

}  // namespace
}  // namespace tolvane::patients
