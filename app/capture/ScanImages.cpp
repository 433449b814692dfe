/*
 * Decodes a picture with Qt, then scales or flips it and writes it out as JPEG. Both public
 * functions share the same decode and encode steps and answer none when decoding fails.
 */
#include "capture/ScanImages.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <cmath>

namespace tolvane::capture {

namespace {

std::optional<QImage> decode(const QByteArray& bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  // The buffer is not opened here, because QImageReader opens a closed device itself.
  QImageReader reader(&buffer);
  reader.setAutoTransform(true);  // EXIF orientation: photos arrive upright
  QImage image = reader.read();
  if (image.isNull()) return std::nullopt;
  return image;
}

QByteArray jpeg(const QImage& image, int quality) {
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPG", quality);
  return out;
}

}  // namespace

std::optional<QByteArray> prepareJpeg(const QByteArray& bytes, int longestSide, int quality) {
  std::optional<QImage> image = decode(bytes);
  if (!image) return std::nullopt;
  const int longest = std::max(image->width(), image->height());
  // Pictures are only ever made smaller: 4000 x 3000 with a longest side of 2000 gives factor 0.5
  // and 2000 x 1500. A smaller picture keeps its size but is still written anew as JPEG, so
  // callers get one format.
  if (longest > longestSide) {
    const double factor = double(longestSide) / double(longest);
    *image = image->scaled(int(std::lround(image->width() * factor)), int(std::lround(image->height() * factor)),
                           Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  return jpeg(*image, quality);
}

std::optional<QByteArray> mirrorImage(const QByteArray& bytes, int quality) {
  const std::optional<QImage> image = decode(bytes);
  if (!image) return std::nullopt;
  return jpeg(image->mirrored(true, false), quality);
}

}  // namespace tolvane::capture
