/*
 * Paints a finished tile model and tells whether two painters would show the same. paint goes from
 * back to front: ground, hatching, body or plain title, counter, badges, spinner and highlight
 * frame. Before the contents it asks needsShapeClip whether the costly rounded clip is needed, and
 * that test predicts the boxes paint will use, so the two must change together. The comparison
 * helpers at the end cover the fields that reach the screen; tooltips and help texts play no part.
 */
#include "tiles/AppointmentTilePainter.h"

#include "ui/text/TextLines.h"

#include "ui/painters/ShapePainters.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace tolvane {

namespace {

// An upper limit: the callers cap it at half the height, so a tile 20 px high gets a radius of 10.
constexpr double kTileRadius = 16;

QFont robotoFont(int pixelSize, int weight) {
  ui::TextStyle style;
  style.family = QStringLiteral("Roboto");
  style.pixelSize = pixelSize;
  style.weight = weight;
  return measuredAsDrawn(style.font());
}

void paintPill(QPainter& p, const QRectF& box, const QColor& fill, const QColor& border) {
  QPainterPath path;
  // A box of 18 gives (18 - 2) / 2 = 8, a full circle; a wider box becomes a capsule with the same
  // round ends.
  const double radius = std::min(8.0, (box.height() - 2) / 2);
  // The 2-px pen is centred on the path, so the inset of 1 keeps the border inside the box.
  path.addRoundedRect(box.adjusted(1, 1, -1, -1), radius, radius);
  p.fillPath(path, fill);
  p.setPen(QPen(border, 2));
  p.setBrush(Qt::NoBrush);
  p.drawPath(path);
}

void paintSpinner(QPainter& p, const QRectF& box, const QColor& color) {
  p.save();
  // The ring painter draws from the origin in a square of 14, so the origin is moved to put its
  // centre on the centre of the box.
  p.translate(box.center() - QPointF(7, 7));
  QColor track = color;
  track.setAlpha(60);
  ui::ProgressRingPainter{0.25, track, color}.paint(p, QSizeF(14, 14));
  p.restore();
}

void paintText(QPainter& p, const TileBodyText& t) {
  // Also keeps the division by the number of lines below from meeting a zero.
  if (t.lines.isEmpty()) return;
  p.save();
  // Multiplied, not replaced: a text at 0.5 on a placeholder at 0.55 is drawn at 0.275.
  p.setOpacity(p.opacity() * t.opacity);
  p.setFont(t.font);
  p.setPen(t.color);
  // The lines share the rectangle evenly: two lines in 30 px get 15 each, whatever the font's own
  // height is.
  const double lineHeight = t.rect.height() / t.lines.size();
  double y = t.rect.top();
  for (const QString& line : t.lines) {
    drawTextLine(p, QRectF(t.rect.left(), y, t.rect.width(), lineHeight), int(t.alignment), line);
    y += lineHeight;
  }
  p.restore();
}

void paintButton(QPainter& p, const TileCircleButton& b, bool hovered) {
  QPainterPath circle;
  circle.addEllipse(b.rect);
  // Hovering darkens a button without a colour of its own; one with a background looks the same
  // under the pointer.
  p.fillPath(circle, b.background.value_or(QColor(0, 0, 0, hovered ? 75 : 30)));
  // While busy, the spinner takes the place of the icon.
  if (b.busy) {
    paintSpinner(p, b.rect, b.spinnerColor);
  } else if (b.icon) {
    ui::paintIcon(p, b.rect, *b.icon, 14, b.iconColor);
  }
}

void paintBody(QPainter& p, const TileBody& body, const QString& hoveredButton) {
  for (const TileBodyText& t : body.texts) paintText(p, t);
  for (const TileBodyGlyph& g : body.glyphs) ui::paintIcon(p, g.rect, g.glyph, g.pixelSize, g.color);
  for (const TileCircleButton& b : body.buttons) paintButton(p, b, b.key == hoveredButton);
}

// Whether every pixel `box` touches lies wholly inside the rounded
// rectangle `r` (corner radii as QPainterPath::addRoundedRect clamps them),
// with half a pixel to spare in the corners for their flattened curves.
bool insideRoundedRect(const QRectF& box, const QRectF& r, double radius) {
  // Rounded outwards to whole pixels, because an antialiased edge also colours the pixels it
  // partly covers.
  const QRectF touched(box.toAlignedRect());
  if (!r.contains(touched)) return false;
  const double rx = std::min(radius, r.width() / 2), ry = std::min(radius, r.height() / 2);
  // Without a radius the shape is a plain rectangle, and the test above has settled it.
  if (rx <= 0 || ry <= 0) return true;
  // From the centre of the corner's ellipse, pushed half a pixel outwards.
  const auto offset = [](double v, double low, double high) {
    // Zero along the straight part of a side. With a corner ellipse centred at 16, a value of 3
    // gives 3 - 16 - 0.5 = -13.5.
    return v < low ? v - low - 0.5 : v > high ? v - high + 0.5 : 0.0;
  };
  const QPointF corners[] = {touched.topLeft(), touched.topRight(), touched.bottomLeft(), touched.bottomRight()};
  for (const QPointF& c : corners) {
    const double dx = offset(c.x(), r.left() + rx, r.right() - rx);
    const double dy = offset(c.y(), r.top() + ry, r.bottom() - ry);
    // The ellipse matters only where both offsets are set, that is, in a corner. For a tile at 0,
    // 0 with radius 16, a box starting at 2, 2 has offsets of 14.5, and twice (14.5 / 16) squared
    // is 1.64, so it sticks out.
    if (dx != 0 && dy != 0 && (dx / rx) * (dx / rx) + (dy / ry) * (dy / ry) > 1) return false;
  }
  return true;
}

// Whether the rounded clip changes any pixel of what is drawn inside the
// tile: not when everything stays inside the shape. Setting a path clip
// costs more than many tiles' contents, and everything drawn through it
// takes the engine's slow path.
bool needsShapeClip(const AppointmentTileModel& m, const QString& title, const QRectF& r, double radius) {
  if (m.blockerHatch || m.frame) return true;  // the hatching fills, the frame's pen reaches the edge
  // The plain title has no measured bounds here, so the clip is set without a closer look.
  if (m.body.isEmpty() && !title.isEmpty()) return true;
  if (!m.body.inkBounds.isEmpty() && !insideRoundedRect(m.body.inkBounds, r, radius)) return true;
  if (m.counter && m.counter->count > 0) {
    // The same fallback box as in paint; if one changes without the other, a counter could be
    // drawn past the rounded corner.
    const QRectF box = m.counter->rect.isEmpty() ? QRectF(r.right() - 20, r.top() + 2, 18, 18) : m.counter->rect;
    if (!insideRoundedRect(box, r, radius)) return true;
  }
  // Follows the row of badges exactly as paint lays it out, including the places for badges
  // without a rectangle.
  double x = r.left() + 2;
  for (const TileBadge& b : m.badges) {
    const QRectF box = b.rect.isEmpty() ? QRectF(x, r.top() + 2, 18, 18) : b.rect;
    if (!insideRoundedRect(box, r, radius)) return true;
    x = box.right() + 2;
  }
  // The spinner's box in paint: 14 px, 4 px from the top and right edges.
  return m.placeholder && !insideRoundedRect(QRectF(r.right() - 4 - 14, r.top() + 4, 14, 14), r, radius);
}

}  // namespace

bool AppointmentTilePainter::clipsToShape() const {
  const QRectF r = model.rect;
  return needsShapeClip(model, title, r, std::min(kTileRadius, r.height() / 2));
}

void AppointmentTilePainter::paint(QPainter& p, const QSizeF&) const {
  const AppointmentTileModel& m = model;
  const QRectF r = m.rect;
  // Nothing is drawn for a tile whose margins have used up its slot.
  if (r.width() <= 0 || r.height() <= 0) return;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setOpacity(m.opacity);
  const double radius = std::min(kTileRadius, r.height() / 2);
  QPainterPath shape;
  shape.addRoundedRect(r, radius, radius);
  // Filled before the clip is set, so the ground's edge comes from the antialiased fill alone.
  p.fillPath(shape, m.background);
  // Intersecting keeps a clip the caller has already set on the painter.
  if (clipsToShape()) p.setClipPath(shape, Qt::IntersectClip);
  if (m.blockerHatch) {
    // The move to the tile's corner is undone right after the hatching, while the clip from the
    // outer state stays in force.
    p.save();
    p.translate(r.topLeft());
    ui::HatchPainter{*m.blockerHatch}.paint(p, r.size());
    p.restore();
  }

  if (!m.body.isEmpty()) {
    paintBody(p, m.body, hoveredButton);
  } else if (!title.isEmpty() && m.size != TileSize::xs) {
    const QFont font = robotoFont(12, 600);
    const QFontMetricsF metrics(font);
    // Starts 22 px down, below the badge row, which takes the pixels from 2 to 20.
    const QRectF line(r.left() + 6, r.top() + 22, r.width() - 12, metrics.height());
    p.setFont(font);
    p.setPen(onPrimary);
    drawTextLine(p, line, Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(title, Qt::ElideRight, line.width()));
  }

  // The counter top right.
  if (m.counter && m.counter->count > 0) {
    const QString digits = QString::number(m.counter->count);
    const QRectF box = m.counter->rect.isEmpty() ? QRectF(r.right() - 20, r.top() + 2, 18, 18) : m.counter->rect;
    paintPill(p, box, m.counter->fill, overWhite(m.tileColor, 20));
    p.setFont(robotoFont(11, 700));
    p.setPen(Qt::white);
    drawTextLine(p, box, Qt::AlignCenter, digits);
  }

  // The corner badges top left, in a row.
  double x = r.left() + 2;
  for (const TileBadge& b : m.badges) {
    const QRectF box = b.rect.isEmpty() ? QRectF(x, r.top() + 2, 18, 18) : b.rect;
    paintPill(p, box, b.fill, b.border);
    if (b.glyph) {
      // The key picks the icon style, so a renamed home visit key would change the picture's look.
      ui::paintIcon(p, box, ui::IconGlyph{b.glyph, b.key == QStringLiteral("home_visit_badge") ? ui::IconStyle::rounded
                                                                                              : ui::IconStyle::outlined},
                    10, Qt::white);
    } else {
      p.setFont(robotoFont(10, 700));
      p.setPen(Qt::white);
      drawTextLine(p, box, Qt::AlignCenter, b.letter);
    }
    // The next badge follows the actual right edge, so placed and unplaced badges can stand in one
    // row.
    x = box.right() + 2;
  }

  if (m.placeholder) paintSpinner(p, QRectF(r.right() - 4 - 14, r.top() + 4, 14, 14), onPrimary);
  if (m.frame) {
    // The highlight is drawn at full strength, also around a placeholder whose other parts are at
    // 0.55.
    p.setOpacity(1);
    QPainterPath frame;
    // Half of the 3-px pen, so that the frame's outer edge meets the edge of the tile.
    const QRectF inner = r.adjusted(1.5, 1.5, -1.5, -1.5);
    frame.addRoundedRect(inner, std::min(kTileRadius, inner.height() / 2), std::min(kTileRadius, inner.height() / 2));
    p.setPen(QPen(*m.frame, 3));
    p.setBrush(Qt::NoBrush);
    p.drawPath(frame);
  }
  p.restore();
}

namespace {

bool sameTexts(const TileBody& a, const TileBody& b) {
  // Equal sizes are settled first, since the loops below read both lists with one index.
  if (a.texts.size() != b.texts.size() || a.buttons.size() != b.buttons.size() || a.glyphs.size() != b.glyphs.size())
    return false;
  for (int i = 0; i < a.texts.size(); ++i) {
    if (a.texts[i].lines != b.texts[i].lines || a.texts[i].rect != b.texts[i].rect || a.texts[i].color != b.texts[i].color)
      return false;
  }
  for (int i = 0; i < a.buttons.size(); ++i) {
    const TileCircleButton &x = a.buttons[i], &y = b.buttons[i];
    if (x.rect != y.rect || x.icon != y.icon || x.busy != y.busy || x.background != y.background ||
        x.iconColor != y.iconColor)
      return false;
  }
  for (int i = 0; i < a.glyphs.size(); ++i) {
    if (a.glyphs[i].rect != b.glyphs[i].rect) return false;
  }
  return true;
}

}  // namespace

bool AppointmentTilePainter::shouldRepaint(const AppointmentTilePainter& o) const {
  const AppointmentTileModel &a = model, &b = o.model;
  if (title != o.title || hoveredButton != o.hoveredButton || a.rect != b.rect || a.background != b.background ||
      a.frame != b.frame || a.opacity != b.opacity || a.badges.size() != b.badges.size() ||
      a.counter.has_value() != b.counter.has_value() || !sameTexts(a.body, b.body))
    return true;
  for (int i = 0; i < a.badges.size(); ++i) {
    if (a.badges[i].fill != b.badges[i].fill || a.badges[i].key != b.badges[i].key) return true;
  }
  // Both sides have a counter or neither has, as checked above, so the other one can be read here.
  return a.counter && (a.counter->count != b.counter->count || a.counter->fill != b.counter->fill);
}

namespace {

// Compares the fields paintText reads, opacity and alignment included.
bool sameText(const TileBodyText& a, const TileBodyText& b) {
  return a.rect == b.rect && a.lines == b.lines && a.font == b.font && a.color == b.color && a.opacity == b.opacity &&
         a.alignment == b.alignment;
}

bool sameGlyph(const TileBodyGlyph& a, const TileBodyGlyph& b) {
  return a.rect == b.rect && a.glyph == b.glyph && a.pixelSize == b.pixelSize && a.color == b.color;
}

// The hover state is not in the button: paintsSameAs compares the hovered key on its own, and the
// key here keeps that match meaningful.
bool sameButton(const TileCircleButton& a, const TileCircleButton& b) {
  return a.key == b.key && a.rect == b.rect && a.icon == b.icon && a.iconColor == b.iconColor &&
         a.background == b.background && a.busy == b.busy && a.spinnerColor == b.spinnerColor;
}

// The key counts because it selects the icon style; tooltip and help texts are left out, as a
// change in them alters no pixel.
bool sameBadge(const TileBadge& a, const TileBadge& b) {
  return a.key == b.key && a.letter == b.letter && a.glyph == b.glyph && a.fill == b.fill && a.border == b.border &&
         a.rect == b.rect;
}

// Order matters: the same items in another sequence count as different, which fits parts that are
// painted one over the other.
template <typename T, typename Same>
bool sameLists(const QList<T>& a, const QList<T>& b, Same same) {
  if (a.size() != b.size()) return false;
  for (qsizetype i = 0; i < a.size(); ++i)
    if (!same(a[i], b[i])) return false;
  return true;
}

}  // namespace

bool AppointmentTilePainter::paintsSameAs(const AppointmentTilePainter& o) const {
  const AppointmentTileModel &a = model, &b = o.model;
  // The size class is compared because it can suppress the title, and the tile colour because the
  // counter's border is mixed from it. The accent is missing as paint does not read it; a
  // highlight brings it in through the frame.
  if (a.rect != b.rect || a.opacity != b.opacity || a.background != b.background || a.blockerHatch != b.blockerHatch ||
      a.size != b.size || a.placeholder != b.placeholder || a.frame != b.frame || a.tileColor != b.tileColor ||
      title != o.title || onPrimary != o.onPrimary || hoveredButton != o.hoveredButton)
    return false;
  if (!sameLists(a.body.texts, b.body.texts, sameText) || !sameLists(a.body.glyphs, b.body.glyphs, sameGlyph) ||
      !sameLists(a.body.buttons, b.body.buttons, sameButton) || !sameLists(a.badges, b.badges, sameBadge))
    return false;
  if (a.counter.has_value() != b.counter.has_value()) return false;
  // Two tiles without a counter match. Otherwise number, fill and place decide, not the rows of
  // its tooltip.
  return !a.counter ||
         (a.counter->count == b.counter->count && a.counter->fill == b.counter->fill && a.counter->rect == b.counter->rect);
}

}  // namespace tolvane
