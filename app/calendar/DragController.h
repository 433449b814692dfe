#pragma once
// Dragging an appointment tile inside the calendar window. Not QDrag: its
// image is fixed at the start and it goes through the desktop's drag
// protocol, while the dragged tile here follows the landing search live.
//
// The grid that received the press starts the drag after the usual
// distance (a touch after the hold); from then on the controller follows
// every move and the release through an application filter, whichever
// widget they reach. The controller moves an overlay with
// the tile's look over the window (shifted by the snap offset of
// `calendarDragState`, a 2-px red frame while the place is refused), asks
// the grid where the tile would land, marks the drag bar's zone under the
// pointer, and publishes `tileDragActive`, `tileDragAnchor` and
// `calendarDragState`, which it resets when the drag ends, is cancelled or
// Escape is pressed. UI thread only.

#include "tiles/AppointmentTilePainter.h"
#include "calendarevents/CalendarNotifiers.h"
#include "calendar/DropEvaluation.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvane {

class DragActionBar;

inline const QColor kDragRefusedRed{0xC3, 0x4A, 0x36};

// The dragged tile's image: the tile painted at its size, moved down by the
// snap offset, with the red frame while refused. Takes no pointer.
class DragTileOverlay : public QWidget {
  Q_OBJECT
 public:
  DragTileOverlay(AppointmentTilePainter look, QSizeF columnSize, QWidget* parent);
  void setState(const CalendarDragState& state);
  const CalendarDragState& state() const { return state_; }
  QRectF tileRect() const { return look_.model.rect; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  AppointmentTilePainter look_;
  QSizeF columnSize_;
  CalendarDragState state_;
};

class TileDragController : public QObject {
  Q_OBJECT
 public:
  struct Hooks {
    // Where the tile would land with its top-left corner at a global point
    // and the pointer `anchorX` pixels right of it; none off the day grids.
    std::function<std::optional<DropEvaluation>(const QPoint& tileTopLeft, double anchorX)> evaluate;
    // The release over a landing place without refusal.
    std::function<void(const AppointmentWithDetails&, const DateTime&, const std::optional<Therapist>&)> move;
    // The release over a refused place: the sentence.
    // "%1" in it stands for the person it names, if any (shown, never logged).
    std::function<void(const QString& sentence, const std::optional<QString>& person)> refuse;
    // The drag is over (dropped, cancelled or ended by Escape).
    std::function<void()> ended;
  };
  TileDragController(CalendarNotifiers& notifiers, Hooks hooks, QObject* parent = nullptr);
  ~TileDragController() override;

  // `tileRect` in global coordinates, `anchor` the press inside the tile.
  void begin(AppointmentPayload item, const AppointmentTilePainter& look, const QSizeF& columnSize,
             const QRect& tileRect, const QPointF& anchor, QWidget* window);
  void moveTo(const QPoint& globalPointer);
  // The scroll area moved under a resting pointer.
  void reevaluate();
  void release(const QPoint& globalPointer);
  void cancel();

  bool active() const { return item_ != nullptr; }
  // The drag under way in the application (one pointer drags), or none.
  static TileDragController* running();
  QWidget* hostWindow() const { return window_; }
  const AppointmentPayload& item() const { return item_; }
  const std::optional<DropEvaluation>& candidate() const { return candidate_; }
  DragTileOverlay* overlay() const { return overlay_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void finish();
  DragActionBar* bar() const;

  CalendarNotifiers& notifiers_;
  Hooks hooks_;
  AppointmentPayload item_;
  QPointF anchor_;
  QPoint lastPointer_;
  QPointer<QWidget> window_;
  QPointer<DragTileOverlay> overlay_;
  std::optional<DropEvaluation> candidate_;
};

}  // namespace tolvane
