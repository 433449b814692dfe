// The practice-wide name matcher gives the answers of going through every
// name, for the written forms the guard knows, in any letter case, with
// last names of several words, and leaves other patients' names alone.
#include "help/chat/PatientNameGuard.h"

#include <gtest/gtest.h>

namespace tolvane::help {
namespace {

const QList<PatientName> kNames{
    {QStringLiteral("Zuri"), QStringLiteral("Müller")},
    {QStringLiteral("Ole"), QStringLiteral("von Berg")},
    {QStringLiteral("Ada"), QStringLiteral("Schulze-Öztürk")},
    {QStringLiteral("Jo"), QStringLiteral("Ek")},
    {QStringLiteral("Lena"), QStringLiteral("Müller")},
    {QStringLiteral("X"), QStringLiteral("Y")},
};

TEST(PatientNameMatcherTest, GivesTheAnswersOfGoingThroughEveryName) {
  const PatientNameMatcher matcher(kNames);
  const char* messages[] = {
      "Wann kommt Zuri Müller wieder?",
      "MÜLLER, ZURI hat angerufen",
      "Müller, Z. und L. Müller",
      "Herr von Berg ist krank, Ole von Berg auch",
      "Frau Schulze-Öztürk und Ada Schulze-Öztürk",
      "Hr. Ek und Jo Ek",
      "3Müller Zuri Müllerin",
      "Wie lege ich ein Rezept an?",
      "Müller allein bleibt",
      "Zuri Müllers Termin",
      "",
  };
  for (const char* m : messages) {
    const QString text = QString::fromUtf8(m);
    EXPECT_EQ(matcher.anonymise(text), anonymisePatientNames(text, kNames)) << m;
    EXPECT_EQ(matcher.contains(text), containsPatientName(text, kNames)) << m;
  }
  EXPECT_EQ(matcher.anonymise(QStringLiteral("Wann kommt Zuri Müller wieder?")),
            QStringLiteral("Wann kommt der Patient wieder?"));
  EXPECT_TRUE(matcher.contains(QStringLiteral("Herr von Berg ist krank")));
  EXPECT_FALSE(matcher.contains(QStringLiteral("Müller allein bleibt"))) << "a last name alone is no patient";
}

}  // namespace
}  // namespace tolvane::help
