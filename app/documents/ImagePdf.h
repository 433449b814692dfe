#pragma once
// Stored pictures and scans as printable PDF pages: the bytes a PDF page can
// embed, and an A4 page that holds one picture. Used by the prescription
// scans and by the patient's media.

#include "core/Result.h"

#include <QByteArray>

#include <optional>

namespace tolvane {

// PNG and JPEG bytes as they are; a PDF's first page rendered at 150 dpi
// (PNG); any other readable image decoded and written as PNG. None when the
// bytes are no readable image or PDF.
std::optional<QByteArray> toEmbeddableImage(const QByteArray& bytes);

inline constexpr double kA4WidthPt = 595.2756;
inline constexpr double kA4HeightPt = 841.8898;
inline constexpr double kScanPdfMarginPt = 28;

// Bytes that already hold a PDF come back unchanged; an image becomes one
// A4 page with 28 pt margins, scaled to fit and centred. An unreadable
// image is refused with "Die Datei ist kein lesbares Bild.".
Result<QByteArray> scanImageToPdf(const QByteArray& bytes);

}  // namespace tolvane
