#pragma once
// Keeps this device's claim on the practice's printed QR code while the
// link dialog shows it: a heartbeat every 30 s (the first one interval
// after the start), and the release once it stops or goes away.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>

namespace tolvane {
class BackendClient;
}

namespace tolvane::questionnaires {

class FormQrSessionKeeper : public QObject {
  Q_OBJECT
 public:
  static constexpr std::chrono::milliseconds kHeartbeatInterval{30000};

  FormQrSessionKeeper(QPointer<BackendClient> client, QString deviceKey,
                      std::chrono::milliseconds interval = kHeartbeatInterval, QObject* parent = nullptr);
  // Releases the claim when it was not stopped before.
  ~FormQrSessionKeeper() override;

  void start();
  // Stops the heartbeat for now and keeps the claim (start again resumes).
  void pause() { timer_.stop(); }
  // Stops the heartbeat and releases the claim, once.
  void stop();
  bool isRunning() const { return timer_.isActive(); }

 private:
  QPointer<BackendClient> client_;
  QString deviceKey_;
  QTimer timer_;
  bool released_ = false;
};

}  // namespace tolvane::questionnaires
