/*
 * Turns the records and bytes of an InvoiceDossierInput into a page plan and then into PDF bytes.
 * The row functions decide which e-mails and signatures count, the text functions format values,
 * the block builders lay out one page's content, and InvoiceDossierService wraps those blocks in
 * page runs. plan() fixes the order of the parts but draws the e-mails as they come, so the caller
 * sorts them first with emailsOfInvoice. PDFs to be embedded pass through rasterisePdf and enter
 * as images; one that cannot be rendered leaves a notice page instead of stopping the dossier.
 * Apart from the service's theme, the only state kept between calls is the font family name.
 */
#include "documents/dossier/InvoiceDossier.h"

#include "model/DocumentTexts.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QPainter>
#include <QPdfDocument>

#include <algorithm>

namespace tolvane::documents {

namespace {

// In points, for the cover and e-mail pages. emailBodyFrame subtracts it twice from the page
// width, so the page run and the frame must use the same value.
constexpr double kCoverMargin = 36;
// In points, for the pages that carry images. imagePage derives its box height from it, so a run
// with another margin would no longer match that box.
constexpr double kImageMargin = 24;
const QColor kHeadingRule(0x75, 0x75, 0x75);
const QColor kEmailBorder(0xBD, 0xBD, 0xBD);

// Both faces are needed because the theme asks for the family at weights 400 and 700.
const char* const kNotoSansFiles[] = {"/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf",
                                      "/usr/share/fonts/truetype/noto/NotoSans-Bold.ttf"};

// An absent value and a blank one both become the empty string, which dossierFieldRow then shows
// as "-".
QString dossierTrimmedText(const std::optional<QString>& value) { return value.value_or(QString()).trimmed(); }

// The family "Noto Sans" as the process knows it, registered from the
// system's files when the font database has not found it itself.
QString notoSansFamily() {
  // The lambda runs once per process, on the first call. Its result is kept, so a font installed
  // later is not noticed until a restart.
  static const QString family = [] {
    const QString noto = QStringLiteral("Noto Sans");
    if (QFontDatabase::hasFamily(noto)) return noto;
    bool added = false;
    // The call stands left of the || so that it runs for both files. The other way round, success
    // with the regular face would skip registering the bold one.
    for (const char* file : kNotoSansFiles) added = QFontDatabase::addApplicationFont(QString::fromLatin1(file)) >= 0 || added;
    // The family is looked up again because a file can load and still not provide this family
    // name.
    return added && QFontDatabase::hasFamily(noto) ? noto : QStringLiteral("DejaVu Sans");
  }();
  return family;
}

PdfTextStyle style(const PdfFont& font, double size) {
  PdfTextStyle s;
  s.font = font;
  s.size = size;
  s.color = Qt::black;
  return s;
}

PdfPageRun pageRun(double margin, const QList<PdfBlock>& body) {
  PdfPageRun run;
  run.theme.pageSize = pdfpage::a4;
  run.theme.margins = QMarginsF(margin, margin, margin, margin);
  run.body = body;
  return run;
}

PdfBlock leftColumn(const QList<PdfBlock>& children) {
  return pdfColumn(children, {.cross = PdfCrossAxis::start, .fillMain = false});
}

// The content of a page with the image margins, the image taking the
// height left below what comes before it.
PdfBlock imagePage(const QList<PdfBlock>& above, const QImage& image) {
  // The box gets a fixed height, the page less both margins, because the expanded image takes what
  // the heading leaves over; without a bounded height there would be no remainder to fill.
  PdfBoxOptions page;
  page.height = pdfpage::a4.height() - 2 * kImageMargin;
  QList<PdfBlock> children = above;
  children.append(pdfExpanded(pdfImage(image, std::nullopt, std::nullopt, PdfAlignment::center())));
  return pdfBox(page, pdfColumn(children, {.cross = PdfCrossAxis::stretch}));
}

// The e-mail's text in a frame as wide as the text needs. One row per line
// of the text, so that a text longer than the page goes on on the next page
// within its frame instead of being cut off at the page's edge.
PdfBlock emailBodyFrame(const PdfTextStyle& textStyle, const QString& text) {
  constexpr double kInner = 10;
  // The widest the frame may get. The text is measured within this width less 20 points of
  // padding, which is then added back: a text measuring 200 points gets a frame of 200 + 20 + 0.5
  // = 220.5 points, and a wider one is capped here.
  const double content = pdfpage::a4.width() - 2 * kCoverMargin;
  // Empty parts are kept, so blank lines survive and an empty text still gives a frame with one
  // row.
  const QStringList lines = text.split(QLatin1Char('\n'));
  // Half a point spare: the frame's line must not wrap a word its measure kept.
  const double width =
      std::min(content, pdfMeasure(pdfText(text, textStyle), content - 2 * kInner).width() + 2 * kInner + 0.5);
  PdfTable frame;
  frame.columns = {PdfColumnWidth::fixed(width)};
  const PdfBorderSide side{1, kEmailBorder};
  frame.border.top = frame.border.right = frame.border.bottom = frame.border.left = side;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    // Only the first row has padding at the top and only the last at the bottom, so the rows read
    // as one block of text. A single row gets both.
    const QMarginsF inner(kInner, i == 0 ? kInner : 0, kInner, i + 1 == lines.size() ? kInner : 0);
    // An empty line keeps the height of one.
    frame.rows.append({{pdfPadding(inner, pdfText(lines[i].isEmpty() ? QStringLiteral(" ") : lines[i], textStyle))}, {}});
  }
  return pdfTable(frame);
}

// Converted to local time before the date is taken, since the day can differ: 23:30 UTC is already
// the next day in Germany. An absent value gives an empty string.
QString isoDate(const std::optional<DateTime>& value) {
  return value ? formatIsoDate(value->toLocal()) : QString();
}

// Must cover the kinds of dossierSignedDocumentKinds; a kind added there without a title here is
// headed by its bare identifier.
QString signedDocumentTitle(const QString& kind) {
  if (kind == QLatin1String("datenschutz")) return QString::fromUtf8("Datenschutzerklärung");
  if (kind == QLatin1String("einwilligung")) return QString::fromUtf8("Einwilligungserklärung");
  if (kind == QLatin1String("honorarvereinbarung")) return QStringLiteral("Honorarvereinbarung");
  return kind;
}

}  // namespace

PdfFont loadNotoSansRegular() { return PdfFont{notoSansFamily(), 400, false}; }
PdfFont loadNotoSansBold() { return PdfFont{notoSansFamily(), 700, false}; }

DossierTheme DossierTheme::notoSans() { return {loadNotoSansRegular(), loadNotoSansBold()}; }

// ---- rows

bool isEmailOfInvoice(const Invoice& invoice, const SentEmail& email) {
  // The patient is compared before either way of matching, so metadata naming this invoice cannot
  // bring in an e-mail of another patient.
  if (email.deleted || email.patientId != invoice.patientId) return false;
  if (invoice.id && email.metadata.is_object()) {
    const auto it = email.metadata.find("invoice_id");
    // Compared as floating point, so 42 and 42.0 both match the id 42, while the string "42" does
    // not. A mismatch is not final: the prescription below can still match.
    if (it != email.metadata.end() && it->is_number() && it->get<double>() == double(*invoice.id)) return true;
  }
  // The first test matters because two absent optionals compare equal: without it, an invoice with
  // no prescription would take in the patient's e-mails that have none either.
  return invoice.prescriptionId && email.prescriptionId == invoice.prescriptionId;
}

bool compareByEmailDate(const SentEmail& a, const SentEmail& b) {
  return a.sentAt.value_or(a.createdAt).isBefore(b.sentAt.value_or(b.createdAt));
}

QList<SentEmail> emailsOfInvoice(const Invoice& invoice, const QList<SentEmail>& all) {
  QList<SentEmail> mine;
  for (const SentEmail& e : all)
    if (isEmailOfInvoice(invoice, e)) mine.append(e);
  // Stable, so e-mails with the same time keep the order they had in the input.
  std::stable_sort(mine.begin(), mine.end(), compareByEmailDate);
  return mine;
}

bool hasSentEmailWithTemplate(const QList<SentEmail>& emails, const QString& templateIdentifier) {
  return std::any_of(emails.begin(), emails.end(), [&](const SentEmail& e) {
    // Only the stored identifier is normalised. The argument must already be in lower case and
    // without outer blanks, or nothing matches.
    return e.templateIdentifier.trimmed().toLower() == templateIdentifier;
  });
}

bool isSignedDocumentOfType(const QString& kind, const PatientSignature& signature) {
  // A stored path made only of blanks counts as no PDF.
  return signature.documentType == kind && !signature.deleted &&
         !dossierTrimmedText(signature.documentPdfPath).isEmpty();
}

std::optional<PatientSignature> latestSignedDocumentOfType(const QString& kind,
                                                           const QList<PatientSignature>& signatures) {
  std::optional<PatientSignature> latest;
  // Only a strictly later signature replaces the one held, so of two signed at the same moment the
  // first in the list wins. plan() applies the same rule to documents with their PDFs; change both
  // together.
  for (const PatientSignature& s : signatures)
    if (isSignedDocumentOfType(kind, s) && (!latest || s.signedAt.isAfter(latest->signedAt))) latest = s;
  return latest;
}

// plan() walks this list, so its order is the order of the signed documents in the PDF.
QStringList dossierSignedDocumentKinds() {
  return {QStringLiteral("datenschutz"), QStringLiteral("einwilligung"), QStringLiteral("honorarvereinbarung")};
}

// ---- texts

QString dossierAddressText(const Patient* patient) {
  if (!patient) return QStringLiteral("-");
  // Joins the non-blank parts only, so a street without a house number leaves no trailing blank.
  const auto line = [](const QStringList& parts) {
    QStringList kept;
    for (const QString& p : parts)
      if (!p.trimmed().isEmpty()) kept.append(p.trimmed());
    return kept.join(QLatin1Char(' '));
  };
  QStringList lines;
  // Empty lines are dropped before joining: with only postcode and city known the result is "12345
  // Ort", without a leading comma.
  for (const QString& l : {line({dossierTrimmedText(patient->street), dossierTrimmedText(patient->houseNumber)}),
                           line({dossierTrimmedText(patient->zip), dossierTrimmedText(patient->city)})})
    if (!l.isEmpty()) lines.append(l);
  return lines.isEmpty() ? QStringLiteral("-") : lines.join(QStringLiteral(", "));
}

QString dossierAmountText(qint64 cents, const QString& currency) {
  // Negated in unsigned arithmetic because the smallest qint64 has no positive counterpart. The
  // sign is added separately, since -50 / 100 would be 0 and lose it: -50 cents give magnitude 50
  // and read "-0.50".
  const quint64 magnitude = cents < 0 ? quint64(0) - quint64(cents) : quint64(cents);
  const QString amount = QStringLiteral("%1.%2").arg(magnitude / 100).arg(magnitude % 100, 2, 10, QLatin1Char('0'));
  return (cents < 0 ? QStringLiteral("-") : QString()) + amount + QLatin1Char(' ') + currency;
}

QString dossierEmailDateText(const DateTime& value) {
  const DateTime local = value.toLocal();
  const auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
  QString text = formatIsoDate(local) + QLatin1Char(' ') + two(local.hour()) + QLatin1Char(':') + two(local.minute()) +
                 QLatin1Char(':') + two(local.second()) + QLatin1Char('.') +
                 QStringLiteral("%1").arg(local.millisecond(), 3, 10, QLatin1Char('0'));
  // The microseconds follow the milliseconds directly: 7 ms and 45 µs read ".007045", while 7 ms
  // alone stay ".007".
  if (local.microsecond() != 0) text += QStringLiteral("%1").arg(local.microsecond(), 3, 10, QLatin1Char('0'));
  return text;
}

// ---- blocks

PdfBlock dossierSectionHeading(const DossierTheme& theme, const QString& title) {
  PdfBoxOptions box;
  box.padding = QMarginsF(0, 4, 0, 4);
  box.decoration.border.bottom = PdfBorderSide{1, kHeadingRule};
  return pdfBox(box, pdfText(title, style(theme.bold, 14)));
}

PdfBlock dossierFieldRow(const DossierTheme& theme, const QString& label, const QString& value) {
  PdfBoxOptions labelBox;
  // A fixed label width lines up the values of successive rows; the value wraps within the rest of
  // the row.
  labelBox.width = 130;
  // A blank value is replaced, but any other is shown as passed, outer blanks included. Callers
  // trim where they want it.
  const QString shown = value.trimmed().isEmpty() ? QStringLiteral("-") : value;
  return pdfPadding(QMarginsF(0, 2, 0, 2),
                    pdfRow({pdfBox(labelBox, pdfText(label, style(theme.bold, 10))),
                            pdfExpanded(pdfText(shown, style(theme.regular, 10)))},
                           {.cross = PdfCrossAxis::start}));
}

PdfBlock buildDossierCover(const DossierTheme& theme, const InvoiceDossierInput& in) {
  // Null when there is no patient. The patient rows stay on the cover even then, each passing an
  // empty string that prints as "-".
  const Patient* patient = in.patient ? &*in.patient : nullptr;
  const auto row = [&](const QString& label, const QString& value) { return dossierFieldRow(theme, label, value); };
  QList<PdfBlock> c;
  c << pdfText(QStringLiteral("Anwalts-Akte zur Rechnung"), style(theme.bold, 22)) << pdfGap(0, 16);
  c << row(QStringLiteral("Praxis"), in.office ? dossierTrimmedText(in.office->name) : QString())
    << row(QStringLiteral("Patient"), patient ? (patient->firstName + QLatin1Char(' ') + patient->lastName).trimmed()
                                              : QString())
    << row(QStringLiteral("Geburtsdatum"), patient ? isoDate(patient->birthDate) : QString())
    << row(QStringLiteral("Adresse"), dossierAddressText(patient))
    << row(QStringLiteral("E-Mail"), patient ? dossierTrimmedText(patient->email) : QString())
    << row(QStringLiteral("Telefon"), patient ? dossierTrimmedText(patient->phoneNumber) : QString()) << pdfGap(0, 16);
  // The public number goes first, then the invoice's id; with neither, the row shows "-".
  const QString number = dossierTrimmedText(in.invoice.publicInvoiceNumber);
  c << dossierSectionHeading(theme, QStringLiteral("Rechnung"))
    << row(QStringLiteral("Rechnungsnummer"),
           !number.isEmpty() ? number : in.invoice.id ? QString::number(*in.invoice.id) : QString())
    << row(QStringLiteral("Status"), in.invoice.status) << row(QStringLiteral("Erstellt"), isoDate(in.invoice.createdAt))
    // The total the invoice itself shows: its items' sum when it keeps no total of its own.
    << row(QStringLiteral("Betrag"), dossierAmountText(invoiceTotalCents(in.invoice, in.items), in.invoice.currency));
  // Without a prescription the whole section is left out, heading included, unlike the patient
  // rows above.
  if (in.prescription) {
    const Prescription& rx = *in.prescription;
    c << pdfGap(0, 16) << dossierSectionHeading(theme, QStringLiteral("Rezept"))
      << row(QStringLiteral("Datum"), isoDate(rx.date)) << row(QStringLiteral("Arzt"), dossierTrimmedText(rx.doctor))
      << row(QStringLiteral("Diagnose"), dossierTrimmedText(rx.diagnosis))
      << row(QStringLiteral("Anzahl Termine"),
             rx.numberOfAppointments ? QString::number(*rx.numberOfAppointments) : QString());
  }
  c << pdfGap(0, 24)
    << pdfText(QString::fromUtf8("Diese Akte enthält die Korrespondenz zwischen der Praxis und dem Patienten zu o. g. "
                                 "Rechnung. Die folgenden Seiten dokumentieren chronologisch alle versendeten E-Mails "
                                 "sowie die zugehörigen Belege."),
               style(theme.regular, 10));
  return leftColumn(c);
}

PdfBlock buildDossierEmailPage(const DossierTheme& theme, const SentEmail& e) {
  const auto row = [&](const QString& label, const QString& value) { return dossierFieldRow(theme, label, value); };
  const QString title = dossierTrimmedText(e.templateTitle);
  // The date falls back from sentAt to createdAt just as compareByEmailDate does, so the printed
  // dates agree with the sort order.
  return leftColumn({dossierSectionHeading(theme, QStringLiteral("E-Mail")), pdfGap(0, 8),
                     row(QStringLiteral("Datum"), dossierEmailDateText(e.sentAt.value_or(e.createdAt))),
                     row(QString::fromUtf8("Empfänger"), e.recipientEmail),
                     row(QStringLiteral("Absender"), dossierTrimmedText(e.senderEmail)),
                     row(QStringLiteral("Vorlage"), title.isEmpty() ? e.templateIdentifier : title),
                     row(QStringLiteral("Status"), e.status), row(QStringLiteral("Betreff"), e.subject),
                     pdfGap(0, 12), emailBodyFrame(style(theme.regular, 10), emailBodyToText(e.body))});
}

PdfBlock buildEmbeddedPdfPage(const DossierTheme& theme, const QString& title, const QImage& page, bool first) {
  QList<PdfBlock> above;
  // imagePage stretches its children across the page; the inner column keeps the heading
  // unstretched at the left, as on the other pages.
  if (first) above << leftColumn({dossierSectionHeading(theme, title)}) << pdfGap(0, 12);
  return imagePage(above, page);
}

PdfBlock buildEmbedFailurePage(const DossierTheme& theme, const QString& title) {
  return leftColumn({dossierSectionHeading(theme, title), pdfGap(0, 12),
                     pdfText(title + QStringLiteral("-PDF konnte nicht eingebettet werden."), style(theme.regular, 12))});
}

PdfBlock buildPrescriptionScanPage(const DossierTheme& theme, const QImage& scan) {
  return imagePage({leftColumn({dossierSectionHeading(theme, QStringLiteral("Rezept-Scan"))}), pdfGap(0, 12)}, scan);
}

RasterisedPdf rasterisePdf(const QByteArray& pdf, int dotsPerInch) {
  RasterisedPdf out;
  // Declared before the document, so it is destroyed after it: the document reads from this buffer
  // while rendering.
  QBuffer buffer;
  buffer.setData(pdf);
  if (!buffer.open(QIODevice::ReadOnly)) return out;
  QPdfDocument document;
  document.load(&buffer);
  // Unreadable data and a PDF without pages both return no images, with `complete` still false.
  if (document.status() != QPdfDocument::Status::Ready || document.pageCount() < 1) return out;
  for (int i = 0; i < document.pageCount(); ++i) {
    const QSizeF points = document.pagePointSize(i);
    // A point is 1/72 inch, so at 144 dpi an A4 page of 595 × 842 points becomes 1190 × 1684
    // pixels.
    const QSize pixels(qRound(points.width() * dotsPerInch / 72.0), qRound(points.height() * dotsPerInch / 72.0));
    if (pixels.isEmpty()) return out;
    const QImage rendered = document.render(i, pixels);
    if (rendered.isNull()) return out;
    // What the page leaves unpainted is paper.
    QImage page(rendered.size(), QImage::Format_RGB32);
    // A new QImage has undefined pixels, so the fill must come before the drawing.
    page.fill(Qt::white);
    QPainter painter(&page);
    painter.drawImage(0, 0, rendered);
    // Ended before the image goes into the list, so no painter is still active on it when it is
    // copied.
    painter.end();
    out.pages.append(page);
  }
  // Reached only after the last page has rendered; the early returns above keep the pages made so
  // far and leave this false.
  out.complete = true;
  return out;
}

// ---- the service

InvoiceDossierService::InvoiceDossierService(DossierTheme theme) : theme_(std::move(theme)) {}

PdfPageRun InvoiceDossierService::coverPage(const InvoiceDossierInput& input) const {
  return pageRun(kCoverMargin, {buildDossierCover(theme_, input)});
}

PdfPageRun InvoiceDossierService::emailPage(const SentEmail& email) const {
  return pageRun(kCoverMargin, {buildDossierEmailPage(theme_, email)});
}

QList<PdfPageRun> InvoiceDossierService::embeddedPdfPages(const QString& title, const QByteArray& pdf) const {
  const RasterisedPdf raster = rasterisePdf(pdf);
  QList<PdfPageRun> runs;
  for (qsizetype i = 0; i < raster.pages.size(); ++i)
    runs.append(pageRun(kImageMargin, {buildEmbeddedPdfPage(theme_, title, raster.pages[i], i == 0)}));
  // A PDF whose third page fails gives two image pages and then this notice; one that does not
  // open gives the notice alone.
  if (!raster.complete) runs.append(pageRun(kImageMargin, {buildEmbedFailurePage(theme_, title)}));
  return runs;
}

PdfPageRun InvoiceDossierService::scanPage(const QImage& scan) const {
  return pageRun(kImageMargin, {buildPrescriptionScanPage(theme_, scan)});
}

PdfDocumentPlan InvoiceDossierService::plan(const InvoiceDossierInput& in) const {
  PdfDocumentPlan plan;
  plan.title = QStringLiteral("Anwalts-Akte zur Rechnung");
  plan.runs.append(coverPage(in));
  for (const SentEmail& email : in.emails) plan.runs.append(emailPage(email));
  // An absent PDF adds nothing, not even a notice; bytes that are present but cannot be rendered
  // add the failure page.
  if (in.invoicePdf) plan.runs.append(embeddedPdfPages(QStringLiteral("Rechnung"), *in.invoicePdf));
  // Needs both the bytes and a matching e-mail. Only the template identifier is compared, so the
  // input's e-mails must already be limited to this invoice.
  if (in.reminderPdf && hasSentEmailWithTemplate(in.emails, QStringLiteral("invoice_reminder")))
    plan.runs.append(embeddedPdfPages(QStringLiteral("Zahlungserinnerung"), *in.reminderPdf));
  if (in.dunningPdf && hasSentEmailWithTemplate(in.emails, QStringLiteral("invoice_dunning")))
    plan.runs.append(embeddedPdfPages(QStringLiteral("Mahnung"), *in.dunningPdf));
  for (const QString& kind : dossierSignedDocumentKinds()) {
    // Points into the input, which outlives this call, so choosing a document does not copy its
    // PDF.
    const DossierSignedDocument* latest = nullptr;
    for (const DossierSignedDocument& d : in.signedDocuments)
      if (isSignedDocumentOfType(kind, d.signature) && (!latest || d.signature.signedAt.isAfter(latest->signature.signedAt)))
        latest = &d;
    if (!latest) continue;
    const QString title = signedDocumentTitle(kind) + QStringLiteral(" (unterschrieben am ") +
                          formatGermanDate(latest->signature.signedAt.toLocal()) + QLatin1Char(')');
    plan.runs.append(embeddedPdfPages(title, latest->pdf));
  }
  // A null image is passed over like an absent scan, without a notice page.
  if (in.prescriptionScan && !in.prescriptionScan->isNull()) plan.runs.append(scanPage(*in.prescriptionScan));
  return plan;
}

QByteArray InvoiceDossierService::build(const InvoiceDossierInput& input) const {
  return writePdfDocument(plan(input));
}

}  // namespace tolvane::documents
