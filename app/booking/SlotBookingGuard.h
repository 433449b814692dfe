#pragma once
// One booking of a slot at a time in the whole application. A second call
// for the same booking (same patient, therapist and start) while it runs is
// suppressed: it is logged, reported, and handed the running booking's
// result, so a double click or two paths finishing together book once. A
// different booking waits until the running one has ended and then runs;
// handing it the other booking's result would report a success that never
// happened. The guard lets go when the booking completes (with a value or an
// error) or after 30 seconds, so a hanging booking blocks nobody for long; a
// late completion never releases a newer booking.
//
// UI thread only.

#include "core/DateTime.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tolvane {

namespace ui {
class ErrorReporter;
}

struct SlotBookingKey {
  std::optional<qint64> patientId;
  std::optional<qint64> therapistId;
  DateTime start;
  bool operator==(const SlotBookingKey& o) const {
    return patientId == o.patientId && therapistId == o.therapistId && start.isAtSameMomentAs(o.start);
  }
};

// liveness: the application's guard is a process-wide instance, never destroyed.
class SlotBookingGuard : public QObject {
  Q_OBJECT
 public:
  // Starts a one-shot timer and answers its cancel function.
  using TimerStart = std::function<std::function<void()>(std::chrono::milliseconds, std::function<void()>)>;
  using ReporterSource = std::function<std::shared_ptr<ui::ErrorReporter>()>;

  static constexpr std::chrono::milliseconds kHoldLimit{30000};

  // Without a timer a QTimer is used; without a reporter source the
  // process's installed reporter.
  explicit SlotBookingGuard(TimerStart timer = {}, ReporterSource reporter = {});
  ~SlotBookingGuard() override;

  // The application's guard.
  static SlotBookingGuard& instance();

  // Runs `action` under the guard. `origin` names the calling path (such as
  // "calendar_paste"); a suppressed second call reports it for the first.
  QCoro::Task<bool> run(SlotBookingKey key, QString origin, std::function<QCoro::Task<bool>()> action);

  bool isBusy() const;

 Q_SIGNALS:
  // A booking completed or the guard let go of one.
  void changed();

 private:
  struct Running;
  void release(const std::shared_ptr<Running>& run);
  QCoro::Task<void> waitForChange();

  TimerStart timer_;
  ReporterSource reporter_;
  std::shared_ptr<Running> current_;
};

}  // namespace tolvane
