#pragma once
// Shared pieces of the onboarding tests: a locator with a recording toast
// service and a controller built from plain sources.
#include "core/ServiceLocator.h"
#include "onboarding/OnboardingViewModel.h"
#include "ui/feedback/Toast.h"
#include "ui/tests/support/RecordingToasts.h"

#include <QCoro/QCoroTask>
#include <QStringList>

#include <memory>

namespace tolvane::onboarding::testing {

// Keeps the texts it was asked to show, with their kind first.
class Toasts : public tolvane::testing::KindTextToasts {
 public:
  bool contains(const QString& text) const {
    for (const QString& s : shown)
      if (s.endsWith(": " + text)) return true;
    return false;
  }
};

struct ViewModelBench {
  ServiceLocator locator;
  std::shared_ptr<Toasts> toasts = std::make_shared<Toasts>();
  int finished = 0;
  QStringList tracked;
  QStringList storedModes;

  ViewModelBench() { locator.registerSingleton<ui::ToastService>(toasts); }

  OnboardingViewModel::Sources sources() {
    OnboardingViewModel::Sources s;
    s.track = [this](QString event) { tracked << event; };
    s.storeStartMode = [this](QString mode) -> QCoro::Task<void> {
      storedModes << mode;
      co_return;
    };
    s.waitForInitialLoad = []() -> QCoro::Task<void> { co_return; };
    return s;
  }
  std::unique_ptr<OnboardingViewModel> make(OnboardingOptions options, std::optional<OnboardingViewModel::Sources> given = {}) {
    options.onFinished = [this] { ++finished; };
    return std::make_unique<OnboardingViewModel>(locator, std::move(options), given ? *given : sources());
  }
};

}  // namespace tolvane::onboarding::testing
