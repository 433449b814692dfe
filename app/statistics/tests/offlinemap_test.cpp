// The offline map's data files, the city names per camera, the patients'
// positions and the practice's position from the geocache. The map files
// of the fixtures are two invented rectangles and three invented towns.

#include "statistics/OfflineMapData.h"

#include <gtest/gtest.h>

namespace tolvane::statistics {
namespace {

// The paths are joined from adjacent string literals, so the build has to define TOLVANE_TEST_DATA
// as a quoted literal.
const QString kStates = QStringLiteral(TOLVANE_TEST_DATA "/map_states.json");
const QString kCities = QStringLiteral(TOLVANE_TEST_DATA "/map_cities.json");

// The two files order their coordinates differently, and the loader has to bring both to latitude
// first. The checks on the first outline point and on the first city would each catch a swap in
// one reader.
TEST(OfflineMapFiles, StatesWithTheirHolesAndCitiesLargestFirst) {
  const std::optional<OfflineMapData> data = loadOfflineMapData(kStates, kCities);
  ASSERT_TRUE(data);
  ASSERT_EQ(data->areas.size(), 2);
  EXPECT_TRUE(data->areas[0].holes.isEmpty()) << "a single ring has no hole";
  EXPECT_EQ(data->areas[0].outline.first(), (GeoPosition{48.0, 8.0})) << "points are longitude, latitude";
  EXPECT_EQ(data->areas[1].holes.size(), 2) << "three rings: the outline and two holes";
  QStringList names;
  for (const MapCity& c : data->cities) names << c.name;
  EXPECT_EQ(names, (QStringList{"Großstadt", "Mittelstadt", "Kleinstadt"}));
  EXPECT_EQ(data->cities.last().population, 20000) << "the fraction is cut";
  EXPECT_EQ(data->cities.first().position, (GeoPosition{52.0, 13.0})) << "cities are latitude, longitude";
}

// Loading is all or nothing. Each case pairs one broken text with a good partner, so the failure
// can only come from the broken one.
TEST(OfflineMapFiles, AnyBadEntryOrFileLeavesTheWholeMapEmpty) {
  // A city row holds name, latitude, longitude and population.
  const QString goodCities = QStringLiteral(R"([["A", 50, 10, 1000]])");
  // The nesting is states, rings, points, numbers: here one state with one ring of two points,
  // longitude first. The first ring is the outline and later rings are holes, so a state written
  // as an empty list has no outline and is refused.
  const QString goodStates = QStringLiteral("[[[[8, 48], [9, 49]]]]");
  struct Case {
    const char* name;
    QString states;
    QString cities;
  } cases[] = {
      {"states not JSON", QStringLiteral("[[["), goodCities},
      {"a state without ring", QStringLiteral("[[]]"), goodCities},
      {"a coordinate as text", QStringLiteral(R"([[[["8", 48]]]])"), goodCities},
      {"a name that is no text", goodStates, QStringLiteral("[[1, 50, 10, 1000]]")},
      {"a city file that is an object", goodStates, QStringLiteral("{}")},
  };
  for (const Case& c : cases) {
    const OfflineMapLoad load = parseOfflineMapData(c.states, c.cities);
    EXPECT_FALSE(load.data) << c.name;
    EXPECT_FALSE(load.error.isEmpty()) << c.name;
  }
  // An empty city list is valid input, unlike the object in the last case above. Code that reads
  // the result must therefore expect areas without cities.
  const OfflineMapLoad empty = parseOfflineMapData(goodStates, QStringLiteral("[]"));
  ASSERT_TRUE(empty.data);
  EXPECT_EQ(empty.data->areas.size(), 1) << "no cities, the areas still";
  EXPECT_FALSE(loadOfflineMapData(kStates, QStringLiteral(TOLVANE_TEST_DATA "/no_such_cities.json")))
      << "a missing city file empties the states too";
}

TEST(OfflineMapLabels, PopulationStepsByZoomAndLabelLooks) {
  struct Case {
    double zoom;
    qint64 minimum;
  } steps[] = {{10, 5000}, {9.99, 15000}, {9, 15000}, {8, 40000}, {6.5, 150000}, {6.49, 400000}};
  for (const Case& c : steps) EXPECT_EQ(minimumLabelPopulation(c.zoom), c.minimum) << c.zoom;

  // The bounds are given as north, south, east, west. The city at 55/15 therefore sits exactly on
  // the north-east corner.
  const MapBounds germany{55, 47, 15, 6};
  const QList<MapCity> cities = {{QStringLiteral("Dreihundert"), {50, 8}, 300000},
                                 {QStringLiteral("Fünfzig"), {48, 12}, 50000},
                                 {QStringLiteral("Am Rand"), {55, 15}, 40000},
                                 {QStringLiteral("Zu klein"), {49, 7}, 39999}};
  // Zoom 8 asks for at least 40000 inhabitants, and the limit itself counts: the town with 40000
  // stays, the one with 39999 goes. Three of the four cities remain, in the order of the input.
  const QList<CityLabel> labels = cityLabelMarkers(cities, 8, 51, germany);
  ASSERT_EQ(labels.size(), 3);
  EXPECT_EQ(labels[0].fontSize, 13);
  EXPECT_EQ(labels[0].dotDiameter, 4);
  EXPECT_EQ(labels[0].colour, QStringLiteral("#5C706B"));
  EXPECT_EQ(labels[1].fontSize, 12);
  EXPECT_EQ(labels[1].weight, 400);
  EXPECT_EQ(labels[2].city.name, QStringLiteral("Am Rand")) << "a city on the bounds' edge is considered";
}

// Boxes that merely share an edge do not overlap, so labels may touch. With the second box
// starting at 9.9 instead of 10, the shared strip of 0.1 is enough to count.
TEST(OfflineMapLabels, TheLargerNeighbourKeepsItsPlace) {
  EXPECT_FALSE(labelBoxesOverlap(QRectF(QPointF(0, 0), QPointF(10, 10)), QRectF(QPointF(10, 0), QPointF(20, 10))));
  EXPECT_TRUE(labelBoxesOverlap(QRectF(QPointF(0, 0), QPointF(10, 10)), QRectF(QPointF(9.9, 0), QPointF(20, 10))));
  const MapBounds bounds{55, 47, 15, 6};
  // Zoom 6 asks for 400000 inhabitants and all three cities have more, so the population filter
  // removes none. The second lies a thousandth of a degree from the first and loses only because
  // its label would cover the larger city's.
  const QList<MapCity> cities = {{QStringLiteral("Groß"), {50, 10}, 500000}, {QStringLiteral("Nah"), {50.001, 10.001}, 450000},
                                 {QStringLiteral("Fern"), {53, 13}, 420000}};
  QStringList names;
  for (const CityLabel& l : cityLabelMarkers(cities, 6, 51, bounds)) names << l.city.name;
  EXPECT_EQ(names, (QStringList{"Groß", "Fern"}));
}

// Spaces around either number are ignored and negative values are accepted. A latitude beyond 90,
// a third part, plain text or no text at all give no position rather than an error.
TEST(PatientLocations, OnlyLatitudeCommaLongitude) {
  struct Case {
    std::optional<QString> text;
    std::optional<GeoPosition> position;
  } cases[] = {
      {QStringLiteral("48.78, 9.18"), GeoPosition{48.78, 9.18}},
      {QStringLiteral(" -33.9 ,18.4 "), GeoPosition{-33.9, 18.4}},
      {QStringLiteral("Stuttgart"), std::nullopt},
      {QStringLiteral("91,10"), std::nullopt},
      {QStringLiteral("48,9,1"), std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parsePatientLocation(c.text), c.position) << c.text.value_or("-").toStdString();
}

// The cache only decides: codeToRead returns the code to look up, or nothing, and the caller
// passes the rows found to answer. The code is trimmed before it is compared, and it counts as
// read once it has been handed out, before an answer arrives.
TEST(PracticeLocation, ReadsEachNewCodeOnceAndKeepsTheOldPosition) {
  PracticeLocationCache cache;
  EXPECT_EQ(cache.codeToRead(QStringLiteral(" 70173 ")), QStringLiteral("70173"));
  EXPECT_EQ(cache.codeToRead(QStringLiteral("70173")), std::nullopt) << "the same code is not read again";
  cache.answer(Json::array({Json{{"latitude", "48.7758"}, {"longitude", "9.1829"}}}));
  EXPECT_EQ(cache.position(), (GeoPosition{48.7758, 9.1829})) << "numeric texts count";

  EXPECT_EQ(cache.codeToRead(QStringLiteral("10115")), QStringLiteral("10115"));
  cache.answer(Json::array());
  // This row has a usable latitude but an empty longitude. It must be dropped as a whole, or the
  // new latitude would be paired with the old longitude.
  cache.answer(Json::array({Json{{"latitude", 52.5}, {"longitude", ""}}}));
  EXPECT_EQ(cache.position(), (GeoPosition{48.7758, 9.1829})) << "no usable row keeps the old position";
  cache.answer(Json::array({Json{{"latitude", 52.53}, {"longitude", 13.38}}}));
  EXPECT_EQ(cache.position(), (GeoPosition{52.53, 13.38}));
  EXPECT_EQ(cache.codeToRead(QStringLiteral("  ")), std::nullopt) << "an empty code is not read";
}

}  // namespace
}  // namespace tolvane::statistics
