#include "calendar/CalendarState.h"

#include "model/TextForm.h"

namespace tolvane {

QString CalendarState::toString() const {
  return records::TextForm("CalendarState")
      .add("selectedViewMode", selectedViewMode)
      .add("showAllAppointments", showAllAppointments)
      .add("selectedDate", selectedDate)
      .add("selectedDateInPicker", selectedDateInPicker)
      .add("therapists", therapists)
      .add("selectedTherapists", selectedTherapists)
      .add("dayNotesByDate", dayNotesByDate)
      .add("openingHour", openingHour)
      .add("closingHour", closingHour)
      .add("slotLength", slotLength)
      .add("appointmentDurationMinutes", appointmentDurationMinutes)
      .add("showBreaksAsAbsence", showBreaksAsAbsence)
      .add("filterText", filterText)
      .add("topBarExpanded", topBarExpanded)
      .add("weekendFilter", weekendFilter)
      .add("officeShowsWeekends", officeShowsWeekends)
      .add("schedules", schedules)
      .add("invoicedPrescriptionIds", invoicedPrescriptionIds)
      .raw("cancelledByDay", cancelledByDay ? QStringLiteral("%1 days").arg(cancelledByDay->size()) : QStringLiteral("null"))
      .add("clock", clock)
      .add("quickViewRevision", quickViewRevision)
      .add("quickViewAnchorX", quickViewAnchorX)
      .done();
}

}  // namespace tolvane
