#pragma once
// The figure's poses as plain values and the pure functions that map a time
// fraction of a clock to a pose. Nothing here keeps state: the figure control
// owns the clocks and asks these functions for the pose of every frame.
// Distances are units of the 64-unit design canvas (y down).
#include "model/FeatureEnums.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace tolvane::help {

using ::tolvane::TolBadgeKind;
using ::tolvane::TolDragStyle;
using ::tolvane::TolMassageStyle;
using ::tolvane::TolMotion;

struct TolHandPose {
  double offsetX = 0;
  double offsetY = 0;
  double angle = 0;  // degrees
  double opacity = 1;
  bool operator==(const TolHandPose&) const = default;
  QString toString() const;
};

struct TolBadgePose {
  TolBadgeKind kind = TolBadgeKind::exclamation;
  double opacity = 0;
  double rise = 0;  // negative is up
  double scale = 1;
  bool operator==(const TolBadgePose&) const = default;
  QString toString() const;
};

struct TolFloat {
  double offsetY = 0;
  double opacity = 0;
  bool operator==(const TolFloat&) const = default;
  QString toString() const;
};

struct TolConfettiPiece {
  double offsetY = 0;
  double opacity = 0;
  double spin = 0;  // degrees
  bool operator==(const TolConfettiPiece&) const = default;
  QString toString() const;
};

struct TolPuff {
  double offsetX = 0;
  double offsetY = 0;
  double opacity = 0;
  double scale = 1;
  bool operator==(const TolPuff&) const = default;
  QString toString() const;
};

// One frame's shape, face and decorations. Default-constructed it is the
// neutral pose. Angles in radians.
struct TolPose {
  bool frown = false;
  bool droopyEyes = false;
  std::optional<TolFloat> tear;
  std::optional<TolPuff> sighPuff;
  double offsetX = 0;
  double swingAngle = 0;
  double lookX = 0;
  bool wideEyes = false;
  bool closedEyes = false;
  bool worriedBrows = false;
  bool flatMouth = false;
  double yawnMouth = 0;
  std::optional<TolHandPose> rightHand;
  std::optional<TolHandPose> leftHand;
  QList<TolBadgePose> badges;
  QList<TolConfettiPiece> confetti;
  std::optional<TolFloat> sleepZs;
  double offsetY = 0;
  double scaleX = 1;
  double scaleY = 1;
  double tiltAngle = 0;
  double lookY = 0;
  bool happyEyes = false;
  bool blush = false;
  bool openMouth = false;
  double heartOpacity = 0;
  double heartRise = 0;
  QList<TolFloat> notes;

  bool operator==(const TolPose&) const = default;
  // Numbers and flags only, field by field.
  QString toString() const;
};

// A timing curve: CSS cubic-bezier(x1, y1, x2, y2), or linear.
struct TolCurve {
  double x1 = 0.42, y1 = 0, x2 = 0.58, y2 = 1;
  bool linear = false;
  double operator()(double x) const;

  static TolCurve standard() { return {}; }
  static TolCurve straight() { return {0, 0, 1, 1, true}; }
  static TolCurve easeOut() { return {0, 0, 0.58, 1, false}; }
  static TolCurve overshootA() { return {0.3, 1.4, 0.5, 1, false}; }
  static TolCurve overshootB() { return {0.3, 1.5, 0.5, 1, false}; }
  static TolCurve droop() { return {0.4, 0, 0.3, 1, false}; }
};

// (time fraction, value) pairs in ascending time.
using TolTrack = QList<std::pair<double, double>>;

// The track's value at `t`; the curve restarts in every segment.
double keyframeValue(const TolTrack& track, double t, const TolCurve& curve = TolCurve::standard());

// The base duration of a motion in milliseconds (the figure's clock runs
// 1.5 times as long).
int motionDurationMs(TolMotion motion);
// Stroke duration and repetitions of a massage style; cycle of a drag style.
int massageStrokeMs(TolMassageStyle style);
int massageRepetitions(TolMassageStyle style);
int dragCycleMs(TolDragStyle style);

TolPose motionPose(TolMotion motion, double t);
TolPose dragPose(TolDragStyle style, double phase, double weight);
TolPose offlinePose(bool reduced, double phase);

// Tracks several motions share.
TolHandPose waveHandTrack(double t);
TolHandPose scratchHeadTrack(double t);
TolBadgePose badgePop(TolBadgeKind kind, double t);
TolBadgePose badgeRise(TolBadgeKind kind, double t);
std::pair<double, double> startleHopTracks(double t);  // (offsetY, scaleY)
std::pair<double, double> hopSquashTracks(double t);   // (offsetY, scaleY)
double lookUpDownTrack(double t);
double yawnMouthTrack(double t);

}  // namespace tolvane::help
