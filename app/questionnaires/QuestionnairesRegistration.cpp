#include "questionnaires/QuestionnairesRegistration.h"

#include "questionnaires/AnamnesisFormEditorPage.h"
#include "questionnaires/flow/PatientFormOverviewPage.h"
#include "questionnaires/flow/QuestionnairePinCard.h"
#include "questionnaires/flow/QuestionnairePinLockView.h"

namespace tolvane::questionnaires {

void installQuestionnairesRegistrations() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  registerAnamnesisFormEditorPage();
  registerQuestionnaireFlowRoutes();
  registerQuestionnaireLockView();
  registerQuestionnairePinSettingsCard();
}

}  // namespace tolvane::questionnaires
