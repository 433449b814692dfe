#include "data/readmodels/AppointmentRowIndex.h"

#include <algorithm>

namespace tolvane::appointment_build {

RowKeys keysOf(const Appointment& a) {
  return RowKeys{a.id.value_or(0), a.patientId, a.therapistId, a.prescriptionId, a.roomId, a.blocker};
}

void sortUnique(std::vector<qsizetype>& rows) {
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
}

}  // namespace tolvane::appointment_build
