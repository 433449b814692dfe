#include "patients/detail/PatientPageRoutes.h"

#include "shell/routing/Navigator.h"
#include "ui/Launch.h"

#include <QWidget>

namespace tolvane::patients {

PatientDetailArgs patientDetailArgsOf(const shell::PatientDetailRouteArgs& route) {
  PatientDetailArgs args;
  args.patient = route.patientWithDetails;
  args.initialTab = route.initialTab;
  if (route.prefilledScanData) args.prefilledScanData = route.prefilledScanData->value;
  args.initialSearchName = route.initialSearchName;
  args.focusPhone = route.focusPhone;
  return args;
}

std::optional<shell::PatientFormOverviewRoute> questionnaireOverviewRoute(const PatientDetailViewModel& viewModel) {
  const auto& patient = viewModel.state().patient;
  if (!patient || !patient->patient.id) return std::nullopt;
  shell::PatientFormOverviewRouteArgs args;
  args.patientWithDetails = patient;
  return shell::PatientFormOverviewRoute(std::move(args));
}

void openQuestionnaireOverview(QWidget* context, const PatientDetailViewModel& viewModel) {
  const auto route = questionnaireOverviewRoute(viewModel);
  if (!route || !context) return;
  ui::launch(shell::pushRouteFrom(context, *route), context);
}

}  // namespace tolvane::patients
