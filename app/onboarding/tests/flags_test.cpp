// The device's privacy consent and the practice's onboarding flags against
// the local backend: the accepted version, the start mode with its demo
// flag, the completion mark and the onboarding reset.
#include "onboarding/OnboardingFlags.h"

#include "../../data/tests/RepositoryFixture.h"
#include "OnboardingTestSupport.h"
#include "data/repositories/CurrentPracticeService.h"
#include "shell/PreferenceStore.h"
#include "data/client/RealtimeClient.h"
#include "shell/ProcessState.h"
#include "ui/KitServices.h"
#include "ui/tests/support/FakeServices.h"

#include <QTemporaryDir>
#include <QWidget>

namespace tolvane::onboarding {
namespace {

using tolvane::testing::await;

// Walks one store through nothing stored, an older text, the current text and a cleared key. The
// older value has the same two-part form as the current one and still counts as not accepted,
// because the whole text has to be equal.
TEST(PrivacyConsent, ComparesTheStoredVersionAsAWholeText) {
  QTemporaryDir dir;
  // The store lives in a temporary directory, so the test neither reads nor changes the
  // preferences of the machine it runs on.
  auto preferences = std::make_shared<shell::PreferenceStore>(dir.filePath("p.ini"));
  PrivacyConsentService privacy(preferences);
  EXPECT_TRUE(privacy.needsOnboarding());  // nothing stored
  // Written straight to the key, as the service itself can only store the current version.
  preferences->setText(kPrivacyAcceptedKey, "2026-01-01|2026-02-01");
  EXPECT_TRUE(privacy.needsOnboarding());
  privacy.acceptCurrentVersion();
  EXPECT_EQ(preferences->text(kPrivacyAcceptedKey), QString("2026-09-03|2026-11-02"));
  EXPECT_FALSE(privacy.needsOnboarding());
  privacy.clearAcceptance();
  // Clearing removes the key and does not leave an empty text behind, which brings back the state
  // of a new device.
  EXPECT_FALSE(preferences->contains(kPrivacyAcceptedKey));
  EXPECT_TRUE(privacy.needsOnboarding());
  // Without a store nothing is asked.
  EXPECT_FALSE(PrivacyConsentService(nullptr).needsOnboarding());
}

// Keeps the two places of the onboarding state side by side: the office row in the backend, read
// with stored(), and the device's preferences, shared by the privacy service and the reset. A
// reset has to treat both consistently, so most tests look at each of them.
class OnboardingFlagsTest : public tolvane::testing::RepositoryTest {
 protected:
  void SetUp() override {
    signIn();
    wire();
    ASSERT_TRUE(await(offices().loadOffice()).has_value());
    preferences = std::make_shared<shell::PreferenceStore>(prefsDir.filePath("p.ini"));
    privacy = std::make_shared<PrivacyConsentService>(preferences);
    // The counter belongs to the process and a reset raises it, so it starts from 0 for the tests
    // that expect exactly 1 or 0.
    shell::onboardingRestartCounter().emit(0);
  }
  // Waits for the realtime channels to be gone while the client still exists.
  void TearDown() override { await(client.realtime().removeAllChannels()); }
  // A missing column also reads as null, so a null result means cleared or never there.
  Json stored(const char* column) { return backendRow(QStringLiteral("office"), office()).value(column, Json()); }
  // Lets PATCH requests to paths that start with the office table's path fail with status 503.
  // Reads still work, and SetUp has loaded the office before the fault is added.
  void refuseOfficeWrites() {
    backend::FaultRule refused;
    refused.pathPattern = QStringLiteral("^/rest/v1/office");
    refused.method = QStringLiteral("PATCH");
    refused.status = 503;
    fx.addFault(refused);
  }
  // Hands out the fixture's own store and privacy service, so a test sees what the reset did to
  // them. isAdmin reads the member when it is called, so a test can change admin at any point
  // before that.
  ResetContext resetContext() {
    return {.office = &offices(), .privacy = privacy, .preferences = preferences, .toasts = toasts,
            .isAdmin = [this] { return admin; }, .page = &page};
  }

  QTemporaryDir prefsDir;
  std::shared_ptr<shell::PreferenceStore> preferences;
  std::shared_ptr<PrivacyConsentService> privacy;
  std::shared_ptr<testing::Toasts> toasts = std::make_shared<testing::Toasts>();
  QWidget page;
  bool admin = true;
};

TEST_F(OnboardingFlagsTest, TheStartModeIsStoredAndFollowedByTheDemoFlag) {
  await(storeStartMode(offices(), "demo"));
  // The backend row and the local flag are checked separately, since storing the mode has to
  // change both.
  EXPECT_EQ(stored("start_mode"), Json("demo"));
  EXPECT_TRUE(offices().demoPracticeFlag().state());
  await(storeStartMode(offices(), "sandbox"));  // no such mode: nothing written
  EXPECT_EQ(stored("start_mode"), Json("demo"));
  await(storeStartMode(offices(), "own"));
  EXPECT_EQ(stored("start_mode"), Json("own"));
  EXPECT_FALSE(offices().demoPracticeFlag().state());
}

TEST_F(OnboardingFlagsTest, ReadingTheStartModeSetsTheDemoFlagUnlessTheSessionChanged) {
  // Starts from true, so that a flag which is merely left alone cannot pass for one that was set
  // to false.
  offices().demoPracticeFlag().emit(true);
  // No start mode stored yet: not the demo.
  EXPECT_FALSE(await(readStartMode(offices(), client, [this] { return authSessionStamp(client); })));
  EXPECT_FALSE(offices().demoPracticeFlag().state());
  // Changed directly in the backend and without loading the office again, so the answer has to
  // come from readStartMode's own request.
  fx.backend().updateRow(QStringLiteral("office"), office(), Json{{"start_mode", "demo"}});
  EXPECT_TRUE(await(readStartMode(offices(), client, [this] { return authSessionStamp(client); })));
  EXPECT_TRUE(offices().demoPracticeFlag().state());
  // Another sign-in while the answer is on its way: dropped, the flag stays.
  fx.backend().updateRow(QStringLiteral("office"), office(), Json{{"start_mode", "own"}});
  // The stamp is a new text on each call, first 0 and then 1, so the one taken before the request
  // never equals the one taken after it. Applying the answer would have turned the flag to false,
  // as the row now says own.
  int asked = 0;
  EXPECT_FALSE(await(readStartMode(offices(), client, [&asked] { return QString::number(asked++); })));
  EXPECT_TRUE(offices().demoPracticeFlag().state());
}

TEST_F(OnboardingFlagsTest, TheCompletionMarkIsWrittenAsUtcTextAndCleared) {
  await(markOnboardingCompleted(offices()));
  const Json mark = stored("onboarding_completed_at");
  // Stops here if the mark is no text, because get<std::string> throws on any other type.
  ASSERT_TRUE(mark.is_string());
  EXPECT_TRUE(QString::fromStdString(mark.get<std::string>()).endsWith('Z')) << mark.dump();
  await(clearOnboardingCompleted(offices()));
  EXPECT_TRUE(stored("onboarding_completed_at").is_null());
}

TEST_F(OnboardingFlagsTest, TheResetClearsTheFlagsAndHintsAndRestartsTheWizard) {
  privacy->acceptCurrentVersion();
  await(markOnboardingCompleted(offices()));
  // Three keys of different hint families that must go, followed by an ordinary view setting that
  // must survive the same reset.
  preferences->setText("one_time_hint_start_video_7", "1");
  preferences->setText("ki_help_hint_seen", "1");
  preferences->setText("tol_hint_dismissed_calendar", "1");
  preferences->setText("calendar_view_mode", "week");
  // Raised beforehand, so that the false expected below is the work of the reset.
  shell::heldMailsAttention().emit(true);
  EXPECT_TRUE(await(resetOnboarding(resetContext())));
  EXPECT_TRUE(stored("onboarding_completed_at").is_null());
  EXPECT_TRUE(privacy->needsOnboarding());
  EXPECT_FALSE(preferences->contains("one_time_hint_start_video_7"));
  EXPECT_FALSE(preferences->contains("ki_help_hint_seen"));
  EXPECT_FALSE(preferences->contains("tol_hint_dismissed_calendar"));
  EXPECT_EQ(preferences->text("calendar_view_mode"), QString("week"));
  EXPECT_FALSE(shell::heldMailsAttention().state());
  // The resetting flag is only meant for the time of the run, so it has to be down again before
  // the wizard restarts for good.
  EXPECT_FALSE(shell::onboardingResetting().state());
  EXPECT_EQ(shell::onboardingRestartCounter().state(), 1);
  EXPECT_TRUE(toasts->contains("Onboarding und Hilfe-Hinweise zurückgesetzt — es startet gleich neu."));
}

// The guide's hint service as the kit installs it: it holds its muted hints
// in memory as well.
class MutingHints : public ui::testing::FakeHintService {
 public:
  // Emptying the list makes the call visible to the test: it starts with one muted hint.
  void resetHints() override { muted.clear(); }
  QStringList muted{QStringLiteral("calendar")};
};

TEST_F(OnboardingFlagsTest, TheResetFromThePageBringsBackTheRunningGuidesHints) {
  auto hints = std::make_shared<MutingHints>();
  // The hints are installed for as long as kit lives, which covers building the context and
  // waiting for the reset. resetContextFrom gets no hint service as an argument and has to find
  // this one.
  ui::KitServicesScope kit({.hints = hints});
  EXPECT_TRUE(await(resetOnboarding(resetContextFrom(locator, [] { return true; }, &page))));
  EXPECT_TRUE(hints->muted.isEmpty());
  EXPECT_EQ(shell::onboardingRestartCounter().state(), 1);
}

TEST_F(OnboardingFlagsTest, AResetWithoutNetworkKeepsTheAcceptanceAndTheHints) {
  privacy->acceptCurrentVersion();
  preferences->setText("one_time_hint_start_video_7", "1");
  // Added after the acceptance and the hint are in place, so the failing write to the office row
  // is what the reset meets.
  refuseOfficeWrites();
  EXPECT_FALSE(await(resetOnboarding(resetContext())));
  EXPECT_TRUE(toasts->contains("Onboarding konnte nicht zurückgesetzt werden. Bitte die Internetverbindung prüfen "
                               "und erneut versuchen."));
  // The device's state may only be cleared once the office row is written. Otherwise a failed
  // reset would ask for the privacy consent again although the practice still counts as set up.
  EXPECT_FALSE(privacy->needsOnboarding());
  EXPECT_TRUE(preferences->contains("one_time_hint_start_video_7"));
  // The failure path has to lower the flag as well, and the counter stays at 0 so no wizard
  // starts.
  EXPECT_FALSE(shell::onboardingResetting().state());
  EXPECT_EQ(shell::onboardingRestartCounter().state(), 0);
}

TEST_F(OnboardingFlagsTest, OnlyAnAdministratorCanReset) {
  privacy->acceptCurrentVersion();
  admin = false;
  // Refused before anything changes: the acceptance is still there and no restart is signalled.
  EXPECT_FALSE(await(resetOnboarding(resetContext())));
  EXPECT_FALSE(privacy->needsOnboarding());
  EXPECT_EQ(shell::onboardingRestartCounter().state(), 0);
}

}  // namespace
}  // namespace tolvane::onboarding
