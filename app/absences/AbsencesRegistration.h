#pragma once
// The services several features share about the calendar: the absences,
// the holidays and the calendar-wide values, and their part of the sign-out
// clean-up. The calendar and the staff screens both build on them; each
// installs them (once per run) before its own entries.

#include "shell/AreaRegistration.h"

namespace tolvane {

class ServiceLocator;

// AbsenceService (over the registered repositories and client),
// HolidayService (its caches empty) and the calendar-wide values
// (CalendarNotifiers, created on first use); then the registered
// AppointmentRepository builds the calendar's events through the
// calendar-wide store.
void registerSchedulingServices(ServiceLocator& locator);

// The entry: AbsenceService (step 24), HolidayService with the
// calendar-wide values (step 52), and "Kalender-Zwischenablage" at sign-out
// (the calendar-wide values back to their start values).
shell::AreaRegistration absencesArea();

}  // namespace tolvane
