#pragma once
// The bars of the calendar's compact body: the phone top bar (title that
// opens the drop-down month, "Heute", "Suchen", "KI-Scanner" and the
// view-mode switch, or the search row while searching) and the turning
// expand icon it shares with the tablet toolbar. The tablet form of
// CalendarToolbar is built here as well (`addTabletControls`). Every
// decision comes from CalendarCompactRules. UI thread only.

#include "calendar/CalendarCompactRules.h"
#include "core/DateTime.h"
#include "model/StoredEnums.h"
#include "ui/theme/Icons.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QStackedLayout;
class QVariantAnimation;

namespace tolvane::ui {
class AppSearchField;
class IconActionButton;
class TextController;
}  // namespace tolvane::ui

namespace tolvane {

// An expand icon that turns by half a turn while its panel is open
// (200 ms, ease-out cubic). With an action it is a button.
class TurningExpandIcon : public QWidget {
  Q_OBJECT
 public:
  TurningExpandIcon(int size, int iconSize, double opacity, std::function<void()> onPressed, QWidget* parent = nullptr);
  void setOpen(bool open);
  bool isOpen() const { return open_; }
  double turn() const { return turn_; }  // 0 closed … 1 open
  void click();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  int iconSize_;
  double opacity_;
  std::function<void()> onPressed_;
  bool open_ = false;
  double turn_ = 0;
  QVariantAnimation* animation_;
};

// The phone's pill of three toggles (36 × 32, icon 19 px, the label as
// tooltip); the lit one has the bar's foreground as background.
class ViewModeSwitch : public QWidget {
  Q_OBJECT
 public:
  ViewModeSwitch(std::function<void(PhoneModeToggle)> onToggle, QWidget* parent = nullptr);
  void setLit(std::optional<PhoneModeToggle> lit);
  std::optional<PhoneModeToggle> lit() const { return lit_; }
  // The toggles offered ("Alle Termine" only while its page exists).
  void setToggles(const QList<PhoneModeToggle>& toggles);
  const QList<PhoneModeToggle>& toggles() const { return toggles_; }
  QRectF toggleRect(PhoneModeToggle toggle) const;
  void press(PhoneModeToggle toggle);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  bool event(QEvent*) override;

 private:
  std::function<void(PhoneModeToggle)> onToggle_;
  QList<PhoneModeToggle> toggles_;
  std::optional<PhoneModeToggle> lit_;
};

struct PhoneTopBarInputs {
  DateTime selectedDate;
  CalendarViewMode mode = CalendarViewMode::week;
  bool listMode = false;
  bool weekendsVisible = true;
  bool monthPanelOpen = false;
  DateTime now;
};

class PhoneTopBar : public QWidget {
  Q_OBJECT
 public:
  struct Actions {
    std::function<void()> onToday, onToggleMonthPanel, onShowAll, onOpenScanner;
    std::function<void(CalendarViewMode)> onSetViewMode;
  };
  static constexpr int kHeight = 48;
  PhoneTopBar(Actions actions, ui::TextController& search, QWidget* parent = nullptr);
  void update(const PhoneTopBarInputs& inputs);

  QString title() const { return shownTitle_; }
  double titleScale() const { return titleScale_; }
  bool searchOpen() const { return searchOpen_; }
  void setSearchOpen(bool open);
  // The action button with that label ("Heute", "Suchen", "KI-Scanner"),
  // null while hidden.
  QWidget* action(const QString& label) const;
  QWidget* titleArea() const { return titleArea_; }
  ViewModeSwitch* modeSwitch() const { return switch_; }
  ui::AppSearchField* searchField() const { return search_; }
  QWidget* searchCloseButton() const { return searchClose_; }

 protected:
  void resizeEvent(QResizeEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void applyTitle();
  void followSearchText();

  Actions actions_;
  QPointer<ui::TextController> searchText_;
  PhoneTopBarInputs inputs_;
  QStackedLayout* rows_ = nullptr;
  QWidget* titleArea_ = nullptr;
  QLabel* title_ = nullptr;
  TurningExpandIcon* expand_ = nullptr;
  QList<ui::IconActionButton*> actionButtons_;
  ViewModeSwitch* switch_ = nullptr;
  ui::AppSearchField* search_ = nullptr;
  QWidget* searchClose_ = nullptr;
  bool searchOpen_ = false;
  QString shownTitle_;
  double titleScale_ = 1;
};

}  // namespace tolvane
