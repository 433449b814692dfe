#pragma once
// The main scaffold page: one page per visible main entry, chosen in a side
// menu when the window is wider than tall and in a bottom bar otherwise,
// with a "Mehr" sheet for the entries that do not fit. Above the pages sit
// the offline banner (while offline) and the slot of the update banner.
//
// The page's view model keeps MainScaffoldState; every decision lives in
// MainNavigation.h. The tab router builds a tab's page on its first visit;
// a new router key (another role or visible set) builds a new router that
// starts on its first tab.
//
// UI thread only.

#include "core/ServiceLocator.h"
#include "core/Stream.h"
#include "model/Office.h"
#include "model/StoredEnums.h"
#include "shell/routing/RouteObject.h"
#include "shell/routing/RoutePages.h"
#include "shell/scaffold/MainNavigation.h"
#include "ui/BaseViewModel.h"
#include "ui/ViewModelPage.h"
#include "ui/feedback/OfflineBanner.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QHBoxLayout;
class QLabel;
class QVariantAnimation;
class QVBoxLayout;

namespace tolvane::ui {
class TrailGrowthListener;
}

namespace tolvane::shell {

struct MainScaffoldState {
  bool online = true;
  UserRole userRole = UserRole::therapist;
  std::optional<RolePermissions> permissions;
  MainNavBadges navBadges;
  int heldAppointmentMailsCount = 0;
  bool currentAccessNeedsPinSetup = false;
  bool roomManagementEnabled = false;
  bool appointmentRequestsEnabled = false;
  // A realtime channel waits several seconds to join again (the
  // synchronisation's liveChangesLate): other devices' changes come late.
  bool liveChangesLate = false;
  // The acting person is not known yet (ScaffoldAccessSource::personPending):
  // the role above is a stand-in, and no tab is built for it.
  bool personPending = false;
  // No entity among the fields: the member-wise == is the records' deep rule.
  bool operator==(const MainScaffoldState&) const = default;
  // "MainScaffoldState(online: true, userRole: UserRole.therapist, …)"
  QString toString() const;
};

// Online from ConnectivityService (when registered; online until its first
// check), role, permissions and PIN state from the access seam, the badge
// map and the held-mails count from their holders, room management and
// appointment requests from the practice row (OfficeService, when
// registered). Built, it holds the values as they stand; `start()` (the
// page's first show) follows their changes.
class MainScaffoldViewModel : public ui::BaseViewModel<MainScaffoldState> {
  Q_OBJECT
 public:
  explicit MainScaffoldViewModel(ServiceLocator& locator);
  // Opens the subscriptions once; nothing after dispose.
  void start();
  bool isStarted() const { return started_; }
  void dispose() override;
  // Reads every source anew.
  void refresh();
  // The lock button: the access area's lock key action (lockNow).
  void lockDevice(QWidget* context);
  // The active entry's label as the first step of every page's breadcrumb
  // trail (nothing without a trail tracker).
  void setTrailRoot(const QString& label);

 private:
  ServiceLocator& locator_;
  bool online_ = true;
  bool liveChangesLate_ = false;
  bool started_ = false;
  std::optional<Office> office_;
};

// The full-width bar "Keine Verbindung: Offlinemodus" above the area pages
// (the scaffold shows it by its state's `online`).
using OfflineBanner = ui::OfflineBanner;

// Shows one page at a time; a switch slides the new page in over 300 ms
// from the given edge (a jump under reduce motion).
class MainPagesSwitcher : public QWidget {
  Q_OBJECT
 public:
  explicit MainPagesSwitcher(QWidget* parent = nullptr);
  void show(QWidget* page, std::optional<SlideEdge> edge);
  QWidget* current() const { return current_; }
  bool isSliding() const;
  // Ends a running slide at once.
  void finishSlide();

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  QPointer<QWidget> current_;
  QVariantAnimation* slide_ = nullptr;
};

class MainSideMenu;
class MainBottomBar;
class MoreSheet;

class MainScaffoldPage : public ui::ViewModelPage {
  Q_OBJECT
 public:
  MainScaffoldPage(ServiceLocator& locator, RouteObject route, QWidget* parent = nullptr);
  ~MainScaffoldPage() override;

  MainScaffoldViewModel* model() const;
  const QList<MainNavItem>& visibleItems() const { return visible_; }
  const QString& routerKey() const { return routerKey_; }
  int activeIndex() const { return active_; }
  // The page of a position, when it was built.
  QWidget* pageAt(int index) const;
  bool isPortrait() const;
  NavOverflow navLayout() const;
  MainSideMenu* sideMenu() const { return sideMenu_; }
  MainBottomBar* bottomBar() const { return bottomBar_; }
  OfflineBanner* offlineBanner() const { return offline_; }
  // The quiet line while online with late live changes.
  QLabel* liveChangesLateNotice() const { return lateNotice_; }
  static QString liveChangesLateText();
  QWidget* updateBannerSlot() const { return updateSlot_; }
  MainPagesSwitcher* switcher() const { return switcher_; }
  // The open sheet, or null.
  MoreSheet* moreSheet() const;

  // Activates the page at a position (builds it on the first visit).
  void setActiveIndex(int index);
  // The slot of the side menu or the bottom bar was chosen.
  void chooseNavSlot(int slot);
  // Opens the sheet of the hidden entries.
  void showOverflowSheet();
  // Switches to the tab of a child route; false when it is not visible.
  bool showChild(const QString& childRouteName);
  void lockDevice();

 protected:
  void render() override;
  void resizeEvent(QResizeEvent*) override;
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void followNavigator();
  void rebuildRouterIfNeeded();
  void relayoutNav();
  void readRoute();

  QList<MainNavItem> visible_;
  QString routerKey_;
  std::vector<QPointer<QWidget>> pages_;
  int active_ = 0;
  int lastIndex_ = 0;
  int direction_ = 1;
  QString pendingChild_;
  MainSideMenu* sideMenu_ = nullptr;
  MainBottomBar* bottomBar_ = nullptr;
  QWidget* column_ = nullptr;
  OfflineBanner* offline_ = nullptr;
  QLabel* lateNotice_ = nullptr;
  QWidget* updateSlot_ = nullptr;
  MainPagesSwitcher* switcher_ = nullptr;
  QPointer<MoreSheet> sheet_;
  quint64 servedRouteSerial_ = 0;
  // What the guide character was last told (ScaffoldGuide.h).
  bool guideStarted_ = false;
  std::optional<MainScaffoldState> guideState_;
  std::unique_ptr<ui::TrailGrowthListener> trailListener_;
};

// A destination of the side menu or the sheet: badged icon and label.
class NavDestination : public QWidget {
  Q_OBJECT
 public:
  NavDestination(const MainNavItem& item, std::optional<ui::NavBadge> badge, bool selected, QColor color,
                 QWidget* parent = nullptr);
  QString label() const;
  bool isSelected() const { return selected_; }
  // The badged icon above the label.
  QWidget* icon() const { return icon_; }
  // Runs when a press on the row is released on it: acting on the press
  // would close the "Mehr" sheet under the pointer and hand the release to
  // whatever lies below it.
  std::function<void()> onTap;

 protected:
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void paintEvent(QPaintEvent*) override;

 private:
  QLabel* label_ = nullptr;
  QWidget* icon_ = nullptr;
  bool selected_ = false;
  bool pressed_ = false;
};

class MainSideMenu : public QWidget {
  Q_OBJECT
 public:
  explicit MainSideMenu(MainScaffoldPage* scaffold);
  // `heldMails`: the appointment mails waiting for release.
  void rebuild(const QList<MainNavItem>& items, const MainNavBadges& badges, int activeIndex, int heldMails = 0);
  QList<NavDestination*> destinations() const;
  NavOverflow layoutFor(int n) const;
  QWidget* dock() const { return dock_; }
  QWidget* lockButton() const { return lock_; }
  // Lies over the messages entry's icon while that entry is in the rail:
  // the held-mails hint points at it. The rows are made anew when what they
  // show changes; the hint and a card it shows stay with this one.
  QWidget* heldMailsHintTarget() const { return heldMailsTarget_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void placeHeldMailsTarget();
  void updateHeldMailsHint();

  // What the rail's rows were last made from.
  struct RailInputs {
    QList<MainNavItem> items;
    MainNavBadges badges;
    int selected = -1;
    NavOverflow layout;
    QColor color;
    bool operator==(const RailInputs&) const = default;
  };

  MainScaffoldPage* scaffold_;
  QVBoxLayout* rail_ = nullptr;
  std::optional<RailInputs> railInputs_;
  QWidget* dock_ = nullptr;
  QWidget* lock_ = nullptr;
  QWidget* heldMailsTarget_ = nullptr;
  QPointer<QWidget> messagesIcon_;
  int heldMails_ = 0;
  Subscription attention_;
};

class MainBottomBar : public QWidget {
  Q_OBJECT
 public:
  explicit MainBottomBar(MainScaffoldPage* scaffold);
  void rebuild(const QList<MainNavItem>& items, const MainNavBadges& badges, int activeIndex, int windowWidth);
  QList<NavDestination*> destinations() const;
  const NavOverflow& navSlots() const { return layout_; }

 protected:
  void mousePressEvent(QMouseEvent*) override;
  void paintEvent(QPaintEvent*) override;

 private:
  MainScaffoldPage* scaffold_;
  QHBoxLayout* row_ = nullptr;
  NavOverflow layout_;
};

// The in-window modal sheet of the hidden entries: the title "Mehr" and a
// row per hidden entry (the active one selected and in weight 600), at most
// 85 % of the window's height. A row closes the sheet, then activates its
// page.
class MoreSheet : public QWidget {
  Q_OBJECT
 public:
  MoreSheet(MainScaffoldPage* scaffold, int firstHidden);
  QList<NavDestination*> rows() const;
  QWidget* sheet() const { return sheet_; }
  void tapRow(int j);
  void close();
  bool isClosed() const { return closed_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mousePressEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void paintEvent(QPaintEvent*) override;

 private:
  void place();
  QPointer<MainScaffoldPage> scaffold_;
  int firstHidden_;
  QWidget* sheet_ = nullptr;
  bool closed_ = false;
};

// The page of the route "MainScaffold"; the page registry holds it from the
// start.
RoutePageBuilder mainScaffoldPageBuilder();

}  // namespace tolvane::shell
