/*
 * Keeps a label page and an editor page in one stack and switches between them through setEditing.
 * Enter or leaving the editor runs submit, which stores the text, returns to the label and then
 * calls the callback, even if nothing changed; Escape runs cancel, which puts the stored text
 * back. The flag editing_ marks an open edit, so signals that arrive after its end do nothing.
 */
#include "ui/fields/InlineEditableText.h"

#include "ui/buttons/Buttons.h"
#include "ui/theme/Theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStackedLayout>

namespace tolvane::ui {

namespace {
inline constexpr IconGlyph kPencil{0xF097};
}

bool inlineEditStartsEditing(const QString& text, bool editWhenEmpty) { return editWhenEmpty && text.isEmpty(); }

InlineEditableText::InlineEditableText(QString text, bool editWhenEmpty,
                                       std::function<void(const QString&)> onSubmitted, QWidget* parent)
    : QWidget(parent), text_(std::move(text)), onSubmitted_(std::move(onSubmitted)) {
  stack_ = new QStackedLayout(this);
  stack_->setContentsMargins(0, 0, 0, 0);
  auto* display = new QWidget(this);
  auto* row = new QHBoxLayout(display);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  label_ = new QLabel(text_, display);
  label_->setTextFormat(Qt::PlainText);
  row->addWidget(label_, 1);
  IconButtonParams pencil;
  pencil.icon = kPencil;
  pencil.size = 32;
  pencil.iconSize = 18;
  pencil.tooltip = QStringLiteral("Bearbeiten");
  pencil.onPressed = [this] { startEditing(); };
  row->addWidget(new IconActionButton(pencil, display));
  stack_->addWidget(display);
  editor_ = new QLineEdit(text_, this);
  connect(editor_, &QLineEdit::returnPressed, this, [this] { submit(); });
  // Enter emits returnPressed and then editingFinished, and leaving the editor emits the latter
  // alone. After a submit or a cancel editing_ is already false, so a text is not handed over
  // twice and a cancelled one not at all.
  connect(editor_, &QLineEdit::editingFinished, this, [this] {
    if (editing_) submit();
  });
  editor_->installEventFilter(this);
  stack_->addWidget(editor_);
  setEditing(inlineEditStartsEditing(text_, editWhenEmpty));
}

void InlineEditableText::startEditing() {
  editor_->setText(text_);
  setEditing(true);
  editor_->setFocus(Qt::OtherFocusReason);
}

void InlineEditableText::submit() {
  if (!editing_) return;
  text_ = editor_->text();
  label_->setText(text_);
  setEditing(false);
  if (onSubmitted_) onSubmitted_(text_);
}

void InlineEditableText::cancel() {
  editor_->setText(text_);
  setEditing(false);
}

bool InlineEditableText::eventFilter(QObject* watched, QEvent* event) {
  if (watched == editor_ && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && editing_) {
    cancel();
    // Consumed, so that Escape does not also close a dialog around the field.
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void InlineEditableText::setEditing(bool editing) {
  // Set before the page changes: hiding the focused editor can run the editingFinished handler,
  // which reads this flag.
  editing_ = editing;
  stack_->setCurrentIndex(editing ? 1 : 0);
}

}  // namespace tolvane::ui
