/*
 * Turns a viewer's source into either checked PDF bytes or a classified failure.
 * loadPdfViewerBytes is the hub: it takes the opener's loader if one is set, otherwise resolves
 * the address through parseStorageObjectUrl and downloads the object, and both ways end at the
 * same header check. A failure is sorted into a kind, which pdfLoadErrorText words for the user,
 * while the technical cause goes to the report callback. The functions keep no state between
 * calls.
 */
#include "officedocuments/viewer/PdfViewerLoad.h"

#include "core/Log.h"
#include "core/Stream.h"
#include "data/client/StorageClient.h"
#include "data/client/StorageUrls.h"
#include "model/DomainRules.h"
#include "ui/images/StoredImageRules.h"

#include <QPageSize>

namespace tolvane::officedocs {

std::optional<StoredObject> parseStorageObjectUrl(const QString& url, const QUrl& backendBase) {
  const QString trimmed = url.trimmed();
  const QUrl address(trimmed, QUrl::StrictMode);
  if (!address.isValid()) return std::nullopt;
  // A row's address without host, or one kept under an earlier port of the
  // embedded backend, names its object on the current backend.
  const bool onBackend = !address.host().isEmpty() && ui::isBackendHost(address, backendBase);
  if (!onBackend && !storageAddressOnBackend(trimmed, backendBase)) return std::nullopt;
  const std::optional<StorageObjectRef> ref = storageObjectOf(trimmed);
  if (!ref || ref->bucket.isEmpty() || ref->path.isEmpty()) return std::nullopt;
  return StoredObject{ref->bucket, ref->path};
}

QString addressWithoutQuery(const QString& url) {
  QUrl address(url.trimmed());
  // An address that cannot be parsed is replaced as a whole, since no query could be cut from it
  // reliably.
  if (!address.isValid()) return QStringLiteral("(keine gültige Adresse)");
  return address.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
}

QString pdfLoadErrorText(PdfLoadFailure failure) {
  switch (failure) {
    case PdfLoadFailure::notFound:
      return QStringLiteral(
          "Das Dokument wurde nicht gefunden. Möglicherweise wurde es gelöscht oder nie vollständig hochgeladen.");
    case PdfLoadFailure::notPdf:
      return QStringLiteral("Das Dokument ist kein gültiges PDF.");
    case PdfLoadFailure::other:
      break;
  }
  return QStringLiteral("Das Dokument ließ sich nicht laden. Bitte später erneut versuchen.");
}

QString pdfPrintName(const QString& title) {
  QString name = title;
  // A slash would read as a folder in a file name: "Befund 3/4" becomes "Befund 3-4.pdf".
  name.replace(u'/', u'-');
  return name + QStringLiteral(".pdf");
}

QPageLayout PdfPageFormat::pageLayout() const {
  // The named size, not the points: a size in points is kept in whole points.
  return QPageLayout(QPageSize(sizeId), QPageLayout::Portrait,
                     QMarginsF(marginPoints, marginPoints, marginPoints, marginPoints), QPageLayout::Point);
}

QList<PdfPageFormat> pdfViewerPageFormats() {
  // Points are 72 to the inch, so 2 cm / 2.54 × 72 = 56.69. The order matters, because the viewer
  // keeps its choice as an index into this list.
  return {PdfPageFormat{QStringLiteral("A4"), QPageSize::A4, QSizeF(595.28, 841.89), 56.69},
          PdfPageFormat{QStringLiteral("Letter"), QPageSize::Letter, QSizeF(612, 792), 72}};
}

// The source is taken by value so that its callbacks and address live in the coroutine's frame
// across each suspension.
QCoro::Task<PdfLoadOutcome> loadPdfViewerBytes(PdfViewerSource source) {
  PdfLoadOutcome outcome;
  QString cause;
  try {
    QByteArray bytes;
    if (source.loadBytes) {
      QCoro::Task<QByteArray> loading = source.loadBytes();
      bytes = co_await std::move(loading);
    } else {
      const std::optional<StoredObject> object = parseStorageObjectUrl(source.url, source.backendBase);
      if (!object) {
        // No exception here: the non-empty cause skips the header check below, and failure keeps
        // its default, other.
        cause = QStringLiteral("Keine Storage-Adresse des Backends");
      } else {
        QCoro::Task<QByteArray> downloading = source.download(*object);
        bytes = co_await std::move(downloading);
      }
    }
    if (cause.isEmpty()) {
      if (containsPdfHeader(bytes)) {
        outcome.bytes = std::move(bytes);
        co_return outcome;
      }
      outcome.failure = PdfLoadFailure::notPdf;
      cause = QStringLiteral("Das Dokument ist kein gültiges PDF.");
    }
  } catch (const StorageException& e) {
    // Both 400 and 404 count as a missing object; a 403 or 500, for example, gets the general
    // text.
    outcome.failure = e.status() == 400 || e.status() == 404 ? PdfLoadFailure::notFound : PdfLoadFailure::other;
    cause = QStringLiteral("Speicher antwortete %1 (%2)").arg(e.status()).arg(e.error());
  } catch (...) {
    outcome.failure = PdfLoadFailure::other;
    cause = exceptionText(std::current_exception());
  }
  // Reached by failures alone, since a success has already returned above; the callback is
  // optional.
  if (source.reportFailure) {
    try {
      source.reportFailure(cause + QStringLiteral(": ") + addressWithoutQuery(source.url));
    } catch (...) {
      log(QStringLiteral("⚠️ PDF-Ladefehler nicht gemeldet: ") + exceptionText(std::current_exception()));
      // A failing report changes nothing about the load.
    }
  }
  co_return outcome;
}

}  // namespace tolvane::officedocs
