// The form editor's pages as they come: built without being shown they ask
// the backend nothing and run no timer.
#include "data/client/BackendClient.h"
#include "questionnaires/editor/AnamnesisFormEditorPage.h"
#include "questionnaires/editor/FormPreviewDialog.h"
#include "ui/KitServices.h"

#include "../../data/tests/RequestRecorder.h"

#include <gtest/gtest.h>

namespace tolvane::questionnaires {
namespace {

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
    form.fields = QStringLiteral(R"([{"id":"a","label":"Tonus","type":"select","options":["ja","nein"]}])");
    AnamnesisFormEditorPage editor(form, AnamnesisFormKind::examination, FormEditorStore{});
    AnamnesisFormEditorPage fresh(std::nullopt, AnamnesisFormKind::anamnesis, FormEditorStore{});
    FormPreviewDialog preview(QStringLiteral("Befund"), editor.model().formFields(), true, false);
    for (QObject* root : std::initializer_list<QObject*>{&editor, &fresh, &preview})
      EXPECT_EQ(tolvane::testing::activeTimers(root), QStringList()) << root->objectName().toStdString();
    EXPECT_EQ(recorder.requests(), QStringList());
  }
  EXPECT_EQ(recorder.connections(), 0);
}

}  // namespace
}  // namespace tolvane::questionnaires
