/*
 * Lays out a letter confirming that the listed treatments took place, with address, patient line,
 * treatment table and signature fields. The rows are printed as given and in their order, so which
 * appointments are confirmed is settled before the data gets here. Helpers build the table and the
 * signature fields, and the finished blocks go into a plan with one page run, written as bytes at
 * the end. The footer is called later for each page and works on its own copies.
 */
#include "documents/appointments/TreatmentConfirmationLayout.h"

#include "documents/PdfLayoutContext.h"

#include <algorithm>

namespace tolvane::documents {

namespace {

// Position of "Dauer" in the headings, counted from 0; it aligns that heading to the right, above
// the right-aligned minutes. A column inserted before it moves this number, while "Hausbesuch" is
// appended behind it and does not.
constexpr int kDurationColumn = 3;

PdfBlock signatureField(const PdfLayoutContext& c, const QString& label, double height, const QString& text) {
  PdfBoxOptions area;
  area.height = height;
  area.alignment = PdfAlignment::bottomLeft();
  PdfBoxOptions line;
  line.height = 0.8;
  line.decoration.fill = c.palette().faint;
  // Without text the area stays empty but keeps its height, which leaves room to sign or stamp
  // above the line.
  return pdfColumn({pdfBox(area, text.isEmpty() ? std::optional<PdfBlock>() : pdfText(text, c.textStyle({.size = 10}))),
                    pdfGap(0, 3), pdfBox(line), pdfGap(0, 3),
                    pdfText(label, c.textStyle({.size = 8, .color = c.palette().faint}))},
                   {.cross = PdfCrossAxis::stretch, .fillMain = false});
}

PdfBlock treatmentTable(const PdfLayoutContext& c, const QList<TreatmentConfirmationRow>& rows) {
  // One home visit among the rows is enough to give the whole table the extra column.
  const bool homeVisits =
      std::any_of(rows.begin(), rows.end(), [](const TreatmentConfirmationRow& r) { return r.homeVisit; });
  PdfTable table;
  table.columns = {PdfColumnWidth::flex(2.6), PdfColumnWidth::flex(1.4), PdfColumnWidth::flex(4.2),
                   PdfColumnWidth::flex(1.5)};
  QStringList headings{QStringLiteral("Datum"), QStringLiteral("Uhrzeit"), QStringLiteral("Behandlung"),
                       QStringLiteral("Dauer")};
  // Width, heading and, further down, the cell of each row depend on the same flag, so every row
  // has as many cells as the table has columns.
  if (homeVisits) {
    table.columns.append(PdfColumnWidth::flex(2.2));
    headings.append(QStringLiteral("Hausbesuch"));
  }
  table.headerRows = 1;
  table.border = c.tableBorder();
  table.cellAlignment = PdfCellAlignment::fill;
  PdfTableRow header;
  header.decoration = c.cardDecoration();
  for (int i = 0; i < headings.size(); ++i)
    header.cells.append(c.headerCell(headings[i], i == kDurationColumn ? PdfTextAlign::right : PdfTextAlign::left));
  table.rows.append(header);
  const PdfTextStyle style = c.textStyle({.size = 10});
  PdfTextOptions right;
  right.align = PdfTextAlign::right;
  for (const TreatmentConfirmationRow& row : rows) {
    PdfTableRow r;
    r.cells = {c.tableCell(PdfStyles::dateCell(c, row.start.date(), row.start.toString(QStringLiteral("dd.MM.yyyy")))),
               c.tableCell(pdfText(row.start.toString(QStringLiteral("HH:mm")), style)),
               c.tableCell(pdfText(row.treatments, style)),
               c.tableCell(pdfText(QStringLiteral("%1 Min.").arg(treatmentConfirmationMinutes(row.start, row.end)),
                                   style, right),
                           PdfAlignment::centerRight())};
    // Other appointments get an empty cell instead of none, since leaving it out would make the
    // row shorter than the header.
    if (homeVisits) r.cells.append(c.tableCell(pdfText(row.homeVisit ? QStringLiteral("Ja") : QString(), style)));
    table.rows.append(r);
  }
  return pdfTable(table);
}

}  // namespace

int treatmentConfirmationMinutes(const QDateTime& start, const QDateTime& end) {
  const qint64 seconds = start.secsTo(end);
  // Whole minutes, rounded down: 09:00:00 to 09:25:50 is 1550 seconds and gives 25. An end at or
  // before the start gives 0, and so does an invalid time, for which secsTo returns 0.
  return seconds <= 0 ? 0 : int(seconds / 60);
}

QString treatmentConfirmationFileName(const std::optional<QDate>& prescriptionDate) {
  if (!prescriptionDate || !prescriptionDate->isValid()) return QStringLiteral("Behandlungsbestaetigung.pdf");
  // The file name spells the umlaut as "ae" and sets hyphens for the dots of the date; the titles
  // keep the umlaut.
  return QStringLiteral("Behandlungsbestaetigung_") +
         prescriptionDate->toString(QStringLiteral("dd.MM.yyyy")).replace(QLatin1Char('.'), QLatin1Char('-')) +
         QStringLiteral(".pdf");
}

QString treatmentConfirmationDocumentTitle(const QDate& today) {
  return QString::fromUtf8("Behandlungsbestätigung vom ") + today.toString(QStringLiteral("dd.MM.yyyy"));
}

PdfDocumentPlan buildTreatmentConfirmationDocument(const TreatmentConfirmationData& data) {
  const PdfLayoutContext c = PdfLayoutContext::create(data.office, data.logo);
  const QString created = data.createdAt.toString(QStringLiteral("dd.MM.yyyy"));

  QList<PdfLabelValue> card;
  if (!data.withoutPrescription && data.prescriptionDate && data.prescriptionDate->isValid())
    card.append({QStringLiteral("Rezeptdatum"), data.prescriptionDate->toString(QStringLiteral("dd.MM.yyyy"))});
  const QString doctor = data.doctor.value_or(QString()).trimmed();
  if (!data.withoutPrescription && !doctor.isEmpty()) card.append({QStringLiteral("Arzt"), doctor});
  // Counts the rows of the table, not treatment units, so it matches what the reader can count
  // below.
  card.append({QStringLiteral("Behandlungen"), QString::number(data.rows.size())});
  card.append({QStringLiteral("Erstellt am"), created});
  PdfBoxOptions window;
  window.width = 88 * kPdfMm;
  const PdfBlock addressRow =
      pdfRow({pdfBox(window, c.addressWindow({data.patientName, data.streetLine, data.postalLine})),
              pdfExpanded(c.dataTable(card))},
             {.cross = PdfCrossAxis::end});

  QStringList patient{QStringLiteral("Patient: ") + data.patientName};
  // The date of birth is optional; without it the line ends after the name and carries no comma.
  if (data.birthDate && data.birthDate->isValid())
    patient.append(QStringLiteral("geboren am ") + data.birthDate->toString(QStringLiteral("dd.MM.yyyy")));

  QStringList place;
  // A missing or blank city is left out, so the field reads "05.03.2025" and not ", 05.03.2025".
  if (const QString city = data.office.city.value_or(QString()).trimmed(); !city.isEmpty()) place.append(city);
  place.append(created);
  const PdfBlock closing = pdfColumn(
      {pdfText(QString::fromUtf8("Hiermit bestätigen wir, dass die oben genannten Behandlungen stattgefunden haben."),
               c.textStyle({.size = 10})),
       pdfGap(0, 16 * kPdfMm),
       pdfRow({pdfExpanded(signatureField(c, QStringLiteral("Ort, Datum"), 12, place.join(QStringLiteral(", "))), 4),
               pdfGap(12 * kPdfMm, 0),
               pdfExpanded(signatureField(c, QStringLiteral("Stempel und Unterschrift der Praxis"), 30 * kPdfMm, {}), 6)},
              {.cross = PdfCrossAxis::end})},
      {.cross = PdfCrossAxis::stretch, .fillMain = false});

  QList<PdfBlock> body{c.letterhead(),
                       addressRow,
                       pdfGap(0, 12 * kPdfMm),
                       c.sectionTitle(QString::fromUtf8("Behandlungsbestätigung")),
                       pdfGap(0, 4),
                       pdfText(patient.join(QStringLiteral(", ")), c.textStyle({.size = 10, .color = c.palette().muted})),
                       pdfGap(0, 14)};
  if (data.rows.isEmpty())
    body.append(pdfText(QString::fromUtf8("Keine Behandlungen ausgewählt."),
                        c.textStyle({.size = 10, .color = c.palette().muted})));
  else
    body.append(treatmentTable(c, data.rows));
  body.append(pdfGap(0, 18));
  // Keeps the confirming sentence and the signature fields on one page; otherwise a long table
  // could push the signature to a page without the sentence it belongs to.
  body.append(pdfKeepTogether(closing));

  // Copied for the footer, which is called after this function and its context are gone.
  const Office office = data.office;
  const PdfFontSet fonts = c.fonts();
  const QColor ink = c.palette().ink;
  PdfPageRun run;
  run.theme = c.pageTheme();
  run.body = body;
  run.footer = [office, fonts, ink](int n, int count) {
    PdfFooterOptions options;
    options.color = ink;
    return pdfColumn({pdfGap(0, 10), buildPdfFooter(fonts.regular, fonts.medium, office, n, count, options)},
                     {.cross = PdfCrossAxis::stretch, .fillMain = false});
  };
  PdfDocumentPlan plan;
  // Carries no date, unlike the text from treatmentConfirmationDocumentTitle.
  plan.title = QString::fromUtf8("Behandlungsbestätigung");
  plan.runs.append(run);
  return plan;
}

QByteArray writeTreatmentConfirmationPdf(const TreatmentConfirmationData& data) {
  return writePdfDocument(buildTreatmentConfirmationDocument(data));
}

}  // namespace tolvane::documents
