#include "questionnaires/QuestionnairesRegistration.h"

#include "questionnaires/editor/AnamnesisFormEditorPage.h"
#include "questionnaires/anamnesis/PatientAnamnesePage.h"
#include "questionnaires/personaldata/PatientQuestionnairePage.h"
#include "questionnaires/signing/PatientDocumentsPage.h"

namespace tolvane::questionnaires {

void installQuestionnairesRegistrations() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  registerAnamnesisFormEditorPage();
  registerPatientDocumentsPage();
  registerPatientAnamnesePage();
  registerPatientQuestionnairePage();
}

}  // namespace tolvane::questionnaires
