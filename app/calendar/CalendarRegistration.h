#pragma once
// The calendar's services and its parts of the sign-out clean-up.

#include "shell/AreaRegistration.h"

namespace tolvane {

class ServiceLocator;

// The shared services (registerSchedulingServices) and
// CalendarTherapistSelection (created on first use, over the registered
// PreferenceStore). DayPlanPdfService (created on first use).
void registerCalendarServices(ServiceLocator& locator);

// The entry: the shared services' entry (absencesArea), the calendar's
// steps, its sign-out clean-up ("Kalender-Filter" removes the stored
// therapist selection), the page of CalendarRoute and the calendar's bodies.
shell::AreaRegistration calendarArea();

// Whether a paint of the calendar's day canvases has shown appointments'
// tiles on screen (UI thread): the start-up benchmark's first frame.
bool calendarHasPaintedTiles();

}  // namespace tolvane
