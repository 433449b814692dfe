#pragma once
// Where an entry goes inside one day column of the time grid: side-by-side
// lanes for entries that overlap, optional equal sub-columns (one per
// therapist), and the hour and week labels. Pure arithmetic over local
// calendar fields; the typed wrappers below only convert and call the
// untyped core in TimeGridLayout.cpp.
#include "core/DateTime.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QTime>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <type_traits>

namespace tolvane::ui {

// An entry the caller puts on the grid: its own item and its time span.
template <class T>
struct TimeGridEntry {
  T value{};
  DateTime start;
  DateTime end;
  QString title;
  QString subtitle;
};

// Pixels from the top of the hour area, and insets from the left and the
// right edge of the day column.
template <class T>
struct PlacedTimeGridEntry {
  TimeGridEntry<T> entry;
  double top = 0;
  double height = 0;
  double left = 0;
  double right = 0;
};

// (group size, position in the group); an entry that overlaps nothing is (1, 0).
struct OverlapSlot {
  int groupSize = 1;
  int position = 0;
  bool operator==(const OverlapSlot&) const = default;
};

// The untyped form: a span and the sub-column it was filed under.
struct LaneSpan {
  DateTime start;
  DateTime end;
  int subColumn = 0;
};

struct LaneGeometry {
  double columnWidth = 0;
  int startHour = 0;
  int endHour = 24;
  double pixelsPerMinute = 1;
  double edgeInset = 0;
};

// One placed span: `index` into the given spans.
struct LanePlacement {
  int index = 0;
  double top = 0;
  double height = 0;
  double left = 0;
  double right = 0;
  bool operator==(const LanePlacement&) const = default;
};

// Spans sorted by start. A span that starts exactly at the running end of
// the group before opens a new group; lanes are per group, not packed.
QList<OverlapSlot> groupOverlappingEntries(const QList<LaneSpan>& sortedByStart);
// Placements in sub-column order, each sub-column sorted by start; spans
// without length inside [startHour, endHour] are left out.
QList<LanePlacement> placeTimeGridLanes(const LaneGeometry& geometry, const QList<LaneSpan>& spans,
                                        int subColumns);

namespace detail {
// Key functions that can be empty: a std::function or a function pointer.
template <class F>
struct MayBeEmptyKeyFn : std::is_pointer<F> {};
template <class R, class... A>
struct MayBeEmptyKeyFn<std::function<R(A...)>> : std::true_type {};
}  // namespace detail

// `columnKeyOf` (entry → key) and `columnKeys` split the column into equal
// sub-columns, one per key; a key not in the list goes to sub-column 0.
template <class T, class KeyOf = std::nullptr_t, class Key = int>
QList<PlacedTimeGridEntry<T>> layoutTimeGridLanes(double columnWidth, int startHour, double pixelsPerMinute,
                                                   const QList<TimeGridEntry<T>>& entries, int endHour,
                                                   double edgeInset, KeyOf columnKeyOf = nullptr,
                                                   const QList<Key>& columnKeys = {}) {
  QList<LaneSpan> spans;
  spans.reserve(entries.size());
  for (const auto& e : entries) {
    int sub = 0;
    if constexpr (!std::is_same_v<KeyOf, std::nullptr_t>) {
      bool present = true;
      if constexpr (detail::MayBeEmptyKeyFn<KeyOf>::value) present = bool(columnKeyOf);
      if (present) sub = int(std::max<qsizetype>(0, columnKeys.indexOf(columnKeyOf(e))));
    }
    spans.append(LaneSpan{e.start, e.end, sub});
  }
  const LaneGeometry geometry{columnWidth, startHour, endHour, pixelsPerMinute, edgeInset};
  const QList<LanePlacement> placed =
      placeTimeGridLanes(geometry, spans, columnKeys.isEmpty() ? 1 : int(columnKeys.size()));
  QList<PlacedTimeGridEntry<T>> out;
  out.reserve(placed.size());
  for (const LanePlacement& p : placed) out.append({entries[p.index], p.top, p.height, p.left, p.right});
  return out;
}

// "HH": the hour as two digits.
QString formatHourLabel(const QTime& time);
// The ISO 8601 week number (weeks start on Monday; week 1 holds the year's
// first Thursday).
int isoWeekNumber(const QDate& date);

}  // namespace tolvane::ui
