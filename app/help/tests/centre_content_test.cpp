// The help centre's own content: the videos with their chapters and links,
// and the overview of the keyboard shortcuts.
#include "help/centre/HelpVideos.h"
#include "help/centre/ShortcutOverview.h"

#include <QSet>
#include <QString>
#include <gtest/gtest.h>

namespace tolvane::help {
namespace {

// Checks the help centre's ready-made content through its plain functions, without a panel or a
// backend. The shipped catalogue has neither hosts nor a video id, so published() takes a copy and
// fills in both; the link tests work on that copy and the shared catalogue stays as it is. The
// shortcut tests group the shipped entries by scope, then try the column split and the widths at
// which the layout changes.
HelpVideoCatalogue published() {
  HelpVideoCatalogue c = helpVideoCatalogue();
  c.watchHost = QStringLiteral("videos.example");
  c.shortHost = QStringLiteral("v.example");
  c.videos[0].videoId = QStringLiteral("abcDEF12_-x");
  return c;
}

TEST(HelpVideosTest, TheCatalogueCarriesTheCalendarVideoWithoutAnIdOrHosts) {
  const HelpVideoCatalogue& c = helpVideoCatalogue();
  ASSERT_EQ(c.videos.size(), 1);
  EXPECT_EQ(c.videos[0].title, QStringLiteral("Kalender in Tolvane"));
  EXPECT_EQ(c.videos[0].chapters.size(), 26);
  EXPECT_EQ(c.videos[0].chapters.last(), (HelpVideoChapter{735, QStringLiteral("Schnellansicht (Shift)")}));
  // Without an id there is no link to open.
  EXPECT_TRUE(helpVideoLink(c, c.videos[0]).isEmpty());
  // The same address becomes a tile with published(); here the catalogue has no host or id to
  // match it against.
  EXPECT_TRUE(extractHelpVideoLinks(QStringLiteral("Siehe https://v.example/abcDEF12_-x"), c).videos.isEmpty());
}

TEST(HelpVideosTest, OffsetsChaptersAndLinks) {
  const HelpVideoCatalogue c = published();
  const HelpVideo& v = c.videos[0];
  EXPECT_EQ(formatVideoOffset(43), QStringLiteral("0:43"));
  // 735 s are 12 full minutes (720 s) and 15 s.
  EXPECT_EQ(formatVideoOffset(735), QStringLiteral("12:15"));
  EXPECT_EQ(*helpVideoOffsetLine(v, 92), QStringLiteral("Ab 1:32 · Warteliste"));
  EXPECT_EQ(*helpVideoOffsetLine(v, 30), QStringLiteral("Ab 0:30 · Ansichten: Tag, Woche, 9 Wochen, Alle Termine"));
  // The last chapter starts at 735 s and has no end, so 5000 s still falls into it. The line shows
  // the asked offset, not the chapter's start, and minutes run on past the hour: 83 * 60 + 20 =
  // 5000.
  EXPECT_EQ(*helpVideoOffsetLine(v, 5000), QStringLiteral("Ab 83:20 · Schnellansicht (Shift)"));
  EXPECT_FALSE(helpVideoOffsetLine(v, 0));
  EXPECT_EQ(helpVideoTooltip(92), QStringLiteral("Auf YouTube ab 1:32 ansehen"));
  EXPECT_EQ(helpVideoTooltip(0), QStringLiteral("Auf YouTube ansehen"));
  EXPECT_EQ(helpVideoLink(c, v, 92), QStringLiteral("https://videos.example/watch?v=abcDEF12_-x&t=92s"));
  EXPECT_EQ(helpVideoLink(c, v, 0), QStringLiteral("https://videos.example/watch?v=abcDEF12_-x"));
}

TEST(HelpVideosTest, LinksInAReplyBecomeTilesOncePerStart) {
  const HelpVideoCatalogue c = published();
  // The first two links differ in host and spelling but mean the same video at 92 s, so they give
  // one tile; 124 s is another start and gives a second. The last id is not in the catalogue.
  const ReplyVideos twice = extractHelpVideoLinks(
      QStringLiteral("Schau hier: https://videos.example/watch?v=abcDEF12_-x&t=92 und v.example/abcDEF12_-x?t=92s "
                     "oder https://v.example/abcDEF12_-x?start=124s. Fremd: https://v.example/zzzzzzzzzzz"),
      c);
  ASSERT_EQ(twice.videos.size(), 2);
  EXPECT_EQ(twice.videos[0].startSeconds, 92);
  EXPECT_EQ(twice.videos[1].startSeconds, 124);
  // A link leaves the text with the full stop behind it, while the blanks on both sides stay,
  // hence the double ones. The unknown link is kept as written.
  EXPECT_EQ(twice.text, QStringLiteral("Schau hier:  und  oder  Fremd: https://v.example/zzzzzzzzzzz"));
}

TEST(ShortcutOverviewTest, GroupsInScopeOrderAndTheTwoColumnSplit) {
  const QList<ShortcutGroup> groups = groupShortcutEntries(shortcutHelpEntries(), shortcutScopeOrder());
  QStringList scopes;
  QList<int> counts;
  int entries = 0;
  for (const ShortcutGroup& g : groups) {
    scopes << g.first;
    // One more than the entries of each group: the eight counts add up to 47, less 8 gives the 39
    // entries below. Two groups on the left make 24 against 23 on the right.
    counts << int(g.second.size()) + 1;
    entries += int(g.second.size());
  }
  EXPECT_EQ(scopes, shortcutScopeOrder());
  EXPECT_EQ(counts, (QList<int>{14, 10, 6, 3, 3, 2, 3, 6}));
  EXPECT_EQ(entries, 39);
  EXPECT_EQ(leftColumnGroupCount(groups), 2);  // "Überall" and "Kalender" on the left
  // A scope outside the order comes after the ordered ones.
  QList<ShortcutHelpEntry> more = shortcutHelpEntries();
  // Put first in the list, so that its group can come last only through the scope order.
  more.prepend({QStringLiteral("X"), QStringLiteral("Neu"), QStringLiteral("Sonstiges")});
  EXPECT_EQ(groupShortcutEntries(more, shortcutScopeOrder()).last().first, QStringLiteral("Sonstiges"));
  EXPECT_EQ(shortcutOverviewDialogWidth(899), 520);
  EXPECT_EQ(shortcutOverviewDialogWidth(900), 960);
  EXPECT_EQ(ShortcutOverview(shortcutOverviewTwoColumns(899)).columnCount(), 1);
  ShortcutOverview wide(shortcutOverviewTwoColumns(900));
  EXPECT_EQ(wide.columnCount(), 2);
  if (const QString dir = qEnvironmentVariable("TOLVANE_SCREEN_IMAGE_DIR"); !dir.isEmpty()) {
    // heightForWidth() is negative for a widget whose height does not depend on its width; 900
    // then stands in.
    wide.resize(912, wide.heightForWidth(912) > 0 ? wide.heightForWidth(912) : 900);
    wide.grab().save(dir + QStringLiteral("/shortcut-overview.png"));
  }
}

}  // namespace
}  // namespace tolvane::help
