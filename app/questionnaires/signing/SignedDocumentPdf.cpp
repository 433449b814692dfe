/*
 * Builds the PDF of a signed practice document and that of a signed fee agreement. Both builders
 * create a layout from the office and logo, collect a flat list of blocks in reading order
 * (letterhead and address, title, content, signature row) and pass it through pageRun to write,
 * which returns the bytes. Nothing is kept between calls; the content comes from the input alone.
 * Practice documents go block by block through appendBlock, which puts the patient's answers
 * beside the questions, while the fee agreement lays out its table and clauses itself.
 */
#include "questionnaires/signing/SignedDocumentPdf.h"

#include "model/DomainRules.h"

#include <QImage>

namespace tolvane::questionnaires {

using namespace documents;
using officedocs::DocumentBlock;
using officedocs::parseDocumentBlocks;

namespace {

// Points per millimetre: an inch has 72 points and 25.4 mm, so the 5 mm gap below the header comes
// to about 14.17 points.
constexpr double kMm = 72.0 / 25.4;
const QColor kCaptionGrey{135, 154, 151};

// Passes every string through pdfSafeText, so callers hand over raw text. Strings given straight
// to the layout or to pdfRichText do not get that step unless the caller adds it.
PdfBlock text(const QString& t, const PdfTextStyle& style, PdfTextAlign align = PdfTextAlign::left) {
  return pdfText(pdfSafeText(t), style, PdfTextOptions{.align = align});
}

PdfTextStyle style(const PdfLayoutContext& layout, double size, bool bold = false,
                   std::optional<QColor> color = std::nullopt) {
  return layout.textStyle({.size = size, .bold = bold, .color = color});
}

PdfBlock titleText(const PdfLayoutContext& layout, const QString& title) {
  return text(title, style(layout, 24, true, layout.palette().ink));
}

// Letterhead, the address window with its data table beside it, 5 mm.
QList<PdfBlock> header(const PdfLayoutContext& layout, const AddressLines& address, const QList<PdfLabelValue>& rows) {
  QStringList lines;
  for (const QString& line : {address.name, address.street, address.city}) {
    // Empty parts are dropped instead of leaving a blank line: an address without a street gives
    // two lines, name and city.
    if (!line.isEmpty()) lines << pdfSafeText(line);
  }
  return {layout.letterhead(), layout.addressWindow(lines, layout.dataTable(rows)), pdfGap(0, 5 * kMm)};
}

// The mark column has a fixed width, so the texts of consecutive questions start at the same left
// edge whatever their marks.
PdfBlock markRow(const PdfLayoutContext& layout, const QString& mark, const QString& body) {
  PdfBoxOptions column;
  column.width = 26;
  return pdfRow({pdfBox(column, text(mark, style(layout, 9.5, true, layout.palette().brandText))),
                 pdfExpanded(text(body, style(layout, 9.5)))},
                {.cross = PdfCrossAxis::start});
}

PdfBlock headingText(const PdfLayoutContext& layout, const DocumentBlock& block) {
  if (block.level <= 1) return text(block.text, style(layout, 14, true, layout.palette().ink));
  if (block.level == 2) return text(block.text, style(layout, 10.5, true));
  return text(block.text, style(layout, 9.5, true, layout.palette().muted));
}

void appendBlock(QList<PdfBlock>& out, const PdfLayoutContext& layout, const DocumentBlock& block, bool first,
                 const DocumentAnswers& answers) {
  const QString id = block.fieldId.value_or(QString());
  switch (block.kind) {
    case DocumentBlockKind::heading:
      // The first block gets no gap above, because the caller has already left one below the title
      // or label. Any other heading of level 1 gets 12 above and 6 below, a deeper one 8 and 4.
      if (!first) out << pdfGap(0, block.level <= 1 ? 12 : 8);
      out << headingText(layout, block) << pdfGap(0, block.level <= 1 ? 6 : 4);
      return;
    case DocumentBlockKind::bullet:
      out << pdfPadding(QMarginsF(10, 0, 0, 0),
                        pdfRow({text(QStringLiteral("- "), style(layout, 9.5, false, layout.palette().brandText)),
                                pdfExpanded(text(block.text, style(layout, 9.5)))},
                               {.cross = PdfCrossAxis::start}))
          << pdfGap(0, 4);
      return;
    case DocumentBlockKind::paragraph:
      out << text(block.text, style(layout, 9.5)) << pdfGap(0, 8);
      return;
    case DocumentBlockKind::checkbox:
    case DocumentBlockKind::yesNo:
      out << markRow(layout, answerMark(block.kind, answers, id), block.text) << pdfGap(0, 4);
      return;
    case DocumentBlockKind::freeText:
      // Label and answer are two runs of one text, so the answer continues on the label's line.
      // Both are passed through pdfSafeText here because pdfRichText is called directly, without
      // the text helper.
      out << pdfRichText({{pdfSafeText(block.text + QStringLiteral(": ")), style(layout, 9.5, false, layout.palette().muted)},
                          {pdfSafeText(freeTextAnswerText(answers, id)), style(layout, 9.5, true)}})
          << pdfGap(0, 6);
      return;
  }
}

// The content area keeps its height of 72 even when the content is empty, so the rule and caption
// of the two columns stay level with or without a signature image.
PdfBlock signoffColumn(const PdfLayoutContext& layout, const PdfBlock& content, const QString& caption) {
  PdfBoxOptions area;
  area.height = 72;
  area.alignment = PdfAlignment::bottomLeft();
  PdfBoxOptions rule;
  rule.height = 0.6;
  rule.decoration.fill = kCaptionGrey;
  return pdfColumn({pdfBox(area, content), pdfBox(rule), pdfGap(0, 3), text(caption, style(layout, 8.5, false, kCaptionGrey))},
                   {.cross = PdfCrossAxis::stretch});
}

PdfPageRun pageRun(const PdfLayoutContext& layout, QList<PdfBlock> body) {
  PdfPageRun run;
  run.theme = layout.pageTheme(pdfpage::a4);
  run.body = std::move(body);
  const PdfFontSet fonts = layout.fonts();
  const Office office = layout.office();
  const double scale = layout.scale();
  // The footer needs the page number and the page count, so it is a callback and not a finished
  // block. It captures copies and therefore does not depend on how long the layout lives.
  run.footer = [fonts, office, scale](int page, int pages) {
    return buildPdfFooter(fonts.regular, fonts.medium, office, page, pages, {.scale = scale});
  };
  return run;
}

QByteArray write(const QString& title, const PdfPageRun& run) {
  PdfDocumentPlan plan;
  plan.title = title;
  plan.runs << run;
  return writePdfDocument(plan);
}

QString dateText(const QDate& date) { return date.toString(QStringLiteral("dd.MM.yyyy")); }

}  // namespace

// Only the privacy type is tested; every other type gets the terms of use title, so a new type
// with an appendix needs its own case here.
QString signedAppendixTitle(const QString& type) {
  return type == QLatin1String(officedocs::kPrivacyType)
             ? QStringLiteral("Anhang: Datenschutz für Patienten der Tolvane-App")
             : QStringLiteral("Anhang: Nutzungsbedingungen der Tolvane-App");
}

QString insuranceTextOf(const std::optional<QString>& insuredType) {
  // An absent text and a text that yields no type both end up as private insurance, so the result
  // is never empty and such a patient is printed as "Privat".
  const std::optional<InsuranceType> type = insuredType ? insuranceTypeFromText(*insuredType) : std::nullopt;
  switch (type.value_or(InsuranceType::private_)) {
    case InsuranceType::law: return QStringLiteral("Gesetzlich");
    case InsuranceType::professionalAssociation: return QStringLiteral("Berufsgenossenschaft");
    case InsuranceType::selfPayer: return QStringLiteral("Selbstzahler");
    case InsuranceType::other: return QStringLiteral("Sonstige");
    case InsuranceType::private_: break;
  }
  return QStringLiteral("Privat");
}

PdfBlock signatureSignoffRow(const PdfLayoutContext& layout, const QDate& signedOn, const QString& place,
                             const QByteArray& signaturePng) {
  const PdfBlock left = text(signoffPlaceAndDate(place, signedOn), style(layout, 10));
  // Bytes that do not decode as PNG give a null image. The right column is then left empty above
  // its rule and caption, and the document is still built.
  const QImage image = QImage::fromData(signaturePng, "PNG");
  const PdfBlock right = image.isNull()
                             ? PdfBlock()
                             : pdfImage(image, std::nullopt, 72, PdfAlignment::bottomLeft(), PdfImageEncoding::lossless);
  // Kept together so that a page break cannot separate place, date and signature from their rules
  // and captions.
  return pdfKeepTogether(pdfRow({pdfExpanded(signoffColumn(layout, left, QStringLiteral("Ort, Datum"))), pdfGap(40, 0),
                                 pdfExpanded(signoffColumn(layout, right, QStringLiteral("Unterschrift Patient")))},
                                {.cross = PdfCrossAxis::end}));
}

QByteArray buildPracticeDocumentPdf(const PracticeDocumentPdfInput& input) {
  const PdfLayoutContext layout = PdfLayoutContext::create(input.office, input.logo);
  const QList<DocumentBlock> blocks = parseDocumentBlocks(input.documentText);
  // A text that opens with its own main heading supplies the printed title; otherwise the title of
  // the document type is printed. The title in the file's properties is that of the type in both
  // cases.
  const bool ownTitle = officedocs::startsWithMainHeading(blocks);
  const QString title = officedocs::documentTypeTitle(input.type);

  QList<PdfBlock> body = header(layout, input.address, {{QStringLiteral("Datum"), dateText(input.signedOn)}});
  if (!ownTitle) body << titleText(layout, title) << pdfGap(0, 10);
  for (int i = 0; i < blocks.size(); ++i) {
    // The opening heading is set as the title here and must not reach appendBlock as well, or it
    // would be printed twice. The block after it no longer counts as first: a level 2 heading
    // there stands 10 + 8 = 18 below the title.
    if (i == 0 && ownTitle) {
      body << titleText(layout, blocks[0].text) << pdfGap(0, 10);
      continue;
    }
    appendBlock(body, layout, blocks[i], i == 0, input.answers);
  }
  if (!input.appendix.isEmpty()) {
    PdfBoxOptions divider;
    divider.height = 0.6;
    divider.decoration.fill = layout.palette().line;
    body << pdfGap(0, 18) << pdfBox(divider) << pdfGap(0, 12) << layout.smallLabel(signedAppendixTitle(input.type))
         << pdfGap(0, 8);
    // The appendix is laid out with empty answers, so what the patient entered shows up only in
    // the main text, even if a field id occurs in both.
    for (int i = 0; i < input.appendix.size(); ++i) appendBlock(body, layout, input.appendix[i], i == 0, {});
  }
  body << pdfGap(0, 36) << signatureSignoffRow(layout, input.signedOn, input.place, input.signaturePng);
  return write(title, pageRun(layout, body));
}

std::optional<QByteArray> buildFeeAgreementPdf(const FeeAgreementPdfInput& input) {
  // Without fee lines there is nothing to agree on, so the caller gets no PDF and has to handle
  // that case.
  if (input.lines.isEmpty()) return std::nullopt;
  const PdfLayoutContext layout = PdfLayoutContext::create(input.office, input.logo);
  const double s = layout.scale();
  const bool coPayment = input.kind == FeeAgreementKind::coPayment;
  const QString title = feeAgreementTitle(input.kind);

  QList<PdfLabelValue> rows{{QStringLiteral("Datum"), dateText(input.signedOn)}};
  if (input.prescriptionDate) rows << PdfLabelValue{QStringLiteral("Rezept vom"), dateText(*input.prescriptionDate)};
  rows << PdfLabelValue{QStringLiteral("Versichert"), input.insuranceText};
  // Trimmed before the test, so a diagnosis of blanks only leaves out the row just as a missing
  // one does.
  const QString diagnosis = officedocs::trimText(input.diagnosis.value_or(QString()));
  if (!diagnosis.isEmpty()) rows << PdfLabelValue{QStringLiteral("Befund"), pdfSafeText(diagnosis)};

  QList<PdfBlock> body = header(layout, input.address, rows);
  body << titleText(layout, title) << pdfGap(0, 8)
       << text(officedocs::feeAgreementIntroduction(input.kind), style(layout, 9.5, false, layout.palette().muted))
       << pdfGap(0, 10);

  PdfTable table;
  // The weights add up to 10, which gives the name half of the width, the quantity 12 percent and
  // the two amounts 19 percent each. The cells of the head and of each line must keep this order.
  table.columns = {PdfColumnWidth::flex(5), PdfColumnWidth::flex(1.2), PdfColumnWidth::flex(1.9),
                   PdfColumnWidth::flex(1.9)};
  table.headerRows = 1;
  table.border = layout.tableBorder();
  PdfTableRow head;
  head.decoration = layout.cardDecoration();
  head.cells = {layout.headerCell(QStringLiteral("Behandlung")),
                layout.headerCell(QStringLiteral("Anzahl"), PdfTextAlign::right),
                layout.headerCell(coPayment ? QStringLiteral("Zuzahlung je Behandlung") : QStringLiteral("Einzelpreis"),
                                  PdfTextAlign::right),
                layout.headerCell(QStringLiteral("Gesamt"), PdfTextAlign::right)};
  table.rows << head;
  const PdfTextStyle mutedRight = style(layout, 9.5, false, layout.palette().muted);
  for (const officedocs::FeeAgreementLine& line : input.lines) {
    PdfTableRow row;
    row.cells = {layout.tableCell(text(line.name, style(layout, 10))),
                 layout.tableCell(text(QString::number(line.quantity), mutedRight, PdfTextAlign::right),
                                  PdfAlignment::centerRight()),
                 layout.tableCell(text(pdfMoney(line.unitCents), mutedRight, PdfTextAlign::right),
                                  PdfAlignment::centerRight()),
                 layout.tableCell(text(pdfMoney(line.totalCents()), style(layout, 9.5, true, layout.palette().ink),
                                       PdfTextAlign::right),
                                  PdfAlignment::centerRight())};
    table.rows << row;
  }
  body << pdfTable(table) << pdfGap(0, 8);

  PdfBoxOptions total;
  total.width = 230;
  // Padding and corner radius are multiplied by the scale here: at a scale of 1.5 the side padding
  // is 21 and the radius 12. Font sizes are passed unscaled to the layout's textStyle.
  total.padding = QMarginsF(14 * s, 8 * s, 14 * s, 8 * s);
  total.decoration.fill = layout.palette().fill;
  total.decoration.radius = 8 * s;
  const PdfTextStyle totalStyle = style(layout, 12, true);
  // The sum is taken from the same lines the table prints, and the label follows the kind just as
  // the price column's heading does.
  body << pdfRow({pdfBox(total, pdfRow({pdfExpanded(text(coPayment ? QStringLiteral("Zuzahlung gesamt") : QStringLiteral("Gesamtbetrag"), totalStyle)),
                                        text(pdfMoney(officedocs::feeAgreementTotalCents(input.lines)), totalStyle)}))},
                 {.main = PdfMainAxis::end})
       << pdfGap(0, 12);

  // One set of terms feeds the clauses, the home visit text and the no-show text, so the three
  // cannot disagree about the practice's conditions.
  const officedocs::FeeAgreementTerms terms = officedocs::feeAgreementTerms(input.office, input.kind, input.practiceText);
  for (const DocumentBlock& block : officedocs::feeAgreementClauses(input.kind, terms)) {
    if (block.kind == DocumentBlockKind::heading) {
      // A level 1 heading becomes a small label here, not the 14 point heading of a practice
      // document; deeper levels look the same in both.
      body << pdfGap(0, 8) << (block.level <= 1 ? layout.smallLabel(pdfSafeText(block.text)) : headingText(layout, block))
           << pdfGap(0, 4);
    } else if (block.kind == DocumentBlockKind::bullet) {
      body << pdfPadding(QMarginsF(10, 0, 0, 0),
                         pdfRow({text(QString(QChar(0x2022)) + QLatin1Char(' '),
                                      style(layout, 9.5, false, layout.palette().brandText)),
                                 pdfExpanded(text(block.text, style(layout, 9.5)))},
                                {.cross = PdfCrossAxis::start}))
           << pdfGap(0, 4);
    } else {
      // Every other kind is printed as plain text, so a checkbox or free text block among the
      // clauses would show neither mark nor answer.
      body << text(block.text, style(layout, 9.5)) << pdfGap(0, 4);
    }
  }
  // The home visit text is optional and leaves no gap when absent, while the no-show text below is
  // always printed. Both receive pdfMoney, so their amounts are formatted like those in the table.
  if (const auto homeVisit = officedocs::homeVisitClause(terms, pdfMoney)) {
    body << pdfGap(0, 8) << text(*homeVisit, style(layout, 9.5));
  }
  body << pdfGap(0, 8) << text(officedocs::noShowClause(terms, pdfMoney), style(layout, 9.5));
  body << pdfGap(0, 36) << signatureSignoffRow(layout, input.signedOn, input.place, input.signaturePng);
  return write(title, pageRun(layout, body));
}

}  // namespace tolvane::questionnaires
