/*
 * Carries bytes from a suggested name to a file on disk: the name is cleaned, a dialog is awaited,
 * the bytes go to the chosen path and the outcome is reported. The toasting and the silent save
 * share showSaveFileDialog and writeFile and differ in how they report. The replaceable dialog
 * function is the one piece of shared state. The coroutines take their arguments by value, so
 * these stay valid while a dialog is open.
 */
#include "ui/feedback/FileSaving.h"

#include "ui/feedback/Toast.h"

#include <QClipboard>
#include <QCoro/QCoroSignal>
#include <QFileDialog>
#include <QGuiApplication>
#include <QSaveFile>

namespace tolvane::ui {

// Dots are collapsed until no pair is left, since one pass over "...." still leaves "..":
// "a/b....c" ends as "a-b.c". A blank name comes back empty.
QString sanitizeFileName(const QString& name) {
  QString out = name;
  for (QChar& c : out) {
    if (QStringView(u"\\/:*?\"<>|").contains(c) || c.category() == QChar::Other_Control) c = QLatin1Char('-');
  }
  while (out.contains(QStringLiteral(".."))) out.replace(QStringLiteral(".."), QStringLiteral("."));
  out = out.trimmed();
  // Only "." can still be all dots here. The emptiness test is needed because an empty name has 0
  // dots and size 0, and would otherwise become "-".
  if (!out.isEmpty() && out.count(QLatin1Char('.')) == out.size()) return QStringLiteral("-");
  return out;
}

QString fileNameWithExtension(const QString& name, const QString& extension) {
  const QString ending = QLatin1Char('.') + extension;
  // "Plan.PDF" with "pdf" stays as it is, while "Plan.txt" becomes "Plan.txt.pdf".
  if (name.toLower().endsWith(ending.toLower())) return name;
  return name + ending;
}

QString lastPathSegment(const QString& path) {
  // An absent separator counts as -1, so a path with neither gives cut + 1 = 0 and comes back
  // whole.
  const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
  return path.mid(cut + 1);
}

QString savedFileToastText(const QString& path) {
  return QStringLiteral("„") + lastPathSegment(path) + QStringLiteral("\" gespeichert.");
}

namespace {

SaveFileDialogFunction& dialogOverride() {
  static SaveFileDialogFunction f;
  return f;
}

QCoro::Task<std::optional<QString>> platformSaveFileDialog(QPointer<QWidget> context, QString title,
                                                           QString suggestedName, QStringList allowedExtensions) {
  QWidget* parent = context ? context->window() : nullptr;
  // Deleted here once answered, not on close: a dialog that deletes itself
  // as it closes is gone before the wait for its answer resumes, which then
  // never comes back.
  QPointer<QFileDialog> dialog = new QFileDialog(parent, title);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->selectFile(suggestedName);
  if (!allowedExtensions.isEmpty()) {
    QStringList patterns;
    for (const QString& e : allowedExtensions) patterns.append(QStringLiteral("*.") + e);
    // For "pdf" and "txt" the filter reads "PDF TXT (*.pdf *.txt)".
    dialog->setNameFilter(allowedExtensions.join(QLatin1Char(' ')).toUpper() + QStringLiteral(" (") +
                          patterns.join(QLatin1Char(' ')) + QLatin1Char(')'));
  }
  dialog->open();
  const int result = co_await qCoro(dialog.data(), &QFileDialog::finished);
  if (!dialog) co_return std::nullopt;
  const QStringList chosen = dialog->selectedFiles();
  // The selection is read before this, and the deletion is deferred because the coroutine may
  // still be running inside the dialog's own signal.
  dialog->deleteLater();
  if (result != QDialog::Accepted || chosen.isEmpty()) co_return std::nullopt;
  co_return chosen.first();
}

}  // namespace

QCoro::Task<std::optional<QString>> showSaveFileDialog(QPointer<QWidget> context, QString title,
                                                       QString suggestedName, QStringList allowedExtensions) {
  // Looked up on each call, so a replacement applies from the next dialog on.
  if (dialogOverride()) {
    auto task = dialogOverride()(context, std::move(title), std::move(suggestedName), std::move(allowedExtensions));
    co_return co_await std::move(task);
  }
  auto task = platformSaveFileDialog(context, std::move(title), std::move(suggestedName), std::move(allowedExtensions));
  co_return co_await std::move(task);
}

void setSaveFileDialog(SaveFileDialogFunction dialog) { dialogOverride() = std::move(dialog); }

namespace {
bool writeFile(const QString& path, const QByteArray& bytes) {
  // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed open
  // or a short write leaves an existing file as it was.
  QSaveFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}
}  // namespace

QCoro::Task<std::optional<bool>> writeBytesWithDialog(QPointer<QWidget> context, QByteArray bytes, QString title,
                                                      QString fileName, QStringList allowedExtensions) {
  auto asked = showSaveFileDialog(context, std::move(title), std::move(fileName), std::move(allowedExtensions));
  const std::optional<QString> path = co_await std::move(asked);
  if (!path || path->isEmpty()) co_return std::nullopt;
  co_return writeFile(*path, bytes);
}

QCoro::Task<bool> saveBytesWithDialog(QPointer<QWidget> context, QByteArray bytes, QString title, QString fileName,
                                      QStringList allowedExtensions) {
  auto asked = showSaveFileDialog(context, std::move(title), std::move(fileName), std::move(allowedExtensions));
  const std::optional<QString> path = co_await std::move(asked);
  if (!path || path->isEmpty()) co_return false;
  const bool written = writeFile(*path, bytes);
  ToastService* toasts = toastServiceOrNull();
  if (!written) {
    // A failed write is never reported as saved.
    if (toasts) toasts->showError(context, QStringLiteral("Die Datei konnte nicht gespeichert werden."));
    co_return false;
  }
  if (toasts) toasts->showInfo(context, savedFileToastText(*path));
  co_return true;
}

QCoro::Task<bool> saveBytesAsFile(QPointer<QWidget> context, QByteArray bytes, QString extension, QString fileName,
                                  QString title) {
  // Cleaning comes first because it also trims: "Plan 3/4.pdf " becomes "Plan 3-4.pdf" and is
  // kept, where testing the untrimmed name would append a second ".pdf".
  const QString name = fileNameWithExtension(sanitizeFileName(fileName), extension);
  QStringList allowed{extension};
  auto saving = saveBytesWithDialog(context, std::move(bytes), std::move(title), name, std::move(allowed));
  co_return co_await std::move(saving);
}

void copyTextToClipboard(QPointer<QWidget> context, const QString& text) {
  // The text is copied even when the context is already gone; only the toast depends on it.
  QGuiApplication::clipboard()->setText(text);
  if (!context) return;
  if (ToastService* toasts = toastServiceOrNull()) toasts->showInfo(context, QStringLiteral("Text kopiert."));
}

}  // namespace tolvane::ui
