/*
 * Lays out one office group as a list of PDF blocks and has the PDF engine turn that list into
 * bytes. The small helpers at the top make cells, rows and address blocks;
 * buildPrescriptionListPdf stacks them from top to bottom: letterhead, title, the two address
 * blocks, a note, one table per insurer and a closing table. Amounts stay in cents until
 * formatEurPlain prints them. Row amounts come from the candidate functions, and sums come from
 * bundleTotalsOf, once per insurer and once for the whole group.
 */
#include "billing/gkv/screens/GkvPrescriptionListPdf.h"

#include "billing/gkv/GkvDeductions.h"
#include "billing/gkv/GkvRunCreation.h"
#include "billing/gkv/GkvBillingCsv.h"
#include "documents/PdfEngine.h"
#include "documents/PdfLayoutContext.h"
#include "model/DocumentTexts.h"

namespace tolvane {

using namespace documents;

namespace {

const QColor kGrey(0x4F, 0x66, 0x62);

// A missing date gives an empty string, so the cell stays blank and the row keeps its number of
// columns.
QString dateText(const std::optional<DateTime>& d) {
  return d ? formatGermanDate(d->toLocal()) : QString();
}

// Narrow inner margins: seven columns share the page, and an amount must
// fit its column on one line.
PdfBlock cellBox(const PdfBlock& content, bool right) {
  PdfBoxOptions box;
  box.padding = QMarginsF(3, 4, 3, 4);
  box.alignment = right ? PdfAlignment::centerRight() : PdfAlignment::centerLeft();
  return pdfBox(box, content);
}

PdfBlock cell(const PdfLayoutContext& c, const QString& text, bool bold, bool right) {
  return cellBox(pdfText(text, c.textStyle({.size = 8.5, .bold = bold})), right);
}

// Only top, bottom and inner horizontal rules are set, which leaves the columns without vertical
// lines.
PdfTableBorder thinRules(const PdfLayoutContext& c) {
  PdfTableBorder b;
  const PdfBorderSide rule{0.6, c.palette().line};
  b.top = rule;
  b.bottom = rule;
  b.horizontalInside = rule;
  return b;
}

// rightFrom is the index of the first right-aligned column, counted from 0. With seven titles and
// rightFrom 4, columns 0 to 3 sit left and the three amounts in 4 to 6 sit right. Body rows of the
// same table must get the same value, or the figures no longer line up with their headings.
PdfTableRow headerRow(const PdfLayoutContext& c, const QStringList& titles, qsizetype rightFrom) {
  PdfTableRow row;
  for (qsizetype i = 0; i < titles.size(); ++i)
    row.cells.append(cellBox(pdfText(titles[i].toUpper(), c.textStyle({.size = 7, .bold = true})), i >= rightFrom));
  return row;
}

PdfTableRow bodyRow(const PdfLayoutContext& c, const QStringList& texts, qsizetype rightFrom, bool bold) {
  PdfTableRow row;
  for (qsizetype i = 0; i < texts.size(); ++i) row.cells.append(cell(c, texts[i], bold, i >= rightFrom));
  return row;
}

QList<PdfColumnWidth> flex(const QList<double>& shares) {
  QList<PdfColumnWidth> out;
  for (const double s : shares) out.append(PdfColumnWidth::flex(s));
  return out;
}

// Blank lines are dropped here, so callers may pass an empty name without leaving a gap under the
// label.
PdfBlock linesBlock(const PdfLayoutContext& c, const QString& label, const QStringList& lines) {
  QList<PdfBlock> parts{c.smallLabel(label), pdfGap(0, 3)};
  for (const QString& line : lines)
    if (!line.trimmed().isEmpty()) parts.append(pdfText(line, c.textStyle({.size = 9.5})));
  return pdfColumn(parts, {.cross = PdfCrossAxis::start, .fillMain = false});
}

// Postcode and town are joined first and trimmed afterwards: with no postcode, " Kiel" becomes
// "Kiel", and with neither, the single space becomes empty and the line is left out.
QStringList addressLines(const GkvPaperAddress& a) {
  QStringList out;
  for (const QString& line : {a.name.trimmed(), a.street.trimmed(), (a.zip.trimmed() + QLatin1Char(' ') + a.city.trimmed()).trimmed()})
    if (!line.isEmpty()) out << line;
  return out;
}

}  // namespace

// A group without insurers still yields a full document: the loop adds nothing, and the closing
// table prints the group's totals. The date under the title is today in local time, which a caller
// can pin through the parameter.
QByteArray buildPrescriptionListPdf(const GkvBundleOfficeGroup& group, const QByteArray& logoBytes, const Office& office,
                                    const DateTime& today) {
  const PdfLayoutContext c = PdfLayoutContext::create(office, logoBytes);
  const GkvBundleTotals totals = bundleTotalsOf(group);
  const GkvPaperDestination& d = group.destination;

  // The label always leads the block. An address line equal to the trimmed label is skipped
  // further down, so an office whose address repeats its name does not show it twice.
  QStringList officeLines{d.label};
  if (d.paperOfficeIk && !d.paperOfficeIk->trimmed().isEmpty()) officeLines << QStringLiteral("IK ") + d.paperOfficeIk->trimmed();
  if (d.address)
    for (const QString& line : addressLines(*d.address))
      if (line != d.label.trimmed()) officeLines << line;
  QStringList practiceLines{office.name.value_or(QString()).trimmed()};
  // The IK line appears only when there is a number to print; a practice without one gets no bare
  // "IK" prefix.
  if (const QString ik = office.ik.value_or(QString()).trimmed(); !ik.isEmpty()) practiceLines << QStringLiteral("IK ") + ik;

  QList<PdfBlock> body{c.letterhead(), pdfGap(0, 17.0079),
                       c.sectionTitle(QStringLiteral("Rezeptliste"), formatGermanDate(today.toLocal())),
                       pdfGap(0, 10),
                       pdfRow({pdfExpanded(linesBlock(c, QStringLiteral("Annahmestelle"), officeLines)), pdfGap(16, 0),
                               pdfExpanded(linesBlock(c, QStringLiteral("Praxis"), practiceLines))},
                              {.cross = PdfCrossAxis::start}),
                       pdfGap(0, 10),
                       pdfText(QStringLiteral("Übersicht der fertig behandelten Kassenrezepte zum Mitschicken an das "
                                              "Abrechnungszentrum. Forderung = Preis minus Zuzahlung. Keine Rechnung und "
                                              "keine Abrechnung nach § 302 SGB V."),
                               c.textStyle({.size = 9}))};

  for (const GkvBundleInsurerGroup& insurer : group.insurers) {
    // The parts are joined with a middle dot, so a missing IK simply shortens the heading to name
    // and prescription count.
    QStringList heading{insurer.insurerName};
    if (insurer.insurerIk && !insurer.insurerIk->trimmed().isEmpty()) heading << QStringLiteral("IK ") + *insurer.insurerIk;
    heading << prescriptionCountLabel(insurer.rows.size());
    body << pdfGap(0, 14) << pdfText(heading.join(QStringLiteral(" · ")), c.textStyle({.size = 10.5, .bold = true}))
         << pdfGap(0, 4);
    PdfTable table;
    // One share per column, in the order of the titles below. Adding or removing a column means
    // changing this list, the header row, the body row and the sum row together, as well as the 4
    // that marks the first amount column.
    table.columns = flex({1.7, 1.25, 0.95, 1.8, 0.95, 0.95, 1.0});
    table.headerRows = 1;
    table.border = thinRules(c);
    table.cellAlignment = PdfCellAlignment::fill;
    table.rows << headerRow(c,
                            {QStringLiteral("Patient"), QStringLiteral("Versichertennr."), QStringLiteral("Rezept vom"),
                             QStringLiteral("Positionen"), QStringLiteral("Preis"), QStringLiteral("Zuzahlung"),
                             QStringLiteral("Forderung")},
                            4);
    for (const GkvBillingCandidate& row : insurer.rows) {
      // Both the patient and the insurance number may be missing; either case prints an empty
      // cell, and the prescription is still listed.
      const QString number = row.patient ? row.patient->insuranceNumber.value_or(QString()).trimmed() : QString();
      table.rows << bodyRow(c,
                            {gkvPatientName(row), number, dateText(row.prescription.date), positionsText(row),
                             formatEurPlain(gkvCandidateTotalCents(row)), formatEurPlain(row.coPaymentDueCents),
                             formatEurPlain(gkvCandidateClaimCents(row))},
                            4, false);
    }
    const GkvBundleTotals sum = bundleTotalsOf(insurer);
    // The three empty strings stand in for number, date and positions, so that the sums land in
    // columns 4 to 6 under the amounts they add up.
    table.rows << bodyRow(c,
                          {QStringLiteral("Summe ") + insurer.insurerName, QString(), QString(), QString(),
                           formatEurPlain(sum.priceCents), formatEurPlain(sum.coPaymentCents),
                           formatEurPlain(sum.claimCents())},
                          4, true);
    body << pdfTable(table);
  }

  // The closing table has its own five columns. Its figures start right after the label, hence
  // rightFrom 1 for both of its rows.
  PdfTable overall;
  overall.columns = flex({2.4, 1.0, 1.2, 1.2, 1.2});
  overall.headerRows = 1;
  overall.border = thinRules(c);
  overall.cellAlignment = PdfCellAlignment::fill;
  overall.rows << headerRow(c,
                            {QStringLiteral("Gesamt"), QStringLiteral("Rezepte"), QStringLiteral("Preis"),
                             QStringLiteral("Zuzahlung"), QStringLiteral("Forderung")},
                            1);
  overall.rows << bodyRow(c,
                          {d.label, QString::number(totals.count), formatEurPlain(totals.priceCents),
                           formatEurPlain(totals.coPaymentCents), formatEurPlain(totals.claimCents())},
                          1, true);
  body << pdfGap(0, 18) << pdfTable(overall);

  PdfPageRun run;
  run.theme = c.pageTheme(pdfpage::a4, false);
  run.theme.background = {};
  run.body = body;
  const PdfFontSet fonts = c.fonts();
  // The page number and page count are handed in when the footer is drawn, so the text cannot be
  // built beforehand. The fonts are captured by value, which keeps the footer independent of the
  // layout context.
  run.footer = [fonts](int n, int count) {
    PdfTextStyle style;
    style.font = fonts.regular;
    style.size = 7.5;
    style.color = kGrey;
    return pdfColumn(
        {pdfGap(0, 8),
         pdfRow({pdfText(QString::fromUtf8("Vorbereitung für das Abrechnungszentrum – keine Abrechnung nach § 302 SGB V"), style),
                 pdfText(QStringLiteral("Seite %1 von %2").arg(n).arg(count), style)},
                {.main = PdfMainAxis::spaceBetween})},
        {.cross = PdfCrossAxis::stretch, .fillMain = false});
  };
  PdfDocumentPlan plan;
  plan.title = QStringLiteral("Rezeptliste ") + d.label;
  // The whole list is a single run, so the footer's count spans all insurers rather than starting
  // again for each.
  plan.runs.append(run);
  return writePdfDocument(plan);
}

}  // namespace tolvane
