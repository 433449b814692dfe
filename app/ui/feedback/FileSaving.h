#pragma once
// Saving bytes as a file the user picks, and copying a text to the
// clipboard, each confirmed with an info toast. The save-file dialog is
// reached through one replaceable function (tests answer it themselves).
// UI thread only.
#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvane::ui {

// Every \ / : * ? " < > | and every control character replaced by "-",
// runs of dots made one dot (no ".." reaches a path), then trimmed; a name
// left of dots alone becomes "-".
QString sanitizeFileName(const QString& name);
// The name with "." + extension appended unless it already ends with it in
// any letter case.
QString fileNameWithExtension(const QString& name, const QString& extension);
// What follows the last "/" or "\".
QString lastPathSegment(const QString& path);
// „<last path segment>" gespeichert.
QString savedFileToastText(const QString& path);

// Asks where to save: title, suggested file name, and (when not empty) the
// only extensions allowed, without dots. Answers the chosen path, or none
// when the user cancelled.
using SaveFileDialogFunction = std::function<QCoro::Task<std::optional<QString>>(
    QPointer<QWidget> context, QString title, QString suggestedName, QStringList allowedExtensions)>;
QCoro::Task<std::optional<QString>> showSaveFileDialog(QPointer<QWidget> context, QString title,
                                                       QString suggestedName, QStringList allowedExtensions = {});
// Replaces the dialog (tests); an empty function brings back the platform's.
void setSaveFileDialog(SaveFileDialogFunction dialog);

// Asks for the target and writes the bytes there. True after a successful
// write (with the toast); false when cancelled (no toast) or when the write
// failed (an error toast).
QCoro::Task<bool> saveBytesWithDialog(QPointer<QWidget> context, QByteArray bytes, QString title, QString fileName,
                                      QStringList allowedExtensions = {});
// As above, but the caller tells the outcome in its own words: none when
// cancelled, true after a successful write, false when the write failed.
QCoro::Task<std::optional<bool>> writeBytesWithDialog(QPointer<QWidget> context, QByteArray bytes, QString title,
                                                      QString fileName, QStringList allowedExtensions = {});
// The name cleaned and given the extension, then saved as above with the
// extension as the only one allowed.
QCoro::Task<bool> saveBytesAsFile(QPointer<QWidget> context, QByteArray bytes, QString extension, QString fileName,
                                  QString title = QStringLiteral("Datei speichern"));

// Puts the text on the clipboard; "Text kopiert." only while the context
// still exists.
void copyTextToClipboard(QPointer<QWidget> context, const QString& text);

}  // namespace tolvane::ui
