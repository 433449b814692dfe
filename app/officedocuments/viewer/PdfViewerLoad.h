#pragma once
// How the PDF viewer gets its bytes: the opener's loader, or the stored
// object its address names, downloaded with the session and decrypted. Only
// addresses on the configured backend's host name an object; a stored
// address of any other host is refused before a request is made. What is
// reported about a failed load carries the address without query and
// fragment, so a signed link's token never reaches a report or a log.

#include <QByteArray>
#include <QList>
#include <QPageLayout>
#include <QPageSize>
#include <QSizeF>
#include <QString>
#include <QUrl>
#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace tolvane::officedocs {

// Bucket and object path of a stored object.
struct StoredObject {
  QString bucket;
  QString path;
  bool operator==(const StoredObject&) const = default;
};

// The address, trimmed, on the backend's scheme, host and port, with at
// least four segments from the first "object" on: the bucket after the
// access segment, the path the rest. None otherwise.
std::optional<StoredObject> parseStorageObjectUrl(const QString& url, const QUrl& backendBase);

// The address without query and fragment (for reports and logs).
QString addressWithoutQuery(const QString& url);

enum class PdfLoadFailure { notFound, notPdf, other };
// The text the viewer shows for a failed load.
QString pdfLoadErrorText(PdfLoadFailure failure);

// The title with every "/" replaced by "-", then ".pdf".
QString pdfPrintName(const QString& title);

// A page format of the viewer's format list: its size and margins in
// points. Every format shows and prints the same bytes; the format is what
// the print dialog starts with.
struct PdfPageFormat {
  QString name;
  QPageSize::PageSizeId sizeId = QPageSize::A4;
  QSizeF sizePoints;
  qreal marginPoints = 0;
  QPageLayout pageLayout() const;
  bool operator==(const PdfPageFormat&) const = default;
};
// "A4" (595.28 × 841.89, margins 2 cm) and "Letter" (612 × 792, margins 1 inch).
QList<PdfPageFormat> pdfViewerPageFormats();

struct PdfViewerSource {
  QString url;
  std::function<QCoro::Task<QByteArray>()> loadBytes;  // replaces the download when set
  QUrl backendBase;
  // The object's plain bytes (decrypted); throws StorageException on a refusal.
  std::function<QCoro::Task<QByteArray>(StoredObject object)> download;
  // Told once per failed load, with the cause and the address without query.
  std::function<void(const QString& report)> reportFailure;
};

struct PdfLoadOutcome {
  std::optional<QByteArray> bytes;  // a PDF
  PdfLoadFailure failure = PdfLoadFailure::other;
  bool ok() const { return bytes.has_value(); }
};

// Loads, checks the PDF header and classifies a failure; never throws.
QCoro::Task<PdfLoadOutcome> loadPdfViewerBytes(PdfViewerSource source);

}  // namespace tolvane::officedocs
