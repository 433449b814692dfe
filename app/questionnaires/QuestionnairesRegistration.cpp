#include "questionnaires/QuestionnairesRegistration.h"

#include "questionnaires/editor/AnamnesisFormEditorPage.h"

namespace tolvane::questionnaires {

void installQuestionnairesRegistrations() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  registerAnamnesisFormEditorPage();
}

}  // namespace tolvane::questionnaires
