// Tol's gestures in the help chat: one motion of the asked family, never
// the one that family played last, joy with a happy second, and the salute
// that sends the figure home after 1.95 s.
#include "HelpTestSupport.h"

#include <gtest/gtest.h>

namespace tolvane::help {
namespace {

// Sets no motion seed itself, so a test can choose one. As the callbacks point back into the rig,
// the controller is declared last and destroyed before what they use.
struct GestureRig {
  QTemporaryDir dir;
  std::unique_ptr<shell::PreferenceStore> store = std::make_unique<shell::PreferenceStore>(dir.filePath("prefs.ini"));
  DateTime now = DateTime::local(2025, 3, 4, 10, 0);
  testing::ManualTimers timers;
  AssistantController controller;
  GestureRig() {
    controller.setClock([this] { return now; });
    controller.setPreferenceStore([this] { return store.get(); });
    controller.setStartTimer(timers.start());
  }
  // Dereferences the request, so a motion must have been asked for first.
  TolMotion last() const { return controller.figure().motionRequest()->motion; }
};

TEST(ChatGestures, EachPlayPicksItsFamilyAndNeverRepeatsItsLastMotion) {
  // Each row pairs a play method with the motions it may request, so one loop can check all four
  // families.
  const struct {
    const char* name;
    void (AssistantController::*play)();
    QList<TolMotion> family;
  } cases[] = {
      {"bow", &AssistantController::playBow,
       {TolMotion::bowNod, TolMotion::bowDoubleNod, TolMotion::bowTilt, TolMotion::bowCurtsy}},
      {"joy", &AssistantController::playJoy, {TolMotion::joyJump, TolMotion::joyDoubleHop, TolMotion::joyWiggle}},
      {"wave", &AssistantController::playWave, {TolMotion::waveHand, TolMotion::waveHop, TolMotion::wavePeek}},
      {"sad", &AssistantController::playSad, {TolMotion::sadTear, TolMotion::sadDroop, TolMotion::sadSigh}},
  };
  // Three seeds with twelve rounds each give 36 plays per family, so the result does not hang on
  // one lucky sequence.
  for (std::uint32_t seed : {1u, 2u, 3u}) {
    GestureRig rig;
    rig.controller.setMotionSeed(seed);
    QHash<QString, TolMotion> lastOf;
    // Interleaved, so a family's memory must survive the others' plays.
    for (int round = 0; round < 12; ++round)
      for (const auto& c : cases) {
        (rig.controller.*c.play)();
        const TolMotion m = rig.last();
        EXPECT_TRUE(c.family.contains(m)) << c.name;
        // A family's first play has nothing to be compared with. From the second round on, the map
        // holds the motion this family played last, whatever the others did in between.
        if (lastOf.contains(QString::fromLatin1(c.name)))
          EXPECT_NE(m, lastOf.value(QString::fromLatin1(c.name))) << c.name << " round " << round;
        lastOf.insert(QString::fromLatin1(c.name), m);
      }
  }
}

TEST(ChatGestures, JoyMakesTolHappyForASecond) {
  GestureRig rig;
  rig.controller.playJoy();
  // The clock stands still, so the end is exactly one second after the play and needs no
  // tolerance.
  EXPECT_EQ(rig.controller.happyUntil(), rig.now.addSeconds(1));
}

TEST(ChatGestures, TheSaluteSendsTheFigureHomeAfterItsMotion) {
  GestureRig rig;
  // A position away from home has to exist first; otherwise its absence at the end would prove
  // nothing.
  rig.controller.setPosition(QPointF(0.4, 0.3));
  ASSERT_TRUE(rig.controller.position());
  rig.controller.saluteAndReturn();
  EXPECT_EQ(rig.last(), TolMotion::salute);
  ASSERT_EQ(rig.timers.pending.size(), 1);
  EXPECT_EQ(rig.timers.pending[0].ms, 1950);
  EXPECT_TRUE(rig.controller.position()) << "the salute plays where Tol stands";
  // Runs the callback directly, so the 1.95 s are checked as a number and not waited for.
  rig.timers.fireAll();
  EXPECT_FALSE(rig.controller.position()) << "back to the home corner";
}

}  // namespace
}  // namespace tolvane::help
