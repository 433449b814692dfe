/*
 * Checks the drawing painters and the pen cursor by rendering them into images and reading single
 * pixels, with probes placed just inside and just outside the expected edges. Layout and size
 * functions are compared with worked numbers first, and the rendered picture then confirms that
 * the painter follows them. The helpers at the top make canvases and test shapes and search areas
 * for ink, and the tests share no other state than constant colours. Where a picture is built with
 * a QPainter, the painter has to end before the pixels are read or the image is drawn elsewhere.
 * Repaint rules and the cursor cache are checked without pixels, through shouldRepaint and pixmap
 * keys.
 */
#include "UiTestSupport.h"
#include "core/Log.h"
#include "ui/drawing/DrawingPainters.h"
#include "ui/drawing/PenCursor.h"
#include "ui/theme/Theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>

using namespace tolvane;
using namespace tolvane::ui;
using namespace tolvane::ui::testing;

namespace {

// The test colours differ clearly from each other in their channels, so a mixed-up colour cannot
// pass within the small tolerances used below.
const QColor kInkBase(0x05, 0x5D, 0x55);
const QColor kRed(0xC3, 0x4A, 0x36);
const QColor kBlue(0x20, 0x40, 0xC0);
const QColor kGreen(0x10, 0xA0, 0x30);

QImage blank(QSize size, const QColor& fill = Qt::transparent) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  // A new QImage has undefined contents, so it must be filled before anything is drawn on it or
  // compared.
  image.fill(fill);
  return image;
}


int alphaAt(const QImage& image, int x, int y) { return qAlpha(image.pixel(x, y)); }
// The colour of a pixel without its premultiplication.
QColor colorAt(const QImage& image, int x, int y) { return image.pixelColor(x, y); }

// The area is cut to the image first, so callers may pass rectangles that reach past the edge. An
// area wholly outside gives false. right() and bottom() of a QRect are the last pixels inside,
// hence the <= in both loops.
bool anyPixel(const QImage& image, const QRect& area, const std::function<bool(QRgb)>& test) {
  const QRect r = area.intersected(image.rect());
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      if (test(image.pixel(x, y))) return true;
  return false;
}
bool anyInk(const QImage& image, const QRect& area) {
  return anyPixel(image, area, [](QRgb px) { return qAlpha(px) > 0; });
}
// Demands the exact ink: black at alpha 0xDD. A half-covered edge pixel has a lower alpha and a
// spot painted twice a higher one, so a match means full cover by one pass. The baseline and the
// hint do not match.
bool isSignatureInk(QRgb px) { return qAlpha(px) == 0xDD && qRed(px) == 0 && qGreen(px) == 0 && qBlue(px) == 0; }

// The hint's box: centred, its bottom 6 above the baseline.
QRect hintBox(const QImage& image) {
  // The box is measured with the default font at 13 pixels, so it follows whatever font the
  // machine has instead of fixed coordinates.
  QFont font;
  font.setPixelSize(13);
  const QFontMetricsF m(font);
  const double w = m.horizontalAdvance(SignaturePadPainter::hintText());
  const double baseline = 0.62 * image.height();
  // For a pad 125 high the baseline is at 77.5 and the box ends at 71.5. toAlignedRect rounds
  // outwards, so no part of the text is cut off by the rounding.
  return QRectF((image.width() - w) / 2, baseline - m.height() - 6, w, m.height()).toAlignedRect();
}

// An opaque disc on transparency, as a body picture would be.
QImage disc(QSize size, QPointF centre, double radius) {
  // The ground stays transparent because the alpha serves as the shape, both for the tinting and
  // for the mask.
  QImage image = blank(size);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::black);
  p.drawEllipse(centre, radius, radius);
  return image;
}
QImage tinted(const QImage& picture, const QColor& color) {
  QImage image = picture;
  QPainter p(&image);
  // SourceIn keeps the alpha of the picture and replaces its colour. The transparent ground stays
  // transparent although the whole rectangle is filled. The picture passed in is not changed,
  // since painting detaches the copy.
  p.setCompositionMode(QPainter::CompositionMode_SourceIn);
  p.fillRect(image.rect(), color);
  return image;
}

}  // namespace

// --- signature pad ----------------------------------------------------------

TEST(SignaturePadPainterTest, BaselineAndHintOnlyWhileNothingIsSigned) {
  // 0.62 · 125 = 77.5: the one-pixel line fills row 77 exactly.
  const QImage pad = renderPainter(SignaturePadPainter{{}, {}, kInkBase, true}, {300, 125}, "signature_empty");
  // The line runs from 16 to 300 - 16 = 284, so 16 and 283 are its first and last pixels and 150
  // its middle.
  for (const int x : {16, 150, 283}) {
    EXPECT_NEAR(alphaAt(pad, x, 77), 100, 2) << x;
    // The tolerance allows for the rounding of a colour stored multiplied by an alpha of about
    // 100.
    EXPECT_LE(colorDistance(colorAt(pad, x, 77), kInkBase), 6) << x;
  }
  EXPECT_EQ(alphaAt(pad, 15, 77), 0);
  EXPECT_EQ(alphaAt(pad, 284, 77), 0);
  // Empty rows on both sides prove that the line is not smeared over two rows, as it would be if
  // it were centred on a pixel border.
  EXPECT_EQ(alphaAt(pad, 150, 76), 0);
  EXPECT_EQ(alphaAt(pad, 150, 78), 0);

  const QRect hint = hintBox(pad);
  // The threshold of 60 asks for clearly visible text, not a stray trace of smoothing.
  EXPECT_TRUE(anyPixel(pad, hint, [](QRgb px) { return qAlpha(px) > 60; }));
  // Nothing of the hint lies outside its box above the baseline, and no ink.
  EXPECT_FALSE(anyInk(pad, QRect(0, 0, 300, hint.top() - 1)));
  // Two pixels are left free beside the box, because glyphs may reach slightly past their measured
  // advance.
  EXPECT_FALSE(anyInk(pad, QRect(0, hint.top(), hint.left() - 2, hint.height())));
  EXPECT_FALSE(anyInk(pad, QRect(hint.right() + 2, hint.top(), 300, hint.height())));
  EXPECT_FALSE(anyPixel(pad, pad.rect(), isSignatureInk));
}

TEST(SignaturePadPainterTest, TheHintNeedsShowHintAndEmptyLists) {
  // The painter takes the finished strokes first and the current stroke second, then the colour
  // and whether the hint may show.
  struct Case {
    const char* name;
    SignaturePadPainter painter;
    bool hint;
  };
  // The strokes lie near y = 20, well above the hint's box, so their ink cannot be mistaken for
  // the hint. Either list holding a point is enough to hide it, and so is the flag alone.
  const Case cases[] = {
      {"saved signature behind", {{}, {}, kInkBase, false}, false},
      {"first point", {{}, {{200, 20}}, kInkBase, true}, false},
      {"finished stroke", {{{{200, 20}, {210, 22}}}, {}, kInkBase, true}, false},
      {"empty", {{}, {}, kInkBase, true}, true},
  };
  for (const Case& c : cases) {
    const QImage pad = renderPainter(c.painter, {300, 125});
    EXPECT_EQ(anyPixel(pad, hintBox(pad), [](QRgb px) { return qAlpha(px) > 0; }), c.hint) << c.name;
    EXPECT_NEAR(alphaAt(pad, 40, 77), 100, 2) << c.name;  // the baseline always
  }
}

TEST(SignaturePadPainterTest, ATapIsADotAndTwoPointsASegment) {
  // The point sits at .5 so that it is the centre of pixel (50, 30). The dot has a radius of 2.25,
  // and pixel 53 begins 2.5 away from the centre, so it stays fully empty and not just faint.
  const QImage tap = renderPainter(SignaturePadPainter{{{{50.5, 30.5}}}, {}, kInkBase, false}, {300, 125}, "signature_tap");
  EXPECT_TRUE(isSignatureInk(tap.pixel(50, 30)));
  EXPECT_TRUE(isSignatureInk(tap.pixel(51, 30)));  // 1 from the centre
  EXPECT_TRUE(isSignatureInk(tap.pixel(50, 29)));  // 1 above the centre
  EXPECT_EQ(alphaAt(tap, 53, 30), 0);              // 3 from the centre: beyond 2.25
  EXPECT_EQ(alphaAt(tap, 50, 33), 0);

  // The points are in the current stroke this time, which must be drawn like a finished one.
  const QImage line = renderPainter(SignaturePadPainter{{}, {{20, 20.5}, {120, 20.5}}, kInkBase, false}, {300, 125});
  // The stroke is 4.5 wide around y = 20.5 and covers 18.25 to 22.75. Rows 19 to 21 are fully
  // inked; 18 and 22 are partly covered and therefore not probed.
  for (const int x : {20, 70, 119}) {
    EXPECT_TRUE(isSignatureInk(line.pixel(x, 20))) << x;
    EXPECT_TRUE(isSignatureInk(line.pixel(x, 19))) << x;
    EXPECT_TRUE(isSignatureInk(line.pixel(x, 21))) << x;
    EXPECT_EQ(alphaAt(line, x, 24), 0) << x;
    EXPECT_EQ(alphaAt(line, x, 17), 0) << x;
  }
  EXPECT_EQ(alphaAt(line, 70, 60), 0);  // a straight segment, nothing else
  EXPECT_EQ(alphaAt(line, 124, 20), 0);  // round cap: 2.25 beyond the end
}

TEST(SignaturePadPainterTest, AnEmptyStrokeIsSkipped) {
  const StrokePoints a{{30, 30}, {80, 40}};
  const StrokePoints b{{100, 50}};
  // The empty stroke stands between two others, so the test would notice if drawing stopped at it
  // or joined its neighbours.
  const QImage with = renderPainter(SignaturePadPainter{{a, {}, b}, {}, kInkBase, true}, {300, 125});
  const QImage without = renderPainter(SignaturePadPainter{{a, b}, {}, kInkBase, true}, {300, 125});
  // The whole pictures are compared, so an extra dot anywhere would show.
  EXPECT_EQ(with, without);
  // Guards against two equal but empty pictures: the stroke after the empty one is really drawn.
  EXPECT_TRUE(isSignatureInk(with.pixel(100, 50)));
}

TEST(SignaturePadPainterTest, APadNarrowerThan32KeepsItsBaselineBetween16AndWMinus16) {
  // 20 wide: the segment runs back from 16 to 4.
  const QImage narrow = renderPainter(SignaturePadPainter{{}, {}, kInkBase, false}, {20, 125});
  // The right end is 20 - 16 = 4, left of the start at 16, so the line covers the pixels 4 to 15.
  for (int x = 4; x < 16; ++x) EXPECT_NEAR(alphaAt(narrow, x, 77), 100, 2) << x;
  EXPECT_EQ(alphaAt(narrow, 2, 77), 0);
  EXPECT_EQ(alphaAt(narrow, 17, 77), 0);
  // 32 wide: a segment of length zero draws nothing.
  EXPECT_FALSE(anyInk(renderPainter(SignaturePadPainter{{}, {}, kInkBase, false}, {32, 125}), QRect(0, 0, 32, 125)));
}

// --- stroke painters ----------------------------------------------------------

TEST(StrokePaintersTest, FlatListWithBreaks) {
  // A missing value ends a stroke. This list holds a segment from 20 to 100, then a single point
  // at 160, which is p3 below.
  const FlatStrokePoints points{QPointF(20, 50), QPointF(100, 50), std::nullopt, QPointF(160, 50), std::nullopt};

  // The body map erases: one segment out of a blue canvas, nothing at p3.
  QImage canvas = blank({200, 100}, kBlue);
  {
    // The inner block ends the painter before the canvas is saved and read.
    QPainter p(&canvas);
    // The red passed here must not appear: the painter takes colour away, and what remains is
    // transparency.
    BodyMapStrokePainter{points, kRed, 18}.paint(p, {200, 100});
  }
  maybeSaveImage(canvas, "bodymap_flat");
  // Pixel 100 lies just past the last point, so it also shows that the stroke is capped and not
  // cut off there.
  for (const int x : {20, 60, 100}) EXPECT_EQ(alphaAt(canvas, x, 50), 0) << x;
  // The line is 18 wide around y = 50 and reaches from 41 to 59, so row 42 is still inside.
  EXPECT_EQ(alphaAt(canvas, 60, 42), 0);
  EXPECT_EQ(canvas.pixelColor(60, 38), kBlue);  // 12 from the line: beyond the half width of 9
  EXPECT_EQ(canvas.pixelColor(160, 50), kBlue);
  EXPECT_EQ(canvas.pixelColor(130, 50), kBlue);  // no segment across the break

  // The masked painter draws the segment and a round dot 18 wide at p3.
  const QImage masked = renderPainter(MaskedStrokePainter{points, kRed, {}}, {200, 100}, "masked_flat");
  EXPECT_EQ(masked.pixelColor(60, 50), kRed);
  EXPECT_EQ(masked.pixelColor(160, 50), kRed);
  // The dot has a radius of 9 around (160, 50). 167 is 7 from the centre and inside, 171 is 11
  // away and empty.
  EXPECT_EQ(masked.pixelColor(167, 50), kRed);
  EXPECT_EQ(masked.pixelColor(160, 43), kRed);
  EXPECT_EQ(alphaAt(masked, 171, 50), 0);
  EXPECT_EQ(alphaAt(masked, 130, 50), 0);
}

TEST(StrokePaintersTest, BodyMapStackShowsTheLowerCopyOnlyInsideTheOutline) {
  const QSize size(200, 200);
  // The body covers 40 to 160 in both directions, which the probes below rely on.
  const QImage body = disc(size, {100, 100}, 60);
  const QColor upperTint(Qt::white);
  // The upper copy with its strokes is a layer of its own.
  QImage upper = tinted(body, upperTint);
  {
    QPainter p(&upper);
    // The strokes erase, so they are applied to the upper copy alone. Painted on the finished
    // stack they would take the red copy away as well and leave a hole.
    BodyMapStrokePainter{{QPointF(0, 100), QPointF(200, 100), std::nullopt}, upperTint, 18}.paint(p, QSizeF(size));
  }
  QImage stack = blank(size);
  {
    QPainter p(&stack);
    // The order matters: the red copy lies below and shows through where the upper one was erased.
    p.drawImage(0, 0, tinted(body, kRed));
    p.drawImage(0, 0, upper);
  }
  maybeSaveImage(stack, "bodymap_stack");
  EXPECT_EQ(stack.pixelColor(100, 100), kRed);   // drawn on the body: the red copy
  // Inside the body, since its left edge is at 40, and within the stroke, which covers y from 91
  // to 109.
  EXPECT_EQ(stack.pixelColor(60, 104), kRed);
  EXPECT_EQ(stack.pixelColor(100, 70), upperTint);  // not drawn: the upper copy
  // The stroke passes here too, but the body ends at 40. Erasing where both copies are transparent
  // leaves nothing to show.
  EXPECT_EQ(alphaAt(stack, 20, 100), 0);         // drawn beside the body: nothing
  EXPECT_EQ(alphaAt(stack, 185, 100), 0);
  EXPECT_EQ(alphaAt(stack, 100, 180), 0);
}

TEST(StrokePaintersTest, TheMaskKeepsStrokesOnItsOpaquePixelsOnly) {
  // The mask at a different pixel size is stretched over the canvas.
  const QImage mask = disc({100, 100}, {50, 50}, 30);
  const FlatStrokePoints line{QPointF(0, 100), QPointF(200, 100), std::nullopt};
  const QImage clipped = renderPainter(MaskedStrokePainter{line, kGreen, mask}, {200, 200}, "masked_mask");
  EXPECT_EQ(clipped.pixelColor(100, 100), kGreen);
  EXPECT_EQ(alphaAt(clipped, 20, 100), 0);
  EXPECT_EQ(alphaAt(clipped, 180, 100), 0);
  // An empty mask means no clipping at all, not that everything is hidden.
  const QImage open = renderPainter(MaskedStrokePainter{line, kGreen, {}}, {200, 200});
  EXPECT_EQ(open.pixelColor(20, 100), kGreen);
  EXPECT_EQ(open.pixelColor(180, 100), kGreen);

  // Faint strokes add up where they cross.
  const QColor faint = withOpacity(kRed, 0.2);
  // The last stroke has no break after it: the end of the list closes it too.
  const FlatStrokePoints cross{QPointF(40, 100), QPointF(160, 100), std::nullopt, QPointF(100, 40), QPointF(100, 160)};
  const QImage heat = renderPainter(MaskedStrokePainter{cross, faint, mask}, {200, 200});
  // One layer of 0.2 gives an alpha of about 51. Two layers give 0.2 + 0.8 · 0.2 = 0.36, about 92,
  // so the gap is well over 20. The point (70, 100) lies on the level stroke alone.
  EXPECT_GT(alphaAt(heat, 100, 100), alphaAt(heat, 70, 100) + 20);
}

TEST(StrokePaintersTest, DrawingStrokesColoursAndWidths) {
  // Points are fractions of the canvas: on 400 by 200, y = 0.25 is row 50 and (0.5, 0.9) is the
  // pixel (200, 180).
  auto strokes = std::make_shared<const QList<StrokePoints>>(QList<StrokePoints>{
      {{0.1, 0.25}, {0.9, 0.25}}, {}, {{0.1, 0.5}, {0.9, 0.5}}, {{0.1, 0.75}, {0.9, 0.75}}, {{0.5, 0.9}}});
  // Three colours for five strokes. Blue falls to the empty stroke at index 1 and is never seen,
  // and the strokes at 3 and 4 have no colour of their own.
  auto colors = std::make_shared<const QList<QColor>>(QList<QColor>{kRed, kBlue, kGreen});
  const QImage image = renderPainter(DrawingStrokesPainter{strokes, colors}, {400, 200}, "drawing_strokes");
  EXPECT_EQ(image.pixelColor(200, 50), kRed);
  // The empty stroke keeps its index: the third stroke takes the third colour.
  EXPECT_EQ(image.pixelColor(200, 100), kGreen);
  // Beyond the colours: #FF111827.
  EXPECT_EQ(image.pixelColor(200, 150), DrawingStrokesPainter::fallbackColor());
  EXPECT_EQ(image.pixelColor(200, 180), DrawingStrokesPainter::fallbackColor());  // a dot
  // The width is 5 on a canvas of 400, so the dot reaches 2.5 from its centre at 180 and row 184
  // is clear.
  EXPECT_EQ(alphaAt(image, 200, 184), 0);

  struct Width {
    int canvas;
    double width;
  };
  // The width stays at 3 for 80 and 120 and at 7 for 800 and 1600, so both limits are tried on
  // either side of the middle value.
  for (const Width c : {Width{120, 3}, Width{400, 5}, Width{800, 7}, Width{1600, 7}, Width{80, 3}}) {
    EXPECT_DOUBLE_EQ(drawingStrokeWidth(c.canvas), c.width) << c.canvas;
    // A horizontal stroke as thick as its width.
    const auto one = std::make_shared<const QList<StrokePoints>>(QList<StrokePoints>{{{0.2, 0.5}, {0.8, 0.5}}});
    // The odd height puts the stroke at y = 50.5, the centre of row 50. An odd width then fills
    // whole rows: 3 covers 49 to 51. On an even height the edges would fall in half rows. The
    // colour list is null, which the painter accepts.
    const QImage drawn = renderPainter(DrawingStrokesPainter{one, nullptr}, {c.canvas, 101});
    int rows = 0;
    // Counts the rows of the middle column that are more than half covered.
    for (int y = 0; y < 101; ++y) rows += alphaAt(drawn, c.canvas / 2, y) > 128;
    EXPECT_EQ(rows, int(c.width)) << c.canvas;
  }
}

TEST(StrokePaintersTest, DrawingStrokesRepaintOnNewListObjects) {
  auto strokes = std::make_shared<const QList<StrokePoints>>(QList<StrokePoints>{{{0.1, 0.1}}});
  auto colors = std::make_shared<const QList<QColor>>(QList<QColor>{kRed});
  const DrawingStrokesPainter before{strokes, colors};
  EXPECT_FALSE((DrawingStrokesPainter{strokes, colors}.shouldRepaint(before)));
  // The lists are compared by object and not by content: an equal copy still asks for a repaint. A
  // change therefore has to arrive as a new list; keeping the same shared object means that
  // nothing is redrawn.
  EXPECT_TRUE((DrawingStrokesPainter{std::make_shared<const QList<StrokePoints>>(*strokes), colors}.shouldRepaint(before)));
  EXPECT_TRUE((DrawingStrokesPainter{strokes, std::make_shared<const QList<QColor>>(*colors)}.shouldRepaint(before)));
}

// --- template overlay -----------------------------------------------------------

TEST(TemplateOverlayTest, BodyDrawsNothing) {
  // The body template has no layout at all, so callers must test the result before reading it.
  EXPECT_FALSE(templateOverlayLayout(AnamnesisDrawingTemplate::body, {300, 400}));
  const QImage image =
      renderPainter(DrawingTemplateOverlayPainter{AnamnesisDrawingTemplate::body, kBlue, TextStyle{}}, {300, 400});
  EXPECT_FALSE(anyInk(image, image.rect()));
}

TEST(TemplateOverlayTest, AnorectalOnAWideCanvasFollowsTheHeight) {
  const auto layout = templateOverlayLayout(AnamnesisDrawingTemplate::anorectal, {400, 200});
  ASSERT_TRUE(layout);
  // On a canvas of 400 by 200 the radius is 0.32 of the height and the centre lies at 0.56 of it,
  // slightly below the middle.
  EXPECT_DOUBLE_EQ(layout->radius, 64);
  EXPECT_EQ(layout->centre, QPointF(200, 112));
  EXPECT_TRUE(layout->extraCircles.isEmpty());
  // The counts are asserted before the entries are read by index, as a shorter list would end in
  // an invalid access.
  ASSERT_EQ(layout->ticks.size(), 4);
  // 12 o'clock first, then 3, 6 and 9.
  EXPECT_NEAR(layout->ticks[0].p1().y(), 112 - 0.88 * 64, 1e-9);
  EXPECT_NEAR(layout->ticks[0].p2().y(), 112 - 1.12 * 64, 1e-9);
  // The ticks cross the circle, from 0.88 to 1.12 of the radius. The one at 3 o'clock ends at 200
  // + 71.68 = 271.68.
  EXPECT_NEAR(layout->ticks[1].p2().x(), 200 + 1.12 * 64, 1e-9);
  EXPECT_NEAR(layout->ticks[3].p2().x(), 200 - 1.12 * 64, 1e-9);
  ASSERT_EQ(layout->labels.size(), 6);
  // The side labels follow the four hour labels. The first number is the share of the text lying
  // left of its anchor: with 0 the text starts at 32, with 1 it ends at 368. The anchors are 0.08
  // of the width and height away from the edges.
  EXPECT_EQ(layout->labels[4], (TemplateOverlayLabel{0.0, 0.5, QPointF(32, 16), true, QStringLiteral("re")}));
  EXPECT_EQ(layout->labels[5], (TemplateOverlayLabel{1.0, 0.5, QPointF(368, 16), true, QStringLiteral("li")}));

  TextStyle style;
  style.family = QStringLiteral("Roboto");
  const QImage image =
      renderPainter(DrawingTemplateOverlayPainter{AnamnesisDrawingTemplate::anorectal, kBlue, style}, {400, 200}, "overlay_anorectal");
  EXPECT_GT(alphaAt(image, 200, 112 - 64), 100);  // the circle's top
  EXPECT_GT(alphaAt(image, 200 + 64, 112), 100);
  // x = 270 is outside the circle, which ends at 264, but still on the tick, so this ink cannot
  // come from the circle.
  EXPECT_GT(alphaAt(image, 200 + 70, 112), 100);  // the 3 o'clock tick
  EXPECT_EQ(alphaAt(image, 200, 112), 0);
  // "3 Uhr" starts right of 1.2 r, "9 Uhr" ends left of −1.2 r.
  EXPECT_TRUE(anyInk(image, QRect(277, 102, 40, 20)));
  // The label starts at 200 + 1.2 · 64 = 276.8 and the tick ends at 271.68. The pixels 273 to 275
  // lie in the gap between them.
  EXPECT_FALSE(anyInk(image, QRect(273, 95, 3, 10)));
  // Mirrored on the left: the label ends at 200 - 76.8 = 123.2, and this area stops at pixel 122.
  EXPECT_TRUE(anyInk(image, QRect(83, 102, 40, 20)));
  // "re" on the left, "li" on the right, around 0.08 h.
  EXPECT_TRUE(anyInk(image, QRect(32, 6, 20, 20)));
  EXPECT_TRUE(anyInk(image, QRect(350, 6, 18, 20)));
}

TEST(TemplateOverlayTest, SizesOfLabelsAndStroke) {
  const auto layout = templateOverlayLayout(AnamnesisDrawingTemplate::vaginalAnorectal, {300, 400});
  ASSERT_TRUE(layout);
  // The main circle covers 119 to 281 from top to bottom, the upper one 15 to 57 and the lower one
  // 336.5 to 387.5, so the three do not touch.
  EXPECT_DOUBLE_EQ(layout->radius, 81);
  EXPECT_EQ(layout->centre, QPointF(150, 200));
  ASSERT_EQ(layout->extraCircles.size(), 2);
  EXPECT_EQ(layout->extraCircles[0].centre, QPointF(150, 36));
  EXPECT_NEAR(layout->extraCircles[0].radius, 21, 1e-9);
  EXPECT_NEAR(layout->extraCircles[1].centre.y(), 362, 1e-9);
  EXPECT_NEAR(layout->extraCircles[1].radius, 25.5, 1e-9);
  // This template puts the side labels higher: 24 is 0.06 of the height 400, where the other one
  // uses 0.08.
  EXPECT_NEAR(layout->labels[4].anchor.y(), 24, 1e-9);

  struct Case {
    double width;
    int hour, side;
    double stroke;
  };
  // Width 60 reaches the smallest sizes, 9 and 12, and width 600 doubles those of 300. The stroke
  // is never below 1.2: 300 / 260 would be about 1.15 and is raised, while 600 / 260 is about 2.31
  // and stays.
  for (const Case c : {Case{300, 10, 13, 1.2}, Case{60, 9, 12, 1.2}, Case{600, 20, 26, 600.0 / 260}}) {
    // The last argument chooses between the hour labels (false) and the larger side labels (true).
    EXPECT_EQ(templateOverlayLabelStyle(TextStyle{}, kBlue, c.width, false).pixelSize, c.hour) << c.width;
    EXPECT_EQ(templateOverlayLabelStyle(TextStyle{}, kBlue, c.width, true).pixelSize, c.side) << c.width;
    EXPECT_EQ(templateOverlayLabelStyle(TextStyle{}, kBlue, c.width, true).color, kBlue);
    EXPECT_DOUBLE_EQ(templateOverlayStrokeWidth(c.width), c.stroke) << c.width;
  }
  EXPECT_DOUBLE_EQ(templateOverlayLabelSize(60), 9);

  const QImage image = renderPainter(DrawingTemplateOverlayPainter{AnamnesisDrawingTemplate::vaginalAnorectal, kBlue, TextStyle{}},
                              {300, 400}, "overlay_vaginal_anorectal");
  EXPECT_GT(alphaAt(image, 150, 200 - 81), 100);
  EXPECT_GT(alphaAt(image, 150, 36 - 21), 100);
  // The lower circle ends at 362 + 25.5 = 387.5, which falls in row 387.
  EXPECT_GT(alphaAt(image, 150, 362 + 25), 60);
  // Every label, in a style without a family of its own: "12 Uhr" above the
  // circle, "6 Uhr" below, "9 Uhr" and "3 Uhr" beside it, "re" and "li" at
  // the top corners.
  for (const QRect& label : {QRect(125, 85, 50, 17), QRect(125, 298, 50, 17), QRect(20, 190, 32, 20),
                             QRect(248, 190, 32, 20), QRect(24, 14, 14, 20), QRect(262, 14, 14, 20)}) {
    EXPECT_TRUE(anyInk(image, label)) << label.x() << "," << label.y();
  }
  // A patch left of the upper circle and above the main one, where no part of the template may
  // reach.
  EXPECT_FALSE(anyInk(image, QRect(60, 40, 40, 40)));
}

TEST(TemplateOverlayTest, RepaintsOnTemplateColourOrStyle) {
  const TextStyle style;
  const DrawingTemplateOverlayPainter before{AnamnesisDrawingTemplate::anorectal, kBlue, style};
  EXPECT_FALSE((DrawingTemplateOverlayPainter{AnamnesisDrawingTemplate::anorectal, kBlue, style}.shouldRepaint(before)));
  // Each of the three comparisons changes a single property against the same painter, so one left
  // out of the comparison would be found.
  EXPECT_TRUE((DrawingTemplateOverlayPainter{AnamnesisDrawingTemplate::vaginalAnorectal, kBlue, style}.shouldRepaint(before)));
  EXPECT_TRUE((DrawingTemplateOverlayPainter{AnamnesisDrawingTemplate::anorectal, kRed, style}.shouldRepaint(before)));
  EXPECT_TRUE((DrawingTemplateOverlayPainter{AnamnesisDrawingTemplate::anorectal, kBlue, style.withSize(20)}.shouldRepaint(before)));
}

// --- pen cursor -----------------------------------------------------------------

TEST(PenCursorTest, GeometryFollowsTheRatio) {
  struct Case {
    double ratio;
    PenCursorGeometry geometry;
  };
  // Size and hot spot are scaled from 32 and (2, 29) and rounded to whole pixels. At 1.5 the hot
  // spot is 3 and 43.5, which becomes 44; at 1.25 it is 2.5 and 36.25, which become 3 and 36.
  for (const Case c : {Case{1, {32, {2, 29}}}, Case{1.5, {48, {3, 44}}}, Case{1.25, {40, {3, 36}}},
                       Case{2, {64, {4, 58}}}, Case{1.75, {56, {4, 51}}}}) {
    EXPECT_EQ(penCursorGeometry(c.ratio), c.geometry) << c.ratio;
  }
}

TEST(PenCursorTest, TheGlyphInTheInkColour) {
  const QImage image = renderPenCursorImage(kRed, 1.5);
  ASSERT_FALSE(image.isNull());
  maybeSaveImage(image, "pen_cursor");
  EXPECT_EQ(image.size(), QSize(48, 48));
  // 48 pixels at a ratio of 1.5 are 32 logical units, so the cursor looks equally large on each
  // screen.
  EXPECT_DOUBLE_EQ(image.devicePixelRatio(), 1.5);
  int inked = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      // Leaves out the ground and the smoothed edges, whose colour is too imprecise at low alpha.
      if (c.alpha() < 200) continue;
      ++inked;
      EXPECT_LE(colorDistance(c, kRed), 6) << x << "," << y;
    }
  }
  // Without a lower bound an empty picture would pass the colour check, since no pixel would have
  // been compared.
  EXPECT_GT(inked, 40);
  // The tip lies at the lower left, where the hot spot points.
  EXPECT_TRUE(anyPixel(image, QRect(0, 36, 14, 12), [](QRgb px) { return qAlpha(px) > 100; }));

  const std::optional<QCursor> cursor = loadPenCursor(kRed, 1.5);
  ASSERT_TRUE(cursor);
  EXPECT_EQ(cursor->shape(), Qt::BitmapCursor);
  EXPECT_DOUBLE_EQ(cursor->pixmap().devicePixelRatio(), 1.5);
  EXPECT_EQ(cursor->pixmap().size(), QSize(48, 48));
  EXPECT_EQ(cursor->hotSpot(), QPoint(2, 29));  // logical: (3, 44) / 1.5
}

TEST(PenCursorTest, AFailureIsLoggedAndLeavesTheCrossHair) {
  // Must exist before the call, so that the message is caught.
  LogCapture capture;
  // A ratio of 0 leaves no picture to draw. The result is an empty optional, which leaves the
  // choice of another cursor to the caller.
  EXPECT_FALSE(loadPenCursor(kRed, 0));
  ASSERT_EQ(capture.lines().size(), 1);
  // Just the fixed beginning is compared; the reason after the colon is left open.
  EXPECT_TRUE(capture.lines()[0].startsWith(QStringLiteral("⚠️ Stift-Cursor nicht verfuegbar: "))) << capture.lines()[0].toStdString();
}

TEST(PenCursorTest, TheBindingSwitchesPensFromTheCache) {
  QWidget canvas;
  canvas.resize(100, 100);
  auto* binding = new PenCursorBinding(&canvas, kRed);
  EXPECT_TRUE(binding->showsPen());
  EXPECT_EQ(canvas.cursor().shape(), Qt::BitmapCursor);
  // The key identifies the pixel data of a pixmap. Two pixmaps with the same key share one
  // picture, while a newly rendered one has another key even if it looks the same.
  const qint64 red = canvas.cursor().pixmap().cacheKey();
  binding->setColor(kBlue);
  EXPECT_NE(canvas.cursor().pixmap().cacheKey(), red);
  binding->setColor(kRed);
  EXPECT_EQ(canvas.cursor().pixmap().cacheKey(), red);  // made once, kept
  canvas.show();
  // Showing the widget must not replace the cursor by a newly made one either.
  EXPECT_EQ(canvas.cursor().pixmap().cacheKey(), red);
}
