#pragma once
// What the animated illustrations need and QPainter lacks: a Gaussian blur
// of drawn shapes, and a path drawn only up to a share of its length.
#include <QColor>
#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QPolygonF>
#include <QRectF>

#include <functional>
#include <optional>

class QPainter;

namespace tolvane::ui {

// Every channel and the alpha interpolated linearly from a to b by t.
QColor lerpColor(const QColor& a, const QColor& b, double t);

// The premultiplied image blurred with a Gaussian of `sigma` pixels (kernel
// radius ceil(3σ)), separably, as if transparent beyond its edges. The
// image itself for sigma ≤ 0.
QImage gaussianBlur(const QImage& image, double sigma);

// Draws what `draw` paints, blurred by `sigma` logical pixels, onto `p`.
// `bounds` (in p's current coordinates) encloses the unblurred drawing; the
// layer reaches 3σ beyond it. A blur wider than 2.5 pixels is made at a
// reduced resolution, which looks the same and costs a fraction.
void paintBlurred(QPainter& p, const QRectF& bounds, double sigma, const std::function<void(QPainter&)>& draw);

// The summed length of the flattened contours.
double pathLength(const QPainterPath& path);

// The first `length` of the path, taken contour after contour from their
// starts, as polylines; `end` is where the cut lies (none when nothing is
// drawn).
struct PathPrefix {
  QList<QPolygonF> polylines;
  std::optional<QPointF> end;
};
PathPrefix pathPrefix(const QPainterPath& path, double length);

}  // namespace tolvane::ui
