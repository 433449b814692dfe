/*
 * Clips a widget to rounded top corners by giving it a mask. One shape object per widget keeps the
 * radius and the corner choice, and rebuilds the mask when either changes or the widget is
 * resized.
 */
#include "calendar/CalendarContentArea.h"

#include <QEvent>
#include <QPainterPath>
#include <QRegion>
#include <QWidget>

namespace tolvane {

ContentAreaShape::ContentAreaShape(QWidget* area) : QObject(area), area_(area) {
  setObjectName(QStringLiteral("content-area-shape"));
  area->installEventFilter(this);
}

ContentAreaShape* ContentAreaShape::of(QWidget* area) {
  // The constructor makes the shape a named child of the area, so a later call finds it here
  // instead of installing another filter.
  if (auto* shape = area->findChild<ContentAreaShape*>(QStringLiteral("content-area-shape"), Qt::FindDirectChildrenOnly))
    return shape;
  return new ContentAreaShape(area);
}

void ContentAreaShape::set(double radius, bool rightCornerRound) {
  if (radius == radius_ && rightCornerRound == rightRound_) return;
  radius_ = radius;
  rightRound_ = rightCornerRound;
  apply();
}

void ContentAreaShape::apply() {
  if (radius_ <= 0 || area_->width() < 2 * radius_ || area_->height() < radius_) {
    area_->clearMask();
    return;
  }
  const double w = area_->width();
  const double h = area_->height();
  const double r = radius_;
  QPainterPath path;
  path.moveTo(0, h);
  path.lineTo(0, r);
  // With radius 32, width 800 and both corners round, the outline runs from (0, 32) to (32, 0),
  // across to (768, 0) and round to (800, 32).
  path.arcTo(QRectF(0, 0, 2 * r, 2 * r), 180, -90);
  if (rightRound_) {
    path.lineTo(w - r, 0);
    path.arcTo(QRectF(w - 2 * r, 0, 2 * r, 2 * r), 90, -90);
  } else {
    path.lineTo(w, 0);
  }
  path.lineTo(w, h);
  path.closeSubpath();
  area_->setMask(QRegion(path.toFillPolygon().toPolygon()));
}

bool ContentAreaShape::eventFilter(QObject* watched, QEvent* event) {
  if (watched == area_ && event->type() == QEvent::Resize) apply();
  return QObject::eventFilter(watched, event);
}

}  // namespace tolvane
