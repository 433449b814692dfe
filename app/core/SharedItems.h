#pragma once
// Lists of shared immutable items. The read models hand out large lists to
// screens that keep the previous one; a list of shared items lets the next
// list after a change share every unchanged item with it and copy only
// pointers. An item is never changed once it is in a list: a changed row
// gets a new item.
//
//   for (const Shared<AppointmentWithDetails>& item : list) paint(item->patient);
//
// A SharedList also says what changed against the list delivered before it
// where its producer knows that cheaply (by item id), so that a screen can
// repaint only what moved.

#include <QHash>
#include <QList>
#include <QSet>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

namespace tolvane {

template <class T>
using Shared = std::shared_ptr<const T>;

// What changed from the previous list of the same stream, by item id, each
// list ascending. An item whose id stayed but whose content differs is
// changed; an item that left the list (deleted, no longer joinable, outside
// the list's condition) is removed.
struct ItemChanges {
  // False when the list was not compared with a previous one (the first
  // list of a stream, or a producer that does not track changes): treat
  // every item as new.
  bool known = false;
  QList<qint64> changed;
  QList<qint64> added;
  QList<qint64> removed;

  bool isEmpty() const { return known && changed.isEmpty() && added.isEmpty() && removed.isEmpty(); }
  bool operator==(const ItemChanges&) const = default;
};

template <class T>
class SharedList : public QList<Shared<T>> {
 public:
  using Base = QList<Shared<T>>;
  using Base::Base;
  SharedList() = default;
  SharedList(Base items) : Base(std::move(items)) {}  // NOLINT: a plain list converts, its changes unknown
  SharedList(Base items, ItemChanges changes)
      : Base(std::move(items)), changes_(std::make_shared<const ItemChanges>(std::move(changes))) {}

  const ItemChanges& changes() const {
    static const ItemChanges unknown;
    return changes_ ? *changes_ : unknown;
  }

 private:
  // Shared, so that copies of a list stay as cheap as copies of its items.
  std::shared_ptr<const ItemChanges> changes_;
};

// The changes from `before` to `after` by the ids `idOf` gives, for lists
// whose equal items are the same shared object (a pointer that differs is a
// change); none when an id repeats. For lists small enough to walk whole.
template <class T, class IdOf>
std::optional<ItemChanges> changesByItem(const QList<Shared<T>>& before, const QList<Shared<T>>& after, IdOf idOf) {
  QHash<qint64, const T*> was;
  was.reserve(before.size());
  for (const Shared<T>& item : before) {
    const qint64 id = idOf(*item);
    if (was.contains(id)) return std::nullopt;
    was.insert(id, item.get());
  }
  ItemChanges changes{true, {}, {}, {}};
  QSet<qint64> seen;
  seen.reserve(after.size());
  for (const Shared<T>& item : after) {
    const qint64 id = idOf(*item);
    if (seen.contains(id)) return std::nullopt;
    seen.insert(id);
    const auto old = was.constFind(id);
    if (old == was.cend()) {
      changes.added.append(id);
    } else if (old.value() != item.get()) {
      changes.changed.append(id);
    }
  }
  for (auto it = was.cbegin(); it != was.cend(); ++it)
    if (!seen.contains(it.key())) changes.removed.append(it.key());
  for (QList<qint64>* ids : {&changes.changed, &changes.added, &changes.removed}) std::sort(ids->begin(), ids->end());
  return changes;
}

// Every value of `rows` as its own shared item, in order.
template <class T>
QList<Shared<T>> shareEach(const QList<T>& rows) {
  QList<Shared<T>> out;
  out.reserve(rows.size());
  for (const T& row : rows) out.append(std::make_shared<const T>(row));
  return out;
}

// The values behind `items`, in order (a deep copy).
template <class T>
QList<T> valuesOf(const QList<Shared<T>>& items) {
  QList<T> out;
  out.reserve(items.size());
  for (const Shared<T>& item : items) out.append(*item);
  return out;
}

}  // namespace tolvane
