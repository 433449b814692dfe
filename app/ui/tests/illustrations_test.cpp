/*
 * Checks the painted illustrations (a page being read, a scanner, a portrait) together with the
 * blur and path helpers and the view that runs their clock. The painters are plain values made
 * from a time, colours and an animate flag, so a test can render any moment without waiting. Where
 * the logic is exposed as a function, such as the reading frame, the pulse state or the sketch
 * phase, its numbers are checked directly, and rendered pixels are then sampled at points worked
 * out from the geometry. With animate off a painter must give the same picture for any time.
 */
#include "UiTestSupport.h"
#include "ui/motion/Illustrations.h"
#include "ui/motion/PaintEffects.h"
#include "ui/theme/Motion.h"

#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>

using namespace tolvane;
using namespace tolvane::ui;
using namespace tolvane::ui::testing;

namespace {

const QColor kInk(0x05, 0x5D, 0x55);
const QColor kPrimary(0x06, 0x67, 0x5F);
const QColor kSecondary(0x08, 0x81, 0x77);


// Rounds to the nearest pixel; the point has to lie inside the image.
int alphaAt(const QImage& image, QPointF at) { return qAlpha(image.pixel(at.toPoint())); }

// The pulses are a shared, constant list, and null stands for no pulses. Tests pass the same
// pointer again when the list is meant to count as unchanged.
ScannerBackdropPainter scanner(double t, bool animate, std::shared_ptr<const QList<ScanPulse>> pulses = nullptr) {
  return ScannerBackdropPainter{t, std::move(pulses), kPrimary, kSecondary, animate};
}

// Holds the override for one scope. The destructor resets it on every way out, also when a failed
// ASSERT returns early, so the setting does not leak into the next test.
struct ReduceMotion {
  explicit ReduceMotion(bool on) { setReduceMotionOverride(on); }
  ~ReduceMotion() { setReduceMotionOverride(false); }
};

}  // namespace

// --- blur and path cutting ---------------------------------------------------------

TEST(PaintEffectsTest, GaussianBlurSpreadsAPointAsTheBellCurve) {
  QImage dot(41, 41, QImage::Format_ARGB32_Premultiplied);
  dot.fill(Qt::transparent);
  dot.setPixel(20, 20, qRgba(255, 255, 255, 255));
  const double sigma = 2;
  const QImage blurred = gaussianBlur(dot, sigma);
  for (const int d : {0, 1, 2, 3, 5}) {
    // The value of the two-dimensional bell curve at distance d. With sigma 2 the centre gets 255
    // / (8π), about 10, and at distance 5 less than 1 is left, so the 1.5 allowed covers rounding
    // to whole alpha steps.
    const double g = std::exp(-(d * d) / (2 * sigma * sigma)) / (2 * M_PI * sigma * sigma);
    EXPECT_NEAR(qAlpha(blurred.pixel(20 + d, 20)), 255 * g, 1.5) << d;
    EXPECT_EQ(blurred.pixel(20 + d, 20), blurred.pixel(20, 20 - d)) << d;  // the same both ways
  }
  EXPECT_EQ(qAlpha(blurred.pixel(20 + 8, 20)), 0);  // beyond 3σ
  // A sigma of zero returns the image as it was.
  EXPECT_EQ(gaussianBlur(dot, 0), dot);

  // A block keeps its mass.
  QImage block(41, 41, QImage::Format_ARGB32_Premultiplied);
  block.fill(Qt::transparent);
  {
    QPainter p(&block);
    p.fillRect(18, 18, 5, 5, Qt::black);
  }
  const QImage spread = gaussianBlur(block, sigma);
  long total = 0;
  for (int y = 0; y < 41; ++y)
    for (int x = 0; x < 41; ++x) total += qAlpha(spread.pixel(x, y));
  // The 5 × 5 opaque block holds 25 × 255 = 6375, with 2 % allowed for rounding. It stands 18 px
  // from every edge and the blur reaches 6 px, so nothing is lost over the border.
  EXPECT_NEAR(double(total), 25 * 255, 25 * 255 * 0.02);
}

TEST(PaintEffectsTest, ReducedResolutionBlurMatchesTheFullOne) {
  const QRectF box(30, 30, 40, 20);
  QImage full(100, 80, QImage::Format_ARGB32_Premultiplied);
  full.fill(Qt::transparent);
  {
    QPainter p(&full);
    p.fillRect(box, Qt::black);
  }
  full = gaussianBlur(full, 6);
  QImage layered(100, 80, QImage::Format_ARGB32_Premultiplied);
  layered.fill(Qt::transparent);
  {
    QPainter p(&layered);
    // The callback draws the shape unblurred, and the helper blurs it and paints the result. Its
    // outcome is compared with the direct blur along the row and the column through the box's
    // centre, (50, 40).
    paintBlurred(p, box, 6, [&](QPainter& lp) { lp.fillRect(box, Qt::black); });
  }
  maybeSaveImage(layered, "blur_reduced_resolution");
  for (int x = 0; x < 100; x += 3) EXPECT_NEAR(qAlpha(layered.pixel(x, 40)), qAlpha(full.pixel(x, 40)), 10) << x;
  for (int y = 0; y < 80; y += 3) EXPECT_NEAR(qAlpha(layered.pixel(50, y)), qAlpha(full.pixel(50, y)), 10) << y;
}

TEST(PaintEffectsTest, PathPrefixWalksContoursFromTheirStarts) {
  QPainterPath path;
  path.addRect(0, 0, 100, 50);  // 300 around, from the top left, clockwise
  path.addRect(200, 0, 10, 10);
  // The first contour is 300 long and the second 4 × 10 = 40.
  EXPECT_DOUBLE_EQ(pathLength(path), 340);

  // A prefix of length zero has no end point, so callers must test for one before using it.
  EXPECT_FALSE(pathPrefix(path, 0).end);
  const PathPrefix half = pathPrefix(path, 150);
  ASSERT_EQ(half.polylines.size(), 1);
  // 150 is the top side of 100 and the right side of 50, which ends in the bottom right corner.
  EXPECT_EQ(*half.end, QPointF(100, 50));
  const PathPrefix intoSecond = pathPrefix(path, 320);
  ASSERT_EQ(intoSecond.polylines.size(), 2);
  EXPECT_EQ(intoSecond.polylines[0].front(), intoSecond.polylines[0].back());  // the first one closed
  // 320 leaves 20 for the second contour: 10 along its top and 10 down its right side.
  EXPECT_EQ(*intoSecond.end, QPointF(210, 10));
  // A length beyond the whole path gives the whole path.
  EXPECT_EQ(pathPrefix(path, 1000).polylines.size(), 2);
}

// --- page being read ----------------------------------------------------------------

TEST(DocumentReadingPainterTest, StillFrameShowsEveryRowReadAndNoScanLine) {
  const QSize size(300, 400);
  const DocumentReadingFrame f = documentReadingFrame(QSizeF(size), 1.0, false);
  EXPECT_EQ(f.read, QList<bool>(8, true));
  // Rows 0 and 4 are unchecked like 3 and 6, but the box samples below leave them out.
  EXPECT_EQ(f.checked, (QList<bool>{false, true, true, false, false, true, false, true}));
  EXPECT_FALSE(f.scanLine);
  EXPECT_NEAR(f.page.height(), 368, 1e-9);
  // The page keeps its sides at 1 to 1.41, so a height of 368 gives a width of 261, which fits
  // into the 300 available.
  EXPECT_NEAR(f.page.width(), 368 / 1.41, 1e-9);

  const QImage still = renderPainter(DocumentReadingPainter{1.0, kInk, false}, size, "reading_still");
  // Any time gives the same still frame.
  EXPECT_EQ(still, renderPainter(DocumentReadingPainter{7.7, kInk, false}, size));
  // A point inside the row's check box, near its top left. The box is one unit high and centred on
  // the row, so half a unit up from the row's middle is its top edge. A checked box is nearly
  // opaque there and an empty one shows little more than the page.
  auto boxPoint = [&](int row) {
    const double cy = f.page.top() + f.margin + (row + 0.5) * f.rowHeight;
    return QPointF(f.page.left() + f.margin + 0.3 * f.unit, cy - f.unit / 2 + 0.25 * f.unit);
  };
  for (const int row : {1, 2, 5, 7}) EXPECT_GT(alphaAt(still, boxPoint(row)), 220) << row;
  for (const int row : {3, 6}) EXPECT_LT(alphaAt(still, boxPoint(row)), 40) << row;

  // Half height: between rows 3 and 4, only the page's fill in the still
  // frame, the scan line when animating half-way through the cycle.
  const QPointF middle(f.page.center().x(), f.page.top() + f.page.height() / 2);
  EXPECT_LT(alphaAt(still, middle), 40);
  // One cycle takes 3.2 s, so 1.6 puts the scan line at half height, over the point that was
  // nearly clear in the still frame.
  const QImage moving = renderPainter(DocumentReadingPainter{1.6, kInk, true}, size, "reading_half");
  EXPECT_GT(alphaAt(moving, middle), 240);
}

TEST(DocumentReadingPainterTest, RowsAreReadAsTheLinePasses) {
  const QSizeF size(300, 400);
  // A quarter through the second cycle: two rows read, checked by (k + j) mod 3.
  const DocumentReadingFrame f = documentReadingFrame(size, 3.2 + 0.8, true);
  // A quarter of the way down eight rows is two rows.
  EXPECT_EQ(f.read, (QList<bool>{true, true, false, false, false, false, false, false}));
  // k = 1: row 1 is checked, as (1 + 1) mod 3 ≠ 0.
  EXPECT_EQ(f.checked, (QList<bool>{false, true, false, false, false, false, false, false}));
  // Row 0 is read but stays unchecked, although (1 + 0) mod 3 is not 0 either, so the rule does
  // not reach every row.
  EXPECT_TRUE(f.scanLine);
}

// --- scanner ----------------------------------------------------------------------

TEST(ScannerBackdropPainterTest, StillFrameHasBackgroundDotsAndBracketsWithTheLineAtHalfHeight) {
  const QSize size(600, 400);
  // Half height, but for the scan curve's slight asymmetry.
  EXPECT_NEAR(scannerLineY(400, 0, false), 200, 1.5);
  EXPECT_NEAR(scannerLineY(400, 3.9, false), 200, 1.5);
  const QImage still = renderPainter(scanner(0, false), size, "scanner_still");
  EXPECT_EQ(still, renderPainter(scanner(4.4, false), size));

  // Background: primary at 0.42 in the middle.
  const QColor middle = still.pixelColor(300, 198);
  // 0.42 × 255 is 107.
  EXPECT_NEAR(middle.alpha(), 107, 3);
  EXPECT_LE(colorDistance(middle, kPrimary), 6);
  // Dots near the line are brighter than far from it.
  const QColor background = still.pixelColor(286, 209);
  // Each dot is measured against a point 11 px beside it at the same height, in colour and in
  // alpha, so a background that differs from place to place does not count as brightness of the
  // dot.
  const int nearDot = colorDistance(still.pixelColor(297, 209), background) + std::abs(still.pixelColor(297, 209).alpha() - background.alpha());
  const QColor far = still.pixelColor(297, 11);
  const QColor farBackground = still.pixelColor(286, 11);
  const int farDot = colorDistance(far, farBackground) + std::abs(far.alpha() - farBackground.alpha());
  EXPECT_GT(nearDot, farDot + 40);
  // The brackets: white at 0.8 along the top left arm.
  EXPECT_GT(qAlpha(still.pixel(18, 40)), 220);
  EXPECT_LT(colorDistance(still.pixelColor(18, 40), Qt::white), 120);
  EXPECT_GT(qAlpha(still.pixel(581, 360)), 220);

  // No line: the animated frame at the same moment has one.
  const QImage moving = renderPainter(scanner(1.3, true), size, "scanner_moving");
  // The animated pixel has to be nearer to white by more than 150, so a slight change of shade
  // does not pass for a line.
  EXPECT_LT(colorDistance(moving.pixelColor(300, 200), Qt::white) + 150, colorDistance(still.pixelColor(300, 200), Qt::white));
}

TEST(ScannerBackdropPainterTest, PulsesDrawOnlyWithinTheirLifetime) {
  const QSize size(600, 400);
  const double t = 5;
  // The picture without a pulse list, against which the others are compared; an empty list must
  // give the same.
  const QImage none = renderPainter(scanner(t, true), size);
  auto list = [](QList<ScanPulse> pulses) { return std::make_shared<const QList<ScanPulse>>(std::move(pulses)); };
  const QRectF area(0.1, 0.1, 0.3, 0.2);
  EXPECT_EQ(renderPainter(scanner(t, true, list({})), size), none);
  EXPECT_EQ(renderPainter(scanner(t, true, list({{area, t + 0.5}})), size), none);  // in the future
  EXPECT_EQ(renderPainter(scanner(t, true, list({{area, t - 1.6}})), size), none);  // older than 1.5 s
  const QImage active = renderPainter(scanner(t, true, list({{area, t - 0.5}})), size, "scanner_pulse");
  EXPECT_NE(active, none);
  // The area is given in fractions of the picture: on 600 × 400 it spans x 60 to 240 and y 40 to
  // 120, so this pixel lies inside it.
  EXPECT_NE(active.pixel(150, 60), none.pixel(150, 60));
  // Still frames draw no pulses at all.
  EXPECT_EQ(renderPainter(scanner(t, false, list({{area, 1.0}})), size), renderPainter(scanner(t, false), size));

  struct Age {
    double u;
    bool visible;
    double intensity;
  };
  // A pulse is visible from age 0 to 1.5 s, both ends included. Its intensity rises from 0 to 1 by
  // 0.5 s, is back at a half at 1.15 s and reaches 0 at 1.5 s.
  for (const Age a : {Age{-0.01, false, 0}, Age{0, true, 0}, Age{0.5, true, 1}, Age{1.15, true, 0.5},
                      Age{1.5, true, 0}, Age{1.51, false, 0}}) {
    const ScanPulseState s = scanPulseState(a.u);
    EXPECT_EQ(s.visible, a.visible) << a.u;
    EXPECT_NEAR(s.intensity, a.intensity, 0.01) << a.u;
  }
  EXPECT_LE(scanPulseState(0.2).grow, 1.05);
}

TEST(ScannerBackdropPainterTest, RepaintsOnFlagPulsesOrColours) {
  auto pulses = std::make_shared<const QList<ScanPulse>>();
  const ScannerBackdropPainter before = scanner(1, true, pulses);
  // A later time alone asks for no repaint.
  EXPECT_FALSE(scanner(2, true, pulses).shouldRepaint(before));
  EXPECT_TRUE(scanner(1, false, pulses).shouldRepaint(before));
  // The new list is as empty as the old one, so it is the pointer that is compared and not the
  // content. A changed set of pulses therefore has to come as a new list.
  EXPECT_TRUE(scanner(1, true, std::make_shared<const QList<ScanPulse>>()).shouldRepaint(before));
  ScannerBackdropPainter other = before;
  other.secondary = Qt::red;
  EXPECT_TRUE(other.shouldRepaint(before));
}

// --- portrait ----------------------------------------------------------------------

TEST(AvatarSketchPainterTest, PhasesOfTheCycle) {
  struct Case {
    double t;
    bool animate;
    double outline, fill;
  };
  // Without animation both parts are whole at any time. In the 3.6 s cycle the outline comes
  // first, the fill follows and is half there at 2.2 s, and both are whole at 2.6 s. Shortly
  // before the end the fill is back at a half while the outline still stands, and at 3.6 s both
  // start again from 0.
  for (const Case c : {Case{0, false, 1, 1}, Case{123, false, 1, 1}, Case{2.6, true, 1, 1}, Case{0, true, 0, 0},
                       Case{0.9, true, 0.52, 0}, Case{2.2, true, 1, 0.5}, Case{3.6, true, 0, 0},
                       Case{3.6 - 0.225, true, 1, 0.5}}) {
    const AvatarSketchPhase p = avatarSketchPhase(c.t, c.animate);
    EXPECT_NEAR(p.outline, c.outline, 0.03) << c.t;
    EXPECT_NEAR(p.fill, c.fill, 0.01) << c.t;
  }
}

TEST(AvatarSketchPainterTest, StillFrameIsTheWholePortraitWithoutSparkles) {
  const QSize size(240, 300);
  const QImage still = renderPainter(AvatarSketchPainter{0, kInk, false}, size, "avatar_still");
  // Without sparkles or shine the still frame does not depend on the time.
  EXPECT_EQ(still, renderPainter(AvatarSketchPainter{1.7, kInk, false}, size));
  // Outline and fill are whole at 2.6 s too, so the difference comes from what only the animated
  // frame adds.
  EXPECT_NE(still, renderPainter(AvatarSketchPainter{2.6, kInk, true}, size));
  // The head's centre is at 0.36 × 300 = 108 and its radius is 0.2124 × 240, about 51, so the
  // outline's top lies near y = 57.
  const QPointF headTop(120, 0.36 * 300 - 0.2124 * 240);
  const QPointF headCentre(120, 108);
  EXPECT_GT(alphaAt(still, headTop), 200);
  EXPECT_GT(alphaAt(still, headCentre), 70);  // card and full fill

  // At 3.6 s the outline starts again from nothing.
  const QImage restart = renderPainter(AvatarSketchPainter{3.6, kInk, true}, size, "avatar_restart");
  EXPECT_LT(alphaAt(restart, headTop), 40);
  EXPECT_LT(alphaAt(restart, headCentre), 40);
  // Half-way through the drawing the head is done before the shoulders.
  const QImage drawing = renderPainter(AvatarSketchPainter{0.9, kInk, true}, size, "avatar_drawing");
  EXPECT_GT(alphaAt(drawing, headTop), 200);
  // A point low at the right edge, on the shoulders, which the outline has not reached at 0.9 s.
  EXPECT_LT(alphaAt(drawing, QPointF(0.94 * 240 - 3, 0.97 * 300)), 60);
}

// --- the clock ----------------------------------------------------------------------

TEST(IllustrationViewTest, TicksOnlyWhileVisibleAndNeverUnderReduceMotion) {
  {
    // The block ends the override before the second view is made, which has to animate.
    ReduceMotion on(true);
    std::unique_ptr<IllustrationView> view(IllustrationView::documentReading(kInk));
    view->resize(200, 200);
    view->show();
    EXPECT_FALSE(view->animates());
    EXPECT_FALSE(view->frameTimerActive());
  }
  std::unique_ptr<IllustrationView> view(IllustrationView::avatarSketch(kInk));
  qint64 now = 1000;
  // The clock counts in milliseconds and is set before show(), because the time runs from the
  // first appearance: 1000 is zero, and 2500 more gives 2.5 s.
  view->setClock([&] { return now; });
  view->resize(200, 200);
  view->show();
  EXPECT_TRUE(view->animates());
  EXPECT_TRUE(view->frameTimerActive());
  now += 2500;
  EXPECT_DOUBLE_EQ(view->seconds(), 2.5);
  view->hide();
  // Hiding stops the frame timer but keeps the starting time, so showing the view again goes on at
  // 2.5 s and does not begin anew.
  EXPECT_FALSE(view->frameTimerActive());
  view->show();
  EXPECT_TRUE(view->frameTimerActive());
  EXPECT_DOUBLE_EQ(view->seconds(), 2.5);  // counted from the first appearance
}
