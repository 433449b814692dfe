#pragma once
// The appointment rows of the last build by the keys a change reaches them
// through, and a filter of ids asked once per row. Used by
// AppointmentDetailsBuilder only.

#include "core/SharedItems.h"
#include "model/Appointment.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

namespace tolvane::appointment_build {

// The keys of one appointment row that decide which changes reach its item,
// read from the row whenever they are asked for: a copy of them per row
// beside the rows the state holds anyway was 13 MB for the calendar's
// 200,000 rows.
struct RowKeys {
  qint64 id = 0;
  qint64 patientId = 0;
  qint64 therapistId = 0;
  std::optional<qint64> prescriptionId;
  std::optional<qint64> roomId;
  bool blocker = false;
};

RowKeys keysOf(const Appointment& a);

// Rows by appointment id, by patient and by prescription.
struct RowIndex {
  bool valid = false;
  QHash<qint64, qsizetype> byId;
  QHash<qint64, std::vector<qsizetype>> byPatient;
  QHash<qint64, std::vector<qsizetype>> byPrescription;

  void build(const SharedList<Appointment>& rows) {
    byId.clear();
    byPatient.clear();
    byPrescription.clear();
    byId.reserve(rows.size());
    for (qsizetype j = 0; j < rows.size(); ++j) {
      const RowKeys k = keysOf(*rows[j]);
      byId.insert(k.id, qsizetype(j));
      byPatient[k.patientId].push_back(qsizetype(j));
      if (k.prescriptionId) byPrescription[*k.prescriptionId].push_back(qsizetype(j));
    }
    valid = true;
  }
  // Row `j` now has the keys `after` instead of `before` (same id).
  void rekey(qsizetype j, const RowKeys& before, const RowKeys& after) {
    auto move = [j](QHash<qint64, std::vector<qsizetype>>& index, const std::optional<qint64>& from,
                    const std::optional<qint64>& to) {
      if (from == to) return;
      if (from) {
        const auto it = index.find(*from);
        if (it != index.end()) {
          std::erase(it.value(), j);
          if (it.value().empty()) index.erase(it);
        }
      }
      if (to) index[*to].push_back(j);
    };
    move(byPatient, before.patientId, after.patientId);
    move(byPrescription, before.prescriptionId, after.prescriptionId);
  }
  // The rows of the ids in `keys`, appended to `out`.
  static void rowsOf(const QHash<qint64, std::vector<qsizetype>>& index, const QSet<qint64>& keys,
                     std::vector<qsizetype>& out) {
    for (const qint64 key : keys)
      if (const auto it = index.constFind(key); it != index.cend()) out.insert(out.end(), it->begin(), it->end());
  }
};

// Sorted and without repeats.
void sortUnique(std::vector<qsizetype>& rows);

// A set of ids asked once per row: most asks are answered by its range.
class IdFilter {
 public:
  explicit IdFilter(const QSet<qint64>& ids) : ids_(&ids) {
    for (const qint64 id : ids) {
      min_ = std::min(min_, id);
      max_ = std::max(max_, id);
    }
  }
  bool contains(qint64 id) const { return id >= min_ && id <= max_ && ids_->contains(id); }
  bool contains(const std::optional<qint64>& id) const { return id && contains(*id); }

 private:
  const QSet<qint64>* ids_;
  qint64 min_ = std::numeric_limits<qint64>::max();
  qint64 max_ = std::numeric_limits<qint64>::min();
};

}  // namespace tolvane::appointment_build
