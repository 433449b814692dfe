// The figure's place over the window: its size, corners above bars and
// docks, remembered fractions, the drop back home, the bubble beside it,
// the help panel's rectangle and the figure's visibility rules.

#include "help/overlay/TolOverlayGeometry.h"

#include <gtest/gtest.h>

namespace tolvane::help {
namespace {

// Fills what the placement tests share. Dock and obstacles stay empty, and a test that needs them
// sets them on the result.
TolPlacementInput placement(QSizeF size, double edge, TolInsets insets = {}) {
  TolPlacementInput in;
  in.overlay = size;
  in.edge = edge;
  in.insets = insets;
  return in;
}

TEST(OverlayGeometry, FigureEdgeFollowsTheShorterSide) {
  EXPECT_EQ(tolFigureEdge({1280, 800}), 56);
  // 600 is the first size that gets the larger edge, and 599 the last with the smaller one. The
  // shorter side decides, so 400 by 800 gets 48 despite its height. tolCompact changes at the same
  // limit.
  EXPECT_EQ(tolFigureEdge({600, 600}), 56);
  EXPECT_EQ(tolFigureEdge({1280, 599}), 48);
  EXPECT_EQ(tolFigureEdge({400, 800}), 48);
  EXPECT_TRUE(tolCompact(599));
  EXPECT_FALSE(tolCompact(600));
}

struct CornerCase {
  const char* name;
  TolCorner corner;
  QSizeF size;
  double edge;
  // The insets run left, top, right, bottom: 30 in the last place lifts a bottom corner from 740
  // to 710.
  TolInsets insets;
  std::optional<QRectF> dock;
  QList<QRectF> obstacles;
  QPointF expected;
};

TEST(OverlayGeometry, CornerPositions) {
  // The margin is 12: 800 - 48 - 12 gives y 740, and above the tab bar 744 - 12 - 48 gives 684. A
  // bar starting at x 100 misses the figure's columns, 12 to 60, and lifts nothing. On a dock 72
  // wide the figure is centred, (72 - 56) / 2 = 8, and sits 12 above the dock's bottom: 780 - 12 -
  // 56 = 712. In the tiny window the result would be negative and is held at 0.
  const CornerCase cases[] = {
      {"narrow bottom left", TolCorner::bottomLeft, {400, 800}, 48, {}, {}, {}, {12, 740}},
      {"bottom inset", TolCorner::bottomLeft, {400, 800}, 48, {0, 0, 0, 30}, {}, {}, {12, 710}},
      {"above the tab bar", TolCorner::bottomLeft, {400, 800}, 48, {}, {}, {QRectF(0, 744, 400, 56)}, {12, 684}},
      {"bar beside the columns", TolCorner::bottomLeft, {400, 800}, 48, {}, {}, {QRectF(100, 744, 300, 56)}, {12, 740}},
      {"wide top right", TolCorner::topRight, {1280, 800}, 56, {}, {}, {}, {1212, 128}},
      {"top inset", TolCorner::topLeft, {1280, 800}, 56, {4, 20, 0, 0}, {}, {}, {16, 148}},
      {"top left past the dock", TolCorner::topLeft, {1280, 800}, 56, {}, QRectF(0, 0, 72, 800), {}, {84, 128}},
      {"bottom left on the dock", TolCorner::bottomLeft, {1280, 800}, 56, {}, QRectF(0, 700, 72, 80), {}, {8, 712}},
      {"bottom right", TolCorner::bottomRight, {1280, 800}, 56, {0, 0, 10, 0}, {}, {}, {1202, 732}},
      {"tiny window clamps", TolCorner::bottomRight, {40, 30}, 48, {}, {}, {}, {0, 0}},
  };
  for (const CornerCase& c : cases) {
    TolPlacementInput in = placement(c.size, c.edge, c.insets);
    in.dock = c.dock;
    in.obstacles = c.obstacles;
    EXPECT_EQ(tolCornerPosition(c.corner, in), c.expected) << c.name;
  }
}

TEST(OverlayGeometry, FractionsRoundTripAndLiftOverBars) {
  TolPlacementInput in = placement({1000, 600}, 56, {10, 20, 30, 40});
  // Free area: x 10..914, y 20..504.
  EXPECT_EQ(tolPositionFromFractions({0, 0}, in), QPointF(10, 20));
  // The far end leaves room for the figure itself: 1000 - 30 - 56 = 914 and 600 - 40 - 56 = 504.
  EXPECT_EQ(tolPositionFromFractions({1, 1}, in), QPointF(914, 504));
  EXPECT_EQ(tolPositionFromFractions({0.5, 0.5}, in), QPointF(462, 262));
  EXPECT_EQ(tolFractionsFromPoint({462, 262}, in.overlay, in.insets, 56), QPointF(0.5, 0.5));
  // A point outside the free area is held to the range 0 to 1, so a remembered place can't lie off
  // the window.
  EXPECT_EQ(tolFractionsFromPoint({-50, 900}, in.overlay, in.insets, 56), QPointF(0, 1));
  // No room at all gives 0.
  EXPECT_EQ(tolFractionsFromPoint({5, 5}, {50, 50}, {}, 56), QPointF(0, 0));

  // A remembered place over a bottom bar rests 12 above its top.
  in.obstacles = {QRectF(0, 480, 1000, 120)};
  // The fraction alone would give y 504, inside the bar. The bar's top less the margin and the
  // figure gives 480 - 12 - 56 = 412, while x keeps its 462.
  EXPECT_EQ(tolPositionFromFractions({0.5, 1}, in), QPointF(462, 412));
  // A dock is no obstacle here.
  in.obstacles.clear();
  // The dock fills the whole window here, so the figure would have to move if it counted as
  // something to avoid.
  in.dock = QRectF(0, 0, 1000, 600);
  EXPECT_EQ(tolPositionFromFractions({0.5, 1}, in), QPointF(462, 504));
}

TEST(OverlayGeometry, DropNearHomeReturnsThere) {
  const QSizeF size(1280, 800);
  const QPointF home(12, 732);
  // An empty result means the figure goes back home and no place is remembered. 96 away still
  // counts as near, and so does the diagonal drop, about 85 away.
  EXPECT_FALSE(tolDropFractions(home + QPointF(96, 0), home, size, {}, 56));
  EXPECT_FALSE(tolDropFractions(home + QPointF(60, -60), home, size, {}, 56));
  const auto far = tolDropFractions({612, 372}, home, size, {}, 56);
  ASSERT_TRUE(far);
  // Fractions are taken of the free area, not of the window: 1280 - 56 = 1224 and 800 - 56 = 744,
  // so this drop is exactly half way in both directions.
  EXPECT_DOUBLE_EQ(far->x(), 612.0 / 1224.0);
  EXPECT_DOUBLE_EQ(far->y(), 372.0 / 744.0);
  // The tip of the head is at the middle of the width, 100 + 64 / 2 = 132, and 3 below the top for
  // this edge.
  EXPECT_EQ(tolHeadTip({100, 200}, 64), QPointF(132, 203));
}

TEST(OverlayGeometry, DraggedFigureStaysInside) {
  // The figure's top left corner may go no further than the window less the edge: 800 - 48 = 752
  // down and 400 - 48 = 352 across.
  EXPECT_EQ(tolClampFigure({-30, 900}, {400, 800}, 48), QPointF(0, 752));
  EXPECT_EQ(tolClampFigure({390, -1}, {400, 800}, 48), QPointF(352, 0));
}

// At rest the figure stands beside what it would cover: straight up from a
// label under it, or on a diagonal when a neighbour closes the way up; it
// stays put when nothing is under it or no room lies within reach.
TEST(OverlayGeometry, AtRestTheFigureFindsRoomBesideWhatItWouldCover) {
  const QRectF window(0, 0, 1280, 800);
  const QRectF label(0, 740, 170, 20);
  struct Case {
    const char* name;
    QList<QRectF> occupied;
    QPointF expected;
  };
  // The figure keeps 4 clear of what it avoids. Straight up from the label it ends at 736, which
  // puts its top at 680. With the block over the label that place is taken, so it goes to x 104,
  // just right of the block's edge at 100. In the last case the nearest free space starts above
  // 300, too far from 732, so it stays where it is.
  const Case cases[] = {
      {"nothing under it", {QRectF(400, 400, 100, 20)}, QPointF(12, 732)},
      {"a label under it", {label}, QPointF(12, 680)},
      {"a block above the label", {label, QRectF(0, 500, 100, 236)}, QPointF(104, 680)},
      {"no room within reach", {QRectF(0, 300, 1280, 500)}, QPointF(12, 732)},
  };
  for (const Case& c : cases) {
    const QPointF at = tolFreePlace({12, 732}, 56, window, c.occupied);
    EXPECT_EQ(at, c.expected) << c.name;
    // The comparison above has already failed in this case, so the window check is left out and
    // the failure is reported once.
    if (at == QPointF(12, 732) && c.expected != QPointF(12, 732)) continue;
    EXPECT_TRUE(window.contains(QRectF(at, QSizeF(56, 56)))) << c.name;
  }
}

TEST(OverlayGeometry, Quadrants) {
  const QSizeF size(1000, 600);
  // The centre of the rectangle decides, here 28, 568 against the window's middle at 500, 300.
  EXPECT_EQ(tolQuadrant(QRectF(0, 540, 56, 56), size), TolCorner::bottomLeft);
  EXPECT_EQ(tolQuadrant(QRectF(900, 0, 56, 56), size), TolCorner::topRight);
  // The centre exactly on the middle counts as right and bottom.
  EXPECT_EQ(tolQuadrant(QRectF(472, 272, 56, 56), size), TolCorner::bottomRight);
}

// A figure's place and corner with the bubble expected for it: the width, and the area to keep
// free for it, which is wider than it looks because it touches the figure.
struct BubbleCase {
  const char* name;
  QPointF figure;
  QSizeF size;
  TolCorner quadrant;
  double width;
  QRectF reserved;
};

TEST(OverlayGeometry, BubbleBesideTheFigure) {
  // The area lies above a figure at the bottom, 732 - 120 = 612, and below one at the top, 128 +
  // 56 = 184. At the right it lines up with the figure's right edge: 1212 + 56 - 300 = 968. A
  // window 300 wide leaves 300 - 16 = 284. At 100 wide the width stops at 160, and x, which would
  // be -54, is held at 0.
  const BubbleCase cases[] = {
      {"wide bottom left", {12, 732}, {1280, 800}, TolCorner::bottomLeft, 300, QRectF(12, 612, 300, 120)},
      {"top right", {1212, 128}, {1280, 800}, TolCorner::topRight, 300, QRectF(968, 184, 300, 120)},
      {"narrow", {12, 740}, {300, 800}, TolCorner::bottomLeft, 284, QRectF(12, 620, 284, 120)},
      {"very narrow right clamps", {50, 10}, {100, 800}, TolCorner::topRight, 160, QRectF(0, 66, 160, 120)},
  };
  for (const BubbleCase& c : cases) {
    const TolBubblePlacement b = tolBubblePlacement(c.figure, 56, c.size, c.quadrant);
    EXPECT_EQ(b.width, c.width) << c.name;
    EXPECT_EQ(b.reserved, c.reserved) << c.name;
  }
  const TolBubblePlacement bl = tolBubblePlacement({12, 732}, 56, {1280, 800}, TolCorner::bottomLeft);
  EXPECT_TRUE(bl.alignLeft);
  EXPECT_EQ(bl.left, 12);
  // Distances are measured from the window's own edges: 800 - 732 + 6 = 74. The bubble keeps 6
  // from the figure, while the reserved area begins right at it.
  EXPECT_EQ(bl.bottomDistance, 74);  // 6 above the figure
  const TolBubblePlacement tr = tolBubblePlacement({1212, 128}, 56, {1280, 800}, TolCorner::topRight);
  EXPECT_EQ(tr.rightDistance, 12);
  // 128 + 56 + 6 = 190, with the same 6 of space as above the figure in the other case.
  EXPECT_EQ(tr.top, 190);
}

struct PanelCase {
  const char* name;
  TolPanelInput in;
  QRectF expected;
};

// Builds the panel's input with defaults for what most rows leave out. Without an own position the
// panel is placed by the figure and its quadrant, otherwise the position given is the starting
// point.
TolPanelInput panel(QSizeF size, bool compact, QRectF figure, TolCorner quadrant, double keyboard = 0,
                    std::optional<QPointF> own = {}, TolInsets insets = {}) {
  TolPanelInput in;
  in.overlay = size;
  in.compact = compact;
  in.figure = figure;
  in.quadrant = quadrant;
  in.keyboardInset = keyboard;
  in.ownPosition = own;
  in.insets = insets;
  return in;
}

TEST(OverlayGeometry, PanelRectangles) {
  // The compact sheet takes 62 percent of the height left: 800 gives 496, and 500 above the
  // keyboard gives 310. The wide panel keeps 12 from the figure, 732 - 12 - 640 = 80. Below the
  // top right figure it would start at 196 and end past the window, so it moves up to 160. Above a
  // keyboard of 300 it must end at 500 and start no higher than 24 + 8 = 32, which shortens it to
  // 468.
  const PanelCase cases[] = {
      {"compact sheet", panel({400, 800}, true, {}, TolCorner::bottomLeft), QRectF(0, 304, 400, 496)},
      {"compact above keyboard", panel({400, 800}, true, {}, TolCorner::bottomLeft, 300), QRectF(0, 190, 400, 310)},
      {"above the figure", panel({1280, 800}, false, QRectF(12, 732, 56, 56), TolCorner::bottomLeft),
       QRectF(12, 80, 420, 640)},
      {"below a top right figure", panel({1280, 800}, false, QRectF(1212, 128, 56, 56), TolCorner::topRight),
       QRectF(848, 160, 420, 640)},
      {"small window sizes clamp", panel({500, 300}, false, QRectF(12, 232, 56, 56), TolCorner::bottomLeft),
       QRectF(12, 0, 420, 320)},
      {"own place clamps inside", panel({1280, 800}, false, {}, TolCorner::bottomLeft, 0, QPointF(2000, -5)),
       QRectF(860, 0, 420, 640)},
      {"pulled above keyboard, not over the top inset",
       panel({1280, 800}, false, QRectF(12, 732, 56, 56), TolCorner::bottomLeft, 300, {}, {0, 24, 0, 0}),
       QRectF(12, 32, 420, 468)},
      {"keyboard under 120 ignored", panel({1280, 800}, false, QRectF(12, 732, 56, 56), TolCorner::bottomLeft, 119,
                                           QPointF(12, 160)),
       QRectF(12, 160, 420, 640)},
  };
  for (const PanelCase& c : cases) EXPECT_EQ(tolPanelRect(c.in), c.expected) << c.name;
  // The ratio is held between 0.35 and 0.92, and values within that range pass unchanged.
  EXPECT_EQ(tolClampDockRatio(0.1), 0.35);
  EXPECT_EQ(tolClampDockRatio(0.5), 0.5);
  EXPECT_EQ(tolClampDockRatio(1.5), 0.92);
}

TEST(OverlayGeometry, FigureVisibility) {
  struct Case {
    const char* name;
    TolVisibilityInput in;
    bool visible;
  };
  // In order, the values are the host, the count of features hiding the figure, panel open, panel
  // minimised, the keyboard's height and the compact layout. An open panel hides the figure when
  // the layout is compact or a keyboard of 120 or more is up. Minimising the panel brings it back,
  // and a keyboard without a panel hides nothing.
  const Case cases[] = {
      {"no host", {false, 0, false, false, 0, false}, false},
      {"host", {true, 0, false, false, 0, false}, true},
      {"hidden by a feature card", {true, 1, false, false, 0, false}, false},
      {"compact with a shown panel", {true, 0, true, false, 0, true}, false},
      {"compact with a minimised panel", {true, 0, true, true, 0, true}, true},
      {"wide with a panel", {true, 0, true, false, 0, false}, true},
      {"keyboard over an open panel", {true, 0, true, false, 120, false}, false},
      {"keyboard without a panel", {true, 0, false, false, 300, false}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(tolFigureVisible(c.in), c.visible) << c.name;
}

TEST(OverlayGeometry, MoveDurationsAndScrollHiding) {
  // Either of the first two arguments makes the move immediate, whatever follows. After them the
  // third wins over the fourth: 1200 when it is set, 600 with the fourth alone and 300 with
  // neither.
  EXPECT_EQ(tolMoveDurationMs(true, false, true, true), 0);
  EXPECT_EQ(tolMoveDurationMs(false, true, true, true), 0);
  EXPECT_EQ(tolMoveDurationMs(false, false, true, true), 1200);
  EXPECT_EQ(tolMoveDurationMs(false, false, false, true), 600);
  EXPECT_EQ(tolMoveDurationMs(false, false, false, false), 300);

  // The answer has three states: hide, show, or empty for no change. The same scroll of 5 that
  // hides at a first value of 400 gives no answer at 600, where the layout is no longer compact,
  // or at 0.
  EXPECT_EQ(tolScrollHidden(400, 5, 100), std::optional<bool>(true));
  EXPECT_EQ(tolScrollHidden(400, -5, 100), std::optional<bool>(false));
  EXPECT_EQ(tolScrollHidden(400, -5, 0), std::nullopt);  // nothing after: stays hidden
  EXPECT_EQ(tolScrollHidden(600, 5, 100), std::nullopt);
  EXPECT_EQ(tolScrollHidden(0, 5, 100), std::nullopt);
}

}  // namespace
}  // namespace tolvane::help
