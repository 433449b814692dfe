#include "access/session/SessionRegistration.h"

#include "access/session/DataWindowSwitch.h"
#include "access/session/SessionHandling.h"
#include "core/Log.h"
#include "core/ServiceLocator.h"
#include "data/sync/ConnectivityWatch.h"
#include "data/sync/DataWindow.h"
#include "data/sync/SyncManager.h"
#include "shell/AreaRegistration.h"
#include "ui/feedback/Toast.h"

#include <QPointer>
#include <QWidget>

namespace tolvane::access {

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
           }),
           shell::serviceOffer<DataScopeWatcher>(
               82, K::Singleton, [](ServiceLocator& l, const shell::RegistrationContext&) {
             auto watcher = std::make_shared<DataScopeWatcher>(l);
             l.registerSingleton<DataScopeWatcher>(watcher, [](DataScopeWatcher& w) { w.stop(); });
             watcher->start();
           })}};
}

}  // namespace tolvane::access
