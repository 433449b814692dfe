// The version rules: the three-part comparison of the update flags, the
// release-note comparison, the day text, and the notes between versions.

#include "shell/version/VersionRules.h"

#include <gtest/gtest.h>

namespace tolvane::shell {
namespace {

TEST(VersionRules, IsVersionLowerReadsThreeNumberParts) {
  struct Case {
    const char* current;
    const char* other;
    bool lower;
  };
  // Missing parts and parts that are no number read as 0, and parts after the third are ignored.
  // So "1.3" equals "1.3.0", "1.2.x" reads as 1.2.0 and is lower than 1.2.1, and "1.3.1-beta"
  // reads as 1.3.0 and is not newer than "1.3". Blanks around a part do no harm.
  const Case cases[] = {
      {"1.2.9", "1.2.10", true},     {"1.2.10", "1.2.9", false}, {"1.2.9", "1.2.9", false},
      {"1.3", "1.3.0", false},       {"1.3.0", "1.3", false},    {"1.3", "1.3.1-beta", false},
      {"1.2.9.5", "1.2.9.7", false}, {"1.2.x", "1.2.1", true},   {" 1 . 2 . 9 ", "1.2.10", true},
      {"", "0.0.1", true},           {"2.0.0", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.current) + " / " + c.other);
    EXPECT_EQ(isVersionOlder(QString::fromUtf8(c.current), QString::fromUtf8(c.other)), c.lower);
  }
}

TEST(VersionRules, CompareVersionsReadsEveryPartAndDropsTheBuildSuffix) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  };
  const Case cases[] = {
      {"1.2.10", "1.2.9", 1}, {"1.2", "1.2.0", 0},      {"1.2.9+41", "1.2.9", 0},
      {"1.2.9.1", "1.2.9", 1}, {"1.0.52", "1.1.0", -1}, {"1.2.x", "1.2.0", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    const int r = compareVersions(QString::fromUtf8(c.a), QString::fromUtf8(c.b));
    // Reduces the result to -1, 0 or 1. The test thus depends on the sign alone and not on the
    // size of the value returned.
    EXPECT_EQ((r > 0) - (r < 0), c.sign);
  }
  // The two comparisons disagree on a fourth part, as they should.
  EXPECT_FALSE(isVersionOlder(QStringLiteral("1.2.9"), QStringLiteral("1.2.9.1")));
  EXPECT_LT(compareVersions(QStringLiteral("1.2.9"), QStringLiteral("1.2.9.1")), 0);
}

TEST(VersionRules, DayKeyAndHintId) {
  EXPECT_EQ(dayKey(QDate(2026, 3, 5)), QStringLiteral("2026-03-05"));
  // The year is filled up to four digits, which keeps day keys equally long and in date order when
  // compared as text.
  EXPECT_EQ(dayKey(QDate(987, 12, 31)), QStringLiteral("0987-12-31"));
  EXPECT_EQ(whatsNewHintId(QStringLiteral("1.2.9")), QStringLiteral("update_news_1.2.9"));
}

QList<ReleaseNote> versionTable() {
  return {
      {"1.3.0", {{"Kalender", {"Später"}, {}}}},
      {"1.2.9", {{"Bedienung", {"Große Schrift"}, {}}, {"Kalender", {"Suche oben"}, {"Filter"}}}},
      {"1.2.8", {{"Kalender", {"Neuer Termin sofort"}, {}}, {"Leer", {}, {}}, {"Tablet", {}, {"Taskleiste"}}}},
      {"1.2.7", {{"Rezepte", {"Nicht mehr dabei"}, {}}}},
      {"1.2.6", {{"Rechnungen", {"Auch nicht"}, {}}}},
  };
}

TEST(VersionRules, ReleaseNotesSinceMergeByAreaNewestFirst) {
  // From 1.2.7 (excluded) to 1.2.9: 1.2.9 and 1.2.8, later rows left out.
  const QList<ReleaseNoteArea> full = releaseNotesSince(versionTable(), false, QStringLiteral("1.2.7"), QStringLiteral("1.2.9"));
  // Areas appear in the order in which they are first met, starting at the newest version. Within
  // "Kalender" the second list of 1.2.9 comes before its first, and the entry of 1.2.8 follows,
  // all merged into one list.
  const QList<ReleaseNoteArea> expected{
      {"Bedienung", {"Große Schrift"}, {}},
      {"Kalender", {"Filter", "Suche oben", "Neuer Termin sofort"}, {}},
      {"Tablet", {"Taskleiste"}, {}},
  };
  EXPECT_EQ(full, expected);
  // With true, the second list is left out: "Filter" is missing and "Tablet", which has nothing
  // else, disappears. Starting one version earlier brings in "Rezepte" from 1.2.7.
  const QList<ReleaseNoteArea> itemsOnly =
      releaseNotesSince(versionTable(), true, QStringLiteral("1.2.6"), QStringLiteral("1.2.9"));
  ASSERT_EQ(itemsOnly.size(), 3);
  EXPECT_EQ(itemsOnly[1], (ReleaseNoteArea{"Kalender", {"Suche oben", "Neuer Termin sofort"}, {}}));
  EXPECT_EQ(itemsOnly[2].title, QStringLiteral("Rezepte"));  // 1.2.6 itself excluded

  // The arguments are the other way round here: the running version first, then the last seen one.
  // An empty, blank or equal last seen version gives no notes.
  EXPECT_EQ(releaseNotesForDialog(versionTable(), QStringLiteral("1.2.9"), QStringLiteral("1.2.7")), expected);
  EXPECT_TRUE(releaseNotesForDialog(versionTable(), QStringLiteral("1.2.9"), QString()).isEmpty());
  EXPECT_TRUE(releaseNotesForDialog(versionTable(), QStringLiteral("1.2.9"), QStringLiteral("  ")).isEmpty());
  EXPECT_TRUE(releaseNotesForDialog(versionTable(), QStringLiteral("1.2.9"), QStringLiteral("1.2.9")).isEmpty());
}

TEST(VersionRules, TheShippedTableHoldsEveryRelease) {
  const QList<ReleaseNote>& notes = releaseNotes();
  // Size, first row and last row are fixed here, so adding a release to the table means changing
  // this test too.
  ASSERT_EQ(notes.size(), 59);
  EXPECT_EQ(notes.first().version, QStringLiteral("1.2.9"));
  EXPECT_EQ(notes.last().version, QStringLiteral("1.0.19"));
  const auto since = releaseNotesSince(true, QStringLiteral("1.2.7"), QStringLiteral("1.2.9"));
  ASSERT_EQ(since.size(), 4);
  EXPECT_EQ(since[3], (ReleaseNoteArea{"Kalender",
                                       {"Neuer Termin erscheint sofort, bis er gespeichert ist",
                                        "Tablet: Suche oben, Therapeuten über den Filter"},
                                       {}}));
}

}  // namespace
}  // namespace tolvane::shell
