#include "ui/drawing/BodySilhouette.h"

#include <QPainter>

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

QPainterPath bodySilhouettePath() {
  return figure(200).united(figure(600));
}

QImage bodySilhouetteImage(const QSize& size, const QColor& colour) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  if (size.isEmpty()) return image;
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size.width() / kBodyPictureWidth, size.height() / kBodyPictureHeight);
  p.fillPath(bodySilhouettePath(), colour);
  return image;
}

}  // namespace tolvane::ui
