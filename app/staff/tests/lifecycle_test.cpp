// The staff area as it comes and goes: its registration is installed once
// and brings the calendar's absence service and the two therapist pages
// with it; the pages built without showing follow nothing, ask the backend
// nothing and run no timer; the annual overview built and dropped again
// leaves nothing behind.

#include "../../data/tests/RequestRecorder.h"
#include "absences/AbsenceService.h"
#include "staff/TherapistDetailPage.h"
#include "staff/TherapistsPage.h"
#include "ui/feedback/Toast.h"
#include "ui/tests/support/RecordingToasts.h"
#include "core/ServiceLocator.h"
#include "shell/ServiceRegistration.h"
#include "shell/routing/RoutePages.h"
#include "staff/AbsenceYearOverview.h"
#include "staff/StaffRegistration.h"
#include "core/tests/EventDrain.h"

#include <gtest/gtest.h>

#include <QPointer>

namespace tolvane {
namespace {

// The registry is shared by the whole process, so a second install of the same area has to be
// recognised and skipped. If it ran again, the loop below would count 2 instead of 1.
TEST(StaffLifecycle, RegistrationIsInstalledOnceWithTheAbsenceService) {
  shell::installArea(staffArea());
  shell::installArea(staffArea());
  int absenceSteps = 0;
  // Step number and type name must both match, so entries of other services or other steps leave
  // the count at what the staff area added.
  for (const shell::RegistrationStep& step : shell::registrationSteps())
    if (step.step == 24 && step.type.contains(QStringLiteral("AbsenceService"))) ++absenceSteps;
  EXPECT_EQ(absenceSteps, 1);
}

using SilentToasts = tolvane::testing::SilentToasts;

TEST(StaffLifecycle, TheTherapistPagesBuiltWithoutShowingFollowNothingAndAskNothing) {
  testing::RequestRecorder recorder;
  ServiceLocator locator;
  locator.registerSingleton<BackendClient>(recorder.client());
  locator.registerSingleton<ui::ToastService>(std::make_shared<SilentToasts>());
  StreamController<TherapistItems> therapists{Replay::Latest};
  StreamController<std::optional<Office>> office{Replay::Latest};
  StreamController<std::optional<Shared<TherapistWithDetails>>> one{Replay::Latest};
  {
    staff::TherapistsViewModel::Sources list;
    list.therapists = therapists.stream();
    list.office = office.stream();
    staff::TherapistsPage page(locator, list);
    staff::TherapistDetailViewModel::Sources detail;
    detail.office = office.stream();
    // The lambda holds a reference to the controller, so the pages must be gone before it. The
    // inner block sees to that: the controllers are declared outside and outlive both pages.
    detail.therapist = [&one](qint64) { return one.stream(); };
    auto shown = std::make_shared<TherapistWithDetails>();
    shown->therapist.id = 4;
    // One page gets a stored therapist and the other an empty target, so that editing and creating
    // are both covered.
    staff::TherapistDetailPage edit(locator, detail, {shown, {}, 0});
    staff::TherapistDetailPage create(locator, detail, {});
    EXPECT_FALSE(therapists.hasListener());
    EXPECT_FALSE(office.hasListener());
    EXPECT_FALSE(one.hasListener());
    EXPECT_EQ(testing::activeTimers(&page), QStringList());
    EXPECT_EQ(testing::activeTimers(&edit), QStringList());
    EXPECT_EQ(recorder.requests(), QStringList());
    // Only the edit page is shown. The listeners found below therefore belong to it and not to the
    // list or the create page.
    edit.show();
    // Events posted by the show are worked off first, so that the listeners are checked after the
    // page had its chance to start.
    tolvane::testing::drainPostedEvents();
    EXPECT_TRUE(one.hasListener());  // the first show starts them
    EXPECT_TRUE(office.hasListener());
  }
  // Destroying the pages ends their subscriptions, also those the show had started. A listener
  // left here would call into a destroyed page.
  EXPECT_FALSE(one.hasListener());
  EXPECT_EQ(recorder.connections(), 0);
}

TEST(StaffLifecycle, TheRegistrationBringsBothTherapistPages) {
  shell::installArea(staffArea());
  EXPECT_TRUE(shell::hasRoutePage(QStringLiteral("TherapistsRoute")));
  EXPECT_TRUE(shell::hasRoutePage(QStringLiteral("TherapistDetailRoute")));
}

TEST(StaffLifecycle, TheOverviewGoesWithItsParent) {
  auto* parent = new QWidget;
  AbsenceYearOverview::Params p;
  p.selectedYear = 2026;
  p.currentYear = 2026;
  // QPointer turns null when its object is destroyed, so it can be asked after the delete. Qt
  // deletes children with their parent; the test never deletes the overview itself.
  QPointer<AbsenceYearOverview> overview = new AbsenceYearOverview(p, parent);
  // No summaries were given, and the six tiles are there all the same.
  EXPECT_EQ(overview->tiles().size(), 6);
  delete parent;
  EXPECT_TRUE(overview.isNull());
}

}  // namespace
}  // namespace tolvane
