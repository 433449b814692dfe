#include "ui/drawing/BodySilhouette.h"

#include <QMutex>
#include <QPainter>

#include <deque>

namespace tolvane::ui {

namespace {

// One figure around the vertical axis x = cx, standing from y 40 to 1060.
// The parts are united, not added: a mirrored part runs the other way
// round and would cut a hole where it overlaps.
QPainterPath figure(double cx) {
  QPainterPath path;
  const auto add = [&path](const QPainterPath& part) { path = path.united(part); };
  QPainterPath head, neck, torso, hips;
  head.addEllipse(QPointF(cx, 110), 58, 70);
  neck.addRoundedRect(QRectF(cx - 24, 170, 48, 50), 12, 12);
  torso.addRoundedRect(QRectF(cx - 105, 210, 210, 330), 50, 50);
  hips.addRoundedRect(QRectF(cx - 100, 470, 200, 120), 40, 40);
  add(head);
  add(neck);
  add(torso);
  add(hips);
  // Arms hang slightly away from the torso, hands at the hip line.
  for (double side : {-1.0, 1.0}) {
    QPainterPath arm;
    arm.moveTo(cx + side * 95, 225);
    arm.lineTo(cx + side * 140, 240);
    arm.lineTo(cx + side * 175, 560);
    arm.quadTo(cx + side * 178, 620, cx + side * 150, 625);
    arm.lineTo(cx + side * 130, 560);
    arm.lineTo(cx + side * 105, 330);
    arm.closeSubpath();
    add(arm);
    // Legs from the hips to the feet.
    QPainterPath leg;
    leg.moveTo(cx + side * 8, 560);
    leg.lineTo(cx + side * 98, 560);
    leg.lineTo(cx + side * 70, 1010);
    leg.quadTo(cx + side * 95, 1060, cx + side * 40, 1060);
    leg.lineTo(cx + side * 20, 1010);
    leg.closeSubpath();
    add(leg);
  }
  return path;
}

}  // namespace

namespace {

QImage drawnSilhouette(const QSize& size, const QColor& colour) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  if (size.isEmpty()) return image;
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size.width() / kBodyPictureWidth, size.height() / kBodyPictureHeight);
  p.fillPath(bodySilhouettePath(), colour);
  return image;
}

}  // namespace

QPainterPath bodySilhouettePath() {
  // United once: uniting the parts took most of a drawing's paint.
  static const QPainterPath path = figure(200).united(figure(600));
  return path;
}

QImage bodySilhouetteImage(const QSize& size, const QColor& colour) {
  // A drawing paints the outline twice in each paint event, at the same size
  // and colours; the last images are kept, about 6 MB of pixels at most
  // (shared: a caller painting on its copy gets its own).
  struct Kept {
    QSize size;
    QRgb colour;
    QImage image;
  };
  static QMutex guard;
  static std::deque<Kept> kept;
  const QRgb key = colour.rgba();
  {
    const QMutexLocker lock(&guard);
    for (const Kept& k : kept)
      if (k.size == size && k.colour == key) return k.image;
  }
  QImage image = drawnSilhouette(size, colour);
  const QMutexLocker lock(&guard);
  kept.push_front({size, key, image});
  constexpr qint64 kKeptPixels = 1'500'000;
  qint64 pixels = 0;
  for (auto it = kept.begin(); it != kept.end(); ++it) {
    pixels += qint64(it->size.width()) * it->size.height();
    if (pixels > kKeptPixels && it != kept.begin()) {
      kept.erase(it, kept.end());
      break;
    }
  }
  return image;
}

}  // namespace tolvane::ui
