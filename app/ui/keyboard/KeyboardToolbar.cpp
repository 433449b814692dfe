/*
 * Builds a bar that steers the keyboard focus from outside the focused field. Its arrow buttons
 * walk the focus chain with focusAdjacentTextField, and each change of the application's focus
 * runs refresh, which asks focusedFieldLabel for the name to show. The bar stores no current
 * field; QApplication::focusWidget is read anew each time. This works only while the bar's own
 * buttons never take the focus, so they all use Qt::NoFocus.
 */
#include "ui/keyboard/KeyboardToolbar.h"

#include "ui/buttons/Buttons.h"
#include "ui/fields/FieldIcons.h"
#include "ui/fields/FormTextField.h"
#include "ui/guide/ExplainedArea.h"
#include "ui/text/ThemedText.h"
#include "ui/theme/Motion.h"
#include "ui/theme/Theme.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QVariantAnimation>

namespace tolvane::ui {

namespace {

constexpr int kMaxSteps = 200;

// Trimming serves the test only; a text that is not blank is returned with its spaces.
std::optional<QString> nonBlank(const QString& text) {
  if (text.trimmed().isEmpty()) return std::nullopt;
  return text;
}

// What Tab could reach: shown, enabled and taking the focus by Tab.
bool takesTabFocus(const QWidget* w, const QWidget* window) {
  // The test is bitwise because StrongFocus and WheelFocus contain the TabFocus bit; ClickFocus
  // does not and is left out.
  return w->window() == window && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus);
}

}  // namespace

bool isTextInput(const QWidget* widget) {
  // The walk up the parents covers inner widgets, such as the viewport of a text edit. The window
  // itself is still tested before the walk ends, and a null widget gives false.
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
        qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w))
      return true;
    if (w->isWindow()) break;
  }
  return false;
}

std::optional<QString> focusedFieldLabel() {
  const QWidget* focused = QApplication::focusWidget();
  if (!focused) return std::nullopt;
  for (const QWidget* w = focused; w; w = w->parentWidget()) {
    if (const auto* field = qobject_cast<const FormTextField*>(w)) {
      // A blank label does not end the search for a name: the break leaves this loop and the
      // placeholder is tried next.
      if (auto label = nonBlank(field->params().label)) return label;
      break;
    }
  }
  for (const QWidget* w = focused; w; w = w->parentWidget()) {
    // The nearest input decides, even when its placeholder is blank; its parents are not asked
    // after that.
    if (const auto* line = qobject_cast<const QLineEdit*>(w)) return nonBlank(line->placeholderText());
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(w)) return nonBlank(plain->placeholderText());
    if (const auto* rich = qobject_cast<const QTextEdit*>(w)) return nonBlank(rich->placeholderText());
    if (w->isWindow()) break;
  }
  return std::nullopt;
}

void focusAdjacentTextField(bool forward) {
  QWidget* start = QApplication::focusWidget();
  if (!start) return;
  // setFocus runs focus handlers, and those may delete the starting widget. The QPointer turns
  // null then, and the fallback at the end is skipped.
  QPointer<QWidget> origin(start);
  const QWidget* window = start->window();
  QWidget* cur = start;
  // A step is a move to the next element that takes the focus, as a Tab
  // would make it; the widgets between that take none (labels, frames) are
  // not counted, so a long form still reaches its next field.
  int steps = 0;
  while (steps < kMaxSteps) {
    cur = forward ? cur->nextInFocusChain() : cur->previousInFocusChain();
    // Skipped widgets do not raise the step count, so for them the return to the start is what
    // ends the loop.
    if (!cur || cur == start) break;  // round the chain: no other text input
    if (!takesTabFocus(cur, window)) continue;
    ++steps;
    if (!isTextInput(cur)) continue;
    // The Tab reasons make the move look like a real Tab press to the field; a QLineEdit, for
    // example, selects its text on them.
    cur->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    // A widget with a focus proxy hands the focus on to it, which counts as success too. If
    // neither has the focus, the widget refused it and the search goes on from here.
    if (QApplication::focusWidget() == cur || (cur->focusProxy() && QApplication::focusWidget() == cur->focusProxy()))
      return;
  }
  // Nothing took it: the focus stays (or goes back) where it was.
  if (origin && origin->isVisible() && QApplication::focusWidget() != origin) origin->setFocus(Qt::OtherFocusReason);
}

KeyboardToolbar::KeyboardToolbar(KeyboardToolbarParams params, QWidget* parent)
    : QWidget(parent), params_(std::move(params)), color_(params_.background.value_or(primaryColor(this))) {
  setFixedHeight(kHeight);
  setAttribute(Qt::WA_TranslucentBackground);
  const QColor on = onPrimaryColor(this);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(8, 0, 8, 0);
  row->setSpacing(0);

  IconButtonParams prev;
  prev.icon = fieldicons::keyboardArrowUp;
  prev.color = on;
  prev.size = 40;
  prev.tooltip = QStringLiteral("Voriges Feld");
  prev.onPressed = [] { focusAdjacentTextField(false); };
  auto* previous = new IconActionButton(prev, this);
  previous->setObjectName(QStringLiteral("keyboard_bar_previous"));
  // Taking the focus on a click would make this button the starting point of the search and empty
  // the label.
  previous->setFocusPolicy(Qt::NoFocus);
  row->addWidget(previous);

  // The copy carries over colour and size; only icon, tooltip and action differ.
  IconButtonParams nextParams = prev;
  nextParams.icon = fieldicons::keyboardArrowDown;
  nextParams.tooltip = QStringLiteral("Nächstes Feld");
  nextParams.onPressed = [] { focusAdjacentTextField(true); };
  auto* next = new IconActionButton(nextParams, this);
  next->setObjectName(QStringLiteral("keyboard_bar_next"));
  next->setFocusPolicy(Qt::NoFocus);
  row->addWidget(next);
  row->addSpacing(8);

  // Two lines at most, a longer label ends in an ellipsis.
  label_ = new AppText(QString(), textOptions(on, std::nullopt, 2, TextOverflow::ellipsis), this);
  label_->setObjectName(QStringLiteral("keyboard_bar_label"));
  // Ignored keeps a long label from widening the bar; it gets whatever width the buttons leave.
  label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  row->addWidget(label_, 1, Qt::AlignVCenter);
  row->addStretch();  // keeps "Fertig" at the end while there is no label

  AppButton* doneButton = makeTextLinkButton(QStringLiteral("Fertig"), [this] { done(); }, fieldicons::keyboardHide, on);
  doneButton->setObjectName(QStringLiteral("keyboard_bar_done"));
  doneButton->setFocusPolicy(Qt::NoFocus);
  row->addWidget(new ExplainedArea(
      QStringLiteral("Tastatur schließen"),
      QStringLiteral("Schließt die Bildschirmtastatur. Die Eingaben bleiben stehen; übernommen werden sie erst mit "
                     "dem Speichern-Knopf."),
      doneButton, this));

  // An action with a missing label or icon gets no button, and action_ stays null.
  if (params_.actionLabel && params_.actionIcon && params_.action) {
    row->addSpacing(8);
    ButtonParams b;
    b.label = *params_.actionLabel;
    b.icon = *params_.actionIcon;
    b.onPressed = params_.action;
    action_ = makeFilledButton(b, this);
    action_->setFocusPolicy(Qt::NoFocus);
    row->addWidget(action_);
  }

  fade_ = new QVariantAnimation(this);
  connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    color_ = v.value<QColor>();
    update();
  });
  // The bar lives only while shown; the connection ends with it.
  connect(qApp, &QApplication::focusChanged, this, [this] { refresh(); });
  // A field may already hold the focus when the bar appears, and no focusChanged would report it.
  refresh();
}

void KeyboardToolbar::setBackground(const QColor& color) {
  // Stopping first leaves color_ at the shade reached so far, so a new fade starts from what is on
  // screen and does not jump.
  fade_->stop();
  fade_->setDuration(motionDuration(200));
  // motionDuration can yield 0; the colour is then set at once without the animation.
  if (fade_->duration() == 0) {
    color_ = color;
    update();
    return;
  }
  fade_->setStartValue(color_);
  fade_->setEndValue(color);
  fade_->start();
}

void KeyboardToolbar::refresh() {
  const std::optional<QString> label = focusedFieldLabel();
  label_->setText(label.value_or(QString()));
  label_->setVisible(label.has_value());
}

void KeyboardToolbar::done() {
  // Clearing the focus emits focusChanged, so refresh hides the label without a call here.
  if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
}

void KeyboardToolbar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), color_);
}

}  // namespace tolvane::ui
