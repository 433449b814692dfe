#pragma once
// The version record of this platform (backend table `app_version`, one
// row per platform, public) and the two flags derived from it: an update
// is required (the running version is below `min_version`) or available
// (below `latest_version`). Listeners are told after every completed check
// that found a row. Two instances live in one run: the start-up check's
// own and the registered one. UI thread only.
#include "data/client/RealtimeClient.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

namespace tolvane {
class BackendClient;
}  // namespace tolvane

namespace tolvane::shell {

// QCoreApplication::applicationVersion() without a "+" build suffix.
QString runningAppVersion();

class AppVersionService : public QObject {
  Q_OBJECT
 public:
  // `platform` empty: buildPlatformName(); `runningVersion` empty: the
  // application's at each check.
  explicit AppVersionService(BackendClient* client, QString platform = {}, QString runningVersion = {},
                             QObject* parent = nullptr);
  ~AppVersionService() override;

  bool updateRequired() const { return updateRequired_; }
  bool updateAvailable() const { return updateAvailable_; }
  const std::optional<QString>& latestVersion() const { return latestVersion_; }
  // As stored; readers trim it.
  const std::optional<QString>& message() const { return message_; }
  const QString& platform() const { return platform_; }

  // Reads the record; a failure reaches the caller. Without a row nothing
  // changes and nobody is told.
  QCoro::Task<void> check();
  // Subscribes once to the record's changes ("public:app_version", every
  // event, this platform); each change runs check(), a failure is logged.
  void watchVersionRecord();
  bool isWatching() const { return channel_ != nullptr; }
  // Leaves the record's channel; nothing without one.
  void stopWatchingVersionRecord();

 Q_SIGNALS:
  void changed();

 private:
  static QCoro::Task<void> checkFromRealtime(QPointer<AppVersionService> self);

  QPointer<BackendClient> client_;
  QString platform_;
  QString runningVersion_;
  bool updateRequired_ = false;
  bool updateAvailable_ = false;
  std::optional<QString> latestVersion_;
  std::optional<QString> message_;
  QPointer<RealtimeChannel> channel_;
};

}  // namespace tolvane::shell
