/*
 * Follows one tile drag from press to end: the controller draws an overlay, asks the grid for a
 * landing place on each move and publishes the result through the shared notifiers. A non-null
 * item is what makes a drag active, and moves, release and cancel do nothing without one. Release
 * and cancel both end in the same cleanup, which clears the item first and then resets the shared
 * values. The window pointer outlives the drag, so the bar can still be looked up afterwards.
 */
#include "calendar/DragController.h"

#include "calendar/DragActionBar.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <cmath>

namespace tolvane {

// ---- overlay ----

DragTileOverlay::DragTileOverlay(AppointmentTilePainter look, QSizeF columnSize, QWidget* parent)
    : QWidget(parent), look_(std::move(look)), columnSize_(columnSize) {
  setObjectName(QStringLiteral("appointment_drag_feedback"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setAttribute(Qt::WA_TranslucentBackground);
}

void DragTileOverlay::setState(const CalendarDragState& state) {
  if (state == state_) return;
  state_ = state;
  update();
}

void DragTileOverlay::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF tile = look_.model.rect;
  // Only a downward snap shifts the painting; an upward one moves the whole widget. With an offset
  // of 10 the tile is painted at y = 12 in an overlay made 10 taller; with -10 it stays at 2 and
  // the overlay sits 10 higher.
  const double top = std::max(0.0, state_.snapOffset) + 2;
  p.save();
  // Takes out the tile's own place in its column and leaves a 2-pixel margin.
  p.translate(-tile.left() + 2, -tile.top() + top);
  AppointmentTilePainter look = look_;
  look.model.opacity = 230.0 / 255.0;
  look.paint(p, columnSize_);
  p.restore();
  if (state_.blocked) {
    QPen pen(kDragRefusedRed, 2);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // A 2-pixel pen is centred on its path, so the inset of 1 keeps the frame's outer edge on the
    // tile's edge.
    p.drawRoundedRect(QRectF(3, top + 1, tile.width() - 2, tile.height() - 2), 16, 16);
  }
}

// ---- controller ----

namespace {
QPointer<TileDragController>& runningDrag() {
  static QPointer<TileDragController> drag;
  return drag;
}
}  // namespace

TileDragController* TileDragController::running() {
  // The pointer is not cleared when a drag ends, hence the check for an active one; it turns null
  // by itself when the controller is destroyed.
  TileDragController* drag = runningDrag();
  return drag && drag->active() ? drag : nullptr;
}

TileDragController::TileDragController(CalendarNotifiers& notifiers, Hooks hooks, QObject* parent)
    : QObject(parent), notifiers_(notifiers), hooks_(std::move(hooks)) {}

TileDragController::~TileDragController() {
  // Going with its grid: the shared values are reset, the grid is not told.
  hooks_.ended = nullptr;
  if (active()) finish();
}

DragActionBar* TileDragController::bar() const {
  return window_ ? window_->findChild<DragActionBar*>() : nullptr;
}

void TileDragController::begin(AppointmentPayload item, const AppointmentTilePainter& look, const QSizeF& columnSize,
                               const QRect& tileRect, const QPointF& anchor, QWidget* window) {
  // A second start during a drag is ignored, so the first one keeps its item and overlay.
  if (active() || !item || !window) return;
  item_ = std::move(item);
  anchor_ = anchor;
  window_ = window;
  QToolTip::hideText();
  // The overlay is larger than the tile by the room the snap offset and
  // the frame need.
  overlay_ = new DragTileOverlay(look, columnSize, window);
  overlay_->resize(tileRect.width() + 4, tileRect.height() + 4);
  overlay_->show();
  overlay_->raise();
  qApp->installEventFilter(this);
  runningDrag() = this;
  // The anchor goes out before the flag, so it is already set for whoever reacts to the drag
  // becoming active.
  notifiers_.tileDragAnchor.emit(anchor);
  notifiers_.tileDragActive.emit(true);
  moveTo(tileRect.topLeft() + anchor.toPoint());
}

void TileDragController::moveTo(const QPoint& globalPointer) {
  if (!active()) return;
  lastPointer_ = globalPointer;
  const QPoint topLeft = globalPointer - anchor_.toPoint();
  DragActionBar* zones = bar();
  const std::optional<DragZone> zone = zones ? zones->zoneAt(globalPointer) : std::nullopt;
  if (zones) zones->hover(zone);
  // Over a zone the tile has no landing place in the grid; the empty state also takes away the
  // snap and the red frame.
  if (zone || !hooks_.evaluate) {
    candidate_.reset();
    notifiers_.calendarDragState.emit({});
  } else {
    candidate_ = hooks_.evaluate(topLeft, anchor_.x());
    notifiers_.calendarDragState.emit(candidate_ ? candidate_->dragState : CalendarDragState{});
  }
  if (overlay_) {
    // A snap upwards moves the overlay up; one downwards is drawn inside it.
    const CalendarDragState state = notifiers_.calendarDragState.state();
    overlay_->setState(state);
    const int up = state.snapOffset < 0 ? int(std::lround(-state.snapOffset)) : 0;
    const int down = state.snapOffset > 0 ? int(std::lround(state.snapOffset)) : 0;
    const QRectF tile = overlay_->tileRect();
    overlay_->resize(int(std::ceil(tile.width())) + 4, int(std::ceil(tile.height())) + 4 + down);
    if (window_) overlay_->move(window_->mapFromGlobal(topLeft) - QPoint(2, 2 + up));
  }
}

void TileDragController::reevaluate() {
  // Replays the last pointer position, since scrolling changes what lies under it without a mouse
  // move. Without a candidate nothing is asked again.
  if (active() && candidate_) moveTo(lastPointer_);
}

void TileDragController::release(const QPoint& globalPointer) {
  if (!active()) return;
  // Evaluates the release point itself, which may differ from the last move.
  moveTo(globalPointer);
  // Item and candidate are copied here because the cleanup resets both members.
  const AppointmentPayload item = item_;
  DragActionBar* zones = bar();
  const std::optional<DropEvaluation> landing = candidate_;
  finish();
  if (zones && zones->drop(globalPointer, item)) return;
  if (!landing || !item) return;
  // A sentence marks a refused place: it is reported and the appointment is not moved.
  if (landing->sentence) {
    if (hooks_.refuse) hooks_.refuse(*landing->sentence, landing->person);
    return;
  }
  if (hooks_.move) hooks_.move(*item, landing->start, landing->therapist);
}

void TileDragController::cancel() {
  if (!active()) return;
  if (DragActionBar* zones = bar()) zones->hover(std::nullopt);
  finish();
}

void TileDragController::finish() {
  qApp->removeEventFilter(this);
  item_.reset();
  candidate_.reset();
  // Deleted later, as this can run while an event is still being delivered; the pointer is dropped
  // at once so nothing uses the overlay meanwhile.
  if (overlay_) overlay_->deleteLater();
  overlay_ = nullptr;
  notifiers_.tileDragActive.emit(false);
  notifiers_.tileDragAnchor.emit(std::nullopt);
  notifiers_.calendarDragState.emit({});
  if (hooks_.ended) hooks_.ended();
}

bool TileDragController::eventFilter(QObject* watched, QEvent* event) {
  if (active() && event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    cancel();
    // Escape is consumed here, so it does not also act on the focused widget.
    return true;
  }
  // The pointer is followed here, whichever widget the events reach (the
  // page that started the drag may have been turned away); they go on to
  // their widgets untouched, for the edge auto-scroll watches them too.
  if (active() && qobject_cast<QWidget*>(watched)) {
    if (event->type() == QEvent::MouseMove) {
      moveTo(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
    } else if (event->type() == QEvent::MouseButtonRelease &&
               static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
      release(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
    }
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace tolvane
