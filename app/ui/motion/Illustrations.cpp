/*
 * Draws three looping illustrations as pure functions of a time in seconds, and hosts them in
 * widgets. Small phase functions turn the time into positions and strengths, and the paint methods
 * turn those into shapes, so no painter carries state from one frame to the next; scattered
 * details come from a repeatable hash instead of a random generator. IllustrationView runs its own
 * clock and frame timer while it is shown, whereas ElapsedIllustration follows a counter owned
 * elsewhere. Both hand the size, the seconds and the animate flag to a stored paint function. The
 * one thing kept between paints is the scanner's background image, shared by all scanner painters.
 */
#include "ui/motion/Illustrations.h"

#include "ui/motion/PaintEffects.h"
#include "ui/theme/Motion.h"
#include "ui/theme/Theme.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace tolvane::ui {

namespace {

double clamp01(double x) { return std::clamp(x, 0.0, 1.0); }
// std::fmod keeps the sign of x, so a time before zero is moved up into the cycle: -0.5 with m =
// 3.2 gives 2.7.
double fmodPositive(double x, double m) {
  const double r = std::fmod(x, m);
  return r < 0 ? r + m : r;
}

const QEasingCurve& scanEase() {
  static const QEasingCurve c = cubicCurve(0.445, 0.05, 0.55, 0.95);
  return c;
}
const QEasingCurve& backEase() {
  static const QEasingCurve c = curves::overshoot();
  return c;
}
const QEasingCurve& sketchEase() {
  static const QEasingCurve c = curves::easeInOutCubic();
  return c;
}

QPen roundCapPen(const QColor& c, double width) {
  QPen pen(c, width);
  pen.setCapStyle(Qt::RoundCap);
  return pen;
}

// Text length of each row as a share of the page width between the margins.
constexpr double kRowLengths[8] = {0.45, 0.62, 0.48, 0.7, 0.38, 0.55, 0.66, 0.42};

}  // namespace

// Keeps the fractional part, from 0 up to 1. The same n gives the same number on every frame,
// which is what lets sparks and sparkles move smoothly without being stored.
double illustrationHash(double n) {
  const double x = std::sin(n * 12.9898) * 43758.5453;
  return x - std::floor(x);
}

// --- page being read --------------------------------------------------------

DocumentReadingFrame documentReadingFrame(const QSizeF& size, double time, bool animate) {
  const double w = size.width();
  const double h = size.height();
  // Share of the current pass. The still frame uses 1, which puts the scan position at the bottom
  // edge, so every row counts as read.
  const double d = animate ? fmodPositive(time, DocumentReadingPainter::kCycle) / DocumentReadingPainter::kCycle : 1.0;
  // Number of the pass, used below to tick different boxes on each one.
  const int k = animate ? int(std::floor(time / DocumentReadingPainter::kCycle)) : 0;
  DocumentReadingFrame f;
  // The page keeps a height to width ratio of 1.41 and takes 92 % of whichever side limits it. In
  // a 200 by 200 area the height limits: 184 high and about 130 wide.
  const double H = 0.92 * std::min(h, 1.41 * w);
  const double W = H / 1.41;
  f.page = QRectF((w - W) / 2, (h - H) / 2, W, H);
  f.margin = 0.12 * W;
  f.rowHeight = (H - 2 * f.margin) / 8;
  f.unit = 0.42 * f.rowHeight;
  f.scanY = f.page.top() + H * d;
  f.scanLine = animate;
  for (int j = 0; j < 8; ++j) {
    const double centre = f.page.top() + f.margin + (j + 0.5) * f.rowHeight;
    const bool read = centre <= f.scanY;
    f.read.append(read);
    // One box in three stays empty, and the pass number shifts which. At 4.8 s the pass is 1 and
    // the line is halfway, so rows 0 to 3 are read; row 2 stays empty because (1 + 2) % 3 is 0,
    // row 0 is a heading, and rows 1 and 3 are ticked.
    f.checked.append(!kDocumentReadingHeadings[j] && read && ((k + j) % 3 != 0));
  }
  return f;
}

void DocumentReadingPainter::paint(QPainter& p, const QSizeF& size) const {
  const DocumentReadingFrame f = documentReadingFrame(size, time, animate);
  const QRectF& page = f.page;
  const double W = page.width();
  const double C = f.margin, D = f.rowHeight, E = f.unit;
  const double G = page.left() + C;
  // Body text starts to the right of the check box, which is one unit wide; headings have no box
  // and start at the margin.
  const double J = G + 1.8 * E;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);

  QPainterPath pagePath;
  pagePath.addRoundedRect(page, 0.04 * W, 0.04 * W);
  p.fillPath(pagePath, withOpacity(color, 0.08));
  p.strokePath(pagePath, QPen(withOpacity(color, 0.85), std::max(1.5, 0.012 * W)));

  for (int j = 0; j < 8; ++j) {
    const bool heading = kDocumentReadingHeadings[j];
    // Must match the row centre in documentReadingFrame, or a row would change its look before or
    // after the line crosses it.
    const double cy = page.top() + C + (j + 0.5) * D;
    const double x0 = heading ? G : J;
    const double x1 = std::min(x0 + (W - 2 * C) * kRowLengths[j], page.right() - C);
    p.setPen(roundCapPen(withOpacity(color, f.read[j] ? 0.95 : 0.35), heading ? 0.55 * E : 0.32 * E));
    p.drawLine(QPointF(x0, cy), QPointF(x1, cy));
    if (heading) continue;
    const QRectF box(G, cy - E / 2, E, E);
    QPainterPath boxPath;
    boxPath.addRoundedRect(box, 0.2 * E, 0.2 * E);
    if (f.checked[j]) {
      p.fillPath(boxPath, withOpacity(color, 0.95));
      QPen mark(withOpacity(Qt::black, 0.55), std::max(1.4, 0.16 * E));
      mark.setCapStyle(Qt::RoundCap);
      mark.setJoinStyle(Qt::RoundJoin);
      p.setPen(mark);
      p.setBrush(Qt::NoBrush);
      const QPointF tick[3] = {{G + 0.22 * E, box.top() + 0.52 * E},
                               {G + 0.42 * E, box.top() + 0.72 * E},
                               {G + 0.8 * E, box.top() + 0.3 * E}};
      p.drawPolyline(tick, 3);
    } else {
      p.strokePath(boxPath, QPen(withOpacity(color, 0.5), std::max(1.2, 0.12 * E)));
    }
  }

  if (f.scanLine) {
    // Keeps the band and the line inside the rounded corners. The band trails above the line, over
    // what has just been read.
    p.setClipPath(pagePath, Qt::IntersectClip);
    const double Y = f.scanY;
    QLinearGradient band(0, Y - 0.9 * D, 0, Y);
    band.setColorAt(0, withOpacity(color, 0));
    band.setColorAt(1, withOpacity(color, 0.28));
    p.fillRect(QRectF(page.left(), Y - 0.9 * D, W, 0.9 * D), band);
    QPen line(color, std::max(2.0, 0.015 * W));
    line.setCapStyle(Qt::FlatCap);
    p.setPen(line);
    p.drawLine(QPointF(page.left(), Y), QPointF(page.right(), Y));
  }
  p.restore();
}

// The time is not compared, so painters that differ only in time answer false. The widgets below
// repaint for a new time by their own signals.
bool DocumentReadingPainter::shouldRepaint(const DocumentReadingPainter& previous) const {
  return color != previous.color || animate != previous.animate;
}

// --- scanner ----------------------------------------------------------------

double scannerLineY(double height, double time, bool animate) {
  const double t = animate ? time : ScannerBackdropPainter::kStillTime;
  // The phase runs from 0 to 2: below 1 the line goes down, above 1 it comes back up, 2.6 s each
  // way. The still time 1.3 gives phase 0.5, which puts the line close to mid-height.
  const double phase = fmodPositive(t, ScannerBackdropPainter::kCycle) / 2.6;
  const double position = scanEase().valueForProgress(phase < 1 ? phase : 2 - phase);
  return height * (0.06 + 0.88 * position);
}

ScanPulseState scanPulseState(double u) {
  ScanPulseState s;
  // Written as a negated range so that an age that is not a number is also left invisible.
  if (!(u >= 0 && u <= 1.5)) return s;
  // The width springs open in 0.28 s and may pass its final size by at most 5 %.
  s.grow = std::min(1.05, backEase().valueForProgress(clamp01(u / 0.28)));
  const double fade = clamp01((u - 0.8) / 0.7);
  // The clamp keeps the overshoot out of the brightness. The fade runs from 0.8 s to 1.5 s: at age
  // 1.15 half of it is over and the intensity is 0.5.
  s.intensity = clamp01(s.grow) * (1 - fade);
  s.visible = true;
  return s;
}

namespace {

// The background depends only on the size and the primary colour: drawn
// once and kept (UI thread only).
const QImage& scannerBackground(const QSize& pixels, double ratio, const QColor& primary) {
  static QImage cached;
  static QColor cachedColor;
  // There is one slot, keyed by pixel size, ratio and colour. Scanners that differ in any of these
  // replace each other's image, and the returned reference shows the new content after such a
  // call.
  if (cached.size() != pixels || cached.devicePixelRatio() != ratio || cachedColor != primary) {
    cached = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    cached.setDevicePixelRatio(ratio);
    cached.fill(Qt::transparent);
    cachedColor = primary;
    // With the ratio set on the image, the painter works in logical units: 800 by 600 pixels at
    // ratio 2 are painted as 400 by 300.
    const QSizeF size = QSizeF(pixels) / ratio;
    QPainter p(&cached);
    p.fillRect(QRectF(QPointF(0, 0), size), withOpacity(primary, 0.42));
    QRadialGradient glow(QPointF(size.width() / 2, size.height() / 2), 0.75 * std::max(size.width(), size.height()));
    glow.setColorAt(0.45, withOpacity(primary, 0));
    glow.setColorAt(1, withOpacity(primary, 0.65));
    p.fillRect(QRectF(QPointF(0, 0), size), glow);
  }
  return cached;
}

void drawScanPulse(QPainter& p, const QSizeF& size, const ScanPulse& pulse, double t, const QColor& primary) {
  // The pulse start and t must come from the same clock; a pulse that starts later has a negative
  // age and is not drawn.
  const double u = t - pulse.start;
  const ScanPulseState s = scanPulseState(u);
  if (!s.visible) return;
  const double I = s.intensity;
  const double left = pulse.rect.left() * size.width();
  // The rectangle is stored as shares of the view. Only the width is scaled by the growth, so the
  // region opens from a fixed left edge.
  const QRectF r(left, pulse.rect.top() * size.height(), pulse.rect.width() * size.width() * s.grow,
                 pulse.rect.height() * size.height());
  // At age 0 the growth, and with it the width, can still be zero.
  if (r.width() <= 0 || r.height() <= 0) return;
  QPainterPath shape;
  shape.addRoundedRect(r, 6, 6);
  paintBlurred(p, r, 6, [&](QPainter& lp) { lp.fillPath(shape, withOpacity(primary, 0.22 * I)); });
  p.fillPath(shape, withOpacity(primary, 0.08 * I));
  p.strokePath(shape, QPen(withOpacity(primary, 0.4 * I), 1.4));
  // A 60 px wide light crosses the region from left to right during the first 0.9 s, clipped to
  // its rounded shape.
  if (u < 0.9) {
    const double x = left + r.width() * (u / 0.9);
    QLinearGradient light(x - 30, 0, x + 30, 0);
    light.setColorAt(0, withOpacity(primary, 0));
    light.setColorAt(0.5, withOpacity(primary, 0.18 * I));
    light.setColorAt(1, withOpacity(primary, 0));
    p.save();
    p.setClipPath(shape, Qt::IntersectClip);
    p.fillRect(QRectF(x - 30, r.top(), 60, r.height()), light);
    p.restore();
  }
}

}  // namespace

void ScannerBackdropPainter::paint(QPainter& p, const QSizeF& size) const {
  const double w = size.width();
  const double h = size.height();
  const double t = animate ? time : kStillTime;
  const double e = scannerLineY(h, time, animate);
  const double phase = fmodPositive(t, kCycle) / 2.6;
  // Direction of travel, 1 down and -1 up. The beam and the sparks use it to stay behind the line.
  const double s = phase < 1 ? 1.0 : -1.0;
  const QColor A = lerpColor(secondary, Qt::white, 0.25);
  const QColor B = lerpColor(secondary, Qt::white, 0.5);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);

  const double ratio = p.device() ? p.device()->devicePixelRatioF() : 1.0;
  // Rounded up so that a fractional pixel size is still covered by the image.
  const QSize pixels(int(std::ceil(w * ratio)), int(std::ceil(h * ratio)));
  if (!pixels.isEmpty()) p.drawImage(QRectF(0, 0, w, h), scannerBackground(pixels, ratio, primary));

  p.setPen(Qt::NoPen);
  for (double y = 11; y < h; y += 22) {
    const double g = std::abs(y - e) / 70;
    // The fourth power gives a flat top with quick edges: dots at the line get opacity 0.62, while
    // at 70 px f is about 0.37 and the opacity about 0.27.
    const double f = std::exp(-(g * g * g * g));
    p.setBrush(withOpacity(lerpColor(Qt::white, B, f), 0.07 + 0.55 * f));
    const double radius = 0.9 + 0.7 * f;
    for (double x = 11; x < w; x += 22) p.drawEllipse(QPointF(x, y), radius, radius);
  }
  p.setBrush(Qt::NoBrush);

  if (animate) {
    if (pulses) {
      for (const ScanPulse& pulse : *pulses) drawScanPulse(p, size, pulse, t, primary);
    }

    // On the way down the second corner lies above the first, which gives a negative height;
    // normalized turns it into a proper rectangle.
    const QRectF beam = QRectF(QPointF(0, e), QPointF(w, e - 140 * s)).normalized();
    QLinearGradient beamFill(0, e, 0, e - 140 * s);
    beamFill.setColorAt(0, withOpacity(A, 0.32));
    beamFill.setColorAt(0.45, withOpacity(secondary, 0.14));
    beamFill.setColorAt(1, withOpacity(secondary, 0));
    p.fillRect(beam, beamFill);

    const double m = fmodPositive(0.25 * t, 1);
    // The gradient is 2w long and holds the same run of colours twice, so it repeats every w. It
    // slides left by w in 4 s, and the wrap of m from 1 to 0 therefore shows no jump.
    QLinearGradient sweep(-w * m, 0, (2 - m) * w, 0);
    sweep.setSpread(QGradient::RepeatSpread);
    const QColor stops[7] = {A, Qt::white, B, A, Qt::white, B, A};
    const double at7[7] = {0, 0.165, 0.33, 0.5, 0.665, 0.83, 1};
    for (int i = 0; i < 7; ++i) sweep.setColorAt(at7[i], stops[i]);
    const QRectF glowBand(0, e - 7, w, 14);
    paintBlurred(p, glowBand, 12, [&](QPainter& lp) { lp.fillRect(glowBand, sweep); });
    p.fillRect(QRectF(0, e - 1.5, w, 3), sweep);
    QLinearGradient core(0, 0, w, 0);
    core.setColorAt(0, withOpacity(Qt::white, 0));
    core.setColorAt(0.18, Qt::white);
    core.setColorAt(0.82, Qt::white);
    core.setColorAt(1, withOpacity(Qt::white, 0));
    p.fillRect(QRectF(0, e - 0.6, w, 1.2), core);

    struct Spark {
      QPointF at;
      double r, v;
      QColor halo;
    };
    QList<Spark> sparks;
    QRectF haloBounds;
    for (int j = 0; j < 22; ++j) {
      // Three seeds for each spark, with none shared between sparks.
      const double a = illustrationHash(3 * j + 1), b = illustrationHash(3 * j + 2), c = illustrationHash(3 * j + 3);
      // Each spark drifts right at 12 to 30 px per second and re-enters at the left. An empty
      // width would make the remainder undefined, so it yields 0.
      const double x = w > 0 ? fmodPositive(a * w + fmodPositive((18 * c + 12) * t, w), w) : 0;
      // Between 4 and 50 px behind the line. Sparks further away are smaller and fainter, through
      // the factors with b below.
      const double y = e - (46 * b + 4) * s;
      const double tw = std::sin(20 * c + 7 * t);
      const double v = (1 - 0.8 * b) * (0.5 * tw + 0.5);
      const double r = (0.5 * tw + 0.5) * 1.6 * (1 - b) + 0.8;
      sparks.append({QPointF(x, y), r, v, withOpacity(lerpColor(secondary, Qt::white, j % 2 ? 0.25 : 0.5), 0.7 * v)});
      // Covers the halo circle, whose radius is 2.4 times the spark's, so that the shared layer
      // has room for all of them.
      haloBounds |= QRectF(x - 2.4 * r, y - 2.4 * r, 4.8 * r, 4.8 * r);
    }
    // The halos share one blurred layer (they rarely overlap).
    paintBlurred(p, haloBounds, 4, [&](QPainter& lp) {
      lp.setPen(Qt::NoPen);
      for (const Spark& k : sparks) {
        lp.setBrush(k.halo);
        lp.drawEllipse(k.at, 2.4 * k.r, 2.4 * k.r);
      }
    });
    p.setPen(Qt::NoPen);
    for (const Spark& k : sparks) {
      p.setBrush(withOpacity(Qt::white, k.v));
      p.drawEllipse(k.at, k.r, k.r);
    }
    p.setBrush(Qt::NoBrush);
  }

  // The inset of the brackets swings between 15 and 21 px, in step with their opacity; the still
  // frame holds 18.
  const double q = animate ? 18 + 3 * std::sin(2.2 * t) : 18;
  const double L = std::min(34.0, 0.12 * std::min(w, h));
  QPainterPath brackets;
  // Each corner: along the vertical edge, round the corner, along the
  // horizontal edge; (cx, cy) the corner, (dx, dy) pointing inwards.
  const struct {
    double cx, cy, dx, dy;
  } corners[4] = {{q, q, 1, 1}, {w - q, q, -1, 1}, {q, h - q, 1, -1}, {w - q, h - q, -1, -1}};
  for (const auto& k : corners) {
    brackets.moveTo(k.cx, k.cy + k.dy * L);
    brackets.lineTo(k.cx, k.cy + k.dy * 8);
    brackets.quadTo(k.cx, k.cy, k.cx + k.dx * 8, k.cy);
    brackets.lineTo(k.cx + k.dx * L, k.cy);
  }
  QPen bracketPen(withOpacity(Qt::white, animate ? 0.8 + 0.15 * std::sin(2.2 * t) : 0.8), 3);
  bracketPen.setCapStyle(Qt::RoundCap);
  p.strokePath(brackets, bracketPen);
  p.restore();
}

// A new list object counts as a change even when its pulses are equal. The time is left out, as in
// the page painter.
bool ScannerBackdropPainter::shouldRepaint(const ScannerBackdropPainter& previous) const {
  return animate != previous.animate || pulses.get() != previous.pulses.get() || primary != previous.primary ||
         secondary != previous.secondary;
}

// --- portrait ---------------------------------------------------------------

AvatarSketchPhase avatarSketchPhase(double time, bool animate) {
  const double t = animate ? time : AvatarSketchPainter::kStillTime;
  const double m = fmodPositive(t, AvatarSketchPainter::kCycle);
  const double draw = sketchEase().valueForProgress(clamp01(m / 1.8));
  const double fill = clamp01((m - 1.8) / 0.8);
  // Stays at 1 until 3.15 s, then falls to 0 at the end of the cycle.
  const double out = clamp01((3.6 - m) / 0.45);
  // Only the fill fades out at the end. The second term makes up for what the first loses, so the
  // outline stays whole: at 3.375 s out is 0.5, giving outline 0.5 + 0.5 = 1 and fill 0.5. The
  // next cycle starts with an empty outline.
  return {draw * out + (1 - out), fill * out};
}

namespace {

QPainterPath silhouetteOutline(double w, double h) {
  // Height at which the neck lines meet the head, slightly inside its lower rim: for w = 200 they
  // end 37.4 below the head's centre, where the rim is at about 39.1. This leaves no gap between
  // neck and head.
  const double n = 0.36 * h + 0.1869 * w;
  QPainterPath path;
  path.addEllipse(QPointF(0.5 * w, 0.36 * h), 0.18 * w, 0.2124 * w);
  // The shoulders start below the bottom edge, so the card's clip cuts them off and no line end
  // shows.
  path.moveTo(0.06 * w, 1.02 * h);
  path.cubicTo(0.08 * w, 0.8 * h, 0.22 * w, 0.72 * h, 0.4 * w, 0.7 * h);
  path.quadTo(0.43 * w, 0.66 * h, 0.43 * w, n);
  path.moveTo(0.57 * w, n);
  path.quadTo(0.57 * w, 0.66 * h, 0.6 * w, 0.7 * h);
  path.cubicTo(0.78 * w, 0.72 * h, 0.92 * w, 0.8 * h, 0.94 * w, 1.02 * h);
  return path;
}

QPainterPath silhouetteFill(double w, double h) {
  QPainterPath path;
  // Head, neck and shoulders overlap. They all run clockwise, so the winding rule joins them,
  // where the default odd-even rule would leave holes in the overlaps.
  path.setFillRule(Qt::WindingFill);
  path.addEllipse(QPointF(0.5 * w, 0.36 * h), 0.18 * w, 0.2124 * w);
  path.addRect(QRectF(QPointF(0.43 * w, 0.45 * h), QPointF(0.57 * w, 0.71 * h)));
  path.moveTo(0.06 * w, 1.02 * h);
  path.cubicTo(0.08 * w, 0.8 * h, 0.22 * w, 0.72 * h, 0.4 * w, 0.7 * h);
  path.lineTo(0.6 * w, 0.7 * h);
  path.cubicTo(0.78 * w, 0.72 * h, 0.92 * w, 0.8 * h, 0.94 * w, 1.02 * h);
  path.closeSubpath();
  return path;
}

void strokePolylines(QPainter& p, const QList<QPolygonF>& lines, const QPen& pen) {
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  for (const QPolygonF& line : lines) p.drawPolyline(line);
}

QRectF polylineBounds(const QList<QPolygonF>& lines) {
  QRectF r;
  for (const QPolygonF& line : lines) r |= line.boundingRect();
  return r;
}

}  // namespace

void AvatarSketchPainter::paint(QPainter& p, const QSizeF& size) const {
  const double w = size.width();
  const double h = size.height();
  const double t = animate ? time : kStillTime;
  const AvatarSketchPhase phase = avatarSketchPhase(time, animate);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath card;
  card.addRoundedRect(QRectF(0, 0, w, h), 18, 18);
  p.fillPath(card, withOpacity(color, 0.07));
  // A second save, so that the clip can be dropped before the border is drawn.
  p.save();
  p.setClipPath(card, Qt::IntersectClip);

  if (phase.fill > 0) {
    QLinearGradient fill(0, 0.2 * h, 0, h);
    fill.setColorAt(0, withOpacity(color, 0.34 * phase.fill));
    fill.setColorAt(1, withOpacity(color, 0.12 * phase.fill));
    p.fillPath(silhouetteFill(w, h), fill);
  }

  const QPainterPath outline = silhouetteOutline(w, h);
  // The share of the outline is measured along its length, not by its parts, so the head, which
  // comes first in the path, is sketched before the shoulders.
  const PathPrefix drawn = pathPrefix(outline, pathLength(outline) * phase.outline);
  if (!drawn.polylines.isEmpty()) {
    // Three px is half the width of the 6 px glow pen, so the stroke fits inside the bounds.
    const QRectF bounds = polylineBounds(drawn.polylines).adjusted(-3, -3, 3, 3);
    paintBlurred(p, bounds, 5, [&](QPainter& lp) { strokePolylines(lp, drawn.polylines, roundCapPen(withOpacity(color, 0.35), 6)); });
    strokePolylines(p, drawn.polylines, roundCapPen(withOpacity(color, 0.92), 2.4));
  }
  // The pen tip goes away once the outline is practically whole, and the still frame never has
  // one.
  if (animate && phase.outline < 0.999 && drawn.end) {
    const QPointF tip = *drawn.end;
    const QColor glow = withOpacity(color, (0.4 * std::sin(14 * t) + 0.6) * 0.45);
    paintBlurred(p, QRectF(tip.x() - 9, tip.y() - 9, 18, 18), 7, [&](QPainter& lp) {
      lp.setPen(Qt::NoPen);
      lp.setBrush(glow);
      lp.drawEllipse(tip, 9, 9);
    });
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(tip, 3, 3);
  }

  if (animate) {
    struct Sparkle {
      QPointF at;
      double tau;
    };
    QList<Sparkle> sparkles;
    for (int j = 0; j < 12; ++j) {
      const double a = illustrationHash(j + 1), b = illustrationHash(j + 40);
      // Uses the running time and not the time within the cycle, so the sparkles keep circling
      // without a jump when the sketch starts again. Speeds lie between 0.35 and 0.75 radians per
      // second.
      const double angle = 2 * M_PI * a + (0.4 * a + 0.35) * t;
      const double distance = (0.14 * b + 0.3) * w;
      const QPointF c(0.5 * w + std::cos(angle) * distance, 0.36 * h + 1.15 * std::sin(angle) * distance);
      // Twinkle from 0 to 1; it sets both size and opacity, and the hash gives each sparkle its
      // own offset.
      const double tau = 0.5 * std::sin(30 * a + 5 * t) + 0.5;
      sparkles.append({c, tau});
    }
    // Each glow on a small layer of its own: one layer around all of them
    // would cover most of the card.
    for (const Sparkle& k : sparkles) {
      const double r = 3.6 * k.tau + 1;
      paintBlurred(p, QRectF(k.at.x() - r, k.at.y() - r, 2 * r, 2 * r), 3, [&](QPainter& lp) {
        lp.setPen(Qt::NoPen);
        lp.setBrush(withOpacity(color, 0.55 * k.tau));
        lp.drawEllipse(k.at, r, r);
      });
    }
    p.setPen(Qt::NoPen);
    for (const Sparkle& s : sparkles) {
      const double z = 2.6 * s.tau + 1.2;
      const double x = s.at.x(), y = s.at.y();
      QPainterPath star;
      // A star with four points. The control points sit at 0.28 of its radius, which pulls the
      // sides in towards the centre.
      star.moveTo(x, y - z);
      star.quadTo(x + 0.28 * z, y - 0.28 * z, x + z, y);
      star.quadTo(x + 0.28 * z, y + 0.28 * z, x, y + z);
      star.quadTo(x - 0.28 * z, y + 0.28 * z, x - z, y);
      star.quadTo(x - 0.28 * z, y - 0.28 * z, x, y - z);
      star.closeSubpath();
      p.fillPath(star, withOpacity(color, 0.95 * s.tau));
    }

    // The shine crosses during 1.1 s, beginning when the outline is complete. At 2.35 s in the
    // cycle sx is 0.5 and the strip starts at 0.5w; at sx = 0 it lies wholly left of the card.
    const double sx = (fmodPositive(t, kCycle) - 1.8) / 1.1;
    if (sx >= 0 && sx <= 1) {
      p.save();
      p.translate(-w + 3 * w * sx, 0);
      // Combined with the translation above, not put in its place; the shear makes the strip lean.
      p.setTransform(QTransform().shear(-0.35, 0), true);
      QLinearGradient shine(0, 0, 0.35 * w, 0);
      shine.setColorAt(0, withOpacity(color, 0));
      shine.setColorAt(0.5, withOpacity(color, 0.22));
      shine.setColorAt(1, withOpacity(color, 0));
      p.fillRect(QRectF(0, 0, 0.35 * w, h), shine);
      p.restore();
    }
  }
  p.restore();  // the card's clip
  // Stroked without the clip, which would cut away the outer half of the border.
  p.strokePath(card, QPen(withOpacity(color, 0.22), 1.2));
  p.restore();
}

bool AvatarSketchPainter::shouldRepaint(const AvatarSketchPainter& previous) const {
  return color != previous.color || animate != previous.animate;
}

// --- the clock --------------------------------------------------------------

IllustrationView::IllustrationView(IllustrationPaint paint, QWidget* parent)
    : QWidget(parent), paint_(std::move(paint)), animate_(!reduceMotion()) {
  setAttribute(Qt::WA_TranslucentBackground);
  // Runs from construction; the first show picks the zero point on it.
  elapsed_.start();
  frames_.setInterval(16);
  connect(&frames_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

// The painter is built anew for each frame from the captured colour and the frame's time. With no
// parent, the caller owns the view.
IllustrationView* IllustrationView::documentReading(const QColor& color, QWidget* parent) {
  return new IllustrationView(
      [color](QPainter& p, const QSizeF& size, double t, bool animate) { DocumentReadingPainter{t, color, animate}.paint(p, size); },
      parent);
}

IllustrationView* IllustrationView::avatarSketch(const QColor& color, QWidget* parent) {
  return new IllustrationView(
      [color](QPainter& p, const QSizeF& size, double t, bool animate) { AvatarSketchPainter{t, color, animate}.paint(p, size); },
      parent);
}

ElapsedIllustration::ElapsedIllustration(IllustrationPaint paint, const ElapsedSeconds* elapsed, bool animate,
                                         QWidget* parent)
    : QWidget(parent), paint_(std::move(paint)), elapsed_(elapsed), animate_(animate) {
  setAttribute(Qt::WA_TranslucentBackground);
  // A still frame does not change with the time.
  if (elapsed && animate) connect(elapsed, &ElapsedSeconds::changed, this, qOverload<>(&QWidget::update));
}

void ElapsedIllustration::paintEvent(QPaintEvent*) {
  // Calling an empty std::function would throw.
  if (!paint_) return;
  QPainter p(this);
  // The pointer clears itself when the counter is destroyed; the picture is then drawn for time 0.
  paint_(p, QSizeF(size()), elapsed_ ? elapsed_->value() : 0.0, animate_);
}

IllustrationFactory documentReadingAnimation(const QColor& color) {
  return [color](const ElapsedSeconds* elapsed, bool animate) -> QWidget* {
    // Made without a parent, so whoever calls the factory has to take ownership.
    return new ElapsedIllustration(
        [color](QPainter& p, const QSizeF& size, double t, bool a) { DocumentReadingPainter{t, color, a}.paint(p, size); },
        elapsed, animate);
  };
}

void IllustrationView::setClock(std::function<qint64()> nowMs) {
  clock_ = std::move(nowMs);
  // Readings of two clocks cannot be subtracted from each other. The new origin is taken at the
  // next show event, and seconds answers 0 until then, so set the clock before showing the view.
  origin_.reset();
}

qint64 IllustrationView::now() const { return clock_ ? clock_() : elapsed_.elapsed(); }

double IllustrationView::seconds() const { return origin_ ? double(now() - *origin_) / 1000.0 : 0.0; }

void IllustrationView::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // Set on the first show only: time goes on while the view is hidden, and a later show continues
  // at the moment the clock has reached.
  if (!origin_) origin_ = now();
  // Read again on every show, so a changed motion setting takes effect the next time the view
  // appears.
  animate_ = !reduceMotion();
  if (animate_) frames_.start();
}

void IllustrationView::hideEvent(QHideEvent* e) {
  frames_.stop();
  QWidget::hideEvent(e);
}

void IllustrationView::paintEvent(QPaintEvent*) {
  if (!paint_) return;
  QPainter p(this);
  paint_(p, QSizeF(size()), seconds(), animate_);
}

}  // namespace tolvane::ui
