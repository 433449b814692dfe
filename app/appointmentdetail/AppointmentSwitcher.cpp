/*
 * Keeps one content widget on display and replaces it with a slide. switchTo takes the lock, ends
 * any slide still under way, builds the new content and moves both widgets in one animation group.
 * Lock and animation run independently: the timer's callback clears switching_, while the group's
 * end disposes of the old content. The widgets and the group are held through QPointer, because Qt
 * deletes them later from the event loop.
 */
#include "appointmentdetail/AppointmentSwitcher.h"

#include "ui/theme/Motion.h"

#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QResizeEvent>
#include <QTimer>

namespace tolvane {

namespace {

class QtSwitchLockTimer final : public SwitchLockTimer {
 public:
  explicit QtSwitchLockTimer(QObject* owner) : timer_(new QTimer(owner)) {
    timer_->setSingleShot(true);
    QObject::connect(timer_, &QTimer::timeout, timer_, [this] {
      // done_ is emptied before the call, so a callback that starts a new countdown keeps the one
      // it has just stored.
      if (auto done = std::exchange(done_, nullptr)) done();
    });
  }
  // The QTimer belongs to the owner and can outlive this wrapper; stopped here, it can't fire into
  // a lambda whose `this` is gone.
  ~QtSwitchLockTimer() override {
    if (timer_) timer_->stop();
  }
  void start(int ms, std::function<void()> done) override {
    done_ = std::move(done);
    if (timer_) timer_->start(ms);
  }
  void cancel() override {
    done_ = nullptr;
    if (timer_) timer_->stop();
  }

 private:
  QPointer<QTimer> timer_;
  std::function<void()> done_;
};

QString keyOf(const AppointmentWithDetails& appointment) {
  return QStringLiteral("appointment-detail-") + QString::number(appointment.appointment->id.value_or(0));
}

QEasingCurve easeInCubic() { return ui::cubicCurve(0.55, 0.055, 0.675, 0.19); }

}  // namespace

std::unique_ptr<SwitchLockTimer> qtSwitchLockTimer(QObject* owner) {
  return std::make_unique<QtSwitchLockTimer>(owner);
}

AppointmentSwitcher::AppointmentSwitcher(const AppointmentWithDetails& first, Builder builder,
                                         std::unique_ptr<SwitchLockTimer> lockTimer, QWidget* parent)
    : QWidget(parent), current_(first), builder_(std::move(builder)), lockTimer_(std::move(lockTimer)) {
  if (!lockTimer_) lockTimer_ = qtSwitchLockTimer(this);
  content_ = build(current_);
  content_->setGeometry(rect());
}

AppointmentSwitcher::~AppointmentSwitcher() {
  // The lock's callback points at this object.
  lockTimer_->cancel();
}

QWidget* AppointmentSwitcher::build(const AppointmentWithDetails& appointment) {
  QWidget* child = builder_ ? builder_(appointment) : nullptr;
  // A missing builder or a null result gives an empty widget, so the callers can use the result
  // unchecked.
  if (!child) child = new QWidget;
  child->setParent(this);
  child->setObjectName(keyOf(appointment));
  // setParent hides the widget, so show has to follow it.
  child->show();
  return child;
}

bool AppointmentSwitcher::switchTo(const AppointmentWithDetails& next, bool forward) {
  // Two appointments without an id compare equal here, so a switch between them is refused.
  if (switching_ || next.appointment->id == current_.appointment->id) return false;
  switching_ = true;
  lockTimer_->start(kSwitchMs, [this] { switching_ = false; });
  current_ = next;
  forward_ = forward;

  // Must run before content_ moves to leaving_: it clears leaving_ and puts the present content at
  // 0,0, where its way out starts.
  finishAnimation();
  leaving_ = content_;
  content_ = build(current_);
  content_->raise();  // the current one lies on top of the leaving one

  const int width = this->width();
  // At a width of 400, going forward moves the new content from 400 to 0 and the old from 0 to
  // -400; going back, from -400 to 0 and from 0 to 400.
  const int sign = forward ? 1 : -1;
  const int ms = ui::motionDuration(kSwitchMs);
  content_->setGeometry(QRect(QPoint(sign * width, 0), size()));
  if (ms <= 0 || !leaving_) {
    content_->move(0, 0);
    if (leaving_) leaving_->deleteLater();
    return true;
  }
  auto* group = new QParallelAnimationGroup(this);
  auto* entering = new QPropertyAnimation(content_, "pos", group);
  entering->setDuration(ms);
  entering->setStartValue(QPoint(sign * width, 0));
  entering->setEndValue(QPoint(0, 0));
  entering->setEasingCurve(ui::curves::easeOutCubic());
  auto* leavingSlide = new QPropertyAnimation(leaving_, "pos", group);
  leavingSlide->setDuration(ms);
  leavingSlide->setStartValue(QPoint(0, 0));
  leavingSlide->setEndValue(QPoint(-sign * width, 0));
  leavingSlide->setEasingCurve(easeInCubic());
  connect(group, &QAbstractAnimation::finished, this, [this] {
    if (leaving_) leaving_->deleteLater();
    leaving_ = nullptr;
  });
  animation_ = group;
  group->start(QAbstractAnimation::DeleteWhenStopped);
  return true;
}

void AppointmentSwitcher::finishAnimation() {
  // A switch that starts while the last slide still runs ends that slide first.
  if (animation_) {
    animation_->setCurrentTime(animation_->totalDuration());
    animation_->stop();
  }
  if (leaving_) leaving_->deleteLater();
  leaving_ = nullptr;
  if (content_) content_->move(0, 0);
}

void AppointmentSwitcher::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The slide's end points were computed from the old width, so a resize ends it early.
  if (animation_ && animation_->state() == QAbstractAnimation::Running) finishAnimation();
  if (content_) content_->setGeometry(rect());
}

}  // namespace tolvane
