#pragma once
// The services the UI kit itself reaches for (toasts, the guide's hints, the
// connectivity, the sync progress, the breadcrumb trail, the tab requests and
// the backend of stored pictures), in one process-wide object. The service
// registration fills it as it registers each of them; a test installs the few
// it needs with a `KitServicesScope`. The kit holds them weakly: whoever
// registered a service owns it, and a service that is gone reads as absent,
// so every kit path that needs one has its "none installed" branch.
// UI thread only.
#include <memory>

namespace tolvane {
class BackendClient;
class ConnectivityService;
class SyncProgressNotifier;
}  // namespace tolvane

namespace tolvane::ui {

class ActiveViewTracker;
class ScreenRouter;
class TabRequestSource;
class ToastService;
class TolHintService;

struct KitServices {
  std::weak_ptr<ToastService> toasts;
  std::weak_ptr<TolHintService> hints;
  std::weak_ptr<ConnectivityService> connectivity;
  std::weak_ptr<SyncProgressNotifier> syncProgress;
  std::weak_ptr<ActiveViewTracker> viewTracker;
  std::weak_ptr<ScreenRouter> router;
  std::weak_ptr<TabRequestSource> tabRequests;
  std::weak_ptr<BackendClient> backend;
};

// The installed services; the registration sets its fields one by one.
KitServices& installedKitServices();
void installKitServices(KitServices services);

// Installs `services` for its lifetime and puts back what was installed before.
class KitServicesScope {
 public:
  explicit KitServicesScope(KitServices services);
  ~KitServicesScope();
  KitServicesScope(const KitServicesScope&) = delete;
  KitServicesScope& operator=(const KitServicesScope&) = delete;

 private:
  KitServices previous_;
};

}  // namespace tolvane::ui
