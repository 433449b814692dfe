/*
 * Computes where each strip of the snapshot lands at a given progress and paints the strips with a
 * short fade. Strips near the target's height start late and distant ones early, which gives the
 * pinched shape.
 */
#include "help/overlay/ChatWindowCollapsePainter.h"

#include "help/figure/TolPose.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tolvane::help {

// Fades in over the first third of the progress: 0.2 gives 0.6.
double ChatWindowCollapsePainter::opacity() const {
  if (progress_ >= 1) return 1;
  return std::min(1.0, std::max(0.0, 3 * progress_));
}

QList<CollapseStrip> ChatWindowCollapsePainter::strips(QSizeF window, QSize image) const {
  const double W = window.width();
  const double H = window.height();
  if (progress_ >= 1) return {{QRectF(QPointF(0, 0), QSizeF(image)), QRectF(QPointF(0, 0), window)}};
  const double p = progress_;
  const double ty = H > 0 ? std::clamp(target_.y() / H, 0.0, 1.0) : 0.0;
  const TolCurve widen{0.42, 0, 0.58, 1, false};
  const TolCurve lift{0, 0, 0.58, 1, false};
  // Moves an edge from the target's y to its full place v * H. An edge level with the target waits
  // until p = 0.3; one a whole window height away starts at 0.
  auto edgeY = [&](double v) {
    const double dv = std::abs(v - ty);
    const double e = 0.3 * (1 - dv);
    const double qv = std::clamp((p - e) / (1 - e), 0.0, 1.0);
    return target_.y() + (v * H - target_.y()) * lift(qv);
  };
  QList<CollapseStrip> out;
  out.reserve(kChatCollapseStrips);
  for (int i = 0; i < kChatCollapseStrips; ++i) {
    const double t = double(i) / kChatCollapseStrips;
    const double b = double(i + 1) / kChatCollapseStrips;
    const QRectF source(0, t * image.height(), image.width(), (b - t) * image.height());
    const double d = std::abs((t + b) / 2 - ty);
    // Widening waits longer than lifting: for d = 0.5, g is 0.225, so p = 0.6 gives q of about
    // 0.48.
    const double g = 0.45 * (1 - d);
    const double q = std::clamp((p - g) / (1 - g), 0.0, 1.0);
    const double m = widen(q);
    const double left = target_.x() * (1 - m);
    double right = target_.x() + (W - target_.x()) * m;
    if (right < left + 1) right = left + 1;
    const double y0 = edgeY(t);
    const double y1 = edgeY(b);
    // The extra half unit overlaps the next strip and hides the seam.
    out.push_back({source, QRectF(QPointF(left, std::min(y0, y1)), QPointF(right, std::max(y0, y1) + 0.5))});
  }
  return out;
}

void ChatWindowCollapsePainter::paintFrame(QPainter& painter, QPointF offset, QSizeF window,
                                           const QImage& image) const {
  painter.save();
  // Low filtering quality: the strips move every frame.
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.setOpacity(opacity());
  for (const CollapseStrip& s : strips(window, image.size())) painter.drawImage(s.target.translated(offset), image, s.source);
  painter.restore();
}

}  // namespace tolvane::help
