/*
 * Checks for a source with text both when an insertion is offered and when it is carried out, so a
 * null or textless source leaves the document unchanged.
 */
#include "ui/fields/PlainTextEdit.h"

#include <QMimeData>

namespace tolvane::ui {

PlainTextEdit::PlainTextEdit(QWidget* parent) : QPlainTextEdit(parent) {}

PlainTextEdit::PlainTextEdit(const QString& text, QWidget* parent) : QPlainTextEdit(text, parent) {}

bool PlainTextEdit::canInsertFromMimeData(const QMimeData* source) const { return source && source->hasText(); }

void PlainTextEdit::insertFromMimeData(const QMimeData* source) {
  if (!source || !source->hasText()) return;
  insertPlainText(source->text());
  ensureCursorVisible();
}

}  // namespace tolvane::ui
