// Once-per-person hints and the calendar video offer that uses them.

#include "access/OneTimeHints.h"
#include "access/session/CalendarVideoOffer.h"
#include "core/ServiceLocator.h"
#include "shell/PreferenceStore.h"

#include "core/tests/TaskWait.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <stdexcept>

namespace tolvane::access {
namespace {

// Checks hints that are shown once per person, and the calendar video offer built on them. A
// hint's name and the current access are joined into a preference key, and the presence of that
// mark decides whether the hint counts as seen. The access is asked for again on each call, so the
// tests change person by assigning a new one. The offer waits until no blocker is up, sets its
// mark, shows the dialog and lets the other hints resume, even after an error.
ActiveAccess accessOf(ActiveAccessType type, std::optional<qint64> profileId, std::optional<qint64> userId,
                      std::optional<qint64> therapistId) {
  ActiveAccess a;
  a.type = type;
  if (profileId) {
    UserProfile p;
    p.id = *profileId;
    a.profile = p;
  }
  a.userId = userId;
  a.therapistId = therapistId;
  return a;
}

TEST(OneTimeHintKey, NamesWhoActsOnTheDevice) {
  struct Case {
    std::optional<ActiveAccess> access;
    const char* key;
  };
  // The type decides which id counts, not which ids are present: the authenticated user also has
  // 31 and 12 set and still gets the key of profile 5. A therapist without a therapist id falls
  // back to the profile, and without an acting person the key is the device's.
  const Case cases[] = {
      {accessOf(ActiveAccessType::therapist, 5, std::nullopt, 12), "one_time_hint_x_therapist_12"},
      {accessOf(ActiveAccessType::therapist, 5, std::nullopt, std::nullopt), "one_time_hint_x_user_5"},
      {accessOf(ActiveAccessType::localUser, 5, 31, std::nullopt), "one_time_hint_x_local_user_31"},
      {accessOf(ActiveAccessType::authenticatedUser, 5, 31, 12), "one_time_hint_x_user_5"},
      {accessOf(ActiveAccessType::none, std::nullopt, std::nullopt, std::nullopt), "one_time_hint_x_device"},
      {std::nullopt, "one_time_hint_x_device"},
  };
  for (const Case& c : cases) EXPECT_EQ(oneTimeHintKey(QStringLiteral("x"), c.access), QString::fromLatin1(c.key));
}

// Members are initialised in the order they are declared: the folder has to exist before the store
// takes its path, and the store before the hints that are built on it.
class OneTimeHintsTest : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  shell::PreferenceStore preferences{dir.filePath(QStringLiteral("prefs.ini"))};
  std::optional<ActiveAccess> access = accessOf(ActiveAccessType::therapist, 5, std::nullopt, 12);
  bool accessFails = false;
  // Reads `access` and `accessFails` at the time of the call, so a test can switch them after the
  // hints have been built.
  OneTimeHints hints{preferences, [this]() -> std::optional<ActiveAccess> {
                       if (accessFails) throw std::runtime_error("no access");
                       return access;
                     }};
};

TEST_F(OneTimeHintsTest, SeenPerPersonAndShownAgainOnceTheKeyIsRemoved) {
  EXPECT_FALSE(hints.wasSeen(QStringLiteral("day_head_bulk_status")));
  hints.markSeen(QStringLiteral("day_head_bulk_status"));
  EXPECT_TRUE(hints.wasSeen(QStringLiteral("day_head_bulk_status")));
  EXPECT_TRUE(preferences.contains(QStringLiteral("one_time_hint_day_head_bulk_status_therapist_12")));

  access = accessOf(ActiveAccessType::therapist, 5, std::nullopt, 13);  // the next therapist
  EXPECT_FALSE(hints.wasSeen(QStringLiteral("day_head_bulk_status")));
  accessFails = true;  // an unreadable access is the device's
  hints.markSeen(QStringLiteral("day_head_bulk_status"));
  EXPECT_TRUE(preferences.contains(QStringLiteral("one_time_hint_day_head_bulk_status_device")));

  // Removing by the common prefix drops the marks of all persons and of the device together, so
  // the first therapist sees the hint again.
  preferences.removeWithPrefix(QStringLiteral("one_time_hint_"));
  accessFails = false;
  access = accessOf(ActiveAccessType::therapist, 5, std::nullopt, 12);
  EXPECT_FALSE(hints.wasSeen(QStringLiteral("day_head_bulk_status")));
}

// The locator's hints: none without a preference store; otherwise they
// write to that store's file (the device's key without an access session)
// and keep the store alive after the locator lets it go.
TEST(OneTimeHintsOf, TheLocatorsStoreHoldsTheMarks) {
  ServiceLocator locator;
  EXPECT_EQ(oneTimeHintsOf(locator), nullptr);
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("prefs.ini"));
  locator.registerSingleton<shell::PreferenceStore>(std::make_shared<shell::PreferenceStore>(file));
  const std::shared_ptr<OneTimeHints> hints = oneTimeHintsOf(locator);
  ASSERT_NE(hints, nullptr);
  // Emptied before the first read or write, so everything below works only if the hints share
  // ownership of the store.
  locator.reset();
  EXPECT_FALSE(hints->wasSeen(QStringLiteral("calendar_tour")));
  hints->markSeen(QStringLiteral("calendar_tour"));
  EXPECT_TRUE(hints->wasSeen(QStringLiteral("calendar_tour")));
  // A second store on the same file finds the mark, so it was not kept only in the memory of the
  // first one.
  EXPECT_EQ(shell::PreferenceStore(file).text(QStringLiteral("one_time_hint_calendar_tour_device")),
            std::optional<QString>(QStringLiteral("true")));
}

// Uses the real hints and store of the base fixture; only the surroundings of the offer, such as
// blocker, pause and dialog, are replaced by counters.
class CalendarVideoOfferTest : public OneTimeHintsTest {
 protected:
  CalendarVideoOfferTest() {
    offer.hints = &hints;
    offer.blockerUp = [this] { return blockedRounds > 0; };
    // Each pause uses up one blocked round, so the wait ends without a clock: 3 becomes 2, 1 and
    // then 0, when blockerUp turns false after three pauses.
    offer.pause = [this]() -> QCoro::Task<void> {
      ++pauses;
      --blockedRounds;
      co_return;
    };
    offer.rootContext = [this] { return context.get(); };
    offer.showDialog = [this](QWidget* shownOn) -> QCoro::Task<void> {
      // Read while the dialog opens, as only this moment shows that the mark was set before the
      // dialog and not after it.
      flagWhenShown = hints.wasSeen(calendarVideoHintId());
      EXPECT_EQ(shownOn, context.get());
      ++shown;
      if (dialogFails) throw std::runtime_error("dialog");
      co_return;
    };
    offer.suspendGuideHints = [this] { ++suspended; };
    offer.resumeGuideHints = [this] { ++resumed; };
  }

  std::unique_ptr<QWidget> context = std::make_unique<QWidget>();
  CalendarVideoOffer offer;
  int blockedRounds = 0, pauses = 0, shown = 0, suspended = 0, resumed = 0;
  bool flagWhenShown = false, dialogFails = false;
};

TEST_F(CalendarVideoOfferTest, WaitsOutTheBlockersSetsTheFlagFirstAndOffersOnce) {
  blockedRounds = 3;  // the synchronisation card, then the lock screen
  tolvane::testing::await(offerCalendarVideo(offer));
  EXPECT_EQ(pauses, 3);
  EXPECT_EQ(shown, 1);
  EXPECT_TRUE(flagWhenShown);
  EXPECT_EQ(suspended, 1);
  EXPECT_EQ(resumed, 1);

  tolvane::testing::await(offerCalendarVideo(offer));  // seen: nothing happens
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(suspended, 1);
}

TEST_F(CalendarVideoOfferTest, WithoutANavigatorNothingShowsAndTheOfferStaysOpen) {
  context.reset();
  tolvane::testing::await(offerCalendarVideo(offer));
  EXPECT_EQ(shown, 0);
  EXPECT_EQ(resumed, 1);
  // The mark must not be set when there is no window to show the dialog on, or the person would
  // never get the offer.
  EXPECT_FALSE(hints.wasSeen(calendarVideoHintId()));
}

TEST_F(CalendarVideoOfferTest, ADialogErrorIsPassedOnAfterTheHintsResume) {
  dialogFails = true;
  EXPECT_THROW(tolvane::testing::await(offerCalendarVideo(offer)), std::runtime_error);
  // The hints have to resume before the error leaves the offer; otherwise a failed dialog would
  // leave them suspended.
  EXPECT_EQ(resumed, 1);
  EXPECT_TRUE(hints.wasSeen(calendarVideoHintId()));  // a failed offer is not made again
}

}  // namespace
}  // namespace tolvane::access
