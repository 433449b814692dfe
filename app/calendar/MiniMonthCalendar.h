#pragma once
// The calendar's mini month: a month grid that pages left and right, marks
// the selected day and today, and leaves the days before the earliest one
// inert. Its month label opens the date entry unless the owner takes the
// tap. UI thread only.

#include "calendar/CalendarScreenRules.h"
#include "ui/guide/TolExplainRegion.h"

#include <QDate>
#include <QWidget>

#include <functional>
#include <optional>

class QVariantAnimation;

namespace tolvane {

struct MiniMonthConfig {
  QDate shownMonth;    // a day of the month the grid opens on
  QDate selectedDate;
  QDate today;         // from the page's clock
  QDate earliestDate;  // days before it are inert
  bool weekendShown = true;
  int gridHeight = 280;
  std::function<void(const QDate&)> onDayPicked;     // goToDate
  std::function<void(const QDate&)> onMonthChanged;  // the 1st of the new month
  // The month label: by default the date picker, whose result is picked.
  std::function<void()> onLabelClicked;
};

class MiniMonthCalendar : public QWidget {
  Q_OBJECT
 public:
  explicit MiniMonthCalendar(MiniMonthConfig config, QWidget* parent = nullptr);
  // The selection, the earliest day and the weekend columns; the shown
  // month stays where paging left it.
  void update(const QDate& selectedDate, const QDate& today, const QDate& earliestDate, bool weekendShown);
  // Pages to the month of `date` (300 ms, a jump under reduce motion).
  void showMonthOf(const QDate& date);
  int pageIndex() const { return index_; }
  QDate shownMonth() const;
  // The grid cell of a day on the current page, in widget coordinates.
  std::optional<QRectF> dayRect(const QDate& day) const;
  // The weekday head of a column (0 is Monday) on the current page.
  QRectF weekdayRect(int column) const;
  const MiniMonthConfig& config() const { return config_; }
  QRectF previousArrowRect() const;
  QRectF nextArrowRect() const;
  QRectF labelRect() const;
  // What the guide figure says about the part under a point: a day
  // ("Tag im Monatskalender"), a weekday head ("Wochentag"), the month
  // label or an arrow; none elsewhere.
  std::optional<ui::TolExplainAnswer> explainAt(const QPoint& point) const;
  QSize sizeHint() const override;
  // The grid's height (the days' circles shrink to fit a lower one).
  void setGridHeight(int height);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;

 private:
  void goToPage(int index, bool animate);
  QRectF gridRect() const;
  void paintMonth(QPainter& p, const QRectF& area, const QDate& month) const;
  std::optional<QDate> dayAt(const QPointF& pos) const;

  MiniMonthConfig config_;
  MonthStrip strip_;
  int index_ = 0;
  double slide_ = 0;  // -1..1 while a page change animates
  int slideFrom_ = 0;
  QVariantAnimation* animation_ = nullptr;
};

}  // namespace tolvane
