/*
 * Collects the ids that left a set, then those that joined it.
 */
#include "data/readmodels/AppointmentInputChanges.h"

namespace tolvane::appointment_build {

QSet<qint64> changedMembers(const QSet<qint64>& before, const QSet<qint64>& after) {
  QSet<qint64> out;
  if (before == after) return out;  // shared sets compare at once
  for (const qint64 id : before)
    if (!after.contains(id)) out.insert(id);
  // From {1, 2} to {2, 3}, the loop above gave 1; this one adds 3.
  for (const qint64 id : after)
    if (!before.contains(id)) out.insert(id);
  return out;
}

}  // namespace tolvane::appointment_build
