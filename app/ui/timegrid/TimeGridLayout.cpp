/*
 * Places time spans in a day column, working from local minutes of the day. placeTimeGridLanes
 * files spans by sub-column, sorts each set by start, has groupOverlappingEntries share out the
 * lanes and turns the clipped minutes into pixels. Results carry the index into the caller's list,
 * since sorting changes the order.
 */
#include "ui/timegrid/TimeGridLayout.h"

#include <algorithm>
#include <cmath>

namespace tolvane::ui {

QList<OverlapSlot> groupOverlappingEntries(const QList<LaneSpan>& spans) {
  const int n = int(spans.size());
  QList<OverlapSlot> slots(n);
  if (n < 2) return slots;
  int d = 0;
  DateTime runningEnd = spans[0].end;
  // The extra round at j == n closes the last group. Spans 9:00-10:00, 9:30-11:00 and 10:30-12:00
  // form one group of three lanes, though the first and third never meet, because runningEnd grows
  // with the chain.
  for (int j = 1; j <= n; ++j) {
    if (j < n && spans[j].start.isBefore(runningEnd)) {
      if (spans[j].end.isAfter(runningEnd)) runningEnd = spans[j].end;
      continue;
    }
    if (j - d > 1) {
      for (int i = 0; i < j - d; ++i) slots[d + i] = OverlapSlot{j - d, i};
    }
    if (j < n) {
      d = j;
      runningEnd = spans[j].end;
    }
  }
  return slots;
}

namespace {

struct Minutes {
  int start = 0;
  int end = 0;
};

// Minutes of the start day; an end on another day, or a midnight end after
// the start, runs to the end of the start day.
Minutes minutesOfDay(const LaneSpan& span) {
  const DateTime start = span.start.toLocal();
  const DateTime end = span.end.toLocal();
  const DateTime startDay = start.dateOnly();
  const int s = start.hour() * 60 + start.minute();
  int e = end.hour() * 60 + end.minute();
  const bool sameDay = end.dateOnly() == startDay;
  if (!sameDay || (e == 0 && start.isBefore(end))) e = 1440;
  return {s, e};
}

}  // namespace

QList<LanePlacement> placeTimeGridLanes(const LaneGeometry& g, const QList<LaneSpan>& spans, int subColumns) {
  QList<LanePlacement> out;
  if (spans.isEmpty() || !(g.columnWidth > 0)) return out;
  subColumns = std::max(1, subColumns);
  const double subWidth = g.columnWidth / subColumns;
  const int lo = g.startHour * 60;
  const int hi = g.endHour * 60;
  for (int sub = 0; sub < subColumns; ++sub) {
    QList<int> order;
    for (int i = 0; i < spans.size(); ++i) {
      const int of = spans[i].subColumn >= 0 && spans[i].subColumn < subColumns ? spans[i].subColumn : 0;
      if (of == sub) order.append(i);
    }
    // Grouping needs ascending starts; the stable sort keeps entries with the same start in the
    // caller's order, so their lanes don't swap.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return spans[a].start.isBefore(spans[b].start); });
    QList<LaneSpan> sorted;
    sorted.reserve(order.size());
    for (int i : order) sorted.append(spans[i]);
    const QList<OverlapSlot> slots = groupOverlappingEntries(sorted);
    for (int k = 0; k < sorted.size(); ++k) {
      const Minutes m = minutesOfDay(sorted[k]);
      // With a start at 8, an entry from 7:00 to 9:00 is clipped to 480-540; one that ends by 8:00
      // collapses to 480-480 and is skipped.
      const int s = std::clamp(m.start, lo, hi);
      const int e = std::clamp(m.end, lo, hi);
      if (s >= e) continue;
      const double w = subWidth / slots[k].groupSize;
      double left = sub * subWidth + slots[k].position * w;
      double right = g.columnWidth - (left + w);
      // "Exactly 0" up to rounding: a third of a column summed three times
      // leaves a few 1e-15 at the right edge.
      if (std::abs(left) < 1e-9) left = g.edgeInset;
      if (std::abs(right) < 1e-9) right = g.edgeInset;
      out.append(LanePlacement{order[k], (s - lo) * g.pixelsPerMinute, (e - s) * g.pixelsPerMinute, left, right});
    }
  }
  return out;
}

QString formatHourLabel(const QTime& time) { return QStringLiteral("%1").arg(time.hour(), 2, 10, QLatin1Char('0')); }

int isoWeekNumber(const QDate& date) {
  // A week belongs to the year of its Thursday. For a Friday 1 January that is 31 December, 364 or
  // 365 days after its own 1 January, which gives week 53.
  const QDate thursday = date.addDays(4 - date.dayOfWeek());
  return int(QDate(thursday.year(), 1, 1).daysTo(thursday) / 7) + 1;
}

}  // namespace tolvane::ui
