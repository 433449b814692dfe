/*
 * Keeps one registered start and forwards requests to it once they pass the checks.
 */
#include "hooks/QuestionnaireStart.h"

namespace tolvane {

namespace {
QuestionnaireStarter& starter() {
  static QuestionnaireStarter registered;
  return registered;
}
}  // namespace

void registerQuestionnaireStarter(QuestionnaireStarter s) { starter() = std::move(s); }

bool hasQuestionnaireStarter() { return static_cast<bool>(starter()); }

void startQuestionnaire(QPointer<QWidget> context, QuestionnaireStartRequest request) {
  // The order matters: the patient pointer is tested before its id is read. A patient without an
  // id is ignored silently.
  if (!starter() || !context || !request.patient || !request.patient->patient.id) return;
  starter()(std::move(context), std::move(request));
}

}  // namespace tolvane
