#pragma once
// The calendar-wide values every tile reads: the practice's insurance
// scope, the appointments whose status change or booking decision is
// running, and the prescriptions with an issued or paid invoice. A view
// copies them into the tile inputs at build time and rebuilds its tiles
// when one of them changes.

#include "tiles/AppointmentTileModel.h"

namespace tolvane {

class CalendarNotifiers;

void readTileNotifiers(AppointmentTileInputs& inputs, const CalendarNotifiers& notifiers);

}  // namespace tolvane
