#pragma once
// The PDFs of document capture: scanned pages joined into one A4 document.
// (The first page of an uploaded PDF is the file picker's, ui/images/PickedImage.h.)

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

}  // namespace tolvane::capture
