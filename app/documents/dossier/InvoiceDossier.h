#pragma once
// The dossier of an invoice handed to a lawyer ("Anwalts-Akte zur
// Rechnung"): a cover with the practice, the patient, the invoice and its
// prescription; one page per e-mail sent about the invoice; the invoice,
// its reminder and dunning letter and the patient's signed documents as
// page images; the prescription scan. Black Noto Sans text on A4, without
// the practice's letter look. What goes in is collected by the caller
// (stored PDFs, scans and signed documents as bytes, read from the
// backend's storage only); here nothing is read or fetched. Needs a
// QGuiApplication for the fonts and the PDF rasteriser.

#include "documents/PdfEngine.h"
#include "model/Communication.h"
#include "model/Invoice.h"
#include "model/Office.h"
#include "model/Patient.h"
#include "model/PatientRecords.h"
#include "model/Prescription.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

#include <optional>

namespace tolvane::documents {

// The dossier's faces: Noto Sans from the system's fonts (Debian's
// fonts-noto-core), registered on first use; never downloaded. A face
// that is not there is replaced by DejaVu Sans and the dossier is made all
// the same.
PdfFont loadNotoSansRegular();
PdfFont loadNotoSansBold();

struct DossierTheme {
  PdfFont regular;
  PdfFont bold;
  static DossierTheme notoSans();
};

// ---- which rows belong in the dossier

// Not deleted, of the invoice's patient, and naming the invoice by number
// under "invoice_id" in its metadata or belonging to the invoice's prescription.
bool isEmailOfInvoice(const Invoice& invoice, const SentEmail& email);
// By the time sent (created for unsent ones), oldest first.
bool compareByEmailDate(const SentEmail& a, const SentEmail& b);
// The invoice's e-mails out of all, oldest first.
QList<SentEmail> emailsOfInvoice(const Invoice& invoice, const QList<SentEmail>& all);
// Any e-mail whose template identifier, trimmed and in lower case, is `templateIdentifier`.
bool hasSentEmailWithTemplate(const QList<SentEmail>& emails, const QString& templateIdentifier);
// Of the kind, not deleted, with a stored signed PDF.
bool isSignedDocumentOfType(const QString& kind, const PatientSignature& signature);
// The one signed last among those of the kind.
std::optional<PatientSignature> latestSignedDocumentOfType(const QString& kind,
                                                           const QList<PatientSignature>& signatures);
// "datenschutz", "einwilligung", "honorarvereinbarung": the kinds in the dossier, in its order.
QStringList dossierSignedDocumentKinds();

// ---- the texts

// "Straße 1, 12345 Ort" of the patient's non-empty lines; "-" without any.
QString dossierAddressText(const Patient* patient);
// "120.50 EUR": the invoice's effective total with a decimal point and its currency.
QString dossierAmountText(qint64 cents, const QString& currency);
// "yyyy-MM-dd HH:mm:ss.SSS" in local time, six fractional digits when the
// time carries microseconds.
QString dossierEmailDateText(const DateTime& value);

// ---- the pages

struct DossierSignedDocument {
  PatientSignature signature;
  QByteArray pdf;  // the signed PDF, decrypted
};

struct InvoiceDossierInput {
  std::optional<Office> office;
  Invoice invoice;
  QList<InvoiceItem> items;  // for the total of an invoice that keeps none of its own
  std::optional<Patient> patient;
  std::optional<Prescription> prescription;
  // The invoice's e-mails (emailsOfInvoice), oldest first.
  QList<SentEmail> emails;
  std::optional<QByteArray> invoicePdf;
  // Added only when an e-mail of the template "invoice_reminder"
  // respectively "invoice_dunning" was sent.
  std::optional<QByteArray> reminderPdf;
  std::optional<QByteArray> dunningPdf;
  // The patient's signed documents with their PDFs; the one signed last of
  // each dossier kind is added.
  QList<DossierSignedDocument> signedDocuments;
  std::optional<QImage> prescriptionScan;
};

PdfBlock dossierSectionHeading(const DossierTheme& theme, const QString& title);
PdfBlock dossierFieldRow(const DossierTheme& theme, const QString& label, const QString& value);
PdfBlock buildDossierCover(const DossierTheme& theme, const InvoiceDossierInput& input);
PdfBlock buildDossierEmailPage(const DossierTheme& theme, const SentEmail& email);
// One page image, under the title's heading when it is the document's first.
PdfBlock buildEmbeddedPdfPage(const DossierTheme& theme, const QString& title, const QImage& page, bool first);
PdfBlock buildEmbedFailurePage(const DossierTheme& theme, const QString& title);
PdfBlock buildPrescriptionScanPage(const DossierTheme& theme, const QImage& scan);

// The pages of a PDF rendered at 144 dpi on white, in order; rendering
// stops at the first page that fails (`complete` false then).
struct RasterisedPdf {
  QList<QImage> pages;
  bool complete = false;
};
RasterisedPdf rasterisePdf(const QByteArray& pdf, int dotsPerInch = 144);

class InvoiceDossierService {
 public:
  explicit InvoiceDossierService(DossierTheme theme = DossierTheme::notoSans());

  PdfPageRun coverPage(const InvoiceDossierInput& input) const;
  PdfPageRun emailPage(const SentEmail& email) const;
  // The PDF's page images under the title; pages that could not be
  // rendered give the failure page after those that could.
  QList<PdfPageRun> embeddedPdfPages(const QString& title, const QByteArray& pdf) const;
  PdfPageRun scanPage(const QImage& scan) const;

  PdfDocumentPlan plan(const InvoiceDossierInput& input) const;
  QByteArray build(const InvoiceDossierInput& input) const;

 private:
  DossierTheme theme_;
};

}  // namespace tolvane::documents
