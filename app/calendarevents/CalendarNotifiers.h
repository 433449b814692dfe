#pragma once
// The calendar-wide values that the day and week grids, the tiles and other
// screens share with the calendar page without holding it, one object for
// the whole run (a lazy singleton of the service locator). Each is a
// StateHolder: a write equal to the current value tells nobody, a changed
// one goes out on its `changes()` from the event loop. The appointment
// events are the one store of the run (`calendarEventStore`). The copied
// appointment, the cancelled-by-day map and the jump-to-today counter are
// the shell's process-wide values (shell/ProcessState.h), named here too.
//
// The object also keeps which calendar page is the current one and which
// page last set the values a closing page clears, so that a page created in
// the same moment as another is disposed keeps what it set itself.
//
// UI thread only.

#include "appointments/SpacingRules.h"
#include "calendarevents/CalendarEvents.h"
#include "core/DateTime.h"
#include "core/StateHolder.h"
#include "model/Appointment.h"
#include "model/StoredEnums.h"
#include "shell/ProcessState.h"

#include <QDate>
#include <QPointF>
#include <QSet>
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

// What the grid reports while a tile is dragged over it: whether the place
// under the tile is refused, and the tile's snap offset in pixels.
struct CalendarDragState {
  bool blocked = false;
  double snapOffset = 0.0;
  bool operator==(const CalendarDragState&) const = default;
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

  // The names the calendar page and its views use for the values above.
  StateHolder<std::shared_ptr<const AppointmentWithDetails>>& heldAppointment = pickedForMoving;
  StateHolder<SlotSettings>& officeSlotSettings = slotSettings;
  StateHolder<std::optional<QString>>& officeBrandColor = practiceColor;
  StateHolder<shell::SharedAppointment>& copiedAppointment = shell::calendarCopiedAppointment();
  StateHolder<std::shared_ptr<const shell::AppointmentsByDay>>& cancelledAppointmentsByDay =
      shell::calendarAppointmentsByDay();
  StateHolder<int>& calendarShowTodayRequests = shell::calendarTodayRequests();

  // The appointments of the focus window by day; not a StateHolder: it tells
  // per day (see CalendarEventStore.h).
  AppointmentEventStore calendarEventStore;
  // What the appointment repository runs to build the store again.
  CalendarEventRebuild eventRebuild{calendarEventStore};
  StateHolder<std::optional<InsuranceScope>> officeInsuranceScope;
  StateHolder<QSet<qint64>> appointmentBusyIds;
  // Prescriptions with an issued or paid invoice.
  StateHolder<QSet<qint64>> invoicedPrescriptionIdsNotifier;
  StateHolder<std::optional<QDate>> bulkCompletionOfferDay;
  StateHolder<CalendarDragState> calendarDragState;
  StateHolder<bool> tileDragActive;
  // Where the pointer took hold of the dragged tile, in the tile's own pixels.
  StateHolder<std::optional<QPointF>> tileDragAnchor;
  StateHolder<std::optional<double>> lastTilePointerX;
  // Listed by the list of all appointments; none while it is not shown.
  StateHolder<std::optional<int>> listedAppointmentCount;
  // The waitlist entries with a free slot now (the planning area writes it).
  StateHolder<int> matchedWaitlistEntries{0};
  // The day whose header menu is open.
  StateHolder<std::optional<QDate>> openDayHeader;

  // The view mode last chosen in this run (seeds a new page's mode).
  std::optional<CalendarViewMode> lastViewMode;
  // The calendar page created last and not yet disposed, and the pages that
  // last set the values a disposed page clears. Compared, never followed.
  const void* currentPage = nullptr;
  const void* heldAppointmentSetBy = nullptr;
  const void* insuranceScopeSetBy = nullptr;
  const void* cancelledByDaySetBy = nullptr;

  // Every value back to its start value (at sign-out). The event store is
  // left to the appointment stream, which the sign-out empties.
  void reset();
};

// The empty cancelled-by-day map.
std::shared_ptr<const shell::AppointmentsByDay> noCancelledAppointments();

// Registers CalendarNotifiers as a lazy singleton (created on first use).
void registerCalendarNotifiers(ServiceLocator& locator);

}  // namespace tolvane
