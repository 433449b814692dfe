#pragma once
// The nine-weeks view: nine consecutive weeks of one therapist side by side,
// each the compact week view under its week label, in a row that scrolls
// horizontally. Vertically the columns move together: each column's scroll
// controller is hooked once, a change of one column jumps the others to its
// offset (a `syncing` guard keeps the jumps from echoing), and offsets that
// differ by at most 0.5 px are left alone. UI thread only.

#include "calendar/views/CalendarTimeGridView.h"
#include "ui/drag/SharedScroll.h"

#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include <array>
#include <map>

class QLabel;
class QScrollArea;

namespace tolvane {

inline constexpr int kNineWeeksColumns = 9;
inline constexpr int kNineWeeksColumnWidth = 518;

// The Monday of the date's week.
QDate nineWeeksFirstMonday(const QDate& date);
// The Monday of column i: the first Monday + 7·i calendar days.
QDate nineWeeksColumnMonday(const QDate& firstMonday, int column);
// "3.3. – 7.3." (to Friday) or "3.3. – 9.3." (to Sunday with the weekend shown).
QString nineWeeksLabel(const QDate& monday, bool weekendShown);
// The "Woche" help text of a week label.
QString nineWeeksLabelHelp(const QDate& monday, bool weekendShown);

// Keeps the vertical offsets of the columns equal.
class NineWeeksScrollSync : public QObject {
  Q_OBJECT
 public:
  explicit NineWeeksScrollSync(QObject* parent = nullptr);

  // The column's controller while its week view is built; null when it is not.
  void setColumn(int index, ui::SharedScrollController* controller);
  // Forgets detached controllers and hooks the built ones, starting each new
  // one at the shared offset.
  void hookPass();
  double sharedOffset() const { return sharedOffset_; }
  bool syncing() const { return syncing_; }
  int hookedCount() const { return int(hooked_.size()); }

 private:
  void columnScrolled(int index);
  void jump(ui::SharedScrollController* controller);

  std::array<QPointer<ui::SharedScrollController>, kNineWeeksColumns> columns_{};
  std::map<ui::SharedScrollController*, QMetaObject::Connection> hooked_;
  bool syncing_ = false;
  double sharedOffset_ = 0;
};

class NineWeeksView : public QWidget {
  Q_OBJECT
 public:
  // `inputs` are the calendar's; the view shows its first schedule only.
  explicit NineWeeksView(CalendarViewInputs inputs, QWidget* parent = nullptr);

  // The calendar's inputs after a change of its page: the weeks of the
  // selected date, the first selected therapist and the rest of the state.
  void setInputs(CalendarViewInputs inputs);
  // The marks that move with the clock, drawn again in every column.
  void refreshTimeDependent();

  QScrollArea* row() const { return row_; }
  CalendarTimeGridView* column(int index) const { return columns_[index]; }
  QString weekLabel(int index) const;
  NineWeeksScrollSync& sync() { return sync_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void scheduleHookPass();

  QScrollArea* row_ = nullptr;
  std::array<CalendarTimeGridView*, kNineWeeksColumns> columns_{};
  std::array<QLabel*, kNineWeeksColumns> labelWidgets_{};
  QStringList labels_;
  NineWeeksScrollSync sync_;
  bool hookPassQueued_ = false;
};

}  // namespace tolvane
