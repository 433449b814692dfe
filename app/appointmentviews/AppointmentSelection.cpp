/*
 * Keeps the selected ids in a set and signals `changed()` after each change; `selectOnly` signals
 * even when the ids stay the same.
 */
#include "appointmentviews/AppointmentSelection.h"

namespace tolvane {

void AppointmentSelection::toggle(qint64 id) {
  if (!ids_.remove(id)) ids_.insert(id);
  Q_EMIT changed();
}

void AppointmentSelection::selectOnly(const QList<qint64>& ids) {
  ids_ = QSet<qint64>(ids.begin(), ids.end());
  Q_EMIT changed();
}

void AppointmentSelection::clear() {
  if (ids_.isEmpty()) return;
  ids_.clear();
  Q_EMIT changed();
}

}  // namespace tolvane
