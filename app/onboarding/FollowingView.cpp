#include "onboarding/FollowingView.h"

#include "onboarding/OnboardingViewModel.h"

#include <QApplication>
#include <QBoxLayout>

namespace tolvane::onboarding {

namespace {

// The widgets of a content that take the focus, in the order they were built.
QList<QWidget*> focusablesOf(QWidget* content) {
  QList<QWidget*> out;
  for (QWidget* w : content->findChildren<QWidget*>())
    if (w->focusPolicy() & Qt::TabFocus) out << w;
  return out;
}

}  // namespace

FollowingView::FollowingView(OnboardingViewModel& viewModel, Key key, Build build, QWidget* parent)
    : QWidget(parent), viewModel_(&viewModel), key_(std::move(key)), build_(std::move(build)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  rebuild();
  connect(&viewModel, &OnboardingViewModel::changed, this, [this] { rebuild(); });
}

void FollowingView::rebuild() {
  if (!viewModel_) return;
  const QString key = key_(*viewModel_);
  if (key == shownKey_ && content_) return;
  shownKey_ = key;
  // A change the user made from the keyboard (a time taken as the focus
  // moved on to the next field) builds the content anew: the focus goes to
  // the field at the same place in it, not out of the page.
  int focusPlace = -1;
  if (content_)
    if (QWidget* focused = QApplication::focusWidget(); focused && content_->isAncestorOf(focused))
      focusPlace = int(focusablesOf(content_).indexOf(focused));
  if (content_) {
    // Later: a field of the old content may still be inside its own event.
    content_->hide();
    layout()->removeWidget(content_);
    content_->deleteLater();
  }
  content_ = build_(*viewModel_, this);
  layout()->addWidget(content_);
  if (focusPlace >= 0) {
    content_->show();
    if (QWidget* again = focusablesOf(content_).value(focusPlace)) again->setFocus(Qt::OtherFocusReason);
  }
}

QWidget* followingStepView(OnboardingViewModel& viewModel, FollowingView::Key key, FollowingView::Build build,
                           const QString& objectName, QWidget* parent) {
  auto* view = new FollowingView(viewModel, std::move(key), std::move(build), parent);
  view->setObjectName(objectName);
  return view;
}

}  // namespace tolvane::onboarding
