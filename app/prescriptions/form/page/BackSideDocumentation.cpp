/*
 * Lays out the printed back side as a list of PDF blocks and writes it to bytes. Small helpers
 * build the table, the labelled fields, the tick lines and the stamp box;
 * buildBackSideDocumentation() stacks them in print order into one A4 run. The values that need a
 * decision, the consultation lines and the billing data, are worked out apart from the layout, so
 * they can be checked without rendering. referenceFor() comes before build(), since its result
 * travels in the input.
 */
#include "prescriptions/form/page/BackSideDocumentation.h"

#include "appointments/TimeFormats.h"
#include "prescriptions/PrescriptionCorrections.h"

namespace tolvane {

using namespace documents;

namespace {

const QColor kTitleColor{23, 48, 44};
const QColor kMutedGreen{79, 102, 98};
const QColor kLabelGrey{135, 154, 151};

// No date gives an empty text, which labelledValue() prints as an empty field.
QString dayText(const std::optional<DateTime>& at) { return at ? formatDate(at->toLocal()) : QString(); }

// A small grey label over a bold value with a rule beneath. The column stretches its children, so
// the rule runs the full width even under a short value.
PdfBlock labelledValue(const PdfLayoutContext& c, const QString& label, const QString& value) {
  PdfBoxOptions box;
  box.padding = QMarginsF(0, 3, 0, 3);
  box.decoration.border.bottom = PdfBorderSide{0.6, c.palette().line};
  // The blank stands in for a missing value so that the field still holds a line of text above its
  // rule.
  const QString shown = value.isEmpty() ? QStringLiteral(" ") : value;
  return pdfColumn({pdfText(label, c.textStyle({.size = 8, .color = kLabelGrey})),
                    pdfBox(box, pdfText(shown, c.textStyle({.size = 10.5, .bold = true})))},
                   {.cross = PdfCrossAxis::stretch, .fillMain = false});
}

PdfBlock consultLine(const PdfLayoutContext& c, const BackSideConsultLine& line) {
  PdfBoxOptions tick;
  tick.width = 10;
  tick.height = 10;
  tick.decoration.border = PdfBorder::all(0.7, kMutedGreen);
  tick.decoration.radius = 2;
  tick.alignment = PdfAlignment::center();
  // Without a tick the box is drawn with no content, leaving a square that can be marked by hand.
  std::optional<PdfBlock> mark;
  if (line.ticked) mark = pdfText(QStringLiteral("X"), c.textStyle({.size = 8, .bold = true, .color = c.palette().brand}));
  // A dated line reads "Abweichung von der Frequenz am 05.03.2026 — note"; an undated one is the
  // label alone, without a trailing blank.
  const QString text = line.text.isEmpty() ? line.label : line.label + QLatin1Char(' ') + line.text;
  return pdfPadding(QMarginsF(0, 0, 0, 4),
                    pdfRow({pdfBox(tick, mark), pdfGap(6, 0), pdfFlexible(pdfText(text, c.textStyle({.size = 9.5})))},
                           {.cross = PdfCrossAxis::start}));
}

PdfBlock treatmentTable(const PdfLayoutContext& c, const QList<BackSideTreatmentRow>& rows) {
  PdfTable table;
  // Shares of the width, adding up to 9.8: the treatment column gets 2.8 of that, about 29 %. The
  // order must match the header cells and the cells of each row below, five in each.
  table.columns = {PdfColumnWidth::flex(2.0), PdfColumnWidth::flex(2.8), PdfColumnWidth::flex(1.0),
                   PdfColumnWidth::flex(1.7), PdfColumnWidth::flex(2.3)};
  // Counts from the top of table.rows, so the header has to be appended before any treatment row.
  table.headerRows = 1;
  const PdfBorderSide line{0.6, c.palette().line};
  table.border.horizontalInside = line;
  table.border.bottom = line;
  table.cellAlignment = PdfCellAlignment::fill;
  PdfTableRow header;
  header.decoration = c.cardDecoration();
  header.cells = {c.headerCell(QStringLiteral("Behandlungstag")), c.headerCell(QStringLiteral("Erbrachte Leistung")),
                  c.headerCell(QStringLiteral("Dauer")), c.headerCell(QStringLiteral("Hausbesuch")),
                  c.headerCell(QStringLiteral("Unterschrift Versicherter"))};
  table.rows << header;
  const PdfTextStyle cell = c.textStyle({.size = 9.5});
  // Each day is signed by hand in its row: 12 mm of height for it.
  PdfBoxOptions signatureRoom;
  signatureRoom.minHeight = 12 * kPdfMm;
  signatureRoom.alignment = PdfAlignment::centerLeft();
  for (const BackSideTreatmentRow& r : rows) {
    PdfTableRow row;
    // The start is converted to local time first; a treatment shortly after midnight would
    // otherwise carry the previous day's date when stored in UTC. The last cell stays empty for
    // the signature, except that video therapy prints "TM" there, as the hint at the foot of the
    // page explains.
    row.cells << c.tableCell(pdfText(formatDate(r.start.toLocal()), cell))
              << c.tableCell(pdfText(r.treatments, cell))
              << c.tableCell(pdfText(QString::number(r.durationMinutes) + QStringLiteral(" min"), cell))
              << c.tableCell(pdfText(r.homeVisit ? QStringLiteral("Ja") : QString::fromUtf8("—"), cell))
              << c.tableCell(pdfBox(signatureRoom, r.videoTherapy ? std::optional<PdfBlock>(pdfText(
                                                                              QStringLiteral("TM"),
                                                                              c.textStyle({.size = 9.5, .bold = true})))
                                                                        : std::nullopt));
    table.rows << row;
  }
  return pdfTable(table);
}

// Fixed in size, with the captions at the bottom left, so the room above them stays free for stamp
// and signature.
PdfBlock stampBox(const PdfLayoutContext& c) {
  PdfBoxOptions box;
  box.width = 190;
  box.height = 110;
  box.padding = QMarginsF(8, 8, 8, 8);
  box.decoration.border = PdfBorder::all(0.8, c.palette().line);
  box.decoration.radius = 8;
  box.alignment = PdfAlignment::bottomLeft();
  return pdfBox(box, pdfColumn({pdfText(QStringLiteral("Stempel/Unterschrift des Leistungserbringers"),
                                        c.textStyle({.size = 8, .color = kMutedGreen})),
                                pdfText(QString::fromUtf8("ggf. „i. A.\" vor die Unterschrift"),
                                        c.textStyle({.size = 7.5, .color = kLabelGrey}))},
                               {.cross = PdfCrossAxis::start, .fillMain = false}));
}

}  // namespace

// Both lines are returned even when no consultation took place, so the sheet shows their empty
// boxes too. The date alone decides the tick.
QList<BackSideConsultLine> backSideConsultLines(const Prescription& p) {
  const auto line = [](const QString& label, const std::optional<DateTime>& at, const std::optional<QString>& note) {
    BackSideConsultLine l;
    l.ticked = at.has_value();
    l.label = label;
    // A note without a date is not printed, and a note of blanks adds no dash.
    if (at) {
      l.text = QStringLiteral("am ") + formatDate(at->toLocal());
      const QString trimmed = note.value_or(QString()).trimmed();
      if (!trimmed.isEmpty()) l.text += QString::fromUtf8(" — ") + trimmed;
    }
    return l;
  };
  return {line(QStringLiteral("Abweichung von der Frequenz"), p.doctorConsultFrequencyAt, p.doctorConsultFrequencyNote),
          line(QString::fromUtf8("Änderung in Gruppen-/Einzeltherapie"), p.doctorConsultGroupAt, p.doctorConsultGroupNote)};
}

// Without a reference the invoice and receipt numbers stay empty and only the practice's own IK is
// filled in.
BackSideBillingValues backSideBillingValues(const Office& office, const std::optional<BillingReference>& reference) {
  BackSideBillingValues v;
  const QString practiceIk = office.ik.value_or(QString()).trimmed();
  if (reference) {
    v.invoiceNumber = reference->invoiceNumber;
    v.receiptNumber = reference->receiptNumber;
    // A provider IK of nothing but blanks counts as missing: "  " gives the practice's IK, while "
    // 123 " gives "123".
    v.providerIk = reference->providerIk.trimmed().isEmpty() ? practiceIk : reference->providerIk.trimmed();
  } else {
    v.providerIk = practiceIk;
  }
  return v;
}

PdfDocumentPlan buildBackSideDocumentation(const PdfLayoutContext& c, const BackSideDocumentInput& in) {
  const Prescription& p = in.prescription;
  QList<PdfBlock> body{c.letterhead(), pdfGap(0, 17.0079)};
  PdfTextStyle title;
  title.font = c.fonts().display;
  title.size = 20;  // not scaled
  title.color = kTitleColor;
  body << pdfText(QString::fromUtf8("Rückseiten-Dokumentation der Verordnung"), title) << pdfGap(0, 8);

  // Name first, then only the boxes that have a value; an absent date, IK or mark leaves no gap
  // because the boxes wrap one after another.
  QList<PdfBlock> boxes;
  boxes << c.infoBox(pdfSafeText((in.patient.firstName + QLatin1Char(' ') + in.patient.lastName).trimmed()),
                     QStringLiteral("Versicherter"));
  // The issue date takes precedence over the general date; with neither, the box is left out.
  const std::optional<DateTime> issued = p.issueDate ? p.issueDate : p.date;
  if (issued) boxes << c.infoBox(formatDate(issued->toLocal()), QStringLiteral("Verordnung vom"));
  const QString practiceIk = in.office.ik.value_or(QString()).trimmed();
  if (!practiceIk.isEmpty()) boxes << c.infoBox(practiceIk, QStringLiteral("IK"));
  const QString mark = p.interruptionMark.value_or(QString()).trimmed();
  if (!mark.isEmpty()) boxes << c.infoBox(mark, QStringLiteral("Kennbuchstabe"));
  body << pdfWrap(boxes, 6, 6) << pdfGap(0, 12) << treatmentTable(c, in.rows) << pdfGap(0, 16);

  const BackSideBillingValues billing = backSideBillingValues(in.office, in.reference);
  // The three fields share the width left after the two gaps of 12 as 3 : 2 : 2, so the invoice
  // number gets three sevenths.
  body << c.smallLabel(QStringLiteral("Abrechnungsdaten des Heilmittelerbringers")) << pdfGap(0, 6)
       << pdfRow({pdfExpanded(labelledValue(c, QStringLiteral("Rechnungsnummer"), billing.invoiceNumber), 3), pdfGap(12, 0),
                  pdfExpanded(labelledValue(c, QStringLiteral("IK des Leistungserbringers"), billing.providerIk), 2),
                  pdfGap(12, 0), pdfExpanded(labelledValue(c, QStringLiteral("Belegnummer"), billing.receiptNumber), 2)},
                 {.cross = PdfCrossAxis::start})
       << pdfGap(0, 14);

  // Abort date and reason are printed even when empty, unlike the info boxes above, so they can be
  // filled in by hand.
  QList<PdfBlock> left{labelledValue(c, QStringLiteral("Behandlungsabbruch"), dayText(p.treatmentAbortedAt)), pdfGap(0, 8),
                       labelledValue(c, QStringLiteral("Begründung"), p.abortReason.value_or(QString()).trimmed())};
  // The sentence that the remaining units lapse depends on the abort date; a reason alone does not
  // bring it up.
  if (p.treatmentAbortedAt)
    left << pdfGap(0, 4)
         << pdfText(QStringLiteral("Nicht erbrachte Einheiten verfallen."), c.textStyle({.size = 8.5}));
  left << pdfGap(0, 12) << c.smallLabel(QString::fromUtf8("Nach Rücksprache mit dem Arzt")) << pdfGap(0, 5);
  for (const BackSideConsultLine& line : backSideConsultLines(p)) left << consultLine(c, line);
  // The stamp box keeps its fixed width and the left column takes what remains after the gap of
  // 16.
  body << pdfRow({pdfExpanded(pdfColumn(left, {.cross = PdfCrossAxis::stretch, .fillMain = false})), pdfGap(16, 0),
                  stampBox(c)},
                 {.cross = PdfCrossAxis::start});

  // Heading and list appear together or not at all; a prescription without corrections goes
  // straight on to the hints.
  const QStringList corrections = correctionLogLines(p);
  if (!corrections.isEmpty()) {
    body << pdfGap(0, 14)
         << c.smallLabel(QString::fromUtf8("Korrekturen (auf der Verordnung mit Datum, „LE\" und Unterschrift vermerken)"))
         << pdfGap(0, 4);
    for (const QString& line : corrections)
      body << pdfText(QString::fromUtf8("• ") + line, c.textStyle({.size = 9}));
  }
  body << pdfGap(0, 14)
       << pdfText(QString::fromUtf8(
                      "Hinweise: Der Versicherte bestätigt jede Behandlung einzeln mit Datum — Bestätigungen im "
                      "Voraus, Globalunterschriften und Korrekturmittel sind unzulässig. Bei Kindern unter 10 Jahren "
                      "unterschreibt stets die gesetzliche Vertretung oder Betreuungsperson, nie die Praxis. Bei "
                      "Manueller Lymphdrainage ist zusätzlich die Therapiedauer je Sitzung maßgeblich (Spalte Dauer). "
                      "Videotherapie: „TM\" statt Unterschrift."),
                  c.textStyle({.size = 8.5, .color = kMutedGreen}));

  PdfPageRun run;
  run.theme = c.pageTheme(pdfpage::a4, false);
  run.body = body;
  PdfDocumentPlan plan;
  plan.title = QString::fromUtf8("Rückseiten-Dokumentation der Verordnung");
  plan.runs << run;
  return plan;
}

// Any exception from the lookup ends here as none, so a billing run that cannot be read never
// stops the print; the sheet then shows the practice's IK and two empty billing fields.
std::optional<BillingReference> PrescriptionBackPagePdfService::referenceFor(const Office& office, qint64 prescriptionId,
                                                                             const QList<GkvBillingRun>& runs) const {
  try {
    return findBillingReference(office.ik.value_or(QString()).trimmed(), prescriptionId, runs, reader_);
  } catch (...) {
    return std::nullopt;
  }
}

// The context is made from the same office and logo that the input carries, so letterhead and body
// agree.
QByteArray PrescriptionBackPagePdfService::build(const BackSideDocumentInput& input) const {
  const PdfLayoutContext context = PdfLayoutContext::create(input.office, input.logo);
  return writePdfDocument(buildBackSideDocumentation(context, input));
}

}  // namespace tolvane
