/*
 * Stores a practice's picture or invoice logo and records its address in the practice row. The
 * upload comes first and the row is written only with the address it returned, through a function
 * the caller supplies. For a logo the row also gets a flag saying whether it is mostly dark,
 * worked out by sampling its pixels.
 */
#include "ui/images/OfficePictures.h"

#include "core/Log.h"

#include <QImage>

#include <algorithm>
#include <cmath>

namespace tolvane::ui {

bool isDarkLogo(const QByteArray& bytes) {
  QImage image;
  // Empty or undecodable bytes count as not dark.
  if (bytes.isEmpty() || !image.loadFromData(bytes)) return false;
  // The loop reads each line as QRgb, which needs this 32-bit layout with colours not multiplied
  // by alpha.
  image = image.convertToFormat(QImage::Format_ARGB32);
  const int w = image.width();
  const int h = image.height();
  if (w <= 0 || h <= 0) return false;
  // Limits the work to about 200 samples per axis: 1000 pixels give a step of 5, 450 a step of 3
  // (150 samples), and 150 a step of 1.
  const int stepX = std::clamp(int(std::ceil(w / 200.0)), 1, w);
  const int stepY = std::clamp(int(std::ceil(h / 200.0)), 1, h);
  qint64 counted = 0;
  qint64 dark = 0;
  for (int y = 0; y < h; y += stepY) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < w; x += stepX) {
      const QRgb px = line[x];
      // Nearly transparent pixels say nothing about the logo's colour: alpha 38 (0.149) is
      // skipped, 39 (0.153) counts.
      if (qAlpha(px) / 255.0 < 0.15) continue;
      ++counted;
      const double r = qRed(px) / 255.0, g = qGreen(px) / 255.0, b = qBlue(px) / 255.0;
      const double luminance = 0.2126 * r + 0.7152 * g + 0.0722 * b;
      const double spread = std::max({r, g, b}) - std::min({r, g, b});
      // The spread keeps strong colours out. Pure blue has a luminance of only 0.07 but a spread
      // of 1, so it is not dark; black and dark greys are.
      if (luminance < 0.3 && spread < 0.2) ++dark;
    }
  }
  // A logo with no counted pixel, such as a fully transparent one, is not dark.
  return counted > 0 && double(dark) / double(counted) >= 0.85;
}

Json officePictureFields(OfficePictureKind kind, const QString& url, const QByteArray& bytes) {
  if (kind == OfficePictureKind::practiceImage) return Json{{"image_url", toStd(url)}};
  // Address and flag go into one update, so the flag always belongs to the logo stored with it.
  return Json{{"invoice_logo_url", toStd(url)}, {"invoice_logo_dark", isDarkLogo(bytes)}};
}

QCoro::Task<bool> storeOfficePicture(BrandingStore store, OfficePictureKind kind, QByteArray bytes, QString extension,
                                     std::function<QCoro::Task<bool>(qint64 officeId, Json fields)> writeOffice) {
  const bool logo = kind == OfficePictureKind::invoiceLogo;
  const QString what = logo ? QStringLiteral("invoice logo") : QStringLiteral("office image");
  if (!store.officeId) {
    log(QStringLiteral("❌ ") + what + QStringLiteral(": no current practice"));
    co_return false;
  }
  const qint64 officeId = *store.officeId;
  // The bytes are copied, not moved, because the dark check below needs them after the upload.
  QCoro::Task<std::optional<QString>> uploading = uploadBrandingImage(
      store, bytes, std::move(extension), logo ? QStringLiteral("office/invoice_logo_") : QStringLiteral("office/"));
  const std::optional<QString> url = co_await std::move(uploading);
  // uploadBrandingImage has already logged the reason.
  if (!url) co_return false;
  log(QStringLiteral("✅ ") + what + QStringLiteral(" uploaded successfully"));
  bool written = false;
  try {
    QCoro::Task<bool> writing = writeOffice(officeId, officePictureFields(kind, *url, bytes));
    written = co_await std::move(writing);
  } catch (const std::exception& e) {
    log(QStringLiteral("Bild konnte nicht hochgeladen werden: ") + QString::fromUtf8(e.what()));
    co_return false;
  }
  // The writer can also fail without throwing, by returning false.
  if (!written) {
    log(QStringLiteral("Bild konnte nicht hochgeladen werden: the practice row was not updated"));
    co_return false;
  }
  log(QStringLiteral("✅ ") + what + QStringLiteral(" URL updated."));
  co_return true;
}

}  // namespace tolvane::ui
