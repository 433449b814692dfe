/*
 * Draws shape painters into small white images and reads single pixels back at places worked out
 * from the geometry. Dashes and level samples are also checked as plain values, through the
 * functions that compute them, where exact positions can be compared. The last checks ask
 * shouldRepaint whether two painters differ. Pixels on an edge may be only partly covered, so many
 * checks ask for "not white" rather than for the full colour.
 */
#include "UiTestSupport.h"
#include "ui/painters/ShapePainters.h"

#include <QPainter>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace tolvane;
using namespace tolvane::ui;
using namespace tolvane::ui::testing;

namespace {

const QColor kWhite(Qt::white);
const QColor kInk(0x20, 0x40, 0xC0);

// Works with any type that has paint(QPainter&, QSizeF). The white fill means that a pixel the
// painter left alone reads as white. The painter is ended before the image is handed back, as it
// must not be active on an image that is going away.
template <class Painter>
QImage paintShape(const Painter& painter, QSize size) {
  QImage image(size, QImage::Format_ARGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  painter.paint(p, QSizeF(size));
  p.end();
  return image;
}

// The two tests do not complement each other: a half-covered edge pixel is neither ink nor white.
// isInk asks for nearly full cover, while a false isWhite only says that something was drawn.
bool isInk(const QColor& c, const QColor& ink = kInk) { return colorDistance(c, ink) <= 30; }
bool isWhite(const QColor& c) { return colorDistance(c, kWhite) <= 6; }

}  // namespace

TEST(DashesTest, WalkedFromTheStartOfEachContour) {
  QPainterPath rect;
  rect.addRect(0, 0, 100, 50);  // 300 around, starting top left, clockwise
  const QList<QPolygonF> dashes = dashesAlong(rect, 5, 4);
  // Each dash and gap take 5 + 4 = 9. The dash at 297 has only 3 left of the 300, so it is shorter
  // than the others.
  ASSERT_EQ(dashes.size(), 34);  // d = 0, 9, …, 297
  EXPECT_EQ(dashes[0], (QPolygonF{QPointF(0, 0), QPointF(5, 0)}));
  EXPECT_EQ(dashes[1], (QPolygonF{QPointF(9, 0), QPointF(14, 0)}));
  // d = 99 turns the first corner.
  EXPECT_EQ(dashes[11], (QPolygonF{QPointF(99, 0), QPointF(100, 0), QPointF(100, 4)}));
  // The last one is cut where the contour closes.
  EXPECT_EQ(dashes.last(), (QPolygonF{QPointF(0, 3), QPointF(0, 0)}));

  // A second contour starts its own pattern.
  QPainterPath two = rect;
  two.addRect(200, 0, 10, 10);
  // The small square is 40 around, so with a period of 7 it has six dashes, starting at 0, 7, …
  // 35; the sixth from the end is its first. Had the pattern run on from the first contour, whose
  // last dash starts at 294, the next would start at 301, which is 1 past the square's corner.
  const QList<QPolygonF> both = dashesAlong(two, 4, 3);
  EXPECT_EQ(both[both.size() - 6], (QPolygonF{QPointF(200, 0), QPointF(204, 0)}));
}

TEST(ShapePaintersTest, SpotlightAndTail) {
  // Without a target there is no hole and the whole area is filled, corners included.
  const QImage full = paintShape(SpotlightPainter{std::nullopt, kInk}, {80, 80});
  for (const QPoint at : {QPoint(0, 0), QPoint(40, 40), QPoint(79, 79)}) EXPECT_EQ(full.pixelColor(at), kInk);
  const QImage spot = paintShape(SpotlightPainter{QRectF(20, 20, 40, 40), kInk}, {80, 80});
  EXPECT_EQ(spot.pixelColor(40, 40), kWhite);
  EXPECT_EQ(spot.pixelColor(10, 40), kInk);
  // The corner's arc is centred on (28, 28). The middle of this pixel, (21.5, 21.5), is about 9.2
  // away from it, more than the radius of 8, and so lies outside the hole.
  EXPECT_TRUE(isInk(spot.pixelColor(21, 21)));  // the hole's corner is rounded (radius 8)

  // The side says where the bubble stands, and the tail points back at the target: a bubble to the
  // right has its tip at the left edge, x = 1.
  struct Tail {
    HintBubbleSide side;
    QPoint tip, farCorner;  // filled at the tip, empty at a corner away from it
  };
  const Tail tails[] = {
      {HintBubbleSide::rightOfTarget, {1, 20}, {0, 0}},
      {HintBubbleSide::leftOfTarget, {38, 20}, {39, 0}},
      {HintBubbleSide::belowTarget, {20, 1}, {0, 0}},
      {HintBubbleSide::aboveTarget, {20, 38}, {0, 39}},
  };
  for (const Tail& t : tails) {
    const QImage image = paintShape(BubbleTailPainter{kInk, t.side}, {40, 40});
    EXPECT_TRUE(isInk(image.pixelColor(20, 20))) << int(t.side);
    // The tip is too narrow to cover a pixel fully, so it is only required not to be white.
    EXPECT_FALSE(isWhite(image.pixelColor(t.tip))) << int(t.side);
    EXPECT_TRUE(isWhite(image.pixelColor(t.farCorner))) << int(t.side);
  }
  const QImage centre = paintShape(BubbleTailPainter{kInk, HintBubbleSide::centerOfTarget}, {40, 40});
  // A bubble centred on its target has no tail, so every pixel must stay white. ASSERT stops at
  // the first wrong one instead of reporting up to 1,600.
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) ASSERT_EQ(centre.pixelColor(x, y), kWhite) << x << "," << y;
}

TEST(ShapePaintersTest, OutlineAndHatching) {
  // Radius 0: a dashed rectangle inset by 0.75, dashes 5 on, 4 off.
  const QImage outline = paintShape(OutlinePainter{kInk, 0}, {100, 50});
  maybeSaveImage(outline, QStringLiteral("painters_outline"));
  EXPECT_FALSE(isWhite(outline.pixelColor(3, 0)));   // first dash, x 0.75 … 5.75
  EXPECT_TRUE(isWhite(outline.pixelColor(7, 0)));    // gap, x 5.75 … 9.75
  EXPECT_FALSE(isWhite(outline.pixelColor(12, 0)));  // second dash
  EXPECT_TRUE(isWhite(outline.pixelColor(3, 2)));    // nothing inside the stroke
  EXPECT_TRUE(isWhite(outline.pixelColor(50, 25)));
  // The pattern runs on round the corner. The top side is 98.5 long, so the dash starting at 99
  // lies on the right side, from about y = 1.25 to 6.25.
  EXPECT_FALSE(isWhite(outline.pixelColor(99, 3)));  // down the right side

  const QImage hatch = paintShape(HatchPainter{kInk}, {40, 16});
  // Lines through (x, 16) → (x + 16, 0) for x = −16, −8, 0, …: (8, 8) lies on x = 0.
  EXPECT_FALSE(isWhite(hatch.pixelColor(8, 8)));
  EXPECT_TRUE(isWhite(hatch.pixelColor(12, 8)));  // half-way between two lines
  // Pixels on a line have an x + y that is a multiple of 8. Here 39 + 1 = 40 belongs to the line
  // starting at x = 24, while 12 + 8 = 20 above falls between 16 and 24.
  EXPECT_FALSE(isWhite(hatch.pixelColor(39, 1)));
}

TEST(ShapePaintersTest, ProgressRingFromTwelveClockwise) {
  const QColor track(0xDD, 0xDD, 0xDD), progress(0x08, 0x81, 0x77);
  struct Case {
    double progress;
    QPoint at;
    QColor expect;
  };
  // Seen from the centre (50, 50), clockwise from the top: (84, 16) is at 45°, (84, 84) at 135°,
  // (3, 50) at 270° and (16, 16) at 315°. A progress of 0.25 ends at 90°, so it covers the first
  // and not the second; 0.75 just reaches the left edge. A value of 2.0 still shows a filled ring.
  const Case cases[] = {
      {0, {50, 3}, track},        {0, {3, 50}, track},
      {1, {50, 3}, progress},     {1, {3, 50}, progress},    {1, {50, 96}, progress},
      {0.25, {84, 16}, progress}, {0.25, {84, 84}, track},   {0.25, {16, 16}, track},
      {0.75, {16, 16}, track},    {0.75, {3, 50}, progress}, {2.0, {16, 16}, progress},
  };
  for (const Case& c : cases) {
    const QImage image = paintShape(ProgressRingPainter{c.progress, track, progress}, {100, 100});
    EXPECT_LE(colorDistance(image.pixelColor(c.at), c.expect), 40)
        << c.progress << " at " << c.at.x() << "," << c.at.y() << ": " << image.pixelColor(c.at).name().toStdString();
  }
  const QImage half = paintShape(ProgressRingPainter{0.5, track, progress}, {100, 100});
  maybeSaveImage(half, QStringLiteral("painters_ring_half"));
  // The middle stays empty: it is a ring, not a disc.
  EXPECT_TRUE(isWhite(half.pixelColor(50, 50)));
}

TEST(ShapePaintersTest, LevelHistoryKeepsTheNewestAndDotsTheLast) {
  const QList<double> two_hundred = [] {
    QList<double> l;
    // The 50 oldest levels differ from the rest, so a first kept level of 0.2 shows that the
    // oldest were dropped; keeping the wrong end would give 1.0.
    for (int i = 0; i < 200; ++i) l.append(i < 50 ? 1.0 : 0.2);
    return l;
  }();
  const QList<LevelSample> kept = levelHistorySamples(two_hundred, 150, 149);
  ASSERT_EQ(kept.size(), 150);
  EXPECT_DOUBLE_EQ(kept.first().x, 0);
  // 150 samples have 149 steps between them, so in a width of 149 each step is 1 wide.
  EXPECT_DOUBLE_EQ(kept.last().x, 149);
  EXPECT_DOUBLE_EQ(kept.first().level, 0.2);
  // A level above 1 is cut to 1.0, and a single sample sits at the right edge, where the newest
  // belongs.
  EXPECT_EQ(levelHistorySamples({1.7}, 150, 149), (QList<LevelSample>{{149, 1.0}}));
  EXPECT_TRUE(levelHistorySamples({}, 150, 149).isEmpty());

  // One level of 0.5 in 149 × 56: the spike and the dot at the right edge.
  const auto one = std::make_shared<const QList<double>>(QList<double>{0.5});
  const QImage single = paintShape(LevelHistoryPainter{one, 150, kInk}, {149, 56});
  maybeSaveImage(single, QStringLiteral("painters_level_one"));
  EXPECT_TRUE(isInk(single.pixelColor(147, 28)));  // dot at y0 − 0.5 · 50 = 28
  EXPECT_FALSE(isWhite(single.pixelColor(60, 53)));  // the trace along the baseline
  EXPECT_TRUE(isWhite(single.pixelColor(60, 20)));

  // An empty list still gets its baseline and grid, but no dot.
  const auto none = std::make_shared<const QList<double>>();
  const QImage empty = paintShape(LevelHistoryPainter{none, 150, kInk}, {149, 56});
  EXPECT_FALSE(isWhite(empty.pixelColor(60, 53)));
  EXPECT_TRUE(isWhite(empty.pixelColor(146, 50)));  // no dot
  // With samples 1 apart, 149 − 25 = 124.
  EXPECT_FALSE(isWhite(empty.pixelColor(124, 10)));  // grid line 25 samples from the right

  // A QImage of width 0 is null, so the QPainter has nothing to draw on and paint has only to
  // return.
  const QImage nothing = paintShape(LevelHistoryPainter{one, 150, kInk}, {0, 56});
  EXPECT_TRUE(nothing.isNull() || nothing.size().isEmpty());

  // The repaint test compares the list object, not its content.
  const auto same = std::make_shared<const QList<double>>(QList<double>{0.5});
  // Both painters share one list. As a list with equal content but another address counts as
  // changed, new levels are noticed when they come in a new list; the const element type fits
  // that.
  EXPECT_FALSE((LevelHistoryPainter{one, 150, kInk}).shouldRepaint(LevelHistoryPainter{one, 150, kInk}));
  EXPECT_TRUE((LevelHistoryPainter{same, 150, kInk}).shouldRepaint(LevelHistoryPainter{one, 150, kInk}));
  EXPECT_TRUE((LevelHistoryPainter{one, 150, Qt::red}).shouldRepaint(LevelHistoryPainter{one, 150, kInk}));
}

TEST(ShapePaintersTest, RepaintTestsCompareTheirFields) {
  // The target is compared by value here, unlike the level list above. The extra parentheses are
  // needed because the macro would otherwise split its argument at the commas inside the braces.
  EXPECT_FALSE((SpotlightPainter{QRectF(1, 1, 5, 5), kInk}).shouldRepaint(SpotlightPainter{QRectF(1, 1, 5, 5), kInk}));
  EXPECT_TRUE((SpotlightPainter{std::nullopt, kInk}).shouldRepaint(SpotlightPainter{QRectF(1, 1, 5, 5), kInk}));
  EXPECT_TRUE((BubbleTailPainter{kInk, HintBubbleSide::aboveTarget})
                  .shouldRepaint(BubbleTailPainter{kInk, HintBubbleSide::belowTarget}));
  EXPECT_FALSE((HatchPainter{kInk}).shouldRepaint(HatchPainter{kInk}));
  // Each pair expected to repaint differs in a single field, so a comparison that left out that
  // field would fail here.
  EXPECT_TRUE((HatchPainter{Qt::red}).shouldRepaint(HatchPainter{kInk}));
  EXPECT_TRUE((OutlinePainter{kInk, 12}).shouldRepaint(OutlinePainter{kInk, 16}));
  EXPECT_FALSE((OutlinePainter{kInk, 12}).shouldRepaint(OutlinePainter{kInk, 12}));
  EXPECT_TRUE((ProgressRingPainter{0.5, kInk, kInk}).shouldRepaint(ProgressRingPainter{0.4, kInk, kInk}));
  EXPECT_TRUE((ProgressRingPainter{0.5, Qt::red, kInk}).shouldRepaint(ProgressRingPainter{0.5, kInk, kInk}));
  EXPECT_TRUE((ProgressRingPainter{0.5, kInk, Qt::red}).shouldRepaint(ProgressRingPainter{0.5, kInk, kInk}));
  EXPECT_FALSE((ProgressRingPainter{0.5, kInk, kInk}).shouldRepaint(ProgressRingPainter{0.5, kInk, kInk}));
}
