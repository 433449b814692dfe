// The calendar's start video after a finished set-up wizard: nothing is
// offered, and the one-time flag stays unset, until the help centre
// registers the video's dialog; then it is offered once.
#include "core/ServiceLocator.h"
#include "onboarding/StartVideo.h"
#include "shell/PreferenceStore.h"
#include "ui/guide/FeatureHint.h"

#include <QCoro/QCoroTask>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

namespace tolvane::onboarding {
namespace {

class StartVideoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    preferences = std::make_shared<shell::PreferenceStore>(dir.filePath("prefs.ini"));
    locator.registerSingleton<shell::PreferenceStore>(preferences);
    window.show();
  }
  void TearDown() override { registerStartVideoDialog({}); }
  bool flagged() const { return preferences->text(key).has_value(); }
  QTemporaryDir dir;
  ServiceLocator locator;
  std::shared_ptr<shell::PreferenceStore> preferences;
  QWidget window;
  const QString key = QStringLiteral("one_time_hint_onboarding_calendar_video_device");
};

TEST_F(StartVideoTest, WithoutTheVideoNothingIsOfferedAndTheFlagStaysUnset) {
  QCoro::waitFor(offerStartVideo(locator));
  EXPECT_FALSE(flagged());
}

TEST_F(StartVideoTest, OnceTheVideoIsRegisteredItIsOfferedOncePerPerson) {
  int shown = 0;
  registerStartVideoDialog([&shown](QWidget*) -> QCoro::Task<void> {
    ++shown;
    co_return;
  });
  QCoro::waitFor(offerStartVideo(locator));
  QCoro::waitFor(offerStartVideo(locator));
  EXPECT_EQ(shown, 1);
  EXPECT_TRUE(flagged());
}

// The wizard's own hold on the guide's bubbles and feature cards ends with
// its page; the offer that follows holds them back itself, from its wait to
// the dialog's end, so no card covers the prompt.
TEST_F(StartVideoTest, TheGuidesHintsStayBackWhileTheOfferRunsAndReturnAfterIt) {
  const int before = ui::FeatureHints::instance().suppression();
  int heldWhileShown = -1;
  registerStartVideoDialog([&heldWhileShown](QWidget*) -> QCoro::Task<void> {
    heldWhileShown = ui::FeatureHints::instance().suppression();
    co_return;
  });
  QCoro::waitFor(offerStartVideo(locator));
  EXPECT_GT(heldWhileShown, before);
  EXPECT_EQ(ui::FeatureHints::instance().suppression(), before);

  // A person who had the offer: nothing is held, nothing is left held.
  QCoro::waitFor(offerStartVideo(locator));
  EXPECT_EQ(ui::FeatureHints::instance().suppression(), before);
}

}  // namespace
}  // namespace tolvane::onboarding
