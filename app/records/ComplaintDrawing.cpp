/*
 * Converts a stored drawing into a flat point list and back, turns drag positions into such
 * points, and finds the complaints marked under a spot. An absent point marks the end of a stroke;
 * the reader, the writer, the drag reporter and the hit test all rely on that one convention.
 * Points are kept as shares of the box, so the hit test scales them up to the 500 high picture
 * before it measures distances. The text functions at the end depend only on their arguments.
 */
#include "records/ComplaintDrawing.h"

#include <algorithm>
#include <cmath>

namespace tolvane::records {

StrokePoints readStrokes(const Json& data) {
  StrokePoints points;
  if (!data.is_object()) return points;
  const auto found = data.find("strokes");
  if (found == data.end() || !found->is_array()) return points;
  for (const Json& stroke : *found) {
    if (!stroke.is_array()) continue;
    for (const Json& p : stroke) {
      if (!p.is_object()) continue;
      const auto x = p.find("x");
      const auto y = p.find("y");
      if (x == p.end() || y == p.end() || !x->is_number() || !y->is_number()) continue;
      points << QPointF(x->get<double>(), y->get<double>());
    }
    // Keeps neighbouring strokes apart: [[a, b], [c]] becomes a, b, none, c, so no line is drawn
    // or hit-tested from b to c.
    points << std::nullopt;
  }
  if (!points.isEmpty() && !points.last()) points.removeLast();
  return points;
}

Json strokesJson(const StrokePoints& points) {
  Json strokes = Json::array();
  Json current = Json::array();
  for (const StrokePoint& p : points) {
    if (p) {
      current.push_back(Json{{"x", p->x()}, {"y", p->y()}});
    } else if (!current.empty()) {
      strokes.push_back(std::move(current));
      // The moved-from value must not be appended to, so the next stroke starts from a fresh
      // array.
      current = Json::array();
    }
  }
  // The last stroke may have no separator after it, as in a list from readStrokes(), and would be
  // lost without this.
  if (!current.empty()) strokes.push_back(std::move(current));
  return strokes;
}

Json drawingJson(const StrokePoints& points) {
  Json drawing = Json::object();
  drawing["v"] = kDrawingVersion;
  drawing["strokeWidth"] = kDrawingStrokeWidth;
  drawing["strokes"] = strokesJson(points);
  return drawing;
}

StrokePoint normalisedPoint(QPointF local, QSizeF box) {
  // Written as a negated comparison so that a NaN size is turned away as well as zero and negative
  // ones.
  if (!(box.width() > 0) || !(box.height() > 0)) return std::nullopt;
  return QPointF(std::clamp(local.x() / box.width(), 0.0, 1.0), std::clamp(local.y() / box.height(), 0.0, 1.0));
}

void BodyMapDragReporter::start(QPointF local, QSizeF box, const StrokePoints& current) {
  const StrokePoint p = normalisedPoint(local, box);
  if (!p) return;
  if (!current.isEmpty() && current.last()) report_(std::nullopt);
  report_(p);
}

void BodyMapDragReporter::move(QPointF local, QSizeF box) {
  if (const StrokePoint p = normalisedPoint(local, box)) report_(p);
}

void BodyMapDragReporter::end() { report_(std::nullopt); }

double distanceToSegment(QPointF p, QPointF a, QPointF b) {
  const QPointF d = b - a;
  const double lengthSquared = d.x() * d.x() + d.y() * d.y();
  QPointF closest = a;
  // The limit is 0.001 squared; it keeps the division below away from a zero length.
  if (lengthSquared >= 0.000001) {
    const QPointF ap = p - a;
    // The clamp keeps the nearest point on the segment: a = (0,0), b = (10,0), p = (15,0) gives
    // 1.5, cut to 1, so the distance is 5 and not 0.
    const double t = std::clamp((ap.x() * d.x() + ap.y() * d.y()) / lengthSquared, 0.0, 1.0);
    closest = a + t * d;
  }
  const QPointF away = p - closest;
  return std::hypot(away.x(), away.y());
}

QList<PainArea> complaintsAt(const QList<PainArea>& complaints, QPointF local) {
  QList<PainArea> hits;
  // 500 * 800 / 1100, about 363.6.
  const double width = bodyMapWidthForHeight(kCardPictureHeight);
  if (local.x() < 0 || local.y() < 0 || local.x() > width || local.y() > kCardPictureHeight) return hits;
  for (const PainArea& complaint : complaints) {
    if (complaint.isCompleted) continue;
    std::optional<QPointF> previous;
    bool hit = false;
    for (const StrokePoint& p : complaintStrokes(complaint)) {
      if (!p) {
        previous.reset();
        continue;
      }
      const QPointF scaled(p->x() * width, p->y() * kCardPictureHeight);
      if (previous && distanceToSegment(local, *previous, scaled) <= kHitDistance) {
        hit = true;
        break;
      }
      previous = scaled;
    }
    if (hit) hits << complaint;
  }
  return hits;
}

QString complaintSummaryLine(const PainArea& complaint) {
  QString line = complaint.description.isEmpty() ? QStringLiteral("Ohne Beschreibung") : complaint.description;
  // A duration written as a phrase of its own ("seit einigen Wochen") is
  // not given a second "seit".
  QString duration = complaint.complaintDuration.trimmed();
  // Drops the five characters of "seit ", so "Seit 3 Wochen" ends up as " · seit 3 Wochen".
  if (duration.startsWith(QLatin1String("seit "), Qt::CaseInsensitive)) duration = duration.mid(5).trimmed();
  if (!duration.isEmpty()) line += QStringLiteral(" · seit ") + duration;
  return line;
}

QStringList complaintDetailLines(const PainArea& complaint) {
  QStringList lines;
  if (complaint.painLevel) lines << QStringLiteral("Schmerzstärke: %1/10").arg(*complaint.painLevel);
  if (!complaint.painCharacter.isEmpty())
    lines << QStringLiteral("Schmerzcharakter: ") + complaint.painCharacter.join(QStringLiteral(", "));
  return lines;
}

QString complaintsDialogTitle(int hits) {
  return hits == 1 ? QStringLiteral("Beschwerde") : QStringLiteral("Beschwerden an dieser Stelle");
}

}  // namespace tolvane::records
