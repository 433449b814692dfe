#include "ui/BaseViewModel.h"

#include "core/Log.h"
#include "core/ServiceLocator.h"
#include "ui/ScreenSeams.h"
#include "ui/feedback/Toast.h"

namespace tolvane::ui {

ViewModelBase::ViewModelBase(ServiceLocator& locator) : toast_(locator.get<ToastService>()) {}

ViewModelBase::~ViewModelBase() { ViewModelBase::dispose(); }

void ViewModelBase::dispose() {
  if (disposed_ || disposing_) return;
  disposing_ = true;
  // Explicitly in the order of `listen`, not the container's destruction order.
  for (std::size_t i = 0; i < subscriptions_.size(); ++i) subscriptions_[i].cancel();
  subscriptions_.clear();
  disposing_ = false;
  disposed_ = true;
}

void ViewModelBase::notifyListeners() {
  if (!disposed_) Q_EMIT changed();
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
