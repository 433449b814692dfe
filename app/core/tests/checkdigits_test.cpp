// The check digits of IBAN, institution code and health insurance number
// against numbers known to be right and the typing errors they must catch.
#include "core/CheckDigits.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

struct Case {
  const char* text;
  bool valid;
};

TEST(CheckDigitsTest, Iban) {
  const QList<Case> cases = {
      {"DE89370400440532013000", true},
      {"DE89 3704 0044 0532 0130 00", true},
      {"de89370400440532013000", true},
      {"DE02120300000000202051", true},
      {"AT611904300234573201", true},
      {"CH9300762011623852957", true},
      {"GB82WEST12345698765432", true},
      {"DE89370400440532013001", false},  // last digit mistyped
      {"DE89370400440532031000", false},  // two digits swapped
      {"DE98370400440532013000", false},  // check digits swapped
      {"DE8937040044053201300", false},   // one digit short for Germany
      {"DE893704004405320130000", false}, // one digit too many
      {"AT61190430023457320", false},
      {"8937040044053201300000", false},  // no country
      {"DE8X370400440532013000", false},
      {"DE89-3704-0044-0532-0130-00", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isValidIban(QString::fromUtf8(c.text)), c.valid) << c.text;
  EXPECT_EQ(compactIban(QStringLiteral(" de89 3704\t0044 0532 0130 00 ")), QStringLiteral("DE89370400440532013000"));
}

TEST(CheckDigitsTest, InstitutionCode) {
  const QList<Case> cases = {
      {"108310400", true}, {"101575519", true}, {"104940005", true}, {"260326822", true}, {"109519005", true},
      {"461234567", false},   // check digit should be 1
      {"108310401", false},   // last digit mistyped
      {"101755519", false},   // two digits swapped
      {"10831040", false},    // eight digits
      {"1083104000", false},  // ten digits
      {"10831040A", false},   {"108 310 400", false}, {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isValidInstitutionCode(QString::fromUtf8(c.text)), c.valid) << c.text;
}

TEST(CheckDigitsTest, HealthInsuranceNumber) {
  const QList<Case> cases = {
      {"A123456780", true}, {"A000500015", true}, {"Z987654321", true}, {"a123456780", true},
      {"A123456789", false},   // check digit should be 0
      {"A213456780", false},   // two digits swapped
      {"B123456780", false},   // another letter
      {"A12345678", false},    // the check digit missing
      {"A1234567800", false},  // one digit too many
      {"1123456780", false},   // no letter
      {"AB23456780", false},   {"Ä123456780", false}, {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isValidHealthInsuranceNumber(QString::fromUtf8(c.text)), c.valid) << c.text;
}

TEST(CheckDigitsTest, MessagesOnlyForFilledWrongNumbers) {
  EXPECT_EQ(ibanMessage(QString()), std::nullopt);
  EXPECT_EQ(ibanMessage(QStringLiteral("DE89 3704 0044 0532 0130 00")), std::nullopt);
  EXPECT_EQ(ibanMessage(QStringLiteral("DE89370400440532013001")),
            QStringLiteral("Bitte eine gültige IBAN eingeben (Länge oder Prüfziffer stimmt nicht)."));
  EXPECT_EQ(institutionCodeMessage(QStringLiteral("  ")), std::nullopt);
  EXPECT_EQ(institutionCodeMessage(QStringLiteral("108310400")), std::nullopt);
  EXPECT_EQ(institutionCodeMessage(QStringLiteral("12345")),
            QStringLiteral("Das Institutionskennzeichen (IK) muss aus genau 9 Ziffern bestehen."));
  EXPECT_EQ(institutionCodeMessage(QStringLiteral("461234567")),
            QStringLiteral("Das Institutionskennzeichen (IK) ist ungültig: Die Prüfziffer stimmt nicht."));
  EXPECT_EQ(healthInsuranceNumberMessage(QString()), std::nullopt);
  EXPECT_EQ(healthInsuranceNumberMessage(QStringLiteral(" A123456780 ")), std::nullopt);
  EXPECT_EQ(healthInsuranceNumberMessage(QStringLiteral("A123456789")),
            QStringLiteral("Die Versichertennummer ist ungültig: ein Buchstabe und neun Ziffern, die letzte ist die "
                           "Prüfziffer."));
}

}  // namespace
}  // namespace tolvane
