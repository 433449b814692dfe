#pragma once
// Shared pieces of the onboarding tests: a locator with a recording toast
// service and a controller built from plain sources.
#include "core/ServiceLocator.h"
#include "onboarding/OnboardingViewModel.h"
#include "ui/feedback/Toast.h"

#include <QCoro/QCoroTask>
#include <QStringList>

#include <memory>

namespace tolvane::onboarding::testing {

// Keeps the texts it was asked to show, with their kind first.
class Toasts : public ui::ToastService {
 public:
  void showInfo(QPointer<QWidget>, const QString& t, std::optional<QColor>) override { shown << "info: " + t; }
  void showWarning(QPointer<QWidget>, const QString& t) override { shown << "warning: " + t; }
  void showError(QPointer<QWidget>, const QString& t, std::exception_ptr) override { shown << "error: " + t; }
  void showPermissionDenied(QPointer<QWidget>, const QString& t) override { shown << "denied: " + t; }
  void showInfoWithAction(QPointer<QWidget>, const QString& t, const QString&, std::function<void()>,
                          std::optional<QString>, std::function<void()>) override {
    shown << "info: " + t;
  }
  bool contains(const QString& text) const {
    for (const QString& s : shown)
      if (s.endsWith(": " + text)) return true;
    return false;
  }
  QStringList shown;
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
