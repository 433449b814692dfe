/*
 * Decodes the state outlines and the cities from JSON text, picks the city labels that fit a
 * camera, and reads positions out of patient and geocache data. The parse functions report a bad
 * entry by throwing; parseOfflineMapData turns that into an error text, so loadOfflineMapData
 * hands out both files or neither. Parsing also leaves the cities sorted by falling population,
 * which cityLabelMarkers relies on without sorting again. With PracticeLocationCache, codeToRead
 * comes first and says whether a read is due; answer then takes the rows.
 */
#include "statistics/OfflineMapData.h"

#include "core/DateTime.h"
#include "ui/theme/Assets.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tolvane::statistics {

namespace {

double number(const Json& value, const char* what) {
  if (!value.is_number()) throw FormatError(std::string(what) + " is not a number");
  return value.get<double>();
}

// Returns the value it was given, not a copy, so the caller's value has to outlive the result.
const Json& arrayOf(const Json& value, const char* what) {
  if (!value.is_array()) throw FormatError(std::string(what) + " is not an array");
  return value;
}

// Returned by value because the parsed document is local to this call; a reference to it would
// dangle in the loops that walk the result.
Json decodedArray(const QString& text, const char* what) {
  const std::optional<Json> json = parseJsonText(text);
  if (!json) throw FormatError(std::string(what) + " is not JSON");
  arrayOf(*json, what);
  return *json;
}

std::optional<double> numberOf(const Json& value) {
  if (value.is_number()) return value.get<double>();
  if (!value.is_string()) return std::nullopt;
  bool ok = false;
  const double v = QString::fromStdString(value.get<std::string>()).trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(v)) return std::nullopt;
  return v;
}

}  // namespace

// Longitude comes first here, while parseMapCity reads latitude first. Values after the second are
// ignored.
GeoPosition parseMapPoint(const Json& point) {
  const Json& p = arrayOf(point, "a point");
  if (p.size() < 2) throw FormatError("a point has fewer than two values");
  return GeoPosition{number(p[1], "a latitude"), number(p[0], "a longitude")};
}

QList<GeoPosition> parseMapAreaRing(const Json& ring) {
  QList<GeoPosition> out;
  for (const Json& point : arrayOf(ring, "a ring")) out << parseMapPoint(point);
  return out;
}

MapCity parseMapCity(const Json& entry) {
  const Json& e = arrayOf(entry, "a city");
  if (e.size() < 4) throw FormatError("a city has fewer than four values");
  if (!e[0].is_string()) throw FormatError("a city's name is not a text");
  MapCity city;
  city.name = QString::fromStdString(e[0].get<std::string>());
  city.position = GeoPosition{number(e[1], "a latitude"), number(e[2], "a longitude")};
  // Cut toward zero: 1234.9 gives 1234.
  city.population = qint64(std::trunc(number(e[3], "a population")));
  return city;
}

// Negative when a has more people, so an ascending sort puts the largest city first.
int compareCitiesByPopulation(const MapCity& a, const MapCity& b) {
  return b.population < a.population ? -1 : b.population > a.population ? 1 : 0;
}

OfflineMapLoad parseOfflineMapData(const QString& statesText, const QString& citiesText) {
  try {
    OfflineMapData data;
    for (const Json& state : decodedArray(statesText, "the state file")) {
      const Json& rings = arrayOf(state, "a state");
      // rings[0] is read as the outline below, so a state without rings has to stop here.
      if (rings.empty()) throw FormatError("a state has no ring");
      MapArea area;
      area.outline = parseMapAreaRing(rings[0]);
      for (std::size_t i = 1; i < rings.size(); ++i) area.holes << parseMapAreaRing(rings[i]);
      data.areas << area;
    }
    for (const Json& city : decodedArray(citiesText, "the city file")) data.cities << parseMapCity(city);
    // Stable, so cities of equal population keep the file's order.
    std::stable_sort(data.cities.begin(), data.cities.end(),
                     [](const MapCity& a, const MapCity& b) { return compareCitiesByPopulation(a, b) < 0; });
    return {std::move(data), {}};
  } catch (const std::exception& e) {
    // data ended with the try block, so areas read before the error are dropped too.
    return {std::nullopt, QString::fromUtf8(e.what())};
  }
}

std::optional<OfflineMapData> loadOfflineMapData(const QString& statesPath, const QString& citiesPath) {
  auto read = [](const QString& path, QString* error) -> std::optional<QString> {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
      *error = path + QStringLiteral(": ") + file.errorString();
      return std::nullopt;
    }
    return QString::fromUtf8(file.readAll());
  };
  QString error;
  std::optional<QString> states = read(statesPath, &error);
  // Not tried when the states could not be read, which keeps that first error text for the log.
  std::optional<QString> cities = states ? read(citiesPath, &error) : std::nullopt;
  if (states && cities) {
    OfflineMapLoad load = parseOfflineMapData(*states, *cities);
    if (load.data) return std::move(load.data);
    error = load.error;
  }
  std::fprintf(stderr, "❌ Offline-Kartendaten nicht ladbar: %s\n", error.toUtf8().constData());
  std::fflush(stderr);
  return std::nullopt;
}

QString offlineStatesPath() { return ui::assetPath(QStringLiteral("data/de_states.json")); }

QString offlineCitiesPath() { return ui::assetPath(QStringLiteral("data/de_cities.json")); }

// The first step reached wins, so zoom 9.5 asks for 15000 people. Closer zooms let smaller places
// in.
qint64 minimumLabelPopulation(double zoom) {
  if (zoom >= 10) return 5000;
  if (zoom >= 9) return 15000;
  if (zoom >= 8) return 40000;
  if (zoom >= 6.5) return 150000;
  return 400000;
}

bool labelBoxesOverlap(const QRectF& placed, const QRectF& candidate) {
  return placed.right() > candidate.left() && candidate.right() > placed.left() && placed.bottom() > candidate.top() &&
         candidate.bottom() > placed.top();
}

// Greedy: a label once placed stays, and later ones have to fit around it. The input order
// therefore decides who wins, and the cities must come largest first.
QList<CityLabel> cityLabelMarkers(const QList<MapCity>& cities, double zoom, double centreLatitude,
                                  const MapBounds& bounds) {
  const qint64 minimum = minimumLabelPopulation(zoom);
  // Degrees of longitude per pixel, for a world 256 px wide at zoom 0 that doubles with each
  // level: about 0.00137 at zoom 10.
  const double d = 360.0 / (256.0 * std::pow(2.0, zoom));
  // Near the centre one pixel covers c * d degrees of latitude. Using one factor for the whole
  // view treats the projection as linear there, which is enough to compare boxes.
  const double c = std::cos(centreLatitude * M_PI / 180.0);
  QList<QRectF> placed;
  QList<CityLabel> out;
  for (const MapCity& city : cities) {
    if (city.population < minimum) continue;
    const GeoPosition& p = city.position;
    if (p.longitude < bounds.west || p.longitude > bounds.east || p.latitude < bounds.south || p.latitude > bounds.north)
      continue;
    CityLabel label;
    label.city = city;
    label.fontSize = city.population > 300000 ? 15 : city.population > 50000 ? 13 : 12;
    label.dotDiameter = city.population > 300000 ? 6 : 4;
    label.weight = city.population > 50000 ? 600 : 400;
    label.colour = city.population > 300000 ? QStringLiteral("#3D514C") : QStringLiteral("#5C706B");
    // An estimate from the letter count, without font metrics: nine letters at size 15 give 83.7 +
    // 14 = 97.7 px.
    const double w = double(city.name.size()) * label.fontSize * 0.62 + 14;
    const double x = p.longitude / d;
    const double y = -p.latitude / (c * d) - 10;
    // Edges: left, top, right, bottom (QRectF's right() is left + width).
    label.box = QRectF(QPointF(x, y), QPointF(x + w, y + 20));
    const bool taken = std::any_of(placed.cbegin(), placed.cend(),
                                   [&](const QRectF& box) { return labelBoxesOverlap(box, label.box); });
    if (taken) continue;
    // Only the stored box grows by the margin, so the next label keeps 2 px away while label.box
    // stays unpadded.
    placed << label.box.adjusted(-2, -2, 2, 2);
    out << label;
  }
  return out;
}

std::optional<GeoPosition> parsePatientLocation(const std::optional<QString>& location) {
  if (!location) return std::nullopt;
  const QStringList parts = location->split(QLatin1Char(','));
  // Exactly one comma is accepted, so numbers written with decimal commas give none.
  if (parts.size() != 2) return std::nullopt;
  bool okLat = false;
  bool okLng = false;
  const double lat = parts[0].trimmed().toDouble(&okLat);
  const double lng = parts[1].trimmed().toDouble(&okLng);
  if (!okLat || !okLng || lat < -90 || lat > 90 || lng < -180 || lng > 180) return std::nullopt;
  return GeoPosition{lat, lng};
}

std::optional<GeoPosition> geocacheRowPosition(const Json& row) {
  if (!row.is_object()) return std::nullopt;
  const auto lat = row.find("latitude");
  const auto lng = row.find("longitude");
  if (lat == row.end() || lng == row.end()) return std::nullopt;
  const std::optional<double> latitude = numberOf(*lat);
  const std::optional<double> longitude = numberOf(*lng);
  if (!latitude || !longitude) return std::nullopt;
  return GeoPosition{*latitude, *longitude};
}

// After "70173" was handed out, " 70173 " gives nothing. An empty code is remembered too, so
// "70173" after it is read again.
std::optional<QString> PracticeLocationCache::codeToRead(const std::optional<QString>& officeZip) {
  const QString code = officeZip.value_or(QString()).trimmed();
  if (lastCode_ && *lastCode_ == code) return std::nullopt;
  // Remembered before the read has happened, so a failed read is not repeated for the same code.
  lastCode_ = code;
  if (code.isEmpty()) return std::nullopt;
  return code;
}

void PracticeLocationCache::answer(const Json& rows) {
  const Json* row = &rows;
  // Takes a single row object as well as a list; of a list the first row counts, and an empty one
  // leaves the position as it was.
  if (rows.is_array()) {
    if (rows.empty()) return;
    row = &rows[0];
  }
  if (const auto p = geocacheRowPosition(*row)) position_ = p;
}

}  // namespace tolvane::statistics
