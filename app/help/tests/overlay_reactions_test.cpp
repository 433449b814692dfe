// The reaction rules: activity throttling, the startle gap, when the
// massage walk is blocked or allowed, and where the walk and the
// celebration send the figure.

#include "help/overlay/TolReactions.h"

#include <gtest/gtest.h>

namespace tolvane::help {
namespace {

// Pins pure rule functions at their limits, with no widget or event loop: each call gets its
// moments, sizes and random draws as arguments, so results are exact. The two massage tests are
// tables in which a case changes one thing in facts that otherwise pass, so a failure points at a
// single rule. All times count from this fixed noon.
const DateTime kNoon = DateTime::local(2025, 3, 5, 12, 0);

TEST(OverlayReactions, ActivityAndStartleGaps) {
  EXPECT_FALSE(tolActivityCounts(false, kNoon, kNoon.addMilliseconds(999)));
  EXPECT_TRUE(tolActivityCounts(false, kNoon, kNoon.addMilliseconds(1000)));
  // With true as the first argument the one-second gap does not apply: even zero elapsed time
  // counts.
  EXPECT_TRUE(tolActivityCounts(true, kNoon, kNoon));
  // A fresh overlay's long-ago moments make the first check pass.
  EXPECT_TRUE(tolActivityCounts(false, tolLongAgo(), kNoon));

  // No earlier startle means nothing to wait for.
  EXPECT_TRUE(tolStartleDue(std::nullopt, kNoon));
  EXPECT_FALSE(tolStartleDue(kNoon, kNoon.addSeconds(5)));
  EXPECT_TRUE(tolStartleDue(kNoon, kNoon.addSeconds(11)));
}

TEST(OverlayReactions, MassageBlocked) {
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture and work only on the
    // facts they are handed.
    void (*change)(TolMassageBlockFacts&);
    bool blocked;
  };
  const Case cases[] = {
      {"free", [](TolMassageBlockFacts&) {}, false},
      {"no host", [](TolMassageBlockFacts& f) { f.hostPresent = false; }, true},
      {"panel open", [](TolMassageBlockFacts& f) { f.panelOpen = true; }, true},
      {"hidden by a card", [](TolMassageBlockFacts& f) { f.hideCount = 1; }, true},
      {"dragged", [](TolMassageBlockFacts& f) { f.dragging = true; }, true},
      {"hint showing", [](TolMassageBlockFacts& f) { f.hintShown = true; }, true},
      {"motion just started", [](TolMassageBlockFacts& f) { f.motionRequested = true; f.msSinceMotion = 2999; }, true},
      {"motion settled", [](TolMassageBlockFacts& f) { f.motionRequested = true; f.msSinceMotion = 3000; }, false},
      {"focus in a dialog", [](TolMassageBlockFacts& f) { f.focusInPopup = true; }, true},
  };
  for (const Case& c : cases) {
    // Fresh facts for each case, so no change leaks into the next one.
    TolMassageBlockFacts f;
    f.hostPresent = true;
    c.change(f);
    EXPECT_EQ(massageBlocked(f), c.blocked) << c.name;
  }
}

TEST(OverlayReactions, MassageAllowed) {
  struct Case {
    const char* name;
    void (*change)(TolMassageFacts&);
    bool allowed;
  };
  const Case cases[] = {
      {"all rules hold", [](TolMassageFacts&) {}, true},
      {"hints off or reduced motion", [](TolMassageFacts& f) { f.hintsMayAct = false; }, false},
      {"done today", [](TolMassageFacts& f) { f.doneToday = true; }, false},
      {"blocked", [](TolMassageFacts& f) { f.blocked = true; }, false},
      {"offline", [](TolMassageFacts& f) { f.online = false; }, false},
      {"Friday dance due", [](TolMassageFacts& f) { f.fridayDanceDue = true; }, false},
      {"no greeting today", [](TolMassageFacts& f) { f.firstGreetingToday.reset(); }, false},
      {"within the first hour", [](TolMassageFacts& f) { f.firstGreetingToday = f.now.addSeconds(-3599); }, false},
      {"exactly an hour", [](TolMassageFacts& f) { f.firstGreetingToday = f.now.addSeconds(-3600); }, true},
      {"input 19 s ago", [](TolMassageFacts& f) { f.lastInput = f.now.addSeconds(-19); }, false},
      {"input 20 s ago", [](TolMassageFacts& f) { f.lastInput = f.now.addSeconds(-20); }, true},
  };
  for (const Case& c : cases) {
    TolMassageFacts f;
    f.now = kNoon;
    f.firstGreetingToday = kNoon.addSeconds(-2 * 3600);
    // Both moments lie well past their limits (7200 s against 3600, 60 s against 20). They are set
    // before the change runs, because some cases count back from f.now.
    f.lastInput = kNoon.addSeconds(-60);
    c.change(f);
    EXPECT_EQ(massageAllowed(f), c.allowed) << c.name;
  }
}

TEST(OverlayReactions, WalkAndCelebrationTargets) {
  // Point (1000·0.5, 600·0.3) = (500, 180), right of a figure at home.
  const TolMassageWalk right = tolMassageWalk({1000, 600}, {12, 532}, 56, 0.5, 0);
  EXPECT_TRUE(right.rightSide);
  EXPECT_EQ(right.point, QPointF(500, 180));
  // The figure stops with its right edge on the point: 500 - 56 = 444.
  EXPECT_DOUBLE_EQ(right.target.x(), 444);
  // The point lies 0.89 of the way down the figure: 180 - 49.84 = 130.16 for its top.
  EXPECT_DOUBLE_EQ(right.target.y(), 180 - 0.89 * 56);
  // A figure standing right of the point walks to its left side.
  const TolMassageWalk left = tolMassageWalk({1000, 600}, {900, 100}, 56, 0, 1);
  EXPECT_FALSE(left.rightSide);
  // The draws 0 and 1 give 0.3 of the width and 0.7 of the height.
  EXPECT_EQ(left.point, QPointF(300, 420));
  // Here the left edge meets the point, so the figure's width is not subtracted and it spans 300
  // to 356.
  EXPECT_DOUBLE_EQ(left.target.x(), 300);

  // The top left corner that centres the figure: (1000 - 56) / 2 = 472 and (600 - 56) / 2 = 272.
  EXPECT_EQ(tolCelebrationTarget({1000, 600}, 56), QPointF(472, 272));
}

}  // namespace
}  // namespace tolvane::help
