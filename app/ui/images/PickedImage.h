#pragma once
// Image bytes from a file the user picks: a PDF gives its first page at
// 200 dpi as PNG, an image file is taken as it is. UI thread only.

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

namespace tolvane::ui {

class ToastService;

// What a picked file's bytes give: the image bytes, or the error toast.
struct PickedImageOutcome {
  std::optional<QByteArray> bytes;
  std::optional<QString> error;
};
PickedImageOutcome pickedImageOutcome(const QByteArray& bytes);

// The picker for one PDF, JPEG or PNG file; none when cancelled, when the
// screen is gone, or after the error toast.
std::optional<QByteArray> pickImageBytes(QPointer<QWidget> screen, ToastService& toast);

}  // namespace tolvane::ui
