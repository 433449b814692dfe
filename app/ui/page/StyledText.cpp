/*
 * Paints a text in one style, wrapped and elided by layoutText() at paint time for the current
 * width. Size hints come from font metrics alone, so setters that affect them call
 * updateGeometry().
 */
#include "ui/page/StyledText.h"

#include "ui/text/ThemedText.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace tolvane::ui {

// A limit of 0 or less counts as one line.
StyledText::StyledText(QString text, TextStyle style, int maxLines, Qt::Alignment align, QWidget* parent)
    : QWidget(parent), text_(std::move(text)), style_(std::move(style)), maxLines_(std::max(1, maxLines)), align_(align) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void StyledText::setStyle(const TextStyle& style) {
  if (style == style_) return;
  style_ = style;
  updateGeometry();
  update();
}

void StyledText::setReservedStyle(std::optional<TextStyle> style) {
  // Needs no repaint, since painting uses style_ alone.
  reserved_ = std::move(style);
  updateGeometry();
}

QSize StyledText::sizeHint() const {
  // The width may come from the reserved style, the height from the drawn one. A text 80.2 wide
  // asks for 81 + 1 = 82.
  const QFontMetricsF fm(reserved_ ? reserved_->font() : style_.font());
  const QFontMetricsF own(style_.font());
  // One pixel of slack: the elided layout measures in whole pixels.
  return QSize(int(std::ceil(fm.horizontalAdvance(text_))) + 1, int(std::ceil(own.height())));
}

QSize StyledText::minimumSizeHint() const {
  const QFontMetricsF own(style_.font());
  // A minimum width of 0 lets a layout squeeze the text until it is elided.
  return QSize(0, int(std::ceil(own.height())));
}

void StyledText::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setFont(style_.font());
  p.setPen(style_.color);
  const TextLines lines = layoutText(text_, style_.font(), width(), maxLines_, TextOverflow::ellipsis);
  const QFontMetricsF fm(style_.font());
  const double lineHeight = fm.height();
  const double total = lineHeight * lines.lines.size();
  // Two lines of 20 in a height of 60 start at 10. Without AlignVCenter the lines start at the
  // top.
  double y = (align_ & Qt::AlignVCenter) ? (height() - total) / 2 : 0;
  for (const QString& line : lines.lines) {
    p.drawText(QRectF(0, y, width(), lineHeight), int((align_ & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter), line);
    y += lineHeight;
  }
}

}  // namespace tolvane::ui
