/*
 * Checks the size and end points of the two insurer name lists and how typed text and insurance
 * type narrow the suggestions.
 */
#include "model/InsurerNames.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

TEST(InsurerNames, ListsInTheirOrderAndFilteredByTheTypedText) {
  EXPECT_EQ(statutoryInsurerNames().size(), 70);
  EXPECT_EQ(privateInsurerNames().size(), 26);
  EXPECT_EQ(statutoryInsurerNames().first(), QStringLiteral("AOK Baden-Württemberg"));
  EXPECT_EQ(privateInsurerNames().last(), QStringLiteral("WÜRZBURGER Versicherungs-AG"));
  // Matching ignores case and finds the text anywhere in the name, so "techniker" also yields "Die
  // Techniker".
  EXPECT_EQ(insurerNameSuggestions(QStringLiteral("techniker"), InsuranceType::law),
            (QStringList{"Techniker", "Die Techniker"}));
  EXPECT_EQ(insurerNameSuggestions(QStringLiteral("universa"), InsuranceType::private_),
            (QStringList{"Universa", "uniVersa"}));
  EXPECT_EQ(insurerNameSuggestions(QStringLiteral("continentale"), std::nullopt),
            (QStringList{"Continentale Betriebskrankenkasse", "Continentale"}));
  // Empty text filters nothing, and selfPayer draws on both lists: 70 + 26 = 96.
  EXPECT_EQ(insurerNameSuggestions(QString(), InsuranceType::selfPayer).size(), 96);
}

}  // namespace
}  // namespace tolvane
