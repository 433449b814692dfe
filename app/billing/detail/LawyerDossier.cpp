/*
 * Gathers what belongs to one invoice and has it laid out as a single PDF. The rows come first,
 * from the local DAOs; then the PDFs and images are awaited one after another through the hooks in
 * Files, which by default reach the document service, the PDF source and the backend's storage.
 * The order matters, since the e-mails found locally decide which letters are fetched. A file that
 * cannot be had only leaves a gap, whereas an exception from a local read ends the build.
 */
#include "billing/detail/LawyerDossier.h"

#include "billing/InvoiceDocumentService.h"
#include "core/Log.h"
#include "core/ServiceLocator.h"
#include "core/Stream.h"
#include "data/client/BackendClient.h"
#include "data/client/StorageClient.h"
#include "data/client/StorageUrls.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/services/InvoicePdfSource.h"
#include "db/TableDaos.h"
#include "documents/dossier/InvoiceDossier.h"
#include "ui/feedback/FileSaving.h"

#include <QImage>

#include <algorithm>

namespace tolvane {

namespace {

// Deleted rows are asked for as well and skipped here, so a deleted patient or prescription is
// treated like one that was not found. An unregistered DAO also gives none.
template <class E, class Dao>
std::optional<E> localRow(ServiceLocator& locator, qint64 id) {
  if (id <= 0 || !locator.isRegistered<Dao>()) return std::nullopt;
  for (const E& row : locator.get<Dao>()->findByIdsIncludingDeleted({id}))
    if (!row.deleted) return row;
  return std::nullopt;
}

using DocumentCall = QCoro::Task<std::optional<InvoicePdfDocument>> (InvoiceDocumentService::*)(qint64);

// Free coroutines over their arguments; the stored hooks are plain
// lambdas that call them.
QCoro::Task<std::optional<QByteArray>> letterPdf(ServiceLocator* l, DocumentCall call, qint64 invoiceId) {
  // The member pointer chooses the letter, so reminder and dunning notice share this body. The
  // shared pointer held in the coroutine keeps the service alive until the letter is done.
  if (!l->isRegistered<InvoiceDocumentService>()) co_return std::nullopt;
  const std::shared_ptr<InvoiceDocumentService> documents = l->get<InvoiceDocumentService>();
  QCoro::Task<std::optional<InvoicePdfDocument>> making = ((*documents).*call)(invoiceId);
  const std::optional<InvoicePdfDocument> document = co_await std::move(making);
  if (!document) co_return std::nullopt;
  co_return document->bytes;
}

QCoro::Task<std::optional<QByteArray>> storedInvoicePdf(ServiceLocator* l, qint64 invoiceId) {
  if (!l->isRegistered<InvoicePdfSource>()) co_return std::nullopt;
  const std::shared_ptr<InvoicePdfSource> source = l->get<InvoicePdfSource>();
  QCoro::Task<std::optional<InvoicePdfDocument>> fetching = source->invoicePdf(invoiceId, InvoicePdfOptions{});
  const std::optional<InvoicePdfDocument> document = co_await std::move(fetching);
  if (!document) co_return std::nullopt;
  co_return document->bytes;
}

// Bucket and path are taken by value because the coroutine may outlive the caller's strings. An
// empty path ends here without a request, which build relies on for signatures without a stored
// PDF.
QCoro::Task<std::optional<QByteArray>> storedObject(ServiceLocator* l, QString bucket, QString path) {
  if (path.isEmpty() || !l->isRegistered<BackendClient>()) co_return std::nullopt;
  const StorageClient storage = l->get<BackendClient>()->storage();
  QCoro::Task<QByteArray> loading = storage.download(std::move(bucket), std::move(path));
  co_return co_await std::move(loading);
}

// The hooks keep a bare pointer to the locator, so it must outlive them and every task they
// started.
LawyerDossierService::Files filesOf(ServiceLocator& locator) {
  ServiceLocator* l = &locator;
  LawyerDossierService::Files files;
  files.invoicePdf = [l](qint64 invoiceId) { return storedInvoicePdf(l, invoiceId); };
  files.reminderPdf = [l](qint64 invoiceId) { return letterPdf(l, &InvoiceDocumentService::paymentReminderPdf, invoiceId); };
  files.dunningPdf = [l](qint64 invoiceId) { return letterPdf(l, &InvoiceDocumentService::dunningPdf, invoiceId); };
  files.storedFile = [l](QString bucket, QString path) { return storedObject(l, std::move(bucket), std::move(path)); };
  return files;
}

// The scan's stored path in "images", else the object its storage address
// names; any other address is not followed.
std::optional<StorageObjectRef> scanObjectOf(const std::optional<QString>& url, const std::optional<QString>& path) {
  // The stored path wins over the address, and a blank one counts as missing: " a/b.jpg " gives
  // "a/b.jpg" in "images", while "  " falls through to the address.
  const QString stored = path.value_or(QString()).trimmed();
  if (!stored.isEmpty()) return StorageObjectRef{QString(), QStringLiteral("images"), stored};
  const QString address = url.value_or(QString()).trimmed();
  if (address.isEmpty()) return std::nullopt;
  return storageObjectOf(address);
}

// A part that cannot be had is left out of the dossier, with a line in the log.
QCoro::Task<std::optional<QByteArray>> partOrNone(QCoro::Task<std::optional<QByteArray>> task, QString what) {
  try {
    // Awaiting inside the try is what catches a failed load: the task's exception is rethrown at
    // this point.
    co_return co_await std::move(task);
  } catch (...) {
    log(QStringLiteral("⚠️ Anwalts-Akte ohne ") + what + QStringLiteral(": ") + exceptionText(std::current_exception()));
    co_return std::nullopt;
  }
}

}  // namespace

// No scan on record and a failed download both end as none; only the failure is logged. The
// locator is held by reference and must live until the task ends.
QCoro::Task<std::optional<QByteArray>> prescriptionScanBytes(ServiceLocator& locator, std::optional<QString> url,
                                                             std::optional<QString> path) {
  const std::optional<StorageObjectRef> ref = scanObjectOf(url, path);
  if (!ref) co_return std::nullopt;
  QCoro::Task<std::optional<QByteArray>> loading =
      partOrNone(storedObject(&locator, ref->bucket, ref->path), QStringLiteral("Rezept-Scan"));
  co_return co_await std::move(loading);
}

// A blank invoice number falls back to the id: without a number, id 42 gives "Anwalts-Akte_42.pdf"
// and a missing id "Anwalts-Akte_0.pdf". The name is sanitized last, as the number goes in
// unchecked.
QString lawyerDossierFileName(const Invoice& invoice) {
  QString number = invoice.publicInvoiceNumber.value_or(QString()).trimmed();
  if (number.isEmpty()) number = QString::number(invoice.id.value_or(0));
  return ui::sanitizeFileName(QStringLiteral("Anwalts-Akte_") + number + QStringLiteral(".pdf"));
}

LawyerDossierService::LawyerDossierService(ServiceLocator& locator) : LawyerDossierService(locator, filesOf(locator)) {}

// Takes the hooks from the caller; build tests each one and skips its part when it is empty.
LawyerDossierService::LawyerDossierService(ServiceLocator& locator, Files files)
    : locator_(&locator), files_(std::move(files)) {}

// The invoice is a copy, so changes in the caller during the awaits do not reach the dossier. The
// service itself is not kept alive by the task and must outlast it.
QCoro::Task<std::optional<QByteArray>> LawyerDossierService::build(Invoice invoice) {
  ServiceLocator& l = *locator_;
  documents::InvoiceDossierInput input;
  input.invoice = invoice;
  if (l.isRegistered<OfficeService>()) input.office = l.get<OfficeService>()->currentOffice();
  input.patient = localRow<Patient, db::PatientDao>(l, invoice.patientId);
  if (invoice.prescriptionId) input.prescription = localRow<Prescription, db::PrescriptionDao>(l, *invoice.prescriptionId);
  if (invoice.id && l.isRegistered<db::InvoiceItemDao>())
    for (const InvoiceItem& item : l.get<db::InvoiceItemDao>()->findAll())
      if (item.invoiceId == *invoice.id && !item.deleted) input.items << item;
  // The e-mails: a failure here fails the whole dossier.
  if (l.isRegistered<db::SentEmailDao>())
    input.emails = documents::emailsOfInvoice(invoice, l.get<db::SentEmailDao>()->findAll());

  // Without a valid id the three invoice PDFs are skipped, but signed documents and the scan are
  // still collected. The two letters are also made only if an e-mail with their template is in
  // input.emails, which therefore has to be filled before this point.
  const qint64 id = invoice.id.value_or(0);
  if (id > 0 && files_.invoicePdf) input.invoicePdf = co_await partOrNone(files_.invoicePdf(id), QStringLiteral("Rechnung"));
  if (id > 0 && files_.reminderPdf && documents::hasSentEmailWithTemplate(input.emails, QStringLiteral("invoice_reminder")))
    input.reminderPdf = co_await partOrNone(files_.reminderPdf(id), QStringLiteral("Zahlungserinnerung"));
  if (id > 0 && files_.dunningPdf && documents::hasSentEmailWithTemplate(input.emails, QStringLiteral("invoice_dunning")))
    input.dunningPdf = co_await partOrNone(files_.dunningPdf(id), QStringLiteral("Mahnung"));

  // Signatures are matched by patient, not by invoice. Each kind adds at most one document, in the
  // order of the kinds list.
  if (files_.storedFile && l.isRegistered<db::PatientSignatureDao>()) {
    QList<PatientSignature> own;
    for (const PatientSignature& s : l.get<db::PatientSignatureDao>()->findAll())
      if (s.patientId == invoice.patientId) own << s;
    for (const QString& kind : documents::dossierSignedDocumentKinds()) {
      const std::optional<PatientSignature> signature = documents::latestSignedDocumentOfType(kind, own);
      if (!signature) continue;
      const std::optional<QByteArray> pdf = co_await partOrNone(
          files_.storedFile(QStringLiteral("images"), signature->documentPdfPath.value_or(QString()).trimmed()), kind);
      // An empty download is dropped like a failed one, so the layout never receives a signature
      // without PDF bytes.
      if (pdf && !pdf->isEmpty()) input.signedDocuments << documents::DossierSignedDocument{*signature, *pdf};
    }
  }
  // The scan goes through the storedFile hook, not prescriptionScanBytes, so hooks passed to the
  // constructor apply here too.
  if (input.prescription && files_.storedFile) {
    if (const std::optional<StorageObjectRef> ref = scanObjectOf(input.prescription->scanImageUrl,
                                                                  input.prescription->scanImagePath)) {
      const std::optional<QByteArray> bytes = co_await partOrNone(files_.storedFile(ref->bucket, ref->path),
                                                                  QStringLiteral("Rezept-Scan"));
      QImage scan;
      // Bytes that Qt cannot decode as an image leave the scan out, without a log line.
      if (bytes && scan.loadFromData(*bytes)) input.prescriptionScan = scan;
    }
  }
  const QByteArray pdf = documents::InvoiceDossierService().build(input);
  // Empty output becomes none, so a caller that gets a value has a PDF with content.
  if (pdf.isEmpty()) co_return std::nullopt;
  co_return pdf;
}

}  // namespace tolvane
