#pragma once
// Whether a therapist can take an appointment at a time on the shown day of
// the slot grid, and if not, why. Existing appointments, breaks and travel
// times are tested afterwards by the slot status; their reasons share the
// type so that one value travels from rule to dialog to sentence.
//
// A reason is a kind plus the text shown. Callers decide by the kind,
// never by the text: a meeting's text is its free-text title, and a
// meeting titled "Urlaub" must stay a meeting.

#include "appointments/ItemAccess.h"
#include "core/DateTime.h"
#include "data/readmodels/PatientReadModels.h"
#include "model/StoredEnums.h"

#include <QList>
#include <QString>
#include <algorithm>
#include <optional>

namespace tolvane {

enum class BlockReasonKind {
  noWorkingHours,      // "Noch keine Arbeitszeiten"
  absence,             // "Urlaub"
  outsideWorkingTime,  // "Keine Arbeitszeit"
  noShift,             // "Keine Schicht"
  holiday,             // "Feiertag"
  meeting,             // the meeting's title, "Meeting" when it has none
  occupied,            // "Belegt"
  breakTime,           // "Pause"
  travel,              // "Fahrzeit"
};

struct BlockReason {
  BlockReasonKind kind = BlockReasonKind::outsideWorkingTime;
  QString text;

  // The reason of a kind with its fixed text (a meeting takes its title).
  static BlockReason of(BlockReasonKind kind);
  static BlockReason meeting(const QString& title);
  bool operator==(const BlockReason&) const = default;
};

// The facts of the shown day that availability reads.
struct SlotDay {
  DateTime date;  // local midnight
  SchedulingMode mode = SchedulingMode::fixed;
  bool isHoliday = false;  // a public holiday of the practice's state
};

// Why `schedule` (none: the therapist is not among the grid's schedules)
// cannot take [start, start + minutes) on the day, or none when it can.
// Checks in order: schedule shown, any working time, absence, roster shift
// or weekly hours (on a holiday only the Sunday hours of that week), then
// the weekly meetings that existed on that day.
std::optional<BlockReason> blockReasonFor(const SlotDay& day, const TherapistWithDetails* schedule,
                                          const DateTime& start, int minutes);

// The schedule of `therapistId` among the grid's schedules, or null.
template <class List>
const TherapistWithDetails* scheduleOf(const List& schedules, qint64 therapistId) {
  for (const auto& element : schedules) {
    const TherapistWithDetails& schedule = itemOf(element);
    if (schedule.therapist.id == therapistId) return &schedule;
  }
  return nullptr;
}

template <class List>
std::optional<BlockReason> blockReasonFor(const SlotDay& day, const List& schedules, qint64 therapistId,
                                          const DateTime& start, int minutes) {
  return blockReasonFor(day, scheduleOf(schedules, therapistId), start, minutes);
}

// The grid's schedules by therapist id ascending (a missing id as 0); the
// grid's column order.
template <class List>
List orderedSchedules(List schedules) {
  std::stable_sort(schedules.begin(), schedules.end(), [](const auto& a, const auto& b) {
    return itemOf(a).therapist.id.value_or(0) < itemOf(b).therapist.id.value_or(0);
  });
  return schedules;
}

// The sentence shown for a reason; `name` is the therapist's full name and
// `timeText` the start as "HH:mm". Reasons of the slot status have no
// sentence of their own and give their text.
QString blockReasonMessage(const BlockReason& reason, const QString& name, const QString& timeText);

}  // namespace tolvane
