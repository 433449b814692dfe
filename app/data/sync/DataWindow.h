#pragma once
// Two practice-wide conditions that change what the synchronisation does.
//
// The data window: dated rows (appointments, prescriptions) are kept in the
// local lists only from a start date on, `appointment_window_years` of the
// practice back from today (2 years by default; 0 or less keeps
// everything). It is applied once when the local database is opened, reset
// at logout and otherwise changed only by an explicit, confirmed reload.
// Process-wide, UI thread only.
//
// The import monitor: while the backend runs a large data import for the
// practice (`office.import_running_since` set and fresh), every device
// pauses realtime and loading; when it ends, every device reloads.

#include "core/DateTime.h"
#include "data/repositories/DataWindowState.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

namespace tolvane {

class BackendClient;

// ---------------------------------------------------------------------------
// Data window

// The window itself (its years and start, applying and resetting it):
// data/repositories/DataWindowState.h.

// Reads the practice's `appointment_window_years` (none when unset).
using DataWindowSettingReader = std::function<QCoro::Task<std::optional<int>>()>;

// Reads the setting and applies it: none gives the default, below 1 gives
// no window; a failing reader is logged and gives the default. Logs the
// applied start date. Never fails. Run once when the local database opens.
QCoro::Task<void> applyDataWindowSetting(DataWindowSettingReader reader);
inline QCoro::Task<void> initDataWindow(DataWindowSettingReader reader) {
  return applyDataWindowSetting(std::move(reader));
}

// ---------------------------------------------------------------------------
// Import monitor

class DataImportMonitor : public QObject {
  Q_OBJECT
 public:
  struct Options {
    std::chrono::milliseconds refreshInterval{20000};
    // A mark this old or older counts as left behind by an import that
    // stopped without clearing it.
    std::chrono::milliseconds staleLimit{600000};
    // The current time; the system clock when empty.
    std::function<DateTime()> clock;
  };

  explicit DataImportMonitor(BackendClient* client, QObject* parent = nullptr);
  DataImportMonitor(BackendClient* client, Options options, QObject* parent = nullptr);
  ~DataImportMonitor() override;

  // Watches a practice: refreshes now (not awaited) and then every refresh
  // interval. Watching the practice already watched does nothing.
  void watch(qint64 officeId);
  // Stops the periodic refresh and forgets the practice.
  void stop();
  std::optional<qint64> watchedOfficeId() const { return officeId_; }
  bool isWatching() const { return timer_.isActive(); }
  // Refreshes started and not yet answered.
  int refreshesInFlight() const { return inFlight_; }

  // Reads `import_running_since` of the practice's backend row and stores it
  // (none when unset, unparsable or stale). A failure is logged and keeps
  // the previous state. Answers whether an import runs afterwards.
  QCoro::Task<bool> refreshFromBackend(qint64 officeId);

  // True exactly for a time less than the stale limit old.
  bool isFresh(const std::optional<DateTime>& since) const;
  // Stores the time (logged when it changed); emits `runningChanged()` only
  // when the running state itself changed, not when a running import only
  // renewed its mark.
  void setRunningSince(std::optional<DateTime> since);

  const std::optional<DateTime>& runningSince() const { return runningSince_; }
  bool isImportRunning() const { return runningSince_.has_value(); }

 Q_SIGNALS:
  // An import started or ended.
  void runningChanged();

 private:
  DateTime now() const;

  QPointer<BackendClient> client_;
  Options options_;
  QTimer timer_{this};
  std::optional<qint64> officeId_;
  std::optional<DateTime> runningSince_;
  int inFlight_ = 0;
};

}  // namespace tolvane
