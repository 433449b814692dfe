/*
 * Lets one slot booking run at a time. A call with the key of the running booking does not book
 * again but waits and gets that run's value or exception; a call with another key waits its turn.
 * Waiters sleep on the changed signal and test their condition again after each wake-up. A timer
 * frees the guard when a booking holds it too long.
 */
#include "booking/SlotBookingGuard.h"

#include "core/ErrorText.h"
#include "core/Log.h"
#include "ui/ErrorReporter.h"

#include <QCoro/QCoroSignal>
#include <QPointer>
#include <QTimer>

#include <exception>

namespace tolvane {

struct SlotBookingGuard::Running {
  SlotBookingKey key;
  QString origin;
  bool finished = false;
  bool value = false;
  std::exception_ptr error;
  std::function<void()> cancelTimer;
};

SlotBookingGuard::SlotBookingGuard(TimerStart timer, ReporterSource reporter)
    : timer_(std::move(timer)), reporter_(std::move(reporter)) {
  if (!timer_) {
    timer_ = [this](std::chrono::milliseconds after, std::function<void()> fire) -> std::function<void()> {
      auto* t = new QTimer(this);
      t->setObjectName(QStringLiteral("slotBookingHold"));
      t->setSingleShot(true);
      QObject::connect(t, &QTimer::timeout, t, [t, fire = std::move(fire)] {
        t->deleteLater();
        fire();
      });
      t->start(after);
      // The timer deletes itself after firing, so a later cancel must be able to find it gone.
      QPointer<QTimer> guarded(t);
      return [guarded] {
        if (guarded) {
          guarded->stop();
          guarded->deleteLater();
        }
      };
    };
  }
  if (!reporter_) reporter_ = [] { return ui::installedErrorReporter(); };
}

SlotBookingGuard::~SlotBookingGuard() = default;

SlotBookingGuard& SlotBookingGuard::instance() {
  // Never deleted, so no destructor runs at process exit, when the Qt application may already be
  // gone.
  static SlotBookingGuard* guard = new SlotBookingGuard();
  return *guard;
}

bool SlotBookingGuard::isBusy() const { return current_ != nullptr; }

QCoro::Task<void> SlotBookingGuard::waitForChange() { co_await qCoro(this, &SlotBookingGuard::changed); }

void SlotBookingGuard::release(const std::shared_ptr<Running>& run) {
  // A run that outlasted the hold limit may end while another one is current, and must not free
  // that one. The signal is sent regardless, since callers with its key still wait for its end.
  if (current_ == run) current_.reset();
  Q_EMIT changed();
}

QCoro::Task<bool> SlotBookingGuard::run(SlotBookingKey key, QString origin, std::function<QCoro::Task<bool>()> action) {
  while (current_) {
    if (current_->key == key) {
      log(QStringLiteral("⏭️ Zweite Slot-Buchung waehrend der laufenden unterdrueckt."));
      // Held separately, because current_ may be reset or replaced during the wait.
      const std::shared_ptr<Running> running = current_;
      try {
        if (const auto reporter = reporter_ ? reporter_() : nullptr) {
          ui::ReportScope scope;
          scope.contexts.insert(QStringLiteral("first_booking_call"),
                                QVariantMap{{QStringLiteral("stack"), running->origin}});
          reporter->captureMessage(QStringLiteral("Doppelte Slot-Buchung unterdrueckt"), ui::ReportLevel::Error, scope);
        }
      } catch (...) {
        log(QStringLiteral("⚠️ Doppelte Slot-Buchung nicht gemeldet: ") + errorText(std::current_exception()));
        // A failed report changes nothing for the caller.
      }
      while (!running->finished) co_await waitForChange();
      if (running->error) std::rethrow_exception(running->error);
      co_return running->value;
    }
    co_await waitForChange();
  }

  // Nothing suspends between the loop's last test and setting current_, so two waiters cannot both
  // start.
  auto running = std::make_shared<Running>();
  running->key = key;
  running->origin = origin;
  current_ = running;
  std::weak_ptr<Running> weak = running;
  // The limit only frees the guard for others; the action itself keeps running.
  running->cancelTimer = timer_(kHoldLimit, [this, weak] {
    if (auto r = weak.lock()) release(r);
  });
  try {
    running->value = co_await action();
  } catch (...) {
    // Kept until the timer is cancelled and the guard released, then thrown to this caller and to
    // those waiting on the same key.
    running->error = std::current_exception();
  }
  // Set before release, whose signal wakes the waiters that test it.
  running->finished = true;
  if (running->cancelTimer) running->cancelTimer();
  release(running);
  if (running->error) std::rethrow_exception(running->error);
  co_return running->value;
}

}  // namespace tolvane
