#include "data/repositories/OwnWriteTracker.h"

namespace tolvane {

std::optional<qint64> backendRowId(const Json& row) {
  if (!row.is_object()) return std::nullopt;
  const auto it = row.find("id");
  if (it == row.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<qint64>();
}

std::optional<DateTime> backendRowTime(const Json& row) {
  if (!row.is_object()) return std::nullopt;
  const auto it = row.find("updated_at");
  if (it == row.end() || !it->is_string()) return std::nullopt;
  const std::optional<DateTime> t = DateTime::tryParse(fromStd(it->get<std::string>()));
  if (!t) return std::nullopt;
  return t->toUtc();
}

// ---- OwnWriteTracker ---------------------------------------------------------

void OwnWriteTracker::remember(const QString& table, const Json& row) {
  const auto id = backendRowId(row);
  const auto time = backendRowTime(row);
  if (!id || !time) return;
  Entries& e = tables_[table];
  if (!e.times.contains(*id)) e.order.append(*id);
  e.times.insert(*id, *time);
  if (e.order.size() > limit_) e.times.remove(e.order.takeFirst());
}

bool OwnWriteTracker::isEcho(const QString& table, const Json& row) {
  const auto tableIt = tables_.find(table);
  if (tableIt == tables_.end()) return false;
  const auto id = backendRowId(row);
  const auto time = backendRowTime(row);
  if (!id || !time) return false;
  Entries& e = *tableIt;
  const auto it = e.times.constFind(*id);
  if (it == e.times.constEnd()) return false;
  const DateTime remembered = *it;
  if (time->isAfter(remembered)) return false;
  e.times.remove(*id);
  e.order.removeOne(*id);
  return time->isAtSameMomentAs(remembered);
}

int OwnWriteTracker::size(const QString& table) const {
  const auto it = tables_.constFind(table);
  return it == tables_.constEnd() ? 0 : int(it->times.size());
}

bool OwnWriteTracker::remembers(const QString& table, qint64 id) const {
  const auto it = tables_.constFind(table);
  return it != tables_.constEnd() && it->times.contains(id);
}

// ---- ChangeStampTracker ------------------------------------------------------

void ChangeStampTracker::beginLoad(const QString& table) { loads_[table] = loads_.value(table, 0) + 1; }

void ChangeStampTracker::endLoad(const QString& table) {
  const auto it = loads_.find(table);
  if (it == loads_.end() || *it <= 1) {
    loads_.remove(table);
    changes_.remove(table);
    deleted_.remove(table);
    return;
  }
  *it -= 1;
}

void ChangeStampTracker::record(const QString& table, const Json& row) {
  if (!isTracking(table)) return;
  const auto id = backendRowId(row);
  if (!id) return;
  deleted_[table].remove(*id);
  auto& times = changes_[table];
  const std::optional<DateTime> time = backendRowTime(row);
  const auto it = times.constFind(*id);
  if (it != times.constEnd() && it->has_value()) {
    // Keep the newer of the two; a row without time never replaces a time.
    if (!time || time->isBefore(**it)) return;
  }
  times.insert(*id, time);
}

void ChangeStampTracker::recordDelete(const QString& table, qint64 id) {
  if (!isTracking(table)) return;
  const auto it = changes_.find(table);
  if (it != changes_.end()) it->remove(id);
  deleted_[table].insert(id);
}

bool ChangeStampTracker::hasChange(const QString& table, qint64 id) const {
  const auto it = changes_.constFind(table);
  return it != changes_.constEnd() && it->contains(id);
}

bool ChangeStampTracker::isStaleRow(const QString& table, const Json& row) const {
  return isStaleRow(table, backendRowId(row), backendRowTime(row));
}

bool ChangeStampTracker::isStaleRow(const QString& table, std::optional<qint64> id,
                                    const std::optional<DateTime>& time) const {
  if (!id) return false;
  const auto del = deleted_.constFind(table);
  if (del != deleted_.constEnd() && del->contains(*id)) return true;
  const auto ch = changes_.constFind(table);
  if (ch == changes_.constEnd()) return false;
  const auto it = ch->constFind(*id);
  if (it == ch->constEnd() || !it->has_value()) return false;
  return time && time->isBefore(**it);
}

}  // namespace tolvane
