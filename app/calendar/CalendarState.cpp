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
      .done();
}

}  // namespace tolvane
