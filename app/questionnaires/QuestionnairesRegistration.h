#pragma once
// The questionnaire area's entries for the application's start-up: the
// editor page of the practice's form templates.

namespace tolvane::questionnaires {

void installQuestionnairesRegistrations();

}  // namespace tolvane::questionnaires
