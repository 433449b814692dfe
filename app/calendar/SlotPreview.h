#pragma once
// The day and week grids' own pointer state and the parallel-slot preview:
// while Control or Meta is held over a slot where the therapist already has
// an active appointment that allows a parallel one, the tiles draw a preview
// of a new appointment there. The same two tests (`SlotPreview::isOccupied`
// and `SlotPreview::isAllowedAt`) decide whether pressing the primary button
// on a slot starts a new-appointment selection.
//
// Everything here works on a plain GridPointerState, so the grid widget
// calls it without this file knowing the widget. The calendar-wide values
// the grid shares with the rest of the calendar live in CalendarNotifiers.
// Paints nothing, reads no stream. UI thread only.

#include "calendarevents/CalendarNotifiers.h"
#include "core/DateTime.h"
#include "data/readmodels/PatientReadModels.h"
#include "model/Appointment.h"

#include <QList>
#include <memory>
#include <optional>

namespace tolvane {

// A selection being drawn with the primary button.
struct NewAppointmentSelection {
  DateTime start;
  std::shared_ptr<const TherapistWithDetails> therapist;
  int minutes = 0;
  bool moved = false;  // the pointer moved since the button went down
};

struct GridPointerState {
  std::optional<DateTime> hoveredSlot;  // start of the slot under the pointer
  std::shared_ptr<const TherapistWithDetails> hoveredTherapist;  // its column
  std::shared_ptr<const AppointmentWithDetails> draggedAppointment;
  std::optional<NewAppointmentSelection> selection;
  bool modifierHeld = false;  // the last value the keyboard handler reported
  QList<std::shared_ptr<const AppointmentWithDetails>> items;  // the grid's appointments
  int defaultAppointmentMinutes = 30;  // used when nothing is picked for moving
  std::shared_ptr<const AppointmentWithDetails> pickedForMoving;
};

class SlotPreview {
 public:
  // The picked appointment's length in whole minutes (rounded down), else
  // the grid's default length.
  static int durationMinutes(const GridPointerState& state);

  // The occupancy test: one of the grid's items of this therapist that is
  // not deleted, not cancelled (by the office, by the patient, or late) and
  // overlaps [slotStart, slotStart + minutes). Touching ranges do not
  // overlap. Minutes default to durationMinutes.
  static bool isOccupied(const GridPointerState& state, const TherapistWithDetails& therapist,
                         const DateTime& slotStart, std::optional<int> minutes = std::nullopt);

  // Whether a parallel appointment may go here: only while the modifier is
  // held; always for a therapist whose only role is sport therapist;
  // otherwise when there is an overlapping appointment (cancelled ones
  // count here) and each of them allows a parallel one: not shown up or
  // cancelled late, or a sport therapy of a sport therapist.
  static bool isAllowedAt(const GridPointerState& state, const TherapistWithDetails& therapist,
                          const DateTime& slotStart, std::optional<int> minutes = std::nullopt);

  // The preview the state calls for, or none.
  static std::optional<ParallelSlotPreview> previewFor(const GridPointerState& state);
  // Writes previewFor into the calendar's preview notifier (which tells its
  // listeners only when the value changed).
  static void update(const GridPointerState& state, CalendarNotifiers& notifiers);
};

// The grid's keyboard handler. Qt has no left/right codes for Control and
// Meta: the modifier counts as held while Qt::Key_Control or Qt::Key_Meta
// (the Super key on Linux) is down. The handler never consumes an event.
class GridModifierKeys {
 public:
  // A key went down (pressed) or up. When the held state changes, it is
  // stored in `state`, written to the notifiers and the preview updated;
  // the answer is then whether the grid should be rebuilt (a slot and a
  // therapist are hovered). Nothing changes for other keys or auto-repeats.
  struct Outcome {
    bool updated = false;
    bool rebuild = false;
  };
  Outcome handleKey(int key, bool pressed, GridPointerState& state, CalendarNotifiers& notifiers);

  // Forgets the held keys (the window lost the keyboard, so their releases
  // will not arrive); reports like handleKey.
  Outcome releaseAll(GridPointerState& state, CalendarNotifiers& notifiers);

 private:
  Outcome apply(GridPointerState& state, CalendarNotifiers& notifiers);
  bool control_ = false;
  bool meta_ = false;
};

// The month pager of the calendar's date picker.
struct MonthPager {
  DateTime firstMonth;  // any day of the first page's month
  int pageCount = 1;

  // (year − first year) × 12 + (month − first month), clamped to
  // [0, pageCount − 1].
  int indexOf(const DateTime& date) const;
};

}  // namespace tolvane
