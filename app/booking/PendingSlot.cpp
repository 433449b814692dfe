/*
 * Keeps one process-wide slot record that is written by remembering, emptied by taking and left
 * alone by peeking.
 */
#include "booking/PendingSlot.h"

namespace tolvane {

namespace {

PendingSlotRecord& record() {
  static PendingSlotRecord slot;
  return slot;
}

bool sameStart(const std::optional<DateTime>& stored, const std::optional<DateTime>& given) {
  return stored && given && stored->isAtSameMomentAs(*given);
}

}  // namespace

void rememberPendingSlot(std::optional<int> minutes, std::optional<DateTime> start, bool homeVisit) {
  // With 0 minutes and a home visit the slot is stored without a length; with 0 minutes alone the
  // record is emptied.
  const bool lengthCounts = minutes && *minutes >= 1;
  if (!start || (!lengthCounts && !homeVisit)) {
    record() = PendingSlotRecord{};
    return;
  }
  record() = PendingSlotRecord{start, lengthCounts ? minutes : std::nullopt, homeVisit};
}

std::optional<int> takePendingSlotMinutes(const std::optional<DateTime>& start) {
  // Emptied before the comparison, so a slot for another start cannot linger.
  const PendingSlotRecord stored = std::exchange(record(), PendingSlotRecord{});
  if (stored.minutes && sameStart(stored.start, start)) return stored.minutes;
  return std::nullopt;
}

std::pair<bool, std::optional<int>> takePendingSlot(const DateTime& start) {
  // Read before takePendingSlotMinutes, which empties the record and the flag with it.
  const bool matches = sameStart(record().start, start);
  const bool homeVisit = matches && record().homeVisit;
  return {homeVisit, takePendingSlotMinutes(start)};
}

PendingSlotRecord peekPendingSlot() { return record(); }

}  // namespace tolvane
