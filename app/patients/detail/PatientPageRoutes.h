#pragma once
// Where the patient page's arguments come from and where its consent
// section leads: the view model's arguments out of the page's route
// record, and the questionnaire overview of the page's patient (offered
// for a stored patient only). UI thread only.

#include "patients/detail/PatientDetailViewModel.h"
#include "shell/routing/RouteObject.h"

#include <optional>

class QWidget;

namespace tolvane::patients {

PatientDetailArgs patientDetailArgsOf(const shell::PatientDetailRouteArgs& route);

// The questionnaire overview of the page's stored patient; none for a
// patient not saved yet.
std::optional<shell::PatientFormOverviewRoute> questionnaireOverviewRoute(const PatientDetailViewModel& viewModel);
// Pushes it over the page; nothing for a new patient.
void openQuestionnaireOverview(QWidget* context, const PatientDetailViewModel& viewModel);

}  // namespace tolvane::patients
