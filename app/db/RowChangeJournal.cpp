#include "db/RowChangeJournal.h"

namespace tolvane::db {

quint64 RowChangeJournal::position(const QString& table) const {
  const auto it = tables_.constFind(table);
  return it == tables_.cend() ? 0 : it->position;
}

std::optional<QSet<qint64>> RowChangeJournal::changedSince(const QString& table, quint64 from) const {
  const auto it = tables_.constFind(table);
  if (it == tables_.cend()) return QSet<qint64>{};
  const Table& t = *it;
  if (from > t.position) return std::nullopt;  // a position of another journal
  if (t.unknownAt > from || t.droppedUpTo > from) return std::nullopt;
  QSet<qint64> out;
  // Newest first: the entries after `from` are at the back.
  for (auto e = t.ids.crbegin(); e != t.ids.crend() && e->first > from; ++e) out.insert(e->second);
  return out;
}

void RowChangeJournal::noteRows(const QString& table, const QList<qint64>& ids) {
  Table& t = tables_[table];
  ++t.position;
  if (ids.size() > capacity_) {
    // Too many to be worth patching: readers start over.
    t.unknownAt = t.position;
    return;
  }
  for (qint64 id : ids) t.ids.emplace_back(t.position, id);
  while (qsizetype(t.ids.size()) > capacity_) {
    t.droppedUpTo = t.ids.front().first;
    t.ids.pop_front();
  }
}

void RowChangeJournal::noteUnknown(const QString& table) {
  Table& t = tables_[table];
  ++t.position;
  t.unknownAt = t.position;
  // Nothing before an unknown entry can be used any more.
  t.droppedUpTo = t.position;
  t.ids.clear();
}

}  // namespace tolvane::db
