/*
 * Turns the position of a dragged appointment tile into a start time, a therapist and, where the
 * drop is refused, a German sentence. evaluateDrop takes the slot start and the exact time from
 * the tile's top edge and the column from the pointer, then resolveDropTarget chooses the landing
 * start. That asks dropReasonAt for a refusal and, for spacing conflicts only, lets
 * nearestFreeStart try the minutes around the slot. No state is kept between calls; what the
 * functions need comes in with the grid and the item.
 */
#include "calendar/DropEvaluation.h"

#include "appointments/TherapistSchedule.h"
#include "appointments/TimeFormats.h"
#include "model/DomainRules.h"

#include <algorithm>
#include <cmath>

namespace tolvane {

namespace {

// Negative when `to` lies before `from`; the division drops fractions of a second towards zero.
qint64 secondsBetween(const DateTime& from, const DateTime& to) {
  return (to.microsecondsSinceEpoch() - from.microsecondsSinceEpoch()) / 1000000;
}

bool dropSameDay(const DateTime& a, const DateTime& b) {
  return a.year() == b.year() && a.month() == b.month() && a.day() == b.day();
}

// The dragged appointment is skipped by id, so its own old place never counts as a neighbour.
bool isLiveOther(const Appointment& b, const AppointmentWithDetails& item, qint64 therapistId) {
  return b.id != item.appointment->id && b.therapistId == therapistId && !b.deleted && !isCanceledStatus(b);
}

}  // namespace

// Leftover seconds are dropped: a length of 45 min 50 s counts as 45.
int draggedMinutes(const AppointmentWithDetails& item) {
  return int(secondsBetween(item.appointment->start, item.appointment->end) / 60);
}

std::optional<DateTime> dropSlotStartAt(const DropGrid& grid, double y) {
  const int slot = std::max(1, grid.slotLength);
  const double ppm = grid.pixelsPerMinute > 0 ? grid.pixelsPerMinute : 1;
  // Floor, not truncation, so a y above the grid's top falls into the slot before it. With opening
  // hour 7, 15-minute slots and 2 pixels per minute, y = 100 gives slot 3 and 07:45, and y = -10
  // gives slot -1 and 06:45.
  const int minute = grid.openingHour * 60 + slot * int(std::floor(y / ppm / slot));
  if (minute < 0 || minute >= 1440) return std::nullopt;
  return grid.day.date.addSeconds(qint64(minute) * 60);
}

// The pointer refers into grid.schedules and is valid only while that list stays unchanged. With
// three columns over a width of 900, x = 650 gives index 2, and x = 950 is clamped to 2 as well.
const TherapistWithDetails* dropTherapistAt(const DropGrid& grid, double x) {
  const qsizetype n = grid.schedules.size();
  if (n == 0) return nullptr;
  const double columnWidth = grid.width / double(n);
  qsizetype index = columnWidth > 0 ? qsizetype(std::floor(x / columnWidth)) : 0;
  index = std::clamp<qsizetype>(index, 0, n - 1);
  return &grid.schedules[index];
}

// Unlike dropSlotStartAt this neither snaps nor checks the day's limits. At 2 pixels per minute, y
// = 100 is 3000 seconds, so 07:50 for opening hour 7.
DateTime exactTimeAt(const DropGrid& grid, double y) {
  const double ppm = grid.pixelsPerMinute > 0 ? grid.pixelsPerMinute : 1;
  const qint64 seconds = qint64(std::round(y / ppm * 60));  // std::round: halves away from zero
  return grid.day.date.addSeconds(qint64(grid.openingHour) * 3600 + seconds);
}

// The result keeps the order of grid.appointments, and dropReasonAt words its sentence from the
// first entry, so that order decides which neighbour is named.
QList<Appointment> conflictingAppointments(const DropGrid& grid, const AppointmentWithDetails& item,
                                           const DateTime& start, const Therapist& therapist) {
  const qint64 therapistId = therapist.id.value_or(0);
  const DateTime end = start.addSeconds(qint64(draggedMinutes(item)) * 60);
  const Appointment& a = item.appointment;
  const bool withGridBreak = !a.deleted && !a.blocker && !isCanceledStatus(a);
  QList<Appointment> out;
  for (const AppointmentWithDetails& other : grid.appointments) {
    const Appointment& b = other.appointment;
    if (!isLiveOther(b, item, therapistId)) continue;
    if (spacingConflict(start, end, b, a.homeVisit, grid.settings, withGridBreak)) out.append(b);
  }
  return out;
}

QString spacingSentence(const DateTime& start, const DateTime& end, const Appointment& b, bool newIsHomeVisit,
                        const SlotSettings& settings, const QString& name) {
  // Both ranges are half-open: a start exactly at b.end or an end exactly at b.start is no overlap
  // and is left to the break and travel cases below.
  if (start.isBefore(b.end) && b.start.isBefore(end))
    return formatTime(start) + QStringLiteral(" ist bei ") + name + QStringLiteral(" belegt.");
  const TravelRanges travel = travelRangesOf(b, settings);
  auto overlapsTravel = [&](const std::optional<TimeRange>& r) { return r && rangesOverlap(start, end, r->start, r->end); };
  // The break is named only when travel plays no part: the new appointment brings no travel time
  // of its own and touches neither travel range of `b`.
  if ((!newIsHomeVisit || settings.travelMinutes < 1) && !overlapsTravel(travel.before) && !overlapsTravel(travel.after)) {
    // Overlap is already ruled out, so a start before b.end means the new appointment lies wholly
    // before `b`. With `b` at 10:00–10:30, a drop at 09:30–10:00 takes this sentence and one at
    // 10:30 takes the next.
    if (start.isBefore(b.end))
      return QStringLiteral("Vor dem Termin um ") + formatTime(b.start) + QStringLiteral(" fehlt die Pause.");
    return QStringLiteral("Pause nach dem Termin um ") + formatTime(b.start) + QStringLiteral(".");
  }
  return QStringLiteral("Fahrzeit beim Hausbesuch um ") + formatTime(b.start) + QStringLiteral(".");
}

// The checks run in a fixed order: availability, spacing, patient overlap. resolveDropTarget
// relies on it to tell from a refusal which of the three caused it.
std::optional<QString> dropReasonAt(const DropGrid& grid, const AppointmentWithDetails& item, const DateTime& start,
                                    const TherapistWithDetails& therapist) {
  const int minutes = draggedMinutes(item);
  const QString name = fullName(therapist.therapist);
  if (const std::optional<BlockReason> reason = blockReasonFor(grid.day, &therapist, start, minutes))
    return blockReasonMessage(*reason, name, formatTime(start));
  const DateTime end = start.addSeconds(qint64(minutes) * 60);
  const QList<Appointment> conflicts = conflictingAppointments(grid, item, start, therapist.therapist);
  if (!conflicts.isEmpty())
    return spacingSentence(start, end, conflicts.front(), item.appointment->homeVisit, grid.settings, name);
  // Not filtered by therapist, since the patient may be booked with another one at that time.
  QList<Appointment> rows;
  rows.reserve(grid.appointments.size());
  for (const AppointmentWithDetails& a : grid.appointments) rows.append(a.appointment);
  if (const std::optional<Appointment> other =
          findPatientOverlap(rows, item.appointment->patientId, start, end, item.appointment->id)) {
    // "%1" is the dragged appointment's patient (DropEvaluation::person).
    return QStringLiteral("%1 hat um ") + formatTime(other->start) + QStringLiteral(" bereits einen Termin.");
  }
  return std::nullopt;
}

std::optional<DateTime> nearestFreeStart(const DropGrid& grid, const AppointmentWithDetails& item,
                                         const DateTime& slotStart, const TherapistWithDetails& therapist,
                                         const QList<Appointment>& conflicts, int direction) {
  const qint64 therapistId = therapist.therapist.id.value_or(0);
  const qint64 length = qint64(draggedMinutes(item)) * 60;
  auto isConflict = [&conflicts](const Appointment& b) {
    return std::any_of(conflicts.begin(), conflicts.end(), [&b](const Appointment& c) { return c.id == b.id; });
  };
  // Whole minutes are tried outwards from the slot start, so the first hit is the nearest. With
  // 15-minute slots that is 1 to 15 minutes away.
  for (int k = 1; k <= grid.slotLength; ++k) {
    const DateTime candidate = slotStart.addSeconds(qint64(direction) * k * 60);
    if (!dropSameDay(candidate, slotStart)) return std::nullopt;
    // The swept range covers everything the appointment passes over on its way from the slot start
    // to the candidate. For 30 minutes at 10:00 moved 5 minutes later it is 10:00–10:35. It only
    // grows with k, so a foreign appointment inside it ends the search for good.
    const DateTime sweptStart = direction > 0 ? slotStart : candidate;
    const DateTime sweptEnd = direction > 0 ? candidate.addSeconds(length) : slotStart.addSeconds(length);
    for (const AppointmentWithDetails& other : grid.appointments) {
      const Appointment& b = other.appointment;
      // The conflicts being moved away from may lie in the swept range; dropReasonAt still tests
      // the candidate against them.
      if (!isLiveOther(b, item, therapistId) || isConflict(b)) continue;
      if (b.start.isBefore(sweptEnd) && b.end.isAfter(sweptStart)) return std::nullopt;
    }
    if (!dropReasonAt(grid, item, candidate, therapist)) return candidate;
  }
  return std::nullopt;
}

DropTarget resolveDropTarget(const DropGrid& grid, const AppointmentWithDetails& item, const DateTime& slotStart,
                             const DateTime& exact, const TherapistWithDetails& therapist) {
  auto search = [&]() -> DropTarget {
    const std::optional<QString> sentence = dropReasonAt(grid, item, slotStart, therapist);
    if (!sentence) return {std::nullopt, slotStart};
    if (blockReasonFor(grid.day, &therapist, slotStart, draggedMinutes(item))) return {sentence, slotStart};
    const QList<Appointment> conflicts = conflictingAppointments(grid, item, slotStart, therapist.therapist);
    // Neither availability nor spacing refused, so the patient overlap did, and that is not
    // corrected.
    if (conflicts.isEmpty()) return {sentence, slotStart};
    const std::optional<DateTime> later = nearestFreeStart(grid, item, slotStart, therapist, conflicts, +1);
    const std::optional<DateTime> earlier = nearestFreeStart(grid, item, slotStart, therapist, conflicts, -1);
    if (!later && !earlier) return {sentence, slotStart};
    if (!later) return {std::nullopt, *earlier};
    if (!earlier) return {std::nullopt, *later};
    const qint64 toLater = std::abs(secondsBetween(exact, *later));
    const qint64 toEarlier = std::abs(secondsBetween(exact, *earlier));
    // A tie goes to the later start. With the exact time at 10:07, 09:55 is 12 minutes off and
    // 10:10 only 3, so 10:10 wins.
    return {std::nullopt, toEarlier < toLater ? *earlier : *later};
  };
  const DropTarget searched = search();
  if (!searched.sentence) return searched;
  // Still refused: if the tile's edge has reached the second half of the slot, the next slot start
  // is judged instead. With 15-minute slots, 7 minutes in gives 840 < 900 and stays; 7:30 gives
  // 900 and moves on. That start is returned even if it is refused too, with its own sentence and
  // no further search.
  if (2 * secondsBetween(slotStart, exact) < qint64(grid.slotLength) * 60) return searched;
  const DateTime next = slotStart.addSeconds(qint64(grid.slotLength) * 60);
  if (!dropSameDay(next, slotStart)) return searched;
  return {dropReasonAt(grid, item, next, therapist), next};
}

std::optional<DropEvaluation> evaluateDrop(const DropGrid& grid, const QPointF& tileTopLeft, double anchorX,
                                           const AppointmentWithDetails& item) {
  const std::optional<DateTime> slotStart = dropSlotStartAt(grid, tileTopLeft.y());
  if (!slotStart) return std::nullopt;
  const TherapistWithDetails* therapist = dropTherapistAt(grid, tileTopLeft.x() + anchorX);
  // A grid without columns: the appointment's own therapist, who then has
  // no schedule here and is refused by availability.
  TherapistWithDetails own;
  if (!therapist) {
    if (item.therapist) own.therapist = *item.therapist;
    // Set after the copy, so the appointment's therapist id holds even when the item carries no
    // therapist record.
    own.therapist.id = item.appointment->therapistId;
  }
  const TherapistWithDetails& target = therapist ? *therapist : own;
  const DateTime exact = exactTimeAt(grid, tileTopLeft.y());
  const DropTarget landing = resolveDropTarget(grid, item, *slotStart, exact, target);
  DropEvaluation out;
  out.start = landing.start;
  if (therapist) out.therapist = therapist->therapist;
  out.minutes = draggedMinutes(item);
  out.sentence = landing.sentence;
  // A missing patient gives an empty string rather than none, so shownSentence still replaces the
  // placeholder.
  if (landing.sentence && landing.sentence->contains(QStringLiteral("%1")))
    out.person = item.patient ? patientFullName(*item.patient) : QString();
  out.dragState.blocked = landing.sentence.has_value();
  // Pixels from the tile's exact position to its landing place, negative when it lands earlier.
  // From 10:07 to 10:10 at 2 pixels per minute this is 6. Landing on the plain slot start reports
  // no offset.
  out.dragState.snapOffset = landing.start == *slotStart
                                 ? 0.0
                                 : double(secondsBetween(exact, landing.start)) / 60.0 * grid.pixelsPerMinute;
  return out;
}

}  // namespace tolvane
