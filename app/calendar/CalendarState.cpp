/*
 * Compares, hashes and writes the calendar's state. Schedules are compared cheapest test first:
 * the same shared list, then the count, then item by item, and an item's rows are read only when
 * the two objects differ. Equality thus follows content, and the hash and the text must not
 * contradict it.
 */
#include "calendar/CalendarState.h"

#include "model/TextForm.h"

#include <algorithm>

namespace tolvane {

namespace {

// Compares by position, so the same rows in another order count as different.
template <class Row>
bool sameRows(const QList<Row>& a, const QList<Row>& b) {
  if (a.isSharedWith(b)) return true;
  if (a.size() != b.size()) return false;
  for (qsizetype i = 0; i < a.size(); ++i)
    if (a[i].toJson() != b[i].toJson()) return false;
  return true;
}

// Two nulls are equal through the pointer test; a single null is unequal, which also guards the
// dereferences below.
bool sameSchedule(const Shared<TherapistWithDetails>& a, const Shared<TherapistWithDetails>& b) {
  if (a == b) return true;
  if (!a || !b) return false;
  return a->therapist.toJson() == b->therapist.toJson() && sameRows(a->treatments, b->treatments) &&
         sameRows(a->absences, b->absences) && sameRows(a->workingHours, b->workingHours) &&
         sameRows(a->shifts, b->shifts) && sameRows(a->meetings, b->meetings);
}

}  // namespace

bool CalendarSchedules::operator==(const CalendarSchedules& other) const {
  if (items.isSharedWith(other.items)) return true;
  if (items.size() != other.items.size()) return false;
  return std::equal(items.begin(), items.end(), other.items.begin(), sameSchedule);
}

// Equal schedules may be different objects, so nothing identity-based may enter the hash. Two
// lists of 3 therapists with different rows collide here, and operator== tells them apart.
std::size_t qHash(const CalendarSchedules& value, std::size_t seed) noexcept {
  return records::hashInteger(value.items.size()) ^ seed;
}

QString recordText(const CalendarSchedules& value) {
  return QStringLiteral("CalendarSchedules(%1)").arg(value.items.size());
}

// The cancelled appointments appear only as a number of days, such as "2 days", or as "null"
// without a map.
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
      .add("officeShowsWeekends", officeShowsWeekends)
      .add("weekendsShown", weekendsShown)
      .add("weekendSwitchOn", weekendSwitchOn)
      .add("schedules", schedules)
      .add("invoicedPrescriptionIds", invoicedPrescriptionIds)
      .raw("cancelledByDay", cancelledByDay ? QStringLiteral("%1 days").arg(cancelledByDay->size()) : QStringLiteral("null"))
      .add("clock", clock)
      .add("filterText", filterText)
      .add("topBarExpanded", topBarExpanded)
      .add("schedulesKnown", schedulesKnown)
      .add("officeKnown", officeKnown)
      .done();
}

}  // namespace tolvane
