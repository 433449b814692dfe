/*
 * Works out how far apart appointments must stay and whether a time is free. The office's settings
 * become a SlotSettings, from which an appointment's padded start and end are built.
 * spacingConflict compares two such padded ranges; spacingConflictText runs it over a list and
 * picks the wording of the first hit. findPatientOverlap and isTherapistFreeAt stand apart from
 * the spacing and compare the bare times. Results depend on the arguments alone; the one shared
 * object is the constant status set.
 */
#include "appointments/SpacingRules.h"

#include "model/HomeVisitSettings.h"

#include "appointments/TimeFormats.h"
#include "data/client/BackendErrors.h"
#include "model/DomainRules.h"

#include <algorithm>

namespace tolvane {

namespace {

DateTime plusMinutes(const DateTime& time, qint64 minutes) { return time.addSeconds(minutes * 60); }

// 00:00 of the time's own day plus `minutes` on the wall clock (so a grid
// line stays on its clock time across a change of daylight saving time).
DateTime wallClockMinutesOfDay(const DateTime& time, qint64 minutes) {
  // The minutes go in unsplit, so values past 59 have to carry into the hours and 1440 into the
  // next day.
  return time.isUtc() ? DateTime::utc(time.year(), time.month(), time.day(), 0, int(minutes))
                      : DateTime::local(time.year(), time.month(), time.day(), 0, int(minutes));
}

enum class GridRounding { up, down };

// With a 45-minute grid, 10:20 is second 37200, and 37200 / 2700 gives 13 full lines: down is 13 ×
// 45 = 585 minutes (09:45), up is 14 × 45 = 630 (10:30).
DateTime toGridLine(const DateTime& time, int gridMinutes, GridRounding rounding) {
  if (gridMinutes <= 0) return time;
  const qint64 secondOfDay = qint64(time.hour()) * 3600 + time.minute() * 60 + time.second();
  const qint64 gridSeconds = qint64(gridMinutes) * 60;
  if (secondOfDay % gridSeconds == 0) return time;
  const qint64 lines = secondOfDay / gridSeconds + (rounding == GridRounding::up ? 1 : 0);
  return wallClockMinutesOfDay(time, lines * gridMinutes);
}

bool overlapsRange(const DateTime& start, const DateTime& end, const std::optional<TimeRange>& range) {
  return range && rangesOverlap(start, end, range->start, range->end);
}

}  // namespace

SlotSettings SlotSettings::fromOffice(const Office* office) {
  if (!office) return {};
  SlotSettings settings;
  if (office->appointmentGapEnabled) {
    // A missing length and one of 0 or less both end at 60, so an enabled gap never yields a grid
    // of 0, which would mean no break.
    const qint64 slot = office->slotLength.value_or(60);
    settings.breakGridMinutes = slot > 0 ? int(slot) : 60;
  }
  if (HomeVisitSettings::enabled(*office)) {
    settings.travelMinutes = int(std::max<qint64>(office->homeVisitTravelMinutes.value_or(0), 0));
  }
  return settings;
}

bool rangesOverlap(const DateTime& aStart, const DateTime& aEnd, const DateTime& bStart, const DateTime& bEnd) {
  return aStart.isBefore(bEnd) && bStart.isBefore(aEnd);
}

bool needsTravelBuffer(const Appointment& appointment) {
  return !appointment.deleted && !appointment.blocker && !isCanceledStatus(appointment);
}

int travelBufferFor(const Appointment& appointment, const SlotSettings& settings) {
  return settings.travelMinutes >= 1 && appointment.homeVisit && needsTravelBuffer(appointment)
             ? settings.travelMinutes
             : 0;
}

TravelRanges travelRangesOf(const Appointment& appointment, const SlotSettings& settings) {
  const int buffer = travelBufferFor(appointment, settings);
  if (buffer == 0) return {};
  return {TimeRange{plusMinutes(appointment.start, -buffer), appointment.start},
          TimeRange{appointment.end, plusMinutes(appointment.end, buffer)}};
}

DateTime ceilToGridLine(const DateTime& time, int gridMinutes) {
  return toGridLine(time, gridMinutes, GridRounding::up);
}

DateTime floorToGridLine(const DateTime& time, int gridMinutes) {
  return toGridLine(time, gridMinutes, GridRounding::down);
}

DateTime paddedStartOf(const Appointment& appointment, const SlotSettings& settings) {
  return plusMinutes(appointment.start, -travelBufferFor(appointment, settings));
}

// Travel is added before the rounding, so the break runs from the end of the journey: with 15
// minutes of travel and a 30-minute grid, an end at 10:10 becomes 10:25 and then 10:30, while
// 10:20 becomes 10:35 and then 11:00. An end already on a line gains no break.
DateTime paddedEndOf(const Appointment& appointment, const SlotSettings& settings) {
  const DateTime end = plusMinutes(appointment.end, travelBufferFor(appointment, settings));
  if (settings.breakGridMinutes > 0 && needsTravelBuffer(appointment)) {
    return ceilToGridLine(end, settings.breakGridMinutes);
  }
  return end;
}

// Each side brings its own padding, so two home visits need the travel time twice: with 15 minutes
// and no grid, a visit ending at 10:00 is padded to 10:15 and a new one at 10:20 back to 10:05,
// which conflicts.
bool spacingConflict(const DateTime& start, const DateTime& end, const Appointment& existing, bool newIsHomeVisit,
                     const SlotSettings& settings, bool withGridBreak) {
  const int buffer = withGridBreak && newIsHomeVisit && settings.travelMinutes > 0 ? settings.travelMinutes : 0;
  const DateTime paddedStart = plusMinutes(start, -buffer);
  DateTime paddedEnd = plusMinutes(end, buffer);
  // The new appointment's break depends on the existing one: ahead of a free slot or a cancelled
  // appointment no break is due.
  if (withGridBreak && settings.breakGridMinutes > 0 && needsTravelBuffer(existing)) {
    paddedEnd = ceilToGridLine(paddedEnd, settings.breakGridMinutes);
  }
  return paddedStart.isBefore(paddedEndOf(existing, settings)) &&
         paddedStartOf(existing, settings).isBefore(paddedEnd);
}

std::optional<QString> spacingConflictText(const DateTime& start, const DateTime& end, bool newIsHomeVisit,
                                           const SlotSettings& settings, const Therapist* therapist,
                                           const QList<Appointment>& appointments, AppointmentType newType) {
  if (settings.breakGridMinutes == 0 && settings.travelMinutes == 0) return std::nullopt;
  const bool sportTherapist = therapist && isSportTherapist(*therapist);
  const bool onlySportTherapist = sportTherapist && isOnlySportTherapist(*therapist);
  for (const Appointment& existing : appointments) {
    // Without this skip a new home visit's travel time would still collide with free slots and
    // cancelled appointments, because spacingConflict adds that travel whatever the existing one
    // is.
    if (existing.deleted || existing.blocker || isCanceledStatus(existing)) continue;
    // With sport therapy as the only role nothing needs spacing; with further roles only a pair of
    // two sport therapies is exempt.
    if (sportTherapist) {
      if (onlySportTherapist) continue;
      if (newType == AppointmentType::sporttherapie &&
          appointmentTypeFromStored(existing.type) == AppointmentType::sporttherapie) {
        continue;
      }
    }
    if (rangesOverlap(start, end, existing.start, existing.end)) continue;
    if (!spacingConflict(start, end, existing, newIsHomeVisit, settings)) continue;
    const QString range = formatTime(existing.start) + QStringLiteral("–") + formatTime(existing.end);
    const TravelRanges travel = travelRangesOf(existing, settings);
    // Travel is the reason shown if the new visit brings its own or the bare time cuts into the
    // existing one's journey; otherwise it is the break. After a home visit ending at 10:10, with
    // 15 minutes of travel and a 30-minute grid, an ordinary appointment at 10:20 gets the travel
    // text and one at 10:26 the break text.
    if ((newIsHomeVisit && settings.travelMinutes > 0) || overlapsRange(start, end, travel.before) ||
        overlapsRange(start, end, travel.after)) {
      return QStringLiteral("Vor und nach jedem Hausbesuch sind %1 Minuten Fahrzeit eingeplant — %2 ist zu nah.")
          .arg(settings.travelMinutes)
          .arg(range);
    }
    return QStringLiteral("Nach jedem Termin bleibt bis zur nächsten Rasterlinie eine Pause frei — %1 ist zu nah.")
        .arg(range);
  }
  return std::nullopt;
}

const QSet<QString>& activeAppointmentStatuses() {
  static const QSet<QString> statuses{QStringLiteral("planned"), QStringLiteral("requested")};
  return statuses;
}

std::optional<Appointment> findPatientOverlap(const QList<Appointment>& appointments, qint64 patientId,
                                              const DateTime& start, const DateTime& end,
                                              std::optional<qint64> ignoreId) {
  if (patientId <= 0) return std::nullopt;
  for (const Appointment& appointment : appointments) {
    // Lets an appointment that is being moved ignore its own old time.
    if (ignoreId && appointment.id == ignoreId) continue;
    if (appointment.patientId != patientId || appointment.deleted) continue;
    if (!activeAppointmentStatuses().contains(appointment.status)) continue;
    if (rangesOverlap(start, end, appointment.start, appointment.end)) return appointment;
  }
  return std::nullopt;
}

std::optional<QString> mapOverlapError(const std::exception& error) {
  const auto* refusal = dynamic_cast<const PostgrestException*>(&error);
  if (!refusal) return std::nullopt;
  const QString message = refusal->message().toLower();
  if (!message.contains(QStringLiteral("overlapping"))) return std::nullopt;
  if (message.contains(QStringLiteral("for patient"))) {
    return QStringLiteral("Der Patient hat zu dieser Zeit bereits einen Termin — auch bei einem anderen Therapeuten.");
  }
  return QStringLiteral("Der Zielzeitpunkt überschneidet sich mit einem anderen Termin dieses Therapeuten.");
}

bool isTherapistFreeAt(const TherapistWithDetails& schedule, const DateTime& start, const DateTime& end,
                       const QList<Appointment>& appointments, SchedulingMode mode) {
  if (!windowsContainRange(start, end, workingWindowsOn(schedule, start, mode))) return false;
  if (isAbsentDuring(schedule, start, end)) return false;
  const int a = minuteOfDay(start);
  const int z = endMinuteFrom(start, end);
  // The same half-open test as rangesOverlap, in minutes of the start's day: a meeting from 12:00
  // (720) leaves 11:30 to 12:00 (690 to 720) free.
  for (const MinuteRange& meeting : meetingWindowsOn(schedule, start)) {
    if (meeting.start < z && a < meeting.end) return false;
  }
  const std::optional<qint64> therapistId = schedule.therapist.id;
  for (const Appointment& appointment : appointments) {
    if (!therapistId || appointment.therapistId != *therapistId) continue;
    if (appointment.deleted || isCanceledStatus(appointment)) continue;
    if (rangesOverlap(start, end, appointment.start, appointment.end)) return false;
  }
  return true;
}

}  // namespace tolvane
