#include "onboarding/StepActions.h"

#include "onboarding/OnboardingCubit.h"
#include "ui/Launch.h"

namespace tolvane::onboarding {

std::function<void()> onModel(OnboardingCubit& cubit, void (OnboardingCubit::*op)()) {
  QPointer<OnboardingCubit> model(&cubit);
  return [model, op] {
    if (model) (model.data()->*op)();
  };
}

std::function<void()> onModel(OnboardingCubit& cubit, QCoro::Task<void> (OnboardingCubit::*op)()) {
  QPointer<OnboardingCubit> model(&cubit);
  return [model, op] {
    if (model) ui::launch((model.data()->*op)(), model);
  };
}

}  // namespace tolvane::onboarding
