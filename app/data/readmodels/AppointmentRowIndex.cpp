#include "data/readmodels/AppointmentRowIndex.h"

#include <algorithm>

namespace tolvane::appointment_build {

RowKeys keysOf(const Appointment& a) {
  return RowKeys{a.id.value_or(0), a.patientId, a.therapistId, a.prescriptionId, a.roomId, a.blocker};
}

void RowsByKey::clear() {
  keys_.clear();
  starts_.clear();
  rows_.clear();
}

void RowsByKey::build(const std::vector<std::optional<qint64>>& keys) {
  clear();
  std::vector<std::pair<qint64, quint32>> pairs;
  pairs.reserve(keys.size());
  for (std::size_t j = 0; j < keys.size(); ++j)
    if (keys[j]) pairs.emplace_back(*keys[j], quint32(j));
  std::sort(pairs.begin(), pairs.end());
  rows_.reserve(pairs.size());
  for (const auto& [key, row] : pairs) {
    if (keys_.empty() || keys_.back() != key) {
      keys_.push_back(key);
      starts_.push_back(quint32(rows_.size()));
    }
    rows_.push_back(row);
  }
  starts_.push_back(quint32(rows_.size()));
  keys_.shrink_to_fit();
  starts_.shrink_to_fit();
}

void RowsByKey::insert(qint64 key, qsizetype row) {
  if (starts_.empty()) starts_.push_back(0);
  const auto at = std::lower_bound(keys_.begin(), keys_.end(), key);
  const std::size_t k = std::size_t(at - keys_.begin());
  if (at == keys_.end() || *at != key) {
    keys_.insert(at, key);
    // An empty run where the next key's rows begin.
    starts_.insert(starts_.begin() + std::ptrdiff_t(k), starts_[k]);
  }
  const auto first = rows_.begin() + starts_[k];
  const auto last = rows_.begin() + starts_[k + 1];
  rows_.insert(std::upper_bound(first, last, quint32(row)), quint32(row));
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

void sortUnique(std::vector<qsizetype>& rows) {
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
}

}  // namespace tolvane::appointment_build
