/*
 * Checks the functions behind an unlock PIN: the weakness and validity rules, the length for a
 * role, the salt and hash, the verification and the demo practice's PINs. The rules are tried with
 * tables of short texts and the hash against fixed vectors, while the verification cases combine
 * both with a role and the demo switch. Pure functions carry most of this, so the cases can run in
 * any order. The exception is the test of the demo settings, which writes two environment
 * variables of the whole process and has to take them back before it ends.
 */
#include "access/pin/UnlockPin.h"
#include "model/Accounts.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace tolvane::access {
namespace {

struct WeaknessCase {
  const char* text;
  const char* reason;  // nullptr: passes
};

class UnlockPinWeaknessTest : public ::testing::TestWithParam<WeaknessCase> {};

// The rule's text itself is compared, so a PIN that is refused for the wrong reason fails too, and
// so does a reworded message.
TEST_P(UnlockPinWeaknessTest, GivesTheFirstMatchingRule) {
  const auto& c = GetParam();
  const auto reason = unlockPinWeakness(QString::fromUtf8(c.text));
  // The null pointer has to be branched on. Converted by fromUtf8 it would be a null QString
  // inside an optional, and that is not equal to nullopt.
  if (c.reason) {
    EXPECT_EQ(reason, QString::fromUtf8(c.reason)) << c.text;
  } else {
    EXPECT_EQ(reason, std::nullopt) << c.text;
  }
}

constexpr const char* kThree = "Keine drei gleichen Ziffern hintereinander.";
constexpr const char* kRun = "Keine fortlaufende Zahlenfolge.";
constexpr const char* kYear = "Keine Jahreszahlen.";

// The table marks the edges of each rule. A run goes on across 9 and 0 in both directions (7890,
// 2109), steps of two are no run (1357), and a run that turns back passes (1232 goes 1, 2, 3, 2).
// Years count from 1900 to 2099, and in six digits at any place: 519857 holds 1985 and 819903
// holds 1990, while the four-digit pieces of 582946 are 5829, 8294 and 2946. Blanks around the
// digits are ignored here.
INSTANTIATE_TEST_SUITE_P(
    Table, UnlockPinWeaknessTest,
    ::testing::Values(WeaknessCase{"1122", nullptr}, WeaknessCase{"5588", nullptr}, WeaknessCase{"1112", kThree},
                      WeaknessCase{"4777", kThree}, WeaknessCase{"630000", kThree}, WeaknessCase{"1234", kRun},
                      WeaknessCase{"7890", kRun}, WeaknessCase{"4321", kRun}, WeaknessCase{"2109", kRun},
                      WeaknessCase{"0987", kRun}, WeaknessCase{"345678", kRun}, WeaknessCase{"1357", nullptr},
                      WeaknessCase{"1232", nullptr}, WeaknessCase{"1900", kYear}, WeaknessCase{"2099", kYear},
                      WeaknessCase{"1899", nullptr}, WeaknessCase{"2100", nullptr}, WeaknessCase{"519857", kYear},
                      WeaknessCase{"819903", kYear}, WeaknessCase{"582946", nullptr},
                      WeaknessCase{" 1234 ", kRun}, WeaknessCase{" 4821 ", nullptr}));

TEST(UnlockPinRules, ValidityNeedsTheWholeTextToBeDigitsOfTheLength) {
  EXPECT_TRUE(isValidUnlockPin(QStringLiteral("4821")));
  // Validity does not trim, unlike the weakness check, which finds nothing wrong with the same
  // text. A caller has to trim the entry before asking.
  EXPECT_FALSE(isValidUnlockPin(QStringLiteral(" 4821 ")));
  EXPECT_FALSE(isValidUnlockPin(QStringLiteral("4821"), 6));
  EXPECT_TRUE(isValidUnlockPin(QStringLiteral("582946"), 6));
  EXPECT_FALSE(isValidUnlockPin(QStringLiteral("48a1")));
  EXPECT_FALSE(isValidUnlockPin(QStringLiteral("١٢٣٤")));  // digits, but not ASCII
  // Four ASCII digits of the right length, refused because validity includes the weakness rules.
  EXPECT_FALSE(isValidUnlockPin(QStringLiteral("1234")));
}

TEST(UnlockPinRules, LengthFollowsTheProfilesRole) {
  UserProfile p;
  p.role = QStringLiteral("admin");
  EXPECT_EQ(unlockPinLength(p), 6);
  p.role = QStringLiteral("receptionist");
  EXPECT_EQ(unlockPinLength(p), 4);
}

// Sixteen bytes are five groups of three and one byte over. Base64 makes 5 × 4 + 2 = 22 characters
// of them and fills up with two padding signs, hence 24.
TEST(UnlockPinHash, SaltIs24UrlSafeCharactersEndingInPaddingAndDiffersEachTime) {
  static const QRegularExpression shape(QStringLiteral("^[A-Za-z0-9_-]{22}==$"));
  const QString a = newUnlockPinSalt();
  const QString b = newUnlockPinSalt();
  EXPECT_TRUE(shape.match(a).hasMatch()) << a.toStdString();
  // The shape alone would also fit other text; decoding proves that 16 bytes are behind it.
  EXPECT_EQ(QByteArray::fromBase64(a.toLatin1(), QByteArray::Base64UrlEncoding).size(), 16);
  EXPECT_NE(a, b);
}

// A round trip through hash and verify would still agree if both changed together. These fixed
// values do not: another number of rounds, another order of salt and PIN or another alphabet
// breaks them, as it would break the match with hashes stored before.
TEST(UnlockPinHash, MatchesTheVectorOfAnIndependentImplementation) {
  // Computed with Python's hashlib: 12000 × sha256 from b"<salt>:<pin>", urlsafe_b64encode.
  EXPECT_EQ(hashUnlockPin(QStringLiteral("4821"), QStringLiteral("q3Vx-9_AbCdEfGhIjKlMnA==")),
            QStringLiteral("WyzU4vgQgCpu-egV0I2-4Dq0BLbSFz9UrWswVJ_s_UQ="));
  EXPECT_EQ(hashUnlockPin(QStringLiteral("582946"), QStringLiteral("q3Vx-9_AbCdEfGhIjKlMnA==")),
            QStringLiteral("fhNikohDaEBchmeK4w20qUQtafJ27zRzhjmoWkdzjeU="));
  // The PIN of the first vector with another salt, so the salt's part in the result is pinned as
  // well.
  EXPECT_EQ(hashUnlockPin(QStringLiteral("4821"), QStringLiteral("Zm9vYmFyYmF6cXV4MTIzNA==")),
            QStringLiteral("8-j4Etn1d_y0IEGFJdBKja3V6PrMjAR-JEydMtl_m0A="));
}

TEST(UnlockPinHash, TwoSaltsGiveTwoHashes) {
  const QString pin = QStringLiteral("4821");
  const QString a = hashUnlockPin(pin, newUnlockPinSalt());
  // SHA-256 gives 32 bytes, which are 43 Base64 characters and one padding sign.
  EXPECT_EQ(a.size(), 44);
  EXPECT_NE(a, hashUnlockPin(pin, newUnlockPinSalt()));
}

TEST(UnlockPinVerify, ChecksTheHashAndTheDemoPinsOnlyInTheDemoPractice) {
  const QString salt = QStringLiteral("q3Vx-9_AbCdEfGhIjKlMnA==");
  const QString hash = hashUnlockPin(QStringLiteral("4821"), salt);
  using R = PinVerificationResult;
  const DemoUnlockPins demo;
  struct Case {
    // Nothing stored can arrive as nullopt or as an empty string. Outside the demo practice either
    // one, in the hash or in the salt, gives missingPin and not invalidPin.
    std::optional<QString> hash, salt;
    QString pin;
    // Without a role the person is treated like everybody who is no administrator: in the demo
    // practice the others' PIN opens.
    std::optional<UserRole> role;
    bool demoPractice;
    R expected;
  } cases[] = {
      {hash, salt, QStringLiteral("4821"), std::nullopt, false, R::success},
      {hash, salt, QStringLiteral("4822"), std::nullopt, false, R::invalidPin},
      {std::nullopt, salt, QStringLiteral("4821"), std::nullopt, false, R::missingPin},
      {QString(), salt, QStringLiteral("4821"), std::nullopt, false, R::missingPin},
      {hash, QString(), QStringLiteral("4821"), std::nullopt, false, R::missingPin},
      // Demo PINs open nothing outside the demo practice.
      {std::nullopt, std::nullopt, QStringLiteral("9364"), UserRole::therapist, false, R::missingPin},
      {hash, salt, QStringLiteral("739462"), UserRole::admin, false, R::invalidPin},
      // In the demo practice: everybody else's PIN opens a therapist without hash,
      // the administrators' PIN an administrator, not the other way round.
      {std::nullopt, std::nullopt, QStringLiteral("9364"), UserRole::therapist, true, R::success},
      {std::nullopt, std::nullopt, QStringLiteral("9364"), std::nullopt, true, R::success},
      // There everybody has the demo's PIN: another entry is a wrong one,
      // whether the person has a PIN of their own or not.
      {std::nullopt, std::nullopt, QStringLiteral("1357"), UserRole::therapist, true, R::invalidPin},
      {std::nullopt, std::nullopt, QStringLiteral("1357"), std::nullopt, true, R::invalidPin},
      {QString(), QString(), QStringLiteral("9364"), UserRole::admin, true, R::invalidPin},
      {hash, salt, QStringLiteral("1357"), UserRole::receptionist, true, R::invalidPin},
      {hash, salt, QStringLiteral("739462"), UserRole::admin, true, R::success},
      {hash, salt, QStringLiteral("9364"), UserRole::admin, true, R::invalidPin},
      {hash, salt, QStringLiteral("4821"), UserRole::receptionist, true, R::success},
  };
  // The demo PINs are handed over only for the demo practice; their presence is the whole switch.
  // The last case shows that a person's own PIN goes on working beside them.
  for (const auto& c : cases) {
    EXPECT_EQ(verifyUnlockPin(c.hash, c.pin, c.salt, c.role, c.demoPractice ? std::optional(demo) : std::nullopt),
              c.expected)
        << c.pin.toStdString() << " demo=" << c.demoPractice;
  }
}

// The demo's PINs follow everybody's rule: a setting that is no valid
// unlock PIN of its length (too short or long, weak, not digits) is not
// taken; the default stays.
TEST(UnlockPinDemo, ASettingThatBreaksThePinRuleKeepsTheDefault) {
  struct Case {
    const char* admin;
    const char* others;
    const char* expectedAdmin;
    const char* expectedOthers;
  };
  const Case cases[] = {
      {"582619", "2749", "582619", "2749"},  // valid: taken
      {"4711", "582619", "739462", "9364"},  // each of the other's length
      {"123456", "1111", "739462", "9364"},  // a sequence, three equal digits
      {"19840a", "19 84", "739462", "9364"},  // not only digits
      {"582619 ", " 2749", "582619", "2749"},  // blanks around are trimmed
  };
  // The settings are read anew in each round, so the function has to look at the environment on
  // every call and must not keep its first answer.
  for (const Case& c : cases) {
    qputenv("TOLVANE_DEMO_PIN_ADMIN", c.admin);
    qputenv("TOLVANE_DEMO_PIN", c.others);
    const DemoUnlockPins pins = demoUnlockPinsFromSettings();
    EXPECT_EQ(pins.admin, QString::fromLatin1(c.expectedAdmin)) << c.admin;
    EXPECT_EQ(pins.others, QString::fromLatin1(c.expectedOthers)) << c.others;
  }
  // Test cases of one binary share the process environment, so values left here would reach the
  // cases that run later. The checks above are EXPECT and not ASSERT, which would return from the
  // function before this cleanup.
  qunsetenv("TOLVANE_DEMO_PIN_ADMIN");
  qunsetenv("TOLVANE_DEMO_PIN");
  // Built directly and not from the settings: the fallback values must keep the rule themselves,
  // as nothing replaces them when a setting is refused.
  const DemoUnlockPins defaults;
  EXPECT_TRUE(isValidUnlockPin(defaults.admin, 6));
  EXPECT_TRUE(isValidUnlockPin(defaults.others, kTherapistPinLength));
}

TEST(UnlockPinVerify, ConstantTimeCompareIsPlainEquality) {
  EXPECT_TRUE(constantTimeTextEquals(QStringLiteral("abc"), QStringLiteral("abc")));
  EXPECT_FALSE(constantTimeTextEquals(QStringLiteral("abc"), QStringLiteral("abd")));
  // A common beginning is not enough: texts of different length are unequal.
  EXPECT_FALSE(constantTimeTextEquals(QStringLiteral("abc"), QStringLiteral("abcd")));
  EXPECT_TRUE(constantTimeTextEquals(QString(), QString()));
}

}  // namespace
}  // namespace tolvane::access
