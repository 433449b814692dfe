/*
 * Copies the current state of three calendar notifiers into a tile's inputs; later changes reach
 * the tile only through another call.
 */
#include "calendar/TileNotifierInputs.h"

#include "calendarevents/CalendarNotifiers.h"

namespace tolvane {

void readTileNotifiers(AppointmentTileInputs& inputs, const CalendarNotifiers& notifiers) {
  inputs.scope = notifiers.officeInsuranceScope.state();
  inputs.busyIds = notifiers.appointmentBusyIds.state();
  inputs.billedPrescriptionIds = notifiers.invoicedPrescriptionIdsNotifier.state();
}

}  // namespace tolvane
