/*
 * Draws and drives three form controls: a drop-down field, a checkbox row and a switch. None of
 * them changes its own value on user input; they pass the wanted value to a callback, and the
 * display follows only when the owner calls setValue(), which does not invoke the callback. The
 * drop-down has a pill and an underlined form, both painted by hand, while its read-only form
 * without the pill is built from two labels. Its texts and colours all derive from options_,
 * index_ and selectedLabel_, so painting and the labels share the same helpers.
 */
#include "ui/fields/SelectField.h"

#include "ui/fields/FieldIcons.h"
#include "ui/fields/FieldSupport.h"
#include "ui/scopes/Scopes.h"
#include "ui/theme/Theme.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvane::ui {

namespace {
// A paper font replaces only the family; the size is 16 pixels whatever the theme says.
QFont valueFont(const QWidget* w) {
  QFont f = themeOf(w).text.bodyLarge.font();
  if (auto family = paperFontOf(w)) f.setFamily(*family);
  f.setPixelSize(16);
  return f;
}
}  // namespace

SelectColors selectColorsOf(const QWidget* c) {
  // The secondary text colour of read-only labels on light surfaces is the
  // theme's on-primary-container ink.
  return {primaryColor(c), onPrimaryColor(c), secondaryColor(c), onPrimaryContainerOf(c), errorColor(c),
          onPrimaryContainerOf(c)};
}

SelectFieldBase::SelectFieldBase(SelectFieldOptions options, QStringList itemLabels, std::optional<int> index,
                                 std::optional<QString> selectedLabel, std::function<void(int)> onChosen, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), labels_(std::move(itemLabels)), index_(index),
      selectedLabel_(std::move(selectedLabel)), onChosen_(std::move(onChosen)) {
  setAttribute(Qt::WA_TranslucentBackground);
  // A read-only field can still be tapped when onTap is set, but it takes no keyboard focus and
  // opens no menu.
  const bool tappable = !options_.readOnly || options_.onTap;
  setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
  if (!options_.readOnly) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_NoMouseReplay);  // a press that closes the menu only closes it
  }
  if (options_.readOnly && !options_.pillStyle) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    auto* label = new QLabel(options_.label, this);
    QFont lf = font();
    lf.setPixelSize(12);
    label->setFont(lf);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(labelColor())));
    // Lets clicks on the label fall through to this widget, whose mouseReleaseEvent() calls onTap.
    // The value below must keep its mouse events for text selection and therefore needs the event
    // filter.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    col->addWidget(label);
    auto* value = new QLabel(shownText(), this);
    value->setFont(themeOf(this).text.bodyLarge.font());
    value->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(shownTextColor())));
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    value->installEventFilter(this);
    value_ = value;
    col->addWidget(value);
  }
}

// The index decides whether there is a value at all: with 3 labels an index of 3 gives none, even
// if selectedLabel_ is set. With a valid index, selectedLabel_ replaces the item's own label.
std::optional<QString> SelectFieldBase::valueLabel() const {
  if (!index_ || *index_ < 0 || *index_ >= labels_.size()) return std::nullopt;
  return selectedLabel_ ? *selectedLabel_ : labels_[*index_];
}

// Worked out anew on each call, so a changed theme or scope shows at the next repaint.
SelectFieldLook SelectFieldBase::look() const {
  return selectDropDownLook(selectColorsOf(this), missing(), options_.onDarkSurface, options_.pillStyle,
                            isInBorderlessFields(this));
}

QString SelectFieldBase::shownText() const {
  if (options_.readOnly && options_.pillStyle)
    return selectReadOnlyPill(options_.label, valueLabel(), look().text).text;
  if (options_.readOnly) return selectReadOnlyText(valueLabel());
  // An empty pill shows its label as a hint. The underlined form returns an empty text instead,
  // because its label is painted on a line of its own.
  return valueLabel().value_or(options_.pillStyle ? options_.label : QString());
}

QColor SelectFieldBase::shownTextColor() const {
  const SelectFieldLook l = look();
  if (options_.readOnly && options_.pillStyle) return selectReadOnlyPill(options_.label, valueLabel(), l.text).color;
  if (options_.readOnly) return options_.onDarkSurface ? l.text : selectColorsOf(this).onPrimaryContainer;
  if (options_.pillStyle && !valueLabel()) return l.label;  // the hint
  return l.text;
}

QColor SelectFieldBase::labelColor() const {
  if (options_.readOnly) return selectReadOnlyLabelColor(selectColorsOf(this), options_.onDarkSurface);
  const SelectFieldLook l = look();
  return (valueLabel() || hasFocusLook()) ? l.floatingLabel : l.label;
}

// An open menu counts as focus, so the field keeps its highlighted border while the menu handles
// the keys.
bool SelectFieldBase::hasFocusLook() const { return hasFocus() || (menu_ && menu_->isVisible()); }

void SelectFieldBase::setValue(std::optional<int> index, std::optional<QString> selectedLabel) {
  index_ = index;
  selectedLabel_ = std::move(selectedLabel);
  // value_ is assigned only in the read-only label form; the painted forms get the new text
  // through update().
  if (auto* v = qobject_cast<QLabel*>(value_)) v->setText(shownText());
  update();
}

QMenu* SelectFieldBase::openMenu() {
  if (options_.readOnly) return nullptr;
  if (menu_) menu_->close();
  // Pop-ups take the theme from outside the paper form.
  const Theme outer = outerThemeOf(this);
  auto* menu = new QMenu(this);
  // The menu deletes itself when it closes, so the returned pointer must not be kept beyond that.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  QFont f = font();
  f.setPixelSize(16);
  menu->setFont(f);
  menu->setStyleSheet(QStringLiteral("QMenu { background-color: %1; border: none; padding: 6px; }"
                                     "QMenu::item { color: white; padding: 8px 16px; border-radius: 8px; }"
                                     "QMenu::item:selected { background-color: rgba(255,255,255,0.14); }")
                          .arg(outer.colors.secondary.name()));
  for (int i = 0; i < labels_.size(); ++i) {
    QAction* a = menu->addAction(labels_[i]);
    connect(a, &QAction::triggered, this, [this, i] { choose(i); });
  }
  menu->setMinimumWidth(width());
  // aboutToHide comes while the menu is still visible, but update() only schedules the painting,
  // and by then hasFocusLook() sees the menu closed.
  connect(menu, &QMenu::aboutToHide, this, [this] { update(); });
  menu_ = menu;
  // popup() returns at once, unlike exec(), so the choice arrives later through the triggered
  // signal.
  menu->popup(mapToGlobal(QPoint(0, height())));
  update();
  return menu;
}

void SelectFieldBase::choose(int index) {
  if (onChosen_) onChosen_(index);
}

QSize SelectFieldBase::sizeHint() const {
  if (options_.pillStyle) return {200, 44};
  if (options_.readOnly) return QWidget::sizeHint();
  return {200, 56};
}

QFont SelectFieldBase::labelFont() const {
  QFont lf = font();
  lf.setPixelSize(12);
  return lf;
}

QString SelectFieldBase::shownLabel() const {
  // The label's line has no arrow: it may take the whole width.
  return QFontMetrics(labelFont()).elidedText(options_.label, Qt::ElideRight, width());
}

void SelectFieldBase::paintEvent(QPaintEvent*) {
  if (options_.readOnly && !options_.pillStyle) return;  // the labels draw themselves
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const SelectFieldLook l = look();
  const bool focused = hasFocusLook() && !options_.readOnly;
  const QFont vf = valueFont(this);
  if (options_.pillStyle) {
    // The pill keeps its height of 44 and is centred in a taller widget: at a height of 60 it
    // starts at y = 8.
    const QRectF box = QRectF(0, (height() - 44) / 2.0, width(), 44);
    const double bw = options_.readOnly ? 1 : (focused ? l.focusedWidth : l.borderWidth);
    QColor border = options_.readOnly ? withOpacity(primaryColor(this), 0.20) : (focused ? l.focusedBorder : l.border);
    if (!l.borderless) {
      p.setPen(QPen(border, bw));
      p.setBrush(Qt::NoBrush);
      // Moving the outline in by half the pen width keeps the whole stroke inside the box; a 2
      // pixel pen is moved in by 1.
      p.drawRoundedRect(box.adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2), 22, 22);
    }
    // Leaves room for the arrow: in a field 200 wide the text runs from 16 to 164 and the arrow
    // from 168 to 192.
    const int right = options_.readOnly ? 16 : 4 + 24 + 8;
    const QRect text = box.toRect().adjusted(16, 0, -right, 0);
    p.setFont(vf);
    p.setPen(shownTextColor());
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(vf).elidedText(shownText(), Qt::ElideRight, text.width()));
    if (!options_.readOnly)
      paintIcon(p, QRectF(width() - 8 - 24, box.top(), 24, box.height()), fieldicons::expandMore, 24, l.arrow);
    return;
  }
  // The underlined drop-down: label on top, value, arrow, underline.
  p.setFont(labelFont());
  p.setPen(labelColor());
  p.drawText(QRect(0, 4, width(), 16), Qt::AlignLeft | Qt::AlignVCenter, shownLabel());
  // At the hinted size of 200 by 56 the value takes x 0 to 160 and y 22 to 52, which keeps it
  // clear of the label above, the arrow at 168 and the underline.
  const QRect text(0, 22, width() - 40, height() - 26);
  p.setFont(vf);
  p.setPen(l.text);
  p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(vf).elidedText(shownText(), Qt::ElideRight, text.width()));
  paintIcon(p, QRectF(width() - 8 - 24, text.top(), 24, text.height()), fieldicons::expandMore, 24, l.arrow);
  if (!l.borderless) {
    // The line is measured up from the bottom edge, so the focused width grows upwards and the
    // field keeps its size.
    const double w = focused ? l.focusedWidth : l.borderWidth;
    p.fillRect(QRectF(0, height() - w, width(), w), focused ? l.focusedBorder : l.border);
  }
}

void SelectFieldBase::mouseReleaseEvent(QMouseEvent* e) {
  // Only a left release inside the field counts, so dragging out before letting go cancels the
  // click.
  if (e->button() != Qt::LeftButton || !rect().contains(e->position().toPoint())) return;
  if (options_.readOnly) {
    if (options_.onTap) options_.onTap();
    return;
  }
  setFocus(Qt::MouseFocusReason);
  openMenu();
}

bool SelectFieldBase::eventFilter(QObject* watched, QEvent* event) {
  // The selectable value takes the release; the whole column still taps.
  if (watched == value_ && event->type() == QEvent::MouseButtonRelease && options_.onTap &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
    options_.onTap();
  // The event is never consumed, so the label still finishes its own text selection.
  return false;
}

void SelectFieldBase::keyPressEvent(QKeyEvent* e) {
  if (!options_.readOnly && (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
    openMenu();
    return;
  }
  QWidget::keyPressEvent(e);
}

// ---- CheckboxRow

CheckboxRow::CheckboxRow(bool value, std::function<void(bool)> onChanged, bool onDarkSurface,
                         std::optional<QString> label, QWidget* parent)
    : QWidget(parent), value_(value), onChanged_(std::move(onChanged)), onDark_(onDarkSurface), label_(std::move(label)) {
  setAttribute(Qt::WA_TranslucentBackground);
  setCursor(onChanged_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
  // Without a callback the row is disabled, which stops mouse input and makes paintEvent() draw it
  // at half opacity.
  setEnabled(bool(onChanged_));
}

void CheckboxRow::setValue(bool value) {
  value_ = value;
  update();
}

// Box and check mark swap their two colours on a dark surface, so the mark contrasts with the
// filled box in both cases.
QColor CheckboxRow::boxColor() const { return onDark_ ? onPrimaryColor(this) : primaryColor(this); }
QColor CheckboxRow::checkColor() const { return onDark_ ? primaryColor(this) : onPrimaryColor(this); }

void CheckboxRow::tap() {
  if (onChanged_) onChanged_(!value_);
}

QSize CheckboxRow::sizeHint() const {
  if (!label_) return {24, 24};
  const QFontMetrics fm(themeOf(this).text.bodyLarge.font());
  // The box takes a slot of 24 and a gap of 8, so the label starts at x = 32, the same offset
  // paintEvent() uses.
  return {24 + 8 + fm.horizontalAdvance(*label_), std::max(24, fm.height()) + 8};
}

void CheckboxRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (!isEnabled()) p.setOpacity(0.5);
  const QRectF box(3, (height() - 18) / 2.0, 18, 18);
  p.setPen(QPen(boxColor(), 2));
  p.setBrush(value_ ? boxColor() : QColor(Qt::transparent));
  p.drawRoundedRect(box, 4, 4);
  if (value_) paintIcon(p, box, fieldicons::check, 16, checkColor());
  if (!label_) return;
  const QFont f = themeOf(this).text.bodyLarge.font();
  p.setFont(f);
  p.setPen(onDark_ ? onPrimaryColor(this) : onPrimaryContainerOf(this));
  const QRect text(24 + 8, 0, width() - 32, height());
  p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(f).elidedText(*label_, Qt::ElideRight, text.width()));
}

void CheckboxRow::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) tap();
}

// ---- AppSwitch

AppSwitch::AppSwitch(bool value, std::function<void(bool)> onChanged, QWidget* parent)
    : QWidget(parent), value_(value), onChanged_(std::move(onChanged)) {
  setAttribute(Qt::WA_TranslucentBackground);
  setCursor(Qt::PointingHandCursor);
  setEnabled(bool(onChanged_));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void AppSwitch::setValue(bool value) {
  value_ = value;
  update();
}

SwitchColors AppSwitch::colors() const {
  // The accent has to contrast with the surface the switch lies on, hence the choice between the
  // primary colour and its counterpart.
  const QColor accent = AppSurface(this) == Surface::light ? primaryColor(this) : onPrimaryColor(this);
  return appSwitchColors(accent, bool(onChanged_));
}

void AppSwitch::tap() {
  if (onChanged_) onChanged_(!value_);
}

void AppSwitch::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const SwitchColors c = colors();
  const QRectF track(2, (height() - 28) / 2.0, 48, 28);
  p.setPen(Qt::NoPen);
  p.setBrush(c.track);
  p.drawRoundedRect(track, 14, 14);
  const double d = value_ ? 20 : 14;
  // QRectF::right() is left plus width, here 50, so the thumb's centre is at x = 36 when on and 16
  // when off. The thumb also grows from 14 to 20 pixels when on.
  const double cx = value_ ? track.right() - 14 : track.left() + 14;
  p.setBrush(c.thumb);
  p.drawEllipse(QPointF(cx, track.center().y()), d / 2, d / 2);
}

void AppSwitch::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) tap();
}

}  // namespace tolvane::ui
