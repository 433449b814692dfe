// The patient-side pages built without being shown: no source followed,
// nothing counted as open, no timer started; and gone again without a lock.

#include "questionnaires/flow/FlowSteps.h"
#include "questionnaires/flow/PatientFormOverviewPage.h"
#include "questionnaires/flow/QuestionnaireLinkDialog.h"

#include "access/AccessSessionService.h"
#include "core/tests/EventDrain.h"

#include <QTimer>
#include <gtest/gtest.h>

namespace tolvane::questionnaires {
namespace {

// Each source counts its own opening, so a page that starts following data in its constructor is
// caught by a number above 0. Building must stay free of effects because a page may be made and
// dropped without reaching a patient.
TEST(QuestionnaireLifecycle, PagesBuiltWithoutShowingAskNothingAndLockNothing) {
  access::AccessSessionService session{access::AccessSessionService::Sources{}};
  int opened = 0;
  OverviewSources sources;
  sources.documents = [&opened] {
    ++opened;
    // An empty stream gives the page something valid to follow, so a wrong start shows up in the
    // counter and not as a crash.
    return Stream<QList<OfficeDocument>>::empty();
  };
  sources.office = [&opened] {
    ++opened;
    return Stream<std::optional<Office>>::empty();
  };
  sources.signatures = [&opened](qint64) {
    ++opened;
    return Stream<QList<PatientSignature>>::empty();
  };
  FlowServices services;
  services.access = &session;
  auto patient = std::make_shared<PatientWithDetails>();
  patient->patient.id = 3;
  {
    OverviewArgs args;
    args.patient = patient;
    PatientFormOverviewPage overview(args, services, sources);
    PatientQuestionnaireCompletePage finish(services);
    FlowStepArgs stepArgs;
    stepArgs.patient = patient;
    // The step gets the session directly, while the other two pages reach it through the services.
    FlowStepHost step(FlowStepKind::anamnesis, stepArgs, &session);
    EXPECT_EQ(opened, 0);
    EXPECT_FALSE(overview.following());
    EXPECT_EQ(session.questionnaireScreens(), 0);
    EXPECT_FALSE(session.current().questionnaireActive);
    // Looks through the timers below each page, so one added later is covered without changing
    // this test.
    for (QWidget* page : {static_cast<QWidget*>(&overview), static_cast<QWidget*>(&finish), static_cast<QWidget*>(&step)})
      for (const QTimer* timer : page->findChildren<QTimer*>()) EXPECT_FALSE(timer->isActive()) << timer->objectName().toStdString();
  }
  // The pages are gone by now. Deferred deletions run as well, so an effect queued by their end
  // would have happened before the lock is checked.
  testing::drainPostedEvents(testing::Deletions::run);
  EXPECT_EQ(session.questionnaireScreens(), 0);
  EXPECT_FALSE(session.current().locked) << "a page never in a patient's hands locks nothing";
}

TEST(QuestionnaireLifecycle, ThePracticeCodeViewStartsNothingUntilShownAndCountsOnlyAScanOfItsSession) {
  PracticeQrView view(QStringLiteral("https://app.example.test/p/abc"), QStringLiteral("Lena Berg"), LinkPorts{});
  EXPECT_FALSE(view.heartbeating());
  EXPECT_FALSE(view.following());
  const DateTime activated = DateTime::utc(2026, 12, 29, 10, 0);
  // The scan lies 60 seconds before the activation, so it belongs to the run before and must not
  // open the view.
  FormQrSession session{QStringLiteral("Tresen"), activated, activated, activated.addSeconds(-60)};
  view.onSession(session);
  EXPECT_EQ(view.titleText(), QStringLiteral("Praxis-QR-Code aktiv")) << "a scan of the session before";
  // 30 seconds after the activation the same session counts as scanned.
  session.scannedAt = activated.addSeconds(30);
  view.onSession(session);
  EXPECT_TRUE(view.scanned());
  EXPECT_EQ(view.titleText(), QStringLiteral("Fragebogen geöffnet"));
  EXPECT_EQ(view.bodyText().left(9), QStringLiteral("Lena Berg"));
  // When the session goes away the scan goes with it.
  view.onSession(std::nullopt);
  EXPECT_FALSE(view.scanned());
}

}  // namespace
}  // namespace tolvane::questionnaires
