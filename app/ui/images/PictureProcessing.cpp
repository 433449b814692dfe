/*
 * Prepares picture bytes for storage by decoding them, cutting off a uniform frame and shrinking
 * what is too large. The upload step drives the others and carries bytes and extension as a pair,
 * replacing both whenever it encodes anew. The helpers signal failure through an empty or
 * unchanged result, so a failed step leaves the previous bytes in use. No state is shared between
 * calls.
 */
#include "ui/images/PictureProcessing.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QRegularExpression>

#include <cmath>
#include <cstdlib>

namespace tolvane::ui {

namespace {

std::optional<QImage> decode(const QByteArray& bytes) {
  QImage image;
  if (!image.loadFromData(bytes) || image.isNull()) return std::nullopt;
  return image;
}

// An empty array means the write failed; callers test for that and keep their earlier bytes. A
// quality of -1 leaves the choice to the format's writer.
QByteArray encode(const QImage& image, const char* format, int quality) {
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  writer.setQuality(quality);
  if (!writer.write(image)) return {};
  return out;
}

}  // namespace

QString contentTypeForExtension(const QString& extension) {
  const QString e = extension.toLower();
  if (e == QLatin1String("jpg") || e == QLatin1String("jpeg")) return QStringLiteral("image/jpeg");
  if (e == QLatin1String("webp")) return QStringLiteral("image/webp");
  if (e == QLatin1String("gif")) return QStringLiteral("image/gif");
  if (e == QLatin1String("heic")) return QStringLiteral("image/heic");
  return QStringLiteral("image/png");
}

QByteArray resizeImageToJpeg(const QByteArray& bytes, int n) {
  auto image = decode(bytes);
  if (!image) return bytes;
  QImage scaled = *image;
  const int w = image->width();
  const int h = image->height();
  // Pictures are only made smaller. With n = 1024, 4000 x 3000 has the scale 0.256 and becomes
  // 1024 x 768, while 1024 x 500 keeps its size but is still encoded as JPEG.
  if (w > n || h > n) {
    const double scale = double(n) / double(std::max(w, h));
    scaled = image->scaled(int(std::lround(w * scale)), int(std::lround(h * scale)), Qt::IgnoreAspectRatio,
                           Qt::SmoothTransformation);
  }
  // JPEG has no alpha: transparent parts become white rather than black.
  if (scaled.hasAlphaChannel()) {
    QImage flat(scaled.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter p(&flat);
    p.drawImage(0, 0, scaled);
    p.end();
    scaled = flat;
  }
  const QByteArray out = encode(scaled, "jpg", 80);
  return out.isEmpty() ? bytes : out;
}

std::optional<QRect> detectUniformBorder(const QImage& source) {
  const int w = source.width();
  const int h = source.height();
  if (w <= 7 || h <= 7) return std::nullopt;
  const bool alpha = source.hasAlphaChannel();
  // The scan lines are read as QRgb below, which needs 32-bit pixels with alpha not multiplied
  // into the colours.
  const QImage image = source.convertToFormat(QImage::Format_ARGB32);
  const QRgb ref = image.pixel(0, 0);
  const auto alike = [&](QRgb p) {
    // Nearly transparent pixels count as alike whatever colour they hold, since that colour can
    // hardly be seen.
    if (alpha && qAlpha(p) < 16 && qAlpha(ref) < 16) return true;
    return std::abs(qRed(p) - qRed(ref)) <= 24 && std::abs(qGreen(p) - qGreen(ref)) <= 24 &&
           std::abs(qBlue(p) - qBlue(ref)) <= 24 && std::abs(qAlpha(p) - qAlpha(ref)) <= 24;
  };
  // A single pixel beyond the tolerance ends the margin. With 100 in a channel of the reference,
  // 76 to 124 still belongs to the frame.
  const auto rowDiffers = [&](int y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < w; ++x)
      if (!alike(line[x])) return true;
    return false;
  };
  const auto columnDiffers = [&](int x) {
    for (int y = 0; y < h; ++y)
      if (!alike(reinterpret_cast<const QRgb*>(image.constScanLine(y))[x])) return true;
    return false;
  };
  int top = 0;
  while (top < h && !rowDiffers(top)) ++top;
  // Each row matches the reference, so there is nothing to cut out. Past this line some pixel
  // differs, which ensures that the scans from the other sides stop inside the picture.
  if (top == h) return std::nullopt;
  int bottom = h - 1;
  while (bottom > top && !rowDiffers(bottom)) --bottom;
  int left = 0;
  while (left < w && !columnDiffers(left)) ++left;
  int right = w - 1;
  while (right > left && !columnDiffers(right)) --right;
  // For 200 x 100 pixels the threshold is 2: margins of 1 on all sides are ignored, but one margin
  // of 2 is enough to crop, and then all four sides are trimmed.
  const double threshold = 0.02 * std::min(w, h);
  if (top < threshold && (h - 1 - bottom) < threshold && left < threshold && (w - 1 - right) < threshold)
    return std::nullopt;
  return QRect(left, top, right - left + 1, bottom - top + 1);
}

bool isRecognisedImage(const QByteArray& bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  return reader.canRead();
}

QString storedImageExtension(const QString& typed, const QByteArray& bytes) {
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9]{1,5}$"));
  // A plausible typed extension wins without a look at the bytes: "JPEG" gives "jpeg", whereas a
  // detected JPEG gives "jpg".
  if (plain.match(typed).hasMatch()) return typed.toLower();
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  const QString format = QString::fromLatin1(reader.format()).toLower();
  if (format.isEmpty() || reader.read().isNull()) return {};
  return format == QLatin1String("jpeg") ? QStringLiteral("jpg") : format;
}

std::optional<PreparedPicture> preparePictureForUpload(const QByteArray& bytes, const QString& extension) {
  PreparedPicture out{bytes, storedImageExtension(extension, bytes)};
  if (auto image = decode(bytes)) {
    if (auto rect = detectUniformBorder(*image)) {
      const QImage cropped = image->copy(*rect);
      const bool alpha = image->hasAlphaChannel();
      const QByteArray encoded = alpha ? encode(cropped, "png", -1) : encode(cropped, "jpg", 90);
      // Bytes and extension change together, because cropping may have changed the format. If
      // encoding failed, the uncropped input stays.
      if (!encoded.isEmpty()) out = PreparedPicture{encoded, alpha ? QStringLiteral("png") : QStringLiteral("jpg")};
    }
  }
  // Recognition looks only at the start of the data, so a small recognised file passes untouched;
  // exactly 524288 bytes is still within the limit.
  if (!isRecognisedImage(out.bytes) || out.bytes.size() > kPictureSizeLimit) {
    const QByteArray resized = resizeImageToJpeg(out.bytes, kPictureLongestSide);
    // Unchanged bytes mean that the resize failed, so they must not be labelled "jpg".
    if (resized != out.bytes) out = PreparedPicture{resized, QStringLiteral("jpg")};
  }
  // A file that merely starts like a picture is no picture.
  if (!decode(out.bytes) || out.extension.isEmpty()) return std::nullopt;
  return out;
}

}  // namespace tolvane::ui
