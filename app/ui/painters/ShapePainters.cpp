/*
 * Turns small value structs into QPainter calls inside a box that starts at (0, 0) and has the
 * size passed to paint. Each paint saves the painter before changing it and restores it at the
 * end, so an early return has to come before the save. OutlinePainter passes its path through
 * strokeDashes, which draws the polylines cut by dashesAlong. LevelHistoryPainter takes its points
 * from levelHistorySamples and has to work with the same sample spacing.
 */
#include "ui/painters/ShapePainters.h"

#include <QLineF>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace tolvane::ui {

// Runs clockwise from the end of the top left corner; each line stops where the next arc begins.
// Radii are held to half the shorter side so that two corners never overlap: in a 40 by 20
// rectangle a radius of 15 becomes 10.
QPainterPath roundedRectPath(const QRectF& r, const CornerRadii& radii) {
  const double limit = std::min(r.width(), r.height()) / 2;
  const double tl = std::clamp(radii.topLeft, 0.0, limit);
  const double tr = std::clamp(radii.topRight, 0.0, limit);
  const double br = std::clamp(radii.bottomRight, 0.0, limit);
  const double bl = std::clamp(radii.bottomLeft, 0.0, limit);
  QPainterPath path;
  path.moveTo(r.left() + tl, r.top());
  path.lineTo(r.right() - tr, r.top());
  if (tr > 0) path.arcTo(QRectF(r.right() - 2 * tr, r.top(), 2 * tr, 2 * tr), 90, -90);
  path.lineTo(r.right(), r.bottom() - br);
  if (br > 0) path.arcTo(QRectF(r.right() - 2 * br, r.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
  path.lineTo(r.left() + bl, r.bottom());
  if (bl > 0) path.arcTo(QRectF(r.left(), r.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
  path.lineTo(r.left(), r.top() + tl);
  if (tl > 0) path.arcTo(QRectF(r.left(), r.top(), 2 * tl, 2 * tl), 180, -90);
  path.closeSubpath();
  return path;
}

QList<QPolygonF> dashesAlong(const QPainterPath& path, double dash, double gap) {
  QList<QPolygonF> out;
  // A dash without length draws nothing, and a period of zero or less would never move the next
  // start forward.
  if (dash <= 0 || dash + gap <= 0) return out;
  for (const QPolygonF& contour : path.toSubpathPolygons()) {
    if (contour.size() < 2) continue;
    // Walk the contour segment by segment; `at` is the length walked so far.
    double at = 0;
    double next = 0;  // start of the next dash
    // The dash being built lives outside the segment loop, so it can bend around corners. With
    // dash 5 and gap 4 on a first segment 12 long, the second dash starts at 9, takes in the
    // corner at 12 and ends at 14, 2 into the next segment.
    QPolygonF current;
    bool inDash = false;
    for (int i = 1; i < contour.size(); ++i) {
      const QLineF seg(contour[i - 1], contour[i]);
      const double len = seg.length();
      if (len <= 0) continue;
      double t = 0;  // along this segment
      while (t < len) {
        if (!inDash) {
          // A dash due exactly at the segment's end is left to the next segment, so it doesn't
          // begin with a point of no length here.
          if (at + (len - t) <= next) {  // the next dash starts beyond this segment
            at += len - t;
            t = len;
            break;
          }
          t += next - at;
          at = next;
          current = QPolygonF{seg.pointAt(t / len)};
          inDash = true;
        }
        const double end = next + dash;
        // Strictly less: a dash that ends exactly on the corner is closed in the other branch,
        // which also brings t to len and ends the loop.
        if (at + (len - t) < end) {
          at += len - t;
          t = len;
          current.append(seg.p2());
        } else {
          t += end - at;
          at = end;
          current.append(seg.pointAt(t / len));
          out.append(current);
          inDash = false;
          next += dash + gap;
        }
      }
    }
    // The contour's end cuts its last dash short; the shorter piece is kept and not joined to the
    // first dash.
    if (inDash && current.size() > 1) out.append(current);
  }
  return out;
}

namespace {

// Leaves its pen and brush set on the painter, so the caller saves and restores around it. Flat
// caps keep the dashes at their cut length; the default square caps would add half the stroke
// width at both ends and narrow the gaps.
void strokeDashes(QPainter& p, const QPainterPath& path, double dash, double gap, const QColor& color, double width) {
  QPen pen(color, width);
  pen.setCapStyle(Qt::FlatCap);
  pen.setJoinStyle(Qt::MiterJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  for (const QPolygonF& d : dashesAlong(path, dash, gap)) p.drawPolyline(d);
}

QRectF boxOf(const QSizeF& size) { return QRectF(QPointF(0, 0), size); }

}  // namespace

// ---------------------------------------------------------------- masks

void SpotlightPainter::paint(QPainter& p, const QSizeF& size) const {
  QPainterPath area;
  area.addRect(boxOf(size));
  // Without a hole the whole box is filled.
  if (hole) {
    QPainterPath cut;
    cut.addRoundedRect(*hole, 8, 8);
    area = area.subtracted(cut);
  }
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.fillPath(area, color);
  p.restore();
}

bool SpotlightPainter::shouldRepaint(const SpotlightPainter& o) const { return hole != o.hole || color != o.color; }

void BubbleTailPainter::paint(QPainter& p, const QSizeF& size) const {
  const double w = size.width(), h = size.height();
  QPolygonF tri;
  // The tip lies on the edge facing the target: a bubble to the right of it gets a tail pointing
  // left. A centred bubble has no tail, and its case returns before the painter is saved.
  switch (side) {
    case HintBubbleSide::rightOfTarget: tri = {QPointF(w, 0), QPointF(0, h / 2), QPointF(w, h)}; break;
    case HintBubbleSide::leftOfTarget: tri = {QPointF(0, 0), QPointF(w, h / 2), QPointF(0, h)}; break;
    case HintBubbleSide::belowTarget: tri = {QPointF(0, h), QPointF(w / 2, 0), QPointF(w, h)}; break;
    case HintBubbleSide::aboveTarget: tri = {QPointF(0, 0), QPointF(w / 2, h), QPointF(w, 0)}; break;
    case HintBubbleSide::centerOfTarget: return;
  }
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  p.drawPolygon(tri);
  p.restore();
}

bool BubbleTailPainter::shouldRepaint(const BubbleTailPainter& o) const { return color != o.color || side != o.side; }

// ---------------------------------------------------------------- patterns

void HatchPainter::paint(QPainter& p, const QSizeF& size) const {
  const double w = size.width(), h = size.height();
  if (w <= 0 || h <= 0) return;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setClipRect(boxOf(size));
  p.setPen(QPen(color, 1.5));
  // Starts one height left of the box, because each line leans right by h on its way up. In a box
  // 20 wide and 10 high x runs -10, -2, 6, 14, and the clip cuts off what sticks out.
  for (double x = -h; x < w; x += 8) p.drawLine(QPointF(x, h), QPointF(x + h, 0));
  p.restore();
}

bool HatchPainter::shouldRepaint(const HatchPainter& o) const { return color != o.color; }

void OutlinePainter::paint(QPainter& p, const QSizeF& size) const {
  const double half = strokeWidth / 2;
  // Inset by half the stroke, as the pen paints to both sides of the path: at width 1.5 the path
  // starts at 0.75 and the stroke's outer edge at 0.
  const QRectF r(half, half, size.width() - strokeWidth, size.height() - strokeWidth);
  if (r.width() <= 0 || r.height() <= 0) return;
  QPainterPath path;
  path.addRoundedRect(r, radius, radius);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  strokeDashes(p, path, 5, 4, color, strokeWidth);
  p.restore();
}

bool OutlinePainter::shouldRepaint(const OutlinePainter& o) const { return color != o.color || radius != o.radius; }

// ---------------------------------------------------------------- progress

void ProgressRingPainter::paint(QPainter& p, const QSizeF& size) const {
  // The pen is 3 wide and reaches 1.5 beyond the arc, so an inset of 2.5 leaves 1 free around the
  // ring.
  const QRectF r = boxOf(size).adjusted(2.5, 2.5, -2.5, -2.5);
  if (r.width() <= 0 || r.height() <= 0) return;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  QPen pen(trackColor, 3);
  pen.setCapStyle(Qt::RoundCap);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  p.drawArc(r, 0, 360 * 16);
  // Qt takes arc angles in sixteenths of a degree: a progress of 0.25 sweeps 1440 units, or 90
  // degrees. At zero only the track is drawn, without a dot from the round caps.
  const double t = std::clamp(progress, 0.0, 1.0);
  if (t > 0) {
    pen.setColor(progressColor);
    p.setPen(pen);
    // Qt counts angles counter-clockwise from 3 o'clock: start at 12, sweep back.
    p.drawArc(r, 90 * 16, -int(std::lround(t * 360 * 16)));
  }
  p.restore();
}

bool ProgressRingPainter::shouldRepaint(const ProgressRingPainter& o) const {
  return progress != o.progress || trackColor != o.trackColor || progressColor != o.progressColor;
}

// ---------------------------------------------------------------- level history

QList<LevelSample> levelHistorySamples(const QList<double>& levels, int capacity, double width) {
  QList<LevelSample> out;
  // At least two places, so the division by capacity - 1 below is never by zero.
  capacity = std::max(2, capacity);
  const qsizetype from = std::max<qsizetype>(0, levels.size() - capacity);
  const qsizetype n = levels.size() - from;
  if (n == 0) return out;
  // With capacity 5 and width 100 the step is 25: three levels stand at 50, 75 and 100, while
  // seven lose their two oldest and fill 0 to 100.
  const double e = width / (capacity - 1);
  const double x0 = width - (n - 1) * e;
  for (qsizetype j = 0; j < n; ++j) out.append({x0 + j * e, std::clamp(levels[from + j], 0.0, 1.0)});
  return out;
}

void LevelHistoryPainter::paint(QPainter& p, const QSizeF& size) const {
  const double w = size.width(), h = size.height();
  if (w <= 0 || h <= 0) return;
  const double e = w / (std::max(2, capacity) - 1);
  // The baseline is 3 above the bottom and a full level peaks 3 below the top, which leaves room
  // for the dot's radius. At a height of 46, level 0.5 lies at 43 - 20 = 23.
  const double y0 = h - 3;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  QColor grid = color;
  grid.setAlpha(28);
  p.setPen(QPen(grid, 1));
  // Counted from the right edge, one grid line every 25 samples.
  for (double x = w; x >= 0; x -= 25 * e) p.drawLine(QPointF(x, 0), QPointF(x, h));
  QColor base = color;
  base.setAlpha(50);
  p.setPen(QPen(base, 1));
  p.drawLine(QPointF(0, y0), QPointF(w, y0));

  const QList<LevelSample> samples = levelHistorySamples(levels ? *levels : QList<double>{}, capacity, w);
  QPainterPath trace(QPointF(0, y0));
  if (samples.isEmpty()) {
    trace.lineTo(w, y0);
  } else {
    trace.lineTo(std::clamp(samples.first().x, 0.0, w), y0);
    for (const LevelSample& s : samples) {
      // Up to the level, then back to the baseline half a step later, so neighbouring spikes stay
      // apart. The newest sample stands at the right edge, where the clamp makes its way down
      // vertical.
      trace.lineTo(s.x, y0 - s.level * (h - 6));
      trace.lineTo(std::clamp(s.x + e / 2, 0.0, w), y0);
    }
  }
  QPen pen(color, 1.6);
  pen.setJoinStyle(Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  p.drawPath(trace);
  if (!samples.isEmpty()) {
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QPointF(w, y0 - samples.last().level * (h - 6)), 3, 3);
  }
  p.restore();
}

bool LevelHistoryPainter::shouldRepaint(const LevelHistoryPainter& o) const {
  return levels != o.levels || color != o.color;
}

}  // namespace tolvane::ui
