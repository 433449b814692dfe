#pragma once
// The PDFs of document capture: scanned pages joined into one A4 document,
// and the first page of an uploaded PDF as a PNG picture.

#include <QByteArray>
#include <QList>

#include <optional>
#include <stdexcept>

namespace tolvane::capture {

// Title "Scan", one portrait A4 page (595.28 × 841.89 pt, no margin) per
// image in order, each centred and fitted whole. Throws
// std::invalid_argument ("pages": "Keine Seite gescannt.") for no pages and
// std::runtime_error when an image cannot be decoded or the PDF written.
QByteArray buildScanPdf(const QList<QByteArray>& pages);

inline constexpr int kPdfUploadDpi = 200;
// Page 1 at 200 dpi as PNG; none (and a log line) on any failure.
std::optional<QByteArray> renderPdfFirstPage(const QByteArray& pdf);

// Begins with "%PDF-".
bool looksLikePdf(const QByteArray& bytes);

}  // namespace tolvane::capture
