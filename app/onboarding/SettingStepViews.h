#pragma once
// The wizard's step views whose answers are plain practice settings: the
// practice data with its address help, form of address, billing,
// letterhead, sender address, bank link, calendar options, length and
// grid, home visits, no-show fee, online booking, the PIN and the summary.
// Each view only reads the controller and calls its operations; a choice
// redraws the view (its key changes), typing never does.

#include "onboarding/OnboardingState.h"

#include <QString>

class QWidget;

namespace tolvane::onboarding {

class OnboardingViewModel;

// Whether `step` is one of these views.
bool hasSettingStepView(OnboardingStep step);
// The step's view, framed in its section card.
QWidget* buildSettingStepView(OnboardingViewModel& viewModel, OnboardingStep step, QWidget* parent);
// What the page adds to the body key so that a choice redraws the view
// ("|…"); empty for other steps.
QString settingStepViewKey(const OnboardingViewModel& viewModel, OnboardingStep step);

}  // namespace tolvane::onboarding
