/*
 * Builds the overview as a page plan in one of two shapes: a compact card list for A6, and a
 * letter for A4 that A5 reuses at a scale of 0.72. Both shapes take the rows in the order given
 * and ask nextPlannedRowIndex for the one row to highlight, so the rows have to arrive sorted by
 * start. A layout context carries palette, fonts, logo and scale through the helpers, and the
 * letter multiplies its own gaps and widths by that scale. The footers run later, when page
 * numbers are known, and therefore hold copies of what they draw with.
 */
#include "documents/appointments/AppointmentOverviewLayout.h"

#include "documents/PdfLayoutContext.h"

#include <QPageSize>

#include <algorithm>

namespace tolvane::documents {

namespace {

// Used for the heading on the page and for the plan's title, so the two agree.
QString titleOf(const AppointmentOverviewData& data) {
  return data.withoutPrescription ? QStringLiteral("Termine ohne Rezept") : QString::fromUtf8("Terminübersicht");
}

// Cancellation overrides the kind stored for the label, so a struck-out row does not carry the
// pill of a planned one.
PracticeStatusKind pillKind(const AppointmentOverviewRow& row) {
  return row.cancelled ? PracticeStatusKind::negative : row.statusKind;
}

// The pill drawn smaller where it would be wider than `room`.
PdfBlock fittedPill(const PdfLayoutContext& c, const AppointmentOverviewRow& row, double room) {
  // The very large width lets the pill be measured at its natural width, without a limit that
  // would make it wrap.
  PdfBlock pill = PdfStyles::statusPill(c, row.statusLabel, pillKind(row));
  const double width = pdfMeasure(pill, 100000).width();
  // A width of zero would divide by zero below, and no room would give a scale of zero or less; in
  // both cases the pill stays as it is.
  if (width > room && width > 0 && room > 0) {
    // The pill is built anew at a scale reduced in proportion: 120 wide with room for 90 gives
    // 0.75 of the current scale. The fit rests on the pill's width following its scale.
    const PdfLayoutContext smaller(c.office(), c.palette(), c.fonts(), c.logo(), c.scale() * room / width);
    pill = PdfStyles::statusPill(smaller, row.statusLabel, pillKind(row));
  }
  return pill;
}

PdfBlock statusSummary(const PdfLayoutContext& c, const QList<AppointmentOverviewRow>& rows) {
  int held = 0, planned = 0, cancelled = 0, absent = 0;
  for (const AppointmentOverviewRow& row : rows) {
    const QString label = row.statusLabel.trimmed();
    // The order of the tests decides, and a row counts once at most: a cancelled row labelled
    // "Stattgefunden" counts as cancelled. Held and absent are recognised by their exact label,
    // planned by its kind. A row that matches none of these is not counted, so the numbers can add
    // up to less than the rows.
    if (row.cancelled)
      ++cancelled;
    else if (label == QLatin1String("Stattgefunden"))
      ++held;
    else if (label == QLatin1String("Nicht erschienen"))
      ++absent;
    else if (row.statusKind == PracticeStatusKind::planned)
      ++planned;
  }
  QList<PdfBlock> boxes;
  const QList<std::pair<int, QString>> counts{{held, QStringLiteral("stattgefunden")},
                                              {planned, QStringLiteral("geplant")},
                                              {cancelled, QStringLiteral("abgesagt")},
                                              {absent, QStringLiteral("nicht erschienen")}};
  // Counts of zero get no box: three held and one planned appointment give two boxes.
  for (const auto& [count, text] : counts)
    if (count > 0) boxes.append(c.infoBox(text, QString::number(count), true));
  // The caller places this block in any case, so an empty box is returned when nothing was
  // counted.
  if (boxes.isEmpty()) return pdfBox({});
  return pdfWrap(boxes, 6 * c.scale(), 4 * c.scale());
}

PdfBlock overviewTable(const PdfLayoutContext& c, const AppointmentOverviewData& data, double contentWidth) {
  const double s = c.scale();
  PdfTable table;
  table.columns = {PdfColumnWidth::flex(3.8), PdfColumnWidth::flex(2.0), PdfColumnWidth::flex(1.9),
                   PdfColumnWidth::flex(2.5)};
  // Makes the first row the header, so the headings have to be appended before the first
  // appointment.
  table.headerRows = 1;
  table.border = c.tableBorder();
  table.cellAlignment = PdfCellAlignment::fill;
  PdfTableRow header;
  header.decoration = c.cardDecoration();
  header.cells = {c.headerCell(QStringLiteral("Datum / Uhrzeit")), c.headerCell(QStringLiteral("Therapeut")),
                  c.headerCell(QStringLiteral("Behandlung")), c.headerCell(QStringLiteral("Status"), PdfTextAlign::right)};
  table.rows.append(header);
  // The width of the status column: its flex of 2.5 out of 3.8 + 2.0 + 1.9 + 2.5 = 10.2, less 18
  // at scale 1. A content width of 480 gives about 117.6 - 18 = 99.6. Changing a flex value above
  // means changing both numbers here, or the pills are fitted to the wrong width.
  const double statusRoom = contentWidth * 2.5 / 10.2 - 18 * s;
  const std::optional<int> next = nextPlannedRowIndex(data.rows, data.createdAt);
  for (int i = 0; i < data.rows.size(); ++i) {
    const AppointmentOverviewRow& row = data.rows[i];
    const auto text = [&](const QString& t) {
      return pdfText(t, c.textStyle({.size = 10,
                                     .decoration = row.cancelled ? PdfTextDecoration::lineThrough : PdfTextDecoration::none,
                                     .color = row.cancelled ? c.palette().faint : c.palette().ink}));
    };
    PdfTableRow r;
    // A row without a start passes neither date nor time, which leaves dateTimeText as the only
    // thing the cell can show.
    const std::optional<QDate> date = row.start ? std::optional<QDate>(row.start->date()) : std::nullopt;
    r.cells = {c.tableCell(PdfStyles::dateCell(
                   c, date, row.dateTimeText,
                   {.struck = row.cancelled, .fontSize = 10,
                    .secondary = row.start ? row.start->toString(QStringLiteral("HH:mm")) : QString()})),
               c.tableCell(text(row.therapist)), c.tableCell(text(row.treatments)),
               c.tableCell(fittedPill(c, row, statusRoom), PdfAlignment::centerRight())};
    // At most one row is filled. With nothing planned ahead `next` is empty, and testing it first
    // keeps it from being dereferenced.
    if (next && *next == i) {
      r.decoration.fill = c.palette().fill;
      r.decoration.radius = 6 * s;
    }
    table.rows.append(r);
  }
  return pdfTable(table);
}

QList<PdfBlock> normalBody(const PdfLayoutContext& c, const AppointmentOverviewData& data, double contentWidth) {
  const double s = c.scale();
  QList<PdfLabelValue> card;
  // For appointments without a prescription the date, the doctor and the diagnosis are left out
  // even if the record carries them; the card then holds the creation day and the count.
  if (!data.withoutPrescription && data.prescriptionDate && data.prescriptionDate->isValid())
    card.append({QStringLiteral("Rezeptdatum"), data.prescriptionDate->toString(QStringLiteral("dd.MM.yyyy"))});
  // Trimmed before the test, so a name of blanks counts as no doctor and leaves no row without a
  // value.
  const QString doctor = data.doctor.value_or(QString()).trimmed();
  if (!data.withoutPrescription && !doctor.isEmpty()) card.append({QStringLiteral("Arzt"), doctor});
  card.append({QStringLiteral("Erstellt am"), data.createdAt.toString(QStringLiteral("dd.MM.yyyy"))});
  card.append({QStringLiteral("Termine"), overviewCountText(data, false)});
  std::optional<PdfLabelValue> note;
  const QString diagnosis = data.diagnosis.value_or(QString()).trimmed();
  if (!data.withoutPrescription && !diagnosis.isEmpty()) note = PdfLabelValue{QStringLiteral("Befund"), diagnosis};
  PdfBoxOptions window;
  // Scaled like the rest of the letter: 88 mm on A4 become about 63 mm on A5, and the card beside
  // it takes the remaining width.
  window.width = 88 * kPdfMm * s;
  QList<PdfBlock> body{
      c.letterhead(),
      pdfRow({pdfBox(window, c.addressWindow({data.patientName, data.streetLine, data.postalLine})),
              pdfExpanded(c.dataTable(card, std::nullopt, note))},
             {.cross = PdfCrossAxis::end}),
      pdfGap(0, 12 * kPdfMm * s),
      c.sectionTitle(titleOf(data)),
      pdfGap(0, 10 * s),
      statusSummary(c, data.rows),
      pdfGap(0, 14 * s)};
  // Without rows the table would be a lone header, so a sentence takes its place.
  if (data.rows.isEmpty())
    body.append(pdfText(QStringLiteral("Noch keine Termine vorhanden."),
                        c.textStyle({.size = 10, .color = c.palette().muted})));
  else
    body.append(overviewTable(c, data, contentWidth));
  return body;
}

// ---- the compact card list

QString monthAbbreviation(int month) {
  static const char* const names[] = {"Jan", "Feb", "Mär", "Apr", "Mai", "Jun",
                                      "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
  // Months count from 1, the array from 0. QDate gives month 0 for an invalid date, which ends as
  // empty text here instead of reading before the array.
  return month >= 1 && month <= 12 ? QString::fromUtf8(names[month - 1]) : QString();
}

PdfBlock compactHeader(const PdfLayoutContext& c, const AppointmentOverviewData& data) {
  const PdfPalette& p = c.palette();
  PdfTextStyle title = c.textStyle({.color = p.ink});
  title.font = c.fonts().display;
  title.size = 17;
  PdfBoxOptions logoBox;
  logoBox.width = 0;
  logoBox.height = 8.5 * kPdfMm;
  const bool showLogo = !c.usesOwnStationery() && !c.logo().isNull();
  const PdfBlock logo = showLogo ? pdfImage(c.logo(), std::nullopt, 8.5 * kPdfMm, PdfAlignment::centerRight())
                                 : pdfBox(logoBox);
  PdfBoxOptions rule;
  rule.height = 0.75;
  // On the practice's own stationery the rule is drawn in white: it does not show on white paper,
  // yet keeps its height, so what follows stays in the same place.
  rule.decoration.fill = c.usesOwnStationery() ? QColor(Qt::white) : p.brand;
  QStringList line;
  if (!data.withoutPrescription && data.prescriptionDate && data.prescriptionDate->isValid())
    line.append(QStringLiteral("Rezept vom ") + data.prescriptionDate->toString(QStringLiteral("dd.MM.yyyy")));
  // Added in every case, so the line is not empty, and the dot appears only when a prescription
  // date stands before it: "Rezept vom 05.03.2025 · Stand 10.03.2025".
  line.append(QStringLiteral("Stand ") + data.createdAt.toString(QStringLiteral("dd.MM.yyyy")));
  PdfTextOptions right;
  right.align = PdfTextAlign::right;
  const PdfBlock who = pdfColumn({pdfText(data.patientName, c.textStyle({.size = 10.5, .medium = true})),
                                  pdfText(line.join(QStringLiteral(" · ")), c.textStyle({.size = 7.5, .color = p.muted}))},
                                 {.cross = PdfCrossAxis::start, .fillMain = false});
  const PdfBlock count =
      pdfColumn({pdfText(overviewCountText(data, true), c.textStyle({.size = 13, .bold = true, .color = p.brand}), right),
                 pdfText(QStringLiteral("Termine"), c.textStyle({.size = 6.5, .color = p.faint}), right)},
                {.cross = PdfCrossAxis::end, .fillMain = false});
  return pdfColumn({pdfRow({pdfExpanded(pdfText(titleOf(data), title)), pdfGap(8, 0), logo},
                           {.cross = PdfCrossAxis::center}),
                    pdfGap(0, 3 * kPdfMm), pdfBox(rule), pdfGap(0, 3.5 * kPdfMm),
                    pdfRow({pdfExpanded(who), pdfGap(8, 0), count}, {.cross = PdfCrossAxis::end})},
                   {.cross = PdfCrossAxis::stretch, .fillMain = false});
}

// A cancelled row is struck through and faint in its day, time, treatments and therapist; the
// weekday and month in the badge are not struck.
PdfBlock compactCard(const PdfLayoutContext& c, const AppointmentOverviewRow& row, bool highlighted) {
  const PdfPalette& p = c.palette();
  const double s = c.scale();
  const PdfTextDecoration strike = row.cancelled ? PdfTextDecoration::lineThrough : PdfTextDecoration::none;
  PdfTextOptions centred;
  centred.align = PdfTextAlign::center;
  PdfBlock badge;
  if (row.start) {
    const QDate date = row.start->date();
    badge = pdfColumn(
        {pdfText(pdfWeekdayAbbreviation(date).toUpper(),
                 c.textStyle({.size = 6, .medium = true, .letterSpacing = 0.3, .color = row.cancelled ? p.faint : p.brand}),
                 centred),
         pdfText(date.toString(QStringLiteral("dd")),
                 c.textStyle({.size = 10, .medium = true, .decoration = strike, .color = row.cancelled ? p.faint : p.ink}),
                 centred),
         pdfText(monthAbbreviation(date.month()), c.textStyle({.size = 6, .color = p.faint}), centred)},
        {.cross = PdfCrossAxis::center, .fillMain = false});
  } else {
    // Without a start there is no date to split into weekday, day and month, so the ready text
    // fills the badge.
    badge = pdfText(row.dateTimeText, c.textStyle({.size = 7, .color = row.cancelled ? p.faint : p.ink}));
  }
  PdfBoxOptions badgeBox;
  // The same width for every badge makes the texts of all cards begin at the same edge, whatever
  // the badge holds.
  badgeBox.width = 9 * kPdfMm;
  QStringList first;
  // Time and treatments are added only when present, so a row without a start begins with its
  // treatments and not with a dot.
  if (row.start) first.append(row.start->toString(QStringLiteral("HH:mm")));
  if (!row.treatments.trimmed().isEmpty()) first.append(row.treatments.trimmed());
  PdfTextOptions twoLines;
  twoLines.maxLines = 2;
  const PdfBlock texts = pdfColumn(
      {pdfText(first.join(QStringLiteral(" · ")),
               c.textStyle({.size = 8.5, .medium = true, .decoration = strike, .color = row.cancelled ? p.faint : p.ink}),
               twoLines),
       pdfText(row.therapist, c.textStyle({.size = 7.5, .decoration = strike, .color = row.cancelled ? p.faint : p.muted}),
               twoLines)},
      {.cross = PdfCrossAxis::start, .fillMain = false});
  // This context differs from `c` in its scale alone, so the pill shrinks while the texts of the
  // card keep their sizes.
  const PdfLayoutContext pillContext(c.office(), c.palette(), c.fonts(), c.logo(), 0.8125);
  PdfBoxOptions card;
  card.padding = QMarginsF(2 * kPdfMm, 1.9 * kPdfMm, 2 * kPdfMm, 1.9 * kPdfMm);
  if (highlighted) {
    card.decoration.fill = p.fill;
    card.decoration.radius = 6 * s;
  }
  return pdfBox(card, pdfRow({pdfBox(badgeBox, badge), pdfGap(3 * kPdfMm, 0), pdfExpanded(texts), pdfGap(3 * kPdfMm, 0),
                              PdfStyles::statusPill(pillContext, row.statusLabel, pillKind(row))},
                             {.cross = PdfCrossAxis::center}));
}

QList<PdfBlock> compactBody(const PdfLayoutContext& c, const AppointmentOverviewData& data) {
  QList<PdfBlock> body{compactHeader(c, data), pdfGap(0, 3.5 * kPdfMm)};
  // Returns before the search for the next appointment; the header still stands above the
  // sentence.
  if (data.rows.isEmpty()) {
    body.append(pdfText(QStringLiteral("Noch keine Termine vorhanden."),
                        c.textStyle({.size = 8, .color = c.palette().muted})));
    return body;
  }
  const std::optional<int> next = nextPlannedRowIndex(data.rows, data.createdAt);
  PdfBoxOptions separator;
  separator.height = 0.6;
  separator.decoration.fill = c.palette().line;
  for (int i = 0; i < data.rows.size(); ++i) {
    // Leaves out the lines directly above and below the highlighted card. With `next` at 2, the
    // lines before cards 2 and 3 are missing and the one before card 1 stays. An empty optional is
    // unequal to every number, so with nothing to highlight all the lines are drawn.
    if (i > 0 && next != i && next != i - 1) body.append(pdfBox(separator));
    body.append(compactCard(c, data.rows[i], next == i));
  }
  return body;
}

// Goes by the beginning of the line alone, in either case of letters; a domain written without one
// of these prefixes is not recognised and stays in the footer.
bool isWebAddress(const QString& line) {
  const QString t = line.trimmed().toLower();
  return t.startsWith(QLatin1String("www.")) || t.startsWith(QLatin1String("http"));
}

PdfBlock compactFooter(const PdfLayoutContext& c, int page, int count) {
  const PdfPalette& p = c.palette();
  // Empty on a document of one page, which leaves the number out and gives its width to the
  // practice's lines.
  const QString pageText = count > 1 ? QStringLiteral("%1/%2").arg(page).arg(count) : QString();
  PdfBoxOptions box;
  // Fixed for both branches below, so the footer takes the same height with and without the
  // practice's lines.
  box.height = 26;
  PdfTextOptions oneLine;
  oneLine.softWrap = false;
  oneLine.maxLines = 1;
  const PdfBlock pageBlock = pdfText(pageText, c.textStyle({.size = 6, .color = p.muted}), oneLine);
  // On its own stationery the practice's details are not printed; the page number alone remains,
  // at the bottom right.
  if (c.usesOwnStationery()) {
    box.alignment = PdfAlignment::bottomRight();
    return pdfBox(box, pageBlock);
  }
  const PracticeFooterLines lines = PracticeFooterLines::fromOffice(c.office(), false);
  QList<PdfSpan> practice;
  // The first line is set in medium weight and the others follow muted, joined by dots. The
  // emptiness test protects first().
  if (!lines.practice.isEmpty()) {
    practice.append({lines.practice.first(), c.textStyle({.size = 6, .medium = true})});
    if (lines.practice.size() > 1)
      practice.append({QStringLiteral(" · ") + lines.practice.mid(1).join(QStringLiteral(" · ")),
                       c.textStyle({.size = 6, .color = p.muted})});
  }
  QStringList contact;
  for (const QString& l : lines.contact)
    if (!isWebAddress(l)) contact.append(l);
  PdfTextOptions twoLines;
  twoLines.maxLines = 2;
  PdfBoxOptions rule;
  rule.height = 0.6;
  rule.decoration.fill = p.line;
  QList<PdfBlock> texts;
  // Parts without content are not added, so a practice with no contact lines leaves no blank line
  // here.
  if (!practice.isEmpty()) texts.append(pdfRichText(practice, twoLines));
  if (!contact.isEmpty())
    texts.append(pdfText(contact.join(QStringLiteral(" · ")), c.textStyle({.size = 6, .color = p.muted}), twoLines));
  QList<PdfBlock> row{pdfExpanded(pdfColumn(texts, {.cross = PdfCrossAxis::start, .fillMain = false}))};
  if (!pageText.isEmpty()) row.append(pageBlock);
  return pdfBox(box, pdfColumn({pdfBox(rule), pdfGap(0, 2 * kPdfMm), pdfRow(row, {.cross = PdfCrossAxis::end})},
                               {.main = PdfMainAxis::end, .cross = PdfCrossAxis::stretch}));
}

}  // namespace

int overviewUsedUnits(const QList<std::optional<qint64>>& units) {
  int sum = 0;
  // Clamped as a 64-bit number before the cast, so a huge stored value becomes 4 instead of
  // wrapping. The list {none, 0, 7, 2} gives 1 + 1 + 4 + 2 = 8.
  for (const std::optional<qint64>& u : units) sum += int(std::clamp<qint64>(u.value_or(1), 1, 4));
  return sum;
}

QString overviewCountText(const AppointmentOverviewData& data, bool compact) {
  // A prescribed count of zero or below is treated as not set, which avoids a text such as "8 von
  // 0".
  if (data.withoutPrescription || data.prescribedCount <= 0) return QString::number(data.usedUnits);
  return QString::number(data.usedUnits) + (compact ? QStringLiteral("/") : QStringLiteral(" von ")) +
         QString::number(data.prescribedCount);
}

std::optional<int> nextPlannedRowIndex(const QList<AppointmentOverviewRow>& rows, const QDateTime& createdAt) {
  for (int i = 0; i < rows.size(); ++i) {
    const AppointmentOverviewRow& r = rows[i];
    // The first match is the earliest one only because the rows are sorted by start. Created at
    // 10:00, with 09:00 planned, 11:00 cancelled and 14:00 planned, the result is index 2. A start
    // equal to the creation time still counts, and rows without a start are passed over.
    if (!r.cancelled && r.statusKind == PracticeStatusKind::planned && r.start && *r.start >= createdAt) return i;
  }
  return std::nullopt;
}

QString appointmentOverviewFileName(const std::optional<QDate>& prescriptionDate) {
  if (!prescriptionDate || !prescriptionDate->isValid()) return QStringLiteral("Termine.pdf");
  return QStringLiteral("Termine_") +
         prescriptionDate->toString(QStringLiteral("dd.MM.yyyy")).replace(QLatin1Char('.'), QLatin1Char('-')) +
         QStringLiteral(".pdf");
}

QString appointmentOverviewDocumentTitle(const QDate& today) {
  return QString::fromUtf8("Terminübersicht vom ") + today.toString(QStringLiteral("dd.MM.yyyy"));
}

QSizeF appointmentOverviewPageSize(PaperFormat format) {
  switch (format) {
    case PaperFormat::a5: return pdfpage::a5;
    case PaperFormat::a6: return pdfpage::a6;
    // A4 leaves the switch and shares the return below, which also serves a value outside the
    // enum.
    case PaperFormat::a4: break;
  }
  return pdfpage::a4;
}

QPageLayout appointmentOverviewPageLayout(PaperFormat format) {
  QPageSize::PageSizeId size = QPageSize::A4;
  // These margins belong to the print layout alone. The pages are drawn with margins of their own,
  // on A6 for example 7 mm and 6 mm at the bottom.
  double margin = 20;
  if (format == PaperFormat::a5) size = QPageSize::A5;
  if (format == PaperFormat::a6) {
    size = QPageSize::A6;
    margin = 10;
  }
  return QPageLayout(QPageSize(size), QPageLayout::Portrait, QMarginsF(margin, margin, margin, margin),
                     QPageLayout::Millimeter);
}

PdfDocumentPlan buildAppointmentOverviewDocument(const AppointmentOverviewData& data, PaperFormat format) {
  // Only A5 is scaled: a gap of 10 becomes 7.2. A6 has a layout with its own small sizes, so it
  // stays at 1.0.
  const double scale = format == PaperFormat::a5 ? 0.72 : 1.0;
  const PdfLayoutContext c = PdfLayoutContext::create(data.office, data.logo, scale);
  const QSizeF page = appointmentOverviewPageSize(format);
  PdfPageRun run;
  if (format == PaperFormat::a6) {
    run.theme.pageSize = page;
    run.theme.margins = QMarginsF(7 * kPdfMm, 7 * kPdfMm, 7 * kPdfMm, 6 * kPdfMm);
    run.body = compactBody(c, data);
    // Captures the context by value, because the plan and its footer outlive this function.
    run.footer = [c](int n, int count) { return compactFooter(c, n, count); };
  } else {
    run.theme = c.pageTheme(page, format == PaperFormat::a4);
    // Taken after the theme is set, since the margins come from it; overviewTable needs this width
    // to work out the room for the status pills.
    const double width = page.width() - run.theme.margins.left() - run.theme.margins.right();
    run.body = normalBody(c, data, width);
    const Office office = data.office;
    const PdfFontSet fonts = c.fonts();
    const QColor ink = c.palette().ink;
    run.footer = [office, fonts, ink, scale](int n, int count) {
      PdfFooterOptions options;
      options.color = ink;
      options.scale = scale;
      return pdfColumn({pdfGap(0, 10 * scale), buildPdfFooter(fonts.regular, fonts.medium, office, n, count, options)},
                       {.cross = PdfCrossAxis::stretch, .fillMain = false});
    };
  }
  PdfDocumentPlan plan;
  plan.title = titleOf(data);
  plan.runs.append(run);
  return plan;
}

QByteArray writeAppointmentOverviewPdf(const AppointmentOverviewData& data, PaperFormat format) {
  return writePdfDocument(buildAppointmentOverviewDocument(data, format));
}

}  // namespace tolvane::documents
