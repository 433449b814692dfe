#pragma once
// The appointments of one day read through the appointment table's index on
// `start`, for the actions that look at a single day (the day's bulk
// status) instead of the whole table.

#include "core/DateTime.h"
#include "model/Appointment.h"

#include <QList>

namespace tolvane::db {

class AppointmentDao;

// Not soft-deleted, of any status, starting strictly after `after` and
// strictly before `before`, earliest start first.
QList<Appointment> appointmentsStartingBetween(const AppointmentDao& dao, const DateTime& after, const DateTime& before);

}  // namespace tolvane::db
