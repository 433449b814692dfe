#include "access/session/SessionFrame.h"

#include "access/Logout.h"
#include "access/session/SessionHandling.h"
#include "access/session/SyncProgressCard.h"
#include "core/ServiceLocator.h"
#include "data/sync/SyncProgress.h"
#include "shell/AppRoot.h"
#include "shell/routing/Navigator.h"
#include "shell/routing/RouteObject.h"
#include "ui/layout/Layout.h"
#include "ui/routes/Routes.h"

#include <QTimer>

namespace tolvane::access {

namespace {

QWidget* rootContext() {
  shell::Navigator* navigator = shell::rootNavigator();
  if (!navigator) return nullptr;
  QWidget* page = navigator->topPage();
  return page ? page : navigator;
}

// Runs `work` after the root navigator's next frame; while there is no root
// navigator yet (its first frame is still to come), asks again a frame later.
void afterRootFrame(std::function<void()> work) {
  if (shell::Navigator* navigator = shell::rootNavigator()) {
    ui::runAfterFrame(navigator, std::move(work));
    return;
  }
  QTimer::singleShot(16, qApp, [work = std::move(work)]() mutable { afterRootFrame(std::move(work)); });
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

  SessionHooks& session = sessionHooks();
  session.currentContext = &rootContext;
  session.topRouteName = []() -> QString {
    shell::Navigator* navigator = shell::rootNavigator();
    const shell::RouteObject* top = navigator ? navigator->topRoute() : nullptr;
    return top ? top->name : QString();
  };
  session.replaceRootStack = [](const shell::RouteObject& route) {
    if (shell::Navigator* navigator = shell::rootNavigator()) navigator->replaceAll(route);
  };
  session.afterNextFrame = &afterRootFrame;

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
