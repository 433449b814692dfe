/*
 * Turns one person's month into an A4 timesheet. buildTimesheetDocument sets up letterhead, title,
 * boxes and table as a plan, and writeTimesheetPdf hands that plan to the PDF engine for the
 * bytes. The last two days and the sum are stacked inside one final table row, which is how the
 * sum stays with them across a page break. Cell texts, headings and column widths are separate
 * lists that have to keep the same order and length.
 */
#include "documents/timesheet/TimesheetLayout.h"

#include "documents/PdfLayoutContext.h"

#include <QLocale>

namespace tolvane::documents {

namespace {

const QColor kDark(0x17, 0x30, 0x2C);
const QColor kMuted(0x4F, 0x66, 0x62);

// The order here is the order of the columns; kHoursColumn and the headings in
// buildTimesheetDocument depend on it.
QStringList cellsOf(const TimesheetPdfRow& row) {
  return {row.date, row.start, row.end, row.pause, row.hours, row.source};
}

// Counted from 0: date, start, end and pause come before it. It decides alignment, colour and
// where the sum is printed, so it has to move when the columns do.
constexpr int kHoursColumn = 4;

// The hours are dark in every row but bold only in the sum; the other columns are muted unless
// bold, as "Summe" is.
PdfBlock cellText(const PdfLayoutContext& c, const QString& text, int column, bool bold = false) {
  PdfTextOptions o;
  if (column == kHoursColumn) o.align = PdfTextAlign::right;
  const bool dark = bold || column == kHoursColumn;
  return pdfText(text, c.textStyle({.size = 9, .bold = bold, .color = dark ? kDark : kMuted}), o);
}

PdfAlignment alignmentOf(int column) {
  return column == kHoursColumn ? PdfAlignment::centerRight() : PdfAlignment::centerLeft();
}

// A cell of the final row: the table cell's inner margins without its
// placement (which would take the whole row's height).
PdfBlock stackedCell(const PdfLayoutContext& c, const PdfBlock& text) {
  // These have to stay equal to the margins of c.tableCell, or the final rows no longer line up
  // with the ones above.
  const double s = c.scale();
  return pdfPadding(QMarginsF(9 * s, 5 * s, 9 * s, 5 * s), text);
}

// Stands in for the table's own line between rows, which cannot appear inside a single table row.
// Drawn cell by cell, the pieces meet to form one line across.
PdfBlock withTopLine(const PdfLayoutContext& c, const PdfBlock& cell) {
  PdfBoxOptions box;
  box.decoration.border.top = PdfBorderSide{0.6, c.palette().line};
  return pdfBox(box, cell);
}

}  // namespace

TimesheetRowSplit splitTimesheetRows(const QList<TimesheetPdfRow>& rows) {
  // At most two, and never more than there are: 40 rows split into 38 and 2, one row into 0 and 1,
  // none into two empty lists. The minimum keeps both calls below within the list.
  const qsizetype stacked = std::min<qsizetype>(rows.size(), 2);
  return {rows.first(rows.size() - stacked), rows.last(stacked)};
}

QString timesheetMonthLabel(const QDate& month) {
  // The fixed locale gives "März" whatever language the system runs in.
  return QLocale(QLocale::German).toString(month, QStringLiteral("MMMM yyyy"));
}

QString timesheetFileName(const QDate& month, const QString& personName) {
  return QStringLiteral("Arbeitszeit ") + month.toString(QStringLiteral("yyyy-MM")) + QLatin1Char(' ') +
         pdfSafeText(personName) + QStringLiteral(".pdf");
}

PdfDocumentPlan buildTimesheetDocument(const TimesheetData& data) {
  const PdfLayoutContext c = PdfLayoutContext::create(data.office, data.logo);

  const PdfBlock status = data.closed
                              ? PdfStyles::statusPill(c, QStringLiteral("abgeschlossen"), PracticeStatusKind::positive)
                              : PdfStyles::statusPill(c, QStringLiteral("offen"), PracticeStatusKind::planned);
  // The title takes all the width that is left, which pushes the status to the right edge.
  const PdfBlock titleRow = pdfRow(
      {pdfExpanded(c.sectionTitle(QStringLiteral("Arbeitszeit"), timesheetMonthLabel(data.month))), status},
      {.cross = PdfCrossAxis::end});
  const PdfBlock boxes =
      pdfWrap({c.infoBox(pdfSafeText(data.personName), QStringLiteral("Mitarbeiter")),
               c.infoBox(data.createdAt.toString(QStringLiteral("dd.MM.yyyy HH:mm")), QStringLiteral("Stand"))},
              6, 6);

  PdfTable table;
  // Shares of the width, not points: they add up to 9.3, so the date gets 2.4 / 9.3, about 26
  // percent.
  for (double w : {2.4, 1.2, 1.2, 1.2, 1.3, 2.0}) table.columns.append(PdfColumnWidth::flex(w));
  // Counts from the top of the table, so the header has to be appended before any day.
  table.headerRows = 1;
  table.border = c.tableBorder();
  table.cellAlignment = PdfCellAlignment::fill;
  PdfTableRow header;
  header.decoration = c.cardDecoration();
  const QStringList headings{QStringLiteral("Datum"),   QStringLiteral("Beginn"),  QStringLiteral("Ende"),
                             QStringLiteral("Pause"),   QStringLiteral("Stunden"), QStringLiteral("Herkunft")};
  for (int i = 0; i < headings.size(); ++i)
    header.cells.append(c.headerCell(headings[i], i == kHoursColumn ? PdfTextAlign::right : PdfTextAlign::left));
  table.rows.append(header);

  const TimesheetRowSplit split = splitTimesheetRows(data.rows);
  for (const TimesheetPdfRow& row : split.single) {
    PdfTableRow r;
    const QStringList cells = cellsOf(row);
    for (int i = 0; i < cells.size(); ++i) r.cells.append(c.tableCell(cellText(c, cells[i], i), alignmentOf(i)));
    table.rows.append(r);
  }
  // The last rows and the sum share one row, which the table never divides.
  PdfTableRow last;
  // Works column by column: for 40 rows the hours column stacks the hours of day 39, those of day
  // 40 and the sum. Every column gets the same number of entries, so that the lines between them
  // meet.
  for (int i = 0; i < headings.size(); ++i) {
    QList<PdfBlock> stack;
    for (const TimesheetPdfRow& row : split.withSum) {
      const PdfBlock cell = stackedCell(c, cellText(c, cellsOf(row)[i], i));
      stack.append(stack.isEmpty() ? cell : withTopLine(c, cell));
    }
    // The other columns get an empty text, not no cell, which keeps the stacks equally long.
    const QString sumText = i == 0 ? QStringLiteral("Summe") : i == kHoursColumn ? data.sum : QString();
    const PdfBlock sumCell = stackedCell(c, cellText(c, sumText, i, i == 0 || i == kHoursColumn));
    // Without any rows the sum is the first entry and takes no line; the final row then holds the
    // sum alone.
    stack.append(stack.isEmpty() ? sumCell : withTopLine(c, sumCell));
    // Stretching gives each cell the full column width; otherwise the top lines would end with
    // their text and leave gaps.
    last.cells.append(pdfColumn(stack, {.cross = PdfCrossAxis::stretch, .fillMain = false}));
  }
  table.rows.append(last);

  PdfPageTheme theme = c.pageTheme(pdfpage::a4, false);
  // Copies for the footer function, which the plan carries out of here and which runs once page
  // numbers are known. A reference to `c` would be dangling by then.
  const Office office = data.office;
  const PdfFontSet fonts = c.fonts();
  PdfPageRun run;
  run.theme = theme;
  run.body = {c.letterhead(), pdfGap(0, 22.68), titleRow, pdfGap(0, 8), boxes, pdfGap(0, 14), pdfTable(table)};
  run.footer = [office, fonts](int n, int count) {
    PdfFooterOptions options;
    options.color = kDark;
    return buildPdfFooter(fonts.regular, fonts.medium, office, n, count, options);
  };
  PdfDocumentPlan plan;
  plan.title = QStringLiteral("Arbeitszeit ") + timesheetMonthLabel(data.month);
  plan.runs.append(run);
  return plan;
}

QByteArray writeTimesheetPdf(const TimesheetData& data) { return writePdfDocument(buildTimesheetDocument(data)); }

}  // namespace tolvane::documents
