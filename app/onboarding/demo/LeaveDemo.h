#pragma once
// The demo practice's banner in the calendar's side panel and the way out
// of the demo: an administrator confirms, the backend deletes the demo's
// data (`leave_demo_practice` checks the caller and the practice again),
// the demo's master data is emptied, all local data is loaded afresh, and
// the wizard comes back on the practice step for the own practice.

#include "model/Office.h"
#include "onboarding/OnboardingWidgets.h"
#include "onboarding/PracticeData.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace tolvane {
class BackendClient;
class OfficeService;
class ServiceLocator;
}  // namespace tolvane
namespace tolvane::ui {
class ToastService;
}

namespace tolvane::onboarding::demo {

// Guards the backend call against a call by mistake; grants nothing.
inline constexpr char kLeaveDemoConfirmWord[] = "LEAVE_DEMO";

// Calls `leave_demo_practice`; true (and the demo flag cleared) when the
// backend confirmed the deletion. Never raises: every failure is logged
// and answers false.
QCoro::Task<bool> leaveDemoOnBackend(OfficeService& office, QPointer<BackendClient> client);

struct LeaveDemoContext {
  std::function<bool()> isAdmin;
  // The question; true only for "Demo-Daten löschen".
  std::function<QCoro::Task<bool>(QWidget* screen)> confirm;
  std::function<QCoro::Task<bool>()> leaveOnBackend;
  std::function<std::optional<Office>()> currentOffice;
  std::function<QCoro::Task<void>(PracticeDataFields)> updatePracticeData;
  std::function<QCoro::Task<void>()> forceFullResync;
  std::shared_ptr<ui::ToastService> toasts;
};
LeaveDemoContext leaveDemoContextFrom(ServiceLocator& locator);

// The whole flow; never raises. `screen` is the banner (toasts and the
// dialog are placed over it; once it is gone no toast is shown).
QCoro::Task<void> leaveDemoPractice(LeaveDemoContext context, QPointer<QWidget> screen);

// The card "Du testest mit Beispieldaten" with the button "Eigene Praxis"
// (object name `demo_practice_set_up_own`), which runs `onSetUpOwn`.
class DemoPracticeBanner : public LightCard {
  Q_OBJECT
 public:
  explicit DemoPracticeBanner(std::function<void()> onSetUpOwn, QWidget* parent = nullptr);
};

// Registers the banner with the calendar's side panel; its button runs
// leaveDemoPractice with the locator's services.
void registerDemoPracticeBanner(ServiceLocator& locator);

}  // namespace tolvane::onboarding::demo
