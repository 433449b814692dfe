#pragma once
// The container that swaps the appointment detail's content when the user
// steps to another appointment of the prescription: the new content slides
// in by one width (from the right going forward, from the left going back)
// while the old one slides out to the other side, both clipped to the
// container. A switch locks further switches for 300 ms.

#include "model/Appointment.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QParallelAnimationGroup;

namespace tolvane {

// The one-shot timer that ends a switch's lock; tests drive their own.
class SwitchLockTimer {
 public:
  virtual ~SwitchLockTimer() = default;
  // Replaces a running countdown.
  virtual void start(int ms, std::function<void()> done) = 0;
  virtual void cancel() = 0;
};

// A single-shot QTimer owned by `owner`.
std::unique_ptr<SwitchLockTimer> qtSwitchLockTimer(QObject* owner);

class AppointmentSwitcher : public QWidget {
 public:
  static constexpr int kSwitchMs = 300;
  using Builder = std::function<QWidget*(const AppointmentWithDetails&)>;

  // Shows `first` through `builder`; without a lock timer a QTimer serves.
  AppointmentSwitcher(const AppointmentWithDetails& first, Builder builder,
                      std::unique_ptr<SwitchLockTimer> lockTimer = nullptr, QWidget* parent = nullptr);
  ~AppointmentSwitcher() override;

  // Shows `next`, sliding towards later appointments when `forward`.
  // Ignored (false) while a switch is locked or for the appointment shown.
  bool switchTo(const AppointmentWithDetails& next, bool forward);

  const AppointmentWithDetails& current() const { return current_; }
  bool forward() const { return forward_; }
  bool isSwitching() const { return switching_; }
  // The content of `current()`, named "appointment-detail-<id>".
  QWidget* currentContent() const { return content_.data(); }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* build(const AppointmentWithDetails& appointment);
  void finishAnimation();

  AppointmentWithDetails current_;
  Builder builder_;
  std::unique_ptr<SwitchLockTimer> lockTimer_;
  bool forward_ = true;
  bool switching_ = false;
  QPointer<QWidget> content_;
  QPointer<QWidget> leaving_;
  QPointer<QParallelAnimationGroup> animation_;
};

}  // namespace tolvane
