// The figure's poses at chosen time fractions: the keyframe rules at segment
// ends, the CSS timing curve, and motions at the points where a wrong table or
// window would show.

#include "help/figure/TolPose.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace tolvane::help {
namespace {

constexpr double kDeg = std::numbers::pi / 180.0;

TEST(FigureKeyframes, SegmentEndsOutsideAndJumps) {
  const TolTrack track = {{0.2, 4}, {0.5, 10}, {0.5, -2}, {0.8, 6}};
  struct Case {
    double t, value;
  } cases[] = {{-1, 4}, {0, 4}, {0.2, 4}, {0.35, 7}, {0.5, 10}, {0.65, 2}, {0.8, 6}, {0.9, 6}, {2, 6}};
  for (const Case& c : cases) EXPECT_NEAR(keyframeValue(track, c.t), c.value, 1e-9) << c.t;
  // Just after a doubled time the second value holds (a jump, no division by 0).
  EXPECT_NEAR(keyframeValue(track, 0.5000001), -2, 1e-4);
  EXPECT_NEAR(keyframeValue({{0, 0}, {1, 10}}, 0.25, TolCurve::straight()), 2.5, 1e-12);
}

TEST(FigureKeyframes, CubicCurveAsCssDefinesIt) {
  // Reference values of cubic-bezier(0.42, 0, 0.58, 1) (ease-in-out), which is
  // symmetric: f(0.5) = 0.5 and f(x) + f(1 − x) = 1.
  const TolCurve c = TolCurve::standard();
  EXPECT_NEAR(c(0.5), 0.5, 1e-7);
  EXPECT_NEAR(c(0.25) + c(0.75), 1.0, 1e-7);
  EXPECT_NEAR(c(0.25), 0.129161, 1e-5);
  EXPECT_DOUBLE_EQ(c(0), 0);
  EXPECT_DOUBLE_EQ(c(1), 1);
  // ease-out (0, 0, 0.58, 1) at 0.5.
  EXPECT_NEAR(TolCurve::easeOut()(0.5), 0.68, 0.01);
  // An overshoot curve goes above 1 before settling, and is monotone in x
  // even where Newton's slope is flat (x1 = 0 at the start).
  const TolCurve over = TolCurve::overshootA();
  double peak = 0;
  for (int i = 1; i < 100; ++i) peak = std::max(peak, over(i / 100.0));
  EXPECT_GT(peak, 1.05);
  // Against the curve's own parametric points: x(u) must map to y(u), also
  // for steep starts (x1 = 0) where Newton's first step has no slope.
  auto cubic = [](double a, double b, double u) { return 3 * (1 - u) * (1 - u) * u * a + 3 * (1 - u) * u * u * b + u * u * u; };
  for (const TolCurve& curve : {TolCurve::standard(), TolCurve::easeOut(), TolCurve::overshootA(), TolCurve::overshootB(),
                                TolCurve::droop(), TolCurve{0, 0, 0, 1}}) {
    for (int i = 1; i < 50; ++i) {
      const double u = i / 50.0;
      EXPECT_NEAR(curve(cubic(curve.x1, curve.x2, u)), cubic(curve.y1, curve.y2, u), 1e-6) << curve.x1 << " " << u;
    }
  }
}

TEST(FigurePoses, BowNodAtItsMiddle) {
  const TolPose p = motionPose(TolMotion::bowNod, 0.5);
  EXPECT_NEAR(p.offsetY, 5, 1e-9);
  EXPECT_NEAR(p.scaleX, 1.05, 1e-9);
  EXPECT_NEAR(p.scaleY, 0.86, 1e-9);
  EXPECT_NEAR(p.lookY, 3, 1e-9);
  EXPECT_TRUE(p.happyEyes);
}

TEST(FigurePoses, WindowsExcludeTheirEnds) {
  struct Case {
    TolMotion motion;
    double t;
    bool happy;
  } cases[] = {{TolMotion::bowNod, 0.16, false},      {TolMotion::bowNod, 0.1601, true},
               {TolMotion::bowNod, 0.83, false},      {TolMotion::bowNod, 0.8299, true},
               {TolMotion::reconnected, 0, true},     {TolMotion::reconnected, 0.9499, true},
               {TolMotion::reconnected, 0.95, false}, {TolMotion::joyJump, 0.31, false},
               {TolMotion::joyJump, 0.5, true}};
  for (const Case& c : cases)
    EXPECT_EQ(motionPose(c.motion, c.t).happyEyes, c.happy) << enumName(c.motion) << " at " << c.t;
}

TEST(FigurePoses, EveryMotionStartsAndEndsNeutralInBody) {
  // The figure hands over to the neutral pose without blending, so no motion
  // may end displaced, squashed or tilted.
  for (int i = 0; i < 24; ++i) {
    const auto m = static_cast<TolMotion>(i);
    for (double t : {0.0, 1.0}) {
      if (m == TolMotion::wavePeek && t == 0) continue;  // it rises from below
      const TolPose p = motionPose(m, t);
      EXPECT_NEAR(p.offsetY, 0, 1e-9) << enumName(m) << t;
      EXPECT_NEAR(p.scaleX, 1, 1e-9) << enumName(m) << t;
      EXPECT_NEAR(p.scaleY, 1, 1e-9) << enumName(m) << t;
      EXPECT_NEAR(p.tiltAngle, 0, 1e-9) << enumName(m) << t;
      EXPECT_FALSE(p.rightHand.has_value()) << enumName(m) << t;
    }
  }
}

TEST(FigurePoses, DanceNotesSecondStartsLateAndIsStillFadingAtTheEnd) {
  const TolPose early = motionPose(TolMotion::fridayDance, 0.3);
  ASSERT_EQ(early.notes.size(), 2);
  EXPECT_EQ(early.notes[1], (TolFloat{6, 0}));
  EXPECT_GT(early.notes[0].opacity, 0.9);
  const TolPose end = motionPose(TolMotion::fridayDance, 1.0);
  EXPECT_EQ(end.notes[0].opacity, 0);
  // input 0.7: between (0.6, 1) and (1, 0) of the opacity track.
  EXPECT_NEAR(end.notes[1].opacity, keyframeValue({{0.6, 1}, {1, 0}}, 0.7), 1e-9);
  EXPECT_GT(end.notes[1].opacity, 0.5);
  EXPECT_NEAR(end.notes[1].offsetY, keyframeValue({{0, 6}, {1, -10}}, 0.7), 1e-9);
}

TEST(FigurePoses, WavePeekRisesOvershootsAndWavesLate) {
  EXPECT_NEAR(motionPose(TolMotion::wavePeek, 0).offsetY, 40, 1e-9);
  double highest = 0;
  for (int i = 1; i <= 22; ++i) highest = std::min(highest, motionPose(TolMotion::wavePeek, i / 100.0).offsetY);
  EXPECT_LT(highest, -1.0);  // above its resting place for a moment
  EXPECT_NEAR(motionPose(TolMotion::wavePeek, 0.3).offsetY, 0, 1e-9);
  EXPECT_FALSE(motionPose(TolMotion::wavePeek, 0.16).rightHand.has_value());
  const TolPose waving = motionPose(TolMotion::wavePeek, 0.56);
  ASSERT_TRUE(waving.rightHand.has_value());
  EXPECT_NEAR(waving.rightHand->offsetX, waveHandTrack(0.5).offsetX, 1e-6);
  EXPECT_NEAR(waving.rightHand->angle, waveHandTrack(0.5).angle, 1e-6);
}

TEST(FigurePoses, DecorationsAtTheirPeaks) {
  const TolPose flinch = motionPose(TolMotion::errorFlinch, 0.5);
  ASSERT_EQ(flinch.badges.size(), 1);
  EXPECT_EQ(flinch.badges[0], (TolBadgePose{TolBadgeKind::exclamation, 1, 0, 1}));
  const TolPose confetti = motionPose(TolMotion::doneConfetti, 0.42);
  ASSERT_EQ(confetti.confetti.size(), 6);
  EXPECT_NEAR(confetti.confetti[0].offsetY, -14, 1e-9);
  EXPECT_NEAR(confetti.confetti[0].spin, 120, 1e-9);
  EXPECT_LT(confetti.confetti[3].opacity, confetti.confetti[0].opacity);  // the latest piece lags
  EXPECT_EQ(motionPose(TolMotion::doneConfetti, 0.02).confetti[2], (TolConfettiPiece{10, 0, 0}));
  const TolPose salute = motionPose(TolMotion::salute, 0.5);
  EXPECT_EQ(salute.rightHand, (TolHandPose{-4, -36, -35, 1}));
  const TolPose bulb = motionPose(TolMotion::openBulb, 0.3);
  EXPECT_NEAR(bulb.badges[0].scale, 1, 1e-9);
  EXPECT_GT(motionPose(TolMotion::openBulb, 0.25).badges[0].scale, 1);  // overshoot B
  const TolPose sigh = motionPose(TolMotion::sadSigh, 0.48);
  EXPECT_EQ(sigh.sighPuff, (TolPuff{-2, 1, 0.9, 1}));
  const TolPose stretch = motionPose(TolMotion::yawnStretch, 0.72);
  EXPECT_DOUBLE_EQ(stretch.scaleX, 1);  // s is negative here
  EXPECT_NEAR(stretch.scaleY, 0.96, 1e-9);
  EXPECT_NEAR(motionPose(TolMotion::bowTilt, 0.5).tiltAngle, -12 * kDeg, 1e-12);
}

TEST(FigurePoses, DragAndOffline) {
  const TolPose dangle = dragPose(TolDragStyle::dangle, 0.5, 0.5);
  EXPECT_NEAR(dangle.swingAngle, 6 * kDeg, 1e-12);
  EXPECT_TRUE(dangle.openMouth);
  EXPECT_FALSE(dragPose(TolDragStyle::dangle, 0.5, 0.3).openMouth);
  const TolPose kick = dragPose(TolDragStyle::kick, 0.75, 0.5);
  EXPECT_NEAR(kick.swingAngle, 0, 1e-12);
  EXPECT_EQ(kick.rightHand, (TolHandPose{2, 2, 15, 0.5}));
  EXPECT_EQ(kick.leftHand, (TolHandPose{1, -1, 0, 0.5}));
  EXPECT_TRUE(kick.wideEyes);
  // At weight 0 the drag has grown out: no swing, hands not drawn.
  const TolPose released = dragPose(TolDragStyle::kick, 0.25, 0);
  EXPECT_DOUBLE_EQ(released.swingAngle, 0);
  EXPECT_DOUBLE_EQ(released.leftHand->opacity, 0);
  EXPECT_FALSE(released.wideEyes);
  const TolPose reduced = offlinePose(true, 0.3);
  EXPECT_EQ(reduced.badges, (QList<TolBadgePose>{{TolBadgeKind::wifi, 1, 0, 1}}));
  EXPECT_NEAR(offlinePose(false, 0.3).badges[0].opacity, 0.35, 1e-9);
  EXPECT_TRUE(reduced.worriedBrows && reduced.flatMouth);
  EXPECT_DOUBLE_EQ(reduced.lookY, -3);
}

TEST(FigurePoses, TextFormPrintsNumbersOnly) {
  EXPECT_EQ(TolPose{}.toString(), QStringLiteral("0 0 - - 0 0 0 0 0 0 0 0 - - [] [] - 0 1 1 0 0 0 0 0 0 0 []"));
  const QString bulb = motionPose(TolMotion::openBulb, 0.5).toString();
  EXPECT_TRUE(bulb.contains(QStringLiteral("[(2 1 0 1)]"))) << bulb.toStdString();
  EXPECT_NE(motionPose(TolMotion::bowNod, 0.5), TolPose{});
}

}  // namespace
}  // namespace tolvane::help
