/*
 * Turns stroke lists and a canvas size into QPainter calls, keeping nothing between two paints.
 * Signature ink and relative strokes go through drawPolylineStroke, one list per stroke, while
 * masked strokes go through drawFlatStrokes, which reads one flat list with gaps. The body-map
 * strokes have a loop of their own, because they erase instead of adding colour. The clock-face
 * aid is first computed as plain geometry by templateOverlayLayout and then drawn from that
 * result. Each paint that touches the painter saves it first and restores it before returning, so
 * pen, font and composition mode do not leak into the caller's drawing.
 */
#include "ui/drawing/DrawingPainters.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace tolvane::ui {

namespace {

// A stroke of two or more points as one path of straight segments, a single
// point as a round dot as wide as the line; an empty stroke draws nothing.
void drawPolylineStroke(QPainter& p, const StrokePoints& stroke, const QPen& pen) {
  if (stroke.isEmpty()) return;
  if (stroke.size() == 1) {
    const double r = pen.widthF() / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(pen.color());
    p.drawEllipse(stroke.front(), r, r);
    p.setBrush(Qt::NoBrush);
    p.setPen(pen);
    return;
  }
  // One path is stroked in a single pass, so translucent ink such as the signature's keeps an even
  // tone where segments meet. Separate lines would overlap at their round caps and darken each
  // joint.
  QPainterPath path(stroke.front());
  for (qsizetype i = 1; i < stroke.size(); ++i) path.lineTo(stroke[i]);
  p.setPen(pen);
  // With a brush set, drawPath would also fill the area the open stroke encloses.
  p.setBrush(Qt::NoBrush);
  p.drawPath(path);
}

QPen roundPen(const QColor& color, double width) {
  QPen pen(color, width);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  return pen;
}

}  // namespace

QString SignaturePadPainter::hintText() { return QStringLiteral("Hier unterschreiben"); }
QColor SignaturePadPainter::inkColor() { return QColor::fromRgba(0xDD000000); }

void SignaturePadPainter::paint(QPainter& p, const QSizeF& size) const {
  const double w = size.width();
  const double h = size.height();
  // Measured from the top: a pad 200 high has its baseline at 124.
  const double baseline = kBaselineFraction * h;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);

  QPen line(withAlpha(inkBaseColor, 100), 1.0);
  line.setCapStyle(Qt::FlatCap);
  p.setPen(line);
  // A pad exactly 32 wide has a baseline of length zero: nothing to draw
  // (QPainter would still set a pixel).
  if (w - kInset != kInset) p.drawLine(QPointF(kInset, baseline), QPointF(w - kInset, baseline));

  // The first point of a stroke in progress already hides the hint; it does not wait for the
  // stroke to be finished.
  if (showHint && strokes.isEmpty() && currentStroke.isEmpty()) {
    QFont font = p.font();
    font.setPixelSize(13);
    const QFontMetricsF metrics(font);
    const double textWidth = metrics.horizontalAdvance(hintText());
    // The bottom of the text box ends 6 above the baseline. drawText takes the text's own
    // baseline, hence the ascent added below.
    const double top = baseline - metrics.height() - 6;
    p.setFont(font);
    p.setPen(withAlpha(inkBaseColor, 120));
    p.drawText(QPointF((w - textWidth) / 2, top + metrics.ascent()), hintText());
  }

  const QPen ink = roundPen(inkColor(), kInkWidth);
  for (const StrokePoints& stroke : strokes) drawPolylineStroke(p, stroke, ink);
  drawPolylineStroke(p, currentStroke, ink);
  p.restore();
}

void BodyMapStrokePainter::paint(QPainter& p, const QSizeF&) const {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  // Clear sets the covered pixels to transparent whatever the pen's colour, so the caller needs a
  // layer of its own around this call; otherwise everything already painted there is erased too.
  p.setCompositionMode(QPainter::CompositionMode_Clear);
  QPen pen(color, strokeWidth);
  pen.setCapStyle(Qt::RoundCap);
  p.setPen(pen);
  for (qsizetype j = 0; j + 1 < points.size(); ++j) {
    // Both ends must be present, so no line bridges the gap between two strokes. A point without a
    // neighbour draws nothing here, unlike in drawFlatStrokes.
    if (points[j] && points[j + 1]) p.drawLine(*points[j], *points[j + 1]);
  }
  p.restore();
}

namespace {

void drawFlatStrokes(QPainter& p, const FlatStrokePoints& points, const QPen& pen) {
  p.setPen(pen);
  for (qsizetype i = 0; i < points.size(); ++i) {
    if (!points[i]) continue;
    // For the list A, B, gap, C: A draws the line A–B, B draws nothing because its line is already
    // there, and C, with no neighbour on either side, becomes a dot.
    const bool nextIsPoint = i + 1 < points.size() && points[i + 1];
    if (nextIsPoint) {
      p.drawLine(*points[i], *points[i + 1]);
    } else if (i == 0 || !points[i - 1]) {
      // A lone point: a round dot as wide as the line.
      const double r = pen.widthF() / 2;
      p.setPen(Qt::NoPen);
      p.setBrush(pen.color());
      p.drawEllipse(*points[i], r, r);
      p.setBrush(Qt::NoBrush);
      // The pen is set only once before the loop, so it has to be put back or the lines after a
      // dot would be invisible.
      p.setPen(pen);
    }
  }
}

}  // namespace

void MaskedStrokePainter::paint(QPainter& p, const QSizeF& size) const {
  QPen pen(color, kStrokeWidth);
  pen.setCapStyle(Qt::RoundCap);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  if (mask.isNull()) {
    drawFlatStrokes(p, points, pen);
    p.restore();
    return;
  }
  // The layer: strokes drawn alone, then cut to the mask's opaque pixels
  // (destination-in), then laid over the canvas.
  const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
  // Sized in device pixels to stay sharp: 300 × 400 at ratio 2 gives 600 × 800. With the ratio set
  // on the image, the layer's painter still works in the same logical coordinates as the points.
  QImage layer((size * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
  layer.setDevicePixelRatio(dpr);
  layer.fill(Qt::transparent);
  {
    // The inner scope ends this painter before the layer is drawn onto the canvas.
    QPainter lp(&layer);
    lp.setRenderHint(QPainter::Antialiasing);
    lp.setRenderHint(QPainter::SmoothPixmapTransform);
    drawFlatStrokes(lp, points, pen);
    lp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    // The mask is stretched over the whole area, whatever its own size or proportions. Its alpha
    // scales the strokes, so a half-transparent mask pixel keeps half of their opacity.
    lp.drawImage(QRectF(QPointF(0, 0), size), mask, QRectF(mask.rect()));
  }
  p.drawImage(QPointF(0, 0), layer);
  p.restore();
}

QColor DrawingStrokesPainter::fallbackColor() { return QColor::fromRgba(0xFF111827); }

// A canvas 400 wide gives 5; below 240 the width stays at 3 and above 560 at 7.
double drawingStrokeWidth(double canvasWidth) { return std::clamp(canvasWidth / 80, 3.0, 7.0); }

void DrawingStrokesPainter::paint(QPainter& p, const QSizeF& size) const {
  if (!strokes) return;
  const double width = drawingStrokeWidth(size.width());
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  for (qsizetype j = 0; j < strokes->size(); ++j) {
    const StrokePoints& relative = (*strokes)[j];
    if (relative.isEmpty()) continue;
    // The colour list may be absent or shorter than the stroke list. Colours are matched by stroke
    // index, so skipped empty strokes still use up their entry.
    const QColor color = colors && j < colors->size() ? (*colors)[j] : fallbackColor();
    StrokePoints scaled;
    scaled.reserve(relative.size());
    for (const QPointF& pt : relative) scaled.append(QPointF(pt.x() * size.width(), pt.y() * size.height()));
    drawPolylineStroke(p, scaled, roundPen(color, width));
  }
  p.restore();
}

bool DrawingStrokesPainter::shouldRepaint(const DrawingStrokesPainter& previous) const {
  // Compares addresses only: editing a list in place would go unnoticed, and an equal copy counts
  // as a change.
  return strokes.get() != previous.strokes.get() || colors.get() != previous.colors.get();
}

std::optional<TemplateOverlayLayout> templateOverlayLayout(AnamnesisDrawingTemplate tmpl, const QSizeF& size) {
  const double w = size.width();
  const double h = size.height();
  TemplateOverlayLayout layout;
  double sideY = 0;
  switch (tmpl) {
    case AnamnesisDrawingTemplate::body:
      return std::nullopt;
    case AnamnesisDrawingTemplate::anorectal:
      layout.centre = QPointF(w / 2, 0.56 * h);
      // The shorter side limits the circle: on 400 × 400 the radius is 128 around (200, 224).
      layout.radius = 0.32 * std::min(w, h);
      sideY = 0.08 * h;
      break;
    case AnamnesisDrawingTemplate::vaginalAnorectal:
      layout.centre = QPointF(w / 2, 0.5 * h);
      layout.radius = 0.27 * w;
      // On 400 × 800 these lie at (200, 72) with radius 28 and at (200, 724) with radius 34, above
      // and below the main circle of radius 108.
      layout.extraCircles = {{QPointF(w / 2, 0.09 * h), 0.07 * w}, {QPointF(w / 2, 0.905 * h), 0.085 * w}};
      sideY = 0.06 * h;
      break;
  }
  const QPointF c = layout.centre;
  const double r = layout.radius;
  // 12, 3, 6 and 9 o'clock; angle 0 points right, positive angles turn
  // clockwise on screen (y grows downwards).
  for (const double degrees : {-90.0, 0.0, 90.0, 180.0}) {
    const double a = degrees * M_PI / 180;
    const QPointF dir(std::cos(a), std::sin(a));
    // Each tick straddles the circle: with radius 100 it runs from 88 to 112 along its direction.
    // The labels are anchored at 120, just beyond its outer end.
    layout.ticks.append(QLineF(c + dir * (0.88 * r), c + dir * (1.12 * r)));
  }
  // The first two numbers place the text relative to its anchor so that it grows away from the
  // circle: "12 Uhr" sits wholly above its anchor, "3 Uhr" starts at it and "9 Uhr" ends at it.
  layout.labels = {
      {0.5, 1.0, c + QPointF(0, -1.2 * r), false, QStringLiteral("12 Uhr")},
      {0.0, 0.5, c + QPointF(1.2 * r, 0), false, QStringLiteral("3 Uhr")},
      {0.5, 0.0, c + QPointF(0, 1.2 * r), false, QStringLiteral("6 Uhr")},
      {1.0, 0.5, c + QPointF(-1.2 * r, 0), false, QStringLiteral("9 Uhr")},
      // The patient's right side is on the viewer's left.
      {0.0, 0.5, QPointF(0.08 * w, sideY), true, QStringLiteral("re")},
      {1.0, 0.5, QPointF(0.92 * w, sideY), true, QStringLiteral("li")},
  };
  return layout;
}

double templateOverlayLabelSize(double canvasWidth) { return std::max(9.0, canvasWidth / 30); }
double templateOverlayStrokeWidth(double canvasWidth) { return std::max(1.2, canvasWidth / 260); }

TextStyle templateOverlayLabelStyle(const TextStyle& base, const QColor& color, double canvasWidth, bool emphasised) {
  // Rounding comes after the emphasis factor: a canvas 400 wide gives 13.33, so 13 for plain and
  // 17 for emphasised labels.
  const double size = templateOverlayLabelSize(canvasWidth) * (emphasised ? 1.3 : 1.0);
  return base.withSize(int(std::lround(size))).withColor(color);
}

void DrawingTemplateOverlayPainter::paint(QPainter& p, const QSizeF& size) const {
  const std::optional<TemplateOverlayLayout> layout = templateOverlayLayout(tmpl, size);
  if (!layout) return;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  QPen pen(color, templateOverlayStrokeWidth(size.width()));
  pen.setCapStyle(Qt::FlatCap);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(layout->centre, layout->radius, layout->radius);
  for (const TemplateOverlayCircle& circle : layout->extraCircles) p.drawEllipse(circle.centre, circle.radius, circle.radius);
  for (const QLineF& tick : layout->ticks) p.drawLine(tick);

  for (const TemplateOverlayLabel& label : layout->labels) {
    const TextStyle style = templateOverlayLabelStyle(labelStyle, color, size.width(), label.emphasised);
    QFont font = style.font();
    // A style without a family inherits the canvas's (an empty family name
    // is not a font Qt can resolve).
    if (style.family.isEmpty()) font.setFamilies(p.font().families());
    const QFontMetricsF metrics(font);
    const double textWidth = metrics.horizontalAdvance(label.text);
    const double textHeight = metrics.height();
    // With fx = 1, a text 40 wide anchored at x = 46 starts at 6 and ends on the anchor.
    const QPointF topLeft(label.anchor.x() - label.fx * textWidth, label.anchor.y() - label.fy * textHeight);
    p.setFont(font);
    p.setPen(style.color);
    p.drawText(topLeft + QPointF(0, metrics.ascent()), label.text);
  }
  p.restore();
}

bool DrawingTemplateOverlayPainter::shouldRepaint(const DrawingTemplateOverlayPainter& previous) const {
  // The canvas size is not part of the test, although the layout depends on it.
  return tmpl != previous.tmpl || color != previous.color || !(labelStyle == previous.labelStyle);
}

}  // namespace tolvane::ui
