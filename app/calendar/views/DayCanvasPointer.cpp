// The day canvas's pointer state around the slot grid: the hover with its
// preview and pointer shape, the modifier key that allows parallel
// bookings (published for the tiles), the landing place a dragged tile
// shows, the slot menu, and the hold of a touch press.

#include "calendar/views/CalendarTimeGridView.h"
#include "calendar/views/DayCanvasParts.h"

#include "calendar/GridInput.h"
#include "calendar/SlotClickDecisions.h"
#include "calendar/SlotGridStatus.h"
#include "ui/drag/HoldRecognizer.h"

#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace tolvane {

using daycanvas::localMidnight;

namespace {

// A null pointer and a therapist without an id both give nullopt, so hoverAt treats them as equal.
// Ids are compared because scheduleShared makes a new copy on every call: two pointers to the same
// therapist differ.
std::optional<qint64> idOf(const std::shared_ptr<const TherapistWithDetails>& t) {
  return t ? t->therapist.id : std::nullopt;
}

// Both payloads must hold an appointment, as it is dereferenced unchecked. Payloads count as the
// same by appointment id alone, so other changed details of that appointment do not make a new
// drop.
bool sameDrop(const SlotGridDrop& a, const SlotGridDrop& b) {
  return a.start == b.start && a.therapistId == b.therapistId && a.minutes == b.minutes &&
         a.blockReason == b.blockReason && a.payload.appointment->id == b.payload.appointment->id;
}

}  // namespace

// Null unless the running drag belongs to this very window; a null window also gives null.
TileDragController* activeTileDrag(QWidget* window) {
  TileDragController* drag = TileDragController::running();
  return drag && window && drag->hostWindow() == window ? drag : nullptr;
}

CalendarDayCanvas* canvasUnder(QWidget& window, const QPoint& global) {
  // The pages of a pager lie side by side: a page is under the point when
  // its canvas holds it and every enclosing widget holds it across. Up and
  // down the canvas itself decides (its scrolled-away hours still take a
  // drop, as the edge auto-scroll brings them in).
  for (CalendarDayCanvas* canvas : window.findChildren<CalendarDayCanvas*>()) {
    if (!canvas->isVisible() || !canvas->rect().contains(canvas->mapFromGlobal(global))) continue;
    bool inside = true;
    // The walk checks the enclosing window too and stops there, so a window's own parent has no
    // say.
    for (QWidget* w = canvas->parentWidget(); w && inside; w = w->isWindow() ? nullptr : w->parentWidget()) {
      const int x = w->mapFromGlobal(global).x();
      inside = x >= 0 && x < w->width();
    }
    if (inside) return canvas;
  }
  return nullptr;
}

// Without a hover here nothing is emitted, which leaves a preview published by another grid
// standing.
CalendarDayCanvas::~CalendarDayCanvas() {
  // A hover shown here ends with the grid.
  if (hoverDay_ >= 0 && inputs_->notifiers) inputs_->notifiers->parallelSlotPreview.emit(std::nullopt);
}

// Without notifiers only the touch hold is set up: no key filter is made and no shared value is
// listened to.
void CalendarDayCanvas::setupPointer() {
  hold_ = new ui::HoldRecognizer([this](QPointF at) { holdElapsed(at); }, ui::kTouchHoldTime, this);
  if (!inputs_->notifiers) return;
  keyFilter_ = new GridKeyFilter([this](int key, bool pressed) { onModifierKey(key, pressed); },
                                 [this] { onKeyboardLost(); }, this);
  // Other grids change the shared values; the narrowed tiles follow.
  QPointer<CalendarDayCanvas> self(this);
  modifierChanges_ = inputs_->notifiers->modifierHeld.changes().listen([self](bool) {
    if (self) self->update();
  });
  previewChanges_ = inputs_->notifiers->parallelSlotPreview.changes().listen([self](const auto&) {
    if (self) self->update();
  });
}

// An index out of range is ignored, so callers may pass the -1 that stands for no hover. The edges
// are rounded outwards: a column from 100.4 to 200.6 gives x0 = 100, x1 = 201 and a width of 102,
// which covers pixels 100 to 201.
void CalendarDayCanvas::updateDay(int index) {
  if (index < 0 || index >= days_.size()) return;
  const int x0 = int(std::floor(columnLeft(index)));
  const int x1 = int(std::ceil(columnLeft(index + 1)));
  update(QRect(x0, 0, x1 - x0 + 1, height()));
}

// Returns a fresh copy that does not depend on the schedule list staying as it is, or null when no
// schedule has the id.
std::shared_ptr<const TherapistWithDetails> CalendarDayCanvas::scheduleShared(qint64 therapistId) const {
  for (const TherapistWithDetails& s : inputs_->schedules)
    if (s.therapist.id == therapistId) return std::make_shared<const TherapistWithDetails>(s);
  return nullptr;
}

// A snapshot built anew on each call. The modifier, default length and picked appointment are
// filled in for any index; a day out of range gets nothing more, so with hoverDay_ at -1 the state
// carries no slot, items, selection or drop.
GridPointerState CalendarDayCanvas::pointerStateOf(int day) const {
  GridPointerState state;
  state.modifierHeld = pointer_.modifierHeld;
  state.defaultAppointmentMinutes = inputs_->appointmentDurationMinutes;
  if (inputs_->notifiers) state.pickedForMoving = inputs_->notifiers->heldAppointment.state();
  if (day < 0 || day >= days_.size()) return state;
  if (inputs_->store)
    for (const AppointmentPayload& item : inputs_->store->appointmentsOnDay(days_[day]))
      if (item) state.items.append(item);
  if (hoverDay_ == day) {
    state.hoveredSlot = pointer_.hoveredSlot;
    state.hoveredTherapist = pointer_.hoveredTherapist;
  }
  if (slotPress_ && slotPress_->day == day && slotPress_->therapist.id)
    state.selection = NewAppointmentSelection{slotPress_->start, scheduleShared(*slotPress_->therapist.id),
                                              slotPress_->minutes, slotPress_->moved};
  if (drop_ && drop_->day == day)
    state.draggedAppointment = std::make_shared<const AppointmentWithDetails>(drop_->drop.payload);
  return state;
}

void CalendarDayCanvas::publishPreview() {
  if (inputs_->notifiers) SlotPreview::update(pointerStateOf(hoverDay_), *inputs_->notifiers);
}

// Finds the slot under the pointer, stores it when it changed and repaints the two days concerned.
// A tile under the pointer hides the slot beneath it.
void CalendarDayCanvas::hoverAt(const QPointF& point) {
  if (inputs_->notifiers && inputs_->notifiers->tileDragActive.state()) return;
  int day = dayIndexAt(point.x());
  std::optional<DateTime> slot;
  std::shared_ptr<const TherapistWithDetails> therapist;
  if (day >= 0 && !tileAt(point)) {
    const DropGrid grid = dropGridOf(day);
    slot = dropSlotStartAt(grid, point.y());
    const TherapistWithDetails* column = dropTherapistAt(grid, point.x() - columnLeft(day));
    if (column && column->therapist.id) therapist = scheduleShared(*column->therapist.id);
  }
  // Day, slot and therapist are set or emptied together, so that a day is not marked as hovered
  // without a slot to show.
  if (!slot || !therapist) {
    day = -1;
    slot.reset();
    therapist.reset();
  }
  if (day != hoverDay_ || slot != pointer_.hoveredSlot || idOf(therapist) != idOf(pointer_.hoveredTherapist)) {
    QToolTip::hideText();
    const int before = hoverDay_;
    hoverDay_ = day;
    pointer_.hoveredSlot = slot;
    pointer_.hoveredTherapist = therapist;
    updateDay(before);
    updateDay(day);
  }
  // Published even when the slot stayed the same, since the state also carries the modifier and
  // the picked appointment, which change independently of the pointer.
  publishPreview();
}

void CalendarDayCanvas::clearHover() {
  if (hoverDay_ >= 0) {
    QToolTip::hideText();
    updateDay(hoverDay_);
  }
  // Read before the reset, while the publishing comes after it: publishPreview builds its state
  // from hoverDay_ and must find -1. A canvas that had no hover publishes nothing.
  const bool had = hoverDay_ >= 0;
  hoverDay_ = -1;
  pointer_.hoveredSlot.reset();
  pointer_.hoveredTherapist.reset();
  if (had) publishPreview();
}

void CalendarDayCanvas::leaveEvent(QEvent* event) {
  clearHover();
  unsetCursor();
  QWidget::leaveEvent(event);
}

void CalendarDayCanvas::onModifierKey(int key, bool pressed) {
  if (!inputs_->notifiers) return;
  GridPointerState state = pointerStateOf(hoverDay_);
  const GridModifierKeys::Outcome outcome = keys_.handleKey(key, pressed, state, *inputs_->notifiers);
  // The state is a local copy, so the modifier has to be carried back by hand; later snapshots
  // start from pointer_.
  pointer_.modifierHeld = state.modifierHeld;
  if (outcome.rebuild) update();
}

void CalendarDayCanvas::onKeyboardLost() {
  if (!inputs_->notifiers) return;
  GridPointerState state = pointerStateOf(hoverDay_);
  const GridModifierKeys::Outcome outcome = keys_.releaseAll(state, *inputs_->notifiers);
  pointer_.modifierHeld = state.modifierHeld;
  if (outcome.rebuild) update();
}

// Goes by this canvas's own modifier and no preview, whereas the painting's tileShown reads the
// shared values of the notifiers.
bool CalendarDayCanvas::tileIgnoresPointer(const CalendarDayTile& tile) const {
  return tile.item && tileNarrowing(tile.item->appointment, pointer_.modifierHeld, std::nullopt).ignoresPointer;
}

// An empty list also tells columnIsLive that the day may be painted from its kept picture. The
// early return spares quiet days the snapshot, which reads the store. A slot press counts only
// once it has moved.
QList<SlotGridPreview> CalendarDayCanvas::previewsOf(int index) {
  const bool hovered = hoverDay_ == index && pointer_.hoveredSlot;
  const bool pulled = slotPress_ && slotPress_->day == index && slotPress_->moved;
  const bool dropped = drop_ && drop_->day == index;
  if (!hovered && !pulled && !dropped) return {};
  const CalendarDayModel& model = dayModel(index);
  if (!model.slotGrid) return {};
  const GridPointerState state = pointerStateOf(index);
  SlotGridPreviewInputs in;
  in.day = SlotDay{localMidnight(days_[index]), inputs_->schedulingMode, model.gridInputs.isHoliday};
  in.state = &state;
  in.settings = inputs_->slotSettings;
  if (dropped) in.drop = drop_->drop;
  return slotGridPreviews(*model.slotGrid, model.gridInputs, in);
}

GridCursor CalendarDayCanvas::gridCursor() {
  const bool pulled = slotPress_ && slotPress_->moved;
  // A pull or a shown drop decides the shape alone; the hovered slot is not looked at then.
  if (pulled || drop_) return gridCursorFor(pulled, drop_.has_value(), drop_ && drop_->drop.blockReason, std::nullopt);
  std::optional<BlockReason> reason;
  if (hoverDay_ >= 0 && pointer_.hoveredSlot && pointer_.hoveredTherapist) {
    const GridPointerState state = pointerStateOf(hoverDay_);
    const TherapistWithDetails& t = *pointer_.hoveredTherapist;
    SlotBlockOptions options;
    options.allowSharing = SlotPreview::isAllowedAt(state, t, *pointer_.hoveredSlot);
    const QDate& day = days_[hoverDay_];
    const SlotDay slotDay{localMidnight(day), inputs_->schedulingMode,
                          inputs_->isHoliday && inputs_->isHoliday(localMidnight(day))};
    reason = slotBlockReason(slotDay, state, &t, *pointer_.hoveredSlot, inputs_->slotSettings, options);
  }
  return gridCursorFor(false, false, false, reason);
}

// The shape comes from the stored hover, not from the point, so hoverAt must have handled the same
// point beforehand.
void CalendarDayCanvas::applyCursor(const QPointF& point) {
  if (tileAt(point) || dayIndexAt(point.x()) < 0) {
    unsetCursor();
    return;
  }
  switch (gridCursor()) {
    case GridCursor::forbidden: setCursor(Qt::ForbiddenCursor); break;
    case GridCursor::resizeVertical: setCursor(Qt::SizeVerCursor); break;
    case GridCursor::click: setCursor(Qt::PointingHandCursor); break;
  }
}

// Takes the tile's corner in global coordinates. The column is the one under the corner plus
// anchorX: a corner at 250 on the canvas with an anchor of 30 looks up x = 280. No candidate, or a
// point outside the days, removes the drop shown.
void CalendarDayCanvas::showDropCandidate(const std::optional<DropEvaluation>& candidate,
                                          const AppointmentWithDetails& item, const QPoint& tileTopLeft,
                                          double anchorX) {
  std::optional<DropShown> next;
  if (candidate) {
    const QPointF local = mapFromGlobal(QPointF(tileTopLeft));
    const int day = dayIndexAt(local.x() + anchorX);
    if (day >= 0) {
      SlotGridDrop drop;
      drop.start = candidate->start;
      if (candidate->therapist) drop.therapistId = candidate->therapist->id;
      drop.minutes = candidate->minutes;
      drop.blockReason = candidate->sentence;
      drop.payload = item;
      next = DropShown{day, std::move(drop)};
    }
  }
  const bool same = next.has_value() == drop_.has_value() &&
                    (!next || (next->day == drop_->day && sameDrop(next->drop, drop_->drop)));
  if (same) return;
  QToolTip::hideText();
  // The old day is marked for repainting before drop_ is replaced, because its index is lost
  // afterwards.
  if (drop_) updateDay(drop_->day);
  drop_ = std::move(next);
  if (drop_) {
    updateDay(drop_->day);
    clearHover();
  }
  // Needed besides clearHover, which publishes only if there was a hover to end.
  publishPreview();
}

// Returns true only when the menu callback was called.
bool CalendarDayCanvas::requestSlotMenu(const QPointF& point, const QPoint& global) {
  if (!inputs_->onSlotMenu) return false;
  const bool dragged = inputs_->notifiers && inputs_->notifiers->tileDragActive.state();
  const int day = dayIndexAt(point.x());
  std::optional<DateTime> start;
  const TherapistWithDetails* therapist = nullptr;
  // Declared outside the block because the therapist pointer is obtained from it and is used
  // further down.
  DropGrid grid;
  if (day >= 0) {
    grid = dropGridOf(day);
    start = dropSlotStartAt(grid, point.y());
    therapist = dropTherapistAt(grid, point.x() - columnLeft(day));
  }
  const bool found = start && therapist;
  // Occupancy is asked only for a slot that was found, over at least one minute even if the slot
  // length is 0.
  const bool overlaps =
      found && SlotPreview::isOccupied(pointerStateOf(day), *therapist, *start, std::max(1, inputs_->slotLength));
  // The dereferences below depend on this refusing whenever `found` is false.
  if (!shouldOpenEmptySlotMenu(dragged, found, overlaps)) return false;
  QToolTip::hideText();
  inputs_->onSlotMenu(global, *start, therapist->therapist);
  return true;
}

}  // namespace tolvane
