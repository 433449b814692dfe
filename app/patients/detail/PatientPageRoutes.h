#pragma once
// Where the patient page's arguments come from: the view model's arguments
// out of the page's route record. UI thread only.

#include "patients/detail/PatientDetailViewModel.h"
#include "shell/routing/RouteObject.h"


namespace tolvane::patients {

PatientDetailArgs patientDetailArgsOf(const shell::PatientDetailRouteArgs& route);

}  // namespace tolvane::patients
