// The complaints body map: the stroke points read from the drawing data,
// and the strokes kept on the body only, checked by pixels.

#include "statistics/BodyMapOverlay.h"

#include "ui/drawing/BodySilhouette.h"

#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace tolvane::statistics {
namespace {

Complaint area(std::optional<qint64> id, Json data) {
  Complaint c;
  c.id = id;
  c.data = std::move(data);
  return c;
}

Json point(double x, double y) { return Json{{"x", x}, {"y", y}}; }

TEST(BodyMapStrokePoints, JoinsAreasWithOneGapAndSkipsInvalidEntries) {
  const QList<Complaint> areas{
      area(1, Json{{"strokes", Json::array({Json::array({point(1, 2), point(3, 4)}), Json::array({point(5, 6)})})}}),
      area(2, Json{{"strokes", Json::array({Json::array({Json{{"x", "7"}, {"y", 8}}, 9, point(10, 11)})})}}),
      area(3, Json{{"strokes", Json::array()}}),
      area(4, Json::object()),
      area(5, Json{{"strokes", Json::array({Json::array({point(12, 13)})})}}),
  };
  const ui::FlatStrokePoints expected{QPointF(1, 2), QPointF(3, 4),   std::nullopt, QPointF(5, 6), std::nullopt,
                                      QPointF(10, 11), std::nullopt, QPointF(12, 13)};
  EXPECT_EQ(painAreaStrokePoints(areas), expected);
  EXPECT_TRUE(painAreaStrokePoints({}).isEmpty());
}

TEST(BodyMapStrokePoints, AComplaintDrawnAsFractionsOfThePictureLandsOnThePicture) {
  // The complaint drawing stores fractions (0..1) of the picture.
  const QList<Complaint> areas{
      area(1, Json{{"strokes", Json::array({Json::array({point(0.25, 0.5), point(0.5, 1)})})}}),
      area(2, Json{{"strokes", Json::array({Json::array({point(0, 0), point(1, 0.1)})})}}),
      area(3, Json{{"strokes", Json::array({Json::array({point(0.5, 0.5), point(200, 300)})})}}),
  };
  const ui::FlatStrokePoints expected{QPointF(200, 550), QPointF(400, 1100), std::nullopt,
                                      QPointF(0, 0),     QPointF(800, 110),  std::nullopt,
                                      QPointF(0.5, 0.5), QPointF(200, 300)};
  EXPECT_EQ(painAreaStrokePoints(areas), expected);
}

TEST(BodyMapSize, KeepsThePictureAspectRatio) { EXPECT_NEAR(bodyMapWidthForHeight(368), 267.636, 0.001); }

TEST(BodyMapOverlayPixels, StrokesShowOnTheBodyAndNotBesideIt) {
  // An opaque colour so that one stroke is plain to see; the page draws
  // each stroke at 1 % opacity.
  const QColor red(255, 0, 0);
  BodyMapOverlay overlay(1100, red);
  // A horizontal stroke across the front view's chest, running out past
  // the arm into the empty space between the two views (picture space).
  overlay.setAreas({area(1, Json{{"strokes", Json::array({Json::array({point(150, 350), point(390, 350)})})}})});
  QImage image(overlay.size(), QImage::Format_ARGB32);
  image.fill(Qt::white);
  overlay.render(&image);
  auto isRed = [&](int x, int y) {
    const QColor c = image.pixelColor(x, y);
    return c.red() > 200 && c.green() < 60 && c.blue() < 60;
  };
  EXPECT_TRUE(isRed(200, 350)) << "on the chest";
  EXPECT_FALSE(isRed(380, 350)) << "between the views, beside the body";
  EXPECT_FALSE(isRed(200, 700)) << "on the body, away from the stroke";
  // The outline itself covers the chest and not the gap.
  const QImage mask = ui::bodySilhouetteImage(QSize(800, 1100));
  EXPECT_EQ(qAlpha(mask.pixel(200, 350)), 255);
  EXPECT_EQ(qAlpha(mask.pixel(380, 350)), 0);
  EXPECT_EQ(qAlpha(mask.pixel(600, 110)), 255) << "the back view's head";
}

TEST(BodyMapOverlayPointer, KeepsTheLastPositionUntilThePointerLeaves) {
  BodyMapOverlay overlay(368, Qt::red);
  EXPECT_EQ(overlay.pointer(), std::nullopt);
  QMouseEvent move(QEvent::MouseMove, QPointF(20, 30), QPointF(20, 30), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&overlay, &move);
  EXPECT_EQ(overlay.pointer(), QPointF(20, 30));
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(&overlay, &leave);
  EXPECT_EQ(overlay.pointer(), std::nullopt);
}

}  // namespace
}  // namespace tolvane::statistics

namespace tolvane::statistics {
namespace {

TEST(BodySilhouetteShape, LimbsOverlappingTheTrunkLeaveNoHoles) {
  // Where each arm and leg meets the trunk, on both views: a part drawn the
  // other way round must not cut the trunk open.
  const QImage mask = ui::bodySilhouetteImage(QSize(800, 1100));
  for (int cx : {200, 600})
    for (const QPoint& p : {QPoint(cx - 100, 260), QPoint(cx + 100, 260), QPoint(cx - 60, 575), QPoint(cx + 60, 575),
                            QPoint(cx, 500), QPoint(cx, 110)})
      EXPECT_EQ(qAlpha(mask.pixel(p)), 255) << p.x() << "," << p.y();
}

}  // namespace
}  // namespace tolvane::statistics
