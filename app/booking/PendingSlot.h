#pragma once
// The slot a user clicked in the calendar, kept for the process while the
// new-patient wizard opened from it completes the patient, so that the
// booking or the appointment finder that follows takes its length and the
// home-visit choice over. One record; every take empties it, whether or not
// the start matched. Starts compare as instants. Not persisted.
//
// UI thread only.

#include "core/DateTime.h"

#include <optional>
#include <utility>

namespace tolvane {

struct PendingSlotRecord {
  std::optional<DateTime> start;
  std::optional<int> minutes;
  bool homeVisit = false;
  bool operator==(const PendingSlotRecord&) const = default;
};

// Stores the slot when it has a start and a length of at least one minute
// or the home-visit flag; otherwise empties the record.
void rememberPendingSlot(std::optional<int> minutes, std::optional<DateTime> start, bool homeVisit = false);

// The stored minutes when the stored start is the given one; empties the
// record in every case.
std::optional<int> takePendingSlotMinutes(const std::optional<DateTime>& start);
inline std::optional<int> takePendingSlotDuration(const std::optional<DateTime>& start) {
  return takePendingSlotMinutes(start);
}

// (home visit, minutes) for the given start; (false, none) for another
// start. Empties the record.
std::pair<bool, std::optional<int>> takePendingSlot(const DateTime& start);

// The record as it stands, for tests and diagnostics.
PendingSlotRecord peekPendingSlot();

}  // namespace tolvane
