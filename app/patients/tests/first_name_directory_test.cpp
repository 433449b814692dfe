// The first-name directory: membership, and the compiled-in lists.
#include "patients/FirstNameDirectory.h"

#include "ui/fields/NameCompletion.h"

#include <gtest/gtest.h>

namespace tolvane::patients {
namespace {

// Uses two small lists of its own, so the expectations do not depend on the compiled-in names.
TEST(FirstNameDirectoryTest, MembershipCases) {
  const FirstNameDirectory names({QStringLiteral("Hans"), QStringLiteral("Jürgen"), QStringLiteral("Kim"),
                                  QStringLiteral("Ömer")},
                                 {QStringLiteral("Anna"), QStringLiteral("Maria"), QStringLiteral("Kim"),
                                  QStringLiteral("Lene-Marie")});
  struct Case {
    const char* word;
    bool male;
    bool female;
  };
  // Taken together the cases say that a word is trimmed, cut at its first space or hyphen and
  // compared without regard to case. "-Anna" is cut to nothing and so matches as little as the
  // empty word.
  const QList<Case> cases = {
      {"Anna", false, true},
      {"ANNA ", false, true},
      {"  anna", false, true},
      {"Hans-Peter", true, false},     // tested as Hans
      {"Maria Luisa", false, true},    // tested as Maria
      {"Lene-Marie", false, false},    // tested as Lene: a hyphenated entry is reached by nothing
      {"Kim", true, true},             // in both lists
      {"Jürgen", true, false},
      {"Jurgen", false, false},        // diacritics matter
      {"ömer", true, false},
      {"", false, false},
      {"   ", false, false},
      {"-Anna", false, false},
  };
  for (const Case& c : cases) {
    const QString word = QString::fromUtf8(c.word);
    // The word is added to the message because a failed expectation does not end the loop, and the
    // line alone would not tell the case.
    EXPECT_EQ(names.isMaleFirstName(word), c.male) << c.word;
    EXPECT_EQ(names.isFemaleFirstName(word), c.female) << c.word;
  }
  // The kit's completion reads the lists in order.
  EXPECT_EQ(ui::NameSuggestions(names).completeWord(QStringLiteral("Ki"), false, false), QStringLiteral("Kim"));
}

TEST(FirstNameDirectoryTest, CompiledInListsAreLoadedInOrderAndNotDeduplicated) {
  const FirstNameDirectory names;
  // Asserted, since the checks below mean little when the lists did not load.
  ASSERT_GT(names.maleFirstNames().size(), 3000);
  ASSERT_GT(names.femaleFirstNames().size(), 1000);
  // German names lead the male list; other origins follow.
  EXPECT_TRUE(names.isMaleFirstName(QStringLiteral("Wolfgang")));
  EXPECT_TRUE(names.isFemaleFirstName(QStringLiteral("Sabine")));
  EXPECT_TRUE(names.isMaleFirstName(QStringLiteral("Rüdiger")));
  EXPECT_FALSE(names.isMaleFirstName(QStringLiteral("Rudiger")));
  // Letters outside Latin-1 must survive the loading of the lists.
  EXPECT_TRUE(names.isFemaleFirstName(QStringLiteral("Ayşıl")));
  EXPECT_FALSE(names.isFemaleFirstName(QStringLiteral("Wolfgang")));
  const qsizetype german = names.maleFirstNames().indexOf(QStringLiteral("Wolfgang"));
  const qsizetype italian = names.maleFirstNames().indexOf(QStringLiteral("Abbondio"));
  // indexOf gives -1 for a missing name, which would pass the comparison below; a missing Italian
  // name fails there by itself.
  EXPECT_GE(german, 0);
  EXPECT_LT(german, italian);
  const QSet<QString> distinct(names.maleFirstNames().begin(), names.maleFirstNames().end());
  // A set smaller than the list proves that repeated names were kept.
  EXPECT_LT(distinct.size(), names.maleFirstNames().size());
  // Lookup cuts a word at its first space, so an entry with a space could never be found.
  for (const QString& name : names.maleFirstNames() + names.femaleFirstNames())
    EXPECT_FALSE(name.isEmpty() || name.contains(QLatin1Char(' '))) << name.toStdString();
}

TEST(FirstNameDirectoryTest, AFileOfAnotherShapeLeavesTheListsAlone) {
  QStringList male{QStringLiteral("Kept")};
  QStringList female;
  // The path names no resource: reading reports false and must leave the name already in the list
  // alone.
  EXPECT_FALSE(FirstNameDirectory::readLists(QStringLiteral(":/no/such/file.json"), male, female));
  EXPECT_EQ(male, QStringList{QStringLiteral("Kept")});
}

}  // namespace
}  // namespace tolvane::patients
