/*
 * Holds an observable text with its ranges, and a line edit that writes its edits into such a
 * model. The setters return early on an equal value, so changed() fires only for real changes.
 */
#include "ui/feedback/TextController.h"

namespace tolvane::ui {

TextController::TextController(QString text, QObject* parent) : QObject(parent), text_(std::move(text)) {}

void TextController::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  // The caret goes to the end ("abc" gives 3, 3), and the composing range is dropped because both
  // counted positions in the old text.
  selection_ = {int(text.size()), int(text.size())};
  composing_ = {};
  Q_EMIT changed();
}

void TextController::setSelection(TextRange r) {
  if (r == selection_) return;
  selection_ = r;
  Q_EMIT changed();
}

void TextController::setComposing(TextRange r) {
  if (r == composing_) return;
  composing_ = r;
  Q_EMIT changed();
}

QString digitsOnly(const QString& text) {
  QString out;
  for (QChar c : text)
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) out += c;
  return out;
}

MirroredTextField::MirroredTextField(TextController* target, bool numeric, QWidget* parent)
    : QLineEdit(parent), target_(target), numeric_(numeric) {
  setText(target ? (numeric ? digitsOnly(target->text()) : target->text()) : QString());
  if (numeric_) {
    setAlignment(Qt::AlignCenter);
    setInputMethodHints(Qt::ImhDigitsOnly);
  }
  // Connected after the initial setText, so filtering the start value does not write back to the
  // target.
  connect(this, &QLineEdit::textChanged, this, &MirroredTextField::onEdited);
}

void MirroredTextField::onEdited(const QString& text) {
  if (numeric_) {
    const QString digits = digitsOnly(text);
    if (digits != text) {
      // Moves the cursor left by the characters dropped before it: "12a3" with the cursor at 3
      // gives 3 - 1 = 2.
      const int cursor = cursorPosition() - int(text.left(cursorPosition()).size() - digitsOnly(text.left(cursorPosition())).size());
      setText(digits);  // re-enters with the clean text
      setCursorPosition(std::clamp(cursor, 0, int(digits.size())));
      return;
    }
  }
  if (target_ && target_->text() != text) target_->setText(text);
}

}  // namespace tolvane::ui
