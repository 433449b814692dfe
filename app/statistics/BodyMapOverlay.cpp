/*
 * Flattens the complaints' JSON strokes into one point list and paints that list over the body.
 * setAreas replaces the list, which stays in picture units; the paint scales a copy of it to the
 * widget's height. That fixed height is the only size input, and the width follows from it. Mouse
 * events just record or clear the pointer and ask for a repaint.
 */
#include "statistics/BodyMapOverlay.h"

#include "ui/drawing/BodySilhouette.h"

#include <QMouseEvent>
#include <QPainter>

namespace tolvane::statistics {

ui::FlatStrokePoints painAreaStrokePoints(const QList<Complaint>& areas) {
  ui::FlatStrokePoints out;
  for (const Complaint& area : areas) {
    if (!area.data.is_object()) continue;
    const auto strokes = area.data.find("strokes");
    if (strokes == area.data.end() || !strokes->is_array()) continue;
    ui::FlatStrokePoints own;
    bool normalised = true;  // every coordinate within 0..1
    for (const Json& stroke : *strokes) {
      if (!stroke.is_array()) continue;
      bool any = false;
      for (const Json& point : stroke) {
        if (!point.is_object()) continue;
        const auto x = point.find("x");
        const auto y = point.find("y");
        if (x == point.end() || y == point.end() || !x->is_number() || !y->is_number()) continue;
        const QPointF at(x->get<double>(), y->get<double>());
        // One coordinate outside 0..1 marks the whole area as picture units, including strokes
        // already read, so scaling waits until all are collected. A point (0.5, 0.5) among
        // fractions becomes (400, 550); beside a point (300, 200) it stays as it is.
        normalised = normalised && at.x() >= 0 && at.x() <= 1 && at.y() >= 0 && at.y() <= 1;
        own << at;
        any = true;
      }
      // A stroke without a usable point adds no separator, so two separators never follow each
      // other.
      if (any) own << std::nullopt;
    }
    if (own.isEmpty()) continue;
    // The complaint drawings store their points as fractions of the picture
    // (0..1); older ones in the picture's own units.
    if (normalised)
      for (std::optional<QPointF>& p : own)
        if (p) *p = QPointF(p->x() * ui::kBodyPictureWidth, p->y() * ui::kBodyPictureHeight);
    if (!out.isEmpty() && out.last().has_value()) out << std::nullopt;
    out << own;
  }
  if (!out.isEmpty() && !out.last().has_value()) out.removeLast();
  return out;
}

double bodyMapWidthForHeight(double height) { return height * ui::kBodyPictureWidth / ui::kBodyPictureHeight; }

BodyMapOverlay::BodyMapOverlay(int height, QColor fill, QWidget* parent)
    : QWidget(parent), height_(height), fill_(std::move(fill)) {
  // Without tracking, Qt sends move events only while a button is pressed.
  setMouseTracking(true);
  setFixedSize(sizeHint());
}

QSize BodyMapOverlay::sizeHint() const { return {int(bodyMapWidthForHeight(height_)), height_}; }

void BodyMapOverlay::setAreas(const QList<Complaint>& areas) {
  points_ = painAreaStrokePoints(areas);
  update();
}

void BodyMapOverlay::paintEvent(QPaintEvent*) {
  const QSizeF size(bodyMapWidthForHeight(height_), height_);
  if (size.width() <= 0 || size.height() <= 0) return;
  QPainter p(this);
  QColor outline = palette().color(QPalette::WindowText);
  outline.setAlphaF(0.12);
  const QImage body = ui::bodySilhouetteImage(size.toSize(), outline);
  p.drawImage(QPointF(0, 0), body);
  // The strokes in the shown size, cut to the body on an offscreen layer.
  const double scale = size.height() / ui::kBodyPictureHeight;
  // One scale serves both axes, since the width derives from the same picture ratio. Missing
  // points are passed on so that the strokes stay apart.
  ui::MaskedStrokePainter strokes;
  strokes.points.reserve(points_.size());
  for (const std::optional<QPointF>& point : points_)
    strokes.points << (point ? std::optional<QPointF>(*point * scale) : std::nullopt);
  strokes.color = fill_;
  strokes.mask = ui::bodySilhouetteImage(size.toSize());
  strokes.paint(p, size);
}

void BodyMapOverlay::mouseMoveEvent(QMouseEvent* event) {
  pointer_ = event->position();
  update();
}

void BodyMapOverlay::leaveEvent(QEvent*) {
  // Outside the widget there is no pointer; inside, it is kept in widget coordinates, not picture
  // units.
  pointer_.reset();
  update();
}

}  // namespace tolvane::statistics
