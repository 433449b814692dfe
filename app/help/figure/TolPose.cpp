/*
 * Computes the figure's poses as pure functions of time. motionPose, dragPose and offlinePose fill
 * a fresh TolPose from short keyframe tracks, which keyframeValue reads by finding the segment
 * around t and easing inside it with a TolCurve. Tracks used by several motions, such as hops,
 * badges and hand waves, are small functions of their own. y grows downwards, so a negative
 * vertical offset lifts the figure. Body angles are converted to radians here, while hand angles
 * and confetti spin stay in degrees.
 */
#include "help/figure/TolPose.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tolvane::help {
namespace {

constexpr double kDeg = std::numbers::pi / 180.0;

QString num(double v) {
  // Tiny float noise (−0.0, 1e-17) prints as 0 so two equal poses print alike.
  if (std::abs(v) < 1e-12) v = 0;
  // Ten significant digits: poses that differ only beyond them print alike.
  return QString::number(v, 'g', 10);
}
QString flag(bool b) { return b ? QStringLiteral("1") : QStringLiteral("0"); }
template <class T>
QString opt(const std::optional<T>& v) {
  // A dash marks an absent value, so a missing hand and a present hand at rest print differently.
  return v ? v->toString() : QStringLiteral("-");
}
template <class T>
QString list(const QList<T>& items) {
  QStringList parts;
  for (const T& item : items) parts << item.toString();
  return QLatin1Char('[') + parts.join(QLatin1Char(' ')) + QLatin1Char(']');
}

// One cubic polynomial coordinate of the curve through 0, a, b, 1.
double bezier(double a, double b, double u) {
  const double v = 1 - u;
  return 3 * v * v * u * a + 3 * v * u * u * b + u * u * u;
}
// Derivative of the function above with respect to u, which the Newton steps in TolCurve divide
// by.
double bezierSlope(double a, double b, double u) {
  const double v = 1 - u;
  return 3 * v * v * a + 6 * v * u * (b - a) + 3 * u * u * (1 - b);
}

bool within(double t, double lo, double hi) { return lo < t && t < hi; }
// The usual window for faces and raised hands. Both ends are excluded, and t = 0 and t = 1 lie
// outside, so what it switches on is off when a motion starts and ends.
bool inW(double t) { return within(t, 0.16, 0.83); }
double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

double kv(const TolTrack& track, double t) { return keyframeValue(track, t); }
double lin(const TolTrack& track, double t) { return keyframeValue(track, t, TolCurve::straight()); }

// The body tracks of joyJump, shared with doneConfetti.
void joyJumpBody(TolPose& p, double t) {
  // Crouch, leap, land, small rebound. Straight segments keep the speed even between keys: t =
  // 0.46 lies halfway from -20 to -22 and gives -21.
  p.offsetY = lin({{0, 0}, {0.18, 3}, {0.4, -20}, {0.52, -22}, {0.72, 2}, {0.84, -2}, {1, 0}}, t);
  p.scaleY = lin({{0, 1}, {0.18, 0.84}, {0.4, 1.1}, {0.52, 1}, {0.72, 0.88}, {0.84, 1}, {1, 1}}, t);
  p.scaleX = lin({{0, 1}, {0.18, 1.1}, {0.4, 0.94}, {0.52, 1}, {0.72, 1.08}, {0.84, 1}, {1, 1}}, t);
}
// Two equal peaks at 0.22 and 0.72 with a full return to 0 between them.
const TolTrack kDoubleNod = {{0, 0}, {0.22, 1}, {0.5, 0}, {0.72, 1}, {1, 0}};

TolFloat danceNote(double input) {
  // A note whose turn has not come waits invisible at its starting height.
  if (input <= 0) return {6, 0};
  return {kv({{0, 6}, {1, -10}}, input), kv({{0, 0}, {0.3, 1}, {0.6, 1}, {1, 0}}, input)};
}

TolConfettiPiece confettiPiece(double d) {
  // Before its delay has passed a piece is invisible. Later it stays hidden up to 0.3, shoots up
  // from 10 to -14 while fading in, then falls to 30, fading out as its spin goes on to 400
  // degrees.
  if (d <= 0) return {10, 0, 0};
  const TolCurve c = TolCurve::easeOut();
  return {keyframeValue({{0, 10}, {0.3, 10}, {0.42, -14}, {1, 30}}, d, c),
          keyframeValue({{0, 0}, {0.3, 0}, {0.42, 1}, {1, 0}}, d, c),
          keyframeValue({{0, 0}, {0.3, 0}, {0.42, 120}, {1, 400}}, d, c)};
}

}  // namespace

QString TolHandPose::toString() const {
  return QStringLiteral("(%1 %2 %3 %4)").arg(num(offsetX), num(offsetY), num(angle), num(opacity));
}
QString TolBadgePose::toString() const {
  return QStringLiteral("(%1 %2 %3 %4)").arg(QString::number(enumIndex(kind)), num(opacity), num(rise), num(scale));
}
QString TolFloat::toString() const { return QStringLiteral("(%1 %2)").arg(num(offsetY), num(opacity)); }
QString TolConfettiPiece::toString() const {
  return QStringLiteral("(%1 %2 %3)").arg(num(offsetY), num(opacity), num(spin));
}
QString TolPuff::toString() const {
  return QStringLiteral("(%1 %2 %3 %4)").arg(num(offsetX), num(offsetY), num(opacity), num(scale));
}

// The order here fixes the text form. A field added to the pose has to be added here too, or two
// poses differing only in it print the same.
QString TolPose::toString() const {
  const QStringList fields = {flag(frown),        flag(droopyEyes),   opt(tear),         opt(sighPuff),
                              num(offsetX),       num(swingAngle),    num(lookX),        flag(wideEyes),
                              flag(closedEyes),   flag(worriedBrows), flag(flatMouth),   num(yawnMouth),
                              opt(rightHand),     opt(leftHand),      list(badges),      list(confetti),
                              opt(sleepZs),       num(offsetY),       num(scaleX),       num(scaleY),
                              num(tiltAngle),     num(lookY),         flag(happyEyes),   flag(blush),
                              flag(openMouth),    num(heartOpacity),  num(heartRise),    list(notes)};
  return fields.join(QLatin1Char(' '));
}

double TolCurve::operator()(double x) const {
  if (linear) return x;
  // Input at or beyond the ends skips the solver, so 0 and 1 come out exact and a segment meets
  // its keys without rounding error.
  if (x <= 0) return x == 0 ? 0 : x;
  if (x >= 1) return x == 1 ? 1 : x;
  // Solve bezier_x(u) = x: Newton from u = x, then bisection when Newton
  // stalls on a flat slope or leaves the interval.
  double u = x;
  for (int i = 0; i < 8; ++i) {
    const double err = bezier(x1, x2, u) - x;
    // x1 and x2 shape time, y1 and y2 the result: once u matches x, the same u is put into the y
    // polynomial.
    if (std::abs(err) < 1e-9) return bezier(y1, y2, u);
    const double slope = bezierSlope(x1, x2, u);
    if (std::abs(slope) < 1e-6) break;
    u -= err / slope;
  }
  // The last Newton step leaves the loop unchecked, so the result is tested again. Writing the
  // range test as a negation also sends a NaN to the bisection.
  if (!(u >= 0 && u <= 1) || std::abs(bezier(x1, x2, u) - x) >= 1e-9) {
    // Halving relies on x rising with u, which holds for x1 and x2 from 0 to 1. If the value at u
    // is too small, u becomes the lower bound, otherwise the upper one.
    double lo = 0, hi = 1;
    u = x;
    for (int i = 0; i < 60; ++i) {
      const double v = bezier(x1, x2, u);
      if (std::abs(v - x) < 1e-9) break;
      if (v < x) lo = u;
      else hi = u;
      u = (lo + hi) / 2;
    }
  }
  return bezier(y1, y2, u);
}

// Keys have to be in ascending time. Before the first and after the last key the end values hold,
// and an empty track gives 0. For (0, 0), (0.3, 1) and t = 0.15 on a straight curve, the fraction
// is 0.5 and so is the result.
double keyframeValue(const TolTrack& track, double t, const TolCurve& curve) {
  if (track.isEmpty()) return 0;
  if (t <= track.first().first) return track.first().second;
  qsizetype j = -1;
  for (qsizetype i = 1; i < track.size(); ++i) {
    // Takes the first key at or after t. With two keys at the same time, t exactly there gives the
    // earlier one's value, and any later t starts from the second: a jump.
    if (track[i].first >= t) {
      j = i;
      break;
    }
  }
  if (j < 0) return track.last().second;
  const auto& p = track[j - 1];
  const auto& q = track[j];
  const double span = q.first - p.first;
  const double f = clamp01(span > 0 ? (t - p.first) / span : 1.0);
  // The curve runs afresh between each pair of keys, not once over the track. A curve that goes
  // past 1 carries the value past the later key.
  return p.second + (q.second - p.second) * curve(f);
}

int motionDurationMs(TolMotion motion) {
  // Looked up by the enum's index, so the entries have to follow the enum's order, and a new
  // motion needs its entry at the matching place.
  static constexpr int ms[] = {1000, 700,  1100, 900,  900,  900,  800,  2000, 1600, 1400, 1800, 1400,
                               1400, 1600, 1600, 1600, 1800, 2400, 2600, 500,  1800, 2000, 2000, 1300};
  return ms[enumIndex(motion)];
}
int massageStrokeMs(TolMassageStyle style) {
  static constexpr int ms[] = {2400, 2200, 2000, 1400};
  return ms[enumIndex(style)];
}
int massageRepetitions(TolMassageStyle style) {
  // massageFrame multiplies progress by this count to find the phase, so it has to stay a whole
  // number for the last repetition to finish.
  static constexpr int n[] = {2, 3, 3, 4};
  return n[enumIndex(style)];
}
int dragCycleMs(TolDragStyle style) { return style == TolDragStyle::dangle ? 1000 : 600; }

// The hand rises about 30 units, then rocks between 25 and -15 degrees. At t = 0.25 it is offset
// by (12, -32), which takes the right hand from its rest at (46, 62) to (58, 30).
TolHandPose waveHandTrack(double t) {
  return {kv({{0, 0}, {0.15, 10}, {0.25, 12}, {0.35, 8}, {0.45, 12}, {0.55, 8}, {0.65, 12}, {0.75, 8}, {0.88, 10}, {1, 0}}, t),
          kv({{0, 0}, {0.15, -30}, {0.25, -32}, {0.75, -32}, {0.88, -30}, {1, 0}}, t),
          kv({{0, 0}, {0.15, 0}, {0.25, 25}, {0.35, -15}, {0.45, 25}, {0.55, -15}, {0.65, 25}, {0.75, -15}, {0.88, 0}, {1, 0}}, t),
          1};
}
TolHandPose scratchHeadTrack(double t) {
  return {kv({{0, 0}, {0.2, -6}, {0.3, -4}, {0.4, -8}, {0.5, -4}, {0.6, -8}, {0.7, -4}, {0.82, -6}, {1, 0}}, t),
          kv({{0, 0}, {0.2, -48}, {0.3, -50}, {0.4, -48}, {0.5, -50}, {0.6, -48}, {0.7, -50}, {0.82, -48}, {1, 0}}, t),
          kv({{0, 0}, {0.2, 0}, {0.3, 15}, {0.4, -10}, {0.5, 15}, {0.6, -10}, {0.7, 15}, {0.82, 0}, {1, 0}}, t),
          1};
}
// Hidden up to 0.12, full from 0.3 to 0.78, gone by 0.92 while drifting up by 6. Only the size
// uses a curve of its own; opacity and rise keep the default.
TolBadgePose badgePop(TolBadgeKind kind, double t) {
  return {kind, kv({{0, 0}, {0.12, 0}, {0.3, 1}, {0.78, 1}, {0.92, 0}, {1, 0}}, t),
          kv({{0, 0}, {0.78, 0}, {0.92, -6}, {1, -6}}, t),
          keyframeValue({{0, 0.2}, {0.12, 0.2}, {0.3, 1}, {0.78, 1}, {0.92, 0.9}, {1, 0.9}}, t, TolCurve::overshootB())};
}
// Gentler than badgePop: it floats up 6 units into place while growing from half size, and leaves
// 4 units higher at full size.
TolBadgePose badgeRise(TolBadgeKind kind, double t) {
  return {kind, kv({{0, 0}, {0.1, 0}, {0.25, 1}, {0.75, 1}, {0.9, 0}, {1, 0}}, t),
          kv({{0, 6}, {0.1, 6}, {0.25, 0}, {0.75, 0}, {0.9, -4}, {1, -4}}, t),
          kv({{0, 0.5}, {0.1, 0.5}, {0.25, 1}, {1, 1}}, t)};
}
// Gives the vertical offset first and the height scale second. Callers unpack the pair with
// std::tie in that order.
std::pair<double, double> startleHopTracks(double t) {
  return {lin({{0, 0}, {0.08, -10}, {0.16, 1}, {0.22, 0}, {1, 0}}, t),
          lin({{0, 1}, {0.08, 1.08}, {0.16, 0.94}, {0.22, 1}, {1, 1}}, t)};
}
// Same pair as startleHopTracks, but it crouches to 0.9 first and leaps at 0.18. All movement is
// over by 0.34.
std::pair<double, double> hopSquashTracks(double t) {
  return {lin({{0, 0}, {0.08, 2}, {0.18, -12}, {0.28, 1}, {0.34, 0}, {1, 0}}, t),
          lin({{0, 1}, {0.08, 0.9}, {0.18, 1}, {0.28, 0.94}, {0.34, 1}, {1, 1}}, t)};
}
double lookUpDownTrack(double t) { return kv({{0, 0}, {0.22, -3}, {0.45, -3}, {0.55, 3}, {0.82, 3}, {1, 0}}, t); }
double yawnMouthTrack(double t) { return kv({{0, 0}, {0.15, 0}, {0.3, 1}, {0.62, 1}, {0.75, 0}, {1, 0}}, t); }

// t is the share of the motion's duration, 0 to 1. Each case sets only the fields it moves, on a
// default pose. Body offset, scale and tilt start and end at rest, except that wavePeek starts 40
// units low.
TolPose motionPose(TolMotion motion, double t) {
  TolPose p;
  switch (motion) {
    case TolMotion::bowNod: {
      // One strength track drives the whole bow. Held at 1 from 0.35 to 0.6, it gives a body 5
      // lower, 1.05 wide and 0.86 high with the gaze 3 down.
      const double s = kv({{0, 0}, {0.35, 1}, {0.6, 1}, {1, 0}}, t);
      p.offsetY = 5 * s;
      p.scaleX = 1 + 0.05 * s;
      p.scaleY = 1 - 0.14 * s;
      p.lookY = 3 * s;
      p.happyEyes = inW(t);
      break;
    }
    case TolMotion::bowDoubleNod: {
      const double s = kv(kDoubleNod, t);
      p.offsetY = 3 * s;
      p.scaleY = 1 - 0.07 * s;
      p.lookY = 3 * s;
      break;
    }
    case TolMotion::bowTilt: {
      const double s = kv({{0, 0}, {0.3, 1}, {0.65, 1}, {1, 0}}, t);
      // Negative angles turn anticlockwise on screen, so the figure leans to the left.
      p.tiltAngle = -12 * s * kDeg;
      p.happyEyes = p.blush = inW(t);
      break;
    }
    case TolMotion::bowCurtsy: {
      const double s = kv({{0, 0}, {0.25, 1}, {0.5, 1}, {0.75, 0}, {1, 0}}, t);
      const double u = kv({{0, 0}, {0.25, -4}, {0.5, 4}, {0.75, 0}, {1, 0}}, t);
      p.offsetY = 6 * s;
      p.scaleY = 1 - 0.12 * s;
      p.tiltAngle = u * kDeg;
      p.openMouth = inW(t);
      break;
    }
    case TolMotion::joyJump:
      joyJumpBody(p, t);
      // The heart appears as the jump peaks and goes on rising to 16 while it fades, so it is gone
      // by 0.85.
      p.heartOpacity = kv({{0, 0}, {0.4, 0}, {0.55, 1}, {0.85, 0}, {1, 0}}, t);
      p.heartRise = kv({{0, 0}, {0.4, 0}, {0.55, 6}, {0.85, 16}, {1, 16}}, t);
      p.happyEyes = within(t, 0.31, 0.66);
      break;
    case TolMotion::joyDoubleHop:
      p.offsetY = lin({{0, 0}, {0.1, 2}, {0.28, -12}, {0.45, 1}, {0.55, 2}, {0.72, -12}, {0.9, 1}, {1, 0}}, t);
      p.scaleY = lin({{0, 1}, {0.1, 0.9}, {0.28, 1.06}, {0.45, 0.92}, {0.55, 0.9}, {0.72, 1.06}, {0.9, 0.92}, {1, 1}}, t);
      p.happyEyes = inW(t);
      break;
    case TolMotion::joyWiggle:
      p.tiltAngle = kv({{0, 0}, {0.15, -9}, {0.35, 9}, {0.55, -7}, {0.75, 5}, {1, 0}}, t) * kDeg;
      p.happyEyes = p.blush = p.openMouth = inW(t);
      break;
    case TolMotion::fridayDance:
      p.tiltAngle =
          kv({{0, 0}, {0.125, -8}, {0.25, 0}, {0.375, 8}, {0.5, 0}, {0.625, -8}, {0.75, 0}, {0.875, 8}, {1, 0}}, t) * kDeg;
      p.offsetY = kv({{0, 0}, {0.125, -2}, {0.25, 0}, {0.375, -2}, {0.5, 0}, {0.625, -2}, {0.75, 0}, {0.875, -2}, {1, 0}}, t);
      p.happyEyes = p.openMouth = inW(t);
      // The second note starts 0.3 later, so the two rise staggered.
      p.notes = {danceNote(t), danceNote(t - 0.3)};
      break;
    case TolMotion::errorStartle: {
      std::tie(p.offsetY, p.scaleY) = startleHopTracks(t);
      p.wideEyes = within(t, 0.05, 0.26);
      p.worriedBrows = within(t, 0.29, 0.87);
      p.flatMouth = inW(t);
      break;
    }
    case TolMotion::errorFlinch: {
      const double s = kv({{0, 0}, {0.08, 1}, {0.2, 1}, {0.4, 0}, {1, 0}}, t);
      p.scaleX = p.scaleY = 1 - 0.12 * s;
      // A quick shake of 1.5 units each way, placed inside the span from 0.08 to 0.2 in which the
      // body stays shrunk.
      p.offsetX = kv({{0, 0}, {0.08, 0}, {0.12, -1.5}, {0.16, 1.5}, {0.2, 0}, {1, 0}}, t);
      p.wideEyes = p.openMouth = inW(t);
      p.badges = {badgeRise(TolBadgeKind::exclamation, t)};
      break;
    }
    case TolMotion::errorScratch: {
      const double s = kv({{0, 0}, {0.25, 1}, {0.75, 1}, {1, 0}}, t);
      const double u = kv({{0, 0}, {0.2, 1}, {0.8, 1}, {1, 0}}, t);
      p.offsetY = 2 * s;
      p.tiltAngle = 6 * s * kDeg;
      // Looks up and to the right, where the question badge is drawn.
      p.lookX = 2.5 * u;
      p.lookY = -2.5 * u;
      // The hand exists only inside the window, when the track has already begun to lift it, so
      // its start and end at rest are not shown.
      if (inW(t)) p.rightHand = scratchHeadTrack(t);
      p.badges = {badgeRise(TolBadgeKind::question, t)};
      break;
    }
    case TolMotion::openBulb:
      std::tie(p.offsetY, p.scaleY) = startleHopTracks(t);
      p.lookY = lookUpDownTrack(t);
      p.openMouth = inW(t);
      p.badges = {badgePop(TolBadgeKind::bulb, t)};
      break;
    case TolMotion::doneConfetti: {
      joyJumpBody(p, t);
      p.happyEyes = p.openMouth = inW(t);
      // One piece for each of the painter's six slots. The uneven delays of up to 0.06 keep
      // neighbours from moving in step.
      for (double delay : {0.0, 0.04, 0.02, 0.06, 0.03, 0.05}) p.confetti << confettiPiece(t - delay);
      break;
    }
    case TolMotion::doneCheck: {
      const double s = kv(kDoubleNod, t);
      p.offsetY = 3 * s;
      p.scaleY = 1 - 0.07 * s;
      // The gaze has its own track: up from 0.22 to 0.45, then down, independent of the nods.
      p.lookY = lookUpDownTrack(t);
      p.happyEyes = p.openMouth = inW(t);
      p.badges = {badgePop(TolBadgeKind::check, t)};
      break;
    }
    case TolMotion::waveHand: {
      const double s = kv({{0, 0}, {0.2, 1}, {0.8, 1}, {1, 0}}, t);
      p.tiltAngle = -4 * s * kDeg;
      p.happyEyes = p.openMouth = inW(t);
      if (inW(t)) p.rightHand = waveHandTrack(t);
      break;
    }
    case TolMotion::waveHop:
      std::tie(p.offsetY, p.scaleY) = hopSquashTracks(t);
      p.happyEyes = p.openMouth = inW(t);
      if (inW(t)) p.rightHand = waveHandTrack(t);
      break;
    case TolMotion::wavePeek: {
      // The rise takes the first 22 percent of the motion: t = 0.11 enters the curve as 0.5.
      // Should the curve pass 1, the offset turns negative and the figure briefly stands above its
      // place.
      const double s = TolCurve::overshootA()(clamp01(t / 0.22));
      p.offsetY = (1 - s) * 40;
      p.happyEyes = p.openMouth = inW(t);
      // The wave begins at 0.12 and is squeezed into the remaining 0.88, so t = 0.56 reads the
      // middle of the track.
      if (inW(t)) p.rightHand = waveHandTrack(clamp01((t - 0.12) / 0.88));
      break;
    }
    case TolMotion::yawnStretch: {
      const double s = kv({{0, 0}, {0.3, 1}, {0.6, 1}, {0.72, -0.4}, {1, 0}}, t);
      const double u = kv({{0, 0}, {0.3, 1}, {0.6, 1}, {1, 0}}, t);
      // `s` dips to -0.4 as the stretch springs back, which lowers the height to 0.96. The width
      // ignores the dip and stays at 1.
      p.scaleX = s >= 0 ? 1 - 0.04 * s : 1;
      p.scaleY = 1 + 0.1 * s;
      p.closedEyes = within(t, 0.18, 0.74);
      p.yawnMouth = yawnMouthTrack(t);
      if (inW(t)) {
        // The hands follow `u`, which has no dip, so they sink smoothly. At full stretch the left
        // one is at (10, 10), from its rest at (18, 62).
        p.leftHand = TolHandPose{-8 * u, -52 * u, 0, 1};
        p.rightHand = TolHandPose{8 * u, -52 * u, 0, 1};
      }
      break;
    }
    case TolMotion::yawnSleepy:
      p.tiltAngle = kv({{0, 0}, {0.25, -4}, {0.5, 3}, {0.75, -2}, {1, 0}}, t) * kDeg;
      p.offsetY = kv({{0, 0}, {0.25, 2}, {0.5, 3}, {0.75, 1}, {1, 0}}, t);
      p.closedEyes = within(t, 0.18, 0.74);
      p.yawnMouth = yawnMouthTrack(t);
      // The letters fade in while rising 4 units, hang still from 0.3 to 0.7, then drift up 8 more
      // and vanish.
      p.sleepZs = TolFloat{kv({{0, 4}, {0.1, 4}, {0.3, 0}, {0.7, 0}, {0.9, -8}, {1, -8}}, t),
                           kv({{0, 0}, {0.1, 0}, {0.3, 0.9}, {0.7, 0.9}, {0.9, 0}, {1, 0}}, t)};
      break;
    case TolMotion::reconnected:
      // Nothing but the face changes: the painter also draws a smile for happy eyes when no other
      // mouth is set.
      p.happyEyes = t < 0.95;
      break;
    case TolMotion::sadTear: {
      const double s = kv({{0, 0}, {0.2, 1}, {0.75, 1}, {1, 0}}, t);
      p.offsetY = 6 * s;
      p.scaleX = 1 + 0.04 * s;
      p.scaleY = 1 - 0.14 * s;
      p.lookY = 3 * s;
      p.worriedBrows = p.frown = inW(t);
      // The tear forms in place from 0.3 to 0.4, already sliding, and is 10 units down at 0.75. It
      // fades over the last 4.
      p.tear = TolFloat{kv({{0, 0}, {0.3, 0}, {0.75, 10}, {0.85, 14}, {1, 14}}, t),
                        kv({{0, 0}, {0.3, 0}, {0.4, 1}, {0.75, 1}, {0.85, 0}, {1, 0}}, t)};
      break;
    }
    case TolMotion::sadDroop: {
      // The body sags on its own curve, while the gaze follows the separate track `u` and drops
      // earlier, by 0.2 instead of 0.35.
      const double s = keyframeValue({{0, 0}, {0.35, 1}, {0.8, 1}, {1, 0}}, t, TolCurve::droop());
      const double u = kv({{0, 0}, {0.2, 1}, {0.75, 1}, {1, 0}}, t);
      p.offsetY = 8 * s;
      p.scaleX = 1 + 0.05 * s;
      p.scaleY = 1 - 0.17 * s;
      p.tiltAngle = 3 * s * kDeg;
      p.lookY = 3 * u;
      p.droopyEyes = within(t, 0.22, 0.9);
      p.worriedBrows = p.frown = inW(t);
      break;
    }
    case TolMotion::sadSigh: {
      p.offsetY = kv({{0, 0}, {0.25, -2}, {0.32, -2}, {0.6, 6}, {0.85, 6}, {1, 0}}, t);
      const double s = kv({{0, 0}, {0.25, 1}, {0.32, 1}, {0.6, 0}, {1, 0}}, t);
      const double u = kv({{0, 0}, {0.32, 0}, {0.6, 1}, {0.85, 1}, {1, 0}}, t);
      // `s` is the breath in and `u` the breath out. At 0.32 both scales are 1.07; at 0.6 the body
      // is 1.04 wide and 0.86 high. Between those times the two tracks cross over.
      p.scaleX = 1 + 0.07 * s + 0.04 * u;
      p.scaleY = 1 + 0.07 * s - 0.14 * u;
      p.lookY = kv({{0, 0}, {0.2, -2}, {0.32, -2}, {0.55, 3}, {0.85, 3}, {1, 0}}, t);
      p.openMouth = within(t, 0.18, 0.48);
      // Takes over as the open mouth ends at 0.48. The painter ranks an open mouth above a frown,
      // so an overlap would hide the frown.
      p.worriedBrows = p.frown = within(t, 0.48, 0.92);
      // Leaves from 0.38, while the mouth is still open, and drifts left and down as it grows to
      // 1.3 and fades.
      p.sighPuff = TolPuff{kv({{0, 0}, {0.38, 0}, {0.48, -2}, {0.75, -8}, {1, -8}}, t),
                           kv({{0, 0}, {0.38, 0}, {0.48, 1}, {0.75, 4}, {1, 4}}, t),
                           kv({{0, 0}, {0.38, 0}, {0.48, 0.9}, {0.75, 0}, {1, 0}}, t),
                           kv({{0, 1}, {0.48, 1}, {0.75, 1.3}, {1, 1.3}}, t)};
      break;
    }
    case TolMotion::salute: {
      const double s = kv({{0, 0}, {0.18, 1}, {0.8, 1}, {0.92, 0}, {1, 0}}, t);
      const double u = kv({{0, 0}, {0.15, 1}, {0.85, 1}, {1, 0}}, t);
      p.scaleX = 1 - 0.02 * u;
      p.scaleY = 1 + 0.04 * u;
      // Without a lift there is no hand, so it is gone from 0.92 on. At full lift it is at (42,
      // 26), turned by -35 degrees.
      if (s > 0) p.rightHand = TolHandPose{-4 * s, -36 * s, -35 * s, 1};
      break;
    }
  }
  return p;
}

// Phase 0 and 1 give the same pose, so the cycle repeats without a jump. Weight scales the
// movement, so the drag can fade in and out: at phase 0 and weight 0.5 dangle swings by -6 degrees
// instead of -12. The face cannot be scaled and switches above 0.3.
TolPose dragPose(TolDragStyle style, double phase, double weight) {
  TolPose p;
  if (style == TolDragStyle::dangle) {
    p.swingAngle = kv({{0, -12}, {0.5, 12}, {1, -12}}, phase) * weight * kDeg;
    p.openMouth = weight > 0.3;
    return p;
  }
  p.swingAngle = kv({{0, -5}, {0.5, 5}, {1, -5}}, phase) * weight * kDeg;
  p.wideEyes = weight > 0.3;
  // The hands paddle in turn: the left turns in the first half of the cycle, the right in the
  // second. Weight is also their opacity, and at 0 the painter leaves them out.
  p.leftHand = TolHandPose{kv({{0, 0}, {0.25, -4}, {0.5, 0}, {0.75, 2}, {1, 0}}, phase) * weight,
                           kv({{0, 0}, {0.25, 4}, {0.5, 0}, {0.75, -2}, {1, 0}}, phase) * weight,
                           kv({{0, 0}, {0.25, -30}, {0.5, 0}, {1, 0}}, phase) * weight, weight};
  // Used for both x and y, so the right hand moves along a diagonal.
  const TolTrack shift = {{0, -2}, {0.25, 0}, {0.5, -2}, {0.75, 4}, {1, -2}};
  p.rightHand = TolHandPose{kv(shift, phase) * weight, kv(shift, phase) * weight,
                            kv({{0, 0}, {0.5, 0}, {0.75, 30}, {1, 0}}, phase) * weight, weight};
  return p;
}

TolPose offlinePose(bool reduced, double phase) {
  TolPose p;
  p.worriedBrows = true;
  p.flatMouth = true;
  // Looks up towards the badge above the head.
  p.lookY = -3;
  const double opacity =
      reduced ? 1.0
              : kv({{0, 1}, {0.22, 1}, {0.3, 0.35}, {0.4, 1}, {0.52, 0.35}, {0.64, 1}, {0.72, 0.35}, {0.8, 1}, {1, 1}}, phase);
  p.badges = {TolBadgePose{TolBadgeKind::wifi, opacity, 0, 1}};
  return p;
}

}  // namespace tolvane::help
