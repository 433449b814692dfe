#pragma once
// The complaints body map of the first tab: the body outline with the pain
// strokes of the filtered complaints laid over it. Each stroke is drawn
// faintly and kept only on the body (the outline is the mask), so regions
// marked by many patients build up colour. The overlay keeps the last
// pointer position for the tooltip.

#include "model/Appointment.h"
#include "ui/drawing/DrawingPainters.h"

#include <QWidget>

#include <optional>

namespace tolvane::statistics {

// The drawing points of every area's strokes in picture space (800 × 1100),
// strokes and areas separated by a missing point, none at the end. Entries
// without numeric "x" and "y" are skipped. An area whose points all lie
// within 0..1 holds fractions of the picture (as the complaint drawing
// stores them) and is scaled to it.
ui::FlatStrokePoints painAreaStrokePoints(const QList<Complaint>& areas);

// The overlay's width for a shown height (the picture's aspect ratio).
double bodyMapWidthForHeight(double height);

class BodyMapOverlay : public QWidget {
  Q_OBJECT
 public:
  // The page's strokes: the error colour at this opacity.
  static constexpr double kStrokeOpacity = 0.01;

  // `fill` with the opacity each stroke is drawn in.
  BodyMapOverlay(int height, QColor fill, QWidget* parent = nullptr);
  void setAreas(const QList<Complaint>& areas);
  const ui::FlatStrokePoints& points() const { return points_; }
  std::optional<QPointF> pointer() const { return pointer_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent*) override;

 private:
  int height_;
  QColor fill_;
  ui::FlatStrokePoints points_;
  std::optional<QPointF> pointer_;
};

}  // namespace tolvane::statistics
