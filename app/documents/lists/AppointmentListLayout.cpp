/*
 * Lays out the appointment list as a single page run: letterhead, info boxes, then either the
 * table or a sentence for an empty list. Texts arrive ready to print; this code decides only on
 * styling, column widths and the size of the status pill. Info boxes are computed as plain label
 * and value pairs first and turned into blocks afterwards, so their content can be checked without
 * any layout.
 */
#include "documents/lists/AppointmentListLayout.h"

#include "documents/PdfLayoutContext.h"

namespace tolvane::documents {

namespace {

const QColor kDark(0x17, 0x30, 0x2C);
const QColor kMuted(0x4F, 0x66, 0x62);
const QColor kStruck(0x87, 0x9A, 0x97);

// A cancelled row is marked twice, by the line through the text and by the paler colour.
PdfBlock plainCell(const PdfLayoutContext& c, const QString& text, bool struck) {
  return pdfText(text, c.textStyle({.size = 9,
                                    .decoration = struck ? PdfTextDecoration::lineThrough : PdfTextDecoration::none,
                                    .color = struck ? kStruck : c.palette().ink}));
}

PdfTableRow tableRow(const PdfLayoutContext& c, const AppointmentListPdfRow& row) {
  PdfTableRow r;
  QString secondary = row.time;
  // Closes up the spaced dash, so "09:00 – 09:30" is shown under the date as "09:00–09:30".
  secondary.replace(QString::fromUtf8(" – "), QString::fromUtf8("–"));
  r.cells.append(c.tableCell(PdfStyles::dateCell(c, row.date, row.dateText,
                                                 {.struck = row.cancelled, .fontSize = 9, .secondary = secondary})));
  for (const QString& text : {row.patient, row.therapist, row.treatments})
    r.cells.append(c.tableCell(plainCell(c, text, row.cancelled)));
  // The pill is drawn smaller where its text would not fit the column.
  PdfBlock pill = PdfStyles::statusPill(c, row.status, row.statusKind);
  // Measured with practically unlimited width, so the result is the pill's natural width and not
  // one already squeezed by the column.
  const double pillWidth = pdfMeasure(pill, 100000).width();
  // 112 is the fixed width of the status column in the table below; change both together. At scale
  // 1 the room is 94, so a pill 117.5 wide is redrawn at 0.8 of the scale.
  const double room = 112 - 18 * c.scale();  // the column less the cell's inner margins
  if (pillWidth > room && pillWidth > 0) {
    // A second context that differs only in scale: the pill shrinks as a whole, while the row's
    // other cells keep their size.
    const PdfLayoutContext smaller(c.office(), c.palette(), c.fonts(), c.logo(), c.scale() * room / pillWidth);
    pill = PdfStyles::statusPill(smaller, row.status, row.statusKind);
  }
  const PdfBlock shown = pill;
  r.cells.append(c.tableCell(shown, PdfAlignment::centerRight()));
  return r;
}

}  // namespace

QList<AppointmentListInfo> appointmentListInfoBoxes(const AppointmentListPdfData& data) {
  QList<AppointmentListInfo> boxes{{QStringLiteral("Stand"), data.printedAt.toString(QStringLiteral("dd.MM.yyyy HH:mm"))},
                                   {QStringLiteral("Therapeut"), data.therapistLabel}};
  const QString search = data.search.trimmed();
  if (!search.isEmpty()) boxes.append({QStringLiteral("Suche"), search});
  // Counts the rows handed over, cancelled ones included.
  boxes.append({QStringLiteral("Termine"), QString::number(data.rows.size())});
  return boxes;
}

PdfDocumentPlan buildAppointmentListDocument(const AppointmentListPdfData& data) {
  const PdfLayoutContext c = PdfLayoutContext::create(data.office, data.logo);
  QList<PdfBlock> boxes;
  for (const AppointmentListInfo& info : appointmentListInfoBoxes(data)) boxes.append(c.infoBox(info.value, info.label));

  QList<PdfBlock> body{c.letterhead(), pdfGap(0, 28.346), c.sectionTitle(QStringLiteral("Alle Termine")), pdfGap(0, 10),
                       pdfWrap(boxes, 4, 6), pdfGap(0, 14)};
  if (data.rows.isEmpty()) {
    body.append(pdfText(QStringLiteral("Keine anstehenden Termine."), c.textStyle({.color = kMuted})));
  } else {
    PdfTable table;
    // Five widths for the five cells that tableRow() appends in the same order: date, patient,
    // therapist, treatments, status. A new column needs a width, a heading and a cell.
    table.columns = {PdfColumnWidth::fixed(132), PdfColumnWidth::flex(1.2), PdfColumnWidth::flex(1.0),
                     PdfColumnWidth::flex(1.1), PdfColumnWidth::fixed(112)};
    table.headerRows = 1;
    table.border = c.tableBorder();
    table.cellAlignment = PdfCellAlignment::fill;
    PdfTableRow header;
    header.decoration = c.cardDecoration();
    header.cells = {c.headerCell(QStringLiteral("Datum / Uhrzeit")), c.headerCell(QStringLiteral("Patient")),
                    c.headerCell(QStringLiteral("Therapeut")), c.headerCell(QStringLiteral("Behandlung")),
                    c.headerCell(QStringLiteral("Status"), PdfTextAlign::right)};
    // Must be the first row, because `headerRows` counts from the top.
    table.rows.append(header);
    for (const AppointmentListPdfRow& row : data.rows) table.rows.append(tableRow(c, row));
    body.append(pdfTable(table));
  }

  const Office office = data.office;
  const PdfFontSet fonts = c.fonts();
  PdfPageRun run;
  run.theme = c.pageTheme(pdfpage::a4, false);
  run.body = body;
  // Captures copies, since the plan calls this after `data` and `c` may be gone. The column puts a
  // gap of 10 above the footer.
  run.footer = [office, fonts](int n, int count) {
    PdfFooterOptions options;
    options.color = kDark;
    return pdfColumn({pdfGap(0, 10), buildPdfFooter(fonts.regular, fonts.medium, office, n, count, options)},
                     {.cross = PdfCrossAxis::stretch, .fillMain = false});
  };
  PdfDocumentPlan plan;
  plan.title = QStringLiteral("Alle Termine");
  plan.runs.append(run);
  return plan;
}

QByteArray writeAppointmentListPdf(const AppointmentListPdfData& data) {
  return writePdfDocument(buildAppointmentListDocument(data));
}

}  // namespace tolvane::documents
