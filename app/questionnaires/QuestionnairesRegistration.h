#pragma once
// The questionnaire area's entries for the application's start-up: the
// editor page of the practice's form templates.

#include "shell/AreaRegistration.h"

namespace tolvane::questionnaires {

shell::AreaRegistration questionnairesArea();

}  // namespace tolvane::questionnaires
