#include "access/session/SessionRegistration.h"

#include "access/AccessSessionService.h"
#include "access/session/DataWindowSwitch.h"
#include "access/session/SessionHandling.h"
#include "core/Log.h"
#include "core/ServiceLocator.h"
#include "data/sync/ConnectivityWatch.h"
#include "data/sync/DataWindow.h"
#include "data/sync/SyncManager.h"
#include "shell/AreaRegistration.h"
#include "ui/feedback/Toast.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>

namespace tolvane::access {

namespace {

// What tells the synchronisation's triggers that the device came back: the
// application's state (the window active again after another had the
// focus), a minimised window (hidden, so that its return rebuilds the
// channels), and the end of a PIN lock. Lives as long as the triggers.
class SyncTriggerWiring : public QObject {
 public:
  SyncTriggerWiring(SyncTriggers& triggers, ConnectivityService& connectivity, AccessSessionService* access)
      : QObject(&triggers), triggers_(&triggers), connectivity_(&connectivity) {
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
      connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        lifecycle(appLifecycleFromQt(state));
      });
      app->installEventFilter(this);
    }
    // The start's hold until the account's profile row is known is no lock
    // of the device: its end is no return, whose resync would begin the load
    // before the calendar's first view (the load waits for that view).
    if (access)
      access_ = access->changes().listen([this](const ActiveAccess& a) {
        if (triggers_) triggers_->onAccessChanged(a.locked && !a.profilePending);
      });
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::WindowStateChange) return false;
    auto* window = qobject_cast<QWidget*>(watched);
    if (!window || !window->isWindow() || window->windowType() != Qt::Window) return false;
    if (window->windowState().testFlag(Qt::WindowMinimized)) {
      minimised_ = true;
      lifecycle(AppLifecycle::Hidden);
    } else if (std::exchange(minimised_, false)) {
      lifecycle(AppLifecycle::Resumed);
    }
    return false;
  }

 private:
  void lifecycle(AppLifecycle state) {
    if (!triggers_ || !connectivity_) return;
    // Restored from a minimised window, the application is often active all
    // along: its return counts once, from whichever side tells it first.
    if (state == AppLifecycle::Resumed && resumed_) return;
    resumed_ = state == AppLifecycle::Resumed;
    triggers_->onAppLifecycleChanged(state);
    if (state == AppLifecycle::Resumed) connectivity_->onAppResumed();
  }

  QPointer<SyncTriggers> triggers_;
  QPointer<ConnectivityService> connectivity_;
  Subscription access_;
  bool minimised_ = false;
  bool resumed_ = true;  // the program starts in the foreground
};

}  // namespace

shell::AreaRegistration sessionArea() {
  using K = shell::RegistrationKind;
  return {QStringLiteral("access/session"),
          {// The synchronisation's start-up: realtime, the connectivity watch (which
           // starts the connectivity service), the import watch, and realtime breaks
           // feeding the throttled reload.
           shell::serviceOffer<SyncTriggers>(
               80, K::Singleton, [](ServiceLocator& l, const shell::RegistrationContext&) {
             auto manager = l.get<SyncManager>();
             // Tables that stayed unloaded are told where the user is, with why.
             manager->setWarningToast([](const QString& text) {
               ui::ToastService* toasts = ui::toastServiceOrNull();
               const auto context = sessionHooks().currentContext;
               if (!toasts || !context) return;
               if (QWidget* page = context()) toasts->showWarning(QPointer<QWidget>(page), text);
             });
             log(QStringLiteral("--- Service Initialization Started ---"));
             manager->startRealtime(false);
             DataImportMonitor* imports = l.isRegistered<DataImportMonitor>() ? l.get<DataImportMonitor>().get() : nullptr;
             auto triggers = std::make_shared<SyncTriggers>(*manager, *l.get<ConnectivityService>(), imports);
             manager->setTriggers(triggers.get());
             std::weak_ptr<SyncManager> weak = manager;
             l.registerSingleton<SyncTriggers>(triggers, [weak](SyncTriggers&) {
               if (auto m = weak.lock()) m->setTriggers(nullptr);
             });
             triggers->startLifecycle();
             new SyncTriggerWiring(*triggers, *l.get<ConnectivityService>(),
                                   l.isRegistered<AccessSessionService>() ? l.get<AccessSessionService>().get() : nullptr);
           }),
           shell::serviceOffer<DataScopeWatcher>(
               82, K::Singleton, [](ServiceLocator& l, const shell::RegistrationContext&) {
             auto watcher = std::make_shared<DataScopeWatcher>(l);
             l.registerSingleton<DataScopeWatcher>(watcher, [](DataScopeWatcher& w) { w.stop(); });
             watcher->start();
           })}};
}

}  // namespace tolvane::access
