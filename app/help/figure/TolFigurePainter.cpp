/*
 * Draws the figure on a canvas where 64 units span the shorter side of the area. paint either
 * hands a massage scene to paintMassageScene, which positions everything from the numbers
 * massageFrame derives from progress, or draws the stored pose layer by layer. Save and restore
 * nest the layers: face and tear ride inside the body's tilt and squash, hands and badges follow
 * offset and swing but not the squash, and notes and heart set up transforms of their own. Later
 * shapes cover earlier ones, so the order of the blocks is part of the picture.
 */
#include "help/figure/TolFigurePainter.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tolvane::help {
namespace {

constexpr double kDeg = std::numbers::pi / 180.0;
// QPainter::rotate takes degrees, while the body angles in poses and massage frames are radians.
constexpr double kRadToDeg = 180.0 / std::numbers::pi;

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

QColor withAlpha(QColor c, double alpha) {
  // QColor takes alpha from 0 to 1, so a value outside is pinned first: 1.2 draws fully opaque and
  // -0.1 fully transparent.
  c.setAlphaF(static_cast<float>(clamp01(alpha)));
  return c;
}

QPen roundPen(const QColor& c, double width) { return QPen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

// strokePath uses the pen it is given and leaves the painter's own pen alone, so arcs drawn here
// do not depend on an earlier setPen.
void strokeQuad(QPainter& p, QPointF from, QPointF control, QPointF to, const QPen& pen) {
  QPainterPath path(from);
  path.quadTo(control, to);
  p.strokePath(path, pen);
}

void fillDisc(QPainter& p, QPointF centre, double r, const QColor& c) {
  QPainterPath path;
  path.addEllipse(centre, r, r);
  p.fillPath(path, c);
}

void fillEllipse(QPainter& p, QPointF centre, double w, double h, const QColor& c) {
  QPainterPath path;
  path.addEllipse(centre, w / 2, h / 2);
  p.fillPath(path, c);
}

// Rotate by `radians` and scale about `pivot`.
void aboutPoint(QPainter& p, QPointF pivot, double radians, double sx, double sy) {
  // The call made last acts on the points first: the pivot goes to the origin, then the shape is
  // scaled, then rotated, then moved back. A squash therefore runs along the figure's own axis
  // even while it leans.
  p.translate(pivot);
  if (radians != 0) p.rotate(radians * kRadToDeg);
  if (sx != 1 || sy != 1) p.scale(sx, sy);
  p.translate(-pivot);
}

// Fills the text as a path, so colour and alpha work as for the other shapes and no pen is
// involved. The size is in canvas units because the painter is already scaled: 16 at a factor of
// 1.5 comes out 24 pixels high. `at` is the left end of the baseline, not a corner or centre.
void glyph(QPainter& p, const QString& text, int size, QPointF at, const QColor& c) {
  QFont font = p.font();
  font.setPixelSize(size);
  font.setWeight(QFont::Bold);
  QPainterPath path;
  path.addText(at, font, text);
  p.fillPath(path, c);
}

void drawBody(QPainter& p, const QColor& fill, const QColor& outline) {
  const QPainterPath body = tolBodyPath();
  // The 4-unit outline is centred on the path and drawn over the fill, so it reaches 2 units
  // outside: the lowest point at y 61 is inked down to 63.
  p.fillPath(body, fill);
  p.strokePath(body, QPen(outline, 4, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
}

}  // namespace

QPainterPath tolBodyPath() {
  QPainterPath path(QPointF(32, 5));
  // The right flank ends at (54, 39), which is also the 0 degree point of the arc's circle (centre
  // (32, 39), radius 22). If the two differed, arcTo would add a straight joining line.
  path.cubicTo(QPointF(46, 18), QPointF(54, 28), QPointF(54, 39));
  // Clockwise on screen through the lowest point (32, 61).
  path.arcTo(QRectF(10, 17, 44, 44), 0, -180);
  // The half turn ends at (10, 39), and the left flank mirrors the right one about x = 32 back up
  // to the tip.
  path.cubicTo(QPointF(10, 28), QPointF(18, 18), QPointF(32, 5));
  path.closeSubpath();
  return path;
}

// Pure function of the scene: the same progress gives the same frame, and no painter is needed.
// Progress outside 0 to 1 is treated as the nearer end.
TolMassageFrame massageFrame(const TolMassageScene& scene) {
  const double p = clamp01(scene.progress);
  const int reps = massageRepetitions(scene.style);
  // Phase is the position inside one repetition. With 3 repetitions, progress 0.5 gives x = 1.5
  // and phase 0.5. At progress 1 the fraction would fall back to 0, so phase keeps its initial 1
  // and the last repetition ends on its closing keys.
  double phase = 1;
  if (p < 1) {
    const double x = reps * p;
    phase = x - std::floor(x);
  }
  TolMassageFrame f;
  // Measured on the whole massage, not on one repetition, so the eye does not reopen between
  // strokes.
  f.eyeShut = 0.06 < p && p < 0.94;
  switch (scene.style) {
    case TolMassageStyle::knead: {
      // The two hands press in turn: `a` peaks at 0.12 and 0.62, `g` at 0.37 and 0.87, and one is
      // at 0 while the other moves. A full press makes the hand 1.25 wide and 0.75 high and lowers
      // it by 5.
      const double a = keyframeValue({{0, 0}, {0.12, 1}, {0.25, 0}, {0.5, 0}, {0.62, 1}, {0.75, 0}, {1, 0}}, phase);
      const double g = keyframeValue({{0, 0}, {0.25, 0}, {0.37, 1}, {0.5, 0}, {0.75, 0}, {0.87, 1}, {1, 0}}, phase);
      f.farHandScale = {1 + 0.25 * a, 1 - 0.25 * a};
      f.nearHandScale = {1 + 0.25 * g, 1 - 0.25 * g};
      f.farHandDy = 5 * a;
      f.nearHandDy = 5 * g;
      // Leans 3 degrees one way for the far hand and 3 the other way for the near hand.
      f.bodyTilt = (3 * g - 3 * a) * kDeg;
      // Runs the ring twice per repetition. Phases 0.18 and 0.68 both give 0.36, the ring's
      // brightest point, shortly after the far hand's presses at 0.12 and 0.62.
      const double doubled = 2 * phase - std::floor(2 * phase);
      f.rings = {{keyframeValue({{0, 0}, {0.16, 0}, {0.36, 0.9}, {0.8, 0}, {1, 0}}, doubled),
                  keyframeValue({{0, 0.4}, {0.16, 0.4}, {0.36, 0.9}, {0.8, 1.6}, {1, 1.6}}, doubled), 64}};
      break;
    }
    case TolMassageStyle::thumb: {
      // The press is held from 0.3 to 0.7. There the hand is 1.2 wide, 0.7 high and 7 lower, while
      // the body sinks by 4 and shrinks to 0.92 of its height.
      const double a = keyframeValue({{0, 0}, {0.3, 1}, {0.7, 1}, {1, 0}}, phase);
      f.farHandVisible = false;
      f.nearHandScale = {1 + 0.2 * a, 1 - 0.3 * a};
      f.nearHandDy = 7 * a;
      f.bodyDy = 4 * a;
      f.bodySquash = 1 - 0.08 * a;
      f.rings = {{keyframeValue({{0, 0}, {0.3, 0}, {0.5, 0.9}, {0.8, 0}, {1, 0}}, phase),
                  keyframeValue({{0, 0.4}, {0.3, 0.4}, {0.5, 1}, {0.8, 1.8}, {1, 1.8}}, phase), 68}};
      break;
    }
    case TolMassageStyle::stroke:
      f.handShiftX = keyframeValue({{0, -6}, {0.5, 8}, {1, -6}}, phase);
      f.bodyTilt = keyframeValue({{0, -3}, {0.5, 5}, {1, -3}}, phase) * kDeg;
      break;
    case TolMassageStyle::tap: {
      // Five taps per repetition with straight segments, so the hand moves at an even speed
      // between -6 (up) and 2 (down).
      const double a = keyframeValue({{0, -6}, {0.1, 2}, {0.2, -6}, {0.3, 2}, {0.4, -6}, {0.5, 2}, {0.6, -6}, {0.7, 2}, {0.8, -6}, {0.9, 2}, {1, -6}},
                                     phase, TolCurve::straight());
      f.farHandDy = a;
      // Opposite to the far hand: at a = -6 this is 2, at a = 2 it is -6, so one hand is down
      // while the other is up.
      f.nearHandDy = -4 - a;
      // Maps the far hand's range of -6 to 2 onto 0 to 1. The body thus dips by 1 and flattens to
      // 0.97 as that hand lands.
      const double b = (a + 6) / 8;
      f.bodyDy = b;
      f.bodySquash = 1 - 0.03 * b;
      break;
    }
  }
  return f;
}

void TolFigurePainter::paintMassageScene(QPainter& p, double s, const TolMassageScene& scene) const {
  const TolMassageFrame f = massageFrame(scene);
  p.save();
  p.scale(s, s);
  // Mirrors the scene with x becoming 64 - x, so the near hand at 68 lands at -4 on the other
  // side. All that follows can be laid out for the right side only.
  if (!scene.rightSide) {
    p.translate(64, 0);
    p.scale(-1, 1);
  }
  p.translate(0, bob);
  p.save();
  // A constant lean of 8 degrees towards the hands, around the foot of the body. The moving tilt
  // and the squash are applied inside it, and the restore after the face ends all of them before
  // the hands are drawn.
  aboutPoint(p, QPointF(32, 62), 8 * kDeg, 1, 1);
  p.translate(0, f.bodyDy);
  aboutPoint(p, QPointF(32, 62), f.bodyTilt, 1, f.bodySquash);
  drawBody(p, fillColor, outlineColor);
  if (f.eyeShut) {
    strokeQuad(p, QPointF(37, 38), QPointF(42, 41), QPointF(47, 38), roundPen(tolColours::white, 3));
  } else {
    fillEllipse(p, QPointF(42, 37), 10, 13, tolColours::white);
    fillDisc(p, QPointF(44, 39), 2.8, tolColours::massagePupil);
  }
  fillEllipse(p, QPointF(47, 49), 5.2, 2.8, tolColours::white);
  p.restore();

  const QPen handPen(outlineColor, 2.5);
  // Scaling the radii instead of the painter keeps the outline at an even 2.5 units however flat
  // the hand is pressed.
  auto hand = [&](QPointF centre, QPointF scale, const QColor& fill) {
    QPainterPath path;
    path.addEllipse(centre, 5 * scale.x(), 4 * scale.y());
    p.fillPath(path, fill);
    p.strokePath(path, handPen);
  };
  if (f.farHandVisible) {
    // The far hand is 12 percent darker and drawn first, so the near hand overlaps it where they
    // meet.
    const QColor darker = QColor::fromRgbF(fillColor.redF() * 0.88f, fillColor.greenF() * 0.88f, fillColor.blueF() * 0.88f,
                                           fillColor.alphaF());
    hand(QPointF(60 + f.handShiftX, 56 + f.farHandDy), f.farHandScale, darker);
  }
  hand(QPointF(68 + f.handShiftX, 58 + f.nearHandDy), f.nearHandScale, fillColor);
  for (const TolMassageRing& ring : f.rings) {
    if (ring.opacity <= 0) continue;
    QPainterPath circle;
    // The radius follows the scale: 0.4 gives 2.8 units and 1.6 gives 11.2. The ring's centre
    // stays put while the hands move.
    circle.addEllipse(QPointF(ring.x, 62), 7 * ring.scale, 7 * ring.scale);
    p.strokePath(circle, QPen(withAlpha(outlineColor, ring.opacity), 1.5));
  }
  p.restore();
}

void TolFigurePainter::paint(QPainter& p, const QSizeF& size) const {
  // An area of 128 by 96 gives 96 / 64 = 1.5. The drawing starts at the top left corner and is not
  // centred along the longer side. An area with no width or height draws nothing.
  const double s = std::min(size.width(), size.height()) / 64.0;
  if (s <= 0) return;
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  // A massage replaces the pose entirely: gaze, blink, wink and talk have no effect in this
  // branch, while bob and the colours still do.
  if (massage) {
    paintMassageScene(p, s, *massage);
  } else {
    const TolPose& q = pose;
    p.save();
    p.scale(s, s);
    p.translate(q.offsetX, bob + q.offsetY);
    // Swings around the tip of the drop at (32, 5). The offset is applied before it, so the tip
    // moves along with the figure.
    if (q.swingAngle != 0) aboutPoint(p, QPointF(32, 5), q.swingAngle, 1, 1);

    p.save();
    // Tilt and squash pivot near the foot, so a flattened body loses height at the top and stays
    // on its ground line.
    if (q.tiltAngle != 0 || q.scaleX != 1 || q.scaleY != 1) aboutPoint(p, QPointF(32, 62), q.tiltAngle, q.scaleX, q.scaleY);
    drawBody(p, fillColor, outlineColor);

    // Eyes.
    const QPointF gaze = look + QPointF(q.lookX, q.lookY);
    const QPointF eyes[2] = {QPointF(24, 38), QPointF(40, 38)};
    const QPen arcPen = roundPen(tolColours::white, 3);
    for (int i = 0; i < 2; ++i) {
      const QPointF c = eyes[i];
      // First match wins: happy eyes hide closed ones, and closed hide wide ones. Blink, wink and
      // droop count only in the last branch.
      if (q.happyEyes) {
        strokeQuad(p, c + QPointF(-5, 2), c + QPointF(0, -6), c + QPointF(5, 2), arcPen);
      } else if (q.closedEyes) {
        strokeQuad(p, c + QPointF(-5, 0), c + QPointF(0, 3), c + QPointF(5, 0), arcPen);
      } else if (q.wideEyes) {
        fillDisc(p, c, 7.5, tolColours::white);
        fillDisc(p, c + gaze / 2, 2, tolColours::pupil);
      } else {
        double shut = std::max(0.0, blink);
        // Only the eye at x = 40 winks. Taking the larger value lets a blink still close it
        // further during a half wink.
        if (i == 1) shut = std::max(blink, clamp01(wink));
        shut = clamp01(shut);
        // A fully shut eye keeps a slit of 1.4 units: 14 * (1 - 0.9). Half shut gives 7.7.
        double h = 14 * (1 - 0.9 * shut);
        QPointF centre = c;
        if (q.droopyEyes) {
          centre += QPointF(0, 4);
          h *= 0.45;
        }
        fillEllipse(p, centre, 12, h, tolColours::white);
        // The pupil goes at 0.6, where the white is down to 14 * 0.46 = 6.44 units and a pupil 6
        // units across would soon stick out.
        if (shut < 0.6) fillDisc(p, centre + gaze + QPointF(0, 1), q.droopyEyes ? 2.4 : 3, tolColours::pupil);
      }
    }
    if (q.worriedBrows) {
      const QPen brow = roundPen(tolColours::white, 2.5);
      // drawLine uses the painter's current pen, unlike the path helpers, so each group of lines
      // sets its own beforehand.
      p.setPen(brow);
      p.drawLine(QPointF(18, 30), QPointF(28, 27));
      p.drawLine(QPointF(46, 30), QPointF(36, 27));
    }
    if (q.blush) {
      fillDisc(p, QPointF(17, 46), 3, withAlpha(tolColours::cheek, 0.7));
      fillDisc(p, QPointF(47, 46), 3, withAlpha(tolColours::cheek, 0.7));
    }
    // Mouth: the first that applies.
    if (q.yawnMouth > 0) {
      // The yawn grows and fades in together: 0.5 gives a height of 12.4 * 0.65 = 8.06 at half
      // alpha. Values above 1 draw as 1.
      const double m = std::min(q.yawnMouth, 1.0);
      fillEllipse(p, QPointF(32, 50), 9.2, 12.4 * (0.3 + 0.7 * m), withAlpha(tolColours::white, m));
    } else if (q.openMouth) {
      fillEllipse(p, QPointF(32, 50), 8, 6.4, tolColours::white);
    } else if (q.frown) {
      strokeQuad(p, QPointF(27, 52), QPointF(32, 47), QPointF(37, 52), roundPen(tolColours::white, 2.5));
    } else if (q.flatMouth) {
      p.setPen(roundPen(tolColours::white, 2.5));
      p.drawLine(QPointF(28, 50), QPointF(36, 50));
    } else if (q.happyEyes) {
      strokeQuad(p, QPointF(27, 47), QPointF(32, 53), QPointF(37, 47), arcPen);
    } else {
      // The resting mouth, which speech opens from 3.2 units high to 8.
      fillEllipse(p, QPointF(32, 50), 7, 3.2 + 4.8 * clamp01(talk), tolColours::white);
    }
    if (q.tear && q.tear->opacity > 0) {
      p.save();
      p.translate(0, q.tear->offsetY);
      QPainterPath drop(QPointF(45, 44));
      drop.cubicTo(QPointF(43, 47), QPointF(43, 49), QPointF(45, 50));
      drop.cubicTo(QPointF(47, 49), QPointF(47, 47), QPointF(45, 44));
      drop.closeSubpath();
      p.fillPath(drop, withAlpha(tolColours::tear, q.tear->opacity));
      p.restore();
    }
    // Ends tilt and squash. Hands, badges, confetti, sleep letters and puff below still move with
    // the offset and swing.
    p.restore();

    // Hands, left first; the outline does not fade with the hand.
    auto hand = [&](const std::optional<TolHandPose>& h, QPointF rest) {
      if (!h || h->opacity <= 0) return;
      p.save();
      p.translate(rest + QPointF(h->offsetX, h->offsetY));
      // A hand's angle is already in degrees, so it goes to the painter without conversion, unlike
      // the body's angles.
      p.rotate(h->angle);
      QPainterPath path;
      path.addEllipse(QPointF(0, 0), 5, 4);
      p.fillPath(path, withAlpha(fillColor, h->opacity));
      p.strokePath(path, QPen(outlineColor, 2.5));
      p.restore();
    };
    hand(q.leftHand, QPointF(18, 62));
    hand(q.rightHand, QPointF(46, 62));

    for (const TolBadgePose& badge : q.badges) {
      const double a = clamp01(badge.opacity);
      if (a == 0) continue;
      p.save();
      p.translate(0, badge.rise);
      // Each badge grows around a point of its own, above the head for the centred ones and at the
      // upper right for the two text marks, so it scales in place.
      QPointF pivot(32, -8);
      if (badge.kind == TolBadgeKind::exclamation) pivot = QPointF(55, 0);
      if (badge.kind == TolBadgeKind::question) pivot = QPointF(54, 0);
      if (badge.scale != 1) aboutPoint(p, pivot, 0, badge.scale, badge.scale);
      switch (badge.kind) {
        case TolBadgeKind::exclamation:
          glyph(p, QStringLiteral("!"), 16, QPointF(52, 6), withAlpha(tolColours::badgeRed, a));
          break;
        case TolBadgeKind::question:
          glyph(p, QStringLiteral("?"), 15, QPointF(50, 6), withAlpha(tolColours::badgeGrey, a));
          break;
        case TolBadgeKind::bulb: {
          const QColor yellow = withAlpha(tolColours::bulbYellow, a);
          fillDisc(p, QPointF(32, -10), 6.5, yellow);
          QPainterPath base;
          base.addRoundedRect(QRectF(29, -4, 6, 4), 1, 1);
          p.fillPath(base, withAlpha(tolColours::bulbBase, a));
          p.setPen(roundPen(yellow, 2));
          p.drawLine(QPointF(32, -21), QPointF(32, -24));
          p.drawLine(QPointF(22, -14), QPointF(19, -16));
          p.drawLine(QPointF(42, -14), QPointF(45, -16));
          break;
        }
        case TolBadgeKind::check: {
          fillDisc(p, QPointF(32, -8), 9, withAlpha(tolColours::badgeGreen, a));
          QPainterPath tick(QPointF(27, -8));
          tick.lineTo(31, -4);
          tick.lineTo(38, -12);
          p.strokePath(tick, roundPen(withAlpha(tolColours::white, a), 3));
          break;
        }
        case TolBadgeKind::wifi: {
          const QColor grey = withAlpha(tolColours::badgeGrey, a);
          strokeQuad(p, QPointF(22, -10), QPointF(32, -19), QPointF(42, -10), roundPen(grey, 2.5));
          strokeQuad(p, QPointF(26, -6), QPointF(32, -11), QPointF(38, -6), roundPen(grey, 2.5));
          fillDisc(p, QPointF(32, -2), 1.6, grey);
          p.setPen(roundPen(withAlpha(tolColours::badgeRed, a), 2.5));
          p.drawLine(QPointF(23, -16), QPointF(41, 0));
          break;
        }
      }
      p.restore();
    }

    static constexpr QPointF kConfettiSlots[6] = {{14, 10}, {24, 4}, {36, 2}, {46, 6}, {54, 12}, {6, 18}};
    // The limit keeps the index inside both the slot and the colour table, which have six entries
    // each. Further pieces are ignored.
    for (qsizetype i = 0; i < std::min<qsizetype>(q.confetti.size(), 6); ++i) {
      const TolConfettiPiece& piece = q.confetti[i];
      if (piece.opacity <= 0) continue;
      p.save();
      // The slot is the top left corner of a 4 by 7 piece. Adding half its size moves the origin
      // to its centre, so it spins on the spot: slot (14, 10) turns around (16, 13.5).
      p.translate(kConfettiSlots[i].x() + 2, kConfettiSlots[i].y() + 3.5 + piece.offsetY);
      p.rotate(piece.spin);
      QPainterPath rect;
      rect.addRoundedRect(QRectF(-2, -3.5, 4, 7), 1, 1);
      p.fillPath(rect, withAlpha(tolColours::confetti[i], piece.opacity));
      p.restore();
    }

    if (q.sleepZs && q.sleepZs->opacity > 0) {
      const QColor grey = withAlpha(tolColours::badgeGrey, q.sleepZs->opacity);
      glyph(p, QStringLiteral("z"), 9, QPointF(46, q.sleepZs->offsetY + 8), grey);
      glyph(p, QStringLiteral("z"), 12, QPointF(53, q.sleepZs->offsetY), grey);
    }

    if (q.sighPuff && q.sighPuff->opacity > 0) {
      const TolPuff& puff = *q.sighPuff;
      p.save();
      p.translate(puff.offsetX, puff.offsetY);
      if (puff.scale != 1) aboutPoint(p, QPointF(26, 52), 0, puff.scale, puff.scale);
      const QColor c = withAlpha(tolColours::puff, puff.opacity);
      fillDisc(p, QPointF(24, 54), 2.2, c);
      fillDisc(p, QPointF(19, 57), 1.6, c);
      fillDisc(p, QPointF(15, 60), 1.1, c);
      p.restore();
    }
    p.restore();

    // The figure's transform is gone here, so the scale is set again. With bob alone applied, the
    // notes do not follow the sway or hops of the body.
    if (!q.notes.isEmpty()) {
      p.save();
      p.scale(s, s);
      p.translate(0, bob);
      static const QString kGlyphs[2] = {QStringLiteral("\u266A"), QStringLiteral("\u266B")};
      static constexpr int kSizes[2] = {11, 10};
      static constexpr QPointF kSlots[2] = {{48, 10}, {10, 6}};
      for (qsizetype i = 0; i < std::min<qsizetype>(q.notes.size(), 2); ++i) {
        const TolFloat& note = q.notes[i];
        if (note.opacity <= 0) continue;
        glyph(p, kGlyphs[i], kSizes[i], kSlots[i] + QPointF(0, note.offsetY), withAlpha(fillColor, note.opacity));
      }
      p.restore();
    }

    if (q.heartOpacity > 0) {
      p.save();
      p.scale(s, s);
      // The heart follows bob and the vertical offset but not the swing. Rising means a smaller y:
      // a rise of 6 puts its centre at 14 - 6 = 8.
      p.translate(0, bob + q.offsetY);
      const double cx = 48, cy = 14 - q.heartRise;
      QPainterPath heart(QPointF(cx, cy + 3.15));
      heart.cubicTo(QPointF(cx - 7, cy - 0.7), QPointF(cx - 2.1, cy - 7), QPointF(cx, cy - 1.225));
      heart.cubicTo(QPointF(cx + 2.1, cy - 7), QPointF(cx + 7, cy - 0.7), QPointF(cx, cy + 3.15));
      heart.closeSubpath();
      p.fillPath(heart, withAlpha(tolColours::heart, q.heartOpacity));
      p.restore();
    }
  }

  if (showDot) {
    // Drawn in area units, so every length is multiplied by s. The dot does not bob, and the white
    // disc beneath leaves a rim of 2 canvas units.
    fillDisc(p, QPointF(52 * s, 12 * s), 7 * s, tolColours::white);
    fillDisc(p, QPointF(52 * s, 12 * s), 5 * s, dotColor);
  }
  p.restore();
}

}  // namespace tolvane::help
