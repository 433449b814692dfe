#pragma once
// A picture as the bytes of a PNG file, as a picked or uploaded image arrives.
// Header only, for the tests of every area.

#include <QBuffer>
#include <QByteArray>
#include <QImage>

namespace tolvane::testing {

inline QByteArray pngBytes(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

}  // namespace tolvane::testing
