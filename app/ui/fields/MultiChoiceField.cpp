/*
 * Paints a rounded drop-down field and ties it to a multi-select list. A left click released
 * inside the field, Space or Enter leads to openList, which hands the options and ticks in params_
 * to the dropdown and gets each toggle back through one callback. That callback brings
 * params_.selected up to date, then runs the caller's action. The painted text does not follow the
 * ticks; setText changes it.
 */
#include "ui/fields/MultiChoiceField.h"

#include "ui/components/AnchoredPanel.h"
#include "ui/components/SmallViews.h"
#include "ui/theme/Theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace tolvane::ui {

namespace {
constexpr int kHeight = 48;
constexpr int kIconSize = 20;
constexpr IconGlyph kDropdown{0xE5C5};  // arrow_drop_down
}  // namespace

MultiChoiceField::MultiChoiceField(MultiChoiceFieldParams params, QWidget* parent)
    : QWidget(parent), params_(std::move(params)) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setToolTip(params_.text);
}

// An open list outlives a field that its caller rebuilds on a toggle: it
// holds the toggle action itself, not the field.
MultiChoiceField::~MultiChoiceField() = default;

void MultiChoiceField::setText(const QString& text) {
  params_.text = text;
  setToolTip(text);
  update();
}

QSize MultiChoiceField::sizeHint() const { return {200, kHeight}; }
QSize MultiChoiceField::minimumSizeHint() const { return {80, kHeight}; }

AnchoredPanelLayer* MultiChoiceField::openList() {
  // list_ is a QPointer and turns null once the panel is destroyed; until then a second click or
  // key gets the same panel.
  if (list_) return list_;
  QPointer<MultiChoiceField> self(this);
  list_ = openMultiSelectDropdown(this, params_.options, params_.selected, params_.optionLabel,
                                  [self, toggled = params_.onToggled](const QVariant& option, bool on) {
                                    // Keep the ticks for a reopening of this same field.
                                    if (self) {
                                      QVariantList& selected = self->params_.selected;
                                      if (on && !selected.contains(option)) selected << option;
                                      if (!on) selected.removeAll(option);
                                    }
                                    // Comes last and touches nothing of the field afterwards,
                                    // since the caller may delete the field in here.
                                    if (toggled) toggled(option, on);
                                  });
  return list_;
}

void MultiChoiceField::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  shape.addRoundedRect(box, 16, 16);
  p.fillPath(shape, params_.background.value_or(primaryContainerOf(this)));
  if (hasFocus()) {
    p.setPen(QPen(primaryColor(this), 1.5));
    p.drawPath(shape);
  }
  const QColor ink = params_.foreground.value_or(onPrimaryContainerOf(this));
  const QRectF iconBox(12, (height() - kIconSize) / 2.0, kIconSize, kIconSize);
  paintIcon(p, iconBox, params_.icon, kIconSize, ink);
  const QRectF arrowBox(width() - 12 - kIconSize, (height() - kIconSize) / 2.0, kIconSize, kIconSize);
  paintIcon(p, arrowBox, kDropdown, kIconSize, ink);
  // The text gets the space between the icons, less 8 on either side: at width 200 it runs from 40
  // to 160, at the minimum hint of 80 its width is 0.
  const QRectF textBox(iconBox.right() + 8, 0, arrowBox.left() - 8 - (iconBox.right() + 8), height());
  p.setPen(ink);
  p.setFont(font());
  p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
             fontMetrics().elidedText(params_.text, Qt::ElideRight, int(textBox.width())));
}

void MultiChoiceField::mouseReleaseEvent(QMouseEvent* e) {
  // A press dragged off the field and released outside opens nothing.
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) openList();
}

void MultiChoiceField::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    openList();
    return;
  }
  QWidget::keyPressEvent(e);
}

}  // namespace tolvane::ui
