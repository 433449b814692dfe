// The page frame's layout decisions, as tables of cases.
#include "ui/page/PageRules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tolvane::ui;

namespace {

// Checks the free functions behind the page layout with plain numbers, so no widget or application
// object is needed. Most tests list inputs and expected results in a local Case table and loop
// over it, with edge values on both sides of each limit. The column tests belong together:
// distributeColumnWidths tells which columns are pinned to a minimum, and placeColumnWidths turns
// the same specs into final widths. Infinity, as kInf, and NaN stand for a width or height that is
// unbounded or undefined.
constexpr double kInf = std::numeric_limits<double>::infinity();

// The second flag counts only together with the first: alone it leaves the limit at 400, with the
// first it raises 500 to 600.
TEST(PageRulesTest, ActionBarThresholdFollowsTheLabelsThatAreSet) {
  EXPECT_EQ(actionBarCompactThreshold(false, false), 400);
  EXPECT_EQ(actionBarCompactThreshold(false, true), 400);
  EXPECT_EQ(actionBarCompactThreshold(true, false), 500);
  EXPECT_EQ(actionBarCompactThreshold(true, true), 600);
}

// An empty bar still measures 32. Each action, the share button and the primary button bring 8 of
// spacing along, and the case with everything set adds up to 932.
TEST(PageRulesTest, ActionBarMeasuredWidthAddsEveryElement) {
  struct Case {
    ActionBarMeasure m;
    double expected;
  };
  ActionBarMeasure all;
  all.backShown = true;
  all.hasLeading = true;
  all.actionLabelWidths = {50, 60};
  all.shareLabelWidth = 100;
  all.primaryLabelWidth = 80;
  ActionBarMeasure singleShare;
  singleShare.shareLabelWidth = 100;
  // The same label of 100 takes 168 as a single share action but 196 as a share menu.
  singleShare.shareSingleAction = true;
  ActionBarMeasure iconPrimary;
  // A label width of 0 still means that there is a primary button: it adds 74 + 8 to the 32, while
  // an unset width adds nothing.
  iconPrimary.primaryLabelWidth = 0;
  const Case cases[] = {
      {ActionBarMeasure{}, 32},
      // 32 + 44 + 208 + (50+74) + (60+74) + (100+96) + (80+74) + 4×8 + 8
      {all, 32 + 44 + 208 + 124 + 134 + 196 + 154 + 32 + 8},
      {singleShare, 32 + 168 + 8},
      {iconPrimary, 32 + 74 + 8},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(actionBarMeasuredWidth(c.m), c.expected);
}

// Either reason is enough: a window below the threshold, or content wider than the room. Both
// comparisons are strict, so 400 against 400 and 720 against 720 stay wide. Against infinity or
// NaN the measured width never makes the bar compact.
TEST(PageRulesTest, ActionBarCompactByWindowOrByMeasuredWidth) {
  struct Case {
    double window;
    int threshold;
    double measured, available;
    bool compact;
  };
  const Case cases[] = {
      {399, 400, 10, 1000, true},    // narrower than the threshold
      {400, 400, 10, 1000, false},
      {1000, 400, 720, 700, true},   // 20 short
      {1000, 400, 720, 720, false},  // exactly enough
      {1000, 400, 720, 740, false},
      {1000, 400, 5000, kInf, false},                                       // unbounded
      {1000, 400, 5000, std::numeric_limits<double>::quiet_NaN(), false},  // undefined
  };
  for (const Case& c : cases) {
    EXPECT_EQ(actionBarCompact(c.window, c.threshold, c.measured, c.available), c.compact)
        << c.window << " " << c.measured << " " << c.available;
  }
}

// Without tabs the last index would be -1, so a count of 0 has to give 0 as well.
TEST(PageRulesTest, TabIndexIsClampedToTheTabs) {
  EXPECT_EQ(clampedTabIndex(5, 3), 2);
  EXPECT_EQ(clampedTabIndex(-1, 3), 0);
  EXPECT_EQ(clampedTabIndex(1, 3), 1);
  EXPECT_EQ(clampedTabIndex(4, 0), 0);
}

// A request that names this page resolves to its tab, with the flag true. Otherwise the requested
// page may itself be a tab here, directly or under an alias, and the flag is false because the
// requested tab lies further in. So leistungen/preise selects tab 2 on praxis with false, and the
// page leistungen then resolves the same request to tab 1 with true.
TEST(PageRulesTest, TabRequestsResolveDirectlyOrThroughAnAlias) {
  const QStringList praxisTabs = {QStringLiteral("einstellungen"), QStringLiteral("benutzer"),
                                  QStringLiteral("leistungen"), QStringLiteral("dokumente")};
  const QStringList serviceTabs = {QStringLiteral("katalog"), QStringLiteral("preise")};
  struct Case {
    TabRequest request;
    QString pageKey;
    QStringList tabKeys;
    std::optional<ResolvedTabRequest> expected;
  };
  const Case cases[] = {
      {{"praxis", "leistungen"}, "praxis", praxisTabs, ResolvedTabRequest{2, true}},
      {{"leistungen", "preise"}, "praxis", praxisTabs, ResolvedTabRequest{2, false}},
      {{"leistungen", "preise"}, "leistungen", serviceTabs, ResolvedTabRequest{1, true}},
      {{"praxiseinstellungen", "x"}, "praxis", praxisTabs, ResolvedTabRequest{0, false}},
      {{"praxis", "unbekannt"}, "praxis", praxisTabs, std::nullopt},
      {{"statistik", "monat"}, "praxis", praxisTabs, std::nullopt},
      {{"praxis", "leistungen"}, "", praxisTabs, std::nullopt},
  };
  for (const Case& c : cases) {
    // The request and the page key are printed on failure because the cases share one loop and
    // could not be told apart otherwise.
    EXPECT_EQ(resolveTabRequest(c.request, c.pageKey, c.tabKeys), c.expected)
        << c.request.pageKey.toStdString() << "/" << c.request.tabKey.toStdString() << " at "
        << c.pageKey.toStdString();
  }
}

// A single tab counts as no tabs. In each case the first three numbers add up to the panel height,
// as in 42 + 72 + 44 = 158. Body top plus offset equals the first two: 114 + 0 in the wide form
// with tabs, 0 + 62 in the compact one. The view inset of 10 enters only the wide form, where 32
// becomes 42.
TEST(PageRulesTest, SectionHeaderGeometryByForm) {
  // compact, tabs, top view inset → has tabs, segmented, a, d, e, panel, body top, offset
  struct Case {
    bool compact;
    int tabs, topInset;
    SectionHeaderGeometry expected;
  };
  const Case cases[] = {
      {false, 1, 0, {false, false, 32, 0, 16, 48, 32, 0}},
      {false, 3, 10, {true, false, 42, 72, 44, 158, 114, 0}},
      {true, 3, 10, {true, true, 0, 62, 0, 62, 0, 62}},
      {true, 1, 10, {false, false, 0, 0, 16, 16, 0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(sectionHeaderGeometry(c.compact, c.tabs, c.topInset), c.expected);
}

// The roomy frame starts at exactly 1500. NaN gets it too, which fits a test for "less than 1500",
// since every such comparison with NaN is false.
TEST(PageRulesTest, FullWindowDialogInsetByWindowWidth) {
  EXPECT_EQ(fullWindowDialogFrame(1499), (FullWindowDialogFrame{true, 16, 16, 0}));
  EXPECT_EQ(fullWindowDialogFrame(1500), (FullWindowDialogFrame{false, 40, 24, 44}));
  EXPECT_EQ(fullWindowDialogFrame(std::nan("")), (FullWindowDialogFrame{false, 40, 24, 44}));
}

// Gaps of 8 between cells are taken off first. In the second case 456 - 16 - 40 leaves 400, split
// 1 to 3 into 100 and 300. In the last case 400 is left and the weights would give 100, 100 and
// 200; both minimums of 150 are served first, and the third cell gets the remaining 100.
TEST(PageRulesTest, CellWidthsGiveMinimumWidthsFirst) {
  struct Case {
    QList<ColumnWidthSpec> rules;
    double available;
    QList<double> widths;
  };
  const Case cases[] = {
      // One cell below its share of 128 gets its 200; the others share 184.
      {{{std::nullopt, 1, 200}, {std::nullopt, 1, 0}, {std::nullopt, 1, 0}}, 400, {200, 92, 92}},
      // Without minimum widths: fixed cells first, the rest by weight.
      {{{40.0, 1, 0}, {std::nullopt, 1, 0}, {std::nullopt, 3, 0}}, 456, {40, 100, 300}},
      // A minimum width within its share changes nothing.
      {{{std::nullopt, 1, 50}, {std::nullopt, 1, 0}}, 408, {200, 200}},
      // The second minimum counts only once the first is settled.
      {{{std::nullopt, 1, 150}, {std::nullopt, 1, 150}, {std::nullopt, 2, 0}}, 416, {150, 150, 100}},
  };
  for (const Case& c : cases) {
    const QList<double> widths = placeColumnWidths(c.rules, c.available);
    // The sizes must agree before the loop, which indexes both lists with the same i.
    ASSERT_EQ(widths.size(), c.widths.size());
    for (int i = 0; i < widths.size(); ++i) EXPECT_DOUBLE_EQ(widths[i], c.widths[i]) << "cell " << i;
  }
}

// There is one entry per column, and an empty one means that no width was pinned. Without a finite
// width there is no share to hold a minimum against, so even the column asking for 200 stays
// flexible. No columns give an empty list.
TEST(PageRulesTest, CellWidthsStayFlexibleInAnUnboundedRow) {
  const QList<std::optional<double>> entries =
      distributeColumnWidths({{std::nullopt, 1, 200}, {std::nullopt, 0.5, 0}, {48.0, 1, 0}}, kInf);
  EXPECT_EQ(entries, (QList<std::optional<double>>{std::nullopt, std::nullopt, std::nullopt}));
  EXPECT_TRUE(distributeColumnWidths({}, 500).isEmpty());
  EXPECT_EQ(distributeColumnWidths({{std::nullopt, 1, 200}}, std::nan("")), (QList<std::optional<double>>{std::nullopt}));
}

TEST(PageRulesTest, OnlyTheColumnBelowItsMinimumGetsAnEntry) {
  // Of 500, two gaps and the fixed 40 leave 444, or 222 for each flexible column. That is below
  // 300, so the second is pinned. The fixed column gets no entry, since its width is already in
  // its spec.
  const QList<ColumnWidthSpec> specs{{std::nullopt, 1, 0}, {std::nullopt, 1, 300}, {40.0, 1, 0}};
  EXPECT_EQ(distributeColumnWidths(specs, 500), (QList<std::optional<double>>{std::nullopt, 300.0, std::nullopt}));
  // The first column takes what is left: 500 − 2 gaps − 40 − 300.
  EXPECT_EQ(placeColumnWidths(specs, 500), (QList<double>{144, 300, 40}));
}

// One gap leaves 100 of the 108, and the whole-number weights 33 and 67 divide it exactly. The raw
// factors add up to 1.003 and would give about 33.2 instead.
TEST(PageRulesTest, WithoutMinimumsEveryFlexibleColumnSharesByWeight) {
  // A flex of 0.333 weighs 33, not a third.
  EXPECT_EQ(placeColumnWidths({{std::nullopt, 0.333, 0}, {std::nullopt, 0.67, 0}}, 108), (QList<double>{33, 67}));
}

// A width equal to the minimum is enough. The result holds positions in the full column list, so 2
// stays 2 when column 1 drops out.
TEST(PageRulesTest, CellsNeedTheirWindowWidth) {
  EXPECT_EQ(visibleColumnIndexes({0, 900, 0}, 899), (QList<int>{0, 2}));
  EXPECT_EQ(visibleColumnIndexes({0, 900, 0}, 900), (QList<int>{0, 1, 2}));
}

// Two words or more give the first character of the first two; a single word gives its first two
// characters, and a single character is doubled. Spaces, dots and hyphens part words, and digits
// count as characters. Text with nothing usable gives two question marks. ß stays as it is,
// although full upper-casing would make two letters of it.
TEST(PageRulesTest, InitialsOfTableText) {
  const std::pair<QString, QString> cases[] = {
      {"Anna Maria Berg", "AM"},
      {"  anna   berg ", "AB"},
      {"Jürgen", "JÜ"},
      {"j", "JJ"},
      {"Aß", "Aß"},
      {"   ", "??"},
      {"", "??"},
      {"!?.,", "??"},
      {"Dr. Öz-Kaya", "DÖ"},
      {"42", "42"},
      {"Łukasz Nowak", "UN"},  // Ł is not kept
      {"Praxis am Park", "PA"},
      {"Ärztehaus", "ÄR"},
      {"A", "AA"},
      {"Dr. med.", "DM"},
      {"Müller-Lüdenscheidt", "ML"},  // the hyphen parts words
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(avatarInitials(text), expected) << text.toStdString();
}

// With a footer, floating starts at a card height of 763.5 and ends only well below that: 714
// keeps it, 664 ends it. The band is needed because a resting footer is part of the card's height,
// so with a single limit the switch itself could push the height back across it. Without a footer
// there is no such feedback, and 762.5 already ends the state.
TEST(PageRulesTest, FloatingFooterSwitchesAtTwoLimits) {
  const double H = 800, B = 20;
  struct Case {
    bool overflowing;
    std::optional<double> card;
    double available;
    bool footer;
    bool expected;
  };
  const Case cases[] = {
      {false, H - B - 16.5, H, true, true},
      {false, H - B - 16.6, H, true, false},
      {true, H - B - 16 - 50, H, true, true},
      {true, H - B - 16 - 100, H, true, false},
      {true, H - B - 17.5, H, false, false},
      {true, H - B - 16.5, H, false, true},
      {false, 5000, kInf, true, false},  // an unbounded height never switches
      {true, 10, kInf, true, true},
      {false, std::nullopt, H, true, false},  // not measured yet
  };
  for (const Case& c : cases) {
    // A card that has not been measured is printed as -1, a height no real card has.
    EXPECT_EQ(floatingFooterOverflowing(c.overflowing, c.card, c.available, B, c.footer), c.expected)
        << c.overflowing << " " << c.card.value_or(-1) << " " << c.footer;
  }
}

}  // namespace
