/*
 * Sets the start values of the calendar's shared holders and puts them back on reset. Some members
 * are references to process-wide holders or second names for holders of this object, so a write
 * through either name reaches the same listeners.
 */
#include "calendarevents/CalendarNotifiers.h"

#include "core/ServiceLocator.h"

namespace tolvane {

CalendarNotifiers::CalendarNotifiers()
    : slotSettings(SlotSettings{}),
      practiceColor(std::nullopt),
      pickedForMoving(nullptr),
      modifierHeld(false),
      parallelSlotPreview(std::nullopt),
      officeInsuranceScope(std::nullopt),
      appointmentBusyIds({}),
      invoicedPrescriptionIdsNotifier({}),
      bulkCompletionOfferDay(std::nullopt),
      calendarDragState({}),
      tileDragActive(false),
      tileDragAnchor(std::nullopt),
      lastTilePointerX(std::nullopt),
      listedAppointmentCount(std::nullopt),
      openDayHeader(std::nullopt) {}

// One shared object for the whole process: shared pointers compare by address, so a fresh empty
// map would count as a different value.
std::shared_ptr<const shell::AppointmentsByDay> noCancelledAppointments() {
  static const auto empty = std::make_shared<const shell::AppointmentsByDay>();
  return empty;
}

void CalendarNotifiers::reset() {
  slotSettings.emit(SlotSettings{});
  practiceColor.emit(std::nullopt);
  pickedForMoving.emit(nullptr);
  modifierHeld.emit(false);
  parallelSlotPreview.emit(std::nullopt);
  copiedAppointment.emit(nullptr);
  // An empty map from elsewhere has another address and would notify although no day changes, so
  // it is left in place. A null pointer is replaced by the empty map.
  if (!cancelledAppointmentsByDay.state() || !cancelledAppointmentsByDay.state()->empty())
    cancelledAppointmentsByDay.emit(noCancelledAppointments());
  officeInsuranceScope.emit(std::nullopt);
  appointmentBusyIds.emit({});
  invoicedPrescriptionIdsNotifier.emit({});
  bulkCompletionOfferDay.emit(std::nullopt);
  matchedWaitlistEntries.emit(0);
  calendarDragState.emit({});
  tileDragActive.emit(false);
  tileDragAnchor.emit(std::nullopt);
  lastTilePointerX.emit(std::nullopt);
  listedAppointmentCount.emit(std::nullopt);
  openDayHeader.emit(std::nullopt);
  // Null equals no page's address, so after a reset no page counts as the one that set these
  // values.
  heldAppointmentSetBy = insuranceScopeSetBy = cancelledByDaySetBy = nullptr;
}

void registerCalendarNotifiers(ServiceLocator& locator) {
  locator.registerLazySingleton<CalendarNotifiers>([] { return std::make_shared<CalendarNotifiers>(); });
}

}  // namespace tolvane
