#pragma once
// The calendar screen: the page of `CalendarRoute` (the main scaffold's
// "termine" tab). It hosts the CalendarViewModel view model and arranges the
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
#include "calendar/CalendarViewModel.h"
#include "calendar/CalendarScreenRules.h"
#include "calendar/CalendarToolbar.h"
#include "ui/ViewModelPage.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <tuple>

class QHBoxLayout;
class QSpacerItem;
class QVBoxLayout;

namespace tolvane::ui {
class ShortcutScope;
}  // namespace tolvane::ui

namespace tolvane {

class CalendarCompactBody;
class CalendarSidePanel;
class DragActionBar;
class MoveBanner;
class QuickViewPanelHost;

// What builds the calendar's main area for the current mode; the views
// register it. `effectiveMode` already accounts for mobile layouts.
struct CalendarBodyRequest {
  CalendarViewModel& page;
  CalendarViewMode effectiveMode;
  bool listMode = false;
  bool mobile = false;
  QWidget* parent = nullptr;
};
using CalendarBodyFactory = std::function<QWidget*(const CalendarBodyRequest&)>;
void registerCalendarBodyFactory(CalendarBodyFactory factory);
// The body of the list mode ("Alle Termine") comes from the planning area
// (registerCalendarListBodyFactory, scheduling/CalendarHooks.h).

class CalendarScreen : public ui::ViewModelPageOf<CalendarViewModel> {
  Q_OBJECT
 public:
  // `sources` unset: taken from the locator.
  CalendarScreen(ServiceLocator& locator, QWidget* parent = nullptr,
                 std::optional<CalendarViewModel::Sources> sources = std::nullopt);
  ~CalendarScreen() override;

  bool mobileLayout() const { return mobile_; }
  CalendarToolbar* toolbar() const { return toolbar_; }
  // None until the desktop layout first shows.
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
  void addSidePanel();
  void addContentColumn();
  void bindShortcuts();
  void followNotifiers();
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
  using BodyKey = std::tuple<CalendarViewMode, bool, bool>;  // mode, list mode, mobile
  std::optional<BodyKey> bodyKey_;
  // The day or week body last shown, kept hidden while the other one is
  // shown, so that switching back shows its pages and pictures as they are.
  std::optional<BodyKey> keptKey_;
  QPointer<QWidget> kept_;
  ui::ShortcutScope* shortcuts_ = nullptr;
  QuickViewPanelHost* quickViewHost_ = nullptr;
  Subscription held_;
  Subscription listed_;
  Subscription waitlist_;
  RequestedCountTally requested_;  // before the subscription that feeds it
  std::optional<int> requestCount_;  // the tally's last count, for a side panel made later
  Subscription appointments_;
};

}  // namespace tolvane
