/*
 * Finds the rows that belong to a set of ids by binary search in sorted arrays. RowsByKey serves
 * keys that several rows can share and can be edited row by row, while RowsById holds one row per
 * id. The lookups append to a common vector in no particular order, so sortUnique has to follow
 * before the rows are walked in list order. After RowsById::moved the ids are current but the row
 * numbers are gone until the next build.
 */
#include "data/readmodels/AppointmentRowIndex.h"

#include <algorithm>
#include <iterator>

namespace tolvane::appointment_build {

// A row without an id gets the id 0 here.
RowKeys keysOf(const Appointment& a) {
  return RowKeys{a.id.value_or(0), a.patientId, a.therapistId, a.prescriptionId, a.roomId, a.blocker};
}

void RowsByKey::clear() {
  keys_.clear();
  starts_.clear();
  rows_.clear();
}

// Keys 7, none, 5, 7 give keys_ 5, 7, starts_ 0, 1, 3 and rows_ 2, 0, 3: the rows of keys_[k] run
// from starts_[k] up to starts_[k + 1].
void RowsByKey::build(const std::vector<std::optional<qint64>>& keys) {
  clear();
  std::vector<std::pair<qint64, quint32>> pairs;
  pairs.reserve(keys.size());
  for (std::size_t j = 0; j < keys.size(); ++j)
    if (keys[j]) pairs.emplace_back(*keys[j], quint32(j));
  // Pairs sort by key, then by row, so the rows of one key ascend; insert and erase search within
  // a run and depend on that.
  std::sort(pairs.begin(), pairs.end());
  rows_.reserve(pairs.size());
  for (const auto& [key, row] : pairs) {
    if (keys_.empty() || keys_.back() != key) {
      keys_.push_back(key);
      starts_.push_back(quint32(rows_.size()));
    }
    rows_.push_back(row);
  }
  // The closing entry gives the last key an end too.
  starts_.push_back(quint32(rows_.size()));
  keys_.shrink_to_fit();
  starts_.shrink_to_fit();
}

void RowsByKey::insert(qint64 key, qsizetype row) {
  if (starts_.empty()) starts_.push_back(0);
  const auto at = std::lower_bound(keys_.begin(), keys_.end(), key);
  // Kept as a number, since inserting into keys_ invalidates the iterator.
  const std::size_t k = std::size_t(at - keys_.begin());
  if (at == keys_.end() || *at != key) {
    keys_.insert(at, key);
    // An empty run where the next key's rows begin.
    starts_.insert(starts_.begin() + std::ptrdiff_t(k), starts_[k]);
  }
  const auto first = rows_.begin() + starts_[k];
  const auto last = rows_.begin() + starts_[k + 1];
  rows_.insert(std::upper_bound(first, last, quint32(row)), quint32(row));
  // The later runs begin one further on. Adding row 1 under key 6 to the example in build gives
  // starts_ 0, 1, 2, 4 and rows_ 2, 1, 0, 3.
  for (std::size_t i = k + 1; i < starts_.size(); ++i) ++starts_[i];
}

void RowsByKey::erase(qint64 key, qsizetype row) {
  const auto at = std::lower_bound(keys_.begin(), keys_.end(), key);
  if (at == keys_.end() || *at != key) return;
  const std::size_t k = std::size_t(at - keys_.begin());
  const auto first = rows_.begin() + starts_[k];
  const auto last = rows_.begin() + starts_[k + 1];
  const auto it = std::lower_bound(first, last, quint32(row));
  if (it == last || *it != quint32(row)) return;
  rows_.erase(it);
  for (std::size_t i = k + 1; i < starts_.size(); ++i) --starts_[i];
  // A key without rows is dropped along with its start. Both bounds of the run are equal by now,
  // so the neighbouring runs keep theirs.
  if (starts_[k] == starts_[k + 1]) {
    keys_.erase(at);
    starts_.erase(starts_.begin() + std::ptrdiff_t(k));
  }
}

void RowsByKey::rowsOf(const QSet<qint64>& keys, std::vector<qsizetype>& out) const {
  for (const qint64 key : keys) {
    const auto at = std::lower_bound(keys_.begin(), keys_.end(), key);
    if (at == keys_.end() || *at != key) continue;
    const std::size_t k = std::size_t(at - keys_.begin());
    out.insert(out.end(), rows_.begin() + starts_[k], rows_.begin() + starts_[k + 1]);
  }
}

// Returns false when a row has no id or an id repeats, but still fills the lookup with the rest:
// ids 4, none, 4 leave id 4 at row 0.
bool RowsById::build(const SharedList<Appointment>& rows) {
  std::vector<std::pair<qint64, quint32>> pairs;
  pairs.reserve(std::size_t(rows.size()));
  bool usable = true;
  quint32 j = 0;
  for (const Shared<Appointment>& row : rows) {
    if (row->id) {
      pairs.emplace_back(*row->id, j);
    } else {
      usable = false;
    }
    ++j;
  }
  std::sort(pairs.begin(), pairs.end());
  ids_.clear();
  rows_.clear();
  ids_.reserve(pairs.size());
  rows_.reserve(pairs.size());
  for (const auto& [id, row] : pairs) {
    if (!ids_.empty() && ids_.back() == id) {
      // A repeated id: the first of its rows answers, as a run of rows did.
      usable = false;
      continue;
    }
    ids_.push_back(id);
    rows_.push_back(row);
  }
  return usable;
}

// Expects ids in joined that are not held yet, which matchMoved checks, so the merged ids stay
// unique.
void RowsById::moved(std::vector<qint64> left, std::vector<qint64> joined) {
  if (left.empty() && joined.empty()) return;
  std::sort(left.begin(), left.end());
  std::sort(joined.begin(), joined.end());
  std::vector<qint64> kept;
  kept.reserve(ids_.size() - std::min(ids_.size(), left.size()));
  // Both ranges have to be sorted for this, hence the sort of left above.
  std::set_difference(ids_.begin(), ids_.end(), left.begin(), left.end(), std::back_inserter(kept));
  ids_.clear();
  ids_.reserve(kept.size() + joined.size());
  std::merge(kept.begin(), kept.end(), joined.begin(), joined.end(), std::back_inserter(ids_));
  rows_.clear();
}

void RowsById::rowsOf(const QSet<qint64>& ids, std::vector<qsizetype>& out) const {
  for (const qint64 id : ids) {
    const auto at = std::lower_bound(ids_.begin(), ids_.end(), id);
    if (at != ids_.end() && *at == id) out.push_back(qsizetype(rows_[std::size_t(at - ids_.begin())]));
  }
}

// unique only drops equal neighbours, so the sort has to come first.
void sortUnique(std::vector<qsizetype>& rows) {
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
}

}  // namespace tolvane::appointment_build
