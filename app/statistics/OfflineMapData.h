#pragma once
// The offline map of Germany's data: the federal states' outlines and the
// cities with their population from two JSON files, the choice and
// placement of the city names for a camera, the patients' positions and
// the practice's position from the postal-code geocache. Pure functions;
// the map widget draws what they give.

#include "core/Json.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>

namespace tolvane::statistics {

struct GeoPosition {
  double latitude = 0;
  double longitude = 0;
  bool operator==(const GeoPosition&) const = default;
};

// Where the map looks while the practice's position is unknown.
inline constexpr GeoPosition kDefaultMapCentre{48.775845, 9.182932};

struct MapArea {
  QList<GeoPosition> outline;
  QList<QList<GeoPosition>> holes;
  bool operator==(const MapArea&) const = default;
};

struct MapCity {
  QString name;
  GeoPosition position;
  qint64 population = 0;
  bool operator==(const MapCity&) const = default;
};

struct OfflineMapData {
  QList<MapArea> areas;
  QList<MapCity> cities;  // largest population first
};

// Each throws FormatError on an entry of the wrong shape.
GeoPosition parseMapPoint(const Json& point);  // [longitude, latitude]
QList<GeoPosition> parseMapAreaRing(const Json& ring);
MapCity parseMapCity(const Json& entry);  // [name, latitude, longitude, population]
int compareCitiesByPopulation(const MapCity& a, const MapCity& b);

// Both files' texts decoded; the error text when either fails (and then
// nothing of either).
struct OfflineMapLoad {
  std::optional<OfflineMapData> data;
  QString error;
};
OfflineMapLoad parseOfflineMapData(const QString& statesText, const QString& citiesText);
// Reads the two files (states first); a failure logs
// "❌ Offline-Kartendaten nicht ladbar: " and the error, and gives none.
std::optional<OfflineMapData> loadOfflineMapData(const QString& statesPath, const QString& citiesPath);
// The shipped files under the application's assets.
QString offlineStatesPath();
QString offlineCitiesPath();

// ---- city names for a camera ----

struct MapBounds {
  double north = 0, south = 0, east = 0, west = 0;
};
struct CityLabel {
  MapCity city;
  QRectF box;  // screen pixels at the zoom, before the 2 px margin
  int fontSize = 12;
  int dotDiameter = 4;
  int weight = 400;
  QString colour;  // #RRGGBB
};
qint64 minimumLabelPopulation(double zoom);
bool labelBoxesOverlap(const QRectF& placed, const QRectF& candidate);
// Largest first; a city whose box would overlap an earlier label gets none.
QList<CityLabel> cityLabelMarkers(const QList<MapCity>& cities, double zoom, double centreLatitude,
                                  const MapBounds& bounds);

// ---- positions ----

// "lat,lng" (blanks allowed) within the earth's ranges; none otherwise.
std::optional<GeoPosition> parsePatientLocation(const std::optional<QString>& location);

// The practice's position from a geocache row {latitude, longitude}
// (numbers or numeric texts); none when a value is missing or no number.
std::optional<GeoPosition> geocacheRowPosition(const Json& row);

// The practice's position kept with the postal code it was read for. A
// new code is read once; an answer without a usable position keeps the
// old one, and so does a failed read.
class PracticeLocationCache {
 public:
  // The trimmed code to read, when the office's code differs from the one
  // read last (empty: nothing to read).
  std::optional<QString> codeToRead(const std::optional<QString>& officeZip);
  // The geocache's rows for that code.
  void answer(const Json& rows);
  const std::optional<GeoPosition>& position() const { return position_; }

 private:
  std::optional<QString> lastCode_;
  std::optional<GeoPosition> position_;
};

}  // namespace tolvane::statistics
