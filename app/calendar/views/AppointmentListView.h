#pragma once
// The body of the calendar's list mode: the upcoming appointments grouped
// by day under a week header ("KW n") whenever the week changes, each day
// a block with its day header, the relative day and the count on the left
// and one row per appointment on the right. The rows come from the list
// screen's row builder. Stateless: rebuilt from its parameters. UI thread.

#include "calendar/views/DayGroups.h"
#include "calendar/views/DayHeaderRules.h"

#include <QWidget>

#include <functional>

class QScrollArea;
class QVBoxLayout;

namespace tolvane {

struct AppointmentListParams {
  QList<Shared<AppointmentWithDetails>> appointments;  // filtered, by start
  bool loaded = false;
  bool filterActive = false;
  std::function<QWidget*(const Shared<AppointmentWithDetails>&)> rowBuilder;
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

// One day: the header column and the day's rows.
class ListDayBlock : public QWidget {
  Q_OBJECT
 public:
  ListDayBlock(const AppointmentDayGroup& group, const AppointmentListParams& params, bool narrow, bool separator,
               QWidget* parent = nullptr);
  QString relativeLabel() const { return relative_; }
  QString countText() const { return count_; }
  QString helpText() const { return help_; }
  bool hasSeparator() const { return separator_; }
  QList<QWidget*> rows() const { return rows_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString relative_;
  QString count_;
  QString help_;
  bool separator_;
  QList<QWidget*> rows_;
};

class AppointmentListView : public QWidget {
  Q_OBJECT
 public:
  explicit AppointmentListView(AppointmentListParams params, QWidget* parent = nullptr);
  void setParams(AppointmentListParams params);

  // The shown empty-state text, empty while there are groups or it is loading.
  QString emptyText() const { return emptyText_; }
  bool showsProgress() const { return progress_; }
  QList<ListWeekHeader*> weekHeaders() const { return weekHeaders_; }
  QList<ListDayBlock*> dayBlocks() const { return dayBlocks_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void rebuild();

  AppointmentListParams params_;
  QScrollArea* scroll_ = nullptr;
  QString emptyText_;
  bool progress_ = false;
  bool builtNarrow_ = false;
  QList<ListWeekHeader*> weekHeaders_;
  QList<ListDayBlock*> dayBlocks_;
};

}  // namespace tolvane
