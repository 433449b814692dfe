#pragma once
// The body outline of the complaint drawings, front and back view side by
// side, drawn as paths in the picture's own space of 800 × 1100 (front
// centred at x 200, back at x 600). The outline serves as the picture under
// the strokes and as the mask that keeps strokes on the body.

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QSize>

namespace tolvane::ui {

inline constexpr double kBodyPictureWidth = 800;
inline constexpr double kBodyPictureHeight = 1100;

// Both views as one filled path in picture space.
QPainterPath bodySilhouettePath();
// The outline filled opaque in `colour` on transparent, scaled to `size`
// (the picture's aspect ratio is the caller's).
QImage bodySilhouetteImage(const QSize& size, const QColor& colour = Qt::black);

}  // namespace tolvane::ui
