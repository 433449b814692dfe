#pragma once
// The appointment page mails stored files through the shared mail step of
// the scheduling area; the names stay reachable here.

#include "mails/DocumentMail.h"

namespace tolvane::appointmentdetail {

using ::tolvane::kPatientMediaMailFunction;
using ::tolvane::MediaEmailResult;
using ::tolvane::mediaEmailOutcomeText;
using ::tolvane::parseMediaEmailOutcome;
using ::tolvane::sendMediaByEmail;
using ::tolvane::showMediaEmailOutcome;

}  // namespace tolvane::appointmentdetail
