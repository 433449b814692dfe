#pragma once
// The drawing controls that questionnaires, examinations and document
// signing share: the body-map pad, the clock-section drawing, the drawing
// field that edits a DrawingData answer with pens, undo and clear, and the
// one-pointer input they all read. They keep no drawing of their own beyond
// the stroke being drawn: every change goes to the owner, who stores it.
// UI thread only.
#include "model/DrawingData.h"
#include "model/StoredEnums.h"
#include "ui/drawing/DrawingPainters.h"

#include <QCursor>
#include <QMap>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QEvent;

namespace tolvane::ui {

class AppButton;
class PenCursorBinding;

// One pointer at a time out of mouse, tablet and touch events: a press of
// the primary mouse button, a pen or the first finger starts a stroke; a
// second finger, another button or another device while one draws is
// ignored. Positions are in the widget's coordinates.
class SinglePointerInput {
 public:
  enum class Phase { down, move, up };
  struct Step {
    Phase phase;
    QPointF position;
  };
  // The step an event makes (none: not a pointer event of the active pointer).
  std::optional<Step> read(QEvent* event);
  bool active() const { return active_.has_value(); }
  void reset() { active_.reset(); }

 private:
  std::optional<qint64> active_;  // -1 mouse, -2 pen, else the touch point id
};

// (x / w, y / h) clamped to 0..1; none on an area without size.
std::optional<QPointF> relativePoint(const QPointF& position, const QSizeF& area);

struct DrawingPadParams {
  // Relative points; a missing point closes a stroke.
  FlatStrokePoints points;
  // Each point while drawing and a missing point when a stroke ends. None:
  // the pad only shows.
  std::function<void(std::optional<QPointF>)> onPoint;
  double height = 400;
  QString label;
  QWidget* action = nullptr;  // taken over; centred near the lower edge
};

// The body-map pad: front and back of the body side by side, the strokes
// showing the lower red copy through the upper one.
class DrawingPad : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kTop = 32;
  static constexpr double kBottom = 16;
  static constexpr double kLabelRow = 22;

  explicit DrawingPad(DrawingPadParams params, QWidget* parent = nullptr);
  void setPoints(FlatStrokePoints points);
  void setPadHeight(double height);
  const FlatStrokePoints& points() const { return params_.points; }
  // The drawing area inside the pad.
  QRectF drawingArea() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  bool event(QEvent* e) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void report(const QPointF& position);
  DrawingPadParams params_;
  SinglePointerInput pointer_;
  PenCursorBinding* cursor_ = nullptr;
};

// A clock-template drawing: the template's outline and the strokes, one
// pointer drawing with the pen in use.
class ClockSectionDrawing : public QWidget {
  Q_OBJECT
 public:
  ClockSectionDrawing(AnamnesisDrawingTemplate tmpl, DrawingData data,
                      std::function<void(QList<QPointF>)> onStroke, FormDrawingPen pen, QWidget* parent = nullptr);
  void setData(DrawingData data);
  void setPen(FormDrawingPen pen);
  const QList<QPointF>& currentStroke() const { return current_; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  bool event(QEvent* e) override;

 private:
  void add(const QPointF& position);
  AnamnesisDrawingTemplate template_;
  DrawingData data_;
  std::function<void(QList<QPointF>)> onStroke_;
  FormDrawingPen pen_;
  QList<QPointF> current_;
  SinglePointerInput pointer_;
  PenCursorBinding* cursor_ = nullptr;
};

// The colour a pen draws in: pain in the error colour, normal in the
// surface's foreground.
QColor penColor(FormDrawingPen pen, const QWidget* context);

struct DrawingFieldParams {
  QString label;
  AnamnesisDrawingTemplate tmpl = AnamnesisDrawingTemplate::body;
  DrawingData data;
  std::function<void(DrawingData)> onChanged;
  bool readOnly = false;
};

// A labelled drawing on its template with, unless read-only, the pen
// buttons (clock templates), "Rückgängig" and "Löschen". Every finished
// stroke, undo or clear hands the owner a whole new drawing; on the body
// template every stroke is drawn with the pain pen.
class AnamnesisDrawingField : public QWidget {
  Q_OBJECT
 public:
  explicit AnamnesisDrawingField(DrawingFieldParams params, QWidget* parent = nullptr);
  // The owner's new value.
  void setData(DrawingData data);
  const DrawingData& data() const { return params_.data; }
  FormDrawingPen selectedPen() const { return pen_; }
  void selectPen(FormDrawingPen pen);
  // The pad's height for an available width: (w − 48) · 1100 / 800, at most 500.
  static double bodyPadHeight(double availableWidth);
  DrawingPad* pad() const { return pad_; }
  ClockSectionDrawing* clock() const { return clock_; }

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void change(DrawingData next);
  void refresh();
  FlatStrokePoints padPoints() const;
  DrawingFieldParams params_;
  FormDrawingPen pen_ = FormDrawingPen::normal;
  QList<QPointF> drawing_;  // the body stroke being drawn
  DrawingPad* pad_ = nullptr;
  ClockSectionDrawing* clock_ = nullptr;
  QMap<FormDrawingPen, AppButton*> penButtons_;
  AppButton* undo_ = nullptr;
  AppButton* clear_ = nullptr;
  QWidget* buttons_ = nullptr;
};

}  // namespace tolvane::ui
