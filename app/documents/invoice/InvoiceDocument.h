#pragma once
// The invoice and the four letters laid out like it: the cancellation
// ("Stornorechnung"), the remainder after a partial payment, the payment
// reminder and the dunning letter. `invoiceLayoutInput` turns the rows the
// caller loaded into the prepared values of one letter; `buildInvoiceBody`
// lays those out as the blocks of the letter's body, and
// `writeInvoicePdf` puts them on A4 pages with the practice's footer. No
// table is read and nothing fetched here: logo and scan come in as bytes
// or images. Needs a QGuiApplication for the fonts.

#include "documents/PdfEngine.h"
#include "documents/PdfLayoutContext.h"
#include "model/Appointment.h"
#include "model/Catalogue.h"
#include "model/DocumentTexts.h"
#include "model/FeatureEnums.h"
#include "model/Invoice.h"
#include "model/Office.h"
#include "model/Patient.h"
#include "model/Prescription.h"
#include "model/StoredEnums.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvane::documents {

// One chip of the treatment-dates line: a date with its weekday ("Mo") as
// title, or the count of treatments without title.
struct InvoiceTreatmentChip {
  QString text;
  QString title;
  bool operator==(const InvoiceTreatmentChip&) const = default;
};

struct InvoiceLayoutInput {
  PdfLayoutContext context;
  InvoiceDocumentType documentType = InvoiceDocumentType::invoice;
  bool isCancellationInvoice = false;
  std::optional<QString> cancelledInvoiceNumber;
  QString invoiceNumber;
  QStringList recipientLines;  // salutation, name, street, place
  QList<PdfLabelValue> infoRows;
  QList<InvoiceTreatmentChip> treatmentChips;
  QString basisText;
  std::optional<QString> forPatientName;
  QStringList accidentDetailLines;
  QList<InvoiceItem> items;
  qint64 dunningFeeCents = 0;  // an extra item row when above 0
  qint64 grossCents = 0;       // the invoice total plus the dunning fee
  qint64 paidCents = 0;
  qint64 openCents = 0;
  bool showsPaidAmount = false;
  std::optional<QImage> paymentQrImage;
  // "sofort" or "zahlbar bis 24.03.2025": the card's term, and the payment
  // block's sentence says the same.
  QString paymentTerm = QStringLiteral("sofort");
  Salutation salutation = Salutation::formal;
  std::optional<Prescription> prescription;
  std::optional<QImage> prescriptionScanImage;
};

// What the caller loaded for one letter of an invoice.
struct InvoiceDocumentSource {
  Office office;
  QByteArray logoBytes;
  Invoice invoice;
  std::optional<Patient> patient;
  std::optional<Prescription> prescription;
  // The issued items in their stored order.
  QList<InvoiceItem> items;
  // The fees recorded on the invoice's dunning steps. On a dunning letter
  // they are the fee; without any, the practice's configured fee applies.
  QList<qint64> dunningFeeRowCents;
  // The prescription's appointments that are neither cancelled nor no-shows, by start.
  QList<Appointment> appointments;
  std::optional<AccidentInsurer> accidentInsurer;
  std::optional<QString> cancelledInvoiceNumber;
  InvoiceDocumentType documentType = InvoiceDocumentType::invoice;
  qint64 paidCents = 0;
  std::optional<QImage> prescriptionScanImage;
};

// The prepared values of the letter, and its payment code over the open
// amount when something is open and the invoice is no cancellation.
InvoiceLayoutInput invoiceLayoutInput(const InvoiceDocumentSource& source);

// The body's blocks in order, from the letterhead down to the prescription
// attachment on a page of its own (a page break before it).
QList<PdfBlock> buildInvoiceBody(const InvoiceLayoutInput& input);
// The letter on A4 pages with the practice's footer (with invoice details).
PdfDocumentPlan invoiceDocumentPlan(const InvoiceLayoutInput& input);
QByteArray writeInvoicePdf(const InvoiceLayoutInput& input);

// ---- the texts and lines of the letter

// Salutation, name, street, place: the override's lines when there is one;
// else for an accident insurer an empty line, its name and address; else
// the patient's lines as given.
QStringList invoiceRecipientBlock(const std::optional<AccidentInsurer>& insurer, const QString& placeLine,
                                  const QString& nameLine, const QString& salutationLine, const QString& streetLine,
                                  const std::optional<RecipientOverride>& recipientOverride);
QString accidentInsurerStreetLine(const AccidentInsurer& insurer);
QString accidentInsurerPlaceLine(const AccidentInsurer& insurer);

struct AccidentDetails {
  QString accidentDate;  // dd.MM.yyyy or empty
  std::optional<AccidentInsurer> insurer;
  QString birthDate;  // dd.MM.yyyy or empty
  QString caseNumber;
  QString doctor;
  QString diagnosis;
  QString placeLine;
  QString nameLine;
  QString streetLine;
};
// "Versicherte(r): …", then the address, accident day, case number, doctor,
// finding and the insurer's IK where given; nothing without an insurer.
QStringList accidentInsuranceDetailLines(const AccidentDetails& details);

// "1 Behandlung", "3 Behandlungen".
QString treatmentCountText(qint64 count);
// One line with the count's text for a count of at least 1, else `lines`.
QStringList treatmentCountLines(const QStringList& lines, std::optional<qint64> count);
// "Ich erlaube mir, folgende Leistungen[ für <name>] zu berechnen:".
QString invoiceIntroSentence(const std::optional<QString>& forPatientName);
// The reminder's or dunning letter's paragraph (always formal); none for
// the other letters.
std::optional<QString> reminderLetterText(InvoiceDocumentType type, const Office& office);
QString invoiceTitle(InvoiceDocumentType type, bool isCancellationInvoice);
// "Mo" … "So" of a weekday from 1 (Monday) to 7.
QString weekdayAbbreviation(int weekday);
QString salutationText(Salutation salutation, const QString& informal, const QString& formal);
QString nonEmptyOr(const std::optional<QString>& text, const QString& fallback);
bool hasDunningFeeItem(const QList<InvoiceItem>& items);

// A leading short label of an item ("KG - Krankengymnastik" gives "KG" and
// "Krankengymnastik"): before the first " – ", " — " or " - " that starts
// at position 1 to 20, when both sides are not empty.
struct ItemDescriptionParts {
  std::optional<QString> label;
  QString rest;
  bool operator==(const ItemDescriptionParts&) const = default;
};
ItemDescriptionParts splitItemDescription(const QString& description);

// ---- the blocks, each laid out from the input alone

PdfBlock buildInvoiceIntro(const InvoiceLayoutInput& input);
// Leistung, Anzahl, Einzelpreis, Betrag; the header row repeats on every
// page the table runs onto; a dunning fee adds the last row.
PdfBlock buildInvoiceItemTable(const InvoiceLayoutInput& input);
PdfBlock buildInvoiceItemDescriptionCell(const PdfLayoutContext& context, const QString& description);
PdfBlock buildInvoiceTotals(const InvoiceLayoutInput& input);
PdfBlock invoiceTotalsRow(const PdfLayoutContext& context, const QString& label, const QString& value);
PdfBlock buildInvoicePaymentQrBlock(const InvoiceLayoutInput& input);
// "Die Umsatzsteuer ist befreit nach § 4 Nr. 14 Buchst. a UStG." below the totals.
PdfBlock buildInvoiceVatNote(const PdfLayoutContext& context);
PdfBlock buildPrescriptionAttachmentCaption(const PdfLayoutContext& context, const std::optional<Prescription>& prescription);
PdfBlock buildPrescriptionAttachmentPage(const PdfLayoutContext& context, const QImage& scan);

}  // namespace tolvane::documents
