#pragma once
// A free-hand drawing on a template (the body map, the clock sections):
// strokes of points relative to the drawing area (0..1 on both axes), each
// drawn with a pen that says what it marks. The stored answer of a drawing
// field is {"strokes": [[[x, y], …], …], "pens": [...]} with four decimals;
// "pens" only when some stroke is not drawn with the normal pen. Reading
// never fails: what it cannot read it skips.
#include "core/Json.h"
#include "model/FeatureEnums.h"

#include <QList>
#include <QPointF>

#include <optional>

namespace tolvane {

struct DrawingData {
  QList<QList<QPointF>> strokes;
  // Parallel to `strokes`; may be shorter (a stroke without a pen is normal).
  QList<FormDrawingPen> pens;

  // The pen of stroke `i` (normal where the pens list is shorter).
  FormDrawingPen penAt(qsizetype i) const;
  // Whether any stroke has a point.
  bool hasContent() const;

  // The drawing with `points` added under `pen`; the pens brought to the
  // strokes' length first.
  DrawingData withStroke(QList<QPointF> points, FormDrawingPen pen) const;
  // The drawing without its last stroke (unchanged without strokes).
  DrawingData withoutLastStroke() const;

  // The stored form, or none for a drawing without a point.
  std::optional<Json> toMap() const;
  // The stored form read back; anything unreadable is the empty drawing,
  // unreadable strokes and points are skipped, a pen is taken from the
  // stroke's position in the stored list.
  static DrawingData fromMap(const Json& value);

  bool operator==(const DrawingData&) const = default;
};

// A coordinate as stored: rounded to four decimals, halves away from zero.
double roundDrawingCoordinate(double v);

}  // namespace tolvane
