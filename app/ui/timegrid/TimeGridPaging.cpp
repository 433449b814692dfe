/*
 * Maps dates to pager pages and back by counting whole days from an aligned start. timeGridRange
 * builds the range, and the page functions rely on what it ensures: daysPerPage is at least 1 and
 * pageCount is positive.
 */
#include "ui/timegrid/TimeGridPaging.h"

#include <algorithm>

namespace tolvane::ui {

QDate alignedTimeGridDate(const QDate& date, int daysPerPage) {
  if (daysPerPage == 7) return date.addDays(1 - date.dayOfWeek());
  return date;
}

TimeGridRange timeGridRange(const QDate& rangeStart, const std::optional<QDate>& rangeEnd, const QDate& initialDate,
                            int daysPerPage) {
  TimeGridRange range;
  range.daysPerPage = std::max(1, daysPerPage);
  range.alignedStart = alignedTimeGridDate(rangeStart, daysPerPage);
  range.alignedEnd = alignedTimeGridDate(rangeEnd.value_or(initialDate.addYears(5)), daysPerPage);
  // An end before the start leaves one page rather than none or a negative count.
  const qint64 span = std::max<qint64>(0, range.alignedStart.daysTo(range.alignedEnd));
  // The page holding the end counts too: 14 days at 7 per page give 14 / 7 + 1 = 3 pages.
  range.pageCount = int(span / range.daysPerPage) + 1;
  return range;
}

QDate clampedTimeGridDate(const TimeGridRange& range, const QDate& date) {
  if (date < range.alignedStart) return range.alignedStart;
  if (date > range.alignedEnd) return range.alignedEnd;
  return date;
}

int timeGridPageOf(const TimeGridRange& range, const QDate& date) {
  const QDate d = clampedTimeGridDate(range, alignedTimeGridDate(date, range.daysPerPage));
  const qint64 page = range.alignedStart.daysTo(d) / range.daysPerPage;
  // With an end before the start, the clamped date can fall before alignedStart and the page turn
  // negative; this brings it back to 0.
  return int(std::clamp<qint64>(page, 0, range.pageCount - 1));
}

QDate timeGridPageDate(const TimeGridRange& range, int page) {
  return range.alignedStart.addDays(qint64(page) * range.daysPerPage);
}

QList<QDate> timeGridPageDays(const QDate& pageDate, int daysPerPage, bool showWeekends) {
  QList<QDate> days;
  for (int j = 0; j < daysPerPage; ++j) {
    const QDate day = pageDate.addDays(j);
    // Skipped days are not made up for, so a 7-day page then has five columns.
    if (!showWeekends && day.dayOfWeek() >= 6) continue;
    days.append(day);
  }
  return days;
}

double timeGridColumnWidth(double width, double timeColumnWidth, int days) {
  return days > 0 ? (width - timeColumnWidth) / days : 0.0;
}

}  // namespace tolvane::ui
