#pragma once
// The body of the calendar's list mode: the upcoming appointments grouped
// by day under a week header ("KW n") whenever the week changes, each day
// a block with its day header, the relative day and the count on the left
// and one row per appointment on the right. The rows come from the list
// screen's row builder; they are all of one height, that of the first.
// A list may hold tens of thousands of rows, so only the headers and rows
// in sight are built, and they are dropped again when they leave it.
// Rebuilt from its parameters: a new list starts at the top, the same list
// again and a resize keep the place. UI thread.

#include "daylist/DayGroups.h"
#include "daylist/DayHeaderRules.h"
#include "ui/layout/LazyCells.h"

#include <QAbstractScrollArea>
#include <QWidget>

#include <functional>
#include <vector>

namespace tolvane {

struct AppointmentListParams {
  QList<Shared<AppointmentWithDetails>> appointments;  // filtered, by start
  bool loaded = false;
  bool filterActive = false;
  // A row; `compact` while the list is narrower than kListNarrowWidth.
  std::function<QWidget*(const Shared<AppointmentWithDetails>&, bool compact)> rowBuilder;
  std::function<void(const AppointmentWithDetails&)> onOpen;
  std::function<DayHeader(const DateTime&)> dayHeaderFor;
  std::function<DateTime()> now;  // none: the system clock
};

inline constexpr int kListNarrowWidth = 880;

// "KW n" and a thin line over the rest of the width.
class ListWeekHeader : public QWidget {
  Q_OBJECT
 public:
  explicit ListWeekHeader(int isoWeek, QWidget* parent = nullptr);
  QString text() const { return text_; }
  QSize sizeHint() const override { return {200, 32}; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString text_;
};

// One day's header column: the day header, the relative day and the count.
class ListDayBlock : public QWidget {
  Q_OBJECT
 public:
  ListDayBlock(const AppointmentDayGroup& group, const AppointmentListParams& params, bool narrow, bool separator,
               QWidget* parent = nullptr);
  QString relativeLabel() const { return relative_; }
  QString countText() const { return count_; }
  QString helpText() const { return help_; }
  bool hasSeparator() const { return separator_; }

 private:
  QString relative_;
  QString count_;
  QString help_;
  bool separator_;
};

class AppointmentListView : public QAbstractScrollArea {
  Q_OBJECT
 public:
  explicit AppointmentListView(AppointmentListParams params, QWidget* parent = nullptr);
  void setParams(AppointmentListParams params);

  // The shown empty-state text, empty while there are groups or it is loading.
  QString emptyText() const { return emptyText_; }
  bool showsProgress() const { return progress_; }
  // The week headers, day columns and rows built now (those in sight), top to bottom.
  QList<ListWeekHeader*> weekHeaders() const;
  QList<ListDayBlock*> dayBlocks() const;
  QList<QWidget*> rows() const;
  // The appointment whose row lies under a point of the viewport, if any.
  Shared<AppointmentWithDetails> appointmentAt(const QPoint& viewportPos) const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  struct Day {
    int top = 0;     // of the block, in the content
    int height = 0;  // of the block
    int firstRow = 0;
    int rowCount = 0;
    bool opensWeek = false;
  };
  void rebuild();
  void measure();
  void relayout();
  QWidget* buildRow(int index, QWidget* parent);
  int rowTop(int index) const;
  int dayOfRow(int index) const;

  AppointmentListParams params_;
  QList<AppointmentDayGroup> groups_;
  std::vector<Day> days_;
  std::vector<const Shared<AppointmentWithDetails>*> rowItems_;
  int rowHeight_ = 0;
  int dayColumnHeight_ = 0;
  int contentHeight_ = 0;
  bool narrow_ = false;
  QWidget* empty_ = nullptr;
  QString emptyText_;
  bool progress_ = false;
  ui::LazyCells weeks_;
  ui::LazyCells dayColumns_;
  ui::LazyCells rowCells_;
};

}  // namespace tolvane
