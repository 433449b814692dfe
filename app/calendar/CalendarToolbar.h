#pragma once
// The calendar's toolbar: the today button, the period switcher with its
// label (and the count of the list mode) and the view modes; compact (icons
// only) where the full row does not fit. The tablet form adds the search
// field, the scanner and the month panel's toggle. UI thread only.

#include "calendar/CalendarScreenRules.h"
#include "core/DateTime.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;

namespace tolvane::ui {
class SegmentedChoice;
class TextController;
}  // namespace tolvane::ui

namespace tolvane {

struct CalendarToolbarInputs {
  DateTime selectedDate;
  CalendarViewMode mode = CalendarViewMode::week;
  bool listMode = false;
  bool weekendsVisible = true;
  bool quickViewOpen = false;
  bool mobile = false;
  std::optional<int> listedCount;
  DateTime now;
  // The tablet form only: the month panel above the calendar, its toggle
  // (portrait only) and the chip row's toggle (two therapists or more).
  bool monthPanelOpen = false;
  bool monthPanelOffered = false;
  bool therapistFilterOffered = false;
};

// What the tablet form of the toolbar adds: the search field (with the chip
// toggle in it), the AI scanner button and the month panel's toggle. Built
// in CalendarCompactBars.cpp.
struct TabletToolbarControls {
  QPointer<ui::TextController> search;
  std::function<void()> onToggleMonthPanel;
  std::function<void()> onToggleTherapistFilter;
  std::function<void()> onOpenScanner;
};

class TurningExpandIcon;

class CalendarToolbar : public QWidget {
  Q_OBJECT
 public:
  struct Actions {
    std::function<void()> onPrevious, onNext, onToday, onShowAll;
    std::function<void(CalendarViewMode)> onSetViewMode;
  };
  explicit CalendarToolbar(Actions actions, QWidget* parent = nullptr);
  void update(const CalendarToolbarInputs& inputs);
  bool compact() const { return compact_; }
  QString todayLabel() const;
  bool todayFilled() const { return todayFilled_; }
  QString periodText() const;
  QWidget* todayButton() const { return todayButton_; }
  QWidget* previousButton() const { return previous_; }
  QWidget* nextButton() const { return next_; }
  ui::SegmentedChoice* modeSelector() const { return selector_; }
  // Turns this toolbar into its tablet form (once, before the first update).
  void addTabletControls(TabletToolbarControls controls);
  bool tablet() const { return tablet_; }
  QWidget* searchBox() const { return searchBox_; }
  QWidget* therapistFilterButton() const { return filterButton_; }
  QWidget* scannerButton() const { return scannerButton_; }
  TurningExpandIcon* monthPanelButton() const { return expandButton_; }
  // What a tap on the period label does: the month panel's toggle where
  // offered.
  void tapPeriodLabel();

 protected:
  void keyPressEvent(QKeyEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void showEvent(QShowEvent*) override;

 private:
  void rebuildTodayButton();
  void applyCompact();
  void noteFullRow();
  void relayout();
  bool measureFits() const;
  void updateTabletControls();

  Actions actions_;
  CalendarToolbarInputs inputs_;
  bool focusTaken_ = false;
  QHBoxLayout* row_ = nullptr;
  QWidget* todayButton_ = nullptr;
  QWidget* previous_ = nullptr;
  QWidget* next_ = nullptr;
  QLabel* period_ = nullptr;
  QLabel* count_ = nullptr;
  ui::SegmentedChoice* selector_ = nullptr;
  QList<ViewModeOption> options_;
  bool compact_ = false;
  bool todayFilled_ = false;
  QString shownTodayLabel_;
  double todayFullWidth_ = 0;  // the labelled button's own width, last built
  int fullRowWidth_ = 0;        // the full row's real minimum, last laid out
  bool tablet_ = false;
  TabletToolbarControls tabletControls_;
  QWidget* searchBox_ = nullptr;
  QWidget* filterButton_ = nullptr;
  QWidget* scannerButton_ = nullptr;
  TurningExpandIcon* expandButton_ = nullptr;
};

}  // namespace tolvane
