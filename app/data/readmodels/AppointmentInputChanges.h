#pragma once
// What differs between the inputs of two appointment builds: rows by id,
// groups of rows, sets and maps of ids. Each may name more than what really
// changed (that only costs a rebuild), never less. Used by
// AppointmentDetailsBuilder only.

#include "core/SharedItems.h"

#include <QHash>
#include <QList>
#include <QSet>

#include <algorithm>

namespace tolvane::appointment_build {

// ---- Differences between the previous and the new inputs. Each may name
// more than what really changed (that only costs a rebuild), never less.

// The rows at the start and at the end of two lists that line up by key;
// the rows in between form the middle of each list.
struct Alignment {
  qsizetype prefix = 0;
  qsizetype suffix = 0;
};

template <class L>
constexpr bool kIsSharedList = false;
template <class T>
constexpr bool kIsSharedList<SharedList<T>> = true;

// `sameKey(x, y)`: the two rows stand for the same item. `L`: a QList or
// a SharedList, whose shared chunks line up at once.
template <class L, class SameKey>
Alignment align(const L& before, const L& after, SameKey sameKey) {
  const qsizetype shorter = std::min(before.size(), after.size());
  Alignment a;
  if constexpr (kIsSharedList<L>) {
    // Chunk by chunk: a long list's shared chunks line up at once, and the
    // rows between are read straight from their chunks.
    if (before.isSharedWith(after)) return {shorter, 0};
    a.prefix = linedUpPrefix(before, after, 0, shorter, sameKey);
    a.suffix = linedUpSuffix(before, after, 0, shorter - a.prefix, sameKey);
    return a;
  }
  while (a.prefix < shorter && sameKey(before[a.prefix], after[a.prefix])) ++a.prefix;
  // The prefix may have grown into the shared end: the two never overlap.
  a.suffix = std::min(a.suffix, shorter - a.prefix);
  while (a.suffix < shorter - a.prefix && sameKey(before[before.size() - 1 - a.suffix], after[after.size() - 1 - a.suffix]))
    ++a.suffix;
  return a;
}

template <class T>
bool sameId(const T& a, const T& b) {
  return a.id == b.id;
}

// Calls `pair(i, j)` for every lined-up pair of row indexes.
template <class L, class Pair>
void forLinedUp(const L& before, const L& after, const Alignment& al, Pair pair) {
  for (qsizetype i = 0; i < al.prefix; ++i) pair(i, i);
  for (qsizetype k = 1; k <= al.suffix; ++k) pair(before.size() - k, after.size() - k);
}

// Ids whose row differs, in tables joined by id where a later row with the
// same id replaces an earlier one.
template <class T>
QSet<qint64> changedIds(const QList<T>& before, const QList<T>& after) {
  QSet<qint64> out;
  if (before.isSharedWith(after)) return out;
  const Alignment al = align(before, after, &sameId<T>);
  forLinedUp(before, after, al, [&](qsizetype i, qsizetype j) {
    if (before[i].id && !(before[i] == after[j])) out.insert(*before[i].id);
  });
  QHash<qint64, const T*> was;
  QHash<qint64, const T*> is;
  for (qsizetype i = al.prefix; i < before.size() - al.suffix; ++i)
    if (before[i].id) was.insert(*before[i].id, &before[i]);
  for (qsizetype i = al.prefix; i < after.size() - al.suffix; ++i)
    if (after[i].id) is.insert(*after[i].id, &after[i]);
  for (auto it = was.cbegin(); it != was.cend(); ++it) {
    const T* now = is.value(it.key(), nullptr);
    if (!now || !(*now == *it.value())) out.insert(it.key());
  }
  for (auto it = is.cbegin(); it != is.cend(); ++it)
    if (!was.contains(it.key())) out.insert(it.key());
  return out;
}

// The same over shared rows: a row that is the very same object is equal
// without a look at its content.
template <class T>
QSet<qint64> changedIds(const SharedList<T>& before, const SharedList<T>& after) {
  QSet<qint64> out;
  if (before.isSharedWith(after)) return out;
  // A write of rows in their places (the common case): only the items
  // outside the chunks both lists share are compared.
  if (before.size() == after.size()) {
    bool inPlace = true;
    forEachDifferentItem(before, after, [&](qsizetype i) {
      const Shared<T>& x = before[i];
      const Shared<T>& y = after[i];
      if (!inPlace) return;
      if (x->id != y->id) {
        inPlace = false;
      } else if (x->id && !(*x == *y)) {
        out.insert(*x->id);
      }
    });
    if (inPlace) return out;
    out.clear();
  }
  const Alignment al =
      align(before, after, [](const Shared<T>& x, const Shared<T>& y) { return x == y || x->id == y->id; });
  forLinedUp(before, after, al, [&](qsizetype i, qsizetype j) {
    const Shared<T>& x = before[i];
    const Shared<T>& y = after[j];
    if (x != y && x->id && !(*x == *y)) out.insert(*x->id);
  });
  QHash<qint64, const T*> was;
  QHash<qint64, const T*> is;
  for (qsizetype i = al.prefix; i < before.size() - al.suffix; ++i)
    if (before[i]->id) was.insert(*before[i]->id, before[i].get());
  for (qsizetype i = al.prefix; i < after.size() - al.suffix; ++i)
    if (after[i]->id) is.insert(*after[i]->id, after[i].get());
  for (auto it = was.cbegin(); it != was.cend(); ++it) {
    const T* now = is.value(it.key(), nullptr);
    if (!now || (now != it.value() && !(*now == *it.value()))) out.insert(it.key());
  }
  for (auto it = is.cbegin(); it != is.cend(); ++it)
    if (!was.contains(it.key())) out.insert(it.key());
  return out;
}

// Groups (such as a patient's complaints) whose rows differ in content or
// order; `group` gives a row's group id.
template <class T, class Group>
QSet<qint64> changedGroups(const QList<T>& before, const QList<T>& after, Group group) {
  QSet<qint64> out;
  if (before.isSharedWith(after)) return out;
  const Alignment al = align(before, after, &sameId<T>);
  forLinedUp(before, after, al, [&](qsizetype i, qsizetype j) {
    if (before[i] == after[j]) return;
    out.insert(group(before[i]));
    out.insert(group(after[j]));
  });
  // Lined-up rows are equal (or their groups already named), so a group's
  // middle rows in order decide the rest.
  QHash<qint64, QList<const T*>> was;
  QHash<qint64, QList<const T*>> is;
  for (qsizetype i = al.prefix; i < before.size() - al.suffix; ++i) was[group(before[i])].append(&before[i]);
  for (qsizetype i = al.prefix; i < after.size() - al.suffix; ++i) is[group(after[i])].append(&after[i]);
  auto sameRows = [](const QList<const T*>& a, const QList<const T*>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const T* x, const T* y) { return *x == *y; });
  };
  for (auto it = was.cbegin(); it != was.cend(); ++it)
    if (!sameRows(it.value(), is.value(it.key()))) out.insert(it.key());
  for (auto it = is.cbegin(); it != is.cend(); ++it)
    if (!was.contains(it.key())) out.insert(it.key());
  return out;
}

// Ids in exactly one of the sets.
QSet<qint64> changedMembers(const QSet<qint64>& before, const QSet<qint64>& after);

template <class V>
QSet<qint64> changedKeys(const QHash<qint64, V>& before, const QHash<qint64, V>& after) {
  QSet<qint64> out;
  for (auto it = before.cbegin(); it != before.cend(); ++it) {
    const auto other = after.constFind(it.key());
    if (other == after.cend() || !(*other == it.value())) out.insert(it.key());
  }
  for (auto it = after.cbegin(); it != after.cend(); ++it)
    if (!before.contains(it.key())) out.insert(it.key());
  return out;
}
}  // namespace tolvane::appointment_build
