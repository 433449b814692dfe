/*
 * Condenses patients into weighted map points and postal area counts, and draws them on a map
 * built from local outlines instead of downloaded tiles. All positions pass through one Mercator
 * projection, with project and unproject converting between coordinates and widget pixels around
 * the camera centre. Dragging and the wheel compute a new centre and hand it to setCamera, which
 * marks the heat image stale and asks for a repaint. paintEvent then layers areas, cities, heat
 * and the practice marker, and heatImage rebuilds its cached picture only when needed.
 */
#include "statistics/OfflineGermanyMap.h"

#include "model/Patient.h"
#include "ui/theme/Theme.h"

#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRegularExpression>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace tolvane::statistics {

namespace {

constexpr double kTile = 256;
constexpr int kHeatRadius = 50;
constexpr double kHeatMinOpacity = 0.08;
constexpr double kHeatLayerOpacity = 0.6;
const QColor kBackground(0xEE, 0xF2, 0xF1);
const QColor kAreaFill(0xF8, 0xFA, 0xF9);
const QColor kAreaBorder(0xD5, 0xDD, 0xDA);

// Edge length in pixels of the square world map; it doubles with each zoom level, so zoom 6 gives
// 256 * 64 = 16384.
double worldSize(double zoom) { return kTile * std::pow(2.0, zoom); }

QPointF world(const GeoPosition& p, double zoom) {
  const double size = worldSize(zoom);
  // Mercator runs to infinity at the poles; this latitude is where the projected world becomes
  // exactly square.
  const double lat = std::clamp(p.latitude, -85.05112878, 85.05112878) * M_PI / 180.0;
  const double x = (p.longitude + 180.0) / 360.0 * size;
  const double y = (1.0 - std::log(std::tan(lat) + 1.0 / std::cos(lat)) / M_PI) / 2.0 * size;
  return {x, y};
}

// Blends the three colour channels linearly, with t from 0 (a) to 1 (b). Alpha is not carried
// over; the result is opaque.
QColor mix(const QColor& a, const QColor& b, double t) {
  return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                          float(a.blueF() + (b.blueF() - a.blueF()) * t));
}

}  // namespace

QList<PatientHeatPoint> patientHeatPoints(const QList<Shared<Patient>>& patients) {
  QList<PatientHeatPoint> points;
  QHash<QString, int> indexOfKey;
  for (const Shared<Patient>& p : patients) {
    const std::optional<GeoPosition> at = parsePatientLocation(p->location);
    if (!at) continue;
    // Six decimals are about a tenth of a metre, so patients at the same address share one point
    // whose weight counts them. The text key avoids comparing doubles directly.
    const QString key = QString::number(at->latitude, 'f', 6) + u',' + QString::number(at->longitude, 'f', 6);
    const auto it = indexOfKey.constFind(key);
    if (it != indexOfKey.cend()) {
      points[*it].weight += 1;
      continue;
    }
    indexOfKey.insert(key, int(points.size()));
    points << PatientHeatPoint{*at, 1};
  }
  return points;
}

QList<PostalAreaCount> postalAreaCounts(const QList<Shared<Patient>>& patients) {
  static const QRegularExpression fiveDigits(QStringLiteral("^\\d{5}$"));
  QHash<QString, int> counts;
  for (const Shared<Patient>& p : patients) {
    // Only a complete five-digit code counts. The area stays text, which keeps a leading zero:
    // 01067 counts for 01.
    const QString zip = p->zip.value_or(QString()).trimmed();
    if (fiveDigits.match(zip).hasMatch()) ++counts[zip.left(2)];
  }
  QList<PostalAreaCount> out;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it) out << PostalAreaCount{it.key(), it.value()};
  // The hash has no defined order, so equal counts are ordered by area; without that the list
  // could change from run to run.
  std::sort(out.begin(), out.end(), [](const PostalAreaCount& a, const PostalAreaCount& b) {
    return a.patients != b.patients ? a.patients > b.patients : a.area < b.area;
  });
  return out;
}

QString postalAreaLine(const PostalAreaCount& count) {
  return QStringLiteral("PLZ %1…: %2 %3")
      .arg(count.area)
      .arg(count.patients)
      .arg(count.patients == 1 ? QStringLiteral("Patient") : QStringLiteral("Patienten"));
}

QString catchmentWithoutMapText(bool mapDataMissing, bool anyPostalCode) {
  const QString why = mapDataMissing
                          ? QStringLiteral("Die Kartendaten sind in dieser Installation nicht enthalten, daher kann "
                                           "keine Karte gezeichnet werden.")
                          : QStringLiteral("Für die Patienten ist noch kein Ort auf der Karte bekannt.");
  if (!anyPostalCode) return why;
  return why + QStringLiteral(" Patienten nach Postleitzahlbereich:");
}

// Fades in from transparent to full blue at 0.5, then shifts to violet at 0.8 and red at 1.
// Examples: 0.25 is blue at half alpha, 0.65 lies midway between blue and violet.
QColor heatColour(double strength) {
  const double s = std::clamp(strength, 0.0, 1.0);
  const QColor blue(0x21, 0x96, 0xF3);
  const QColor violet(0x9C, 0x27, 0xB0);
  const QColor red(0xF4, 0x43, 0x36);
  QColor c;
  if (s <= 0.5) {
    c = blue;
    c.setAlphaF(float(s / 0.5));
  } else if (s <= 0.8) {
    c = mix(blue, violet, (s - 0.5) / 0.3);
  } else {
    c = mix(violet, red, (s - 0.8) / 0.2);
  }
  return c;
}

OfflineGermanyMapLayer::OfflineGermanyMapLayer(GeoPosition centre, double zoom, QWidget* parent)
    : QWidget(parent), centre_(centre), zoom_(zoom), practice_(centre) {
  setMinimumHeight(404);
  // Without tracking, move events arrive only while a button is held, which is all that dragging
  // needs.
  setMouseTracking(false);
}

void OfflineGermanyMapLayer::setMapData(std::optional<OfflineMapData> data) {
  data_ = std::move(data);
  update();
}

void OfflineGermanyMapLayer::setHeatPoints(QList<PatientHeatPoint> points) {
  heat_ = std::move(points);
  heatDirty_ = true;
  update();
}

// The marker is painted separately from the heat image, so the cached image stays valid.
void OfflineGermanyMapLayer::setPracticePosition(GeoPosition position) {
  practice_ = position;
  update();
}

void OfflineGermanyMapLayer::setCamera(GeoPosition centre, double zoom) {
  centre_ = centre;
  zoom_ = std::clamp(zoom, 4.0, 18.0);
  // The heat image is in widget pixels, so any change of centre or zoom makes it useless.
  heatDirty_ = true;
  update();
}

QPointF OfflineGermanyMapLayer::project(const GeoPosition& position) const {
  return world(position, zoom_) - world(centre_, zoom_) + QPointF(width() / 2.0, height() / 2.0);
}

// The inverse of project for the same camera and widget size. The exponential term is the
// hyperbolic sine that undoes the Mercator formula; a point on the equator gives n = 0 and
// latitude 0.
GeoPosition OfflineGermanyMapLayer::unproject(const QPointF& point) const {
  const double size = worldSize(zoom_);
  const QPointF w = point - QPointF(width() / 2.0, height() / 2.0) + world(centre_, zoom_);
  const double lng = w.x() / size * 360.0 - 180.0;
  const double n = M_PI - 2.0 * M_PI * w.y() / size;
  const double lat = 180.0 / M_PI * std::atan(0.5 * (std::exp(n) - std::exp(-n)));
  return {lat, lng};
}

// Works in two passes: the first adds up the blobs as plain alpha, the second turns each pixel's
// sum into a colour. Colouring the blobs directly would mix their colours instead of raising the
// strength where they overlap.
QImage OfflineGermanyMapLayer::heatImage() const {
  if (!heatDirty_ && heatCache_.size() == size()) return heatCache_;
  QImage strength(size(), QImage::Format_ARGB32_Premultiplied);
  strength.fill(Qt::transparent);
  double top = 0;
  for (const PatientHeatPoint& p : heat_) top = std::max(top, p.weight);
  {
    // The inner block ends the painter before the pixels are read below.
    QPainter painter(&strength);
    painter.setRenderHint(QPainter::Antialiasing);
    // Blobs add up where patients live close together.
    painter.setCompositionMode(QPainter::CompositionMode_Plus);
    painter.setPen(Qt::NoPen);
    for (const PatientHeatPoint& p : heat_) {
      const QPointF at = project(p.position);
      // Strength is relative to the heaviest point, with a floor that keeps single patients
      // visible: weight 1 beside a top of 50 would be 0.02 and is raised to 0.08.
      const double alpha = std::max(kHeatMinOpacity, top > 0 ? p.weight / top : 1.0);
      QRadialGradient g(at, kHeatRadius);
      g.setColorAt(0, QColor(0, 0, 0, int(alpha * 255)));
      g.setColorAt(0.4, QColor(0, 0, 0, int(alpha * 255 * 0.6)));  // the blur factor's soft edge
      g.setColorAt(1, QColor(0, 0, 0, 0));
      painter.setBrush(g);
      painter.drawEllipse(at, kHeatRadius, kHeatRadius);
    }
  }
  // Not premultiplied, unlike the strength image, because the loop writes plain colour channels
  // with a separate alpha.
  QImage coloured(size(), QImage::Format_ARGB32);
  coloured.fill(Qt::transparent);
  for (int y = 0; y < strength.height(); ++y) {
    const QRgb* in = reinterpret_cast<const QRgb*>(strength.constScanLine(y));
    QRgb* out = reinterpret_cast<QRgb*>(coloured.scanLine(y));
    for (int x = 0; x < strength.width(); ++x) {
      const int a = qAlpha(in[x]);
      if (a == 0) continue;
      const QColor c = heatColour(a / 255.0);
      out[x] = qRgba(c.red(), c.green(), c.blue(), int(c.alpha() * kHeatLayerOpacity));
    }
  }
  heatCache_ = coloured;
  heatDirty_ = false;
  return heatCache_;
}

void OfflineGermanyMapLayer::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(rect(), kBackground);
  if (data_) {
    QPen border(kAreaBorder, 1);
    border.setCapStyle(Qt::RoundCap);
    border.setJoinStyle(Qt::RoundJoin);
    p.setPen(border);
    p.setBrush(kAreaFill);
    for (const MapArea& area : data_->areas) {
      QPainterPath path;
      // With the odd-even rule the holes stay empty whichever way round their points are listed.
      path.setFillRule(Qt::OddEvenFill);
      auto ring = [&](const QList<GeoPosition>& points) {
        // An empty ring has no first point to move to.
        if (points.isEmpty()) return;
        path.moveTo(project(points.first()));
        for (qsizetype i = 1; i < points.size(); ++i) path.lineTo(project(points[i]));
        path.closeSubpath();
      };
      ring(area.outline);
      for (const QList<GeoPosition>& hole : area.holes) ring(hole);
      p.drawPath(path);
    }
    // Pixel y grows downwards, so the widget's top left is the north-west corner and its bottom
    // right the south-east one.
    const GeoPosition nw = unproject(QPointF(0, 0));
    const GeoPosition se = unproject(QPointF(width(), height()));
    const MapBounds bounds{nw.latitude, se.latitude, se.longitude, nw.longitude};
    for (const CityLabel& label : cityLabelMarkers(data_->cities, zoom_, centre_.latitude, bounds)) {
      const QPointF at = project(label.city.position);
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(0x8F, 0xA3, 0x9E));
      p.drawEllipse(at, label.dotDiameter / 2.0, label.dotDiameter / 2.0);
      QFont f = font();
      f.setPixelSize(label.fontSize);
      f.setWeight(label.weight >= 600 ? QFont::DemiBold : QFont::Normal);
      p.setFont(f);
      p.setPen(QColor(label.colour));
      p.drawText(QRectF(at.x() + label.dotDiameter / 2.0 + 4, at.y() - 10, label.box.width(), 20),
                 Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, label.city.name);
    }
  }
  // Lies over areas and cities but under the practice marker, and is drawn even when no map data
  // is set.
  if (!heat_.isEmpty()) p.drawImage(0, 0, heatImage());
  const QPointF marker = project(practice_);
  // The city labels leave a text pen behind, which would outline the marker.
  p.setPen(Qt::NoPen);
  p.setBrush(ui::primaryColor(this));
  p.drawEllipse(marker, 12, 12);
  p.setBrush(Qt::white);
  p.drawEllipse(marker, 4, 4);
}

void OfflineGermanyMapLayer::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) dragFrom_ = event->position().toPoint();
}

void OfflineGermanyMapLayer::mouseMoveEvent(QMouseEvent* event) {
  if (!dragFrom_) return;
  const QPoint now = event->position().toPoint();
  const QPointF delta = now - *dragFrom_;
  // Moves the reference along, so each event applies only the distance since the last one.
  dragFrom_ = now;
  // The map follows the pointer, so the centre moves the opposite way: 10 pixels to the right make
  // the point 10 pixels left of the middle the new centre.
  setCamera(unproject(QPointF(width() / 2.0, height() / 2.0) - delta), zoom_);
}

void OfflineGermanyMapLayer::mouseReleaseEvent(QMouseEvent*) { dragFrom_.reset(); }

void OfflineGermanyMapLayer::wheelEvent(QWheelEvent* event) {
  // A usual wheel notch reports 120, thus one step, which changes the zoom by half a level.
  const double steps = event->angleDelta().y() / 120.0;
  if (steps == 0) return;
  // The point under the pointer stays where it is.
  const QPointF at = event->position();
  const GeoPosition under = unproject(at);
  // Clamped here as well as in setCamera, because the new centre is computed for this zoom. With
  // an unclamped value, turning the wheel at the limit would shift the map without zooming.
  const double zoom = std::clamp(zoom_ + steps * 0.5, 4.0, 18.0);
  const QPointF offset = at - QPointF(width() / 2.0, height() / 2.0);
  // Finds the point under the pointer at the new scale and steps back by the pointer's distance
  // from the middle, which gives the centre that keeps it in place.
  const QPointF centreWorld = world(under, zoom) - offset;
  const double size = worldSize(zoom);
  const double lng = centreWorld.x() / size * 360.0 - 180.0;
  const double n = M_PI - 2.0 * M_PI * centreWorld.y() / size;
  setCamera({180.0 / M_PI * std::atan(0.5 * (std::exp(n) - std::exp(-n))), lng}, zoom);
  event->accept();
}

void OfflineGermanyMapLayer::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  heatDirty_ = true;
}

}  // namespace tolvane::statistics
