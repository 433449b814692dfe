#pragma once
// Puts a picked-up appointment back when it has not been dropped within
// three minutes. Every change of the held value restarts the wait for the
// item held then; when the wait ends and that very item (the same shared
// object) is still held, it is cleared and `onExpired` runs. A hold
// replaced by another pick-up is never released by the first wait.
//
// The timer is given so that tests run on simulated time. UI thread only.

#include "core/StateHolder.h"
#include "core/Stream.h"
#include "model/Appointment.h"

#include <chrono>
#include <functional>
#include <memory>

namespace tolvane {

class HeldAppointmentWatcher {
 public:
  using Held = std::shared_ptr<const AppointmentWithDetails>;
  // Starts a one-shot wait and answers how to cancel it.
  using StartTimer = std::function<std::function<void()>(std::chrono::milliseconds, std::function<void()>)>;
  static constexpr std::chrono::milliseconds kHoldTime{180000};

  // `startTimer` unset: a QTimer.
  HeldAppointmentWatcher(StateHolder<Held>& held, std::function<void()> onExpired, StartTimer startTimer = {});
  ~HeldAppointmentWatcher();
  HeldAppointmentWatcher(const HeldAppointmentWatcher&) = delete;
  HeldAppointmentWatcher& operator=(const HeldAppointmentWatcher&) = delete;

  bool waiting() const { return bool(cancel_); }

 private:
  void restart(const Held& now);

  StateHolder<Held>& held_;
  std::function<void()> onExpired_;
  StartTimer startTimer_;
  std::function<void()> cancel_;
  Subscription changes_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tolvane
