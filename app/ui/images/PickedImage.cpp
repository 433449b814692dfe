#include "ui/images/PickedImage.h"

#include "core/Log.h"
#include "ui/components/FilePickArea.h"
#include "ui/feedback/Toast.h"
#include "ui/images/StoredPdfThumbnail.h"

namespace tolvane::ui {

PickedImageOutcome pickedImageOutcome(const QByteArray& bytes) {
  if (bytes.isEmpty()) return {std::nullopt, QStringLiteral("Datei konnte nicht gelesen werden.")};
  if (bytes.size() >= 5 && bytes.startsWith("%PDF-")) {
    const std::optional<QByteArray> png = rasterPdfFirstPagePngAt(bytes, 200);
    if (png && !png->isEmpty()) return {png, std::nullopt};
    log(QStringLiteral("⚠️ PDF konnte nicht gerendert werden: keine lesbare erste Seite"));
    return {std::nullopt, QStringLiteral("Das PDF konnte nicht gelesen werden. Bitte als Bild hochladen.")};
  }
  return {bytes, std::nullopt};
}

std::optional<QByteArray> pickImageBytes(QPointer<QWidget> screen, ToastService& toast) {
  const std::optional<PickedFile> picked =
      pickFile(screen.data(), QStringLiteral("Datei wählen"),
               {QStringLiteral("pdf"), QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png")});
  if (!picked || !screen) return std::nullopt;
  const PickedImageOutcome outcome = pickedImageOutcome(picked->bytes);
  if (outcome.error && screen) toast.showError(screen, *outcome.error);
  return outcome.bytes;
}

}  // namespace tolvane::ui
