#pragma once
// Image bytes from a file the user picks: a PDF gives its first page at
// 200 dpi as PNG (rendered on a worker), an image file is taken as it is.
// UI thread only, but for the page rendering, which runs on any thread.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

namespace tolvane::ui {

class ToastService;

inline constexpr int kPickedPdfDpi = 200;
inline constexpr const char* kPickedFileUnreadableText = "Datei konnte nicht gelesen werden.";
inline constexpr const char* kPickedPdfUnreadableText = "Das PDF konnte nicht gelesen werden. Bitte als Bild hochladen.";

// Page 1 of `pdf` at 200 dpi as PNG, a page without a background of its
// own on white paper; none, and the log line "⚠️ PDF konnte nicht gerendert
// werden: " with the reason, on any failure.
std::optional<QByteArray> renderPickedPdfFirstPage(const QByteArray& pdf);

// The picker for one PDF, JPEG or PNG file: the image's bytes; none when
// cancelled, when the screen is gone, or after the error toast (`toasts`
// may be null: then nothing is shown).
QCoro::Task<std::optional<QByteArray>> pickImageBytes(QPointer<QWidget> screen, std::shared_ptr<ToastService> toasts);

}  // namespace tolvane::ui
