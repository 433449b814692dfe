/*
 * Draws the kit's buttons and runs their handlers. The look functions work out colours from the
 * parameters and the theme, AppButton measures and paints with them, and the make functions pass
 * their button through place(), which wraps a locked one in a LockedButton. ButtonRow uses the
 * buttons' measured label widths to choose between one line and a stack. Taps on locked buttons go
 * through recordLockedTap(), which decides when a tooltip is no longer enough and a hint is
 * offered.
 */
#include "ui/buttons/Buttons.h"

#include "core/Stream.h"
#include "ui/components/AppTooltip.h"
#include "ui/routes/Routes.h"
#include "ui/scopes/Scopes.h"
#include "ui/theme/FontScale.h"

#include <QBoxLayout>
#include <QDateTime>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace tolvane::ui {

// Each colour is settled in the same order: the caller's own, then the primary colour on a light
// surface, then a fixed fallback. On any other surface without given colours, the border is white
// at a quarter opacity, the label on-primary and the pressed fill secondary.
ButtonLook outlineButtonLook(const ButtonParams& p, const QWidget* ctx) {
  const std::optional<QColor> accent =
      AppSurface(ctx) == Surface::light ? std::optional<QColor>(primaryColor(ctx)) : std::nullopt;
  ButtonLook look;
  look.background = Qt::transparent;
  look.border = p.borderColor ? *p.borderColor : accent ? *accent : QColor(255, 255, 255, 64);
  look.foreground = p.foregroundColor ? *p.foregroundColor : accent ? *accent : onPrimaryColor(ctx);
  look.pressedFill = p.borderColor ? *p.borderColor : accent ? *accent : secondaryColor(ctx);
  return look;
}

ButtonLook filledButtonLook(const ButtonParams& p, const QWidget* ctx, bool enabled) {
  ButtonLook look;
  // A destructive button takes the error colour even when the caller gave a background.
  look.background = p.destructive ? errorColor(ctx) : p.backgroundColor.value_or(primaryColor(ctx));
  look.foreground = p.foregroundColor.value_or(onPrimaryColor(ctx));
  if (!enabled) {
    // The factors multiply the alpha a colour already has: an opaque fill drops to 0.72, one at
    // 0.5 to 0.36. The label fades less than the fill.
    look.background.setAlphaF(look.background.alphaF() * 0.72);
    look.foreground.setAlphaF(look.foreground.alphaF() * 0.92);
  }
  look.pressedFill = look.background;
  return look;
}

ButtonLook textLinkButtonLook(const ButtonParams& p, const QWidget* ctx) {
  ButtonLook look;
  look.background = Qt::transparent;
  look.foreground = p.foregroundColor
                        ? *p.foregroundColor
                        : (AppSurface(ctx) == Surface::light ? primaryColor(ctx) : onPrimaryColor(ctx));
  look.pressedFill = withOpacity(look.foreground, 0.12);
  return look;
}

AppButton::AppButton(ButtonKind kind, ButtonParams params, QWidget* parent)
    : QWidget(parent), kind_(kind), params_(std::move(params)) {
  // Has to come before the lines below, which derive focus, enabled state and cursor from the
  // handler. The lock reason itself stays in the parameters, where place() looks for it.
  if (params_.lockReason) params_.onPressed = nullptr;  // a locked button has no handler
  setAttribute(Qt::WA_Hover);
  setAttribute(Qt::WA_TranslucentBackground);
  setFocusPolicy(params_.onPressed ? Qt::StrongFocus : Qt::NoFocus);
  setEnabled(bool(params_.onPressed));
  setCursor(params_.onPressed ? Qt::PointingHandCursor : Qt::ArrowCursor);
  setAccessibleName(params_.label);
  // An outline button may be squeezed below its hint, matching its smaller minimumSizeHint(); the
  // other kinds keep their full width.
  setSizePolicy(kind_ == ButtonKind::outline ? QSizePolicy::Preferred : QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void AppButton::setLabel(const QString& label) {
  if (params_.label == label) return;
  params_.label = label;
  setAccessibleName(label);
  updateGeometry();
  update();
}

// Switches between the filled and the outline kind. Going back clears both colours, also ones
// given at construction, so the theme decides again; a given border colour stays.
void AppButton::setChosen(bool chosen, const QColor& fill) {
  kind_ = chosen ? ButtonKind::filled : ButtonKind::outline;
  params_.backgroundColor = chosen ? std::optional<QColor>(fill) : std::nullopt;
  // White on the fill, dark where the fill itself is light.
  const QColor label = fill.lightness() > 170 ? QColor(0x11, 0x18, 0x27) : QColor(Qt::white);
  params_.foregroundColor = chosen ? std::optional<QColor>(label) : std::nullopt;
  updateGeometry();
  update();
}

ButtonLook AppButton::look() const {
  switch (kind_) {
    case ButtonKind::outline: return outlineButtonLook(params_, parentWidget());
    case ButtonKind::secondaryFilled: {
      // The default goes into a copy, so params_ keeps "no colour given" and the next call asks
      // the theme anew.
      ButtonParams p = params_;
      if (!p.backgroundColor) p.backgroundColor = secondaryColor(parentWidget());
      return filledButtonLook(p, parentWidget(), isEnabled());
    }
    case ButtonKind::textLink: return textLinkButtonLook(params_, parentWidget());
    // Every remaining kind, colored included, shares the filled look and differs only in font or
    // given colours.
    default: return filledButtonLook(params_, parentWidget(), isEnabled());
  }
}

QFont AppButton::labelFont() const {
  const Theme& t = themeOf(this);
  if (kind_ == ButtonKind::colored || kind_ == ButtonKind::textLink) return t.text.bodyMedium.font();
  return (params_.compact ? t.text.titleSmall : t.text.titleMedium).font();
}
int AppButton::iconSize() const { return params_.compact || kind_ == ButtonKind::textLink ? 18 : 24; }
QMargins AppButton::padding() const {
  if (kind_ == ButtonKind::textLink) {
    // At least 32 high; the tap target shrinks to the content.
    const int content = std::max(QFontMetrics(labelFont()).height(), params_.icon ? iconSize() : 0);
    // Splits what is missing to 32 pixels, the odd pixel going below: content 19 high gets 6 above
    // and 7 below. Content of 32 or more gets no vertical padding.
    const int v = std::max(0, (32 - content) / 2);
    return {8, v, 8, std::max(0, 32 - content - v)};
  }
  return params_.compact ? QMargins(16, 8, 16, 8) : QMargins(20, 12, 20, 12);
}
int AppButton::gap() const { return params_.compact ? 4 : 8; }

QSize AppButton::sizeHint() const {
  const QFontMetrics fm(labelFont());
  const QMargins m = padding();
  int w = m.left() + m.right() + fm.horizontalAdvance(params_.label);
  if (params_.icon) w += iconSize() + (params_.label.isEmpty() ? 0 : gap());
  const int h = m.top() + m.bottom() + std::max(fm.height(), params_.icon ? iconSize() : 0);
  // The extra pixel is slack, so a button laid out at exactly its hint does not sit on the edge of
  // shrinking or eliding its label.
  return {w + 1, h};
}

QSize AppButton::minimumSizeHint() const {
  if (kind_ == ButtonKind::outline) {
    const QMargins m = padding();
    // Room for the icon, or 24 pixels of text, is enough for an outline button because its label
    // can shrink and be elided.
    return {m.left() + m.right() + (params_.icon ? iconSize() : 24), sizeHint().height()};
  }
  return sizeHint();
}

void AppButton::paintEvent(QPaintEvent*) {
  const ButtonLook lk = look();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The half-pixel inset puts the 1-pixel border on whole pixels and keeps it inside the widget.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const qreal r = kind_ == ButtonKind::textLink ? 8 : box.height() / 2;
  QColor fill = lk.background;
  // These two kinds show hover and press through the fill itself. Hover uses half of the pressed
  // fill's own alpha, so a text link goes from 0.06 when hovered to 0.12 when pressed.
  if ((kind_ == ButtonKind::outline || kind_ == ButtonKind::textLink) && isEnabled()) {
    if (pressed_) fill = lk.pressedFill;
    else if (hovered_) fill = withOpacity(lk.pressedFill, 0.5 * lk.pressedFill.alphaF());
  }
  p.setPen(lk.border ? QPen(*lk.border, 1) : Qt::NoPen);
  p.setBrush(fill);
  p.drawRoundedRect(box, r, r);
  // The filled kinds instead get a thin veil of the label colour over the fill, for hover and for
  // keyboard focus alike.
  if (kind_ != ButtonKind::outline && kind_ != ButtonKind::textLink && isEnabled() && (hovered_ || hasFocus())) {
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(lk.foreground, 0.08));
    p.drawRoundedRect(box, r, r);
  }
  const QFont font = shownLabelFont();
  const QFontMetrics fm(font);
  const QRect content = rect().marginsRemoved(padding());
  const QString label = shownLabel();
  const int textW = fm.horizontalAdvance(label);
  const int iconW = params_.icon ? iconSize() + (params_.label.isEmpty() ? 0 : gap()) : 0;
  // Centres icon and label together; if they are wider than the content, they start at its left
  // edge.
  int x = content.left() + std::max(0, (content.width() - textW - iconW) / 2);
  if (params_.icon) {
    paintIcon(p, QRectF(x, content.top(), iconSize(), content.height()), *params_.icon, iconSize(), lk.foreground);
    x += iconW;
  }
  p.setFont(font);
  p.setPen(lk.foreground);
  // QRect::right() is the last pixel inside, hence the one added to get the remaining width.
  const int avail = content.right() + 1 - x;
  p.drawText(QRect(x, content.top(), avail, content.height()), Qt::AlignLeft | Qt::AlignVCenter, label);
}

// Must reckon the icon and gap as paintEvent() does; otherwise the label would be elided to a
// width other than the one it is drawn in.
int AppButton::labelRoom() const {
  const int iconW = params_.icon ? iconSize() + (params_.label.isEmpty() ? 0 : gap()) : 0;
  return std::max(0, rect().marginsRemoved(padding()).width() - iconW);
}

QFont AppButton::shownLabelFont() const {
  const QFont font = labelFont();
  if (QFontMetrics(font).horizontalAdvance(params_.label) <= labelRoom()) return font;
  // One step smaller (about two pixels at the button sizes) before cutting.
  return scaledFont(font, 0.875, 10);
}

QString AppButton::shownLabel() const {
  // The last of three steps: the full font if the label fits, the smaller font if not, and an
  // ellipsis only when that is still too wide.
  return QFontMetrics(shownLabelFont()).elidedText(params_.label, Qt::ElideRight, labelRoom());
}

// The least width that shows the label uncut, measured in the smaller font and capped at the size
// hint. ButtonRow plans with it, so labels shrink before the row stacks.
int AppButton::wholeLabelWidth() const {
  const QMargins m = padding();
  const int iconW = params_.icon ? iconSize() + (params_.label.isEmpty() ? 0 : gap()) : 0;
  const int label = QFontMetrics(scaledFont(labelFont(), 0.875, 10)).horizontalAdvance(params_.label);
  // The same pixel of slack as the size hint.
  return std::min(sizeHint().width(), m.left() + m.right() + iconW + label + 1);
}

void AppButton::click() {
  // Checked here as well as by Qt, since click() can also be called directly, past the event
  // delivery that a disabled widget does not get.
  if (!params_.onPressed || !isEnabled()) return;
  try {
    params_.onPressed();
  } catch (...) {
    // Stops the exception here: Qt does not support exceptions passing out of event handlers.
    reportUncaughtError(std::current_exception());
  }
}

void AppButton::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) {
    pressed_ = true;
    update();
  }
}

void AppButton::mouseReleaseEvent(QMouseEvent* e) {
  // Remembered before the reset, because a click needs both the press and the release on this
  // button. Dragging off before letting go cancels it.
  const bool wasPressed = pressed_;
  pressed_ = false;
  update();
  if (wasPressed && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) click();
}

void AppButton::keyPressEvent(QKeyEvent* e) {
  // A focused button is activated by Enter and Space, as Qt's buttons are.
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) {
    click();
    e->accept();
    return;
  }
  QWidget::keyPressEvent(e);
}

void AppButton::enterEvent(QEnterEvent*) {
  hovered_ = true;
  update();
}
void AppButton::leaveEvent(QEvent*) {
  hovered_ = false;
  update();
}

namespace {
// Answers the outermost widget, which is the button itself, a LockedButton around it or the
// end-aligned row. Callers therefore must not assume they hold an AppButton.
QWidget* place(AppButton* button, QWidget* parent) {
  const ButtonParams& p = button->params();
  QWidget* result = button;
  if (p.lockReason) result = new LockedButton(*p.lockReason, p.label, button, parent);
  else button->setParent(parent);
  if (p.alignEnd) {
    auto* row = new QWidget(parent);
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    // The stretch in front takes the spare width and pushes the button to the end.
    l->addStretch(1);
    l->addWidget(result);
    row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return row;
  }
  return result;
}
}  // namespace

QWidget* makeOutlineButton(ButtonParams params, QWidget* parent) {
  return place(new AppButton(ButtonKind::outline, std::move(params), parent), parent);
}
QWidget* makeFilledButton(ButtonParams params, QWidget* parent) {
  return place(new AppButton(ButtonKind::filled, std::move(params), parent), parent);
}
QWidget* makeSecondaryFilledButton(ButtonParams params, QWidget* parent) {
  return place(new AppButton(ButtonKind::secondaryFilled, std::move(params), parent), parent);
}

// Skips place(), so the caller gets the AppButton itself and can go on using its setters; a lock
// reason or end alignment cannot be given here.
AppButton* makeTextLinkButton(QString label, std::function<void()> onPressed, std::optional<IconGlyph> icon,
                              std::optional<QColor> color, QWidget* parent) {
  ButtonParams p;
  p.label = std::move(label);
  p.onPressed = std::move(onPressed);
  p.icon = icon;
  p.foregroundColor = color;
  return new AppButton(ButtonKind::textLink, std::move(p), parent);
}

namespace {
int wholeWidthOf(const QWidget* button) {
  if (const auto* b = qobject_cast<const AppButton*>(button)) return b->wholeLabelWidth();
  // Anything else, such as a LockedButton, cannot report a shrunken label and counts with its full
  // hint.
  return button->sizeHint().width();
}
}  // namespace

ButtonRow::ButtonRow(int spacing, QWidget* parent) : QWidget(parent) {
  box_ = new QBoxLayout(QBoxLayout::LeftToRight, this);
  box_->setContentsMargins(0, 0, 0, 0);
  box_->setSpacing(spacing);
  // This trailing stretch stays the last item and keeps the buttons together at the start.
  box_->addStretch(1);
}

void ButtonRow::addButton(QWidget* button) {
  // Plain pointers that nothing here takes out again: an added button has to live as long as the
  // row is measured.
  buttons_ << button;
  // One before the end, which is ahead of the stretch: the first button goes to index 0, the
  // second to index 1.
  box_->insertWidget(box_->count() - 1, button, 0, Qt::AlignLeft);
  arrange();
}

bool ButtonRow::stacked() const { return box_->direction() == QBoxLayout::TopToBottom; }

int ButtonRow::rowWidth() const {
  int w = 0;
  for (const QWidget* b : buttons_) w += wholeWidthOf(b);
  // The gaps are one fewer than the buttons; the maximum keeps an empty row from counting minus
  // one.
  return w + box_->spacing() * std::max<int>(0, int(buttons_.size()) - 1);
}

QSize ButtonRow::sizeHint() const {
  // The side-by-side width whichever way it stands, so that standing one
  // under the other asks its parent for no other width.
  int w = 0;
  for (const QWidget* b : buttons_) w += b->sizeHint().width();
  w += box_->spacing() * std::max<int>(0, int(buttons_.size()) - 1);
  // Unlike the width, the height follows the current direction, so a stacked row asks for the room
  // its lines need.
  return {w, box_->sizeHint().height()};
}

// Only the widest button limits the width. With the side-by-side width as minimum, a parent layout
// would not make the row narrow enough for arrange() to stack it.
QSize ButtonRow::minimumSizeHint() const {
  int w = 0;
  for (const QWidget* b : buttons_) w = std::max(w, wholeWidthOf(b));
  return {w, box_->minimumSize().height()};
}

void ButtonRow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  arrange();
}

void ButtonRow::arrange() {
  // Buttons of 120 and 90 with a spacing of 8 need 218: at a width of 218 they stand side by side,
  // at 217 they stack.
  const bool stack = rowWidth() > width();
  // Side by side no button gets less than its whole label needs; one
  // under the other each keeps its own width.
  for (QWidget* b : buttons_) b->setMinimumWidth(stack ? 0 : wholeWidthOf(b));
  const auto direction = stack ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
  if (box_->direction() != direction) box_->setDirection(direction);
}

IconActionButton::IconActionButton(IconButtonParams params, QWidget* parent)
    : QWidget(parent), params_(std::move(params)) {
  setFixedSize(params_.size, params_.size);
  setAttribute(Qt::WA_Hover);
  setAttribute(Qt::WA_TranslucentBackground);
  setCursor(params_.onPressed ? Qt::PointingHandCursor : Qt::ArrowCursor);
  if (params_.tooltip) {
    // An icon has no text of its own, so the tooltip doubles as the name for screen readers.
    setAccessibleName(*params_.tooltip);
    AppTooltip::attach(this, *params_.tooltip);
  }
}

void IconActionButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor color = params_.color.value_or(onSecondaryColorOf(this));
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  if (params_.outlined) {
    // Scaled by the colour's own alpha, so a translucent icon colour gets an equally fainter frame
    // and fill.
    p.setPen(QPen(withOpacity(color, 0.45 * color.alphaF()), 1));
    p.setBrush(params_.fillColor.value_or(withOpacity(color, 0.16 * color.alphaF())));
    p.drawRoundedRect(box, 16, 16);
  }
  if (hovered_ && params_.onPressed) {
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(color, 0.08));
    if (params_.outlined) p.drawRoundedRect(box, 16, 16);
    else p.drawEllipse(box);
  }
  // Disabled: the icon at the 38 % of a disabled control, so it does not look pressable.
  paintIcon(p, rect(), params_.icon, params_.iconSize.value_or(24), isEnabled() ? color : withOpacity(color, 0.38 * color.alphaF()));
}

void IconActionButton::click() {
  if (!params_.onPressed) return;
  try {
    params_.onPressed();
  } catch (...) {
    reportUncaughtError(std::current_exception());
  }
}

void IconActionButton::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) click();
}
void IconActionButton::enterEvent(QEnterEvent*) {
  hovered_ = true;
  update();
}
void IconActionButton::leaveEvent(QEvent*) {
  hovered_ = false;
  update();
}

BackIconButton::BackIconButton(std::function<void()> onPressed, QWidget* parent)
    : IconActionButton(IconButtonParams{icons::chevronLeft, {}, std::nullopt, std::nullopt, std::nullopt, false, 40,
                                        std::nullopt},
                       parent) {
  // Without a handler: the nearest container pops its current route when
  // the page's pop check allows it.
  QPointer<QWidget> self(this);
  auto action = onPressed ? std::move(onPressed) : std::function<void()>([self] {
    if (self) maybePopCurrentRoute(self);
  });
  // Set after construction because the default action refers to this very button. The base
  // constructor saw no handler and chose the arrow cursor, hence the hand below.
  setOnPressed(std::move(action));
  setCursor(Qt::PointingHandCursor);
}

// Answers an empty outcome for a first tap and the finished texts once the same reason was tapped
// twice within the window. The reason is what counts, not the button: two buttons locked for the
// same reason add up, while taps with other reasons in between neither count nor reset.
LockedTapOutcome recordLockedTap(QList<LockedTap>& recent, qint64 nowMs, const QString& reason,
                                 const std::optional<QString>& label,
                                 const std::function<QString(const QString&, const QString&)>& addressed) {
  // Outdated taps go first, so they cannot complete a pair; a tap exactly as old as the window
  // still counts.
  recent.removeIf([nowMs](const LockedTap& t) { return nowMs - t.atMs > kLockedTapWindowMs; });
  recent.append({nowMs, reason});
  int same = 0;
  for (const LockedTap& t : recent) same += t.reason == reason;
  LockedTapOutcome out;
  if (same < 2) return out;
  // Starts over after an offer, so the next one again takes two taps.
  recent.clear();
  out.offerExplanation = true;
  const bool hasLabel = label && !label->trimmed().isEmpty();
  const QString quoted = hasLabel ? QString::fromUtf8("„") + *label + QStringLiteral("\"") : QString();
  // Keeps the hint within 140 characters: a reason of 141 becomes its first 139 and an ellipsis,
  // one of 140 stays whole. The bubble and the assistant context below carry the full reason.
  const QString shortReason = reason.size() > 140 ? reason.left(139) + QString(QChar(0x2026)) : reason;
  out.hintText = hasLabel ? quoted + QStringLiteral(" geht gerade nicht: ") + shortReason
                          : QStringLiteral("Gesperrt: ") + shortReason;
  // The callback chooses between the informal and the formal wording; without one the informal is
  // used.
  const QString closing = addressed ? addressed(QStringLiteral("Frag mich gern, wie du das löst."),
                                                QStringLiteral("Fragen Sie mich gern, wie Sie das lösen."))
                                    : QStringLiteral("Frag mich gern, wie du das löst.");
  out.bubbleText = (hasLabel ? quoted : QStringLiteral("Der Knopf")) +
                   QStringLiteral(" ist gerade gesperrt. Der Grund: ") + reason + QStringLiteral("\n\n") + closing;
  out.assistantContext = QStringLiteral("Gesperrter Knopf") + (hasLabel ? QStringLiteral(" ") + quoted : QString()) +
                         QString::fromUtf8(" — Grund: ") + reason;
  return out;
}

namespace {
// One clock for all locked buttons, created at first use and handed out by reference so that
// setClock() can replace it.
std::function<qint64()>& lockedClock() {
  static std::function<qint64()> clock = [] { return QDateTime::currentMSecsSinceEpoch(); };
  return clock;
}
}  // namespace

LockedButton::LockedButton(QString reason, std::optional<QString> label, QWidget* child, QWidget* parent)
    : QWidget(parent), reason_(std::move(reason)), label_(std::move(label)), child_(child) {
  auto* l = new QHBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  if (child_) {
    child_->setParent(this);
    // Mouse events pass the child by and reach this widget, whose release handler answers the tap.
    child_->setAttribute(Qt::WA_TransparentForMouseEvents);
    child_->setFocusPolicy(Qt::NoFocus);
    auto* dim = new QGraphicsOpacityEffect(child_);
    dim->setOpacity(0.45);
    child_->setGraphicsEffect(dim);
    l->addWidget(child_);
  }
  setCursor(Qt::ArrowCursor);
  TooltipOptions o;
  o.waitMs = kTooltipNeverMs;  // opens on tap only
  o.showMs = 4000;
  AppTooltip::attach(this, reason_, o);
}

void LockedButton::setClock(std::function<qint64()> nowMs) {
  // An empty function brings the system clock back. The change applies to every LockedButton,
  // existing ones included.
  lockedClock() = nowMs ? std::move(nowMs) : [] { return QDateTime::currentMSecsSinceEpoch(); };
}

void LockedButton::tap() {
  // The reason shows on every tap; without a hint service this is all that happens.
  if (AppTooltip* t = AppTooltip::of(this)) t->showNow();
  TolHintService* hints = tolHintServiceOrNull();
  if (!hints) return;
  // The list belongs to the hint service rather than to this button, so taps are still counted
  // when the button is rebuilt between them.
  const LockedTapOutcome out = recordLockedTap(
      hints->recentLockedTaps(), lockedClock()(), reason_, label_,
      [hints](const QString& informal, const QString& formal) { return hints->addressed(informal, formal); });
  if (!out.offerExplanation) return;
  TolHint hint;
  hint.kind = TolHintKind::disabledButton;
  hint.text = out.hintText;
  TolHintFollowUp explanation;
  explanation.openingMessage = out.bubbleText;
  explanation.context = out.assistantContext;
  hint.followUp = explanation;
  // Two minutes.
  hint.displayMs = 120000;
  hints->show(hint);
}

void LockedButton::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) tap();
}

}  // namespace tolvane::ui
