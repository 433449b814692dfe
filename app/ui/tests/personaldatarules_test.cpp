// The personal-data rules every patient form shares: dates that exist,
// postal codes of five digits, a last name, the statutory number's check
// digit, and the order in which the first failure is named.
#include "ui/fields/PersonalDataRules.h"

#include <gtest/gtest.h>

namespace tolvane::ui {
namespace {

// Today is handed to birthDateMessage, so the results don't hang on the clock. With this day,
// 30.12.2026 still passes and 31.12.2026 is the first date in the future.
const QDate kToday(2026, 12, 30);

TEST(PersonalDataRulesTest, BirthDatesMustExist) {
  struct Case {
    const char* text;
    std::optional<QDate> date;
  };
  // Day and month may have one digit and blanks around the text are dropped, but the year needs
  // four digits. 29.02. passes for 2000, a leap year, and fails for 1999.
  const QList<Case> cases = {
      {"03.02.1977", QDate(1977, 2, 3)}, {"3.2.1977", QDate(1977, 2, 3)}, {" 29.02.2000 ", QDate(2000, 2, 29)},
      {"31.02.1977", std::nullopt},      {"29.02.1999", std::nullopt},    {"00.01.1980", std::nullopt},
      {"12.13.1980", std::nullopt},      {"1977-02-03", std::nullopt},    {"3.2.77", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parseBirthDate(QString::fromUtf8(c.text)), c.date) << c.text;
  // Empty text is no date for parseBirthDate, yet it gets no message: a form may leave the birth
  // date out.
  EXPECT_EQ(birthDateMessage(QString(), kToday), std::nullopt);
  EXPECT_EQ(birthDateMessage(QStringLiteral("30.12.2026"), kToday), std::nullopt);
  EXPECT_EQ(birthDateMessage(QStringLiteral("31.02.1977"), kToday),
            QStringLiteral("Bitte ein gültiges Geburtsdatum eingeben (TT.MM.JJJJ)."));
  // This day exists in the calendar but is too long ago, and gets the same message as a day that
  // does not exist.
  EXPECT_EQ(birthDateMessage(QStringLiteral("01.01.1850"), kToday),
            QStringLiteral("Bitte ein gültiges Geburtsdatum eingeben (TT.MM.JJJJ)."));
  EXPECT_EQ(birthDateMessage(QStringLiteral("31.12.2026"), kToday),
            QStringLiteral("Das Geburtsdatum darf nicht in der Zukunft liegen."));
}

TEST(PersonalDataRulesTest, TheFirstFailureInTheFormsOrderIsNamed) {
  struct Case {
    PersonalDataTexts texts;
    std::optional<QString> message;
  };
  // The second row breaks two rules and only the last name is reported, so the order of the checks
  // matters. For A123456780 the letter counts as 01; the digits 0 1 1 2 3 4 5 6 7 8, weighted 1
  // and 2 in turn with cross sums, add up to 40, so the check digit is 0 and a final 9 fails.
  // Without statutory the number is not checked.
  const QList<Case> cases = {
      {{.lastName = "Roth"}, std::nullopt},
      {{.lastName = " ", .zip = "ABCDE"}, "Bitte einen Nachnamen eingeben."},
      {{.lastName = "Roth", .zip = "ABCDE"}, "Bitte eine gültige Postleitzahl eingeben (5 Ziffern)."},
      {{.lastName = "Roth", .zip = "7O17X"}, "Bitte eine gültige Postleitzahl eingeben (5 Ziffern)."},
      {{.lastName = "Roth", .zip = "101150"}, "Bitte eine gültige Postleitzahl eingeben (5 Ziffern)."},
      {{.lastName = "Roth", .zip = " 10115 ", .email = "eva@"}, "Bitte eine gültige E-Mail-Adresse eingeben."},
      {{.lastName = "Roth", .phone = "12"}, "Bitte eine gültige Telefonnummer eingeben."},
      {{.lastName = "Roth", .insuranceNumber = "A123456789", .statutory = true},
       "Die Versichertennummer ist ungültig: ein Buchstabe und neun Ziffern, die letzte ist die Prüfziffer."},
      {{.lastName = "Roth", .insuranceNumber = "A123456789", .statutory = false}, std::nullopt},
      {{.lastName = "Roth", .insuranceNumber = "A123456780", .statutory = true}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(personalDataMessage(c.texts), c.message) << c.texts.zip.toStdString();
}

}  // namespace
}  // namespace tolvane::ui
