/*
 * Draws a calendar tile in layers, each over the one before: background, hatching, title, counter,
 * badges, ring, frame. The outer save() and restore() hand the painter back as it came; inner
 * pairs wrap the layers that move the origin or set a clip, so later ones keep using the model's
 * own coordinates. shouldRepaint() compares this painter with the previous one and stops at the
 * first difference it finds.
 */
#include "calendar/AppointmentTilePainter.h"

#include "ui/painters/ShapePainters.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace tolvane {

namespace {

constexpr double kTileRadius = 16;

QFont robotoFont(int pixelSize, int weight) {
  ui::TextStyle style;
  style.family = QStringLiteral("Roboto");
  style.pixelSize = pixelSize;
  style.weight = weight;
  return style.font();
}

void paintPill(QPainter& p, const QRectF& box, const QColor& fill, const QColor& border) {
  QPainterPath path;
  // A 2 px pen covers 1 px on each side of its path, so the inset keeps the border inside `box`.
  // An 18 px square leaves a 16 px path, which radius 8 turns into a circle.
  path.addRoundedRect(box.adjusted(1, 1, -1, -1), 8, 8);
  p.fillPath(path, fill);
  p.setPen(QPen(border, 2));
  p.drawPath(path);
}

}  // namespace

void AppointmentTilePainter::paint(QPainter& p, const QSizeF&) const {
  const AppointmentTileModel& m = model;
  const QRectF r = m.rect;
  if (r.width() <= 0 || r.height() <= 0) return;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setOpacity(m.opacity);
  QPainterPath shape;
  // Half the height caps the radius: a tile 20 px high gets 10, not 16.
  shape.addRoundedRect(r, std::min(kTileRadius, r.height() / 2), std::min(kTileRadius, r.height() / 2));
  p.fillPath(shape, m.background);
  if (m.blockerHatch) {
    p.save();
    p.setClipPath(shape);
    p.translate(r.topLeft());
    ui::HatchPainter{*m.blockerHatch}.paint(p, r.size());
    p.restore();
  }

  // The body's first line.
  if (!title.isEmpty() && m.size != TileSize::xs) {
    const QFont font = robotoFont(12, 600);
    const QFontMetricsF metrics(font);
    // Badges and counter take up 2 to 20 px below the top edge, so the title starts at 22.
    const QRectF line(r.left() + 6, r.top() + 22, r.width() - 12, metrics.height());
    p.setFont(font);
    p.setPen(onPrimary);
    p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(title, Qt::ElideRight, line.width()));
  }

  // The counter top right.
  if (m.counter && m.counter->count > 0) {
    const QFont font = robotoFont(11, 700);
    const QString digits = QString::number(m.counter->count);
    // Digits 6 px wide stay within the 18 px minimum; 14 px widen the pill to 22.
    const double w = std::max(18.0, QFontMetricsF(font).horizontalAdvance(digits) + 8);
    const QRectF box(r.right() - 2 - w, r.top() + 2, w, 18);
    paintPill(p, box, m.counter->fill, overWhite(m.tileColor, 20));
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(box, Qt::AlignCenter, digits);
  }

  // The corner badges top left, in a row.
  double x = r.left() + 2;
  for (const TileBadge& b : m.badges) {
    const QRectF box(x, r.top() + 2, 18, 18);
    paintPill(p, box, b.fill, b.border);
    if (b.glyph) {
      ui::paintIcon(p, box, ui::IconGlyph{b.glyph, b.key == QStringLiteral("home_visit_badge") ? ui::IconStyle::rounded
                                                                                              : ui::IconStyle::outlined},
                    10, Qt::white);
    } else {
      p.setFont(robotoFont(10, 700));
      p.setPen(Qt::white);
      p.drawText(box, Qt::AlignCenter, b.letter);
    }
    // An 18 px badge plus a 2 px gap.
    x += 20;
  }

  if (m.placeholder) {
    p.save();
    p.translate(r.right() - 4 - 14, r.top() + 4);
    QColor track = onPrimary;
    track.setAlpha(60);
    ui::ProgressRingPainter{0.25, track, onPrimary}.paint(p, QSizeF(14, 14));
    p.restore();
  }
  if (m.frame) {
    // Back to full opacity, so the highlight keeps its strength on a faded tile.
    p.setOpacity(1);
    QPainterPath frame;
    const QRectF inner = r.adjusted(1.5, 1.5, -1.5, -1.5);
    frame.addRoundedRect(inner, std::min(kTileRadius, inner.height() / 2), std::min(kTileRadius, inner.height() / 2));
    p.setPen(QPen(*m.frame, 3));
    // drawPath() also fills with the current brush, which would cover the tile.
    p.setBrush(Qt::NoBrush);
    p.drawPath(frame);
  }
  p.restore();
}

bool AppointmentTilePainter::shouldRepaint(const AppointmentTilePainter& o) const {
  const AppointmentTileModel &a = model, &b = o.model;
  if (title != o.title || a.rect != b.rect || a.background != b.background || a.frame != b.frame ||
      a.opacity != b.opacity || a.badges.size() != b.badges.size() || a.counter.has_value() != b.counter.has_value())
    return true;
  // Both lists have the same length here, so one index serves both.
  for (int i = 0; i < a.badges.size(); ++i) {
    if (a.badges[i].fill != b.badges[i].fill || a.badges[i].key != b.badges[i].key) return true;
  }
  // The counters are both present or both missing by now, so testing `a` is enough before reading
  // `b`.
  return a.counter && (a.counter->count != b.counter->count || a.counter->fill != b.counter->fill);
}

}  // namespace tolvane
