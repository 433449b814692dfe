#pragma once
// Overlaps and spacing between appointments: the break up to the next line
// of the practice's appointment grid, travel time around home visits, the
// patient double-booking test, the free-time test of the absence handover,
// and the German texts for the backend's overlap refusal. The backend has
// the last word on overlaps; these tests explain a refusal before it comes.
//
// Ranges are half-open [start, end): touching ranges do not overlap.

#include "appointments/TherapistSchedule.h"
#include "core/DateTime.h"
#include "model/Appointment.h"
#include "model/Office.h"
#include "model/RecordEquality.h"
#include "model/StoredEnums.h"

#include <QList>
#include <QSet>
#include <QString>
#include <exception>
#include <optional>

namespace tolvane {

struct SlotSettings {
  // The grid whose next line an appointment's break runs to; 0: no break.
  int breakGridMinutes = 0;
  // Minutes kept free before and after each home visit; 0: none.
  int travelMinutes = 0;

  // The grid only with the practice's gap switched on (its slot length, 60
  // when none or not above 0); travel only with home visits switched on
  // (negative minutes as 0). Both 0 without a practice.
  static SlotSettings fromOffice(const Office* office);
  bool operator==(const SlotSettings&) const = default;
  std::size_t hash() const {
    return records::combineHash(records::hashInteger(breakGridMinutes), records::hashInteger(travelMinutes));
  }
};

struct TimeRange {
  DateTime start;
  DateTime end;
  bool operator==(const TimeRange&) const = default;
};

// Both ranges start before the other ends.
bool rangesOverlap(const DateTime& aStart, const DateTime& aEnd, const DateTime& bStart, const DateTime& bEnd);

// Only live appointments that are neither free slots nor cancelled get
// travel time and the break.
bool needsTravelBuffer(const Appointment& appointment);
int travelBufferFor(const Appointment& appointment, const SlotSettings& settings);

struct TravelRanges {
  std::optional<TimeRange> before;
  std::optional<TimeRange> after;
};
// [start − buffer, start] and [end, end + buffer]; both none without a buffer.
TravelRanges travelRangesOf(const Appointment& appointment, const SlotSettings& settings);

// The next (previous) grid line, counted in whole minutes from 00:00 of the
// time's day; a time on a line, to the second, stays as it is. Grid minutes
// of 0 or less leave every time unchanged. The line after the last one of
// the day is 00:00 of the next day.
DateTime ceilToGridLine(const DateTime& time, int gridMinutes);
DateTime floorToGridLine(const DateTime& time, int gridMinutes);

DateTime paddedStartOf(const Appointment& appointment, const SlotSettings& settings);
DateTime paddedEndOf(const Appointment& appointment, const SlotSettings& settings);

// Whether a new appointment [start, end) comes too close to `existing`.
// Without the grid break the new one gets neither its own travel time nor
// its break (the existing one keeps both): free slots, and telling an
// overlap-free time that only spacing blocks.
bool spacingConflict(const DateTime& start, const DateTime& end, const Appointment& existing, bool newIsHomeVisit,
                     const SlotSettings& settings, bool withGridBreak = true);

// The refusal a booking shows when the new appointment is too close to one
// of the therapist's appointments, or none. Direct overlaps are left to the
// backend; free slots never count; sport therapy needs no spacing.
std::optional<QString> spacingConflictText(const DateTime& start, const DateTime& end, bool newIsHomeVisit,
                                           const SlotSettings& settings, const Therapist* therapist,
                                           const QList<Appointment>& appointments, AppointmentType newType);

// The statuses in which an appointment holds its patient: "planned" and
// "requested".
const QSet<QString>& activeAppointmentStatuses();

// The first live planned or requested appointment of the patient (any
// therapist) overlapping [start, end), other than `ignoreId`. None for a
// patient id of 0 or less.
std::optional<Appointment> findPatientOverlap(const QList<Appointment>& appointments, qint64 patientId,
                                              const DateTime& start, const DateTime& end,
                                              std::optional<qint64> ignoreId = std::nullopt);

// The German text for the backend's overlap refusal of a table request;
// none for any other error, so that the caller shows its own text.
std::optional<QString> mapOverlapError(const std::exception& error);

// Whether the therapist could take [start, end): inside a working window
// of the day, not absent, no meeting of the weekday overlapping, and none
// of the therapist's live, not cancelled appointments (free slots,
// requested and completed ones included) overlapping. Holidays are not
// looked at.
bool isTherapistFreeAt(const TherapistWithDetails& schedule, const DateTime& start, const DateTime& end,
                       const QList<Appointment>& appointments, SchedulingMode mode);

}  // namespace tolvane
