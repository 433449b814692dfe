#pragma once
// The calendar's services and its parts of the sign-out clean-up.

namespace tolvane {

class ServiceLocator;

// AbsenceService (over the registered repositories and client),
// HolidayService (its caches empty), the calendar-wide values
// (CalendarNotifiers, created on first use) and CalendarTherapistSelection
// (created on first use, over the registered PreferenceStore); then the
// registered AppointmentRepository builds the calendar's events through the
// calendar-wide store; DayPlanPdfService (created on first use).
void registerCalendarServices(ServiceLocator& locator);

// The calendar's clean-up at sign-out: "Kalender-Zwischenablage" puts the
// calendar-wide values back to their start values, "Kalender-Filter"
// removes the stored therapist selection.
void clearCalendarValuesOnSignOut(ServiceLocator& locator);
void clearCalendarFilterOnSignOut(ServiceLocator& locator);

// Puts the calendar's entries into the start-up's registration table and
// its bodies into the sign-out clean-up and the page of CalendarRoute into
// the route table's page registry; once per run.
void installCalendarRegistrations();

}  // namespace tolvane
