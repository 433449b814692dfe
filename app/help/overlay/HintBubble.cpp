/*
 * Builds and paints the hint card. The constructor lays out title, text and button in an inner
 * widget and leaves a margin for the arrow on one side; paintEvent() then draws the coloured body
 * around that widget's geometry and the tail in the margin. Layout, size hint and painting all
 * take the arrow from hintBubbleArrowSize(), so they must keep using the same side, which is fixed
 * at construction. The bubble never closes itself: the button only calls the given callback.
 */
#include "help/overlay/HintBubble.h"

#include "ui/painters/ShapePainters.h"
#include "ui/theme/Theme.h"

#include <QBoxLayout>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

namespace tolvane::help {

QSize hintBubbleArrowSize(HintBubbleSide side) {
  switch (side) {
    case HintBubbleSide::rightOfTarget:
    case HintBubbleSide::leftOfTarget:
      return {10, 18};
    case HintBubbleSide::belowTarget:
    case HintBubbleSide::aboveTarget:
      return {18, 10};
    case HintBubbleSide::centerOfTarget:
      break;
  }
  return {0, 0};
}

// For a card at (0, 10) sized 280 × 100 below its element, the tail is 18 × 10 at (131, 0). The 0
// for right and below holds because the constructor's margin there is exactly the arrow's depth,
// so the tail touches the card.
QRectF hintBubbleTailRect(HintBubbleSide side, const QRectF& card) {
  const QSize a = hintBubbleArrowSize(side);
  const QPointF c = card.center();
  switch (side) {
    case HintBubbleSide::rightOfTarget: return QRectF(QPointF(0, c.y() - a.height() / 2.0), QSizeF(a));
    case HintBubbleSide::leftOfTarget: return QRectF(QPointF(card.right(), c.y() - a.height() / 2.0), QSizeF(a));
    case HintBubbleSide::belowTarget: return QRectF(QPointF(c.x() - a.width() / 2.0, 0), QSizeF(a));
    case HintBubbleSide::aboveTarget: return QRectF(QPointF(c.x() - a.width() / 2.0, card.bottom()), QSizeF(a));
    case HintBubbleSide::centerOfTarget: break;
  }
  return {};
}

namespace {

// "Verstanden"'s close icon, white, sharp on the screen's pixel ratio.
QIcon closeIcon(const QWidget* on, int size) {
  const qreal ratio = on ? on->devicePixelRatioF() : 1.0;
  // Allocated in device pixels but painted in logical ones: size 18 at ratio 2 gives 36 × 36
  // pixels.
  QPixmap pixmap(QSize(size, size) * ratio);
  pixmap.setDevicePixelRatio(ratio);
  // A new pixmap's content is undefined, so it is cleared before the icon is drawn.
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  ui::paintIcon(p, QRectF(0, 0, size, size), ui::icons::close, size, Qt::white);
  return QIcon(pixmap);
}

}  // namespace

HintBubble::HintBubble(const QString& title, const QString& text, std::optional<ui::IconGlyph> icon, HintBubbleSide side,
                       std::function<void()> onDismiss, QWidget* parent)
    : QWidget(parent), side_(side) {
  setObjectName(QStringLiteral("hint_bubble"));
  setAttribute(Qt::WA_TranslucentBackground);
  const QSize arrow = hintBubbleArrowSize(side);
  auto* outer = new QBoxLayout(QBoxLayout::LeftToRight, this);
  outer->setSpacing(0);
  // The arrow's room lies on the side facing the element.
  outer->setContentsMargins(side == HintBubbleSide::rightOfTarget ? arrow.width() : 0,
                            side == HintBubbleSide::belowTarget ? arrow.height() : 0,
                            side == HintBubbleSide::leftOfTarget ? arrow.width() : 0,
                            side == HintBubbleSide::aboveTarget ? arrow.height() : 0);
  // Carries the content and determines the body's shape, but has no fill of its own; the colour
  // behind it comes from the bubble's paintEvent().
  card_ = new QWidget(this);
  card_->setMaximumWidth(kMaxWidth);
  outer->addWidget(card_);
  auto* column = new QVBoxLayout(card_);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(8);
  auto* head = new QHBoxLayout;
  head->setSpacing(8);
  if (icon) {
    icon_ = new ui::AppIcon(*icon, 20, QColor(Qt::white), card_);
    icon_->setObjectName(QStringLiteral("hint_bubble_icon"));
    // Top alignment keeps the icon at the first line when the title wraps.
    head->addWidget(icon_, 0, Qt::AlignTop);
  }
  auto* titleLabel = new QLabel(title, card_);
  titleLabel->setObjectName(QStringLiteral("hint_bubble_title"));
  titleLabel->setFont(ui::titleSmallStyleOf(this).withWeight(700).font());
  titleLabel->setStyleSheet(QStringLiteral("color:white;"));
  titleLabel->setWordWrap(true);
  head->addWidget(titleLabel, 1);
  column->addLayout(head);
  auto* textLabel = new QLabel(text, card_);
  textLabel->setObjectName(QStringLiteral("hint_bubble_text"));
  textLabel->setFont(ui::bodyMediumStyleOf(this).font());
  textLabel->setWordWrap(true);
  textLabel->setStyleSheet(QStringLiteral("color:rgba(255,255,255,230);"));
  column->addWidget(textLabel);
  auto* ok = new QPushButton(QStringLiteral("Verstanden"), card_);
  // Clicking the button leaves the keyboard focus where it was.
  ok->setFocusPolicy(Qt::NoFocus);
  ok->setObjectName(QStringLiteral("hint_bubble_ok"));
  ok->setFlat(true);
  ok->setCursor(Qt::PointingHandCursor);
  ok->setIcon(closeIcon(this, 18));
  ok->setIconSize(QSize(18, 18));
  ok->setStyleSheet(QStringLiteral("QPushButton{color:white;border:none;font-weight:600;padding:4px 8px;}"));
  column->addWidget(ok, 0, Qt::AlignRight);
  connect(ok, &QPushButton::clicked, this, [onDismiss = std::move(onDismiss)] {
    // An empty callback is allowed; the click then does nothing.
    if (onDismiss) onDismiss();
  });
  // A soft shadow under the card and its arrow: drawn blurred around the
  // shape the bubble paints, so the card's size and place stay as they are.
  auto* shadow = new QGraphicsDropShadowEffect(this);
  shadow->setColor(QColor(0, 0, 0, 64));
  shadow->setBlurRadius(16);
  shadow->setOffset(0, 6);
  // The widget takes ownership of the effect, which applies to its children as well.
  setGraphicsEffect(shadow);
}

bool HintBubble::hasIcon() const { return icon_ != nullptr; }

// Meaningful only once the layout has run, since it is the geometry the layout gave the card.
QRect HintBubble::cardRect() const { return card_->geometry(); }

// The labels wrap, so the height is asked for at the capped width; the plain hint's height serves
// only when the layout gives none. A card wanting 350 and needing 120 of height at 280 yields 280
// × 130 below its element and 290 × 120 beside it. Centred, the arrow adds nothing.
QSize HintBubble::sizeHint() const {
  const QSize arrow = hintBubbleArrowSize(side_);
  const bool beside = side_ == HintBubbleSide::rightOfTarget || side_ == HintBubbleSide::leftOfTarget;
  const int w = std::min(kMaxWidth, card_->sizeHint().width());
  const int h = card_->heightForWidth(w) > 0 ? card_->heightForWidth(w) : card_->sizeHint().height();
  return {w + (beside ? arrow.width() : 0), h + (beside ? 0 : arrow.height())};
}

void HintBubble::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor primary = ui::themeOf(this).colors.primary;
  // Converted to QRectF on purpose: its right() and bottom() are the true edges, where QRect's lie
  // one pixel short and would pull the tail into the card.
  const QRectF card = cardRect();
  QPainterPath body;
  body.addRoundedRect(card, 14, 14);
  p.fillPath(body, primary);
  p.save();
  // The tail painter gets only a size, so the origin is moved to the tail's corner first and
  // restored afterwards.
  p.translate(hintBubbleTailRect(side_, card).topLeft());
  ui::BubbleTailPainter{primary, side_}.paint(p, QSizeF(hintBubbleArrowSize(side_)));
  p.restore();
}

}  // namespace tolvane::help
