/*
 * Draws and lays out the cards, chips, notice rows and small previews of the screens. Style
 * decisions sit in free functions: appCardLook and pillLook turn parameters and a context widget
 * into colours, radii and paddings, and the widgets ask for that look when they measure and paint.
 * Header texts, icons and tiles, by contrast, get their colours once in the constructors. The
 * larger widgets are composed from the smaller: a notice row holds an icon tile and pills, a
 * notice list sorts and separates rows, and the metric and navigation cards wrap an AppCard.
 * Widgets passed in are adopted by the Qt layouts they are added to, and taps run on mouse release
 * through handlers kept in the parameters.
 */
#include "ui/cards/Cards.h"

#include "ui/components/AppTooltip.h"
#include "ui/text/TextLines.h"
#include "ui/text/ThemedText.h"
#include "ui/theme/Colours.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tolvane::ui {

namespace {
// Opaque base of a glass card that has no colour of its own, used when there is no blur or when an
// alpha is given.
const QColor kFrostTeal{0x07, 0x7A, 0x6F};
// Compared with a chip's colour in pillLook to pick the weaker lightening of its border.
const QColor kErrorRed{0xC3, 0x4A, 0x36};
}  // namespace

// Resolves the parameters in a fixed order: surface, corners, background, alpha, header colour. An
// own colour beats glass at each step. The context widget supplies the theme colours and tells
// whether the card stands in a paper form.
AppCardLook appCardLook(const AppCardParams& p, const QWidget* ctx) {
  AppCardLook look;
  if (p.color) {
    look.surface = isLightColor(*p.color) ? Surface::light : Surface::dark;
  } else {
    look.surface = p.glass ? Surface::dark : Surface::light;
  }
  // Inside a paper form a card without its own colour becomes flat: AppCard then builds no header,
  // paints nothing and takes no tap. An own colour keeps the card visible even there.
  look.flat = !p.color && isInPaperForm(ctx);
  // Nested cards (level 2 and up) get the smaller radius. The end flag affects the right corners
  // alone, so roundTop and roundBottom without roundEnd give 32, 0, 32, 0 for top left, top right,
  // bottom left, bottom right at level 1.
  const double r = p.radius.value_or(p.level >= 2 ? 16 : 32);
  look.corners.topLeft = p.roundTop ? r : 0;
  look.corners.topRight = p.roundTop && p.roundEnd ? r : 0;
  look.corners.bottomLeft = p.roundBottom ? r : 0;
  look.corners.bottomRight = p.roundBottom && p.roundEnd ? r : 0;

  // The untouched glass card: its background below is already translucent (alpha 38 or 26), so the
  // general blur alpha of 215 must not be applied to it, as that would turn the faint tint into a
  // nearly solid black or white.
  const bool frostedDefault = p.glass && !p.color && !p.alpha;
  QColor bg;
  if (p.color) {
    bg = *p.color;
  } else if (!p.glass) {
    bg = primaryContainerOf(ctx);
  } else if (!p.blur || p.alpha) {
    bg = kFrostTeal;
  } else {
    bg = p.level >= 2 ? QColor(0, 0, 0, 38) : QColor(255, 255, 255, 26);
  }
  // An alpha takes effect only together with blur; without blur the background keeps the alpha it
  // was chosen with. The clamp keeps setAlpha within its valid range, so 300 becomes 255 and -5
  // becomes 0.
  if (p.blur) {
    if (p.alpha) {
      bg.setAlpha(std::clamp(*p.alpha, 0, 255));
    } else if (!frostedDefault) {
      bg.setAlpha(215);
    }
    look.blurSigma = frostedDefault ? 12 : p.blurSigma;
  }
  look.background = bg;
  // The header must be readable on the background: dark ink on an own colour with a luminance
  // above 0.5, on-primary otherwise. This test is separate from isLightColor, which picks the
  // surface above, so a change to one threshold does not move the other.
  if (p.color) {
    look.headerColor = relativeLuminance(*p.color) > 0.5 ? onPrimaryContainerOf(ctx) : onPrimaryColor(ctx);
  } else {
    look.headerColor = p.glass ? onPrimaryColor(ctx) : onPrimaryContainerOf(ctx);
  }
  look.outlineColor = p.outlineColor.value_or(onPrimaryTint(ctx));
  // A missing count and a count of zero or less both hide the badge.
  look.showBadge = p.badgeCount && *p.badgeCount > 0;
  return look;
}

// Imitates a blurred shadow with six stacked rounded rectangles, from the largest to the smallest,
// each with a sixth of the colour's alpha. With blur 12 they reach 6, 5, 4, 3, 2 and 1 beyond the
// box, so the outer rim is covered once and the middle six times. An alpha of 0.3 gives 0.05 per
// layer, which adds up to about 0.26 in the middle. The painter's state is restored at the end.
void paintSoftShadow(QPainter& p, const QRectF& box, double radius, const QColor& color, double offsetY, double blur) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  const int layers = 6;
  for (int i = layers; i >= 1; --i) {
    const double grow = blur / 2 * i / layers;
    QColor c = color;
    c.setAlphaF(color.alphaF() / layers);
    p.setBrush(c);
    // The radius grows with the rectangle, which keeps the corners of the layers concentric.
    p.drawRoundedRect(box.translated(0, offsetY).adjusted(-grow, -grow, grow, grow), radius + grow, radius + grow);
  }
  p.restore();
}

// The frame needs its object name before this call, because the rules select by #name; that also
// keeps the border off nested widgets. The text colour is written into the style sheet as a fixed
// value, so a later theme change needs another call.
void styleAsWhiteCard(QWidget* frame) {
  const QString id = frame->objectName();
  Q_ASSERT(!id.isEmpty());
  frame->setStyleSheet(QStringLiteral("#%1 { background: white; border: 1px solid #D8E2E0; border-radius: 12px; }"
                                      " #%1 QLabel, #%1 QCheckBox { color: %2; }")
                           .arg(id, onPrimaryContainerOf(frame).name()));
  new SurfaceCard(frame, Surface::light);
}

// Walks the outline clockwise from the end of the top left corner. arcTo takes the box of the
// whole ellipse, hence twice the radius, and counts angles counter-clockwise, hence the sweep of
// -90. For a 100 × 50 box at the origin with a top right radius of 16, the line ends at (84, 0)
// and the arc in the square at (68, 0) of edge 32 ends at (100, 16). A radius of 0 skips the arc,
// and the two lines meet in a sharp corner.
QPainterPath roundedPath(const QRectF& r, const CardCornerRadii& c) {
  QPainterPath path;
  path.moveTo(r.left() + c.topLeft, r.top());
  path.lineTo(r.right() - c.topRight, r.top());
  if (c.topRight > 0) path.arcTo(r.right() - 2 * c.topRight, r.top(), 2 * c.topRight, 2 * c.topRight, 90, -90);
  path.lineTo(r.right(), r.bottom() - c.bottomRight);
  if (c.bottomRight > 0)
    path.arcTo(r.right() - 2 * c.bottomRight, r.bottom() - 2 * c.bottomRight, 2 * c.bottomRight, 2 * c.bottomRight, 0,
               -90);
  path.lineTo(r.left() + c.bottomLeft, r.bottom());
  if (c.bottomLeft > 0)
    path.arcTo(r.left(), r.bottom() - 2 * c.bottomLeft, 2 * c.bottomLeft, 2 * c.bottomLeft, 270, -90);
  path.lineTo(r.left(), r.top() + c.topLeft);
  if (c.topLeft > 0) path.arcTo(r.left(), r.top(), 2 * c.topLeft, 2 * c.topLeft, 180, -90);
  path.closeSubpath();
  return path;
}

namespace {
// A pill-shaped count after a card title: at least 20 × 20, padding 6.
class CardBadge : public QWidget {
 public:
  // Text, font and size are settled here, so another count needs a new badge. A text 21 wide gives
  // 33 × 20; one 7 wide would give 19 and is raised to 20, which the corner radius of 10 turns
  // into a circle.
  CardBadge(int count, QColor color, QWidget* parent) : QWidget(parent), text_(QString::number(count)), color_(color) {
    TextStyle s = themeOf(parent).text.bodySmall;
    s.weight = 700;
    font_ = s.font();
    setFixedSize(std::max(20, QFontMetrics(font_).horizontalAdvance(text_) + 12), 20);
  }
  QString text() const { return text_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color_);
    p.drawRoundedRect(rect(), 10, 10);
    p.setFont(font_);
    p.setPen(Qt::white);
    p.drawText(rect(), Qt::AlignCenter, text_);
  }

 private:
  QString text_;
  QColor color_;
  QFont font_;
};
}  // namespace

// Builds the optional header and puts the child below it. The look is resolved against the parent
// once, so the header keeps these colours, while paintEvent asks for the look anew. Adding the
// child and the trailing widget to the layouts makes the card their owner.
AppCard::AppCard(AppCardParams params, QWidget* child, QWidget* trailing, QWidget* parent)
    : QWidget(parent), params_(std::move(params)), child_(child) {
  setAttribute(Qt::WA_TranslucentBackground);
  const AppCardLook lk = appCardLook(params_, parent);
  surfaceScope_ = new SurfaceCard(this, lk.surface);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(params_.padding);
  layout->setSpacing(0);
  if (params_.title && !lk.flat) {
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 16, 16, 0);
    row->setSpacing(0);
    auto* titleRow = new QHBoxLayout();
    titleRow->setSpacing(0);
    if (params_.titleIcon) {
      titleRow->addWidget(new AppIcon(*params_.titleIcon, 22, lk.headerColor, header));
      titleRow->addSpacing(8);
    }
    TextOptions to;
    to.color = lk.headerColor;
    to.fontWeight = 500;
    to.maxLines = 2;
    titleRow->addWidget(new SubtitleText(*params_.title, to, header), 0);
    if (lk.showBadge) {
      titleRow->addSpacing(8);
      badge_ = new CardBadge(*params_.badgeCount, params_.badgeColor.value_or(errorColor(parent)), header);
      titleRow->addWidget(badge_, 0, Qt::AlignVCenter);
    }
    // Takes up the spare width, so that title and badge stay together at the start edge.
    titleRow->addStretch(1);
    auto* titleBlock = new QVBoxLayout();
    titleBlock->setSpacing(0);
    titleBlock->addLayout(titleRow);
    if (params_.subtitle) {
      titleBlock->addSpacing(2);
      TextOptions so;
      // Dark ink is used for the subtitle as it is; any other header colour is weakened to 90 % of
      // its own alpha, so an already translucent colour is scaled rather than made stronger.
      const bool inkHeader = lk.headerColor == onPrimaryContainerOf(parent);
      so.color = inkHeader ? lk.headerColor : withOpacity(lk.headerColor, 0.9 * lk.headerColor.alphaF());
      titleBlock->addWidget(new AppText(*params_.subtitle, so, header));
    }
    // The title block takes the stretch, which pushes the trailing widget to the end edge.
    row->addLayout(titleBlock, 1);
    if (trailing) {
      row->addSpacing(8);
      row->addWidget(trailing, 0, Qt::AlignVCenter);
    }
    layout->addWidget(header);
  }
  if (child_) layout->addWidget(child_);
  if (params_.onTap && !lk.flat) setCursor(Qt::PointingHandCursor);
}

// A flat card leaves its area to whatever lies behind it.
void AppCard::paintEvent(QPaintEvent*) {
  const AppCardLook lk = look();
  if (lk.flat) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Half a pixel inwards puts the centre of the 1 wide outline on pixel centres: the line stays
  // sharp and is not cut off at the widget's edge.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const QPainterPath path = roundedPath(box, lk.corners);
  p.fillPath(path, lk.background);
  if (params_.outlined) {
    p.setPen(QPen(lk.outlineColor, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
  }
}

// Qt sends the release to the widget that took the press even when the pointer has left it, so the
// position test lets a user cancel a tap by dragging out. Whatever is not a tap goes to the base
// handler, which ignores the event and so passes it to the parent.
void AppCard::mouseReleaseEvent(QMouseEvent* e) {
  if (params_.onTap && !look().flat && rect().contains(e->position().toPoint()) && e->button() == Qt::LeftButton) {
    params_.onTap();
    return;
  }
  QWidget::mouseReleaseEvent(e);
}

// Unchanged colours return early, so callers may set them repeatedly without causing repaints.
void IconTile::setColours(const QColor& background, const QColor& foreground) {
  if (background == background_ && foreground == foreground_) return;
  background_ = background;
  foreground_ = foreground;
  update();
}

// The size step fixes edge, radius, letter and icon size together; the tile is a fixed square that
// layouts cannot stretch.
IconTile::IconTile(std::optional<IconGlyph> icon, std::optional<QString> text, QColor background, QColor foreground,
                   IconTileSize size, std::optional<QColor> border, QWidget* parent)
    : QWidget(parent),
      icon_(icon),
      text_(std::move(text)),
      background_(background),
      foreground_(foreground),
      metrics_(iconTileMetrics(size)),
      border_(border) {
  setFixedSize(metrics_.edge, metrics_.edge);
  setAttribute(Qt::WA_TranslucentBackground);
}

// A text takes precedence: when both are given, the icon is not drawn.
void IconTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(border_ ? QPen(*border_, 1) : Qt::NoPen);
  p.setBrush(background_);
  p.drawRoundedRect(box, metrics_.radius, metrics_.radius);
  if (text_) {
    TextStyle s = themeOf(this).text.titleSmall;
    s.pixelSize = metrics_.letter;
    s.weight = 600;
    // Letter spacing would add width after the letter and shift it off centre.
    s.letterSpacing = 0;
    p.setFont(s.font());
    p.setPen(foreground_);
    p.drawText(rect(), Qt::AlignCenter, *text_);
  } else if (icon_) {
    paintIcon(p, rect(), *icon_, metrics_.icon, foreground_);
  }
}

namespace {
// A chip's fill darkened, where needed, until its white label stands out
// from it as text must (4.5 : 1): the lighter teal and green chips of the
// invoice lists fell short of it.
QColor fillUnderWhiteText(QColor fill) {
  // Darkens in steps of 4 % black and stops at the first step that reaches the contrast, so a fill
  // that already does is returned unchanged. The bound of 30 steps ends the loop in any case.
  for (int step = 0; step < 30 && contrastRatio(QColor(Qt::white), fill) < 4.5; ++step) fill = mixWithBlack(fill, 0.04);
  return fill;
}
}  // namespace

// Two separate styles: a chip returns early with its own padding and no fixed height, a button
// goes on with a height of 32. The enabled flag matters for buttons alone.
PillLook pillLook(const PillParams& p, const QWidget* ctx, bool enabled) {
  PillLook look;
  if (!p.isButton) {
    look.fill = p.outlined ? QColor(Qt::transparent) : fillUnderWhiteText(p.chipColor);
    look.foreground = p.outlined ? p.chipColor : QColor(Qt::white);
    if (p.outlined || p.plainBorder) {
      look.border = p.chipColor;
    } else {
      // Mixed from the chip's own colour, not from the darkened fill. The comparison by rgb()
      // leaves the alpha out.
      look.border = mixWithWhite(p.chipColor, p.chipColor.rgb() == kErrorRed.rgb() ? 0.30 : 0.35);
    }
    look.padding = QMargins(8, 4, 8, 4);
    look.iconSize = 14;
    // A chip that may wrap or cut its label can become narrower than the label; this picks the
    // size policy in the constructor and the minimum in minimumSizeHint.
    look.mayShrink = p.maxLines > 1 || p.ellipsis;
    return look;
  }
  // Without its own colour, a button on a dark surface has no fill and is held together by the
  // translucent white border set below.
  QColor bg = p.buttonColor ? *p.buttonColor : (p.onDarkSurface ? QColor(Qt::transparent) : primaryColor(ctx));
  QColor fg = onPrimaryColor(ctx);
  // Alpha is scaled, not set: an opaque fill goes to 0.5 and the label to 0.8, while a translucent
  // fill keeps its proportion.
  if (!enabled) {
    if (bg.alpha() > 0) bg.setAlphaF(bg.alphaF() * 0.5);
    fg.setAlphaF(fg.alphaF() * 0.8);
  }
  look.fill = bg;
  look.foreground = fg;
  if (p.onDarkSurface && !p.buttonColor) look.border = QColor(255, 255, 255, 128);
  look.height = 32;
  look.padding = p.iconOnly ? QMargins() : QMargins(13, 0, 13, 0);
  look.iconSize = p.iconOnly ? 18 : 16;
  return look;
}

// A button without a handler is disabled from the start. The label is painted and not a child
// widget, so it is given as the accessible name as well, and an icon-only button also shows it as
// its tooltip.
Pill::Pill(PillParams params, QWidget* parent) : QWidget(parent), params_(std::move(params)) {
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_Hover);
  if (params_.isButton) {
    setCursor(Qt::PointingHandCursor);
    setEnabled(bool(params_.onPressed));
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(params_.label);
  }
  if (params_.isButton && params_.iconOnly) {
    TooltipOptions o;
    AppTooltip::attach(this, params_.label, o);
  } else if (!params_.isButton && params_.tooltip) {
    TooltipOptions o;
    if (!params_.outlined) o.background = params_.chipColor;
    AppTooltip::attach(this, *params_.tooltip, o);
  }
  const PillLook lk = look();
  if (wraps()) {
    // Its height follows its width; a fixed vertical policy would cap it at
    // the one line of the size hint in a layout.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  } else if (lk.mayShrink) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  } else {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }
}

// The font is kept with the style it was made from and rebuilt when the theme yields a different
// style. Replacing the whole KeptFont also discards the label width measured with the old font.
QFont Pill::labelFont() const {
  const Theme& t = themeOf(this);
  TextStyle s;
  if (params_.isButton) {
    s = t.text.bodySmall;
    s.pixelSize = 12;
    s.weight = 500;
  } else {
    s = t.text.bodyMedium.withWeight(600);
  }
  if (!font_ || !(font_->style == s)) font_ = KeptFont{s, s.font()};
  return font_->font;
}

// labelFont must run first, since it fills font_. A negative advance means not yet measured. The
// kept width depends on the font alone, so code that changes the label has to discard it too.
int Pill::labelAdvance() const {
  const QFont font = labelFont();
  if (font_->advance < 0) font_->advance = QFontMetrics(font).horizontalAdvance(params_.label);
  return font_->advance;
}

// Width for the label on one line. A button with an icon and a label 50 wide needs 13 + 13 + 50 +
// 16 + 5 = 97, a chip 8 + 8 + 50 + 14 + 4 = 84. The 2 added at the end leave the label slightly
// more than its measured width, so it is not cut at the hinted size.
QSize Pill::sizeHint() const {
  const PillLook lk = look();
  if (params_.isButton && params_.iconOnly) return {32, 32};
  const QFontMetrics fm(labelFont());
  int w = lk.padding.left() + lk.padding.right() + labelAdvance();
  if (params_.icon) w += lk.iconSize + (params_.isButton ? 5 : 4);
  const int h = lk.height > 0 ? lk.height : fm.height() + lk.padding.top() + lk.padding.bottom();
  return {w + 2, h};
}

// A shrinkable chip keeps 24 beside its padding, 40 in all, and labelLines then wraps or cuts the
// label.
QSize Pill::minimumSizeHint() const {
  if (look().mayShrink) return {look().padding.left() + look().padding.right() + 24, sizeHint().height()};
  return sizeHint();
}

bool Pill::hasHeightForWidth() const { return wraps(); }

// The first line counts with the font's height, each further one with the line spacing, the same
// sum paintEvent uses for its text block. Both take their lines from labelLines, so height and
// drawing agree.
int Pill::heightForWidth(int width) const {
  if (!wraps()) return sizeHint().height();
  const PillLook lk = look();
  const QFontMetrics fm(labelFont());
  const int lines = std::max<int>(1, int(labelLines(width).size()));
  return fm.height() + (lines - 1) * fm.lineSpacing() + lk.padding.top() + lk.padding.bottom();
}

// Icon plus the gap to the label. sizeHint adds the same sum by itself, so both have to change
// together.
int Pill::iconSpace() const { return params_.icon ? look().iconSize + (params_.isButton ? 5 : 4) : 0; }

// The label as drawn at the given width. An empty wrapping label still yields one empty line, and
// the width handed to the fitting is at least 1 even when padding and icon use up the chip.
// Without wrapping, a label that does not fit is cut with an ellipsis even where the ellipsis
// option is off.
QStringList Pill::labelLines(int width) const {
  const PillLook lk = look();
  const int avail = width - lk.padding.left() - lk.padding.right() - iconSpace();
  const QFont font = labelFont();
  if (wraps()) {
    if (params_.label.isEmpty()) return {QString()};
    return fitTextLines(params_.label, font, std::max(1, avail), params_.maxLines).lines;
  }
  const QFontMetrics fm(font);
  const bool tooLong = avail < labelAdvance();
  return {params_.ellipsis || tooLong ? fm.elidedText(params_.label, Qt::ElideRight, avail) : params_.label};
}

// Draws fill and border, then the hover or focus tint, then icon and label as one centred group.
void Pill::paintEvent(QPaintEvent*) {
  const PillLook lk = look();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  // Half the height as radius makes the ends full semicircles at any size.
  const qreal r = box.height() / 2;
  p.setPen(lk.border ? QPen(*lk.border, 1) : Qt::NoPen);
  p.setBrush(lk.fill);
  p.drawRoundedRect(box, r, r);
  if (params_.isButton && (hovered_ || hasFocus()) && isEnabled()) {
    p.setPen(Qt::NoPen);
    // Focus wins over hover, so a focused button looks the same with and without the pointer on
    // it.
    p.setBrush(withOpacity(lk.foreground, hasFocus() ? 0.10 : 0.08));
    p.drawRoundedRect(box, r, r);
  }
  const QRect content = rect().marginsRemoved(lk.padding);
  if (params_.isButton && params_.iconOnly) {
    if (params_.icon) paintIcon(p, rect(), *params_.icon, lk.iconSize, lk.foreground);
    return;
  }
  const QFont font = labelFont();
  const QFontMetrics fm(font);
  const QStringList lines = labelLines(width());
  int x = content.left();
  // On one line this is the uncut width: a label that gets an ellipsis fills the content, and the
  // group then starts at the left padding. Wrapped text is centred by its widest line instead.
  int textW = labelAdvance();
  if (wraps()) {
    textW = 0;
    for (const QString& line : lines) textW = std::max(textW, fm.horizontalAdvance(line));
  }
  const int total = textW + iconSpace();
  // With a content width of 84 and a group of 60, the group moves 12 to the right.
  if (total < content.width()) x += (content.width() - total) / 2;
  if (params_.icon) {
    paintIcon(p, QRectF(x, content.top(), lk.iconSize, content.height()), *params_.icon, lk.iconSize, lk.foreground);
  }
  x += iconSpace();
  p.setFont(font);
  p.setPen(lk.foreground);
  // QRect::right() is left + width - 1, so the 1 restores the true edge: content from 8 with width
  // 84 has right() 91 and leaves 84 for x = 8.
  const int avail = content.right() + 1 - x;
  if (lines.size() <= 1) {
    p.drawText(QRect(x, content.top(), avail, content.height()), Qt::AlignLeft | Qt::AlignVCenter, lines.value(0));
    return;
  }
  // The lines as one block in the middle of the chip.
  const int block = fm.height() + int(lines.size() - 1) * fm.lineSpacing();
  int y = content.top() + (content.height() - block) / 2;
  for (const QString& line : lines) {
    p.drawText(QRect(x, y, avail, fm.height()), Qt::AlignLeft | Qt::AlignVCenter, line);
    y += fm.lineSpacing();
  }
}

// Returning after the handler leaves the event accepted, so a notice row around the button does
// not run its own tap as well. A release on a plain chip goes on to the parent, so a tappable row
// reacts to it.
void Pill::mouseReleaseEvent(QMouseEvent* e) {
  if (params_.isButton && params_.onPressed && isEnabled() && e->button() == Qt::LeftButton &&
      rect().contains(e->position().toPoint())) {
    params_.onPressed();
    return;
  }
  QWidget::mouseReleaseEvent(e);
}

void Pill::enterEvent(QEnterEvent*) {
  hovered_ = true;
  update();
}
void Pill::leaveEvent(QEvent*) {
  hovered_ = false;
  update();
}

// The chip belongs to the parent when one is given, else to the caller until a layout adopts it.
Pill* makeStatusChip(const QString& label, const QColor& color, std::optional<IconGlyph> icon, bool outlined,
                     bool plainBorder, std::optional<QString> tooltip, int maxLines, QWidget* parent) {
  PillParams p;
  p.label = label;
  p.chipColor = color;
  p.icon = icon;
  p.outlined = outlined;
  p.plainBorder = plainBorder;
  p.tooltip = std::move(tooltip);
  p.maxLines = maxLines;
  return new Pill(std::move(p), parent);
}

// An explicit flag decides, also when it is false; without one the success green counts as
// resolved, whatever its alpha.
bool noticeRowResolved(const NoticeRowParams& row) {
  if (row.resolved) return *row.resolved;
  return row.color.rgb() == kSuccessGreen.rgb();
}

// Tile, texts and action pills from left to right, with the texts taking the spare width. The
// colours are read from the parent here and stay as they are.
NoticeRow::NoticeRow(NoticeRowParams params, QWidget* parent) : QWidget(parent), params_(std::move(params)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 11, 0, 11);
  row->setSpacing(0);
  const QColor text = params_.inverted ? onPrimaryColor(parent) : onPrimaryContainerOf(parent);
  // On a dark surface the tile is filled with the row's colour, so its icon needs a contrast by
  // luminance; on a light one the tile is white and the icon carries the colour.
  if (params_.inverted) {
    const QColor iconColor = relativeLuminance(params_.color) > 0.5 ? primaryColor(parent) : onPrimaryColor(parent);
    row->addWidget(new IconTile(params_.icon, std::nullopt, params_.color, iconColor, IconTileSize::s, std::nullopt, this));
  } else {
    row->addWidget(new IconTile(params_.icon, std::nullopt, Qt::white, params_.color, IconTileSize::s, std::nullopt, this));
  }
  row->addSpacing(12);
  auto* texts = new QVBoxLayout();
  texts->setSpacing(0);
  TextOptions to;
  to.color = text;
  to.fontWeight = params_.bold ? 700 : 500;
  auto* title = new AppText(params_.title, to, this);
  texts->addWidget(title);
  if (params_.subtitle && !params_.subtitle->isEmpty()) {
    texts->addSpacing(2);
    TextOptions so;
    so.color = withOpacity(text, params_.inverted ? 0.85 : 0.75);
    texts->addWidget(new SmallText(*params_.subtitle, so, this));
  }
  row->addLayout(texts, 1);
  for (int i = 0; i < params_.actions.size(); ++i) {
    const NoticeAction& a = params_.actions[i];
    row->addSpacing(i == 0 ? 8 : 4);
    PillParams pp;
    pp.isButton = true;
    pp.label = a.label;
    pp.icon = a.icon;
    pp.onPressed = a.onPressed;
    pp.buttonColor = a.color;
    pp.onDarkSurface = params_.inverted;
    // The first action shows its label, the following ones just their icon, with the label as
    // tooltip. Three actions thus give one wide pill and two square ones, with gaps of 8, 4 and 4
    // before them.
    pp.iconOnly = i > 0;
    auto* pill = new Pill(std::move(pp), this);
    pills_ << pill;
    row->addWidget(pill, 0, Qt::AlignVCenter);
  }
  if (params_.onTap) setCursor(Qt::PointingHandCursor);
}

void NoticeRow::mouseReleaseEvent(QMouseEvent* e) {
  if (params_.onTap && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) {
    params_.onTap();
    return;
  }
  QWidget::mouseReleaseEvent(e);
}

// Returns indices, open entries first and resolved ones last, each group in its given order. For
// resolved, open, resolved, open the result is 1, 3, 0, 2.
QList<int> noticeListOrder(const QList<bool>& resolved) {
  QList<int> order;
  for (int i = 0; i < resolved.size(); ++i)
    if (!resolved[i]) order << i;
  for (int i = 0; i < resolved.size(); ++i)
    if (resolved[i]) order << i;
  return order;
}

// Widgets that are no NoticeRow count as open. The order is worked out once here; a row whose
// state changes later stays where it is.
NoticeList::NoticeList(QList<QWidget*> rows, bool onDarkSurface, QWidget* parent) : QWidget(parent), onDark_(onDarkSurface) {
  QList<bool> resolved;
  for (QWidget* w : rows) {
    auto* row = qobject_cast<NoticeRow*>(w);
    resolved << (row && row->resolved());
  }
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 4, 16, 4);
  layout->setSpacing(0);
  for (int i : noticeListOrder(resolved)) {
    // Kept in the displayed order, because paintEvent draws a line above every entry but the
    // first.
    rows_ << rows[i];
    layout->addWidget(rows[i]);
  }
}

// The lines are painted by the list itself and lie beneath the rows: n rows give n - 1 lines, in
// the top pixel of each row, where a notice row has its empty margin of 11.
void NoticeList::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QColor line = onDark_ ? withOpacity(onPrimaryColor(this), 0.15) : withOpacity(onPrimaryContainerOf(this), 0.11);
  for (int i = 1; i < rows_.size(); ++i) {
    const QRect g = rows_[i]->geometry();
    p.fillRect(QRect(g.left(), g.top(), g.width(), 1), line);
  }
}

// The content is built in a body without a parent, which the AppCard adopts at the end. All texts
// are based on the on-primary colour, so they depend on the default card parameters giving a
// background that suits it.
MetricCard::MetricCard(IconGlyph icon, QString label, QString value, QString caption, std::optional<QColor> accent,
                       int width, QWidget* parent)
    : QWidget(parent) {
  setFixedWidth(width);
  auto* body = new QWidget();
  auto* col = new QVBoxLayout(body);
  col->setContentsMargins(16, 16, 16, 16);
  col->setSpacing(0);
  // Together with the stretch at the end this centres the content vertically when the card is
  // taller than it needs to be.
  col->addStretch(1);
  const QColor on = onPrimaryColor(parent);
  auto* first = new QHBoxLayout();
  first->setSpacing(0);
  TextOptions lo, vo, co;
  // With an accent the icon sits on a tile tinted with 18 % of it, and label, value and caption
  // are each held to one line with an ellipsis, since the fixed width cannot grow with them.
  if (accent) {
    first->addWidget(new IconTile(icon, std::nullopt, withOpacity(*accent, 0.18), *accent, IconTileSize::xs));
    first->addSpacing(9);
    lo = textOptions(withOpacity(on, 0.75), std::nullopt, 1, TextOverflow::ellipsis);
    first->addWidget(new SmallText(label, lo), 1);
    // The widgets in this row have had no parent so far; adding the row to the body's layout gives
    // them the body as parent.
    col->addLayout(first);
    col->addSpacing(10);
    TextOptions big = textOptions(on, std::nullopt, 1, TextOverflow::ellipsis);
    big.fontWeight = 700;
    auto* valueText = new ThemedText(TextRole::headline, value, big);
    col->addWidget(valueText);
    col->addSpacing(2);
    co = textOptions(withOpacity(on, 0.55), std::nullopt, 1, TextOverflow::ellipsis);
    col->addWidget(new SmallText(caption, co));
  } else {
    first->addWidget(new AppIcon(icon, 20, on));
    first->addSpacing(8);
    lo.color = withOpacity(on, 0.8);
    first->addWidget(new SmallText(label, lo), 1);
    col->addLayout(first);
    col->addSpacing(8);
    vo.color = on;
    col->addWidget(new TitleText(value, vo));
    co.color = withOpacity(on, 0.6);
    col->addWidget(new SmallText(caption, co));
  }
  col->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new AppCard(AppCardParams{}, body, nullptr, this));
}

// The handler moves into the card's parameters, so the card does the hit test and shows the hand
// cursor; the chevron is a mere sign.
NavigationCardRow::NavigationCardRow(QString title, std::function<void()> onTap, QWidget* parent) : QWidget(parent) {
  auto* content = new QWidget();
  auto* row = new QHBoxLayout(content);
  row->setContentsMargins(8, 8, 8, 8);
  row->addWidget(new SubtitleText(title), 1);
  row->addWidget(AppIcon::chevron());
  AppCardParams p;
  p.onTap = std::move(onTap);
  card_ = new AppCard(std::move(p), content, nullptr, this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(card_);
}

LetterFooterPreview::LetterFooterPreview(QList<QStringList> columns, QColor dividerColor, QColor emphasisColor,
                                         QColor textColor, QString extra, QWidget* parent)
    : QWidget(parent),
      columns_(std::move(columns)),
      divider_(dividerColor),
      emphasis_(emphasisColor),
      text_(textColor),
      extra_(std::move(extra)) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// The divider, 8 of space and the longest column: three lines give 1 + 8 + 45 = 54. The extra text
// counts as a column of one line.
QSize LetterFooterPreview::sizeHint() const {
  int lines = 0;
  for (const QStringList& c : columns_) lines = std::max<int>(lines, int(c.size()));
  if (!extra_.isEmpty()) lines = std::max(lines, 1);
  return {300, 1 + 8 + int(std::ceil(lines * 11 * 1.35))};
}

// The extra text becomes a last column beside the others. Without any column or extra text, the
// divider alone is drawn.
void LetterFooterPreview::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(QRect(0, 0, width(), 1), divider_);
  QList<QStringList> items = columns_;
  if (!extra_.isEmpty()) items << QStringList{extra_};
  if (items.isEmpty()) return;
  const int n = int(items.size());
  // Equal columns with gaps of 12: at width 300 with three columns each is 92 wide, and they start
  // at 0, 104 and 208.
  const int colW = (width() - 12 * (n - 1)) / n;
  // Rounded up per line, while sizeHint rounds the sum: seven lines take 105 here against 104
  // there, which the space of 8 below the divider absorbs.
  const int lh = int(std::ceil(11 * 1.35));
  TextStyle base = themeOf(this).text.bodySmall;
  base.pixelSize = 11;  // 10.5 in whole pixels
  base.letterSpacing = 0;
  int maxLines = 0;
  for (const QStringList& c : items) maxLines = std::max<int>(maxLines, int(c.size()));
  const int bottom = height();
  for (int ci = 0; ci < n; ++ci) {
    const QStringList& lines = items[ci];
    const int x = ci * (colW + 12);
    int y = bottom - int(lines.size()) * lh;  // aligned at the bottom
    for (int li = 0; li < lines.size(); ++li) {
      // Emphasises the first line of the first real column; an extra text standing alone stays
      // normal.
      const bool emph = ci == 0 && li == 0 && !columns_.isEmpty();
      TextStyle s = base.withWeight(emph ? 600 : 400);
      p.setFont(s.font());
      p.setPen(emph ? emphasis_ : text_);
      const QFontMetrics fm(s.font());
      p.drawText(QRect(x, y, colW, lh), Qt::AlignLeft | Qt::AlignVCenter, fm.elidedText(lines[li], Qt::ElideRight, colW));
      y += lh;
    }
  }
}

// Icon and tooltip take their colour here, from the parent, so the badge should be created with
// the parent it stays in. The left margin of 8 sets it off from what stands before it.
BirthdayBadge::BirthdayBadge(bool primaryTint, QWidget* parent) : QWidget(parent), primaryTint_(primaryTint) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(8, 0, 0, 0);
  layout->addWidget(AppIcon::cake(this, color()));
  TooltipOptions o;
  o.background = color();
  AppTooltip::attach(this, QStringLiteral("Hat heute Geburtstag"), o);
}

QColor BirthdayBadge::color() const { return primaryTint_ ? primaryColor(parentWidget()) : tertiaryColorOf(parentWidget()); }

}  // namespace tolvane::ui
