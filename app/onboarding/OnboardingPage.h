#pragma once
// The first-start wizard's page: a header with the product name and the
// progress line that stay at the top while the step's body scrolls under
// them, the body (the welcome view at most 1040 wide, every other step in a
// card at most 680 wide that cross-fades on a new content key) and the
// footer with back, skip and the step's own buttons. The page creates its
// controller and draws nothing before its first show. UI thread only.

#include "onboarding/OnboardingViewModel.h"
#include "onboarding/OnboardingGateRules.h"
#include "ui/ViewModelPage.h"

#include <QPointer>

#include <functional>

class QScrollArea;
class QVBoxLayout;
class QHBoxLayout;
class QVariantAnimation;

namespace tolvane::ui {
class MeasuredHeaderLayout;
}

namespace tolvane::onboarding {

class OnboardingPage : public ui::ViewModelPageOf<OnboardingViewModel> {
  Q_OBJECT

 public:
  OnboardingPage(ServiceLocator& locator, const PageInputs& inputs, std::function<void()> onFinished,
                 QWidget* parent = nullptr);
  // The same with the controller's sources given (tests).
  OnboardingPage(ServiceLocator& locator, const PageInputs& inputs, std::function<void()> onFinished,
                 OnboardingViewModel::Sources sources, QWidget* parent = nullptr);
  ~OnboardingPage() override;

  // The body's content key now shown ("welcome" for the welcome view).
  QString shownBodyKey() const { return bodyKey_; }
  QWidget* body() const { return body_; }
  QWidget* header() const { return header_; }
  QWidget* footer() const { return footer_; }
  QScrollArea* scrollArea() const { return scroll_; }
  // A new body is fading in.
  bool isCrossFading() const;
  // The body's space above, below the measured header.
  int bodyTopInset() const { return bodyTop_; }

 protected:
  void render() override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void construct();
  void placeHeader();
  void renderHeader();
  void renderBody();
  void renderFooter();
  QWidget* buildStepView(OnboardingStep step);

  ui::MeasuredHeaderLayout* frame_ = nullptr;
  QWidget* header_ = nullptr;
  QWidget* progressRow_ = nullptr;
  QWidget* progressBar_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* bodyHost_ = nullptr;
  QVBoxLayout* bodyLayout_ = nullptr;
  QPointer<QWidget> body_;
  QWidget* footer_ = nullptr;
  QVariantAnimation* fade_ = nullptr;
  QString bodyKey_;
  int bodyTop_ = -1;
};

// The footer's buttons of the step now shown, left to right (the page
// draws them; tests read them).
struct FooterButton {
  QString label;
  bool primary = false;
  bool enabled = true;
  std::function<void()> action;
};
struct FooterPlan {
  bool spinner = false;  // while saving: only a spinner
  QList<FooterButton> buttons;
};
FooterPlan footerPlan(OnboardingViewModel& viewModel, bool hasNoSession);

}  // namespace tolvane::onboarding
