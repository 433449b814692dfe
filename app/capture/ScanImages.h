#pragma once
// A captured picture made ready for reading: turned upright by its EXIF
// orientation, scaled down to a longest side, written as JPEG; and its
// mirror image (prescriptions are often scanned through the paper).

#include <QByteArray>

#include <optional>

namespace tolvane::capture {

// None when the bytes are no picture Qt can decode.
std::optional<QByteArray> prepareJpeg(const QByteArray& bytes, int longestSide, int quality);
// The picture flipped left to right, as JPEG; none when undecodable.
std::optional<QByteArray> mirrorImage(const QByteArray& jpeg, int quality = 90);

}  // namespace tolvane::capture
