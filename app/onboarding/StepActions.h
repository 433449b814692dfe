#pragma once
// What the onboarding's buttons, chips and footers do: a call on the view
// model that does nothing once the model is gone (a button may outlive it
// by an event), and a step that runs as a task started through the kit's
// launcher with the model as its guard. UI thread only.

#include <QCoro/QCoroTask>
#include <QPointer>

#include <functional>

namespace tolvane::onboarding {

class OnboardingCubit;

// `op(model)` while the model lives.
template <class Op>
std::function<void()> onModel(OnboardingCubit& cubit, Op op) {
  QPointer<OnboardingCubit> model(&cubit);
  return [model, op] {
    if (model) op(*model);
  };
}

std::function<void()> onModel(OnboardingCubit& cubit, void (OnboardingCubit::*op)());
std::function<void()> onModel(OnboardingCubit& cubit, QCoro::Task<void> (OnboardingCubit::*op)());

}  // namespace tolvane::onboarding
