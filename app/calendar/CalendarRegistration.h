#pragma once
// The calendar's services and its parts of the sign-out clean-up.

namespace tolvane {

class ServiceLocator;

// The shared services (registerSchedulingServices) and
// CalendarTherapistSelection (created on first use, over the registered
// PreferenceStore). DayPlanPdfService (created on first use).
void registerCalendarServices(ServiceLocator& locator);

// The calendar's clean-up at sign-out: "Kalender-Filter" removes the stored
// therapist selection ("Kalender-Zwischenablage" comes with the shared
// services).
void clearCalendarFilterOnSignOut(ServiceLocator& locator);

// Puts the shared services' entries (installSchedulingRegistrations) and
// the calendar's entries into the start-up's registration table and
// its bodies into the sign-out clean-up and the page of CalendarRoute into
// the route table's page registry; once per run.
void installCalendarRegistrations();

}  // namespace tolvane
