/*
 * Produces the PDFs of invoices and their letters and keeps the invoice files in storage. A loader
 * gathers rows and pictures into one InvoicePdfInputs, a renderer turns these into bytes, and a
 * store looks files up and saves them; all three are replaceable functions. invoicePdf() prefers a
 * stored file and draws one if needed, while reminders, dunnings and partial payment letters are
 * drawn afresh and not stored. The renderer comes from the service or, if it has none, from a
 * process-wide slot, which must be filled before anything is drawn.
 */
#include "billing/InvoiceDocumentService.h"

#include "core/Log.h"

#include "data/client/BackendClient.h"
#include "data/client/StorageClient.h"
#include "data/client/StorageUrls.h"
#include "documents/ImagePdf.h"
#include "documents/invoice/InvoiceDocument.h"
#include "model/DocumentTexts.h"
#include "model/DomainRules.h"
#include "model/FieldCipher.h"
#include "model/InvoiceLinks.h"
#include "model/InvoiceTexts.h"
#include "ui/feedback/FileSaving.h"

#include <stdexcept>

#include <algorithm>

namespace tolvane {

namespace {

// The one slot shared by setInvoiceLayoutRenderer() and installedInvoiceLayoutRenderer(). Being a
// function-local static, it is constructed at first use, so a caller during start-up finds a
// valid, empty function. Access to the content is not locked.
InvoiceLayoutRenderer& rendererSlot() {
  static InvoiceLayoutRenderer renderer;
  return renderer;
}

QString lowerTrimmed(const QString& text) { return text.trimmed().toLower(); }

bool isCancellationInvoice(const Invoice& invoice) { return lowerTrimmed(invoice.type) == QLatin1String("storno"); }

// Only these invoices have stored files to look for.
bool mayHaveStoredPdf(const Invoice& invoice) {
  // Both spellings of the cancelled status are accepted. For other statuses, such as a draft,
  // callers skip the storage request altogether.
  const QString s = lowerTrimmed(invoice.status);
  return isIssuedOrPaidStatus(s) || s == QLatin1String("cancelled") || s == QLatin1String("canceled");
}

// An invoice gets no suffix; the letters get one so that their file names differ from the
// invoice's own.
QString suffixOf(InvoiceDocumentType type) {
  switch (type) {
    case InvoiceDocumentType::invoice: return {};
    case InvoiceDocumentType::paymentReminder: return QStringLiteral("_zahlungserinnerung");
    case InvoiceDocumentType::dunningNotice: return QStringLiteral("_mahnung");
    case InvoiceDocumentType::partialPayment: return QStringLiteral("_restzahlung");
  }
  return {};
}

// Reads one row and decrypts it under its table's name. An empty result means that the client is
// gone or no row matches; a failed request throws instead, so callers can tell "not there" from
// "not readable". The parameters are taken by value because they must survive the suspension.
QCoro::Task<std::optional<Json>> rowById(QPointer<BackendClient> client, QString table, qint64 id) {
  if (!client) co_return std::nullopt;
  QCoro::Task<Json> reading = client->from(table).select().eq(QStringLiteral("id"), id).maybeSingle().execute();
  const Json row = co_await std::move(reading);
  if (row.is_null()) co_return std::nullopt;
  co_return FieldCipher::instance().decryptRow(table, row);
}

// A stored picture as bytes a PDF page can embed (envelope removed); empty
// for no address, a failed download or, unless keepUnreadable, bytes that
// are no picture. The logo keeps them: the layout leaves such a logo out and
// tells the practice, instead of the logo going missing without a word.
QCoro::Task<QByteArray> embeddableStoredImage(QPointer<BackendClient> client, std::optional<QString> url,
                                              bool keepUnreadable = false) {
  const QString address = url.value_or(QString()).trimmed();
  if (address.isEmpty() || !client) co_return QByteArray();
  QCoro::Task<std::optional<QByteArray>> reading = downloadStorageObjectByUrl(client, address);
  const std::optional<QByteArray> bytes = co_await std::move(reading);
  if (!bytes) co_return QByteArray();
  // With keepUnreadable the raw bytes are passed on when conversion fails, so the layout can
  // notice the broken logo; a scan in the same state becomes empty.
  co_return toEmbeddableImage(*bytes).value_or(keepUnreadable ? *bytes : QByteArray());
}

}  // namespace

void setInvoiceLayoutRenderer(InvoiceLayoutRenderer renderer) { rendererSlot() = std::move(renderer); }
// Returns a copy, so a caller that is already drawing keeps its renderer if another one is
// installed meanwhile.
InvoiceLayoutRenderer installedInvoiceLayoutRenderer() { return rendererSlot(); }

// Copies the gathered inputs into the layout's source and writes the PDF synchronously. It reads
// nothing from the backend, so whatever the letter shows must already be in the inputs.
QByteArray renderInvoiceDocument(const InvoicePdfInputs& inputs, InvoiceLayoutChoice layout) {
  documents::InvoiceDocumentSource source;
  // The layout's form is the one asked for, whatever the practice's setting says now.
  source.office = officeForLetter(inputs.office, layout.stationery);
  // Callers may pass hideSenderLine together with the printed letterhead. Combining the flags here
  // keeps the sender line in that case: stationery false and hideSenderLine true give false.
  source.office.hideLetterSenderLine = layout.stationery && layout.hideSenderLine;
  source.invoice = inputs.invoice;
  source.items = inputs.items;
  source.documentType = inputs.type;
  source.paidCents = inputs.paidCents;
  source.patient = inputs.patient;
  source.prescription = inputs.prescription;
  source.appointments = inputs.appointments;
  source.accidentInsurer = inputs.accidentInsurer;
  source.logoBytes = inputs.logoBytes;
  source.cancelledInvoiceNumber = inputs.cancelledInvoiceNumber;
  // Scan bytes that do not decode to an image are left out, and the invoice is still written.
  if (!inputs.prescriptionScan.isEmpty())
    if (const QImage scan = QImage::fromData(inputs.prescriptionScan); !scan.isNull()) source.prescriptionScanImage = scan;
  return documents::writeInvoicePdf(documents::invoiceLayoutInput(source));
}

// Joins display number, suffix and extension before sanitizing, so characters that a file name
// cannot carry are handled for the whole name. A display number R-17 with a dunning notice goes in
// as "R-17_mahnung.pdf".
QString invoiceDocumentFileName(const Invoice& invoice, InvoiceDocumentType type) {
  return ui::sanitizeFileName(invoiceDisplayNumber(invoice) + suffixOf(type) + QStringLiteral(".pdf"));
}

// An empty renderer is allowed and means that the installed one is looked up at each drawing. The
// picture loader is not set here; without it storeInvoicePdfFrom() takes the longer way through
// the loader.
InvoiceDocumentService::InvoiceDocumentService(InvoicePdfLoader loader, InvoicePdfStore store,
                                               InvoiceLayoutRenderer renderer)
    : loader_(std::move(loader)), store_(std::move(store)), renderer_(std::move(renderer)) {}

// Wires loader, store and picture loader to the same client. They hold it through QPointer, so the
// service does not keep the client alive and has to cope with its disappearance.
std::shared_ptr<InvoiceDocumentService> InvoiceDocumentService::overBackend(QPointer<BackendClient> client,
                                                                            InvoiceLayoutRenderer renderer) {
  auto service = std::make_shared<InvoiceDocumentService>(backendLoader(client), backendStore(client), std::move(renderer));
  service->setPictureLoader(backendPictures(client));
  return service;
}

InvoicePictureLoader InvoiceDocumentService::backendPictures(QPointer<BackendClient> client) {
  // The outer lambda is no coroutine: it hands its capture and arguments to an inner one as
  // parameters, so the running task does not depend on the closure.
  return [client](Office office, std::optional<Prescription> prescription) -> QCoro::Task<InvoicePictures> {
    return [](QPointer<BackendClient> c, Office o, std::optional<Prescription> p) -> QCoro::Task<InvoicePictures> {
      // Pictures that cannot be read leave the letter without them.
      InvoicePictures pictures;
      QCoro::Task<QByteArray> logoRead = embeddableStoredImage(c, o.invoiceLogoUrl, true);
      pictures.logo = co_await std::move(logoRead);
      // The logo is read for each invoice, the scan just when there is a prescription.
      if (p) {
        QCoro::Task<QByteArray> scanRead = embeddableStoredImage(c, p->scanImageUrl);
        pictures.prescriptionScan = co_await std::move(scanRead);
      }
      co_return pictures;
    }(client, std::move(office), std::move(prescription));
  };
}

// Gathers what a letter needs, one read after the other, because later reads use ids from earlier
// rows: the invoice names office, patient and prescription, and the prescription leads to the
// insurer and the appointments. A missing invoice or office yields no inputs; a missing patient,
// prescription or insurer leaves that field empty.
InvoicePdfLoader InvoiceDocumentService::backendLoader(QPointer<BackendClient> client) {
  return [client](qint64 invoiceId) -> QCoro::Task<std::optional<InvoicePdfInputs>> {
    // The closure may be gone once this resumes: everything it needs is a
    // parameter of the inner coroutine.
    return [](QPointer<BackendClient> c, qint64 id) -> QCoro::Task<std::optional<InvoicePdfInputs>> {
      QCoro::Task<std::optional<Json>> invoiceRead = rowById(c, QStringLiteral("invoice"), id);
      const std::optional<Json> invoice = co_await std::move(invoiceRead);
      if (!invoice) co_return std::nullopt;
      InvoicePdfInputs inputs;
      inputs.invoice = Invoice::fromJson(*invoice);
      QCoro::Task<std::optional<Json>> officeRead = rowById(c, QStringLiteral("office"), inputs.invoice.officeId);
      const std::optional<Json> office = co_await std::move(officeRead);
      // The client may have been destroyed during the awaits above, so it is checked again before
      // it is used directly. rowById() does this check itself.
      if (!office || !c) co_return std::nullopt;
      inputs.office = Office::fromJson(*office);
      QCoro::Task<Json> itemsRead =
          c->from(QStringLiteral("invoice_item")).select().eq(QStringLiteral("invoice_id"), id).execute();
      const Json items = co_await std::move(itemsRead);
      for (const Json& row : items) {
        // Each row is decrypted before it is parsed, because the parser expects plain fields.
        // Items marked as deleted are dropped.
        const InvoiceItem item = InvoiceItem::fromJson(FieldCipher::instance().decryptRow(QStringLiteral("invoice_item"), row));
        if (!item.deleted) inputs.items << item;
      }
      // A read that fails raises (nothing is rendered); a row that cannot be
      // read as a patient leaves the letter without one, as before.
      QCoro::Task<std::optional<Json>> patientRead = rowById(c, QStringLiteral("patient"), inputs.invoice.patientId);
      if (const std::optional<Json> patient = co_await std::move(patientRead)) {
        // The try block covers the parsing alone. The read is awaited outside it, so a failed
        // request still ends the whole load.
        try {
          inputs.patient = Patient::fromJson(*patient);
        } catch (const std::exception& e) {
          log(QStringLiteral("⚠️ Rechnung %1: Patient nicht lesbar: %2").arg(id).arg(QString::fromUtf8(e.what())));
        }
      }
      if (inputs.invoice.prescriptionId) {
        QCoro::Task<std::optional<Json>> prescriptionRead =
            rowById(c, QStringLiteral("prescription"), *inputs.invoice.prescriptionId);
        if (const std::optional<Json> p = co_await std::move(prescriptionRead)) inputs.prescription = Prescription::fromJson(*p);
      }
      if (inputs.prescription && inputs.prescription->accidentInsurerId) {
        QCoro::Task<std::optional<Json>> insurerRead =
            rowById(c, QStringLiteral("accident_insurer"), *inputs.prescription->accidentInsurerId);
        if (const std::optional<Json> i = co_await std::move(insurerRead)) inputs.accidentInsurer = AccidentInsurer::fromJson(*i);
      }
      // Appointments are found through the prescription, so an invoice without one keeps an empty
      // list.
      if (inputs.prescription && inputs.prescription->id && c) {
        QCoro::Task<Json> appointmentsRead = c->from(QStringLiteral("appointment"))
                                                 .select()
                                                 .eq(QStringLiteral("prescription_id"), *inputs.prescription->id)
                                                 .execute();
        const Json rows = co_await std::move(appointmentsRead);
        for (const Json& row : rows) {
          const Appointment a = Appointment::fromJson(FieldCipher::instance().decryptRow(QStringLiteral("appointment"), row));
          const QString status = lowerTrimmed(a.status);
          // Cancelled and missed appointments do not belong on the letter. The prefix test accepts
          // any status that begins with "canceled", whatever follows and in any letter case, since
          // the status was lowered above.
          if (a.deleted || status.startsWith(QLatin1String("canceled")) || status == QLatin1String("didnotshowup")) continue;
          inputs.appointments << a;
        }
        // Sorted by start; the stable sort leaves appointments with the same start in the order in
        // which the backend returned them. This must come before the default items are built from
        // the list.
        std::stable_sort(inputs.appointments.begin(), inputs.appointments.end(),
                         [](const Appointment& x, const Appointment& y) { return x.start.isBefore(y.start); });
      }
      // An invoice without lines of its own still bills its total: the letter
      // shows the one line made of the total and the appointments kept above.
      if (inputs.items.isEmpty())
        inputs.items = defaultInvoiceItems(inputs.appointments, inputs.invoice, inputs.prescription);
      // A cancellation invoice names the invoice it cancels.
      if (const std::optional<qint64> cancelled = InvoiceLinks::parse(inputs.invoice.notes).cancelsInvoiceId;
          cancelled && isCancellationInvoice(inputs.invoice)) {
        // If the cancelled invoice's row is not found, the number stays unset and the letter is
        // still made.
        QCoro::Task<std::optional<Json>> cancelledRead = rowById(c, QStringLiteral("invoice"), *cancelled);
        if (const std::optional<Json> row = co_await std::move(cancelledRead))
          inputs.cancelledInvoiceNumber = invoiceDisplayNumber(Invoice::fromJson(*row));
      }
      // The pictures come last, since their addresses are in the office and prescription rows. The
      // temporary loader may go at once, because its task holds copies of what it needs.
      QCoro::Task<InvoicePictures> picturesRead = backendPictures(c)(inputs.office, inputs.prescription);
      const InvoicePictures pictures = co_await std::move(picturesRead);
      inputs.logoBytes = pictures.logo;
      inputs.prescriptionScan = pictures.prescriptionScan;
      co_return inputs;
    }(client, invoiceId);
  };
}

InvoicePdfStore InvoiceDocumentService::backendStore(QPointer<BackendClient> client) {
  InvoicePdfStore store;
  // The lookup reports every standard exception as "not stored", so a network failure looks the
  // same to the caller as a missing file.
  store.lookup = [client](QString path) -> QCoro::Task<std::optional<QByteArray>> {
    return [](QPointer<BackendClient> c, QString p) -> QCoro::Task<std::optional<QByteArray>> {
      if (!c) co_return std::nullopt;
      try {
        QCoro::Task<QByteArray> reading = StorageClient(c).download(QStringLiteral("documents"), p);
        co_return co_await std::move(reading);
      } catch (const std::exception&) {
        // A failed download counts as a file not stored: the caller renders.
      }
      co_return std::nullopt;
    }(client, std::move(path));
  };
  store.save = [client](QString path, QByteArray bytes) -> QCoro::Task<void> {
    return [](QPointer<BackendClient> c, QString p, QByteArray b) -> QCoro::Task<void> {
      // Unlike the lookup, saving throws when the client is gone, so a caller does not take an
      // unsaved file for a stored one.
      if (!c) throw std::runtime_error("no backend to store the invoice PDF");
      StorageUploadOptions options;
      options.contentType = QStringLiteral("application/pdf");
      options.cacheControlSeconds = 3600;
      // An existing file at the path is replaced, so storing the same invoice again does not fail
      // on the earlier file.
      options.upsert = true;
      QCoro::Task<QString> writing = StorageClient(c).upload(QStringLiteral("documents"), p, b, options);
      co_await std::move(writing);
    }(client, std::move(path), std::move(bytes));
  };
  return store;
}

// Tries the stored file of the wanted form, then draws. The printed-letterhead form is the one
// written to storage, with the stationery form beside it if the office uses its own paper. A
// preview is not saved, and neither is a stationery version drawn because its file was missing.
// Empty means that the loader found no inputs or that there is no file and the status does not
// call for drawing one.
QCoro::Task<std::optional<InvoicePdfDocument>> InvoiceDocumentService::invoicePdf(qint64 invoiceId,
                                                                                  InvoicePdfOptions options) {
  // Copies: the service may be released while the steps wait.
  const InvoicePdfLoader load = loader_;
  const InvoicePdfStore store = store_;
  const InvoiceLayoutRenderer render = renderer_ ? renderer_ : installedInvoiceLayoutRenderer();

  QCoro::Task<std::optional<InvoicePdfInputs>> loading = load(invoiceId);
  const std::optional<InvoicePdfInputs> inputs = co_await std::move(loading);
  if (!inputs) co_return std::nullopt;
  const Invoice& invoice = inputs->invoice;
  const bool ownStationery = inputs->office.usesOwnLetterStationery;
  // Stationery needs an office that uses it and a caller who asks for it or wants a preview; the
  // letterhead option overrules both. With own stationery and previewOnly the result is true, and
  // setting letterhead as well makes it false.
  const bool stationeryWanted = ownStationery && (options.stationeryLayout || options.previewOnly) && !options.letterhead;
  const bool hideSender = ownStationery && inputs->office.hideLetterSenderLine.value_or(false);
  const QString fileName = invoiceDocumentFileName(invoice, InvoiceDocumentType::invoice);
  const QString plainPath = invoicePdfStoragePath(invoice, false, false);
  // The sender-line setting is part of the path lookup, so a file has to be looked up with the
  // same flags with which it was saved.
  const QString stationeryPath = invoicePdfStoragePath(invoice, true, hideSender);
  const bool stored = mayHaveStoredPdf(invoice);

  // A preview skips the stored stationery file and is drawn from the current data.
  if (stationeryWanted && !options.previewOnly && stored) {
    QCoro::Task<std::optional<QByteArray>> looking = store.lookup(stationeryPath);
    const std::optional<QByteArray> found = co_await std::move(looking);
    if (found) co_return InvoicePdfDocument{*found, fileName};
  }
  std::optional<QByteArray> plain;
  // Still looked up when stationery is wanted but its file was not found. The plain file is not
  // returned then, yet its presence lets the stationery version be drawn below, past the test that
  // holds back drafts.
  if (stored) {
    QCoro::Task<std::optional<QByteArray>> looking = store.lookup(plainPath);
    plain = co_await std::move(looking);
  }
  // Take an ordinary invoice with status "cancelled" and no file: without regenerate it ends with
  // an empty result below, while one with type "storno" goes on to be drawn.
  if (plain && !stationeryWanted) co_return InvoicePdfDocument{*plain, fileName};
  // Nothing stored: a draft is drawn only when asked to; an issued or paid
  // invoice is drawn and stored now (its file was never written, or is
  // unreadable), a cancellation invoice always.
  if (!plain && !options.regenerate && !isCancellationInvoice(invoice) && !isIssuedOrPaidStatus(invoice.status))
    co_return std::nullopt;

  // Checked this late so that a stored file can be handed out even when no renderer is installed.
  if (!render) throw std::runtime_error("no invoice layout is installed");
  QCoro::Task<QByteArray> rendering = render(*inputs, InvoiceLayoutChoice{stationeryWanted, hideSender});
  const QByteArray bytes = co_await std::move(rendering);
  if (!stationeryWanted && !options.previewOnly) {
    // storeAnyStatus lets a draft be stored too; without it a regenerated draft is returned but
    // not saved.
    const bool storable = options.storeAnyStatus || isCancellationInvoice(invoice) || isIssuedOrPaidStatus(invoice.status);
    if (storable) {
      QCoro::Task<void> saving = store.save(plainPath, bytes);
      co_await std::move(saving);
      // The second form is drawn from the same inputs, so both files show the same data. The
      // caller still gets the plain bytes. An exception in this step reaches the caller after the
      // plain file has been written.
      if (ownStationery) {
        QCoro::Task<QByteArray> second = render(*inputs, InvoiceLayoutChoice{true, hideSender});
        const QByteArray stationeryBytes = co_await std::move(second);
        QCoro::Task<void> savingSecond = store.save(stationeryPath, stationeryBytes);
        co_await std::move(savingSecond);
      }
    }
  }
  co_return InvoicePdfDocument{bytes, fileName};
}

// Works from the invoice it is given: no rows are loaded and nothing is drawn, so an absent file
// gives an empty result. The sender-line flag counts only with own stationery; false and true
// therefore lead to the plain path, as in invoicePdf().
QCoro::Task<std::optional<InvoicePdfDocument>> InvoiceDocumentService::loadStoredInvoicePdf(Invoice invoice,
                                                                                            bool ownStationery,
                                                                                            bool withoutSenderLine) {
  if (!mayHaveStoredPdf(invoice)) co_return std::nullopt;
  const InvoicePdfStore store = store_;
  if (!store.lookup) co_return std::nullopt;
  QCoro::Task<std::optional<QByteArray>> looking =
      store.lookup(invoicePdfStoragePath(invoice, ownStationery, ownStationery && withoutSenderLine));
  const std::optional<QByteArray> found = co_await std::move(looking);
  if (!found) co_return std::nullopt;
  co_return InvoicePdfDocument{*found, invoiceDocumentFileName(invoice, InvoiceDocumentType::invoice)};
}

// Looks for the plain form alone; a stationery file by itself does not count. The answer comes
// from loading the inputs and fetching the file, so an invoice that cannot be loaded throws or
// gives false.
QCoro::Task<bool> InvoiceDocumentService::hasStoredPdf(qint64 invoiceId) {
  const InvoicePdfLoader load = loader_;
  const InvoicePdfStore store = store_;
  QCoro::Task<std::optional<InvoicePdfInputs>> loading = load(invoiceId);
  const std::optional<InvoicePdfInputs> inputs = co_await std::move(loading);
  if (!inputs || !mayHaveStoredPdf(inputs->invoice)) co_return false;
  QCoro::Task<std::optional<QByteArray>> looking = store.lookup(invoicePdfStoragePath(inputs->invoice, false, false));
  const std::optional<QByteArray> found = co_await std::move(looking);
  co_return found.has_value();
}

// The two options carry a draft past both status tests in invoicePdf(): regenerate has it drawn,
// storeAnyStatus has it saved.
QCoro::Task<std::optional<InvoicePdfDocument>> InvoiceDocumentService::storeInvoicePdf(qint64 invoiceId) {
  InvoicePdfOptions options;
  options.regenerate = true;
  options.storeAnyStatus = true;
  return invoicePdf(invoiceId, options);
}

// Stores an invoice whose data the caller already holds, so just the pictures are read. It applies
// no status test and looks for no stored file: both forms are drawn from the given inputs and
// replace what is there. The caller must supply complete inputs, including items, because the
// loader's fallback line is not added here.
QCoro::Task<std::optional<InvoicePdfDocument>> InvoiceDocumentService::storeInvoicePdfFrom(InvoicePdfInputs inputs) {
  if (!pictures_) {
    QCoro::Task<std::optional<InvoicePdfDocument>> reading = storeInvoicePdf(inputs.invoice.id.value_or(0));
    co_return co_await std::move(reading);
  }
  // Copies: the service may be released while the steps wait.
  const InvoicePictureLoader pictures = pictures_;
  const InvoicePdfStore store = store_;
  const InvoiceLayoutRenderer render = renderer_ ? renderer_ : installedInvoiceLayoutRenderer();
  if (!render) throw std::runtime_error("no invoice layout is installed");
  QCoro::Task<InvoicePictures> picturesRead = pictures(inputs.office, inputs.prescription);
  const InvoicePictures read = co_await std::move(picturesRead);
  inputs.logoBytes = read.logo;
  inputs.prescriptionScan = read.prescriptionScan;
  // These references point into the coroutine's own copy of the inputs, so that copy must not be
  // moved from before the last use below.
  const Invoice& invoice = inputs.invoice;
  const bool ownStationery = inputs.office.usesOwnLetterStationery;
  const bool hideSender = ownStationery && inputs.office.hideLetterSenderLine.value_or(false);
  // The letterhead form is drawn for each office and is the one returned; the stationery form is
  // stored in addition.
  QCoro::Task<QByteArray> rendering = render(inputs, InvoiceLayoutChoice{false, hideSender});
  const QByteArray bytes = co_await std::move(rendering);
  QCoro::Task<void> saving = store.save(invoicePdfStoragePath(invoice, false, false), bytes);
  co_await std::move(saving);
  if (ownStationery) {
    QCoro::Task<QByteArray> second = render(inputs, InvoiceLayoutChoice{true, hideSender});
    const QByteArray stationeryBytes = co_await std::move(second);
    QCoro::Task<void> savingSecond = store.save(invoicePdfStoragePath(invoice, true, hideSender), stationeryBytes);
    co_await std::move(savingSecond);
  }
  co_return InvoicePdfDocument{bytes, invoiceDocumentFileName(invoice, InvoiceDocumentType::invoice)};
}

QCoro::Task<std::optional<InvoicePdfDocument>> InvoiceDocumentService::paymentReminderPdf(qint64 invoiceId) {
  return buildDocument(invoiceId, InvoiceDocumentType::paymentReminder, 0);
}
QCoro::Task<std::optional<InvoicePdfDocument>> InvoiceDocumentService::dunningPdf(qint64 invoiceId) {
  return buildDocument(invoiceId, InvoiceDocumentType::dunningNotice, 0);
}
// The paid amount comes from the caller, in cents, and is passed to the layout unchecked.
QCoro::Task<std::optional<InvoicePdfDocument>> InvoiceDocumentService::partialPaymentPdf(qint64 invoiceId,
                                                                                         qint64 paidCents) {
  return buildDocument(invoiceId, InvoiceDocumentType::partialPayment, paidCents);
}

// An invoice may come from storage through invoicePdf(), while the other types are drawn each
// time. An amount given for a type other than partial payment is replaced by 0, so it cannot
// appear on a reminder or dunning.
QCoro::Task<std::optional<InvoicePdfDocument>> InvoiceDocumentService::invoiceLetterPdf(qint64 invoiceId,
                                                                                        InvoiceDocumentType type,
                                                                                        qint64 paidCents) {
  if (type == InvoiceDocumentType::invoice) return invoicePdf(invoiceId, InvoicePdfOptions{});
  return buildDocument(invoiceId, type, type == InvoiceDocumentType::partialPayment ? paidCents : 0);
}

// Draws a letter from freshly loaded inputs, without a status test or any use of the store. The
// loader is the same as for the invoice; type and amount are set afterwards, so they must be
// written before the inputs reach the renderer.
QCoro::Task<std::optional<InvoicePdfDocument>> InvoiceDocumentService::buildDocument(qint64 invoiceId,
                                                                                     InvoiceDocumentType type,
                                                                                     qint64 paidCents) {
  // Copied before the first suspension, since the service may be released while the task waits.
  const InvoicePdfLoader load = loader_;
  const InvoiceLayoutRenderer render = renderer_ ? renderer_ : installedInvoiceLayoutRenderer();
  QCoro::Task<std::optional<InvoicePdfInputs>> loading = load(invoiceId);
  std::optional<InvoicePdfInputs> inputs = co_await std::move(loading);
  if (!inputs) co_return std::nullopt;
  inputs->type = type;
  inputs->paidCents = paidCents;
  if (!render) throw std::runtime_error("no invoice layout is installed");
  // Letters go out with the printed letterhead, never on the stationery.
  QCoro::Task<QByteArray> rendering = render(*inputs, InvoiceLayoutChoice{});
  const QByteArray bytes = co_await std::move(rendering);
  co_return InvoicePdfDocument{bytes, invoiceDocumentFileName(inputs->invoice, type)};
}

}  // namespace tolvane
