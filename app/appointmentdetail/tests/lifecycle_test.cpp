// The appointment page as it comes and goes: the page its registration
// builds for the route, and pages of appointments on a prescription, of a
// Heilpraktiker and without prescription, built without being shown, follow
// no feed, ask the backend nothing and run no timer; the first show opens
// the feeds, and the page's end closes them again.

#include "appointmentdetail/AppointmentDetailPage.h"
#include "appointmentdetail/AppointmentDetailRegistration.h"
#include "core/ServiceLocator.h"
#include "data/client/BackendClient.h"
#include "shell/routing/RouteArgs.h"
#include "shell/routing/RouteObject.h"
#include "shell/routing/RoutePages.h"
#include "ui/theme/Fonts.h"

#include "../../data/tests/RequestRecorder.h"
#include "DetailTestSupport.h"

#include <gtest/gtest.h>

namespace tolvane::appointmentdetail {
namespace {

using namespace testing;

TEST(AppointmentDetailLifecycle, TheRegisteredPageBuiltWithoutShowingAsksNothingAndRunsNoTimer) {
  ui::loadApplicationFonts();
  tolvane::testing::RequestRecorder recorder;
  ServiceLocator& locator = ServiceLocator::instance();
  locator.registerSingleton<BackendClient>(recorder.client());
  locator.registerSingleton<ui::ToastService>(std::make_shared<RecordingToasts>());
  shell::installArea(appointmentDetailArea());
  {
    shell::AppointmentDetailRouteArgs args;
    args.appointment = withDetails(appointmentAt(11, fixedNow()));
    const shell::RouteObject route = shell::AppointmentDetailRoute(std::move(args));
    std::unique_ptr<QWidget> page(shell::buildRoutePage({route}));
    auto* screen = qobject_cast<AppointmentDetailScreen*>(page.get());
    ASSERT_TRUE(screen);
    ASSERT_TRUE(screen->currentPage());
    EXPECT_EQ(screen->currentPage()->model().subscriptionCount(), 0u);
    EXPECT_EQ(tolvane::testing::activeTimers(screen), QStringList());
    EXPECT_EQ(recorder.requests(), QStringList());
  }
  EXPECT_EQ(recorder.connections(), 0);
  locator.reset();
}

TEST(AppointmentDetailLifecycle, EveryKindOfAppointmentWaitsForTheFirstShowAndLetsGoAtTheEnd) {
  ui::loadApplicationFonts();
  ServiceLocator locator;
  locator.registerSingleton<ui::ToastService>(std::make_shared<RecordingToasts>());
  Appointment onPrescription = appointmentAt(11, fixedNow());
  onPrescription.prescriptionId = 5;
  Appointment heilpraktiker = appointmentAt(12, fixedNow());
  heilpraktiker.type = QStringLiteral("heilpraktiker");
  const Appointment without = appointmentAt(13, fixedNow());
  for (const Appointment& a : {onPrescription, heilpraktiker, without}) {
    SCOPED_TRACE(a.id.value_or(0));
    Feeds feeds;
    {
      QWidget window;
      auto* page = new AppointmentDetailPage(locator, feeds.sources(), withDetails(a), {}, &window);
      EXPECT_FALSE(feeds.row.hasListener());
      EXPECT_FALSE(feeds.patient.hasListener());
      EXPECT_TRUE(feeds.prescriptionRequests.empty());
      EXPECT_EQ(page->model().subscriptionCount(), 0u);
      EXPECT_EQ(tolvane::testing::activeTimers(&window), QStringList());
      window.resize(1280, 860);
      window.show();
      settle();
      EXPECT_TRUE(feeds.row.hasListener()) << "the first show opens the feeds";
    }
    settle();
    EXPECT_FALSE(feeds.row.hasListener());
    EXPECT_FALSE(feeds.patient.hasListener());
  }
}

}  // namespace
}  // namespace tolvane::appointmentdetail
