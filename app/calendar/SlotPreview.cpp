/*
 * Decides whether a new booking may run parallel to existing appointments, and publishes the
 * resulting preview. GridModifierKeys turns key events into the modifierHeld flag of the pointer
 * state; SlotPreview reads that flag along with the hovered slot, the therapist and the day's
 * items. The flag therefore has to be written before a preview is computed. SlotPreview keeps no
 * state of its own, so its answers are as current as the state passed in. MonthPager only maps a
 * date to a page index.
 */
#include "calendar/SlotPreview.h"

#include "appointments/SpacingRules.h"
#include "model/DomainRules.h"
#include "model/StoredEnums.h"

#include <qnamespace.h>

#include <algorithm>

namespace tolvane {

namespace {

constexpr qint64 kMicrosPerMinute = 60LL * 1000 * 1000;

qint64 itemTherapistId(const AppointmentWithDetails& item) {
  // The id of the attached therapist record takes precedence over the one stored in the
  // appointment.
  if (item.therapist && item.therapist->id) return *item.therapist->id;
  return item.appointment->therapistId;
}

bool belongsTo(const AppointmentWithDetails& item, const TherapistWithDetails& therapist) {
  // A therapist without an id owns no item.
  return therapist.therapist.id && itemTherapistId(item) == *therapist.therapist.id;
}

bool overlapsSlot(const Appointment& a, const DateTime& slotStart, int minutes) {
  const DateTime slotEnd = slotStart.addMicroseconds(qint64(minutes) * kMicrosPerMinute);
  return rangesOverlap(a.start, a.end, slotStart, slotEnd);
}

bool isCancelled(AppointmentStatus status) {
  // A no-show is missing here on purpose of the rule: it still occupies its slot and can only be
  // shared.
  return status == AppointmentStatus::canceledByOffice || status == AppointmentStatus::canceledByPatient ||
         status == AppointmentStatus::canceledLate;
}

}  // namespace

int SlotPreview::durationMinutes(const GridPointerState& state) {
  // An appointment picked for moving sets the length, so that the slot is tested with the time it
  // will really need.
  if (const auto& picked = state.pickedForMoving) {
    const qint64 us = picked->appointment->end.microsecondsSinceEpoch() -
                      picked->appointment->start.microsecondsSinceEpoch();
    // Whole minutes, rounded down (towards minus infinity for a broken row).
    qint64 whole = us / kMicrosPerMinute;
    // C++ division truncates towards zero: minus 90 seconds gives -1 with a negative remainder,
    // and this step makes it -2. Plus 90 seconds stays at 1.
    if (us % kMicrosPerMinute < 0) --whole;
    return int(whole);
  }
  return state.defaultAppointmentMinutes;
}

bool SlotPreview::isOccupied(const GridPointerState& state, const TherapistWithDetails& therapist,
                             const DateTime& slotStart, std::optional<int> minutes) {
  const int length = minutes.value_or(durationMinutes(state));
  return std::any_of(state.items.begin(), state.items.end(), [&](const auto& item) {
    // Deleted and cancelled appointments leave the slot free.
    return item && belongsTo(*item, therapist) && !item->appointment->deleted &&
           !isCancelled(appointmentStatusFromName(item->appointment)) &&
           overlapsSlot(item->appointment, slotStart, length);
  });
}

bool SlotPreview::isAllowedAt(const GridPointerState& state, const TherapistWithDetails& therapist,
                              const DateTime& slotStart, std::optional<int> minutes) {
  if (!state.modifierHeld) return false;
  const int length = minutes.value_or(durationMinutes(state));
  QList<const Appointment*> overlapping;
  for (const auto& item : state.items) {
    // Unlike isOccupied, this keeps cancelled appointments. A slot holding just a late
    // cancellation can thus be allowed without being occupied.
    if (item && belongsTo(*item, therapist) && !item->appointment->deleted &&
        overlapsSlot(item->appointment, slotStart, length))
      overlapping.append(&*item->appointment);
  }
  // Comes before the test for an empty list, so a therapist with this role alone is allowed on a
  // free slot too. Others need something to share with.
  if (isOnlySportTherapist(therapist.therapist)) return true;
  if (overlapping.isEmpty()) return false;

  const QList<TherapistRole> roles = therapistRolesOf(therapist.therapist);
  const bool sportTherapist = roles.contains(TherapistRole::sportTherapist);
  const bool noOtherRole = std::all_of(roles.begin(), roles.end(),
                                       [](TherapistRole r) { return r == TherapistRole::sportTherapist; });
  // Every overlapping appointment has to permit sharing; a single regular one refuses the slot. A
  // therapist with the sport role and another one may share only sport therapies, besides no-shows
  // and late cancellations.
  return std::all_of(overlapping.begin(), overlapping.end(), [&](const Appointment* a) {
    const AppointmentStatus status = appointmentStatusFromName(*a);
    if (status == AppointmentStatus::didNotShowUp || status == AppointmentStatus::canceledLate) return true;
    return sportTherapist && (noOtherRole || a->type->trimmed().toLower() == QStringLiteral("sporttherapie"));
  });
}

std::optional<ParallelSlotPreview> SlotPreview::previewFor(const GridPointerState& state) {
  if (!state.hoveredTherapist || !state.hoveredSlot) return std::nullopt;
  if (state.draggedAppointment) return std::nullopt;
  if (state.selection && state.selection->moved) return std::nullopt;
  const TherapistWithDetails& therapist = *state.hoveredTherapist;
  const DateTime& slot = *state.hoveredSlot;
  // Both tests are needed: a free slot can be allowed for a sport therapist, but nothing runs
  // parallel there.
  if (!isAllowedAt(state, therapist, slot) || !isOccupied(state, therapist, slot)) return std::nullopt;
  return ParallelSlotPreview{slot, slot.addMicroseconds(qint64(durationMinutes(state)) * kMicrosPerMinute),
                             therapist.therapist.id.value_or(0)};
}

void SlotPreview::update(const GridPointerState& state, CalendarNotifiers& notifiers) {
  // An empty result is emitted as well, which tells listeners that there is no preview now.
  notifiers.parallelSlotPreview.emit(previewFor(state));
}

GridModifierKeys::Outcome GridModifierKeys::handleKey(int key, bool pressed, GridPointerState& state,
                                                      CalendarNotifiers& notifiers) {
  // Control and Meta are tracked separately, so releasing one while the other is down keeps the
  // mode on. Other keys change neither flag.
  if (key == Qt::Key_Control)
    control_ = pressed;
  else if (key == Qt::Key_Meta)
    meta_ = pressed;
  return apply(state, notifiers);
}

GridModifierKeys::Outcome GridModifierKeys::releaseAll(GridPointerState& state, CalendarNotifiers& notifiers) {
  control_ = meta_ = false;
  return apply(state, notifiers);
}

GridModifierKeys::Outcome GridModifierKeys::apply(GridPointerState& state, CalendarNotifiers& notifiers) {
  const bool held = control_ || meta_;
  // Key repeats and unrelated keys end here without a notification.
  if (held == state.modifierHeld) return {};
  // Must precede the update below, because previewFor reads the flag through isAllowedAt.
  state.modifierHeld = held;
  notifiers.modifierHeld.emit(held);
  const bool hovered = state.hoveredSlot.has_value() && state.hoveredTherapist != nullptr;
  // Every grid hears the key; only the one under the pointer has a preview
  // to publish, and the others must not clear it.
  if (hovered) SlotPreview::update(state, notifiers);
  return {true, hovered};
}

int MonthPager::indexOf(const DateTime& date) const {
  // From November to February of the next year this gives 1 * 12 + (2 - 11) = 3.
  const int index = (date.year() - firstMonth.year()) * 12 + (date.month() - firstMonth.month());
  // Dates outside the range land on the first or last page. The inner max keeps the upper bound at
  // 0 when there are no pages, as clamp needs ordered bounds.
  return std::clamp(index, 0, std::max(0, pageCount - 1));
}

}  // namespace tolvane
