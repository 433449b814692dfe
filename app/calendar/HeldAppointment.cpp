/*
 * Listens to the held value and runs one cancellable wait at a time; restart cancels the old wait
 * before starting another.
 */
#include "calendar/HeldAppointment.h"

#include "core/StoredCall.h"

#include <QPointer>
#include <QTimer>

namespace tolvane {

namespace {

std::function<void()> startQtTimer(std::chrono::milliseconds after, std::function<void()> fire) {
  auto* timer = new QTimer;
  timer->setSingleShot(true);
  QPointer<QTimer> guarded(timer);
  // The callback owns the timer's end: it schedules the deletion itself, and the guarded pointer
  // makes a later cancel harmless.
  QObject::connect(timer, &QTimer::timeout, timer, [timer, fire = std::move(fire)] {
    timer->deleteLater();
    fire();
  });
  timer->start(after);
  return [guarded] {
    if (guarded) guarded->deleteLater();
  };
}

}  // namespace

HeldAppointmentWatcher::HeldAppointmentWatcher(StateHolder<Held>& held, std::function<void()> onExpired,
                                               StartTimer startTimer)
    : held_(held), onExpired_(std::move(onExpired)), startTimer_(startTimer ? std::move(startTimer) : StartTimer(startQtTimer)) {
  std::weak_ptr<bool> alive = alive_;
  changes_ = held_.changes().listen([this, alive](const Held& now) {
    if (alive.lock()) restart(now);
  });
  restart(held_.state());
}

HeldAppointmentWatcher::~HeldAppointmentWatcher() {
  *alive_ = false;
  // Expires the weak pointers first, so a callback that still arrives does not touch the destroyed
  // watcher.
  alive_.reset();
  changes_.cancel();
  if (cancel_) cancel_();
}

void HeldAppointmentWatcher::restart(const Held& now) {
  if (cancel_) {
    callStored(cancel_);
    cancel_ = nullptr;
  }
  if (!now) return;
  std::weak_ptr<bool> alive = alive_;
  // Capturing `item` keeps the object alive, so its address cannot be reused and the comparison
  // stays reliable.
  cancel_ = startTimer_(kHoldTime, [this, alive, item = now] {
    if (!alive.lock() || held_.state() != item) return;
    // Cleared before the emit, whose listener calls restart and would otherwise cancel the
    // finished wait.
    cancel_ = nullptr;
    held_.emit(nullptr);
    if (onExpired_) onExpired_();
  });
}

}  // namespace tolvane
