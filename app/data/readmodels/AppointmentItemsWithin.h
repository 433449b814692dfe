#pragma once
// The items of the rows of a few days over a list read for more days.

#include "data/readmodels/AppointmentDetailsBuilder.h"

namespace tolvane {

// The items of the appointments that start in [from, to), in the order of
// `appointments`, each as `buildAllAppointmentDetails` makes it over all of
// `appointments`: the other rows only lend their visits to the marks.
AppointmentItems buildAppointmentDetailsStartingWithin(const SharedList<Appointment>& appointments,
                                                       const AppointmentRelatedData& related, const DateTime& now,
                                                       const DateTime& from, const DateTime& to);

}  // namespace tolvane
