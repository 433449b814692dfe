/*
 * Copies the route record field by field into the view model's arguments and unwraps the scan data
 * only when the route carries some.
 */
#include "patients/detail/PatientPageRoutes.h"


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

}  // namespace tolvane::patients
