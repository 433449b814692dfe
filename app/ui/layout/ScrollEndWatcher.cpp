/*
 * Reports when a scrolling list reaches its end and when added content takes it away again. Scroll
 * bar changes feed the tracker, which answers with a timer action and whether its state flipped. A
 * list with nothing to scroll gives no position to judge, so a delayed fit check settles that
 * case. Flips from both paths go through one queued notification, which compares the current state
 * with the last one delivered.
 */
#include "ui/layout/ScrollEndWatcher.h"

#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvane::ui {

bool ScrollEndTracker::set(bool value) {
  if (reachedEnd_ == value) return false;
  reachedEnd_ = value;
  return true;
}

ScrollEndTracker::Step ScrollEndTracker::evaluate(double pixels, double maxExtent) {
  // A zero extent may mean that the content fits or that layout is not done yet; the state stays
  // as it is until the timer decides.
  if (maxExtent <= 0) return {Timer::restart, false};
  if (pixels >= maxExtent - kTolerance) {
    endExtent_ = maxExtent;
    return {Timer::cancel, set(true)};
  }
  // Scrolling back up does not undo a reached end; the extent has to outgrow the one at which it
  // was reached.
  if (reachedEnd_ && maxExtent > endExtent_ + kTolerance) return {Timer::cancel, set(false)};
  return {Timer::cancel, false};
}

bool ScrollEndTracker::fitCheckFired(std::optional<double> maxExtent) {
  if (maxExtent && *maxExtent > 0) return false;
  // Measured from zero, later growth beyond the tolerance counts as new content and clears the
  // reached end.
  endExtent_ = 0;
  return set(true);
}

namespace {
class QtDelayTimer : public DelayTimer {
 public:
  explicit QtDelayTimer(QObject* owner) : timer_(new QTimer(owner)) {
    timer_->setSingleShot(true);
    QObject::connect(timer_, &QTimer::timeout, timer_, [this] {
      if (fire_) fire_();
    });
  }
  void start(int ms, std::function<void()> fire) override {
    fire_ = std::move(fire);
    timer_->start(ms);
  }
  void cancel() override { timer_->stop(); }
  bool active() const override { return timer_->isActive(); }

 private:
  QTimer* timer_;
  std::function<void()> fire_;
};
}  // namespace

std::unique_ptr<DelayTimer> makeQtDelayTimer(QObject* owner) { return std::make_unique<QtDelayTimer>(owner); }

ScrollEndList::ScrollEndList(QList<QWidget*> children, std::function<void(bool)> onReachedEndChanged,
                             QMargins padding, std::unique_ptr<DelayTimer> fitCheckTimer, QWidget* parent)
    : QScrollArea(parent),
      onChanged_(std::move(onReachedEndChanged)),
      timer_(fitCheckTimer ? std::move(fitCheckTimer) : makeQtDelayTimer(this)),
      content_(new QWidget()),
      column_(new QVBoxLayout(content_)) {
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  column_->setContentsMargins(padding);
  column_->setSpacing(0);
  column_->setAlignment(Qt::AlignTop);
  setChildren(std::move(children));
  setWidget(content_);
  viewport()->setAutoFillBackground(false);
  content_->setAutoFillBackground(false);
  QScrollBar* bar = verticalScrollBar();
  connect(bar, &QScrollBar::valueChanged, this, [this] { evaluate(); });
  // Content can grow or shrink without the scroll position moving, so the range is watched as
  // well.
  connect(bar, &QScrollBar::rangeChanged, this, [this] { evaluate(); });
  // The first look after the first layout pass.
  QTimer::singleShot(0, this, [this] { evaluate(); });
}

// The default QTimer is a child of this list and outlives its wrapper briefly during destruction,
// so a pending check is stopped first.
ScrollEndList::~ScrollEndList() { timer_->cancel(); }

void ScrollEndList::setChildren(QList<QWidget*> children) {
  while (QLayoutItem* item = column_->takeAt(0)) {
    // Deleting a layout item leaves its widget alive, so the two are disposed of separately.
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  for (QWidget* child : children) column_->addWidget(child);
}

void ScrollEndList::evaluate() {
  const QScrollBar* bar = verticalScrollBar();
  apply(tracker_.evaluate(bar->value(), bar->maximum()));
}

void ScrollEndList::apply(const ScrollEndTracker::Step& step) {
  switch (step.timer) {
    case ScrollEndTracker::Timer::keep: break;
    case ScrollEndTracker::Timer::cancel: timer_->cancel(); break;
    case ScrollEndTracker::Timer::restart:
      timer_->cancel();
      // The guarded pointer turns a late firing into nothing once the list is gone.
      timer_->start(ScrollEndTracker::kFitCheckMs, [self = QPointer<ScrollEndList>(this)] {
        if (self) self->fitCheck();
      });
      break;
  }
  if (step.changed) notifyLater();
}

void ScrollEndList::fitCheck() {
  if (tracker_.fitCheckFired(double(verticalScrollBar()->maximum()))) notifyLater();
}

void ScrollEndList::notifyLater() {
  // After the current layout pass, once per change; a change that was
  // undone before delivery calls nothing.
  if (notifyQueued_) return;
  notifyQueued_ = true;
  QTimer::singleShot(0, this, [this] {
    // Cleared before the callback runs, so a change that the callback itself causes can queue
    // another notification.
    notifyQueued_ = false;
    const bool value = tracker_.reachedEnd();
    if (value == notifiedValue_) return;
    notifiedValue_ = value;
    if (onChanged_) onChanged_(value);
  });
}

}  // namespace tolvane::ui
