// The one hint gate: its refusals in order, the gap at both levels, muting
// and closing, the explanation that bypasses them, the auto-hide identity,
// the sound, and the device's settings across a restart.

#include "HelpTestSupport.h"

#include <gtest/gtest.h>

namespace tolvane::help {
namespace {

using testing::HintRig;
using testing::hintOf;
using ui::TolHintKind;
using ui::TolHintLevel;

// One state of the gate: arrange brings a fresh rig into it, and refusal is the reason expected
// for the tip offered next. An empty refusal means the tip is accepted.
struct GateRow {
  const char* name;
  std::function<void(HintRig&)> arrange;
  std::optional<HintRefusal> refusal;
};

TEST(HintGate, RefusesForTheFirstReasonThatHolds) {
  // The tip has an id, so its key is "tip_x" and not the kind's name. The row that mutes a key
  // relies on that.
  const auto tip = [] { return hintOf(TolHintKind::featureTip, QStringLiteral("tip_x")); };
  const QList<GateRow> rows = {
      {"accepted", [](HintRig&) {}, std::nullopt},
      {"no preferences before the settings were read",
       [](HintRig& r) {
         // The new service has not loaded its settings, unlike the one the rig started with. The
         // figure is set on it again so that the missing settings are the one thing left to
         // refuse.
         r.service = r.makeService();
         r.service->setFigurePresent(true);
       },
       HintRefusal::noPreferences},
      {"no figure host", [](HintRig& r) { r.service->setFigurePresent(false); }, HintRefusal::noFigureHost},
      {"no figure host comes before the level",
       [](HintRig& r) {
         // Two reasons hold at once here, and the expected one shows which is tested first.
         // Swapping the two checks in the gate would fail this row.
         r.service->setFigurePresent(false);
         r.service->setLevel(TolHintLevel::off);
       },
       HintRefusal::noFigureHost},
      {"help panel open", [](HintRig& r) { r.service->setUtteranceOpen(true); }, HintRefusal::panelOpen},
      {"level off", [](HintRig& r) { r.service->setLevel(TolHintLevel::off); }, HintRefusal::levelOff},
      {"kind not allowed", [](HintRig& r) { r.service->setAllowedKinds({TolHintKind::error}); },
       HintRefusal::kindNotAllowed},
      {"key muted", [](HintRig& r) { r.service->mute(QStringLiteral("tip_x")); }, HintRefusal::keyMuted},
      {"a hint is shown",
       [](HintRig& r) { ASSERT_TRUE(r.service->showNow(hintOf(TolHintKind::explanation))); },
       HintRefusal::hintCurrent},
      {"within the gap",
       [](HintRig& r) {
         // An accepted hint starts the gap, and hiding it afterwards keeps "a hint is shown" from
         // being the reason instead. 179 seconds is one short of the 180 needed. A failed
         // ASSERT_TRUE leaves just this lambda, and the loop goes on to the checks.
         ASSERT_TRUE(r.service->show(hintOf(TolHintKind::error)));
         r.service->hide();
         r.advanceSeconds(179);
       },
       HintRefusal::gap},
  };
  for (const GateRow& row : rows) {
    SCOPED_TRACE(row.name);
    // The gap, the mutes and the shown hint all live in the rig, so each row needs its own.
    HintRig rig;
    row.arrange(rig);
    EXPECT_EQ(rig.service->show(tip()), !row.refusal);
    // This also covers the accepted row, where the last refusal must be empty.
    EXPECT_EQ(rig.service->lastRefusal(), row.refusal);
  }
}

TEST(HintGate, HintsOfferedWithoutAFigureAreRefusedWithTheReasonNoFigureHost) {
  // The second argument leaves the rig without a figure. The refusal then has to be readable by
  // name, leave no current hint and make no sound.
  HintRig rig(true, false);
  EXPECT_FALSE(rig.service->show(hintOf(TolHintKind::waitingTasks)));
  ASSERT_TRUE(rig.service->lastRefusal());
  EXPECT_EQ(hintRefusalName(*rig.service->lastRefusal()), QStringLiteral("no figure host"));
  EXPECT_FALSE(rig.service->current());
  EXPECT_EQ(rig.sounds, 0);
}

TEST(HintGate, TheGapCountsFromTheLastAcceptedHintAtEitherLevel) {
  // The gap is 180 seconds at the normal level and 1800 at "rarely".
  for (const auto& [level, gap] : {std::pair{TolHintLevel::normal, 180}, std::pair{TolHintLevel::rarely, 1800}}) {
    SCOPED_TRACE(storedName(level).toStdString());
    HintRig rig;
    rig.service->setLevel(level);
    ASSERT_TRUE(rig.service->show(hintOf(TolHintKind::error)));
    rig.service->dismiss();  // closing does not end the gap
    // One second short is refused. The refused attempt must not restart the gap, since one more
    // second is then enough, and exactly the full gap counts as over.
    rig.advanceSeconds(gap - 1);
    EXPECT_FALSE(rig.service->show(hintOf(TolHintKind::search)));
    EXPECT_EQ(rig.service->lastRefusal(), HintRefusal::gap);
    rig.advanceSeconds(1);
    EXPECT_TRUE(rig.service->show(hintOf(TolHintKind::search)));
  }
}

TEST(HintGate, TheSecondCloseMutesAndNeverAskAgainMutesAtOnce) {
  HintRig rig;
  ASSERT_TRUE(rig.service->show(hintOf(TolHintKind::whatsNew)));
  rig.service->dismiss();
  // The first close is only counted. Muting starts with the second, so one accidental close costs
  // the user nothing.
  EXPECT_EQ(rig.service->dismissCount(QStringLiteral("whatsNew")), 1);
  EXPECT_FALSE(rig.service->isSuppressed(QStringLiteral("whatsNew")));
  // Closing leaves the gap running, so the full 180 seconds must pass before the same hint can
  // come a second time.
  rig.advanceSeconds(180);
  ASSERT_TRUE(rig.service->show(hintOf(TolHintKind::whatsNew)));
  rig.service->dismiss();
  // A hint without an id is counted and muted under its kind's name.
  EXPECT_TRUE(rig.service->isSuppressed(QStringLiteral("whatsNew")));
  EXPECT_EQ(rig.store->text(QStringLiteral("tol_hint_dismissed_whatsNew")), QStringLiteral("2"));
  EXPECT_EQ(rig.store->text(QStringLiteral("tol_hint_muted_whatsNew")), QStringLiteral("true"));

  rig.advanceSeconds(180);
  ASSERT_TRUE(rig.service->show(hintOf(TolHintKind::featureTip, QStringLiteral("tip_y"))));
  // This takes the hint down and mutes its key in one step, with no need for a second close.
  rig.service->muteCurrent();
  EXPECT_FALSE(rig.service->current());
  EXPECT_TRUE(rig.service->isSuppressed(QStringLiteral("tip_y")));

  // Both survive a restart; resetting the hints brings them back.
  auto restarted = rig.makeService();
  // The new service shares the rig's store but starts with nothing in memory. The mutes and counts
  // checked below arrive through this call.
  restarted->loadSettings();
  EXPECT_TRUE(restarted->isSuppressed(QStringLiteral("whatsNew")));
  EXPECT_TRUE(restarted->isSuppressed(QStringLiteral("tip_y")));
  EXPECT_EQ(restarted->dismissCount(QStringLiteral("whatsNew")), 2);
  // Resetting has to clear both the memory and the store. If a stored key stayed behind, the mute
  // would return with the next start.
  restarted->resetHints();
  EXPECT_FALSE(restarted->isSuppressed(QStringLiteral("tip_y")));
  EXPECT_FALSE(rig.store->contains(QStringLiteral("tol_hint_muted_tip_y")));
  EXPECT_FALSE(rig.store->contains(QStringLiteral("tol_hint_dismissed_whatsNew")));
}

TEST(HintGate, AnExplanationBypassesMutingTheGapAndTheShownHint) {
  HintRig rig;
  ASSERT_TRUE(rig.service->show(hintOf(TolHintKind::error)));
  // Kept to compare with later: an explanation may replace the hint on show but must not move the
  // time the gap counts from.
  const std::optional<DateTime> accepted = rig.service->lastShownAt();
  // An explanation without an id goes by its kind's name, so this mutes the one offered below.
  // Together with the shown error hint and the ten seconds passed, three reasons to refuse hold at
  // once.
  rig.service->mute(QStringLiteral("explanation"));
  rig.advanceSeconds(10);
  ui::TolHint explanation = hintOf(TolHintKind::explanation);
  explanation.text = QStringLiteral("Erklärung");
  // The ordinary way refuses the same explanation that showNow accepts on the next line, so the
  // bypass belongs to the call and not to the kind.
  EXPECT_FALSE(rig.service->show(explanation));
  EXPECT_TRUE(rig.service->showNow(explanation));
  EXPECT_EQ(rig.service->current()->text, QStringLiteral("Erklärung"));
  EXPECT_EQ(rig.service->lastShownAt(), accepted);  // the gap still counts from the first
  // The level "off" is the limit of the bypass: it takes down what is shown, and showNow refuses
  // as well.
  rig.service->setLevel(TolHintLevel::off);
  EXPECT_FALSE(rig.service->current());
  EXPECT_FALSE(rig.service->showNow(explanation));
}

TEST(HintGate, ALateAutoHideOfAReplacedHintLeavesTheNewerOne) {
  HintRig rig;
  // The third argument is the display time in milliseconds. The rig records the timer and does not
  // wait for it, so the test decides when it fires.
  ASSERT_TRUE(rig.service->show(hintOf(TolHintKind::error, std::nullopt, 120000)));
  ASSERT_EQ(rig.timers.pending.size(), 1);
  EXPECT_EQ(rig.timers.pending[0].ms, 120000);
  ui::TolHint newer = hintOf(TolHintKind::explanation);
  newer.text = QStringLiteral("neuer");
  ASSERT_TRUE(rig.service->showNow(newer));
  // The first hint's timer fires after that hint has been replaced. The auto-hide has to check
  // that its own hint is still the current one, or it would take away the newer text.
  rig.timers.fireAll();
  ASSERT_TRUE(rig.service->current());
  EXPECT_EQ(rig.service->current()->text, QStringLiteral("neuer"));

  rig.service->hide();
  rig.advanceSeconds(180);
  // The opposite case: nothing replaces this hint, so its timer does hide it. Without this check,
  // an auto-hide that never hid anything would pass as well.
  ASSERT_TRUE(rig.service->show(hintOf(TolHintKind::search, std::nullopt, 5000)));
  rig.timers.fireAll();
  EXPECT_FALSE(rig.service->current());
}

TEST(HintGate, TheSoundFollowsTheSwitchAndTheLevel) {
  HintRig rig;
  ASSERT_TRUE(rig.service->show(hintOf(TolHintKind::error)));
  EXPECT_EQ(rig.sounds, 1);
  rig.service->hide();
  rig.service->setSound(false);
  rig.advanceSeconds(180);
  ASSERT_TRUE(rig.service->show(hintOf(TolHintKind::search)));
  EXPECT_EQ(rig.sounds, 1);  // shown silently
  // The sound is switched on again so that the level is the one reason left for silence. The count
  // stays at 1 although playHintSound is called directly.
  rig.service->setSound(true);
  rig.service->setLevel(TolHintLevel::off);
  rig.service->playHintSound();
  EXPECT_EQ(rig.sounds, 1);
}

TEST(HintSettings, LevelAndSoundAreTheDevicesAndSurviveARestart) {
  HintRig rig;
  int changes = 0;
  QObject context;
  rig.service->watchSettings(&context, [&] { ++changes; });
  rig.service->setLevel(TolHintLevel::rarely);
  rig.service->setSound(false);
  // Each setter tells the watcher once, so two changes give two calls.
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(rig.store->text(QStringLiteral("tol_hint_level")), QStringLiteral("rarely"));
  EXPECT_EQ(rig.store->text(QStringLiteral("tol_hint_sound")), QStringLiteral("false"));
  auto restarted = rig.makeService();
  restarted->loadSettings();
  EXPECT_EQ(restarted->level(), TolHintLevel::rarely);
  EXPECT_FALSE(restarted->soundOn());
}

TEST(HintSettings, TheStoredLevelReadsByItsName) {
  // Names are matched exactly, including case: "Rarely" is not "rarely". Whatever is not a known
  // name, and a missing value too, reads as normal.
  const QList<std::pair<std::optional<QString>, TolHintLevel>> rows = {
      {QStringLiteral("rarely"), TolHintLevel::rarely}, {QStringLiteral("off"), TolHintLevel::off},
      {QStringLiteral("normal"), TolHintLevel::normal}, {QStringLiteral("Rarely"), TolHintLevel::normal},
      {QStringLiteral("Seltener"), TolHintLevel::normal}, {std::nullopt, TolHintLevel::normal}};
  for (const auto& [stored, level] : rows) EXPECT_EQ(hintLevelFromName(stored), level) << stored.value_or("none").toStdString();
}

TEST(HintService, TheSignOutForgetsTheSessionButKeepsTheMutes) {
  HintRig rig;
  ASSERT_TRUE(rig.service->show(hintOf(TolHintKind::error, QStringLiteral("tip_z"))));
  rig.service->mute(QStringLiteral("tip_q"));
  // The lists are handed out for changing in place, so the test can fill them directly and then
  // see the reset empty them.
  rig.service->recentSearches().append({1, QStringLiteral("x")});
  rig.service->recentLockedTaps().append({1, QStringLiteral("y")});
  rig.service->resetSession();
  EXPECT_FALSE(rig.service->current());
  EXPECT_FALSE(rig.service->lastShownAt());
  EXPECT_TRUE(rig.service->recentSearches().isEmpty());
  EXPECT_TRUE(rig.service->recentLockedTaps().isEmpty());
  // The mute belongs to the device and not to the session, so signing out must not bring back a
  // hint the user has turned off.
  EXPECT_TRUE(rig.service->isSuppressed(QStringLiteral("tip_q")));
  EXPECT_TRUE(rig.service->show(hintOf(TolHintKind::search)));  // no gap after the reset
}

}  // namespace
}  // namespace tolvane::help
