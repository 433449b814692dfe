#pragma once
// The wizard's finish after the writes: with a preselected start the
// calendar slot it came from is booked at once through the registered
// booking guard; otherwise, or when that booking does not happen, the
// wizard is replaced by the appointment finder with everything it learnt.
//
// UI thread only.

#include "core/DateTime.h"
#include "shell/routing/RouteObject.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace tolvane {
class ServiceLocator;
}

namespace tolvane::patients {

class PatientWizardViewModel;

struct WizardFinish {
  // The wizard page: the finish stops when it is gone.
  QPointer<QWidget> page;
  ServiceLocator* locator = nullptr;
  std::function<DateTime()> now;
  // True while the slot is being booked (the page refuses to close then).
  std::function<void(bool)> setCreatingAppointment;
  // Replaces the wizard by the given route.
  std::function<void(const shell::RouteObject&)> replaceWizard;
};

// The finder's route for what the wizard made.
shell::RouteObject finderRouteFor(const PatientWizardViewModel& model);

QCoro::Task<void> finishPatientWizard(WizardFinish finish, QPointer<PatientWizardViewModel> model);

}  // namespace tolvane::patients
