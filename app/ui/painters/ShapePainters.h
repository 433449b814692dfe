#pragma once
// Small shape and pattern painters: the spotlight around a highlighted
// control, the hint bubble's tail, hatching, the dashed outline, a progress
// ring and a live level history. Each is a value built
// anew on every rebuild with `paint(QPainter&, QSizeF)` and a repaint test
// against the previous one. Dashes are cut along each contour from its
// start (a pen's dash pattern would restart at every segment).
#include "model/FeatureEnums.h"

#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QPolygonF>
#include <QRectF>
#include <QSizeF>

#include <memory>
#include <optional>

class QPainter;

namespace tolvane::ui {

// Four corner radii.
struct CornerRadii {
  double topLeft = 0;
  double topRight = 0;
  double bottomRight = 0;
  double bottomLeft = 0;
  bool operator==(const CornerRadii&) const = default;
};

QPainterPath roundedRectPath(const QRectF& rect, const CornerRadii& radii);
// Dashes `dash` long every `dash + gap`, from the start of each contour of
// the flattened path, as polylines.
QList<QPolygonF> dashesAlong(const QPainterPath& path, double dash, double gap);

struct SpotlightPainter {
  std::optional<QRectF> hole;  // cut out with radius 8
  QColor color;
  void paint(QPainter& p, const QSizeF& size) const;
  bool shouldRepaint(const SpotlightPainter& previous) const;
};

struct BubbleTailPainter {
  QColor color;
  HintBubbleSide side = HintBubbleSide::centerOfTarget;
  void paint(QPainter& p, const QSizeF& size) const;
  bool shouldRepaint(const BubbleTailPainter& previous) const;
};

struct HatchPainter {
  QColor color;
  void paint(QPainter& p, const QSizeF& size) const;
  bool shouldRepaint(const HatchPainter& previous) const;
};

// Dashes 5 long with gaps of 4 around a rounded rectangle inset by half
// the stroke; drawn in front of what it outlines (the form editor's drop
// box and add tile).
struct OutlinePainter {
  QColor color;
  double radius = 0;
  double strokeWidth = 1.5;
  void paint(QPainter& p, const QSizeF& size) const;
  bool shouldRepaint(const OutlinePainter& previous) const;
};

struct ProgressRingPainter {
  double progress = 0;  // 0..1
  QColor trackColor;
  QColor progressColor;
  void paint(QPainter& p, const QSizeF& size) const;
  bool shouldRepaint(const ProgressRingPainter& previous) const;
};

// The newest `capacity` levels of a recording, one spike per sample, the
// newest at the right edge with a dot.
struct LevelHistoryPainter {
  // Shared and never changed: a new list is a new object, and the repaint
  // test compares the objects, not their content.
  std::shared_ptr<const QList<double>> levels;
  int capacity = 150;
  QColor color;
  void paint(QPainter& p, const QSizeF& size) const;
  bool shouldRepaint(const LevelHistoryPainter& previous) const;
};

struct LevelSample {
  double x = 0;
  double level = 0;  // clamped to 0..1
  bool operator==(const LevelSample&) const = default;
};
// Where the kept levels stand across a width: x0 = w − (n − 1) · w / (capacity − 1).
QList<LevelSample> levelHistorySamples(const QList<double>& levels, int capacity, double width);

}  // namespace tolvane::ui
