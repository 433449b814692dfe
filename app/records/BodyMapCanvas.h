#pragma once
// The body picture with complaint marks, front and back side by side in a
// box of 800 : 1100. The marks erase the upper silhouette (clear blend
// mode) so the red silhouette below shows through where the body was
// marked; marks beside the body stay invisible. An editable canvas turns
// mouse drags into normalised points and reports them to its owner, who
// keeps the point list and hands it back. UI thread only.

#include "records/ComplaintDrawing.h"

#include <QColor>
#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvane::records {

// Line width of the marks at a picture height: 18 at 500, 10 at 300.
inline constexpr double kEditorStrokeWidth = 18;
inline constexpr double kCardStrokeWidth = 10;

struct BodyMapLook {
  QColor picture;  // the upper silhouette
  QColor marked;   // the silhouette below, seen through the marks
  double strokeWidth = kEditorStrokeWidth;
};

// Both layers composed into one picture of `size` (ARGB32 premultiplied):
// the silhouette in `marked`, over it the silhouette in `picture` with the
// strokes (normalised points) cleared out of it.
QImage bodyMapImage(const QSize& size, const StrokePoints& points, const BodyMapLook& look);

class BodyMapCanvas : public QWidget {
  Q_OBJECT
 public:
  struct Params {
    StrokePoints points;
    std::function<void(const StrokePoint&)> onPoint;
    bool editable = false;
    double strokeWidth = kEditorStrokeWidth;
    int height = 500;
    std::optional<QColor> pictureColour;  // none: the theme's on-primary
  };
  explicit BodyMapCanvas(Params params, QWidget* parent = nullptr);

  void setPoints(const StrokePoints& points);
  const StrokePoints& points() const { return params_.points; }
  bool editable() const { return params_.editable; }
  QSize boxSize() const;
  QSize sizeHint() const override { return boxSize(); }
  QSize minimumSizeHint() const override { return boxSize(); }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  Params params_;
  BodyMapDragReporter reporter_;
  bool dragging_ = false;
};

}  // namespace tolvane::records
