#pragma once
// A step view's frame that follows the controller: it builds its content
// again whenever the key of what it shows changes (and only then).

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

namespace tolvane::onboarding {

class OnboardingViewModel;

class FollowingView : public QWidget {
 public:
  using Key = std::function<QString(const OnboardingViewModel&)>;
  using Build = std::function<QWidget*(OnboardingViewModel&, QWidget*)>;

  FollowingView(OnboardingViewModel& viewModel, Key key, Build build, QWidget* parent);

 private:
  void rebuild();

  QPointer<OnboardingViewModel> viewModel_;
  Key key_;
  Build build_;
  QString shownKey_;
  QPointer<QWidget> content_;
};

// A step's view under its object name: the frame over `key` and `build`.
QWidget* followingStepView(OnboardingViewModel& viewModel, FollowingView::Key key, FollowingView::Build build,
                           const QString& objectName, QWidget* parent);

}  // namespace tolvane::onboarding
