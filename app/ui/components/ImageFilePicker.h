#pragma once
// The platform's file selection for one picture: its bytes and its
// extension (the text after the last point of the file name), or none when
// the choice was cancelled or the file could not be read. UI thread only.

#include <QByteArray>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvane::ui {

struct PickedImageFile {
  QByteArray bytes;
  QString extension;
};

std::optional<PickedImageFile> pickImageFile(QWidget* parent);
// The extension of a file name ("" without a point).
QString fileExtensionOf(const QString& fileName);

// Replaces the dialog (tests); an empty function restores it.
void setImageFilePickerForTesting(std::function<std::optional<PickedImageFile>(QWidget*)> picker);

}  // namespace tolvane::ui
