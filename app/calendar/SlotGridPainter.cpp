/*
 * Draws a day's slot grid from a finished model, layer by layer: hatched blocks, working blocks,
 * corner fillers, buffers, labels, meetings and, on top, the previews. Later layers cover earlier
 * ones, so the order of the loops is part of the picture. A separate path compares two models part
 * by part and returns the rectangles where they differ, so that a caller can repaint just those.
 * Both paths allow for text standing out of a low block. Hatch tiles come from one locked cache
 * shared by all painters.
 */
#include "calendar/SlotGridPainter.h"

#include "ui/text/TextLines.h"
#include "ui/painters/ShapePainters.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Theme.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QImage>
#include <QMutex>

namespace tolvane {

namespace {

constexpr double kBlockRadius = 16;

ui::TextStyle textStyle(int pixelSize, int weight, const QColor& color) {
  ui::TextStyle style;
  style.family = QStringLiteral("Roboto");
  style.pixelSize = pixelSize;
  style.weight = weight;
  style.color = color;
  return style;
}

// Centred text cut to `maxLines` lines, the last one ending in an ellipsis.
void drawCentredText(QPainter& p, const QRectF& box, const QString& text, const QFont& font, const QColor& color,
                     int maxLines) {
  if (text.isEmpty() || maxLines <= 0 || box.width() <= 0) return;
  const QFontMetricsF metrics(font);
  const double lineHeight = metrics.height();
  const int fit = std::max(1, std::min<int>(maxLines, int(box.height() / lineHeight)));
  const QStringList lines = fitTextLines(text, font, box.width(), fit).lines;
  p.setFont(font);
  p.setPen(color);
  // The lines are centred as one block, so a single line of 13 in a box of 8 starts 2.5 above the
  // box.
  double y = box.center().y() - lines.size() * lineHeight / 2;
  for (const QString& line : lines) {
    drawTextLine(p, QRectF(box.left(), y, box.width(), lineHeight), Qt::AlignCenter, line);
    y += lineHeight;
  }
}

void paintHatchedRect(QPainter& p, const QRectF& rect, const QColor& hatch) {
  QPainterPath path;
  // The radius never exceeds half the height: a block 20 high gets 10 instead of 16.
  path.addRoundedRect(rect, std::min(kBlockRadius, rect.height() / 2), std::min(kBlockRadius, rect.height() / 2));
  p.fillPath(path, cachedHatchBrush(hatch));
}

// The concave quarter circle: the square minus the circle that rounds the
// neighbour-facing corner.
QPainterPath fillerPath(const SlotGridFiller& f) {
  const QRectF& r = f.rect;
  const double radius = kWorkingCornerRadius;
  QPainterPath square;
  square.addRect(r);
  QPointF centre;
  // The circle is centred on the corner opposite the piece that stays. For topRight that is the
  // top left corner, so in a square with sides of kWorkingCornerRadius only the sliver at the
  // bottom right remains.
  switch (f.corner) {
    case SlotGridFiller::topRight: centre = QPointF(r.left(), r.top()); break;
    case SlotGridFiller::topLeft: centre = QPointF(r.right(), r.top()); break;
    case SlotGridFiller::bottomRight: centre = QPointF(r.left(), r.bottom()); break;
    case SlotGridFiller::bottomLeft: centre = QPointF(r.right(), r.bottom()); break;
  }
  QPainterPath circle;
  circle.addEllipse(centre, radius, radius);
  return square.subtracted(circle);
}

}  // namespace

QBrush cachedHatchBrush(const QColor& color) {
  // Held for lookup, tile painting and insertion alike, so two threads asking for a new colour
  // cannot change the hash at once. The brush is returned by value because a later insert may move
  // the entries.
  static QMutex guard;
  static QHash<QRgb, QBrush> cache;
  // The key includes alpha, so one hue at two opacities gets two tiles.
  const QRgb key = color.rgba();
  const QMutexLocker locked(&guard);
  auto it = cache.find(key);
  if (it != cache.end()) return *it;
  // An image, not a pixmap: the raster engine fills with the brush's image
  // either way, and an image may be painted with on any thread.
  QImage tile(8, 8, QImage::Format_ARGB32_Premultiplied);
  tile.fill(Qt::transparent);
  {
    // The inner scope ends this painter before the image is handed to a brush; an image should not
    // be shared while it is still being painted on.
    QPainter tp(&tile);
    ui::HatchPainter{color}.paint(tp, QSizeF(8, 8));
  }
  return *cache.insert(key, QBrush(tile));
}

void DaySlotGridPainter::paint(QPainter& p, const QSizeF& size) const {
  // Without a model the previews are not drawn either.
  if (!model) return;
  p.save();
  p.setClipRect(QRectF(QPointF(0, 0), size));
  p.setRenderHint(QPainter::Antialiasing);
  // A label's line can stand out of a low block by half its height.
  const auto shows = [this](const QRectF& r) { return exposed.isEmpty() || r.adjusted(-2, -16, 2, 16).intersects(exposed); };

  for (const SlotGridHatchedBlock& b : model->hatched) {
    if (!shows(b.rect)) continue;
    paintHatchedRect(p, b.rect, b.hatch);
    // Zero label lines leave the hatching alone. The text keeps 4 px free on both sides.
    if (b.labelLines > 0)
      drawCentredText(p, b.rect.adjusted(4, 0, -4, 0), b.label, textStyle(11, 500, b.text).font(), b.text, b.labelLines);
  }
  for (const SlotGridWorkingBlock& b : model->working)
    if (shows(b.rect)) p.fillPath(ui::roundedRectPath(b.rect, b.radii), b.fill);
  for (const SlotGridFiller& f : model->fillers)
    if (shows(f.rect)) p.fillPath(fillerPath(f), f.fill);

  for (const SlotGridBufferBlock& b : model->buffers) {
    if (!shows(b.rect)) continue;
    paintHatchedRect(p, b.rect, b.hatch);
    if (b.labelLines > 0)
      drawCentredText(p, b.rect.adjusted(4, 0, -4, 0), b.label, textStyle(11, 500, b.text).font(), b.text, b.labelLines);
  }
  for (const SlotGridLabel& l : model->labels) {
    if (!shows(l.rect)) continue;
    QFont font = textStyle(10, 600, l.color).font();
    const QFontMetricsF metrics(font);
    const double needed = metrics.horizontalAdvance(l.text);
    // Text too wide for its rectangle gets a font scaled by the ratio, but no smaller than 6 px:
    // 100 of text in a width of 80 gives int(10 * 80 / 100) = 8. What is still too wide at 6 px is
    // left to the two-line limit and the ellipsis.
    if (needed > l.rect.width() && needed > 0)
      font.setPixelSize(std::max(6, int(font.pixelSize() * l.rect.width() / needed)));
    drawCentredText(p, l.rect, l.text, font, l.color, 2);
  }
  for (const SlotGridMeeting& m : model->meetings) {
    if (!shows(m.rect)) continue;
    QPainterPath path;
    path.addRoundedRect(m.rect, kBlockRadius, kBlockRadius);
    p.fillPath(path, m.fill);
    QColor light = onPrimary;
    light.setAlpha(40);
    p.fillPath(path, cachedHatchBrush(light));
    drawCentredText(p, m.rect.adjusted(4, 0, -4, 0), m.title, textStyle(11, 600, onPrimary).font(), onPrimary, 4);
  }

  // Previews are drawn whatever `exposed` holds; only the clip limits them.
  for (const SlotGridPreview& v : previews) {
    QPainterPath path;
    // Half of the 1.5 px pen falls outside the path it strokes, so an inset of 0.75 keeps the
    // whole border within the rectangle.
    path.addRoundedRect(v.rect.adjusted(0.75, 0.75, -0.75, -0.75), kBlockRadius, kBlockRadius);
    p.fillPath(path, v.fill);
    p.setPen(QPen(v.border, 1.5));
    p.drawPath(path);
    const QRectF inner = v.rect.adjusted(4, 0, -4, 0);
    // A drop shows a glyph at most; its label is not drawn.
    if (v.kind == SlotGridPreview::Kind::drop) {
      if (v.glyph) ui::paintIcon(p, v.rect, ui::IconGlyph{v.glyph}, 18, v.text);
      continue;
    }
    if (v.glyph) {
      const QFont font = textStyle(11, 600, v.text).font();
      const double lineHeight = QFontMetricsF(font).height();
      // The glyph takes 18 px and the text gets the lines that fit below it, at least one. With 60
      // px of height, lines of 13 and maxLines 2, int(42 / 13) = 3 is cut to 2. Both are then
      // centred together, so `top` lies (18 + 26) / 2 = 22 above the middle.
      const int lines = std::clamp(int((inner.height() - 18) / lineHeight), 1, std::max(1, v.maxLines));
      const double top = inner.center().y() - (18 + lineHeight * lines) / 2;
      QColor plus = v.border;
      plus.setAlpha(200);
      ui::paintIcon(p, QRectF(inner.left(), top, inner.width(), 18), ui::IconGlyph{v.glyph}, 18, plus);
      drawCentredText(p, QRectF(inner.left(), top + 18, inner.width(), lineHeight * lines), v.label, font, v.text, lines);
    } else {
      drawCentredText(p, inner, v.label, textStyle(11, v.kind == SlotGridPreview::Kind::hover ? 500 : 600, v.text).font(),
                      v.text, v.maxLines);
    }
  }
  p.restore();
}

bool DaySlotGridPainter::shouldRepaint(const DaySlotGridPainter& previous) const {
  // Models are compared by pointer, so a newly built one counts as a change even if its content is
  // equal. slotGridChangedAreas is the comparison by content.
  if (model != previous.model || onPrimary != previous.onPrimary) return true;
  if (previews.size() != previous.previews.size()) return true;
  for (int i = 0; i < previews.size(); ++i) {
    const SlotGridPreview &a = previews[i], &b = previous.previews[i];
    if (a.kind != b.kind || a.rect != b.rect || a.fill != b.fill || a.label != b.label) return true;
  }
  return false;
}

namespace {

// Hatched absences and breaks, and the buffers around appointments.
template <typename Block>
bool sameHatchedPart(const Block& a, const Block& b) {
  // Serves both block types because their members have the same names. It covers what paint reads
  // from them; a newly painted member has to be added here, or its changes go unreported.
  return a.rect == b.rect && a.label == b.label && a.labelLines == b.labelLines && a.hatch == b.hatch &&
         a.text == b.text;
}
bool samePart(const SlotGridHatchedBlock& a, const SlotGridHatchedBlock& b) { return sameHatchedPart(a, b); }
bool samePart(const SlotGridBufferBlock& a, const SlotGridBufferBlock& b) { return sameHatchedPart(a, b); }
bool samePart(const SlotGridWorkingBlock& a, const SlotGridWorkingBlock& b) {
  return a.rect == b.rect && a.radii == b.radii && a.fill == b.fill;
}
bool samePart(const SlotGridFiller& a, const SlotGridFiller& b) {
  return a.rect == b.rect && a.corner == b.corner && a.fill == b.fill;
}
bool samePart(const SlotGridLabel& a, const SlotGridLabel& b) {
  return a.rect == b.rect && a.text == b.text && a.color == b.color;
}
bool samePart(const SlotGridMeeting& a, const SlotGridMeeting& b) {
  return a.rect == b.rect && a.title == b.title && a.fill == b.fill;
}

// The parts between the common start and the common end of two lists.
template <typename T>
void addChangedParts(const QList<T>& a, const QList<T>& b, QList<QRectF>& out) {
  // For [A, B, C] against [A, X, B, C] the head is 1 and the tail 2, so only X is reported.
  // Without the tail, one inserted part would mark everything behind it as changed.
  qsizetype head = 0;
  while (head < a.size() && head < b.size() && samePart(a[head], b[head])) ++head;
  qsizetype tail = 0;
  // The tail stops short of the head so that no element is matched twice: for [A, A] against [A]
  // the head is 1, the tail stays 0 and the second A is reported.
  while (tail < a.size() - head && tail < b.size() - head &&
         samePart(a[a.size() - 1 - tail], b[b.size() - 1 - tail]))
    ++tail;
  for (qsizetype i = head; i < a.size() - tail; ++i) out.append(a[i].rect);
  for (qsizetype i = head; i < b.size() - tail; ++i) out.append(b[i].rect);
}

}  // namespace

// Equal models give an empty list. A moved part contributes its old and its new rectangle, as one
// has to be erased and the other drawn. The painter's onPrimary is not part of a model, so a
// change of it does not show up here.
QList<QRectF> slotGridChangedAreas(const DaySlotGridModel& before, const DaySlotGridModel& after) {
  QList<QRectF> out;
  addChangedParts(before.hatched, after.hatched, out);
  addChangedParts(before.working, after.working, out);
  addChangedParts(before.fillers, after.fillers, out);
  addChangedParts(before.buffers, after.buffers, out);
  addChangedParts(before.labels, after.labels, out);
  addChangedParts(before.meetings, after.meetings, out);
  // A label's line can stand out of a low block by half its height.
  for (QRectF& r : out) r.adjust(-3, -16, 3, 16);
  return out;
}

}  // namespace tolvane
