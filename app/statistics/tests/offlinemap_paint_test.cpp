// The offline map's painters by pixels at named points: inside and outside
// a state area, inside a hole, under a heat blob, at the practice marker;
// and the heat points of the patients.

#include "statistics/OfflineGermanyMap.h"

#include <QImage>

#include <gtest/gtest.h>

namespace tolvane::statistics {
namespace {

// One square state around 9°E/49°N with a square hole around 9.5°E/49.5°N.
OfflineMapData square() {
  // Positions are latitude first, then longitude, so the outline runs from 48 to 51 north and from
  // 8 to 11 east. A ring lists its corners once and does not repeat the first point.
  MapArea area;
  area.outline = {{48, 8}, {48, 11}, {51, 11}, {51, 8}};
  area.holes = {{{49.4, 9.4}, {49.4, 9.6}, {49.6, 9.6}, {49.6, 9.4}}};
  // The second member, the cities, stays empty, so no city name can cover a pixel that a test
  // samples.
  return {{area}, {}};
}

// The image takes the widget's size, so callers resize the layer first. Black is neither the
// background nor the area colour, so a spot left unpainted cannot pass for one of them.
QImage paint(OfflineGermanyMapLayer& map) {
  QImage image(map.size(), QImage::Format_ARGB32);
  image.fill(Qt::black);
  map.render(&image);
  return image;
}

TEST(OfflineMapPaint, AreasHolesHeatAndMarkerAtTheirPlaces) {
  OfflineGermanyMapLayer map({49.5, 9.5}, 7);
  map.resize(600, 420);
  map.setMapData(square());
  map.setPracticePosition({50.5, 10.5});
  map.setHeatPoints({{{48.5, 8.5}, 3}});
  const QImage image = paint(map);
  // Reads the pixel through the layer's own projection, so expectations stay in degrees and do not
  // depend on the zoom or the widget's size.
  auto at = [&](const GeoPosition& p) { return image.pixelColor(map.project(p).toPoint()); };
  EXPECT_EQ(at({49.0, 10.5}), QColor(0xF8, 0xFA, 0xF9)) << "inside the area";
  EXPECT_EQ(at({49.5, 9.5}), QColor(0xEE, 0xF2, 0xF1)) << "inside the hole: the background";
  EXPECT_EQ(image.pixelColor(3, 3), QColor(0xEE, 0xF2, 0xF1)) << "outside the area";
  // The only heat point is also the strongest, whatever its weight. The margin of 60 leaves room
  // for blending, yet the bare area colour fails it: its red is 248 and its green 250.
  const QColor heat = at({48.5, 8.5});
  EXPECT_GT(heat.red(), heat.green() + 60) << "the strongest blob is red: " << heat.name().toStdString();
  // Sampled 8 pixels right of the centre, because the centre itself is white and hard to tell from
  // the pale area.
  const QColor marker = image.pixelColor(map.project({50.5, 10.5}).toPoint() + QPoint(8, 0));
  EXPECT_NE(marker, QColor(0xF8, 0xFA, 0xF9)) << "the practice marker covers the area";
}

// No practice position is set, so the marker falls back to the default centre, which projects to
// the widget's middle: 400 by 404 gives (200, 202).
TEST(OfflineMapPaint, WithoutDataOnlyTheBackgroundAndTheMarker) {
  OfflineGermanyMapLayer map;
  map.resize(400, 404);
  map.setMapData(std::nullopt);
  EXPECT_EQ(map.centre(), kDefaultMapCentre);
  const QImage image = paint(map);
  EXPECT_EQ(image.pixelColor(10, 10), QColor(0xEE, 0xF2, 0xF1));
  EXPECT_EQ(image.pixelColor(200, 202), QColor(Qt::white)) << "the marker's centre at the default centre";
}

TEST(OfflineMapPaint, ProjectionRoundTripsAndKeepsNorthUp) {
  OfflineGermanyMapLayer map({51, 10}, 7);
  map.resize(500, 500);
  const QPointF north = map.project({52, 10});
  const QPointF south = map.project({50, 10});
  EXPECT_LT(north.y(), south.y());
  // Widget y grows downwards, so north has the smaller y above. The round trip stays in floating
  // point, without rounding to pixels, which is why so tight a tolerance holds.
  const GeoPosition back = map.unproject(map.project({48.1, 11.6}));
  EXPECT_NEAR(back.latitude, 48.1, 1e-9);
  EXPECT_NEAR(back.longitude, 11.6, 1e-9);
}

TEST(PatientHeat, OnePointPerCoordinateWeightedByPatients) {
  auto patient = [](const char* location) {
    auto p = std::make_shared<Patient>();
    if (location) p->location = QString::fromLatin1(location);
    return Shared<Patient>(p);
  };
  // Of seven patients three count. The first two texts differ but parse to the same numbers and
  // share one point of weight 2. A semicolon, a latitude above 90, a third number and a missing
  // location each drop the patient. The points come in the order of their first patient.
  const QList<PatientHeatPoint> points =
      patientHeatPoints({patient("52.5,13.4"), patient("52.500000, 13.400000"), patient("52.5;13.4"), patient("95,10"),
                         patient("52.5,13.4,7"), patient(nullptr), patient("48.1,11.6")});
  ASSERT_EQ(points.size(), 2);
  EXPECT_EQ(points[0], (PatientHeatPoint{{52.5, 13.4}, 2}));
  EXPECT_EQ(points[1], (PatientHeatPoint{{48.1, 11.6}, 1}));
  EXPECT_EQ(heatColour(1.0), QColor(0xF4, 0x43, 0x36));
  EXPECT_EQ(heatColour(0.8), QColor(0x9C, 0x27, 0xB0));
  EXPECT_EQ(heatColour(0.0).alpha(), 0);
}

}  // namespace
}  // namespace tolvane::statistics
