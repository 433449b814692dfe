#pragma once
// The records area's entries for the application's start-up: the media
// service and the record views the patient page hosts, and the counter of
// open items behind the navigation's badges.

#include <functional>

#include "shell/AreaRegistration.h"

namespace tolvane {
struct Patient;
struct PatientSignature;
}  // namespace tolvane

namespace tolvane::records {

shell::AreaRegistration recordsArea();
// How the counter tells whether a questionnaire proposal still differs from
// the stored patient: the patient page's comparison, handed in at start-up
// by whoever knows both areas. Unset, only complaint proposals count.
void setPendingProposalDiffers(std::function<bool(const PatientSignature&, const Patient&)> differs);

}  // namespace tolvane::records
