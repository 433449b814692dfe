// Earlier names kept on a name change, and when a postal code asks for its
// locality.
#include "model/PreviousNames.h"

#include "model/DomainRules.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

// The blank after Müller matters: the tests below compare it with trimmed spellings and expect it
// back unchanged in a new entry. With one earlier name already stored, a list of two entries is
// the sign that a name was added.
Patient storedWithNames() {
  Patient p;
  p.id = 3;
  p.firstName = QStringLiteral("Anna");
  p.lastName = QStringLiteral("Müller ");
  p.previousNames = QStringLiteral(R"([{"first_name":"Anna","last_name":"Berg","changed_at":"2020-01-02T03:04:05Z"}])");
  p.zip = QStringLiteral("12345");
  p.location = QStringLiteral("Berlin");
  return p;
}

TEST(PreviousNamesTest, ANameChangeKeepsTheStoredNameAndBlanksChangeNothing) {
  const DateTime now = DateTime::utc(2025, 6, 1, 12);
  Patient blanks = storedWithNames();
  blanks.firstName = QStringLiteral(" Anna ");
  blanks.lastName = QStringLiteral("Müller");
  // The stored JSON is compared as text, so an unchanged name has to leave the string as it is,
  // not parse it and write it anew.
  EXPECT_EQ(appendPreviousNameEntry(blanks, storedWithNames(), now).previousNames, storedWithNames().previousNames);

  Patient married = storedWithNames();
  married.lastName = QStringLiteral("Schmidt");
  const QList<PreviousNameEntry> names = previousNameEntries(appendPreviousNameEntry(married, storedWithNames(), now));
  ASSERT_EQ(names.size(), 2);
  // Older entries keep their place and the name being replaced goes to the end: Berg, then Müller.
  EXPECT_EQ(names[0].lastName, QStringLiteral("Berg"));
  EXPECT_EQ(names[1].lastName, QStringLiteral("Müller "));  // as stored
  ASSERT_TRUE(names[1].changedAt);
  EXPECT_TRUE(names[1].changedAt->isAtSameMomentAs(now));

  // Trimmed, " Müller" equals the stored "Müller ", and a new zip is no name change, so the update
  // gains no key.
  const Json same = addPreviousNamesToUpdate(storedWithNames(), Json{{"last_name", " Müller"}, {"zip", "10115"}}, now);
  EXPECT_FALSE(same.contains("previous_names"));
  // Only the first name is sent; the new entry is filled from the stored patient, hence Anna and
  // not Anne.
  const Json renamed = addPreviousNamesToUpdate(storedWithNames(), Json{{"first_name", "Anne "}}, now);
  EXPECT_EQ(renamed.at("first_name"), "Anne ");  // sent as given
  ASSERT_TRUE(renamed.at("previous_names").is_array());
  EXPECT_EQ(renamed.at("previous_names").size(), 2u);
  EXPECT_EQ(renamed.at("previous_names")[1].at("first_name"), "Anna");
}

TEST(PreviousNamesTest, PostalCodesThatAskForTheirLocality) {
  const Patient p = storedWithNames();
  Patient noLocality = storedWithNames();
  noLocality.location = QStringLiteral("  ");
  struct Case {
    const Patient* patient;
    std::optional<QString> code;
    bool lookup;
  };
  // Without a patient, five digits after trimming are enough. With one, the code must differ from
  // the stored 12345 or the stored locality must be blank.
  const QList<Case> cases = {
      {nullptr, QStringLiteral(" 12345 "), true}, {nullptr, QStringLiteral("1234"), false},
      {nullptr, QStringLiteral("123456"), false}, {nullptr, QStringLiteral("12a45"), false},
      {nullptr, std::nullopt, false},            {&p, QStringLiteral("12345"), false},
      {&p, QStringLiteral("10115"), true},        {&noLocality, QStringLiteral("12345"), true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(needsLocalityLookup(c.patient, c.code), c.lookup) << c.code.value_or(QStringLiteral("none")).toStdString();
}

}  // namespace
}  // namespace tolvane
