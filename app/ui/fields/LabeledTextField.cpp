/*
 * Builds a one-line or a multi-line input inside a painted rounded box and keeps it in step with
 * the caller's controller. Typing goes through onUserEdit to the controller and then to onChanged;
 * a change of the controller comes back through syncFromController. Both paths end in
 * rebuildTrailing, which picks the trailing element from the controller's text. The flag syncing_
 * keeps a text set by code from being taken for typing.
 */
#include "ui/fields/LabeledTextField.h"

#include "ui/buttons/Buttons.h"
#include "ui/fields/FieldIcons.h"
#include "ui/fields/FieldSupport.h"
#include "ui/fields/PlainTextEdit.h"
#include "ui/theme/Theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>

namespace tolvane::ui {

// The first matching rule wins: password mode ignores the clear button, and the empty-state action
// needs clearButton as well as its own mode. With both on, an empty text gives the action and "a"
// gives the clear button.
LabeledTrailing labeledTrailing(bool password, bool textHidden, bool clearButton, bool emptyStateActionMode,
                                bool textEmpty) {
  if (password) return textHidden ? LabeledTrailing::showPassword : LabeledTrailing::hidePassword;
  if (!clearButton) return LabeledTrailing::none;
  if (emptyStateActionMode && textEmpty) return LabeledTrailing::emptyStateAction;
  return textEmpty ? LabeledTrailing::none : LabeledTrailing::clear;
}

LabeledTextField::LabeledTextField(LabeledTextFieldParams params, QWidget* parent)
    : QWidget(parent), params_(std::move(params)) {
  setAttribute(Qt::WA_TranslucentBackground);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(params_.leadingIcon ? 14 : 20, 4, 8, 4);
  row->setSpacing(8);
  if (params_.leadingIcon) row->addWidget(new AppIcon(*params_.leadingIcon, 22, primaryColor(this), this));
  const QColor ink = onPrimaryContainerOf(this);
  const QColor hint = onSecondaryColorOf(this);  // the theme has no on-secondary-container
  QPalette pal;
  pal.setColor(QPalette::Text, ink);
  pal.setColor(QPalette::Base, Qt::transparent);
  pal.setColor(QPalette::PlaceholderText, hint);
  const QFont font = themeOf(this).text.bodyLarge.font();
  const QString sheet = QStringLiteral("background: transparent; border: none; color: %1;").arg(cssColor(ink));
  // Password mode takes the one-line input whatever maxLines says, since only QLineEdit has an
  // echo mode.
  if (params_.maxLines <= 1 || params_.password) {
    line_ = new QLineEdit(this);
    line_->setFrame(false);
    line_->setFont(font);
    line_->setPalette(pal);
    // "•" for hidden text.
    line_->setStyleSheet(QStringLiteral("QLineEdit { %1 lineedit-password-character: 8226; }").arg(sheet));
    line_->setPlaceholderText(params_.hint);
    line_->setMinimumHeight(40);
    if (params_.password) {
      line_->setEchoMode(QLineEdit::Password);
      line_->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);
    }
    connect(line_, &QLineEdit::textEdited, this, &LabeledTextField::onUserEdit);
    connect(line_, &QLineEdit::returnPressed, this, [this] {
      if (params_.onSubmitted) params_.onSubmitted(line_->text());
    });
    row->addWidget(line_, 1);
  } else {
    plain_ = new PlainTextEdit(this);
    plain_->setFrameShape(QFrame::NoFrame);
    plain_->setFont(font);
    plain_->setPalette(pal);
    plain_->setStyleSheet(QStringLiteral("QPlainTextEdit { %1 }").arg(sheet));
    plain_->setPlaceholderText(params_.hint);
    const int lineH = QFontMetrics(font).lineSpacing();
    plain_->setMinimumHeight(lineH * std::max(1, params_.minLines) + 12);
    // The larger of both counts is used, so the maximum height cannot fall below the minimum. With
    // a line spacing of 20, 8 and 20 lines give 172 to 412 pixels.
    plain_->setMaximumHeight(lineH * std::max(params_.minLines, params_.maxLines) + 12);
    // Unlike textEdited of the one-line input, textChanged also fires when code sets the text;
    // onUserEdit filters those calls by syncing_.
    connect(plain_, &QPlainTextEdit::textChanged, this, &LabeledTextField::onUserEdit);
    row->addWidget(plain_, 1);
  }
  setFocusProxy(input());
  trailingSlot_ = new QWidget(this);
  auto* slot = new QHBoxLayout(trailingSlot_);
  slot->setContentsMargins(0, 0, 0, 0);
  row->addWidget(trailingSlot_, 0, Qt::AlignVCenter);
  if (params_.controller) connect(params_.controller, &TextController::changed, this, &LabeledTextField::syncFromController);
  // Fills in the controller's initial text and builds the first trailing element, so the trailing
  // slot must exist by now.
  syncFromController();
  if (params_.autofocus) {
    QPointer<LabeledTextField> self(this);
    // Queued, so that the focus is set from the event loop, after the constructor has returned and
    // the caller can have placed the field in its window.
    QMetaObject::invokeMethod(this, [self] {
      if (self) self->input()->setFocus(Qt::OtherFocusReason);
    }, Qt::QueuedConnection);
  }
}

QWidget* LabeledTextField::input() const {
  if (line_) return line_;
  return plain_;
}

void LabeledTextField::syncFromController() {
  const QString text = params_.controller ? params_.controller->text() : QString();
  syncing_ = true;
  // Only a differing text is written: setting the same one again would move the cursor to the end
  // while the user types in the middle.
  if (line_ && line_->text() != text) line_->setText(text);
  if (plain_ && plain_->toPlainText() != text) plain_->setPlainText(text);
  syncing_ = false;
  rebuildTrailing();
}

void LabeledTextField::onUserEdit() {
  if (syncing_) return;
  const QString text = line_ ? line_->text() : plain_->toPlainText();
  if (params_.controller) {
    syncing_ = true;
    params_.controller->setText(text);
    syncing_ = false;
  }
  rebuildTrailing();
  // Reached by user edits only. A text set through the controller, as by the clear button, does
  // not call onChanged.
  if (params_.onChanged) params_.onChanged(text);
}

void LabeledTextField::rebuildTrailing() {
  // Without a controller the text counts as empty here, whatever the input shows.
  const QString text = params_.controller ? params_.controller->text() : QString();
  const LabeledTrailing next =
      labeledTrailing(params_.password, hidden_, params_.clearButton, params_.emptyStateActionMode, text.isEmpty());
  // Keeps the present button while the kind stays the same, so typing on from "a" to "ab" does not
  // replace the clear button.
  if (next == trailingKind_ && (trailing_ || next == LabeledTrailing::none)) return;
  trailingKind_ = next;
  delete trailing_;
  trailing_ = nullptr;
  if (next == LabeledTrailing::none) return;
  IconButtonParams p;
  p.color = primaryColor(this);
  p.size = 40;
  switch (next) {
    case LabeledTrailing::showPassword: p.icon = fieldicons::visibility; break;
    case LabeledTrailing::hidePassword: p.icon = fieldicons::visibilityOff; break;
    case LabeledTrailing::emptyStateAction: p.icon = fieldicons::filter; break;
    case LabeledTrailing::clear: p.icon = fieldicons::close; break;
    case LabeledTrailing::none: break;
  }
  p.onPressed = [this] { pressTrailing(); };
  QWidget* button = new IconActionButton(p, trailingSlot_);
  if (next == LabeledTrailing::emptyStateAction && params_.emptyStateActionWrapper) {
    // The wrapper must return a widget, as the result is used unchecked. That widget, not the
    // inner button, goes into the slot and is deleted at the next change of kind.
    button = params_.emptyStateActionWrapper(button);
    button->setParent(trailingSlot_);
  }
  trailing_ = button;
  trailingSlot_->layout()->addWidget(button);
  // Needed because setParent hides a widget and the slot may already be on screen.
  button->show();
}

void LabeledTextField::pressTrailing() {
  switch (trailingKind_) {
    case LabeledTrailing::showPassword:
    case LabeledTrailing::hidePassword:
      hidden_ = !hidden_;
      // The echo mode follows at once, while the icon changes only when the queued rebuild reads
      // the new hidden_.
      if (line_) line_->setEchoMode(hidden_ ? QLineEdit::Password : QLineEdit::Normal);
      // Queued: the button that runs this is replaced.
      QMetaObject::invokeMethod(this, &LabeledTextField::rebuildTrailing, Qt::QueuedConnection);
      break;
    case LabeledTrailing::emptyStateAction:
      if (params_.emptyStateAction) params_.emptyStateAction();
      break;
    case LabeledTrailing::clear:
      if (params_.controller) params_.controller->clear();
      break;
    case LabeledTrailing::none: break;
  }
}

void LabeledTextField::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double bw = params_.borderColor ? 1.5 : 0;
  // A pen is drawn centred on its path, so the box shrinks by half the border, 0.75 on each side,
  // to keep the whole line inside the widget.
  const QRectF box = QRectF(rect()).adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2);
  // Capped at half the height, which gives round ends: a box 48 high with the default radius of 32
  // is drawn with 24.
  const double r = std::min(params_.cornerRadius, box.height() / 2);
  p.setPen(params_.borderColor ? QPen(*params_.borderColor, bw) : Qt::NoPen);
  p.setBrush(params_.fillColor.value_or(primaryContainerOf(this)));
  p.drawRoundedRect(box, r, r);
}

}  // namespace tolvane::ui
