#pragma once
// The wizard's step views built so far: the welcome view with its two
// cards, the start-mode view with its two options and the privacy step with
// the two legal documents. Steps of later work show the not-built text.
// Each view only reads the controller and calls its operations.

#include <QWidget>

class QBoxLayout;

namespace tolvane::onboarding {

class OnboardingViewModel;

// From this width on the welcome's cards stand side by side.
inline constexpr int kWelcomeSideBySideWidth = 860;

class WelcomeView : public QWidget {
  Q_OBJECT
 public:
  WelcomeView(OnboardingViewModel& viewModel, bool demoAvailable, QWidget* parent = nullptr);
  bool sideBySide() const { return sideBySide_; }
  QWidget* demoCard() const { return demoCard_; }
  QWidget* ownCard() const { return ownCard_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void arrange(int width);
  QWidget* demoCard_ = nullptr;
  QWidget* ownCard_ = nullptr;
  QBoxLayout* cards_ = nullptr;
  bool sideBySide_ = false;
};

QWidget* buildStartModeView(OnboardingViewModel& viewModel, QWidget* parent);
QWidget* buildPrivacyView(QWidget* parent);
// The not-built text of a step whose view comes later.
QWidget* buildPendingStepView(QWidget* parent);

}  // namespace tolvane::onboarding
