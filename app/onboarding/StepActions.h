#pragma once
// What the onboarding's buttons, chips and footers do: a call on the view
// model that does nothing once the model is gone (a button may outlive it
// by an event), and a step that runs as a task started through the kit's
// launcher with the model as its guard. UI thread only.

#include <QCoro/QCoroTask>
#include <QPointer>

#include <functional>

namespace tolvane::onboarding {

class OnboardingViewModel;

// `op(model)` while the model lives.
template <class Op>
std::function<void()> onModel(OnboardingViewModel& viewModel, Op op) {
  QPointer<OnboardingViewModel> model(&viewModel);
  return [model, op] {
    if (model) op(*model);
  };
}

std::function<void()> onModel(OnboardingViewModel& viewModel, void (OnboardingViewModel::*op)());
std::function<void()> onModel(OnboardingViewModel& viewModel, QCoro::Task<void> (OnboardingViewModel::*op)());

}  // namespace tolvane::onboarding
