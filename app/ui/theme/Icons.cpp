/*
 * Turns icon code points into text drawn in one of the theme's two icon fonts. The widget stores
 * only glyph, size and optional colour; each paint resolves font family and fallback colour again
 * and hands them to the same painting function other painters can call. Nothing is cached here, so
 * a repaint picks up the current theme.
 */
#include "ui/theme/Icons.h"

#include "ui/text/TextLine.h"
#include "ui/theme/Theme.h"

#include <QPainter>

namespace tolvane::ui {

QList<IconGlyph> allIconGlyphs() {
  using namespace icons;
  return {close,     check,    arrowForward,  arrowBack,     moreHoriz,    deleteIcon, save,
          info,      infoOutline, warningRounded, warning,   block,        download,   mail,
          print,     share,    expandLess,    arrowUpward,   arrowDownward, chevronRight, cake,
          muteHint,  chevronLeft, lock,     copy,          call,          chat,         map, copyRounded, chatRounded, externalMail, callRounded, pen, attachFile};
}

QString iconFontFamily(IconStyle style) {
  const FontFamilies& f = currentAppTheme().fonts;
  return style == IconStyle::rounded ? f.iconsRounded : f.iconsOutlined;
}

QFont iconFont(IconStyle style, int pixelSize) {
  QFont f(iconFontFamily(style));
  f.setPixelSize(pixelSize);
  // Without merging, a code point the icon font lacks is not drawn from some other font.
  f.setStyleStrategy(QFont::NoFontMerging);
  return f;
}

QString iconText(IconGlyph glyph) {
  const char32_t cp = glyph.codePoint;
  return QString::fromUcs4(&cp, 1);
}

void paintIcon(QPainter& p, const QRectF& box, IconGlyph glyph, int pixelSize, const QColor& color) {
  // Save and restore keep the icon's font and pen from leaking into the caller's later drawing.
  p.save();
  p.setFont(iconFont(glyph.style, pixelSize));
  p.setPen(color);
  drawTextLine(p, box, Qt::AlignCenter, iconText(glyph));
  p.restore();
}

AppIcon::AppIcon(IconGlyph glyph, int size, std::optional<QColor> color, QWidget* parent)
    : QWidget(parent), glyph_(glyph), size_(size), color_(color) {
  // One number is both the widget's side and the glyph's pixel size: 20 gives a 20 by 20 box.
  setFixedSize(size, size);
  setAttribute(Qt::WA_TranslucentBackground);
}

AppIcon* AppIcon::cake(QWidget* parent, std::optional<QColor> color) {
  return new AppIcon(icons::cake, 16, color, parent);
}
AppIcon* AppIcon::chevron(QWidget* parent, std::optional<QColor> color) {
  return new AppIcon(icons::chevronRight, 20, color, parent);
}

void AppIcon::setGlyph(IconGlyph glyph) {
  glyph_ = glyph;
  update();
}
void AppIcon::setColor(std::optional<QColor> color) {
  // An empty value returns the icon to the fallback colour.
  color_ = color;
  update();
}

QColor AppIcon::effectiveColor() const { return color_.value_or(onPrimaryColor(this)); }

void AppIcon::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing);
  paintIcon(p, rect(), glyph_, size_, effectiveColor());
}

}  // namespace tolvane::ui
