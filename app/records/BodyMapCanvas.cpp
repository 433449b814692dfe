/*
 * Draws a body silhouette with the patient's marks and turns mouse drags into new points. The
 * canvas does not add points itself: a drag goes through the reporter to the owner's callback, and
 * the picture changes once the owner hands back a list through setPoints.
 */
#include "records/BodyMapCanvas.h"

#include "ui/drawing/BodySilhouette.h"
#include "ui/drawing/DrawingPainters.h"
#include "ui/theme/Theme.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace tolvane::records {

// Stacks two silhouettes of the same size. The one in the marked colour lies underneath and shows
// only where the upper layer, which receives the strokes, lets it through.
QImage bodyMapImage(const QSize& size, const StrokePoints& points, const BodyMapLook& look) {
  QImage out(size, QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  if (size.width() <= 0 || size.height() <= 0) return out;
  QImage upper = ui::bodySilhouetteImage(size, look.picture).convertToFormat(QImage::Format_ARGB32_Premultiplied);
  bool anyMark = false;
  ui::BodyMapStrokePainter strokes;
  strokes.strokeWidth = look.strokeWidth;
  strokes.color = look.picture;
  for (const StrokePoint& p : points) {
    if (p) {
      // Points are fractions of the picture, so x 0.5 on a width of 200 lands at 100. An empty
      // entry separates two strokes.
      strokes.points << QPointF(p->x() * size.width(), p->y() * size.height());
      anyMark = true;
    } else {
      strokes.points << std::nullopt;
    }
  }
  if (anyMark) {
    // The block ends this painter before the layer is drawn onto the result.
    QPainter up(&upper);
    strokes.paint(up, QSizeF(size));
  }
  QPainter p(&out);
  if (anyMark) p.drawImage(0, 0, ui::bodySilhouetteImage(size, look.marked));
  p.drawImage(0, 0, upper);
  return out;
}

BodyMapCanvas::BodyMapCanvas(Params params, QWidget* parent)
    : QWidget(parent), params_(std::move(params)), reporter_([this](const StrokePoint& p) {
        // Looks the callback up at each report; it may be unset.
        if (params_.onPoint) params_.onPoint(p);
      }) {
  setObjectName(QStringLiteral("bodyMapCanvas"));
  setFixedSize(boxSize());
  if (params_.editable) setCursor(Qt::CrossCursor);
  setAttribute(Qt::WA_TranslucentBackground);
}

QSize BodyMapCanvas::boxSize() const {
  return QSize(int(std::lround(bodyMapWidthForHeight(params_.height))), params_.height);
}

void BodyMapCanvas::setPoints(const StrokePoints& points) {
  // An unchanged list costs no repaint.
  if (points == params_.points) return;
  params_.points = points;
  update();
}

void BodyMapCanvas::paintEvent(QPaintEvent*) {
  QPainter p(this);
  BodyMapLook look;
  look.picture = params_.pictureColour.value_or(ui::onPrimaryColor(this));
  look.marked = ui::errorColor(this);
  look.strokeWidth = params_.strokeWidth;
  const qreal dpr = devicePixelRatioF();
  // Renders in device pixels to stay sharp: at ratio 2 a stroke of 3 becomes 6. The fractional
  // points need no scaling.
  QImage picture = bodyMapImage(boxSize() * dpr, params_.points,
                                BodyMapLook{look.picture, look.marked, look.strokeWidth * dpr});
  picture.setDevicePixelRatio(dpr);
  p.drawImage(0, 0, picture);
}

void BodyMapCanvas::mousePressEvent(QMouseEvent* event) {
  if (!params_.editable || event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  dragging_ = true;
  reporter_.start(event->position(), QSizeF(boxSize()), params_.points);
  event->accept();
}

void BodyMapCanvas::mouseMoveEvent(QMouseEvent* event) {
  // Moves count only after a left press on this canvas.
  if (!params_.editable || !dragging_) return QWidget::mouseMoveEvent(event);
  reporter_.move(event->position(), QSizeF(boxSize()));
  event->accept();
}

void BodyMapCanvas::mouseReleaseEvent(QMouseEvent* event) {
  if (!params_.editable || !dragging_) return QWidget::mouseReleaseEvent(event);
  dragging_ = false;
  reporter_.end();
  event->accept();
}

}  // namespace tolvane::records
