// The questionnaire pages as they come: built without being shown, the form
// editor's pages and the device pages ask the backend nothing and run no
// timer.
#include "core/ServiceLocator.h"
#include "data/client/BackendClient.h"
#include "questionnaires/anamnesis/PatientAnamnesePage.h"
#include "questionnaires/editor/AnamnesisFormEditorPage.h"
#include "questionnaires/editor/FormPreviewDialog.h"
#include "questionnaires/personaldata/PatientQuestionnairePage.h"
#include "questionnaires/signing/PatientDocumentsPage.h"
#include "ui/KitServices.h"
#include "ui/drawing/SignatureField.h"
#include "ui/feedback/Toast.h"

#include "../../data/tests/RequestRecorder.h"

#include <gtest/gtest.h>

namespace tolvane::questionnaires {
namespace {

// Builds the questionnaire pages without showing them and checks that construction alone sends no
// request and leaves no timer running. A recorder supplies the backend client in both tests: the
// editor test passes it through the kit services, the device test through a service locator from
// which the pages' sources are made. The pages live in an inner block, so they are destroyed
// before the connections are counted.
TEST(FormEditorCreation, EditorAndPreviewBuiltWithoutShowingAskNothingAndRunNoTimer) {
  tolvane::testing::RequestRecorder recorder;
  std::shared_ptr<BackendClient> client = recorder.client();
  ui::KitServices kit;
  kit.backend = client;
  ui::KitServicesScope scope(kit);
  {
    AnamnesisForm form;
    form.id = 4;
    form.name = QStringLiteral("Befund");
    form.formKind = QStringLiteral("examination");
    // A real question with options, so that editor and preview have a field to build and the check
    // does not pass on an empty form.
    form.fields = QStringLiteral(R"([{"id":"a","label":"Tonus","type":"select","options":["ja","nein"]}])");
    AnamnesisFormEditorPage editor(form, AnamnesisFormKind::examination, FormEditorStore{});
    AnamnesisFormEditorPage fresh(std::nullopt, AnamnesisFormKind::anamnesis, FormEditorStore{});
    // Complaints on and the examination flag off make the preview build both the complaint block
    // and the anamnesis renderer.
    FormPreviewDialog preview(QStringLiteral("Befund"), editor.model().formFields(), true, false);
    // The list type is spelled out because pointers to different classes would not deduce to one
    // common type.
    for (QObject* root : std::initializer_list<QObject*>{&editor, &fresh, &preview})
      EXPECT_EQ(tolvane::testing::activeTimers(root), QStringList()) << root->objectName().toStdString();
    for (AnamnesisFormEditorPage* page : {&editor, &fresh}) {
      EXPECT_EQ(page->model().subscriptionCount(), 0u);
      EXPECT_TRUE(page->model().timers().isEmpty());
    }
    EXPECT_EQ(recorder.requests(), QStringList());
  }
  // Read after the block, so a connection opened while the pages are torn down would count as
  // well.
  EXPECT_EQ(recorder.connections(), 0);
}

TEST(QuestionnairesCreation, DevicePagesBuiltWithoutShowingAskNothingAndRunNoTimer) {
  tolvane::testing::RequestRecorder recorder;
  ServiceLocator locator;
  std::shared_ptr<BackendClient> client = recorder.client();
  // The client must be registered before the first Sources::from(locator) below, which draws on
  // this locator.
  locator.registerSingleton<BackendClient>(client);
  const auto toasts = std::make_shared<ui::AppToastService>();
  {
    auto patient = std::make_shared<PatientWithDetails>();
    // All three pages share this one patient through the shared pointer; an id is set so that it
    // stands for a stored patient.
    patient->patient.id = 4;
    PatientDocumentsPageArgs args;
    args.patient = patient;
    PatientDocumentsPage documents(args, PatientDocumentsViewModel::Sources::from(locator), toasts, Salutation::informal);
    ui::SignatureField pad(ui::SignatureFieldParams{});
    PatientAnamnesePageArgs anamnesisArgs;
    anamnesisArgs.patient = patient;
    PatientAnamnesePage anamnesis(anamnesisArgs, PatientAnamneseViewModel::Sources::from(locator), toasts,
                                  Salutation::informal);
    PatientQuestionnairePageArgs personalArgs;
    personalArgs.patient = patient;
    PatientQuestionnairePage personal(personalArgs, PatientQuestionnaireViewModel::Sources::from(locator), toasts,
                                      Salutation::informal);
    for (QObject* root : std::initializer_list<QObject*>{&documents, &pad, &anamnesis, &personal})
      EXPECT_EQ(tolvane::testing::activeTimers(root), QStringList()) << root->objectName().toStdString();
    // Checked while the pages are still alive, after all of them have been built.
    EXPECT_EQ(recorder.requests(), QStringList());
  }
  EXPECT_EQ(recorder.connections(), 0);
}

}  // namespace
}  // namespace tolvane::questionnaires
