/*
 * Turns an availability text into preview events and draws them as a time grid. setInput decides
 * how much work a change needs: recompute fills the store and the hour range and then calls
 * redraw, while a change of colour or weekend display calls redraw alone. redraw builds the grid
 * anew from the store and the current input.
 */
#include "planning/waitlist/WaitlistSlotPicker.h"

#include "planning/finder/FinderPlanning.h"
#include "ui/timegrid/WaitlistWeekPreview.h"

#include <algorithm>

#include <QVBoxLayout>

namespace tolvane {

bool slotPickerNeedsRecompute(const WaitlistSlotPickerInput& before, const WaitlistSlotPickerInput& after) {
  return before.text != after.text || before.days != after.days || before.firstHour != after.firstHour ||
         before.lastHour != after.lastHour || before.reference != after.reference;
}

WaitlistSlotPicker::WaitlistSlotPicker(std::function<DateTime()> clock, QWidget* parent)
    : QWidget(parent),
      clock_(clock ? std::move(clock) : [] { return DateTime::now(); }),
      store_(std::make_unique<PlannerEventStore>()) {
  setObjectName(QStringLiteral("waitlist_slot_picker"));
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(0, 0, 0, 0);
  // Shows an empty grid until the first input arrives.
  redraw();
}

WaitlistSlotPicker::~WaitlistSlotPicker() = default;

void WaitlistSlotPicker::setInput(const WaitlistSlotPickerInput& input) {
  // The first input is computed even if it equals the default one. Both comparisons must run
  // before input_ is overwritten.
  const bool recomputeNeeded = !hasInput_ || slotPickerNeedsRecompute(input_, input);
  const bool lookChanged = input.showWeekends != input_.showWeekends || input.colour != input_.colour;
  input_ = input;
  hasInput_ = true;
  if (recomputeNeeded) {
    recompute();
  } else if (lookChanged) {
    redraw();
  }
}

void WaitlistSlotPicker::recompute() {
  const DateTime now = clock_();
  AvailabilityPreviewInput in;
  in.text = input_.text;
  in.days = input_.days;
  in.firstHour = input_.firstHour;
  in.lastHour = input_.lastHour;
  // Without a reference the clock decides; the same reading also gives today, so the two cannot
  // fall on different days.
  in.reference = input_.reference.value_or(now);
  const DateTime local = now.toLocal();
  in.today = QDate(local.year(), local.month(), local.day());
  const AvailabilityPreviewEvents computed = availabilityPreviewEvents(in);
  // The grid takes its hours from the result, not from the input.
  firstHour_ = computed.firstHour;
  lastHour_ = computed.lastHour;
  QList<PlannerEvent> events;
  events.reserve(computed.events.size());
  for (const AvailabilityPreviewEvent& e : computed.events) {
    PlannerEvent event;
    event.date = DateTime::local(e.date.year(), e.date.month(), e.date.day());
    event.start = e.start;
    event.end = e.end;
    event.title = e.title;
    event.description = e.description;
    events << event;
  }
  store_->replaceAll(events);
  ++computations_;
  redraw();
}

void WaitlistSlotPicker::redraw() {
  ui::WaitlistWeekPreviewParams params;
  for (const PlannerEvent& e : store_->allEvents()) {
    // Saturday is 6 and Sunday 7. Weekend events stay in the store, so showing them again needs no
    // new computation.
    if (!input_.showWeekends && e.start.toLocal().weekday() >= 6) continue;
    ui::TimeGridEntry<QVariant> entry;
    entry.start = e.start;
    entry.end = e.end;
    entry.title = e.title;
    params.entries << entry;
  }
  // Keeps the grid between 1 and 14 days: 0 becomes 1, 20 becomes 14.
  params.days = std::clamp(input_.days, 1, 14);
  params.startHour = firstHour_;
  params.endHour = lastHour_;
  params.color = input_.colour;
  params.clock = clock_;
  // Null on the first call, when there is no earlier preview to replace.
  if (preview_) {
    layout_->removeWidget(preview_);
    delete preview_;
  }
  preview_ = new ui::WaitlistWeekPreview(std::move(params), this);
  layout_->addWidget(preview_);
  updateGeometry();
}

}  // namespace tolvane
