// The main scaffold's view model as it comes: built, it holds the values as
// they stand and follows nothing; started (the page's first show), it
// follows the badges and the practice row, whose settings give the room
// management and appointment request flags.

#include "shell/scaffold/MainScaffold.h"
#include "shell/scaffold/ScaffoldServices.h"

#include "../../data/tests/RepositoryFixture.h"
#include "data/repositories/CurrentPracticeService.h"
#include "ui/feedback/Toast.h"

#include <gtest/gtest.h>

namespace tolvane::shell {
namespace {

using tolvane::testing::await;
using tolvane::testing::runUntil;

class ScaffoldModelStart : public tolvane::testing::RepositoryTest {
 protected:
  void SetUp() override {
    signIn();
    wire();
    locator.registerSingleton<ui::ToastService>(std::make_shared<ui::AppToastService>());
  }
  void TearDown() override { mainNavBadges().emit({}); }
};

TEST_F(ScaffoldModelStart, BuiltItFollowsNothingStartedItFollowsTheBadgesAndThePracticeRow) {
  await(offices().updateOffice(office(), Json{{"room_management_enabled", true},
                                              {"online_booking_enabled", true},
                                              {"online_booking_auto_confirm", false}}));
  ASSERT_TRUE(await(offices().loadOffice()).has_value());

  MainScaffoldViewModel model(locator);
  MainNavBadges badges;
  badges.insert(MainNavItemType::calendar, ui::NavBadge{ui::MainNavBadgeTone::error, 2, std::nullopt});
  mainNavBadges().emit(badges);
  QCoreApplication::processEvents();
  EXPECT_EQ(model.subscriptionCount(), 0u);
  EXPECT_TRUE(model.state().navBadges.isEmpty());
  EXPECT_FALSE(model.state().roomManagementEnabled);

  model.start();
  model.start();  // once
  const std::size_t opened = model.subscriptionCount();
  EXPECT_GT(opened, 0u);
  EXPECT_EQ(model.state().navBadges, badges);
  ASSERT_TRUE(runUntil([&] { return model.state().roomManagementEnabled; }));
  EXPECT_TRUE(model.state().appointmentRequestsEnabled);

  // Requests confirmed by themselves wait for nobody.
  await(offices().updateOffice(office(), Json{{"online_booking_auto_confirm", true}}));
  ASSERT_TRUE(runUntil([&] { return !model.state().appointmentRequestsEnabled; }));
  EXPECT_TRUE(model.state().roomManagementEnabled);
  EXPECT_EQ(model.subscriptionCount(), opened);

  model.dispose();
  model.start();  // nothing after disposal
  EXPECT_EQ(model.subscriptionCount(), 0u);
}

}  // namespace
}  // namespace tolvane::shell
