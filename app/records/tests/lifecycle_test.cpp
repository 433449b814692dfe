// The records' pages and panels as they come: built without being shown
// they ask the backend nothing and run no timer.
#include "core/ServiceLocator.h"
#include "data/client/BackendClient.h"
#include "records/ComplaintPages.h"
#include "records/ComplaintsBodyMapCard.h"
#include "records/ProposalReviewPanel.h"
#include "ui/feedback/Toast.h"

#include "../../data/tests/RequestRecorder.h"

#include <gtest/gtest.h>

namespace tolvane::records {
namespace {

// The recorder's client is the only BackendClient registered in the locator, so a request that a
// view model makes through its sources ends up in the recorder's list. The widgets are constructed
// and the panel even gets its inputs, but show() is called on none of them.
TEST(RecordsCreation, ComplaintPagesCardAndPanelBuiltWithoutShowingAskNothingAndRunNoTimer) {
  tolvane::testing::RequestRecorder recorder;
  ServiceLocator locator;
  std::shared_ptr<BackendClient> client = recorder.client();
  locator.registerSingleton<BackendClient>(client);
  const auto toasts = std::make_shared<ui::AppToastService>();
  {
    ComplaintsPage complaints(std::make_unique<ComplaintsViewModel>(4, complaintSourcesFrom(locator), toasts));
    CreateComplaintPage create(std::make_unique<CreateComplaintViewModel>(4, complaintSourcesFrom(locator), toasts));
    ComplaintsBodyMapCard card(ComplaintsBodyMapCard::Params{4, {}, {}});
    ProposalReviewPanel panel;
    shell::ProposalReviewInputs in;
    PatientSignature p;
    // The panel gets one proposal with a matching row, so that filling it with content is covered
    // too and not just its empty state.
    p.id = 1;
    p.proposedData = Json{{"email", "a@b.de"}};
    in.proposals = {p};
    in.rows = {shell::ProposedFieldRow{"email", "E-Mail", "a@b.de", "–", 1}};
    panel.setInputs(in);
    // Each root is checked by itself, so a timer that runs is reported together with the name of
    // the widget it belongs to.
    for (QObject* root : std::initializer_list<QObject*>{&complaints, &create, &card, &panel})
      EXPECT_EQ(tolvane::testing::activeTimers(root), QStringList()) << root->objectName().toStdString();
    EXPECT_EQ(recorder.requests(), QStringList());
  }
  // Read after the inner scope has destroyed the widgets, so a connection opened while they are
  // torn down would be counted as well.
  EXPECT_EQ(recorder.connections(), 0);
}

}  // namespace
}  // namespace tolvane::records
