// The device pages as they come: built without being shown they ask the
// backend nothing and run no timer.
#include "core/ServiceLocator.h"
#include "data/client/BackendClient.h"
#include "questionnaires/anamnesis/PatientAnamnesePage.h"
#include "questionnaires/personaldata/PatientQuestionnairePage.h"
#include "questionnaires/signing/PatientDocumentsPage.h"
#include "ui/drawing/SignatureField.h"
#include "ui/feedback/Toast.h"

#include "../../data/tests/RequestRecorder.h"

#include <gtest/gtest.h>

namespace tolvane::questionnaires {
namespace {

TEST(QuestionnairesCreation, DevicePagesBuiltWithoutShowingAskNothingAndRunNoTimer) {
  tolvane::testing::RequestRecorder recorder;
  ServiceLocator locator;
  std::shared_ptr<BackendClient> client = recorder.client();
  locator.registerSingleton<BackendClient>(client);
  const auto toasts = std::make_shared<ui::AppToastService>();
  {
    auto patient = std::make_shared<PatientWithDetails>();
    patient->patient.id = 4;
    PatientDocumentsPageArgs args;
    args.patient = patient;
    PatientDocumentsPage documents(args, PatientDocumentsCubit::Sources::from(locator), toasts, Salutation::informal);
    ui::SignatureField pad(ui::SignatureFieldParams{});
    PatientAnamnesePageArgs anamnesisArgs;
    anamnesisArgs.patient = patient;
    PatientAnamnesePage anamnesis(anamnesisArgs, PatientAnamneseCubit::Sources::from(locator), toasts,
                                  Salutation::informal);
    PatientQuestionnairePageArgs personalArgs;
    personalArgs.patient = patient;
    PatientQuestionnairePage personal(personalArgs, PatientQuestionnaireCubit::Sources::from(locator), toasts,
                                      Salutation::informal);
    for (QObject* root : std::initializer_list<QObject*>{&documents, &pad, &anamnesis, &personal})
      EXPECT_EQ(tolvane::testing::activeTimers(root), QStringList()) << root->objectName().toStdString();
    EXPECT_EQ(recorder.requests(), QStringList());
  }
  EXPECT_EQ(recorder.connections(), 0);
}

}  // namespace
}  // namespace tolvane::questionnaires
