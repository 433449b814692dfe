#pragma once
// The appointment page's "Senden / Drucken" menu is the shared menu of a
// prescription's papers; its names stay reachable here.

#include "printouts/SendPrintMenu.h"

namespace tolvane::appointmentdetail {
using namespace ::tolvane::sendprint;
}  // namespace tolvane::appointmentdetail
