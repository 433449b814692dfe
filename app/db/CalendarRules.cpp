/*
 * Sorts a day's appointments by start and therapist column, and picks single items out of lists.
 * visibleTherapistIds yields the column order that compareInDayOrder uses to break ties between
 * equal starts, so one sort must use one such list throughout. nearestByTimeOfDay and
 * refreshSelectedAppointment take their lists in whatever order they come; nothing is kept between
 * calls.
 */
#include "db/CalendarRules.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace tolvane::db {

VisibleTherapistIds visibleTherapistIds(const QList<Therapist>& selectedTherapists, const QList<Therapist>& therapists) {
  const QList<Therapist>& source = selectedTherapists.isEmpty() ? therapists : selectedTherapists;
  VisibleTherapistIds ids;
  ids.reserve(source.size());
  for (const Therapist& t : source) ids.append(t.id);
  return ids;
}

int minuteOfDay(const DateTime& t) { return t.hour() * 60 + t.minute(); }

bool takesPartInDayOrder(const AppointmentWithDetails& item) {
  const Appointment& a = item.appointment;
  return !a.blocker && !a.deleted && a.prescriptionId.has_value();
}

namespace {
// An item without a therapist looks up an empty id, which matches only an empty entry in the list.
// Whatever is not found gets the list's size: with three columns at 0 to 2 it ranks 3, behind them
// all.
qsizetype columnIndex(const AppointmentWithDetails& item, const VisibleTherapistIds& visibleIds) {
  const std::optional<qint64> id = item.therapist ? item.therapist->id : std::optional<qint64>();
  const qsizetype i = visibleIds.indexOf(id);
  return i < 0 ? visibleIds.size() : i;
}
}  // namespace

int compareInDayOrder(const AppointmentWithDetails& a, const AppointmentWithDetails& b,
                      const VisibleTherapistIds& visibleIds) {
  const auto byStart = a.appointment->start.compareInstant(b.appointment->start);
  if (byStart < 0) return -1;
  if (byStart > 0) return 1;
  const qsizetype ia = columnIndex(a, visibleIds);
  const qsizetype ib = columnIndex(b, visibleIds);
  return ia < ib ? -1 : (ia > ib ? 1 : 0);
}

QList<AppointmentWithDetails> orderDayAppointments(const QList<AppointmentWithDetails>& items,
                                                   const VisibleTherapistIds& visibleIds) {
  QList<AppointmentWithDetails> out;
  out.reserve(items.size());
  for (const auto& item : items)
    if (takesPartInDayOrder(item)) out.append(item);
  // Only a negative result counts as less: counting 0 too would break the strict ordering
  // std::stable_sort requires.
  std::stable_sort(out.begin(), out.end(), [&visibleIds](const auto& a, const auto& b) {
    return compareInDayOrder(a, b, visibleIds) < 0;
  });
  return out;
}

// The result refers into `items`, so the list must outlive its use. Distances do not wrap at
// midnight: for target 10 (00:10), a start at 23:50 is 1420 minutes away, not 20.
const AppointmentWithDetails& nearestByTimeOfDay(const QList<AppointmentWithDetails>& items, int targetMinute) {
  if (items.isEmpty()) throw std::invalid_argument("nearestByTimeOfDay needs at least one appointment");
  qsizetype best = 0;
  int bestDistance = std::abs(minuteOfDay(items.front().appointment->start) - targetMinute);
  for (qsizetype i = 1; i < items.size(); ++i) {
    const int distance = std::abs(minuteOfDay(items[i].appointment->start) - targetMinute);
    if (distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  return items[best];
}

AppointmentWithDetails refreshSelectedAppointment(const AppointmentWithDetails& selected,
                                                  const QList<Appointment>& appointments) {
  const std::optional<qint64> id = selected.appointment->id;
  // Two empty optionals compare equal, so without this return a selection lacking an id would
  // match the first listed appointment that lacks one too.
  if (!id) return selected;
  for (const Appointment& a : appointments) {
    if (a.id == id) return selected.copyWith(a);
  }
  return selected;
}

}  // namespace tolvane::db
