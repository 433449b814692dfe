// The genitive of a name as the appointment and invoice titles write it.
#include "model/GermanGenitive.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

TEST(GermanGenitive, AnApostropheAfterSSharpSXAndZ) {
  const struct {
    const char* name;
    const char* genitive;
  } cases[] = {
      {"Anna Müller", "Anna Müllers"}, {"Hans Schulz", "Hans Schulz'"}, {"Grieß", "Grieß'"},
      {"Max", "Max'"},                 {"  Klaus ", "Klaus'"},          {"JONAS", "JONAS'"},
      {"Eva", "Evas"},                 {"   ", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(germanGenitive(QString::fromUtf8(c.name)), QString::fromUtf8(c.genitive)) << c.name;
}

}  // namespace
}  // namespace tolvane
