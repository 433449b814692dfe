#include "onboarding/FollowingView.h"

#include "onboarding/OnboardingViewModel.h"

#include <QBoxLayout>

namespace tolvane::onboarding {

FollowingView::FollowingView(OnboardingViewModel& cubit, Key key, Build build, QWidget* parent)
    : QWidget(parent), cubit_(&cubit), key_(std::move(key)), build_(std::move(build)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  rebuild();
  connect(&cubit, &OnboardingViewModel::changed, this, [this] { rebuild(); });
}

void FollowingView::rebuild() {
  if (!cubit_) return;
  const QString key = key_(*cubit_);
  if (key == shownKey_ && content_) return;
  shownKey_ = key;
  if (content_) {
    // Later: a field of the old content may still be inside its own event.
    content_->hide();
    layout()->removeWidget(content_);
    content_->deleteLater();
  }
  content_ = build_(*cubit_, this);
  layout()->addWidget(content_);
}

QWidget* followingStepView(OnboardingViewModel& cubit, FollowingView::Key key, FollowingView::Build build,
                           const QString& objectName, QWidget* parent) {
  auto* view = new FollowingView(cubit, std::move(key), std::move(build), parent);
  view->setObjectName(objectName);
  return view;
}

}  // namespace tolvane::onboarding
