// The day canvas's presses: a tile picked up and dragged to another slot
// or day, its edge resized, a slot pressed (or swiped past to the pager),
// and the tap and hold of a touch.

#include "calendar/views/CalendarTimeGridView.h"

#include "calendar/views/DayCanvasParts.h"
#include "calendar/DragController.h"
#include "appointments/TherapistSchedule.h"
#include "model/DomainRules.h"
#include "slotgrid/Availability.h"
#include "ui/drag/HoldRecognizer.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

// The kit's modifier test (ui/components/Components.h, whose card types
// clash with the shape painters this file draws with).
namespace tolvane::ui {
bool isControlOrMetaPressed();
}

namespace tolvane {

using daycanvas::edgeOf;
using daycanvas::localMidnight;

namespace {

constexpr double kResizeHandle = 7;
constexpr int kPendingResizeMs = 3000;

bool isPrimaryMouse(const QMouseEvent* event) {
  return event->buttons() == Qt::LeftButton && event->pointingDevice() &&
         event->pointingDevice()->type() == QInputDevice::DeviceType::Mouse;
}

// Which handle of a tile lies under a point (none: the body).
std::optional<bool> handleAt(const CalendarDayTile& tile, const QPointF& local, bool resizable) {
  if (!resizable) return std::nullopt;
  const QRectF r = tile.painter.model.rect;
  if (tile.resize.canResizeTop && local.y() >= r.top() && local.y() < r.top() + kResizeHandle) return true;
  if (tile.resize.canResizeBottom && local.y() <= r.bottom() && local.y() > r.bottom() - kResizeHandle) return false;
  return std::nullopt;
}

}  // namespace

int CalendarDayCanvas::dayIndexAt(double x) const {
  if (columnWidth_ <= 0 || x < ruler_) return -1;
  const int index = int((x - ruler_) / columnWidth_);
  return index < days_.size() ? index : -1;
}

DropGrid CalendarDayCanvas::dropGridOf(int index) const {
  const CalendarViewInputs& in = *inputs_;
  DropGrid g;
  const QDate& day = days_[index];
  g.day = SlotDay{localMidnight(day), in.schedulingMode, in.isHoliday && in.isHoliday(localMidnight(day))};
  g.width = columnWidth_;
  g.pixelsPerMinute = pixelsPerMinute_;
  g.openingHour = startHour_;
  g.slotLength = in.slotLength;
  if (in.store)
    for (const AppointmentPayload& item : in.store->appointmentsOnDay(day))
      if (item) g.appointments.append(*item);
  g.schedules = orderedSchedules(in.schedules);
  g.settings = in.slotSettings;
  return g;
}

std::optional<DropEvaluation> CalendarDayCanvas::evaluateDropAt(const QPoint& tileTopLeft, double anchorX) {
  if (!drag_ || !drag_->item()) return std::nullopt;
  return evaluateDropOf(*drag_->item(), tileTopLeft, anchorX);
}

std::optional<DropEvaluation> CalendarDayCanvas::evaluateDropOf(const AppointmentWithDetails& item,
                                                                const QPoint& tileTopLeft, double anchorX) {
  const QPointF local = mapFromGlobal(QPointF(tileTopLeft));
  const QPointF pointer(local.x() + anchorX, local.y());
  if (!rect().contains(pointer.toPoint())) return std::nullopt;
  const int index = dayIndexAt(pointer.x());
  if (index < 0) return std::nullopt;
  const DropGrid grid = dropGridOf(index);
  return evaluateDrop(grid, QPointF(local.x() - columnLeft(index), local.y()), anchorX, item);
}

void CalendarDayCanvas::reevaluateDrag() {
  // The drag may have started on another page's canvas.
  if (TileDragController* active = activeTileDrag(window())) active->reevaluate();
}

void CalendarDayCanvas::startDrag() {
  if (!press_ || !inputs_->notifiers || !press_->item || !window()) return;
  if (activeTileDrag(window())) return;
  // The drag belongs to the window, not to this page: the pager may turn to
  // another day while it runs, and the canvas under the pointer is the target.
  const QRectF tile = press_->rect;
  const QPointF anchor = press_->at - tile.topLeft();
  const AppointmentPayload item = press_->item;
  const std::shared_ptr<const CalendarViewInputs> inputs = inputs_;
  auto shown = std::make_shared<QPointer<CalendarDayCanvas>>();
  auto controller = std::make_shared<QPointer<TileDragController>>();
  QPointer<QWidget> host(window());
  QPointer<CalendarDayCanvas> self(this);
  TileDragController::Hooks hooks;
  hooks.evaluate = [host, shown, anchor, item](const QPoint& topLeft, double anchorX) -> std::optional<DropEvaluation> {
    CalendarDayCanvas* target = host ? canvasUnder(*host, topLeft + anchor.toPoint()) : nullptr;
    std::optional<DropEvaluation> result;
    if (target) result = target->evaluateDropOf(*item, topLeft, anchorX);
    if (*shown && *shown != target) (*shown)->showDropCandidate(std::nullopt, *item, topLeft, anchorX);
    *shown = target;
    if (target) target->showDropCandidate(result, *item, topLeft, anchorX);
    return result;
  };
  hooks.move = [inputs](const AppointmentWithDetails& moved, const DateTime& start, const std::optional<Therapist>& t) {
    if (!inputs->onMove) return;
    Therapist target;
    if (t) target = *t;
    else if (moved.therapist) target = *moved.therapist;
    else target.id = moved.appointment->therapistId;
    inputs->onMove(moved, start, target);
  };
  hooks.refuse = [inputs](const QString& sentence, const std::optional<QString>& person) {
    if (inputs->onDropRefused) inputs->onDropRefused(sentence, person);
  };
  hooks.ended = [self, shown, controller, item] {
    if (*shown) (*shown)->showDropCandidate(std::nullopt, *item, {}, 0);
    if (self) self->update();
    if (*controller) (*controller)->deleteLater();
  };
  drag_ = new TileDragController(*inputs_->notifiers, std::move(hooks), window());
  *controller = drag_;
  const QRect global(mapToGlobal(tile.topLeft().toPoint()), tile.size().toSize());
  drag_->begin(press_->item, press_->look, QSizeF(columnWidth_, height()), global, anchor, window());
  press_.reset();
  pressDragged_ = true;
  clearHover();
  update();
  // Last: what it changes may build this day anew.
  if (inputs->onDragStart) inputs->onDragStart();
}

void CalendarDayCanvas::mousePressEvent(QMouseEvent* event) {
  // A press on a tile is the tile's; elsewhere it goes on to the pager (a swipe).
  press_.reset();
  pressDragged_ = false;
  tilePressed_ = false;
  touchPress_ = ui::isTouchPointer(*event);
  hold_->cancel();
  if (event->button() == Qt::RightButton && !touchPress_) {
    const CalendarDayTile* tile = tileAt(event->position());
    if (tile && tile->item && inputs_->onTileMenu) {
      inputs_->onTileMenu(*tile->item, event->globalPosition().toPoint(), this);
      event->accept();
      return;
    }
    // The secondary button alone on an empty slot: its menu.
    if (!tile && event->buttons() == Qt::RightButton &&
        requestSlotMenu(event->position(), event->globalPosition().toPoint())) {
      event->accept();
      return;
    }
  }
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  const CalendarDayTile* tile = tileAt(event->position());
  if (!tile) {
    clearHover();
    if (touchPress_) startTouchPress(event, nullptr);
    else startSlotPress(event);
    event->ignore();
    return;
  }
  tilePressed_ = true;
  if (touchPress_) startTouchPress(event, tile);
  const int day = dayIndexAt(event->position().x());
  TilePress p;
  p.item = tile->item;
  p.day = day;
  p.rect = tile->painter.model.rect.translated(columnLeft(day), 0);
  p.at = event->position();
  p.look = tile->painter;
  p.bounds = tile->resize;
  const bool resizable = inputs_->onResize && inputs_->notifiers && pixelsPerMinute_ > 0 && isPrimaryMouse(event);
  p.resizingTop = handleAt(*tile, event->position() - QPointF(columnLeft(day), 0), resizable);
  press_ = std::move(p);
  if (press_->resizingTop) QToolTip::hideText();
  event->accept();
}

namespace {

// Follows the pointer for a slot press the pager received.
class SlotPressFilter : public QObject {
 public:
  SlotPressFilter(std::function<void(const QPoint&)> moved, std::function<void()> released, QObject* parent)
      : QObject(parent), moved_(std::move(moved)), released_(std::move(released)) {
    qApp->installEventFilter(this);
  }
  ~SlotPressFilter() override { qApp->removeEventFilter(this); }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::MouseMove) moved_(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
    else if (event->type() == QEvent::MouseButtonRelease) QTimer::singleShot(0, parent(), released_);
    return false;
  }

 private:
  std::function<void(const QPoint&)> moved_;
  std::function<void()> released_;
};

constexpr int kSwipeSlop = 8;

}  // namespace

int CalendarDayCanvas::freeRoomAfter(int day, qint64 therapistId, const DateTime& start) const {
  const CalendarViewInputs& in = *inputs_;
  const int from = minuteOfDay(start);
  int limit = 1440;
  if (in.store) {
    for (const AppointmentPayload& item : in.store->appointmentsOnDay(days_[day])) {
      if (!item) continue;
      const Appointment& a = item->appointment;
      if (a.therapistId != therapistId || a.deleted || isCanceledStatus(a) || !a.start.isAfter(start)) continue;
      DateTime obstacle = a.start;
      if (!a.blocker) {
        obstacle = paddedStartOf(a, in.slotSettings);
        if (in.slotSettings.breakGridMinutes > 0) obstacle = floorToGridLine(obstacle, in.slotSettings.breakGridMinutes);
      }
      limit = std::min(limit, minuteOfDay(obstacle));
    }
  }
  if (const TherapistWithDetails* schedule = scheduleOf(in.schedules, therapistId))
    for (const MinuteRange& m : meetingWindowsOn(*schedule, localMidnight(days_[day])))
      if (m.start > from && m.start < limit) limit = m.start;
  return limit - from;
}

void CalendarDayCanvas::startSlotPress(const QMouseEvent* event) {
  slotPress_.reset();
  if (!inputs_->onSlotAction || event->buttons() != Qt::LeftButton) return;
  const int day = dayIndexAt(event->position().x());
  if (day < 0) return;
  const DropGrid grid = dropGridOf(day);
  const std::optional<DateTime> start = dropSlotStartAt(grid, event->position().y());
  const TherapistWithDetails* therapist = dropTherapistAt(grid, event->position().x() - columnLeft(day));
  if (!start || !therapist) return;
  GridPointerState pointer;
  for (const AppointmentPayload& item : inputs_->store ? inputs_->store->appointmentsOnDay(days_[day])
                                                         : QList<AppointmentPayload>{})
    if (item) pointer.items.append(item);
  pointer.defaultAppointmentMinutes = inputs_->appointmentDurationMinutes;
  if (inputs_->notifiers) pointer.pickedForMoving = inputs_->notifiers->heldAppointment.state();
  pointer.modifierHeld = ui::isControlOrMetaPressed();
  // An occupied slot starts nothing unless it may be shared.
  if (!SlotPreview::isAllowedAt(pointer, *therapist, *start, grid.slotLength) &&
      SlotPreview::isOccupied(pointer, *therapist, *start, grid.slotLength))
    return;
  SlotPress press;
  press.start = *start;
  press.therapist = therapist->therapist;
  press.day = day;
  press.at = event->globalPosition().toPoint();
  press.defaultMinutes = SlotPreview::durationMinutes(pointer);
  press.minutes = press.defaultMinutes;
  press.withModifier = pointer.modifierHeld;
  slotPress_ = press;
  delete slotFilter_;
  QPointer<CalendarDayCanvas> self(this);
  slotFilter_ = new SlotPressFilter(
      [self](const QPoint& global) {
        if (self) self->followSlotPress(global);
      },
      [self] {
        if (self) self->finishSlotPress();
      },
      this);
}

void CalendarDayCanvas::followSlotPress(const QPoint& global) {
  if (!slotPress_) return;
  const QPoint d = global - slotPress_->at;
  if (std::abs(d.x()) > kSwipeSlop && std::abs(d.x()) > std::abs(d.y())) {
    // The pager swipes: no slot action.
    updateDay(slotPress_->day);
    slotPress_.reset();
    return;
  }
  slotPress_->withModifier = slotPress_->withModifier || ui::isControlOrMetaPressed();
  const int slot = std::max(1, inputs_->slotLength);
  const double y = mapFromGlobal(QPointF(global)).y();
  const int slotMinute = int(std::floor(y / pixelsPerMinute_ / slot)) * slot + startHour_ * 60;
  const int startMinute = minuteOfDay(slotPress_->start);
  const int room = std::max(slotPress_->defaultMinutes,
                            freeRoomAfter(slotPress_->day, slotPress_->therapist.id.value_or(0), slotPress_->start));
  const int length = std::clamp(slotMinute + slot - startMinute, slotPress_->defaultMinutes, room);
  const bool changed = length != slotPress_->minutes || (slotMinute != startMinute && !slotPress_->moved);
  if (slotMinute != startMinute) slotPress_->moved = true;
  slotPress_->minutes = length;
  // The pulled-open preview follows.
  if (changed) updateDay(slotPress_->day);
}

void CalendarDayCanvas::finishSlotPress() {
  if (slotFilter_) slotFilter_->deleteLater();
  slotFilter_ = nullptr;
  const std::optional<SlotPress> press = std::exchange(slotPress_, std::nullopt);
  if (press) updateDay(press->day);
  if (!press || !inputs_->onSlotAction) return;
  const int minutes = press->moved ? press->minutes : press->defaultMinutes;
  inputs_->onSlotAction(press->start, press->therapist, minutes, press->withModifier || ui::isControlOrMetaPressed());
}

void CalendarDayCanvas::startTouchPress(const QMouseEvent* event, const CalendarDayTile* tile) {
  hold_->press(event->position());
  if (tile) return;  // the tile's press: moves and release come here
  // An empty slot: the pager keeps the press for its swipe; the hold and
  // the tap follow the pointer through an application filter.
  delete touchFilter_;
  QPointer<CalendarDayCanvas> self(this);
  touchFilter_ = new SlotPressFilter(
      [self](const QPoint& global) {
        if (self) self->hold_->move(self->mapFromGlobal(QPointF(global)));
      },
      [self, at = event->position()] {
        if (!self) return;
        if (self->touchFilter_) self->touchFilter_->deleteLater();
        self->touchFilter_ = nullptr;
        const bool tap = self->hold_->pending() && !self->hold_->held();
        self->hold_->release();
        if (tap) self->touchTap(at);
      },
      this);
}

void CalendarDayCanvas::holdElapsed(const QPointF& point) {
  if (press_ && touchPress_) {
    // A held tile is picked up for dragging.
    startDrag();
    return;
  }
  // A long press on an empty slot asks for its menu; the release that ends
  // it is no tap (the follower sees the hold).
  requestSlotMenu(point, mapToGlobal(point).toPoint());
}

bool CalendarDayCanvas::touchTap(const QPointF& point) {
  if (!inputs_->onSlotAction) return false;
  const int day = dayIndexAt(point.x());
  if (day < 0) return false;
  const DropGrid grid = dropGridOf(day);
  const std::optional<DateTime> start = dropSlotStartAt(grid, point.y());
  const TherapistWithDetails* therapist = dropTherapistAt(grid, point.x() - columnLeft(day));
  if (!start || !therapist) return false;
  inputs_->onSlotAction(*start, therapist->therapist, SlotPreview::durationMinutes(pointerStateOf(day)),
                        ui::isControlOrMetaPressed());
  return true;
}

void CalendarDayCanvas::mouseMoveEvent(QMouseEvent* event) {
  if (drag_ && drag_->active()) return;  // the controller follows the pointer
  if (!press_) {
    // Hovering: the slot's preview, and the resize cursor over a handle.
    if (event->buttons() == Qt::NoButton && !ui::isTouchPointer(*event)) hoverAt(event->position());
    const CalendarDayTile* tile = inputs_->onResize && inputs_->notifiers ? tileAt(event->position()) : nullptr;
    const int day = dayIndexAt(event->position().x());
    const bool onHandle =
        tile && day >= 0 && handleAt(*tile, event->position() - QPointF(columnLeft(day), 0), true).has_value();
    if (onHandle) setCursor(Qt::SizeVerCursor);
    else applyCursor(event->position());
    event->ignore();
    return;
  }
  if (touchPress_) {
    // A touch drags only after the hold; moving away first gives it up.
    if (!hold_->move(event->position()) && !hold_->held()) press_.reset();
    return;
  }
  if (press_->resizingTop) {
    const ResizeEdge edge = edgeOf(*press_->item, press_->bounds, *press_->resizingTop, inputs_->slotLength);
    const int delta = snappedResizeDelta(edge, event->position().y() - press_->at.y(), pixelsPerMinute_);
    if (delta != press_->liveDelta) {
      press_->liveDelta = delta;
      update();
    }
    return;
  }
  if ((event->position() - press_->at).manhattanLength() >= QApplication::startDragDistance()) startDrag();
}

void CalendarDayCanvas::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  // A slot's touch ends in its follower, which tells a tap from a hold.
  if (!touchFilter_) hold_->release();
  if (drag_ && drag_->active()) {
    press_.reset();
    tilePressed_ = false;
    drag_->release(event->globalPosition().toPoint());
    update();
    return;
  }
  // A release whose press another widget took (a drag that ended on this
  // page after its own page was turned away, or the pager's swipe from an
  // empty slot, whose release the window hands to this canvas) acts on
  // nothing here and goes on to the pager.
  if (!std::exchange(tilePressed_, false)) {
    event->ignore();
    return;
  }
  if (std::exchange(pressDragged_, false)) {
    update();  // a drag ended by Escape
    return;
  }
  const std::optional<TilePress> pressed = std::exchange(press_, std::nullopt);
  if (pressed && pressed->resizingTop) {
    update();
    const int delta = pressed->liveDelta;
    if (delta == 0 || !pressed->item) return;
    const ResizeEdge edge = edgeOf(*pressed->item, pressed->bounds, *pressed->resizingTop, inputs_->slotLength);
    const auto times = resizedTimes(edge, delta);
    if (!times) return;
    // The new geometry stays until the saved row arrives, 3 s at most.
    pending_ = PendingResize{pressed->item->appointment->id.value_or(0), edge.start, edge.end, edge.top, delta};
    if (!pendingTimer_) {
      pendingTimer_ = new QTimer(this);
      pendingTimer_->setSingleShot(true);
      connect(pendingTimer_, &QTimer::timeout, this, [this] {
        pending_.reset();
        update();
      });
    }
    pendingTimer_->start(kPendingResizeMs);
    if (inputs_->onResize) inputs_->onResize(*pressed->item, times->first, times->second);
    return;
  }
  const CalendarDayTile* tile = tileAt(event->position());
  if (!tile || !tile->item) return;
  const AppointmentPayload item = tile->item;
  // On the status circle the status changes; elsewhere the tile opens. The
  // circle is the body's button where the body placed it (bottom right on
  // the larger tiles, below the initials on the small ones).
  const int day = int((event->position().x() - ruler_) / std::max(1.0, columnWidth_));
  const QPointF local = event->position() - QPointF(columnLeft(day), 0);
  const TileCircleButton* button = tile->painter.model.buttonAt(local);
  const bool onCircle = button && button->key == QStringLiteral("status_circle");
  const bool accept = button && button->key == QStringLiteral("appointment_request_accept");
  const bool decline = button && button->key == QStringLiteral("appointment_request_decline");
  if ((accept || decline) && inputs_->onRequestDecision) {
    if (button->tappable) inputs_->onRequestDecision(*item, accept);
    return;
  }
  if (onCircle && tile->statusTap && inputs_->onStatusTap) inputs_->onStatusTap(*item);
  else if (inputs_->onOpen) inputs_->onOpen(*item);
}

}  // namespace tolvane
