// The screen description the help panel and the feedback carry.

#include "shell/info/ScreenDescription.h"

#include <gtest/gtest.h>

namespace tolvane::shell {
namespace {

// Checks how a screen's name becomes the German text shown for it: names in the table get their
// entry, others lose a trailing "Route", so a bare "Route" leaves an empty string while "SomePage"
// stays whole.
TEST(ScreenDescription, NamesInTheTableTheirTextOthersWithoutTheSuffix) {
  const QList<QPair<QString, QString>> cases = {
      {"MainScaffold", "Hauptansicht"},
      {"StatisticsRoute", "Statistik"},
      {"CalendarRoute", "Kalender / Termine"},
      {"LicenseRoute", "Lizenz"},
      {"WaitlistEntryRoute", "WaitlistEntry"},
      {"WaitlistRoute", "Waitlist"},
      {"SomePage", "SomePage"},
      {"Route", ""},
  };
  // The name is streamed because the row would otherwise not show on failure.
  for (const auto& [name, expected] : cases) EXPECT_EQ(screenDescriptionFor(name), expected) << name.toStdString();
}

TEST(ScreenDescription, WithoutARouterTheScreenIsUnknown) {
  EXPECT_EQ(describeCurrentScreen(), QStringLiteral("unbekannt"));
}

}  // namespace
}  // namespace tolvane::shell
