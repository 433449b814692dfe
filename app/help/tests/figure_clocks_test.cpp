// The figure control on a time source of the test's own: which pose a frame
// shows, the clocks' lengths, blinking bounds, dozing, the eyes, and what
// reduce motion stops.

#include "UiTestSupport.h"
#include "help/figure/TolFigure.h"
#include "help/overlay/TolOverlayGeometry.h"
#include "ui/theme/Theme.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

namespace tolvane::help {
namespace {

using ::tolvane::ui::testing::ReducedMotion;

// Time moves only when a test changes now. The fixed seed makes a build draw the same random
// numbers on each run, so a failing blink test can be repeated. The functions handed out by
// source() hold this object's address: it must outlive the figure that uses them and must not be
// moved.
struct FakeTime {
  qint64 now = 1000;
  std::mt19937 rng{20240611};
  std::function<int(int)> uniform;  // when set, replaces the generator
  // The bound is exclusive, as the distribution ends at bound - 1: source(3000) style draws give 0
  // to 2999. A bound below 1 would give the distribution an invalid range.
  TolTimeSource source() {
    return {[this] { return now; },
            [this](int bound) { return uniform ? uniform(bound) : std::uniform_int_distribution<int>(0, bound - 1)(rng); }};
  }
};

// The order of the members matters: the figure is given pointers into time and inputs, and members
// are destroyed in reverse order, so the figure goes first and never sees either of them dead.
struct Rig {
  FakeTime time;
  TolFigureSignals inputs;
  std::unique_ptr<TolFigure> figure;
  explicit Rig(TolFollow follow = TolFollow::all, bool animate = true, TolMood mood = TolMood::idle) {
    TolFigureParams p;
    p.inputs = &inputs;
    p.follow = follow;
    p.animate = animate;
    p.mood = mood;
    figure = std::make_unique<TolFigure>(p, nullptr, time.source());
  }
  // The whole gap passes in one jump followed by a single tick, so the figure has to work out its
  // state from the time and cannot count ticks.
  void advance(qint64 ms) {
    time.now += ms;
    figure->tick();
  }
};

TEST(FigureClocks, PosePriorityDragOverMotionOverOffline) {
  Rig rig;
  rig.inputs.setOffline(true);
  EXPECT_EQ(rig.figure->currentPose(), offlinePose(false, 0));
  rig.inputs.requestMotion(TolMotion::bowNod);  // 1.0 s, the clock runs 1.5 s
  rig.advance(750);
  EXPECT_EQ(rig.figure->currentPose(), motionPose(TolMotion::bowNod, 0.5));

  rig.inputs.setDragStyle(TolDragStyle::dangle);
  rig.advance(250);  // blend fully in, a quarter of the 1 s dangle cycle
  EXPECT_EQ(rig.figure->currentPose(), dragPose(TolDragStyle::dangle, 0.25, 1.0));
  rig.inputs.setDragStyle(std::nullopt);
  // Letting go does not freeze the drag pose: its cycle runs on to 250 + 75 = 325 ms of 1000 while
  // the blend falls. The blend back takes 150 ms, so 75 ms is the half put through the easing
  // curve.
  rig.advance(75);  // half-way back
  EXPECT_EQ(rig.figure->currentPose(), dragPose(TolDragStyle::dangle, 0.325, TolCurve::easeOut()(0.5)));
  rig.advance(75);
  // The motion ran on underneath: 750 + 400 ms of 1500.
  EXPECT_EQ(rig.figure->currentPose(), motionPose(TolMotion::bowNod, 1150.0 / 1500));
  // 1150 + 350 = 1500 ms, exactly the motion's length, so the end itself already counts as over.
  rig.advance(350);
  // Just the badge's kind is compared, which keeps this check independent of how far the offline
  // animation has run by now.
  EXPECT_EQ(rig.figure->currentPose().badges.value(0).kind, TolBadgeKind::wifi);  // motion over: offline again
  rig.inputs.setOffline(false);
  EXPECT_EQ(rig.figure->currentPose(), TolPose{});
}

TEST(FigureClocks, RequestsRestartAndLast) {
  Rig rig;
  rig.inputs.requestMotion(TolMotion::yawnSleepy);  // 2.6 s → 3.9 s
  rig.advance(1950);
  EXPECT_EQ(rig.figure->currentPose(), motionPose(TolMotion::yawnSleepy, 0.5));
  rig.inputs.requestMotion(TolMotion::yawnSleepy);  // the same motion again starts at 0
  // No tick comes between the request and this check: the new start time must take effect with the
  // request itself.
  EXPECT_EQ(rig.figure->currentPose(), motionPose(TolMotion::yawnSleepy, 0));
  // One millisecond short of 3900 the motion still shows; the next millisecond ends it.
  rig.advance(3899);
  EXPECT_NE(rig.figure->currentPose(), TolPose{});
  rig.advance(1);
  EXPECT_EQ(rig.figure->currentPose(), TolPose{});

  struct Case {
    TolMassageStyle style;
    qint64 ms;
  } massages[] = {{TolMassageStyle::knead, 7200}, {TolMassageStyle::thumb, 9900}, {TolMassageStyle::stroke, 9000},
                  {TolMassageStyle::tap, 8400}};
  // The lengths are all even, so the two halves add up to the full length and the midpoint is
  // exactly 0.5. Each round finishes its massage, so the next one starts with none running.
  for (const Case& c : massages) {
    rig.inputs.requestMassage(c.style, false);
    rig.advance(c.ms / 2);
    const auto scene = rig.figure->frame().massage;
    // Must be an ASSERT, because the scene is dereferenced on the next line.
    ASSERT_TRUE(scene.has_value()) << enumName(c.style);
    EXPECT_EQ(*scene, (TolMassageScene{c.style, false, 0.5}));
    rig.advance(c.ms / 2);
    EXPECT_FALSE(rig.figure->frame().massage.has_value()) << enumName(c.style);
  }
  // A request of none ends a running massage at once.
  rig.inputs.requestMassage(TolMassageStyle::tap);
  rig.advance(100);
  rig.inputs.requestMassage(std::nullopt);
  EXPECT_FALSE(rig.figure->frame().massage.has_value());
}

TEST(FigureClocks, FrameValuesFromTheIdleLoopAndWink) {
  Rig rig(TolFollow::all, true, TolMood::talking);
  rig.advance(600);  // a quarter of the 2400 ms loop
  TolFigurePainter f = rig.figure->frame();
  EXPECT_NEAR(f.bob, 1.6, 1e-9);
  // The mouth runs 8 sine cycles per loop, mapped from -1..1 to 0..1. At a quarter loop it has
  // done 2 whole cycles, so the sine is 0 and the value 0.5.
  EXPECT_NEAR(f.talk, (std::sin(2 * std::numbers::pi * 8 * 0.25) + 1) / 2, 1e-9);
  rig.advance(75);  // 675 ms: 8 × 675 / 2400 = 2.25 loops of the mouth, wide open
  EXPECT_NEAR(rig.figure->frame().talk, 1.0, 1e-9);
  rig.inputs.bumpWink();
  // A wink lasts 450 ms and is fully shut at its middle, 225 ms.
  rig.advance(225);
  EXPECT_NEAR(rig.figure->frame().wink, 1.0, 1e-9);
  rig.advance(225);
  EXPECT_EQ(rig.figure->frame().wink, 0);
  // The new mood shows in the very next frame() without a tick: it brings its own fixed look and
  // dot colour and stops the mouth.
  rig.figure->setMood(TolMood::thinking);
  EXPECT_EQ(rig.figure->frame().look, QPointF(1.6, -2.0));
  EXPECT_EQ(rig.figure->frame().talk, 0);
  EXPECT_EQ(rig.figure->frame().dotColor, QColor(0xE5, 0x48, 0x4D));
}

TEST(FigureClocks, StillCopiesNeitherBreatheNorBlink) {
  // The hint bubble's figure: no inputs, not animated, eyes up.
  FakeTime time;
  TolFigureParams p;
  p.size = 48;
  p.animate = false;
  p.lookOverride = QPointF(0, -2.2);
  TolFigure still(p, nullptr, time.source());
  EXPECT_FALSE(still.ticking());
  EXPECT_EQ(still.clocksCreated(), 0);
  EXPECT_FALSE(still.nextBlinkAt().has_value());
  // A full minute is far beyond the longest blink interval and the doze limit, so a clock started
  // by mistake would have had time to show.
  time.now += 60000;
  still.tick();
  const TolFigurePainter f = still.frame();
  EXPECT_EQ(f.bob, 0);
  EXPECT_EQ(f.blink, 0);
  EXPECT_EQ(f.look, QPointF(0, -2.2));
  // The header's figure still plays motions, and its timer stops once the
  // motion is over.
  Rig header(TolFollow::motion, false);
  header.inputs.requestMotion(TolMotion::reconnected);
  EXPECT_TRUE(header.figure->ticking());
  // The tick that finds the motion over also stops the timer; with animate off there is no idle
  // loop to keep it going.
  header.advance(750);
  EXPECT_EQ(header.figure->currentPose(), TolPose{});
  EXPECT_FALSE(header.figure->ticking());
}

TEST(FigureClocks, BlinkIntervalsAndLength) {
  // The random part's two ends: the next blink after a closed one.
  for (int extreme : {0, 2999}) {
    Rig rig(TolFollow::all, true, TolMood::talking);
    // Set after the figure is built, so it governs only the draws from here on. The interval
    // checked below is therefore the one drawn when the first blink ends, not the first interval.
    rig.time.uniform = [extreme](int bound) {
      EXPECT_EQ(bound, 3000);
      return extreme;
    };
    // Lands on the moment the first blink ends: its due time plus the 140 ms the eyes stay shut.
    // The next interval is counted from there, giving 2500 ms at the least and 2500 + 2999 = 5499
    // ms at the most.
    rig.advance(*rig.figure->nextBlinkAt() - rig.time.now + 140);
    ASSERT_EQ(rig.figure->blinkValue(), 0);
    EXPECT_EQ(*rig.figure->nextBlinkAt() - rig.time.now, 2500 + extreme);
  }
  // The talking mood matters here: 40 blinks take more than 100 s, and an idle figure would doze
  // off after 30 s and stop blinking.
  Rig rig(TolFollow::all, true, TolMood::talking);
  for (int i = 0; i < 40; ++i) {
    const qint64 opened = rig.time.now;
    const qint64 due = *rig.figure->nextBlinkAt();
    EXPECT_GE(due - opened, 2500);
    EXPECT_LE(due - opened, 5499);
    // Checks both edges to the millisecond: open at due - 1, shut from due through due + 139, open
    // again at due + 140.
    rig.advance(due - rig.time.now - 1);
    EXPECT_EQ(rig.figure->blinkValue(), 0);
    rig.advance(1);
    EXPECT_EQ(rig.figure->blinkValue(), 1);
    rig.advance(139);
    EXPECT_EQ(rig.figure->blinkValue(), 1);
    rig.advance(1);
    EXPECT_EQ(rig.figure->blinkValue(), 0);
  }
  // A long gap between ticks still closes and opens each blink in turn.
  const qint64 next = *rig.figure->nextBlinkAt();
  // One jump passes both the closing and the opening, so a single tick has to handle the two in
  // order and then schedule a later blink.
  rig.advance(next - rig.time.now + 200);
  EXPECT_EQ(rig.figure->blinkValue(), 0);
  EXPECT_GT(*rig.figure->nextBlinkAt(), next + 140);
}

TEST(FigureClocks, EyesFollowThePointerWithinBoundsAndHysteresis) {
  Rig rig;
  rig.figure->move(300, 200);
  const QPointF centre = rig.figure->mapToGlobal(QPointF(28, 28));
  // Gaze is 0.025 units per pixel of distance, limited to 2.4: 20 px gives 0.5, 31 px gives 0.775,
  // 96 px reaches the limit. Order matters, since each step is judged against the gaze left by the
  // one before: 28 px would give 0.7 and is held at 0.5, and 95 px would give 2.375 and stays at
  // 2.4. Almost on the centre the gaze is exactly zero.
  struct Step {
    QPointF pointer;
    QPointF gaze;
  } steps[] = {{{200, 0}, {2.4, 0}},      {{20, 0}, {0.5, 0}},  {{28, 0}, {0.5, 0}},  // a change of 0.2 is kept back
               {{31, 0}, {0.775, 0}},     {{0.5, 0.5}, {0, 0}}, {{0, -5000}, {0, -2.4}},
               {{-96, 0}, {-2.4, 0}},     {{-95, 0}, {-2.4, 0}}};
  for (const Step& s : steps) {
    rig.inputs.setPointer(centre + s.pointer);
    EXPECT_NEAR(rig.figure->gaze().x(), s.gaze.x(), 1e-9) << s.pointer.x() << "," << s.pointer.y();
    EXPECT_NEAR(rig.figure->gaze().y(), s.gaze.y(), 1e-9) << s.pointer.x() << "," << s.pointer.y();
  }
  EXPECT_EQ(rig.figure->frame().look, rig.figure->gaze());
}

TEST(FigureClocks, DozesOnlyWhenIdleAndAttentionIsFollowed) {
  Rig rig;
  rig.advance(29999);
  EXPECT_TRUE(rig.figure->awake());
  rig.advance(1);
  EXPECT_FALSE(rig.figure->awake());
  EXPECT_FALSE(rig.figure->idleLoopRunning());
  EXPECT_FALSE(rig.figure->nextBlinkAt().has_value());
  EXPECT_EQ(rig.figure->blinkValue(), 0);
  EXPECT_FALSE(rig.figure->ticking());  // nothing left to wake for
  // Read from the figure rather than written as a number: what counts is that the bob keeps this
  // value, not where in the loop it stopped.
  const double stoppedAt = rig.figure->frame().bob;
  rig.advance(5000);
  EXPECT_EQ(rig.figure->frame().bob, stoppedAt);  // falls still where it was
  // Activity wakes the figure at once, without a tick, and restarts both the idle loop and the
  // blink schedule.
  rig.inputs.bumpActivity();
  EXPECT_TRUE(rig.figure->awake());
  EXPECT_TRUE(rig.figure->idleLoopRunning());
  EXPECT_TRUE(rig.figure->nextBlinkAt().has_value());

  // All follow bits except activity. Without that signal nothing could wake the figure again, so
  // it must not start the doze timer either.
  Rig noAttention(TolFollow(unsigned(TolFollow::all) & ~unsigned(TolFollow::activity)));
  noAttention.advance(120000);
  EXPECT_TRUE(noAttention.figure->awake());
  EXPECT_FALSE(noAttention.figure->dozeTimerPending());
  EXPECT_TRUE(noAttention.figure->idleLoopRunning());

  for (TolMood busy : {TolMood::talking, TolMood::thinking}) {
    Rig talking(TolFollow::all, true, busy);
    talking.advance(120000);
    EXPECT_TRUE(talking.figure->awake());
    EXPECT_FALSE(talking.figure->dozeTimerPending());
  }
}

TEST(FigureClocks, ReduceMotionStopsEverythingButStillEnds) {
  Rig rig;
  rig.inputs.requestMassage(TolMassageStyle::knead);
  rig.advance(100);
  ASSERT_TRUE(rig.figure->frame().massage.has_value());
  rig.inputs.setOffline(true);
  // 100 px right of the centre would normally turn the eyes to the 2.4 limit, so the zero gaze
  // below is a real result.
  rig.inputs.setPointer(rig.figure->mapToGlobal(QPointF(128, 28)));
  // Comes after a massage is running and a pointer is set, so the checks cover both what was
  // already under way and the requests made later.
  ReducedMotion reduced;
  rig.figure->refreshSurroundings();
  EXPECT_FALSE(rig.figure->figureAnimates());
  EXPECT_EQ(rig.figure->gaze(), QPointF());
  EXPECT_FALSE(rig.figure->nextBlinkAt().has_value());
  rig.inputs.requestMassage(std::nullopt);  // clearing still ends it
  EXPECT_FALSE(rig.figure->frame().massage.has_value());

  // One request of each kind, all of which must be dropped; only the offline state still shows, as
  // a pose held at phase 0 with its badge fully visible.
  rig.inputs.requestMotion(TolMotion::joyJump);
  rig.inputs.bumpWink();
  rig.inputs.requestMassage(TolMassageStyle::tap);
  rig.inputs.setDragStyle(TolDragStyle::kick);
  rig.inputs.setPointer(rig.figure->mapToGlobal(QPointF(28, 228)));
  rig.advance(300);
  const TolFigurePainter f = rig.figure->frame();
  EXPECT_EQ(f.pose, offlinePose(true, 0));
  EXPECT_EQ(f.pose.badges.value(0).opacity, 1);
  EXPECT_FALSE(f.massage.has_value());
  EXPECT_EQ(f.wink, 0);
  EXPECT_EQ(f.bob, 0);
  EXPECT_EQ(f.look, QPointF());
  rig.advance(10000);
  EXPECT_EQ(rig.figure->blinkValue(), 0);
  EXPECT_EQ(rig.figure->frame().pose, offlinePose(true, 0));
}

}  // namespace
}  // namespace tolvane::help

namespace tolvane::help {
namespace {

TEST(FigureClocks, RepaintsOncePerFrameAndNotWhenStill) {
  FakeTime time;
  TolFigureSignals inputs;
  TolFigureParams p;
  p.animate = false;  // no breathing: only the motion moves
  p.inputs = &inputs;
  p.follow = TolFollow::motion;
  TolFigure figure(p, nullptr, time.source());
  figure.show();
  // Repaints asked for through update() happen only when events are processed, so the paints
  // caused by show() must be drained before the baseline count is read.
  ui::testing::drainEvents();
  const int shown = figure.framesPainted();
  time.now += 500;
  figure.tick();
  figure.tick();
  ui::testing::drainEvents();
  EXPECT_EQ(figure.framesPainted(), shown);  // nothing moved

  inputs.requestMotion(TolMotion::joyWiggle);
  for (int i = 0; i < 3; ++i) {
    // Taken anew in each round, so that each 16 ms step must add exactly one paint of its own.
    const int before = figure.framesPainted();
    time.now += 16;
    figure.tick();
    figure.tick();  // a second tick at the same time changes nothing
    ui::testing::drainEvents();
    EXPECT_EQ(figure.framesPainted(), before + 1);
  }
  time.now += 1200;
  figure.tick();
  ui::testing::drainEvents();
  // Read after the ending tick has been painted, because going back to the neutral pose may need
  // one last repaint.
  const int ended = figure.framesPainted();
  EXPECT_FALSE(figure.ticking());
  time.now += 1000;
  figure.tick();
  ui::testing::drainEvents();
  EXPECT_EQ(figure.framesPainted(), ended);
}

TEST(FigureClocks, WidgetPaintsTheThemeColoursAtItsSize) {
  FakeTime time;
  TolFigureParams p;
  p.size = tolFigureEdge(QSizeF(1280, 800));
  p.animate = false;
  p.showDot = true;
  TolFigure figure(p, nullptr, time.source());
  EXPECT_EQ(figure.size(), QSize(56, 56));
  const QImage img = ui::testing::renderWidget(figure, Qt::white);
  ui::testing::maybeSaveImage(img, QStringLiteral("figure-widget"));
  // Design points are in units of 64 and the widget is 56 px wide, a factor of 0.875: the body
  // point (32, 25) lands on pixel (28, 21), the dot (52, 12) on pixel (45, 10).
  const double s = 56.0 / 64;
  EXPECT_LT(ui::testing::colorDistance(img.pixelColor(int(32 * s), int(25 * s)), ui::primaryColor(&figure)), 12);
  EXPECT_LT(ui::testing::colorDistance(img.pixelColor(int(32 * s), int(61.2 * s)), ui::secondaryColor(&figure)), 24);
  EXPECT_LT(ui::testing::colorDistance(img.pixelColor(int(52 * s), int(12 * s)), QColor(0xE5, 0x48, 0x4D)), 12);
}

}  // namespace
}  // namespace tolvane::help
