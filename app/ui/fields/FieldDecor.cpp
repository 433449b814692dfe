/*
 * Builds and paints the parts that the underlined fields have in common. Colours flow one way:
 * pickFieldColorsOf reads the theme through a context widget, pickFieldLook turns those colours
 * and the missing, dark and borderless flags into a PickFieldLook, and PickFieldBox keeps that
 * look and paints from it. The box knows nothing of dates or choices: its owner sets the text and
 * the look, and hears of taps and focus through the callbacks. A look carries both the resting and
 * the focused colours, so a focus change needs no new one.
 */
#include "ui/fields/FieldDecor.h"

#include "ui/components/AppTooltip.h"
#include "ui/scopes/Scopes.h"
#include "ui/text/ThemedText.h"
#include "ui/theme/Theme.h"

#include <QHBoxLayout>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tolvane::ui {

namespace {
// Height in px under the label: 36 for the value and 2 for the focused underline. The layout
// margin and sizeHint must use the same number.
constexpr int kValueLine = 38;
}  // namespace

FieldLabel::FieldLabel(const QWidget* context, QString label, bool required, QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  TextOptions o;
  o.maxLines = paperFormLabelMaxLines(context);
  text_ = new ThemedText(TextRole::small, std::move(label), o, this);
  row->addWidget(text_, 0);
  if (required) {
    auto* star = new QLabel(QStringLiteral(" *"), this);
    QFont f = star->font();
    f.setBold(true);
    f.setPixelSize(12);
    star->setFont(f);
    star->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(errorColor(context).name()));
    TooltipOptions to;
    to.waitMs = 300;
    to.radius = 24;
    AppTooltip::attach(star, QStringLiteral("Pflichtfeld"), to);
    star_ = star;
    row->addWidget(star, 0, Qt::AlignTop);
  }
  row->addStretch(1);
}

QString FieldLabel::text() const { return text_->text(); }

void FieldLabel::setColor(const QColor& c) {
  TextOptions o = text_->options();
  // PickFieldBox calls this on every look, value and focus change, so an unchanged colour stops
  // here.
  if (o.color == c) return;
  o.color = c;
  text_->setOptions(o);
}

QColor FieldLabel::color() const { return text_->effectiveStyle().color; }

FieldLabel* fieldLabel(const QWidget* context, const QString& label, bool required, QWidget* parent) {
  return new FieldLabel(context, label, required, parent);
}

void paintUnderline(QPainter& p, const QRectF& box, const UnderlineLook& look, bool focused) {
  if (look.none) return;
  const int w = focused ? look.focusedWidth : look.enabledWidth;
  const QColor c = focused ? look.focused : look.enabled;
  // The line is the bottom of a box with top corners rounded 4: drawn as a
  // bar at the bottom edge.
  p.save();
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  // For a box 80 high and w = 2 the bar covers y 78 to 80, since bottom() of a QRectF is top plus
  // height.
  p.drawRect(QRectF(box.left(), box.bottom() - w, box.width(), w));
  p.restore();
}

PickFieldColors pickFieldColorsOf(const QWidget* context) {
  return {primaryColor(context), onPrimaryColor(context), secondaryColor(context), onPrimaryContainerOf(context),
          errorColor(context)};
}

// `missing` wins over `onDark` for the label and the line, while value and icon keep the field
// colour. A missing field's line is 2 px at rest too, so focus does not change it.
PickFieldLook pickFieldLook(const PickFieldColors& c, bool missing, bool onDark, bool borderless) {
  PickFieldLook l;
  l.field = onDark ? c.onPrimary : c.onPrimaryContainer;
  l.label = missing ? c.error : withOpacity(l.field, 0.85);
  l.floatingLabel = missing ? c.error : l.field;
  l.underline.enabled = missing ? c.error : (onDark ? withOpacity(c.onPrimary, 0.60) : c.secondary);
  l.underline.enabledWidth = missing ? 2 : 1;
  l.underline.focused = missing ? c.error : (onDark ? c.onPrimary : c.primary);
  l.underline.focusedWidth = 2;
  l.underline.none = borderless;
  return l;
}

PickFieldBox::PickFieldBox(QString label, IconGlyph trailing, QWidget* parent)
    : QWidget(parent), trailing_(trailing) {
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  auto* col = new QVBoxLayout(this);
  // The bottom margin is the value line: the layout then asks for it.
  col->setContentsMargins(0, 4, 0, kValueLine);
  col->setSpacing(0);
  label_ = fieldLabel(parent, std::move(label), false, this);
  col->addWidget(label_);
  look_ = pickFieldLook(pickFieldColorsOf(parent), false, false, isInBorderlessFields(parent));
}

void PickFieldBox::setLook(const PickFieldLook& look) {
  look_ = look;
  // The label counts as floated with focus or a real value; only an unfocused placeholder gets the
  // paler label colour.
  label_->setColor(hasFocus() || !placeholder_ ? look.floatingLabel : look.label);
  update();
}

void PickFieldBox::setValueText(const QString& text, bool placeholder) {
  value_ = text;
  placeholder_ = placeholder;
  // Passing the look back in recolours the label for the new placeholder state and repaints.
  setLook(look_);
}

void PickFieldBox::setTrailingIcon(int size, int maxBoxWidth) {
  iconSize_ = size;
  iconBoxMax_ = maxBoxWidth;
  update();
}

QSize PickFieldBox::sizeHint() const { return {200, 4 + label_->sizeHint().height() + kValueLine}; }

QRect PickFieldBox::valueRect() const {
  const int top = 4 + label_->sizeHint().height();
  // With icon size 20 and no maximum the icon takes 36 px, so a box 200 wide leaves 164 for the
  // value; a maximum of 24 would leave 176.
  const int iconBox = iconBoxMax_ > 0 ? std::min(iconBoxMax_, iconSize_ + 16) : iconSize_ + 16;
  return QRect(0, top, std::max(0, width() - iconBox), height() - top - 2);
}

void PickFieldBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRect vr = valueRect();
  QFont f = font();
  if (family_) f.setFamily(*family_);
  f.setPixelSize(16);
  // Scaled down to fit the width, as a fitted box would.
  const int natural = QFontMetrics(f).horizontalAdvance(value_);
  // A value 200 px wide in 164 px gets 16 * 164 / 200 = 13 px; below 8 it shrinks no further.
  if (natural > vr.width() && vr.width() > 0) f.setPixelSize(std::max(8, 16 * vr.width() / natural));
  p.setFont(f);
  p.setPen(placeholder_ ? withOpacity(look_.field, 0.5) : look_.field);
  p.drawText(vr, Qt::AlignLeft | Qt::AlignVCenter, value_);
  const QRectF iconBox(vr.right(), vr.top(), width() - vr.right(), vr.height());
  paintIcon(p, iconBox, trailing_, iconSize_, withOpacity(look_.field, 0.70));
  paintUnderline(p, QRectF(rect()), look_.underline, hasFocus());
}

void PickFieldBox::mouseReleaseEvent(QMouseEvent* e) {
  // A release outside the box cancels the tap.
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap) onTap();
}

void PickFieldBox::keyPressEvent(QKeyEvent* e) {
  if ((e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && onTap) {
    onTap();
    return;
  }
  QWidget::keyPressEvent(e);
}

void PickFieldBox::focusInEvent(QFocusEvent* e) {
  setLook(look_);
  if (onFocusIn) onFocusIn(e->reason());
}

void PickFieldBox::focusOutEvent(QFocusEvent*) {
  // Focus is already gone when this event arrives, so setLook picks the resting label colour.
  setLook(look_);
  if (onFocusOut) onFocusOut();
}

}  // namespace tolvane::ui
