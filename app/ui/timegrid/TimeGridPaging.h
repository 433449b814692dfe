#pragma once
// The pager arithmetic of the time grid: the aligned range, the page of a
// date, the date and the days of a page, the width of a day column. Dates
// are calendar days (QDate), so a change of daylight-saving time can never
// move a page.
#include <QDate>
#include <QList>

#include <optional>

namespace tolvane::ui {

struct TimeGridRange {
  QDate alignedStart;
  QDate alignedEnd;
  int daysPerPage = 7;
  int pageCount = 1;
  bool operator==(const TimeGridRange&) const = default;
};

// The Monday of the date's week for 7-day pages, else the date itself.
QDate alignedTimeGridDate(const QDate& date, int daysPerPage);
// Without an end: the initial date five years on (same month and day).
TimeGridRange timeGridRange(const QDate& rangeStart, const std::optional<QDate>& rangeEnd, const QDate& initialDate,
                            int daysPerPage);
QDate clampedTimeGridDate(const TimeGridRange& range, const QDate& date);
// The page that shows `date` (aligned and clamped first).
int timeGridPageOf(const TimeGridRange& range, const QDate& date);
QDate timeGridPageDate(const TimeGridRange& range, int page);
// Consecutive days from the page date; Saturdays and Sundays only when shown.
QList<QDate> timeGridPageDays(const QDate& pageDate, int daysPerPage, bool showWeekends);
// (W − time column) ÷ days; 0 for a page without days.
double timeGridColumnWidth(double width, double timeColumnWidth, int days);

}  // namespace tolvane::ui
