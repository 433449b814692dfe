#pragma once
// The application's navigator: a stack of (route, page) on a
// QStackedWidget, the top page shown. Routes of the route table are opened
// after their guards; pages outside the table (review pages, pickers) are
// pushed as they are. A pushed page zooms and fades in (a jump under
// reduce motion); a page in a frame whose flight is on grows out of the
// page below instead and shrinks back into it when it closes.
//
// - push: opens a route on top; its task completes with the page's result
//   when the page is closed (none when closed without one, or when the
//   push was redirected or the navigator went away).
// - pop / maybePop: closes the top page; maybePop asks the page's pop check
//   first (the unsaved-changes guard hooks in there). The first page of a
//   navigator is never popped.
// - replaceAll: the route alone on the stack (no observer call).
// - navigate / navigatePath: back to the route when it is on the stack
//   (each page above it leaves only when its pop check allows it; the
//   entry then takes the new route object, so the main scaffold can switch
//   to the asked tab), else a push.
//
// The navigator is the UI kit's route container (closeCurrentRoute,
// BackIconButton, EscapeClosablePage act through it) and the screen
// framework's ScreenRouter. Observers see pushes and pops.
//
// UI thread only.

#include "shell/routing/RouteObject.h"
#include "ui/ScreenSeams.h"
#include "ui/routes/Routes.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QStackedWidget>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

namespace tolvane::shell {

class RouteTable;
class PageTransition;
class PageFlightShuttle;
enum class FlightDirection;
}  // namespace tolvane::shell
namespace tolvane::ui {
class DetailHeroFlight;
}  // namespace tolvane::ui
namespace tolvane::shell {

class NavigatorObserver {
 public:
  virtual ~NavigatorObserver() = default;
  virtual void didPush(const RouteObject& route, const RouteObject* previous) {
    (void)route;
    (void)previous;
  }
  virtual void didPop(const RouteObject& route, const RouteObject* previous) {
    (void)route;
    (void)previous;
  }
};

// Records every pushed named route as the usage event "screen_opened"
// (the trimmed name; an empty one records nothing) through the
// TrackingService of the service locator, when one is registered.
class AppRouteObserver : public NavigatorObserver {
 public:
  void didPush(const RouteObject& route, const RouteObject* previous) override;
};

using NavigatorObserverFactory = std::function<std::vector<std::shared_ptr<NavigatorObserver>>()>;
// The root navigator's observers: one new AppRouteObserver, and the main
// scaffold's behaviour-less observers (scaffold/GlobalShortcuts.h), each
// held by an observer of this navigator.
std::vector<std::shared_ptr<NavigatorObserver>> rootRouteObservers();

class Navigator : public QStackedWidget, public ui::RouteContainer, public ui::ScreenRouter {
  Q_OBJECT
 public:
  Navigator(const RouteTable& table, NavigatorObserverFactory observers, QWidget* parent = nullptr);
  ~Navigator() override;

  QCoro::Task<QVariant> push(RouteObject route);
  // A page outside the route table under `name` (empty: unnamed, so the
  // observer records nothing). Takes ownership of `page`.
  QCoro::Task<QVariant> pushPage(QWidget* page, QString name = {});
  void replaceAll(RouteObject route);
  void navigate(RouteObject route);
  // A path of the route table ("/patient-detail-route", "/invite-accepted?email=…").
  void navigatePath(const QString& pathWithQuery);

  // Closes the top page with `result`, whatever its pop check says; false
  // when it is the only page.
  bool pop(QVariant result = {});
  // The same after the page's pop check allowed it.
  bool maybePop(QVariant result);

  int depth() const override { return int(stack_.size()); }
  bool maybePop() override { return maybePop(QVariant()); }
  const RouteObject* topRoute() const;
  // Changes whenever the top entry is given a route (pushed, or handed a
  // new one by navigate), and not when it comes back to the top by a pop:
  // a page reading its route on topChanged acts only on a new one.
  quint64 topRouteSerial() const;
  QWidget* topPage() const;
  QList<RouteObject> routes() const;
  bool isTransitionRunning() const;

  // ui::RouteContainer
  void closeTopRoute() override { pop(); }
  bool maybePopTopRoute() override { return maybePop(QVariant()); }

 Q_SIGNALS:
  // After every change of the top page.
  void topChanged();

 private:
  struct Pending;
  struct Entry {
    RouteObject route;
    QPointer<QWidget> page;
    std::shared_ptr<Pending> pending;
    quint64 routeSerial = 0;
  };
  static QCoro::Task<QVariant> awaitResult(std::shared_ptr<Pending> pending);
  std::shared_ptr<Pending> pushEntry(RouteObject route, QWidget* page, bool notify);
  QWidget* buildPage(const RouteObject& route);
  void removeTop(QVariant result);
  void clearStack();
  void startTransition(QWidget* page);
  // Pages in a frame with its flight on grow out of the page below and
  // shrink back into it, in place of the zoom; a page outside a frame does
  // so when the page below shows a tile tagged like it. A page whose header
  // is tagged like a card of the page below flies as that card instead.
  static bool pageFlies(const QWidget* page, const QWidget* below);
  void startFlight(FlightDirection direction, QWidget* origin, QWidget* target);
  void showTop();

  const RouteTable& table_;
  std::vector<std::shared_ptr<NavigatorObserver>> observers_;
  std::vector<Entry> stack_;
  PageTransition* transition_ = nullptr;
  QPointer<QWidget> transitionOverlay_;
  QPointer<PageFlightShuttle> flight_;
  QPointer<ui::DetailHeroFlight> heroFlight_;
  quint64 nextRouteSerial_ = 1;
};

// Pushes `route` on the navigator that `context` belongs to (the nearest
// one up the widget tree, else the root navigator); completes with the
// page's result, none when it is closed without one or there is no
// navigator.
QCoro::Task<QVariant> pushRouteFrom(const QWidget* context, RouteObject route);
Navigator* navigatorOf(const QWidget* context);

// The root navigator once its first frame is on screen; none before.
Navigator* rootNavigator();
// Called by the routed content layer after its navigator's first frame.
void setRootNavigator(Navigator* navigator);

// The ScreenRouter of the screen framework: forwards to the root navigator
// (depth 0 and nothing popped while there is none).
std::shared_ptr<ui::ScreenRouter> rootScreenRouter();

}  // namespace tolvane::shell
