/*
 * Holds a drawing as two parallel lists, strokes and their pens, and converts it to and from JSON.
 * `pens` may be shorter than `strokes`; reading through penAt fills the gap with the normal pen.
 * withStroke and withoutLastStroke return a new drawing and leave the old one unchanged.
 */
#include "model/DrawingData.h"

#include <algorithm>
#include <cmath>

namespace tolvane {

FormDrawingPen DrawingData::penAt(qsizetype i) const {
  return i >= 0 && i < pens.size() ? pens[i] : FormDrawingPen::normal;
}

bool DrawingData::hasContent() const {
  return std::any_of(strokes.cbegin(), strokes.cend(), [](const QList<QPointF>& s) { return !s.isEmpty(); });
}

DrawingData DrawingData::withStroke(QList<QPointF> points, FormDrawingPen pen) const {
  DrawingData next;
  next.strokes = strokes;
  // Writes out one pen per old stroke, so that the new pen lands at the new stroke's index even
  // when `pens` was short.
  for (qsizetype i = 0; i < strokes.size(); ++i) next.pens << penAt(i);
  next.strokes << std::move(points);
  next.pens << pen;
  return next;
}

DrawingData DrawingData::withoutLastStroke() const {
  if (strokes.isEmpty()) return *this;
  DrawingData next;
  next.strokes = strokes.first(strokes.size() - 1);
  for (qsizetype i = 0; i < next.strokes.size(); ++i) next.pens << penAt(i);
  return next;
}

// Keeps four decimals: 0.123456 becomes 0.1235.
double roundDrawingCoordinate(double v) { return std::round(v * 10000.0) / 10000.0; }

std::optional<Json> DrawingData::toMap() const {
  if (!hasContent()) return std::nullopt;
  Json stored = Json::array();
  Json penNames = Json::array();
  bool anyOtherPen = false;
  for (qsizetype i = 0; i < strokes.size(); ++i) {
    // Stroke and pen are left out together, which keeps both stored lists aligned.
    if (strokes[i].isEmpty()) continue;
    Json stroke = Json::array();
    for (const QPointF& p : strokes[i])
      stroke.push_back(Json::array({roundDrawingCoordinate(p.x()), roundDrawingCoordinate(p.y())}));
    stored.push_back(std::move(stroke));
    const FormDrawingPen pen = penAt(i);
    anyOtherPen = anyOtherPen || pen != FormDrawingPen::normal;
    penNames.push_back(penCode(pen).toStdString());
  }
  Json map = Json::object();
  map["strokes"] = std::move(stored);
  if (anyOtherPen) map["pens"] = std::move(penNames);
  return map;
}

DrawingData DrawingData::fromMap(const Json& value) {
  DrawingData out;
  if (!value.is_object()) return out;
  const auto strokes = value.find("strokes");
  if (strokes == value.end() || !strokes->is_array()) return out;
  const auto pensAt = value.find("pens");
  const Json* pens = pensAt != value.end() && pensAt->is_array() ? &*pensAt : nullptr;
  for (std::size_t i = 0; i < strokes->size(); ++i) {
    const Json& entry = (*strokes)[i];
    if (!entry.is_array()) continue;
    QList<QPointF> points;
    for (const Json& point : entry) {
      if (!point.is_array() || point.size() < 2 || !point[0].is_number() || !point[1].is_number()) continue;
      // Coordinates outside 0 to 1 are pulled to the edge: 1.2 becomes 1.0.
      points << QPointF(std::clamp(point[0].get<double>(), 0.0, 1.0), std::clamp(point[1].get<double>(), 0.0, 1.0));
    }
    if (points.isEmpty()) continue;
    out.strokes << points;
    // The pen is looked up by the stored index `i`, not by the count of strokes kept, so skipped
    // entries don't shift the pens of later ones.
    const Json* pen = pens && pens->size() > i && (*pens)[i].is_string() ? &(*pens)[i] : nullptr;
    out.pens << formDrawingPenFromCode(pen ? std::optional<QString>(QString::fromStdString(pen->get<std::string>()))
                                           : std::nullopt);
  }
  return out;
}

}  // namespace tolvane
