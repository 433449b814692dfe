#pragma once
// The PDFs of an invoice: the stored one of an issued invoice, rendered and
// stored the first time a caller that may store asks for it (and later
// changes of the practice's data do not alter it), fresh renderings for
// drafts and previews, and the reminder, dunning and remaining-amount
// letters, which are never stored.
//
// Three collaborators, each replaceable: the loader of what the layout
// draws (the invoice, its practice, its items), the store of the bucket
// "documents" (paths of InvoiceTexts.h `invoicePdfStoragePath`, through the
// file cipher), and the layout's renderer.

#include "data/services/InvoicePdfSource.h"
#include "model/FeatureEnums.h"
#include "model/Appointment.h"
#include "model/Catalogue.h"
#include "model/Invoice.h"
#include "model/Office.h"
#include "model/Patient.h"
#include "model/Prescription.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvane {

class BackendClient;


struct InvoicePdfInputs {
  Invoice invoice;
  Office office;
  QList<InvoiceItem> items;
  InvoiceDocumentType type = InvoiceDocumentType::invoice;  // what the layout draws
  qint64 paidCents = 0;  // the amount already paid (remaining-amount letter)
  // The recipient and the rows the letter names: the patient, the billed
  // prescription with its treated appointments (start ascending), and the
  // accident insurer of a professional association's case.
  std::optional<Patient> patient;
  std::optional<Prescription> prescription;
  QList<Appointment> appointments;
  std::optional<AccidentInsurer> accidentInsurer;
  // The practice logo and the prescription's scan as embeddable image
  // bytes (empty: none), read from the file storage with the rows.
  QByteArray logoBytes;
  QByteArray prescriptionScan;
  // A cancellation invoice: the number of the invoice it cancels (none
  // when that invoice cannot be read).
  std::optional<QString> cancelledInvoiceNumber;
};

// The layout's form: with the printed letterhead, or for the practice's own
// letter paper (without the stationery, optionally without the sender line).
struct InvoiceLayoutChoice {
  bool stationery = false;
  bool hideSenderLine = false;
  bool operator==(const InvoiceLayoutChoice&) const = default;
};

using InvoicePdfLoader = std::function<QCoro::Task<std::optional<InvoicePdfInputs>>(qint64 invoiceId)>;
// The pictures an invoice embeds, read from the file storage: the practice
// logo and the prescription's scan as embeddable bytes (empty: none or
// unreadable).
struct InvoicePictures {
  QByteArray logo;
  QByteArray prescriptionScan;
};
using InvoicePictureLoader =
    std::function<QCoro::Task<InvoicePictures>(Office office, std::optional<Prescription> prescription)>;
using InvoiceLayoutRenderer = std::function<QCoro::Task<QByteArray>(InvoicePdfInputs inputs, InvoiceLayoutChoice layout)>;
struct InvoicePdfStore {
  // The stored bytes, none when missing or unreadable.
  std::function<QCoro::Task<std::optional<QByteArray>>(QString path)> lookup;
  // Replaces the object; failures are raised.
  std::function<QCoro::Task<void>(QString path, QByteArray bytes)> save;
};

// The renderer the application draws invoices with; the PDF layouts install
// it at start-up. Until then rendering raises std::runtime_error.
void setInvoiceLayoutRenderer(InvoiceLayoutRenderer renderer);
InvoiceLayoutRenderer installedInvoiceLayoutRenderer();
// The application's renderer: the invoice document family of the PDF
// layouts, drawn in the form asked for. Needs a QGuiApplication (fonts).
QByteArray renderInvoiceDocument(const InvoicePdfInputs& inputs, InvoiceLayoutChoice layout);

// The file name handed to people: the display number, the document's
// suffix ("", "_zahlungserinnerung", "_mahnung", "_restzahlung") and
// ".pdf", made safe for a file system.
QString invoiceDocumentFileName(const Invoice& invoice, InvoiceDocumentType type);

class InvoiceDocumentService : public InvoicePdfSource {
 public:
  InvoiceDocumentService(InvoicePdfLoader loader, InvoicePdfStore store, InvoiceLayoutRenderer renderer);
  // Over the backend: rows by REST, files in the bucket "documents".
  static std::shared_ptr<InvoiceDocumentService> overBackend(QPointer<BackendClient> client,
                                                             InvoiceLayoutRenderer renderer);
  static InvoicePdfLoader backendLoader(QPointer<BackendClient> client);
  static InvoicePdfStore backendStore(QPointer<BackendClient> client);
  static InvoicePictureLoader backendPictures(QPointer<BackendClient> client);
  // Where the rows come from the caller, only the pictures are read (unset:
  // storeInvoicePdfFrom reads everything anew).
  void setPictureLoader(InvoicePictureLoader pictures) { pictures_ = std::move(pictures); }

  // The invoice's PDF as the options ask (getOrRenderInvoicePdf).
  QCoro::Task<std::optional<InvoicePdfDocument>> invoicePdf(qint64 invoiceId, InvoicePdfOptions options) override;
  QCoro::Task<bool> hasStoredPdf(qint64 invoiceId) override;
  QCoro::Task<std::optional<InvoicePdfDocument>> invoiceLetterPdf(qint64 invoiceId, InvoiceDocumentType type,
                                                                  qint64 paidCents) override;
  // The stored PDF of an issued, paid or cancelled invoice in the variant
  // asked for, named after the display number; none for any other status
  // (the store is not asked) and when nothing readable is stored.
  QCoro::Task<std::optional<InvoicePdfDocument>> loadStoredInvoicePdf(Invoice invoice, bool ownStationery = false,
                                                                     bool withoutSenderLine = false);
  // Rendered anew and stored whatever the status (after issuing and cancelling).
  QCoro::Task<std::optional<InvoicePdfDocument>> storeInvoicePdf(qint64 invoiceId);
  // The same from rows the caller holds (an editor that has just saved
  // them): only the pictures are read, nothing is looked up, the PDF is
  // rendered and stored (with its variant for the practice's own letter
  // paper). Without a picture loader: storeInvoicePdf of the invoice's id.
  QCoro::Task<std::optional<InvoicePdfDocument>> storeInvoicePdfFrom(InvoicePdfInputs inputs);
  // The letters, with the printed letterhead, never stored.
  QCoro::Task<std::optional<InvoicePdfDocument>> paymentReminderPdf(qint64 invoiceId);
  QCoro::Task<std::optional<InvoicePdfDocument>> dunningPdf(qint64 invoiceId);
  QCoro::Task<std::optional<InvoicePdfDocument>> partialPaymentPdf(qint64 invoiceId, qint64 paidCents);

 private:
  QCoro::Task<std::optional<InvoicePdfDocument>> buildDocument(qint64 invoiceId, InvoiceDocumentType type,
                                                               qint64 paidCents);
  InvoicePdfLoader loader_;
  InvoicePdfStore store_;
  InvoiceLayoutRenderer renderer_;
  InvoicePictureLoader pictures_;
};

}  // namespace tolvane
