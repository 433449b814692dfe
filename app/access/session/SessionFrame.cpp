#include "access/session/SessionFrame.h"

#include "access/Logout.h"
#include "access/session/PracticeKeyGate.h"
#include "access/session/SessionHandling.h"
#include "access/session/SyncProgressCard.h"
#include "core/ServiceLocator.h"
#include "data/sync/SyncProgress.h"
#include "shell/AppRoot.h"
#include "shell/ServiceRegistration.h"
#include "shell/routing/Navigator.h"
#include "shell/routing/RouteObject.h"
#include "shell/routing/RoutedContent.h"
#include "ui/layout/Layout.h"
#include "ui/routes/Routes.h"

namespace tolvane::access {

namespace {

// The root navigator, or before its first frame the navigator being built:
// the start-up handling of a stored session navigates before that frame.
shell::Navigator* rootOrBuiltNavigator() {
  if (shell::Navigator* navigator = shell::rootNavigator()) return navigator;
  return shell::routedContentNavigator();
}

QWidget* rootContext() {
  shell::Navigator* navigator = shell::rootNavigator();
  if (!navigator) return nullptr;
  QWidget* page = navigator->topPage();
  return page ? page : navigator;
}

QWidget* buildSyncCardLayer(QWidget* parent) {
  ServiceLocator& locator = ServiceLocator::instance();
  if (!locator.isRegistered<SyncProgressNotifier>()) return nullptr;
  SyncProgressNotifier* notifier = locator.get<SyncProgressNotifier>().get();
  auto* host = new ui::SyncProgressHost(nullptr, notifier, parent);
  host->setObjectName(QStringLiteral("SyncCardLayer"));
  // Empty, the layer lets the pointer through to the routed content.
  auto follow = [host, notifier] { host->setAttribute(Qt::WA_TransparentForMouseEvents, !notifier->isActive()); };
  QObject::connect(notifier, &SyncProgressNotifier::changed, host, follow);
  follow();
  return host;
}

}  // namespace

void installSessionFrame() {
  SyncProgressCard::install();
  shell::setShellLayer(shell::ShellLayer::SyncCard, &buildSyncCardLayer);
  installPracticeKeyGate();

  SessionHooks& session = sessionHooks();
  session.currentContext = &rootContext;
  session.canNavigate = [] { return rootOrBuiltNavigator() != nullptr; };
  session.topRouteName = []() -> QString {
    shell::Navigator* navigator = rootOrBuiltNavigator();
    const shell::RouteObject* top = navigator ? navigator->topRoute() : nullptr;
    return top ? top->name : QString();
  };
  session.replaceRootStack = [](const shell::RouteObject& route) {
    if (shell::Navigator* navigator = rootOrBuiltNavigator()) navigator->replaceAll(route);
  };
  // The calendar's first view is read from the local tables while the
  // initial load would write them; the load begins once that view is shown
  // (at most half a minute later, should the view never come).
  session.beforeInitialLoad = [] { return shell::firstCalendarViewShown(std::chrono::seconds(30)); };
  session.rootStackHoldsOnly = [](const shell::RouteObject& route) {
    shell::Navigator* navigator = rootOrBuiltNavigator();
    if (!navigator) return false;
    const QList<shell::RouteObject> routes = navigator->routes();
    return routes.size() == 1 && routes.first() == route;
  };

  LogoutHooks& logout = logoutHooks();
  logout.showLoginPage = []() -> QWidget* {
    shell::Navigator* navigator = shell::rootNavigator();
    if (!navigator) return nullptr;
    navigator->replaceAll(shell::LoginRoute());
    return rootContext();
  };
  logout.currentContext = &rootContext;
}

void startSessionHandling(ServiceLocator& locator) { installSessionHandling(locator); }

}  // namespace tolvane::access
