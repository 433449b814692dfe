#pragma once
// The calendar screen: the page of `CalendarRoute` (the main scaffold's
// "termine" tab). It hosts the CalendarPage view model and arranges the
// desktop layout (sidebar with mini month, chips, weekend switch, search
// and entries; move banner, toolbar and the calendar body) or the compact
// body (toolbar, chip row, drop-down month). Every decision comes from
// CalendarScreenRules; the widgets here only draw and forward.
//
// The calendar body (day, week and nine-weeks grids, the list) is built by
// a factory the views register (`registerCalendarBodyFactory`); without
// one the body area stays empty.
//
// UI thread only.

#include "calendar/AppointmentListTallies.h"
#include "calendar/CalendarPage.h"
#include "calendar/CalendarScreenRules.h"
#include "ui/ViewModelPage.h"

#include <QDate>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QHBoxLayout;
class QSpacerItem;
class QVBoxLayout;
class QVariantAnimation;

namespace tolvane::ui {
class TextController;
class SegmentedChoice;
class ShortcutScope;
class AppSwitch;
class LabeledTextField;
}  // namespace tolvane::ui

namespace tolvane {

class CalendarCompactBody;
class DragActionBar;
class QuickViewPanelHost;
class TrackingService;

// ---- the mini month ----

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
  QSize sizeHint() const override;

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

// The date picker of the calendar: text entry "dd.MM.yyyy" with a switch to
// a month view, between `first` and `last` (1 January 2100 by default).
std::optional<QDate> pickDate(QWidget* context, const QDate& first, const QDate& initial,
                              const QDate& last = QDate(2100, 1, 1));

// ---- the toolbar ----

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

 private:
  void rebuildTodayButton();
  void applyCompact();
  bool measureFits() const;
  void updateTabletControls();

  Actions actions_;
  CalendarToolbarInputs inputs_;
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
  bool tablet_ = false;
  TabletToolbarControls tabletControls_;
  QWidget* searchBox_ = nullptr;
  QWidget* filterButton_ = nullptr;
  QWidget* scannerButton_ = nullptr;
  TurningExpandIcon* expandButton_ = nullptr;
};

// ---- the move banner ----

class MoveBanner : public QWidget {
  Q_OBJECT
 public:
  explicit MoveBanner(std::function<void()> onCancel, QWidget* parent = nullptr);
  void setHeld(const std::optional<AppointmentWithDetails>& held);
  QString text() const;

 private:
  QLabel* text_ = nullptr;
};

// ---- the side panel ----

// The banner the side panel shows below its month while the practice is
// the demo practice; registered by the area that owns the demo.
using CalendarDemoBannerFactory = std::function<QWidget*(QWidget* parent)>;
void registerCalendarDemoBanner(CalendarDemoBannerFactory factory);

class CalendarSidePanel : public QWidget {
  Q_OBJECT
 public:
  // `tracking` (may be null) learns that the planner was opened from here.
  CalendarSidePanel(CalendarPage& page, std::shared_ptr<TrackingService> tracking, QWidget* parent = nullptr);
  void update(const CalendarState& state);
  MiniMonthCalendar* miniMonth() const { return miniMonth_; }
  int chipCount() const;
  bool showsWeekendSwitch() const;
  QWidget* requestsEntry() const { return requests_; }
  QWidget* entry(const QString& label) const;
  void setRequestCount(int count);
  // Shows the registered demo banner while `demoPractice` holds true.
  void followDemoPractice(StateHolder<bool>& demoPractice);
  QWidget* demoBanner() const { return demoBanner_; }
  // The "Warteliste" entry's badge.
  void setWaitlistCount(int count);

 private:
  void rebuildChips(const CalendarState& state);
  void showDemoBanner(bool shown);

  CalendarPage& page_;
  MiniMonthCalendar* miniMonth_ = nullptr;
  QVBoxLayout* chips_ = nullptr;
  QWidget* chipBox_ = nullptr;
  QWidget* weekendRow_ = nullptr;
  ui::AppSwitch* weekendSwitch_ = nullptr;
  ui::LabeledTextField* search_ = nullptr;
  QVBoxLayout* entries_ = nullptr;
  QWidget* requests_ = nullptr;
  int requestCount_ = -1;
  QList<qint64> chipIds_;
  QList<qint64> chipSelected_;
  QPointer<QWidget> demoBanner_;
  Subscription demoPracticeSub_;
};

// ---- the page ----

// What builds the calendar's main area for the current mode; the views
// register it. `effectiveMode` already accounts for mobile layouts.
struct CalendarBodyRequest {
  CalendarPage& page;
  CalendarViewMode effectiveMode;
  bool listMode = false;
  bool mobile = false;
  QWidget* parent = nullptr;
};
using CalendarBodyFactory = std::function<QWidget*(const CalendarBodyRequest&)>;
void registerCalendarBodyFactory(CalendarBodyFactory factory);
// The body of the list mode ("Alle Termine"), registered by the planning
// area; none: the not-built page.
void registerCalendarListBodyFactory(CalendarBodyFactory factory);
const CalendarBodyFactory& calendarListBodyFactory();

class CalendarScreen : public ui::ViewModelPageOf<CalendarPage> {
  Q_OBJECT
 public:
  // `sources` unset: taken from the locator.
  CalendarScreen(ServiceLocator& locator, QWidget* parent = nullptr,
                 std::optional<CalendarPage::Sources> sources = std::nullopt);
  ~CalendarScreen() override;

  bool mobileLayout() const { return mobile_; }
  CalendarToolbar* toolbar() const { return toolbar_; }
  CalendarSidePanel* sidePanel() const { return sidePanel_; }
  // The banner of the layout shown.
  MoveBanner* moveBanner() const;
  // The compact layout's body, created when it is first shown.
  CalendarCompactBody* compactBody() const { return compact_; }
  QWidget* body() const { return body_; }
  DragActionBar* dragActionBar() const { return dragBar_; }
  QuickViewPanelHost* quickViewHost() const { return quickViewHost_; }
  // Escape's action: drops the held appointment; false when none was held.
  bool dropHeldAppointment();

 protected:
  void render() override;
  bool handleEscape() override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void arrange();
  void showLayout();
  bool decideMobile() const;
  void rebuildBody();
  CalendarToolbarInputs toolbarInputs() const;

  ServiceLocator& locator_;
  bool mobile_ = false;
  QVBoxLayout* layouts_ = nullptr;
  QWidget* desktop_ = nullptr;
  CalendarCompactBody* compact_ = nullptr;
  QHBoxLayout* bodyRow_ = nullptr;
  QSpacerItem* bodyGap_ = nullptr;
  QHBoxLayout* outer_ = nullptr;
  CalendarSidePanel* sidePanel_ = nullptr;
  CalendarToolbar* toolbar_ = nullptr;
  MoveBanner* banner_ = nullptr;
  DragActionBar* dragBar_ = nullptr;
  QWidget* bodyHost_ = nullptr;
  QWidget* body_ = nullptr;
  std::optional<std::tuple<CalendarViewMode, bool, bool>> bodyKey_;
  ui::ShortcutScope* shortcuts_ = nullptr;
  QuickViewPanelHost* quickViewHost_ = nullptr;
  Subscription held_;
  Subscription listed_;
  Subscription waitlist_;
  RequestedCountTally requested_;  // before the subscription that feeds it
  Subscription appointments_;
};

// Registers the page of `CalendarRoute`.
void registerCalendarPages();

}  // namespace tolvane
