#pragma once
// The five calendar-wide values that the day and week grids share with the
// rest of the calendar, one object for the whole run (a lazy singleton of
// the service locator). Each is a StateHolder: a write equal to the current
// value tells nobody, a changed one goes out on its `changes()` from the
// event loop. UI thread only.

#include "appointments/SpacingRules.h"
#include "core/DateTime.h"
#include "core/StateHolder.h"
#include "model/Appointment.h"

#include <QString>
#include <memory>
#include <optional>

namespace tolvane {

class ServiceLocator;

// The new appointment the tiles draw under the pointer.
struct ParallelSlotPreview {
  DateTime start;
  DateTime end;
  qint64 therapistId = 0;
  bool operator==(const ParallelSlotPreview&) const = default;
};

class CalendarNotifiers {
 public:
  CalendarNotifiers();
  CalendarNotifiers(const CalendarNotifiers&) = delete;
  CalendarNotifiers& operator=(const CalendarNotifiers&) = delete;

  // Written when the practice record arrives; both 0 before.
  StateHolder<SlotSettings> slotSettings;
  StateHolder<std::optional<QString>> practiceColor;
  // Set by the move action, cleared when the move is done.
  StateHolder<std::shared_ptr<const AppointmentWithDetails>> pickedForMoving;
  // Control or Meta held, as the grid's keyboard handler reports it.
  StateHolder<bool> modifierHeld;
  StateHolder<std::optional<ParallelSlotPreview>> parallelSlotPreview;

  // Every value back to its start value (at sign-out).
  void reset();
};

// Registers CalendarNotifiers as a lazy singleton (created on first use).
void registerCalendarNotifiers(ServiceLocator& locator);

}  // namespace tolvane
