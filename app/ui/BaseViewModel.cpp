/*
 * Runs the lifecycle shared by view models: subscriptions are collected, start-up work runs once,
 * and disposal ends both subscriptions and timers. Change notices pass through `notifyListeners`,
 * which holds them back while a batch is open. The outermost `endBatch` then releases at most one.
 */
#include "ui/BaseViewModel.h"

#include <stdexcept>

#include "core/Log.h"
#include "ui/ScreenSeams.h"
#include "ui/feedback/Toast.h"

#include <QTimer>

namespace tolvane::ui {

ViewModelBase::ViewModelBase(std::shared_ptr<ToastService> toast) : toast_(std::move(toast)) {
  if (!toast_) throw std::invalid_argument("ViewModelBase: no toast service");
}

ViewModelBase::~ViewModelBase() { ViewModelBase::dispose(); }

void ViewModelBase::dispose() {
  if (disposed_ || disposing_) return;
  // Covers the time of the cancelling: a callback that disposes again returns at once, and `keep`
  // refuses additions to the list being walked.
  disposing_ = true;
  // Explicitly in the order of `listen`, not the container's destruction order.
  for (std::size_t i = 0; i < subscriptions_.size(); ++i) subscriptions_[i].cancel();
  subscriptions_.clear();
  for (QTimer* timer : timers()) timer->stop();
  disposing_ = false;
  disposed_ = true;
}

void ViewModelBase::activate() {
  if (active_ || disposed_) return;
  active_ = true;
  onActivate();
}

QList<QTimer*> ViewModelBase::timers() const { return findChildren<QTimer*>(Qt::FindDirectChildrenOnly); }

QTimer* ViewModelBase::ownTimer(QTimer* timer) {
  if (timer) timer->setParent(this);
  return timer;
}

void ViewModelBase::notifyListeners() {
  if (batchDepth_ > 0) {
    notifyWaiting_ = true;
    return;
  }
  if (!disposed_) Q_EMIT changed();
}

void ViewModelBase::endBatch(bool stateChanged) {
  // With two levels open, the inner end lowers the depth to 1 and only records its change; the
  // outer end reaches 0 and tells.
  if (batchDepth_ == 0 || --batchDepth_ > 0) {
    notifyWaiting_ = notifyWaiting_ || stateChanged;
    return;
  }
  const bool tell = stateChanged || notifyWaiting_;
  notifyWaiting_ = false;
  if (tell) notifyListeners();
}

void ViewModelBase::keep(Subscription subscription) {
  if (disposed_ || disposing_) {
    // Nobody would ever cancel it: a programming error, closed at once.
    log(QStringLiteral("⚠️ listen after dispose of a view model: the subscription is cancelled at once"));
    subscription.cancel();
    return;
  }
  subscriptions_.push_back(std::move(subscription));
}

}  // namespace tolvane::ui
