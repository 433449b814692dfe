#pragma once
// The switch of the data window at run time. The practice may change how
// many years of dated rows each device keeps (`appointment_window_years`);
// the watcher follows the local practice rows, offers a reload once per new
// value — after a running initial load has ended — and the reload applies
// the window, drops the cached list streams and rebuilds the view tree.
// Without the reload the value takes effect at the next start.
//
// A switch that fails after the window was applied leaves the new window in
// force; the next change or the next start applies it fully.
//
// UI thread only.

#include "core/Stream.h"
#include "model/Office.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>

#include <functional>
#include <optional>

namespace tolvane {
class ServiceLocator;
}

namespace tolvane::access {

inline const QString kDataWindowChangedText = QStringLiteral(
    "Der Datenumfang der Praxis wurde angepasst. Er gilt nach dem Neuladen, sonst beim nächsten Start.");
inline const QString kDataWindowReloadLabel = QStringLiteral("Jetzt neu laden");

// A practice's setting as a window: none gives the default, below 1 no window.
std::optional<int> dataWindowOfSetting(std::optional<qint64> setting);

class DataScopeWatcher : public QObject {
  Q_OBJECT
 public:
  explicit DataScopeWatcher(ServiceLocator& locator, QObject* parent = nullptr);
  ~DataScopeWatcher() override;

  // Cancels an earlier subscription; follows the local practice rows when
  // the entity repository is registered (stream errors are ignored).
  void start();
  void stop();
  bool isWatching() const { return offices_.isActive(); }

  void onOffices(const QList<Office>& offices);
  // Waits for a running load, then prompts when the change is still pending.
  QCoro::Task<void> offerReload();
  void showReloadPrompt();
  // Applies the window and restarts the view tree; once at a time.
  QCoro::Task<void> reloadWithWindow(std::optional<int> years);

  bool hasPending() const { return pending_; }
  std::optional<int> pendingYears() const { return pendingYears_; }
  bool hasPrompted() const { return prompted_; }
  std::optional<int> promptedYears() const { return promptedYears_; }
  bool switchRunning() const { return running_; }

  // The rebuild of the view tree; unset: shell::restartApplication.
  void setRestart(std::function<void()> restart) { restart_ = std::move(restart); }

 private:
  void clearPendingAndPrompted();
  QCoro::Task<void> waitForRunningLoad();

  ServiceLocator& locator_;
  Subscription offices_;
  std::function<void()> restart_;
  std::optional<int> pendingYears_;
  bool pending_ = false;
  std::optional<int> promptedYears_;
  bool prompted_ = false;
  bool running_ = false;
  // The session generation the values above belong to: a new session
  // scope (logout, user switch) forgets them.
  qint64 generation_ = 0;
};

}  // namespace tolvane::access
