#pragma once
// What happens to a picture of a person before it is stored: a
// uniform frame around it is cut away, large or unknown files are scaled
// down to a JPEG, and the content type follows the extension. Pure and
// thread-safe: the upload runs them on a worker thread.

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QString>

#include <optional>

namespace tolvane::ui {

inline constexpr qsizetype kPictureSizeLimit = 524288;
inline constexpr int kPictureLongestSide = 1024;

// "image/jpeg", "image/png", "image/webp", "image/gif", "image/heic"; "image/png" otherwise.
QString contentTypeForExtension(const QString& extension);

// A JPEG of quality 80, scaled linearly so that no side exceeds n; the input
// unchanged when it cannot be decoded.
QByteArray resizeImageToJpeg(const QByteArray& bytes, int n);

// The picture inside a frame of the colour at (0, 0); none for images of 7
// pixels or less on a side, for a picture of that colour only, and for
// margins all below 2 % of the shorter side.
std::optional<QRect> detectUniformBorder(const QImage& image);

// Whether Qt recognises the bytes as an image by their first bytes.
bool isRecognisedImage(const QByteArray& bytes);

// The extension a stored picture gets: the typed one lower-cased when it is
// one to five letters or digits; else that of the decoded format ("jpg",
// "png", …); empty when the bytes do not decode either.
QString storedImageExtension(const QString& typed, const QByteArray& bytes);

struct PreparedPicture {
  QByteArray bytes;
  QString extension;
};
// The upload's processing: the frame trimmed (PNG when the image has alpha,
// else JPEG of quality 90; the input when anything fails), then files over
// the limit or not recognised scaled to 1024 as "jpg". The extension as
// `storedImageExtension` gives it. None when the result does not decode as
// an image.
std::optional<PreparedPicture> preparePictureForUpload(const QByteArray& bytes, const QString& extension);

}  // namespace tolvane::ui
