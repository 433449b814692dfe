#include "access/lock/LockBackdrop.h"

#include <QEasingCurve>
#include <QPainter>
#include <QRadialGradient>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tolvane::access {

namespace {

// The blur's reach on the reduced copy, in its pixels.
constexpr double kReducedSigma = 3.0;

QEasingCurve cubicEase(double x1, double y1, double x2, double y2) {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
  return curve;
}

const QEasingCurve& easeOutCubic() {
  static const QEasingCurve c = cubicEase(0.215, 0.61, 0.355, 1.0);
  return c;
}
const QEasingCurve& easeOutQuart() {
  static const QEasingCurve c = cubicEase(0.165, 0.84, 0.44, 1.0);
  return c;
}
const QEasingCurve& easeInCubic() {
  static const QEasingCurve c = cubicEase(0.55, 0.055, 0.675, 0.19);
  return c;
}

std::vector<float> gaussianKernel(double sigma) {
  const int radius = std::max(1, int(std::ceil(sigma * 3)));
  std::vector<float> k(size_t(2 * radius + 1));
  double sum = 0;
  for (int i = -radius; i <= radius; ++i) {
    const double v = std::exp(-(i * i) / (2 * sigma * sigma));
    k[size_t(i + radius)] = float(v);
    sum += v;
  }
  for (float& v : k) v = float(v / sum);
  return k;
}

// One direction of the separable blur over premultiplied ARGB; the edges
// repeat their last pixel, so the picture does not darken at the border.
QImage blurPass(const QImage& in, const std::vector<float>& kernel, bool horizontal) {
  const int w = in.width();
  const int h = in.height();
  const int radius = int(kernel.size() / 2);
  QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < h; ++y) {
    auto* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < w; ++x) {
      float a = 0, r = 0, g = 0, b = 0;
      for (int i = -radius; i <= radius; ++i) {
        const int sx = horizontal ? std::clamp(x + i, 0, w - 1) : x;
        const int sy = horizontal ? y : std::clamp(y + i, 0, h - 1);
        const QRgb px = reinterpret_cast<const QRgb*>(in.constScanLine(sy))[sx];
        const float f = kernel[size_t(i + radius)];
        a += f * float(qAlpha(px));
        r += f * float(qRed(px));
        g += f * float(qGreen(px));
        b += f * float(qBlue(px));
      }
      dst[x] = qRgba(int(r + 0.5f), int(g + 0.5f), int(b + 0.5f), int(a + 0.5f));
    }
  }
  return out;
}

}  // namespace

QImage blurredLockBackdrop(const QImage& source, double sigma) {
  if (source.isNull()) return {};
  // Scaled down until the blur reaches a few pixels; never below 1 × 1.
  const double factor = std::max(1.0, sigma / kReducedSigma);
  const QSize reduced(std::max(1, int(std::lround(source.width() / factor))),
                      std::max(1, int(std::lround(source.height() / factor))));
  QImage small = source.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                     .scaled(reduced, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  const std::vector<float> kernel = gaussianKernel(sigma / factor);
  return blurPass(blurPass(small, kernel, true), kernel, false);
}

QImage grabLockBackdrop(QWidget* layer, double sigma) {
  QWidget* below = layer ? layer->parentWidget() : nullptr;
  if (!below || below->width() <= 0 || below->height() <= 0) return {};
  QImage picture(below->size(), QImage::Format_ARGB32_Premultiplied);
  picture.fill(Qt::transparent);
  {
    QPainter p(&picture);
    below->render(&p, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    // The layer itself is not part of what lies behind it.
    for (QObject* child : below->children()) {
      auto* w = qobject_cast<QWidget*>(child);
      if (!w || w == layer || !w->isVisible() || w->isWindow()) continue;
      // The layers over the application (onboarding, sync cards, the help
      // figure) are full-size and transparent: a background is painted only
      // where the screen paints one, or it would cover everything beneath.
      QWidget::RenderFlags flags = QWidget::DrawChildren;
      if (w->autoFillBackground()) flags |= QWidget::DrawWindowBackground;
      // A masked layer shows only its mask; render() puts the top-left of
      // what it paints at the offset, so the mask's own corner is added
      // (an empty region would mean the whole widget).
      const QRegion shown = w->mask().isEmpty() ? QRegion(w->rect()) : w->mask() & w->rect();
      if (shown.isEmpty()) continue;
      w->render(&p, w->pos() + shown.boundingRect().topLeft(), shown, flags);
    }
  }
  return blurredLockBackdrop(picture, sigma);
}

void paintLockBackdrop(QPainter& painter, const QRect& target, const QImage& blurred, double dim) {
  painter.save();
  if (!blurred.isNull()) {
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(QRectF(target), blurred, QRectF(blurred.rect()));
  }
  painter.fillRect(target, QColor(0, 0, 0, int(std::lround(255 * dim))));
  painter.restore();
}

LockLayerLook lockLayerLook(double t, bool locking) {
  t = std::clamp(t, 0.0, 1.0);
  LockLayerLook look;
  if (locking) {
    const double e = easeOutCubic().valueForProgress(t);
    look.opacity = e;
    look.scale = 1.02 + (1.0 - 1.02) * e;
    return look;
  }
  const double d = easeOutQuart().valueForProgress(1.0 - t);
  look.scale = 1.0 + (0.988 - 1.0) * easeOutCubic().valueForProgress(d);
  look.opacity = 1.0 - easeInCubic().valueForProgress(std::clamp((d - 0.42) / 0.58, 0.0, 1.0));
  look.opening = d;
  return look;
}

void applyUnlockMask(QImage& layer, double opening) {
  if (opening <= 0 || layer.isNull()) return;
  if (layer.format() != QImage::Format_ARGB32_Premultiplied)
    layer = layer.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const double shorter = std::min(layer.width(), layer.height()) / layer.devicePixelRatio();
  const double radius = shorter * (0.12 + (1.35 - 0.12) * std::clamp(opening, 0.0, 1.0));
  const QSizeF size = layer.deviceIndependentSize();
  QRadialGradient gradient(QPointF(size.width() / 2, size.height() / 2), radius);
  gradient.setColorAt(0.0, Qt::transparent);
  gradient.setColorAt(0.28, Qt::transparent);
  gradient.setColorAt(0.78, Qt::black);
  gradient.setColorAt(1.0, Qt::black);
  gradient.setSpread(QGradient::PadSpread);
  QPainter p(&layer);
  p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
  p.fillRect(QRectF(QPointF(0, 0), size), gradient);
}

}  // namespace tolvane::access
