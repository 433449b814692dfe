// The figure painter by its pixels: the neutral figure at 64 and 128 px at
// named design points, the eye and mouth variants, decorations that must stay
// within their slots, and the massage scene. Set TOLVANE_SAVE_TEST_IMAGES=1 to
// find the renderings under <build>/app/ui/test-images/figure-*.png.

#include "UiTestSupport.h"
#include "help/figure/TolFigurePainter.h"

#include <QTransform>
#include <gtest/gtest.h>

#include <cmath>

namespace tolvane::help {
namespace {

using ::tolvane::ui::testing::colorDistance;
using ::tolvane::ui::testing::renderPainter;

const QColor kFill(0x06, 0x67, 0x5F);
const QColor kOutline(0x08, 0x81, 0x77);

// Only a named rendering gets the figure- prefix; without a name an empty string is passed on. The
// image is square, so its design factor is side / 64.
QImage render(const TolFigurePainter& painter, int side, const QString& name = {}) {
  return renderPainter(painter, QSize(side, side), name.isEmpty() ? QString() : QStringLiteral("figure-") + name);
}
// The pixel under a design point at factor side / 64.
QColor at(const QImage& image, QPointF design, double s = -1) {
  // A negative factor means it is taken from the shorter side. Rounding down picks the pixel that
  // contains the point: at 128 px the factor is 2, and (24, 32.5) reads pixel (48, 65).
  if (s < 0) s = std::min(image.width(), image.height()) / 64.0;
  return image.pixelColor(int(std::floor(design.x() * s)), int(std::floor(design.y() * s)));
}
// The alpha bound keeps half-transparent pixels from matching, even where their colour is right;
// translucent parts have to be compared in another way.
bool near(const QColor& a, const QColor& b) { return a.alpha() > 240 && colorDistance(a, b) < 24; }
// Exactly zero, so even a faint antialiased edge counts as something drawn.
bool clear(const QColor& c) { return c.alpha() == 0; }

// Sets just the two body colours and the pose. Everything else keeps the painter's defaults, so a
// test that needs the dot, a blink or a massage turns it on itself.
TolFigurePainter figure(const TolPose& pose = {}) {
  TolFigurePainter p;
  p.fillColor = kFill;
  p.outlineColor = kOutline;
  p.pose = pose;
  return p;
}

// Design points of the neutral figure.
const QPointF kBody(32, 25), kLeftEyeTop(24, 32.5), kLeftPupil(24, 39), kRightPupil(40, 39), kMouth(32, 50),
    kBase(32, 61), kOutside(60, 60), kCorner(1, 1);

TEST(FigurePainter, NeutralFigureAtBothSizes) {
  TolFigurePainter p = figure();
  p.showDot = true;
  // The same design points are read at factors 1 and 2, which shows that the parts scale together
  // instead of keeping pixel sizes.
  for (int side : {64, 128}) {
    const QImage img = render(p, side, QStringLiteral("neutral-%1").arg(side));
    SCOPED_TRACE(side);
    EXPECT_TRUE(near(at(img, kBody), kFill));
    EXPECT_TRUE(near(at(img, kLeftEyeTop), tolColours::white));
    EXPECT_TRUE(near(at(img, kLeftPupil), tolColours::pupil));
    EXPECT_TRUE(near(at(img, kRightPupil), tolColours::pupil));
    EXPECT_TRUE(near(at(img, kMouth), tolColours::white));
    EXPECT_TRUE(near(at(img, kBase), kOutline));
    EXPECT_TRUE(near(at(img, QPointF(52, 12)), tolColours::dot));
    EXPECT_TRUE(near(at(img, QPointF(58.3, 12)), tolColours::white));  // the rim
    EXPECT_TRUE(clear(at(img, kOutside)));
    EXPECT_TRUE(clear(at(img, kCorner)));
  }
}

TEST(FigurePainter, WideAreaDrawsInItsLeftSquare) {
  const QImage img = renderPainter(figure(), QSize(96, 64));
  // A 96 × 64 area still has factor 1. If the figure were centred it would shift by 16 px, and the
  // pupil would not be found at (24, 39).
  EXPECT_TRUE(near(at(img, kBody, 1), kFill));
  EXPECT_TRUE(near(at(img, kLeftPupil, 1), tolColours::pupil));
  // Each column right of the square is checked, but only every third row, which is enough to catch
  // a part that spills over.
  for (int x = 64; x < 96; ++x)
    for (int y = 0; y < 64; y += 3) ASSERT_TRUE(clear(img.pixelColor(x, y))) << x << "," << y;
}

TEST(FigurePainter, BlinkAndWinkShutTheRightEyes) {
  // Blink acts on both eyes, wink on the right one alone. At 0.55 the lids already cover the upper
  // white at y 32.5 but leave the pupil; from 0.6 the pupil is gone as well. A blink of -1 must
  // look like 0.
  struct Case {
    double blink, wink;
    bool leftPupil, rightPupil, leftWhiteTop;
  } cases[] = {{0, 0, true, true, true},     {1, 0, false, false, false}, {0.6, 0, false, false, false},
               {0.55, 0, true, true, false}, {0, 1, true, false, true},   {-1, 0, true, true, true}};
  for (const Case& c : cases) {
    TolFigurePainter p = figure();
    p.blink = c.blink;
    p.wink = c.wink;
    const QImage img = render(p, 128);
    SCOPED_TRACE(::testing::Message() << c.blink << " " << c.wink);
    EXPECT_EQ(near(at(img, kLeftPupil), tolColours::pupil), c.leftPupil);
    EXPECT_EQ(near(at(img, kRightPupil), tolColours::pupil), c.rightPupil);
    EXPECT_EQ(near(at(img, kLeftEyeTop), tolColours::white), c.leftWhiteTop);
  }
  // A fully shut eye leaves a 12 × 1.4 sliver on its centre line.
  TolFigurePainter shut = figure();
  shut.blink = 1;
  const QImage img = render(shut, 128, QStringLiteral("blink"));
  // At factor 2 these two points lie in pixel rows 75 and 78: the first is inside the sliver, the
  // second is already below it, where the body shows.
  EXPECT_TRUE(near(at(img, QPointF(24, 37.8)), tolColours::white));
  EXPECT_TRUE(near(at(img, QPointF(24, 39.2)), kFill));
}

TEST(FigurePainter, EyeAndMouthPrecedence) {
  TolPose happyClosed;
  // With both flags set the picture must equal the one for happy eyes alone, so happy eyes win
  // over closed ones.
  happyClosed.happyEyes = happyClosed.closedEyes = true;
  TolPose happy;
  happy.happyEyes = true;
  EXPECT_EQ(render(figure(happyClosed), 64), render(figure(happy), 64));

  TolPose happyFrown = happy;
  happyFrown.frown = true;
  TolPose frown;
  frown.frown = true;
  // Only the rows 46 to 55 around the mouth are compared, because the eyes of the two figures
  // differ. Within them the frown must replace the mouth that happy eyes bring.
  const QImage a = render(figure(happyFrown), 64).copy(0, 46, 64, 10);
  const QImage b = render(figure(frown), 64).copy(0, 46, 64, 10);
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) ASSERT_EQ(a.pixel(x, y), b.pixel(x, y)) << x << "," << y + 46;
  // Makes sure the comparison above means something: without the frown the same strip looks
  // different.
  EXPECT_NE(a, render(figure(happy), 64).copy(0, 46, 64, 10));

  TolPose yawnFull, yawnOver;
  yawnFull.yawnMouth = 1.0;
  // Two rules in one picture: a yawn beyond 1 is drawn as 1, and it takes precedence over both the
  // open mouth and the frown.
  yawnOver.yawnMouth = 1.5;
  yawnOver.openMouth = yawnOver.frown = true;
  EXPECT_EQ(render(figure(yawnFull), 64), render(figure(yawnOver), 64));
  EXPECT_TRUE(near(at(render(figure(yawnFull), 128), QPointF(32, 45)), tolColours::white));

  TolFigurePainter quiet = figure(), loud = figure();
  // The point at y 47 is body colour while the mouth is quiet and white at full talk, so it is the
  // mouth's opening that is seen here, not its resting line.
  loud.talk = 1;
  EXPECT_TRUE(near(at(render(quiet, 128), QPointF(32, 47)), kFill));
  EXPECT_TRUE(near(at(render(loud, 128), QPointF(32, 47)), tolColours::white));
  EXPECT_TRUE(near(at(render(loud, 128), QPointF(32, 53.5)), tolColours::white));
}

TEST(FigurePainter, ListsDrawOnlyTheirSlots) {
  TolPose six, seven;
  // Six pieces fill all the confetti slots; a seventh must leave the picture unchanged instead of
  // being drawn somewhere or read past the slots.
  for (int i = 0; i < 6; ++i) six.confetti << TolConfettiPiece{0, 1, 30};
  seven = six;
  seven.confetti << TolConfettiPiece{0, 1, 30};
  EXPECT_EQ(render(figure(six), 64, QStringLiteral("confetti")), render(figure(seven), 64));
  TolPose slotOne;
  // A single piece goes to the first slot and takes the first confetti colour, so position and
  // colour both follow the index in the list.
  slotOne.confetti << TolConfettiPiece{0, 1, 0};
  EXPECT_TRUE(near(at(render(figure(slotOne), 128), QPointF(16, 13.5)), tolColours::confetti[0]));

  TolPose two, three;
  // Notes have two slots, and a third entry is ignored in the same way.
  two.notes = {{0, 1}, {0, 1}};
  three.notes = {{0, 1}, {0, 1}, {0, 1}};
  EXPECT_EQ(render(figure(two), 64), render(figure(three), 64));

  // Ten check badges lowered onto the canvas, 3 units apart (disc centres
  // at y 22 .. 49): the first and the last both show.
  TolPose many;
  // Unlike confetti and notes, badges are not cut off at a few slots. Entry i is lowered by 30 +
  // 3i, so the last of the ten sits at 57. The two points sampled lie 8.5 units above the first
  // centre and 8.5 below the last, at the outer ends of the stack.
  for (int i = 0; i < 10; ++i) many.badges << TolBadgePose{TolBadgeKind::check, 1, 30.0 + 3 * i, 1};
  const QImage badges = render(figure(many), 128, QStringLiteral("badges"));
  EXPECT_TRUE(near(at(badges, QPointF(32, 13.5)), tolColours::badgeGreen));
  EXPECT_TRUE(near(at(badges, QPointF(32, 57.5)), tolColours::badgeGreen));
}

TEST(FigurePainter, HalfTransparentHandKeepsItsOutline) {
  TolPose pose;
  pose.leftHand = TolHandPose{0, 0, 0, 0.5};
  const QImage img = render(figure(pose), 64, QStringLiteral("hand"));
  const QColor fill = at(img, QPointF(18, 62));
  // Opacity 0.5 of 255 is about 128, which also shows that nothing opaque lies behind the hand at
  // this point.
  EXPECT_NEAR(fill.alpha(), 128, 3);
  // The colour is rebuilt without its alpha, since near() would reject a pixel at alpha 128
  // whatever its colour.
  EXPECT_LT(colorDistance(QColor(fill.red(), fill.green(), fill.blue()), kFill), 12);
  // The hand's opacity applies to its fill alone: the outline must still pass the alpha bound of
  // 240.
  EXPECT_TRUE(near(at(img, QPointF(12.5, 62)), kOutline));
  // Opacity 0: not drawn at all, not even the outline.
  pose.leftHand->opacity = 0;
  EXPECT_TRUE(clear(at(render(figure(pose), 64), QPointF(12.5, 62))));
}

TEST(FigurePainter, DotStaysWhenThePoseMovesAndWithAMassage) {
  TolPose moved;
  // Shifts, tilt and swing all act on the figure, yet the dot is expected at the same (52, 12) as
  // on the neutral one.
  moved.offsetX = 10;
  moved.offsetY = 8;
  moved.tiltAngle = 0.4;
  moved.swingAngle = -0.3;
  moved.confetti << TolConfettiPiece{0, 1, 0};
  TolFigurePainter p = figure(moved);
  p.showDot = true;
  const QImage posed = render(p, 64);
  EXPECT_TRUE(near(at(posed, QPointF(52, 12)), tolColours::dot));
  p.massage = TolMassageScene{TolMassageStyle::knead, true, 0.5};
  // The pose is reset before the confetti is added, so that the piece would land on its usual
  // point (16, 13.5) if it were drawn. With the old shift and tilt, not finding it there would
  // prove nothing.
  p.pose = TolPose{};
  p.pose.confetti << TolConfettiPiece{0, 1, 0};
  const QImage massage = render(p, 128, QStringLiteral("massage-dot"));
  EXPECT_TRUE(near(at(massage, QPointF(52, 12)), tolColours::dot));
  EXPECT_FALSE(near(at(massage, QPointF(16, 13.5)), tolColours::confetti[0]));  // the pose is not drawn
}

// True when some pixel of the design rectangle shows `colour`.
bool shows(const QImage& image, QRectF design, const QColor& colour) {
  // Taken from the width, so the helper fits square renderings only.
  const double s = image.width() / 64.0;
  // One matching pixel is enough, so the rectangle has to be tight enough to leave out other parts
  // of the same colour. A 1 × 1 unit square at 128 px covers 2 × 2 pixels.
  for (int y = int(design.top() * s); y < int(design.bottom() * s); ++y)
    for (int x = int(design.left() * s); x < int(design.right() * s); ++x)
      if (x >= 0 && y >= 0 && x < image.width() && y < image.height() && near(image.pixelColor(x, y), colour)) return true;
  return false;
}

TEST(FigurePainter, DecorationsShowTheirColoursInTheirPlaces) {
  // Badges lowered by 30 units onto the canvas; the rest where they belong.
  auto badge = [](TolBadgeKind kind) {
    // Lowering by 30 units brings a badge that normally sits above the head to where its details
    // can be sampled.
    TolPose p;
    p.badges = {TolBadgePose{kind, 1, 30, 1}};
    return p;
  };
  TolPose tear, heart, zs, puff, notes, blush;
  tear.tear = TolFloat{0, 1};
  heart.heartOpacity = 1;
  zs.sleepZs = TolFloat{20, 1};
  puff.sighPuff = TolPuff{0, 0, 1, 1};
  notes.notes = {{20, 1}};
  blush.blush = true;
  TolFigurePainter light = figure(notes);
  light.fillColor = QColor(0xF0, 0xE0, 0x20);  // the note is drawn in the fill colour: make it stand out
  // Rectangles are in design units and are searched, not sampled at one point, because thin shapes
  // such as letters and rays do not reliably cover a given pixel.
  struct Case {
    const char* name;
    TolFigurePainter painter;
    QRectF where;
    QColor colour;
  } cases[] = {
      {"exclamation", figure(badge(TolBadgeKind::exclamation)), {52, 24, 6, 12}, tolColours::badgeRed},
      {"question", figure(badge(TolBadgeKind::question)), {50, 24, 10, 12}, tolColours::badgeGrey},
      {"bulb glass", figure(badge(TolBadgeKind::bulb)), {30, 18, 4, 4}, tolColours::bulbYellow},
      {"bulb base", figure(badge(TolBadgeKind::bulb)), {30, 26.5, 4, 3}, tolColours::bulbBase},
      {"bulb ray", figure(badge(TolBadgeKind::bulb)), {31, 6.5, 2, 2.5}, tolColours::bulbYellow},
      {"wifi slash", figure(badge(TolBadgeKind::wifi)), {31.5, 21.5, 1, 1}, tolColours::badgeRed},
      {"wifi dot", figure(badge(TolBadgeKind::wifi)), {31.5, 27.5, 1, 1}, tolColours::badgeGrey},
      {"check tick", figure(badge(TolBadgeKind::check)), {30.5, 25.5, 1, 1}, tolColours::white},
      {"tear", figure(tear), {44, 47, 2, 2}, tolColours::tear},
      {"heart", figure(heart), {46, 10, 4, 4}, tolColours::heart},
      {"sleep letters", figure(zs), {53, 12, 8, 8}, tolColours::badgeGrey},
      {"breath puff", figure(puff), {23, 53, 2, 2}, tolColours::puff},
      {"music note", light, {48, 20, 8, 10}, QColor(0xF0, 0xE0, 0x20)},
  };
  for (const Case& c : cases) {
    const QImage img = render(c.painter, 128, QStringLiteral("decoration-%1").arg(QString::fromUtf8(c.name).replace(' ', '-')));
    EXPECT_TRUE(shows(img, c.where, c.colour)) << c.name;
  }
  // Cheeks: the cheek colour at alpha 0.7 over the body.
  const QColor cheek = at(render(figure(blush), 128), QPointF(17, 46));
  // Ordinary alpha blending, worked out per channel: for this fill the expected cheek is (180,
  // 131, 143), for example red 255 × 0.7 + 6 × 0.3 = 180.3.
  const auto mix = [](int over, int under) { return int(std::lround(over * 0.7 + under * 0.3)); };
  EXPECT_LT(colorDistance(cheek, QColor(mix(0xFF, kFill.red()), mix(0x8F, kFill.green()), mix(0xA3, kFill.blue()))), 12);
}

// The massage scene's body points: rotated 8° about (32, 62).
QPointF tilted(QPointF design, bool rightSide = true) {
  // QTransform applies the last call first: a point is turned about (32, 62) and only then, for
  // the left side, mirrored to 64 - x. For example (41, 32) goes to about (45.1, 33.5), and to x
  // 18.9 on the left. Swapping the calls would turn the left side the wrong way.
  QTransform t;
  if (!rightSide) t.translate(64, 0).scale(-1, 1);
  t.translate(32, 62).rotate(8).translate(-32, -62);
  return t.map(design);
}

TEST(FigureMassage, EyeOpensAtTheEndsAndMirrorsForTheLeftSide) {
  // The eye is open at both ends of the massage and shut in the middle, and the side must make no
  // difference to that.
  struct Case {
    double progress;
    bool rightSide, open;
  } cases[] = {{0, true, true}, {1, true, true}, {0.5, true, false}, {0, false, true}, {0.5, false, false}};
  for (const Case& c : cases) {
    TolFigurePainter p = figure();
    p.massage = TolMassageScene{TolMassageStyle::stroke, c.rightSide, c.progress};
    const QImage img = render(p, 128, QStringLiteral("massage-%1-%2").arg(c.progress).arg(c.rightSide));
    SCOPED_TRACE(::testing::Message() << c.progress << " " << c.rightSide);
    // Stroke tilts the body by at most 5° more; the pupil point is sampled
    // with the scene's own tilt at progress 0 and 1 (−3°), the white top above it.
    EXPECT_EQ(near(at(img, tilted(QPointF(41, 32), c.rightSide)), tolColours::white), c.open);
    // A shut eye has no pupil to look for, so this point is checked only when the eye is open.
    if (c.open) {
      EXPECT_TRUE(near(at(img, tilted(QPointF(44, 39.5), c.rightSide)), tolColours::massagePupil));
    }
  }
}

TEST(FigureMassage, FramesAtTheirEndsAndStyles) {
  const TolMassageFrame stroke = massageFrame({TolMassageStyle::stroke, true, 1.0});
  EXPECT_DOUBLE_EQ(stroke.handShiftX, -6);
  // The tilt is given in radians, so the expected -3° is converted.
  EXPECT_NEAR(stroke.bodyTilt, -3 * M_PI / 180, 1e-12);
  EXPECT_FALSE(stroke.eyeShut);
  EXPECT_TRUE(stroke.rings.isEmpty());
  const TolMassageFrame tap = massageFrame({TolMassageStyle::tap, true, 7.0});  // clamped
  EXPECT_DOUBLE_EQ(tap.farHandDy, -6);
  EXPECT_DOUBLE_EQ(tap.nearHandDy, 2);
  EXPECT_TRUE(tap.rings.isEmpty());
  const TolMassageFrame kneadEnd = massageFrame({TolMassageStyle::knead, true, 1.0});
  // At its end the kneading is back at rest: hands at their natural size and height and the ring
  // faded out, so that stopping there causes no jump.
  EXPECT_EQ(kneadEnd.farHandScale, QPointF(1, 1));
  EXPECT_EQ(kneadEnd.nearHandDy, 0);
  EXPECT_EQ(kneadEnd.rings.value(0).opacity, 0);
  // The knead ring runs twice per cycle: phase 0.18 and 0.68 of the cycle
  // (progress / 2 reps) give the same ring.
  EXPECT_EQ(massageFrame({TolMassageStyle::knead, true, 0.09}).rings,
            massageFrame({TolMassageStyle::knead, true, 0.34}).rings);
  // Halfway is also where the first of the two repetitions gives way to the second, and the eye
  // stays shut across it. At 0.06 it has not closed yet.
  EXPECT_TRUE(massageFrame({TolMassageStyle::knead, true, 0.5}).eyeShut);
  EXPECT_FALSE(massageFrame({TolMassageStyle::knead, true, 0.06}).eyeShut);
  // Thumb: third of three repetitions at its press.
  const TolMassageFrame thumb = massageFrame({TolMassageStyle::thumb, true, (2 + 0.5) / 3});
  // (2 + 0.5) / 3 is about 0.833, the middle of the last repetition. There the near hand is
  // pressed 7 units down and the body squashed to 0.92 of its height, while the far hand is left
  // out altogether.
  EXPECT_FALSE(thumb.farHandVisible);
  EXPECT_NEAR(thumb.nearHandDy, 7, 1e-9);
  EXPECT_NEAR(thumb.bodySquash, 0.92, 1e-9);
}

TEST(FigureMassage, ThumbDrawsOnlyTheNearHand) {
  TolFigurePainter p = figure();
  p.massage = TolMassageScene{TolMassageStyle::knead, true, 0};
  const QPointF farHand(60, 56);
  // The far hand is painted in the fill colour at 88 % of each channel, here about (5, 91, 84).
  const QColor darker = QColor::fromRgbF(kFill.redF() * 0.88f, kFill.greenF() * 0.88f, kFill.blueF() * 0.88f);
  EXPECT_TRUE(near(at(render(p, 128, QStringLiteral("massage-knead")), farHand), darker));
  // Only the style changes on the same painter, so the far hand's absence at this point is due to
  // the style alone.
  p.massage->style = TolMassageStyle::thumb;
  const QImage thumb = render(p, 128, QStringLiteral("massage-thumb"));
  EXPECT_TRUE(clear(at(thumb, farHand)));
  EXPECT_TRUE(near(at(thumb, QPointF(62.8, 58)), kOutline));  // the near hand's left rim, inside the canvas
}

}  // namespace
}  // namespace tolvane::help

namespace tolvane::help {
namespace {

TEST(FigureMassage, HandsLieOnTheMassagedSide) {
  // Painted 32 px into a wider image, so that hands beyond the canvas show.
  auto scene = [](bool rightSide) {
    TolFigurePainter p = figure();
    p.massage = TolMassageScene{TolMassageStyle::knead, rightSide, 0};
    QImage image(128, 64, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it must be cleared before the transparent places can
    // be tested.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // Puts the canvas at pixel columns 32 to 95, with a margin of 32 on each side. paint() must
    // keep this shift and must not clip to its 64 × 64 size, or the near hand at x 68 would be
    // missing.
    painter.translate(32, 0);
    p.paint(painter, QSizeF(64, 64));
    // Painting has to be finished before the image is saved and returned.
    painter.end();
    ::tolvane::ui::testing::maybeSaveImage(image, rightSide ? QStringLiteral("figure-massage-wide-right")
                                                            : QStringLiteral("figure-massage-wide-left"));
    return image;
  };
  const QImage right = scene(true);
  const QImage left = scene(false);
  // The near hand's centre: x 68 on the right, 64 − 68 = −4 mirrored.
  EXPECT_TRUE(near(right.pixelColor(32 + 68, 58), kFill));
  EXPECT_TRUE(clear(right.pixelColor(32 - 4, 58)));
  EXPECT_TRUE(near(left.pixelColor(32 - 4, 58), kFill));
  EXPECT_TRUE(clear(left.pixelColor(32 + 68, 58)));
  // Mirrored about x = 32 as a whole (up to the rasteriser's edge rounding).
  const QImage flipped = right.mirrored(true, false);
  int worst = 0;
  QPoint worstAt;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 128; ++x) {
      // Premultiplied values: a faint edge pixel's colour means little.
      const QRgb a = reinterpret_cast<const QRgb*>(left.constScanLine(y))[x];
      const QRgb b = reinterpret_cast<const QRgb*>(flipped.constScanLine(y))[x];
      const int d = std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) +
                    std::abs(qAlpha(a) - qAlpha(b));
      // Keeps only the largest difference and its place, so a failure prints one pixel to look at.
      // The limit of 64 applies to the sum of all four channels, whose maximum is 1020.
      if (d > worst) {
        worst = d;
        worstAt = QPoint(x, y);
      }
    }
  EXPECT_LT(worst, 64) << worstAt.x() << "," << worstAt.y();
}

}  // namespace
}  // namespace tolvane::help
