/*
 * Wraps a parameterless view model operation in a callback that holds just a weak pointer; a
 * coroutine operation is started through ui::launch, with the same pointer passed along as its
 * guard.
 */
#include "onboarding/StepActions.h"

#include "onboarding/OnboardingViewModel.h"
#include "ui/Launch.h"

namespace tolvane::onboarding {

std::function<void()> onModel(OnboardingViewModel& viewModel, void (OnboardingViewModel::*op)()) {
  QPointer<OnboardingViewModel> model(&viewModel);
  return [model, op] {
    if (model) (model.data()->*op)();
  };
}

std::function<void()> onModel(OnboardingViewModel& viewModel, QCoro::Task<void> (OnboardingViewModel::*op)()) {
  QPointer<OnboardingViewModel> model(&viewModel);
  return [model, op] {
    if (model) ui::launch((model.data()->*op)(), model);
  };
}

}  // namespace tolvane::onboarding
