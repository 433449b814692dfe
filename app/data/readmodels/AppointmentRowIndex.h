#pragma once
// The appointment rows of the last build by the keys a change reaches them
// through, and a filter of ids asked once per row. Used by
// AppointmentDetailsBuilder only.

#include "core/SharedItems.h"
#include "model/Appointment.h"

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

// The row numbers of each key, as one sorted array of the keys, where each
// key's rows start, and the rows key after key: a hash of a vector per key
// (and one of the ids) was 12 MB for the calendar's 200,000 rows, these
// arrays are 5 MB. A key's rows stay sorted.
class RowsByKey {
 public:
  void clear();
  // The rows of one build: `keys[j]` is the key of row `j`, nothing for a
  // row without one.
  void build(const std::vector<std::optional<qint64>>& keys);
  void insert(qint64 key, qsizetype row);
  void erase(qint64 key, qsizetype row);
  // The rows of the keys in `keys`, appended to `out`.
  void rowsOf(const QSet<qint64>& keys, std::vector<qsizetype>& out) const;

 private:
  std::vector<qint64> keys_;      // sorted, each once
  std::vector<quint32> starts_;   // keys_.size() + 1: where each key's rows begin in rows_
  std::vector<quint32> rows_;
};

// The ids of the rows, sorted, and each id's row while the rows stay in
// their places. The ids are the builder's check that every row has one of
// its own: they stay current while rows move (a set of them beside the
// index was 2.8 MB for the calendar's 200,000 rows, the id's row and the
// run of rows of each id 2.4 MB more).
class RowsById {
 public:
  // False when a row has no id or the id of another row.
  bool build(const SharedList<Appointment>& rows);
  bool contains(qint64 id) const { return std::binary_search(ids_.begin(), ids_.end(), id); }
  // The rows have moved: the ids of the rows that left and of the new rows.
  // The rows of the ids are out of date until the next build.
  void moved(std::vector<qint64> left, std::vector<qint64> joined);
  // The rows of the ids in `ids`, appended to `out` (rows in place only).
  void rowsOf(const QSet<qint64>& ids, std::vector<qsizetype>& out) const;

 private:
  std::vector<qint64> ids_;     // sorted, each once
  std::vector<quint32> rows_;  // the row of each of `ids_`
};

// Rows by appointment id, by patient and by prescription.
struct RowIndex {
  bool valid = false;
  RowsById byId;
  RowsByKey byPatient;
  RowsByKey byPrescription;

  // False when a row has no id or the id of another row.
  bool build(const SharedList<Appointment>& rows) {
    std::vector<std::optional<qint64>> patients, prescriptions;
    patients.reserve(std::size_t(rows.size()));
    prescriptions.reserve(std::size_t(rows.size()));
    for (qsizetype j = 0; j < rows.size(); ++j) {
      const RowKeys k = keysOf(*rows[j]);
      patients.push_back(k.patientId);
      prescriptions.push_back(k.prescriptionId);
    }
    const bool idsUsable = byId.build(rows);
    byPatient.build(patients);
    byPrescription.build(prescriptions);
    valid = true;
    return idsUsable;
  }
  // Row `j` now has the keys `after` instead of `before` (same id).
  void rekey(qsizetype j, const RowKeys& before, const RowKeys& after) {
    auto move = [j](RowsByKey& index, const std::optional<qint64>& from, const std::optional<qint64>& to) {
      if (from == to) return;
      if (from) index.erase(*from, j);
      if (to) index.insert(*to, j);
    };
    move(byPatient, before.patientId, after.patientId);
    move(byPrescription, before.prescriptionId, after.prescriptionId);
  }
  // The rows of the ids in `keys`, appended to `out`.
  template <class Index>
  static void rowsOf(const Index& index, const QSet<qint64>& keys, std::vector<qsizetype>& out) {
    index.rowsOf(keys, out);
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
