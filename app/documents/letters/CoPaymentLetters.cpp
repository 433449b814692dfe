/*
 * Lays out a co-payment letter as a document plan and writes it as PDF bytes. The plan builder
 * creates one layout context, derives the card beside the address and the letter's body from it,
 * and then repeats both in a page run for each copy. The letter kind steers this through separate
 * switches for card rows, total label, body and document title, so a new kind needs a branch in
 * each of them. Layout and writing are separate steps: the plan can be built and inspected without
 * producing a PDF.
 */
#include "documents/letters/CoPaymentLetters.h"

#include "model/DocumentTexts.h"

namespace tolvane::documents {

namespace {

// A missing value and one of only blanks both become the empty string, so callers decide with a
// single isEmpty() whether a row or name is shown.
QString letterTrimmedText(const std::optional<QString>& value) { return value.value_or(QString()).trimmed(); }

// Rows of the card next to the address, in print order. The amount is not among them: the plan
// builder passes it to the data table separately, as the total under totalLabel().
QList<PdfLabelValue> cardRows(const LetterContext& l, GkvCoPaymentPdfKind kind) {
  QList<PdfLabelValue> rows;
  // Appends to `rows` by reference, so the place of the call in a branch decides where the row
  // stands. Without a prescription date it adds nothing.
  const auto prescriptionRow = [&] {
    if (l.prescriptionDate) rows.append({QStringLiteral("Verordnung vom"), formatGermanDate(*l.prescriptionDate)});
  };
  switch (kind) {
    case GkvCoPaymentPdfKind::receipt: {
      // This row stays even when there is no receipt number, with an empty value; the practice's
      // IK further down is dropped when blank.
      rows.append({QStringLiteral("Quittungsnummer"), l.receiptNumber.value_or(QString())});
      rows.append({QStringLiteral("Zahlung erhalten am"), formatGermanDate(l.date)});
      prescriptionRow();
      const QString ik = letterTrimmedText(l.office.ik);
      if (!ik.isEmpty()) rows.append({QStringLiteral("IK der Praxis"), ik});
      break;
    }
    case GkvCoPaymentPdfKind::reminder:
      rows.append({QStringLiteral("Datum"), formatGermanDate(l.date)});
      prescriptionRow();
      if (l.dueDate) rows.append({QStringLiteral("Zahlbar bis"), formatGermanDate(*l.dueDate)});
      break;
    case GkvCoPaymentPdfKind::failedCollection:
      rows.append({QStringLiteral("Erstellt am"), formatGermanDate(l.date)});
      prescriptionRow();
      break;
  }
  return rows;
}

// Label of the card's total line. The switch has no default, so compilers that check enum switches
// can report a kind without a branch; the return after it serves only values outside the
// enumerators.
QString totalLabel(GkvCoPaymentPdfKind kind) {
  switch (kind) {
    case GkvCoPaymentPdfKind::receipt:
      return QStringLiteral("Betrag");
    case GkvCoPaymentPdfKind::reminder:
      return QStringLiteral("Offener Betrag");
    case GkvCoPaymentPdfKind::failedCollection:
      return QStringLiteral("Offene Zuzahlung");
  }
  return QStringLiteral("Betrag");
}

// Collects a letter's blocks from top to bottom in the order of the calls. Each adding method
// returns the object itself, so a letter reads as one chain, which can be interrupted for a
// condition and then continued.
class LetterBody {
 public:
  explicit LetterBody(const PdfLayoutContext& ctx) : ctx_(ctx) {}

  // The title is cleaned inside letterTitleText(), while the subtitle is drawn as given, so a
  // subtitle with free text would have to go through pdfSafeText first.
  LetterBody& title(const QString& title, const QString& subtitle) {
    blocks_ << letterTitleText(ctx_, title, 24) << pdfGap(0, 2)
            << pdfText(subtitle, ctx_.textStyle({.size = 10, .color = ctx_.palette().faint})) << pdfGap(0, 14);
    return *this;
  }
  // The letter's own wording, drawn as written; free texts (names, notes)
  // come through pdfSafeText before they are put into it.
  LetterBody& text(const QString& text, double size = 10, std::optional<QColor> color = std::nullopt) {
    blocks_ << pdfText(text, ctx_.textStyle({.size = size, .color = color}));
    return *this;
  }
  LetterBody& label(const QString& text) {
    blocks_ << ctx_.smallLabel(text);
    return *this;
  }
  LetterBody& gap(double height) {
    blocks_ << pdfGap(0, height);
    return *this;
  }
  LetterBody& block(const PdfBlock& block) {
    blocks_ << block;
    return *this;
  }
  QList<PdfBlock> blocks() const { return blocks_; }

 private:
  // Held by reference: the context must outlive this object. letterBody() meets this by using the
  // builder only within its own call.
  const PdfLayoutContext& ctx_;
  QList<PdfBlock> blocks_;
};

PdfBlock paddedCell(const PdfBlock& child) {
  PdfBoxOptions o;
  o.padding = QMarginsF(9, 5, 9, 5);
  o.alignment = PdfAlignment::centerLeft();
  return pdfBox(o, child);
}

// Facts for the insurer on the failed-collection form. Insurer, prescription date and IK are left
// out when missing; patient, amount and creation date are printed in any case. The rows are
// gathered first, so that one loop below styles them all alike.
PdfBlock detailsTable(const PdfLayoutContext& ctx, const LetterContext& l) {
  QList<PdfLabelValue> rows{{QStringLiteral("Versicherter"), l.patientName}};
  const QString insurer = letterTrimmedText(l.insurerName);
  if (!insurer.isEmpty()) rows.append({QStringLiteral("Krankenkasse"), insurer});
  if (l.prescriptionDate) rows.append({QStringLiteral("Verordnung vom"), formatGermanDate(*l.prescriptionDate)});
  rows.append({QStringLiteral("Offene Zuzahlung"), formatCentsWithEur(l.amountCents)});
  const QString ik = letterTrimmedText(l.office.ik);
  if (!ik.isEmpty()) rows.append({QStringLiteral("IK des Leistungserbringers"), ik});
  rows.append({QStringLiteral("Erstellt am"), formatGermanDate(l.date)});
  PdfTable table;
  table.columns = {PdfColumnWidth::flex(1.4), PdfColumnWidth::flex(2.6)};
  table.border = ctx.tableBorder();
  table.cellAlignment = PdfCellAlignment::fill;
  // Values are cleaned here in one place, since names and insurer are free text; the rows above
  // can therefore hold them raw. The labels are fixed wording and need no cleaning.
  for (const PdfLabelValue& row : rows) {
    table.rows.append(
        {{paddedCell(pdfText(row.label, ctx.textStyle({.size = 10, .color = ctx.palette().muted}))),
          paddedCell(pdfText(pdfSafeText(row.value), ctx.textStyle({.size = 10, .medium = true})))},
         {}});
  }
  return pdfTable(table);
}

// One row per documented attempt, in the order of the list. The printed number is the position in
// that list, not a stored value, so the caller's order decides which attempt is "1.".
PdfBlock attemptsTable(const PdfLayoutContext& ctx, const QList<CoPaymentCollectionAttempt>& attempts) {
  PdfTable table;
  table.columns = {PdfColumnWidth::fixed(60), PdfColumnWidth::fixed(90), PdfColumnWidth::flex()};
  table.border = ctx.tableBorder();
  // Counts rows from the top of the table, so the heading row has to be appended before the
  // attempts.
  table.headerRows = 1;
  table.cellAlignment = PdfCellAlignment::fill;
  table.rows.append({{ctx.headerCell(QStringLiteral("Versuch")), ctx.headerCell(QStringLiteral("Datum")),
                      ctx.headerCell(QStringLiteral("Vermerk"))},
                     ctx.cardDecoration()});
  for (qsizetype i = 0; i < attempts.size(); ++i) {
    const CoPaymentCollectionAttempt& a = attempts[i];
    // Trimming only decides whether there is a note at all; a note with content is passed on
    // untrimmed. A blank one shows a dash instead of an empty cell.
    const QString note = a.note.trimmed().isEmpty() ? QString::fromUtf8("—") : pdfSafeText(a.note);
    // An attempt without a date keeps its row and number, with an empty date cell.
    table.rows.append(
        {{paddedCell(pdfText(QString::number(i + 1) + QLatin1Char('.'),
                             ctx.textStyle({.size = 10, .color = ctx.palette().muted}))),
          paddedCell(pdfText(a.date ? formatGermanDate(*a.date) : QString(), ctx.textStyle())),
          paddedCell(pdfText(note, ctx.textStyle()))},
         {}});
  }
  return pdfTable(table);
}

// Everything below the address and card. The receipt and the reminder speak of the prescription
// "named above", meaning the card, so the body has to follow it on the page.
QList<PdfBlock> letterBody(const PdfLayoutContext& ctx, const LetterContext& l, GkvCoPaymentPdfKind kind) {
  const PdfPalette& p = ctx.palette();
  LetterBody body(ctx);
  switch (kind) {
    case GkvCoPaymentPdfKind::receipt:
      body.title(QStringLiteral("Quittung"), QString::fromUtf8("über die gesetzliche Zuzahlung"))
          .text(pdfSafeText(l.patientName) +
                QString::fromUtf8(" hat die gesetzliche Zuzahlung nach § 32 Abs. 2 in Verbindung mit § 61 SGB V (10 % "
                                  "der Heilmittelkosten zuzüglich der Verordnungsgebühr) für die oben genannte "
                                  "Verordnung geleistet."))
          .gap(12)
          .label(QStringLiteral("Hinweis"))
          .gap(4)
          .text(QString::fromUtf8("Wurde zu viel Zuzahlung entrichtet (z. B. bei vorzeitigem Behandlungsende), besteht "
                                  "ein Erstattungsanspruch gegenüber der Praxis (§ 8 Abs. 4 des Vertrags nach § 125 SGB "
                                  "V). Diese Quittung dient zugleich als Nachweis gegenüber der Krankenkasse für die "
                                  "Belastungsgrenze nach § 62 SGB V."),
                9.5, p.muted);
      break;
    // The braces give `name` its own scope; without them the jump to the next case would cross its
    // initialization and not compile.
    case GkvCoPaymentPdfKind::reminder: {
      const QString name = letterTrimmedText(l.office.name);
      // Both payment sentences state 14 days as fixed wording. Nothing here computes the deadline
      // or compares it with the letter's date, so a caller that sets `dueDate` has to choose it to
      // match.
      body.title(QStringLiteral("Zahlungsaufforderung"), QStringLiteral("zur gesetzlichen Zuzahlung"))
          .text(pdfSafeText(l.greeting))
          .gap(10)
          .text(QString::fromUtf8("für die oben genannte Heilmittelverordnung ist die gesetzliche Zuzahlung (10 % der "
                                  "Heilmittelkosten zuzüglich der Verordnungsgebühr) in Höhe von ") +
                formatCentsWithEur(l.amountCents) +
                QString::fromUtf8(" noch offen. Sie war am Tag der ersten Behandlung fällig (§ 8 des Vertrags nach "
                                  "§ 125 SGB V)."))
          .gap(10)
          .text(l.dueDate ? QStringLiteral("Wir bitten um Zahlung bis zum ") + formatGermanDate(*l.dueDate) +
                                QStringLiteral(" (14 Kalendertage).")
                          : QStringLiteral("Wir bitten um Zahlung innerhalb von 14 Kalendertagen."))
          .gap(10)
          .text(QString::fromUtf8("Geht die Zahlung nicht fristgerecht ein, sind wir gesetzlich verpflichtet, den "
                                  "Vorgang an die Krankenkasse abzugeben — sie zieht die Zuzahlung dann selbst ein (§ "
                                  "43c Abs. 1 SGB V). Weitere Kosten entstehen durch dieses Schreiben nicht."))
          .gap(16)
          .text(QString::fromUtf8("Mit freundlichen Grüßen"))
          .text(name.isEmpty() ? QStringLiteral("Ihre Praxis") : pdfSafeText(name));
      break;
    }
    case GkvCoPaymentPdfKind::failedCollection:
      body.title(QStringLiteral("Erfolgloser Einzug der Zuzahlung"),
                 QString::fromUtf8("gemäß § 43c Abs. 1 SGB V · Leistungsbereich Heilmittel"))
          .label(QStringLiteral("Angaben"))
          .gap(4)
          .block(detailsTable(ctx, l))
          .gap(16)
          .label(QStringLiteral("Einzugsversuche"))
          .gap(4);
      // The chain stops here because the next block depends on the data: an empty list gets a
      // sentence instead of a table with nothing but its heading row.
      if (l.collectionAttempts.isEmpty())
        body.text(QStringLiteral("Keine Einzugsversuche dokumentiert."));
      else
        body.block(attemptsTable(ctx, l.collectionAttempts));
      body.gap(16).text(QString::fromUtf8(
          "Die Zuzahlung wurde trotz gesonderter schriftlicher Zahlungsaufforderung mit 14-tägiger Zahlungsfrist nicht "
          "entrichtet. Die Abrechnung erfolgt brutto mit Zuzahlungskennzeichen 2; der Einzug der Zuzahlung obliegt der "
          "Krankenkasse (§ 43c Abs. 1 Satz 2 SGB V)."));
      break;
  }
  return body.blocks();
}

// Title of the PDF document as a whole. The heading on the page is set separately in letterBody(),
// so a change of wording has to be made in both.
QString documentTitle(GkvCoPaymentPdfKind kind) {
  switch (kind) {
    case GkvCoPaymentPdfKind::receipt:
      return QStringLiteral("Quittung");
    case GkvCoPaymentPdfKind::reminder:
      return QStringLiteral("Zahlungsaufforderung");
    case GkvCoPaymentPdfKind::failedCollection:
      return QStringLiteral("Erfolgloser Einzug der Zuzahlung");
  }
  return {};
}

}  // namespace

// Cleans the text itself, so callers pass it raw. Only font and line spacing depart from the
// context's usual text style.
PdfBlock letterTitleText(const PdfLayoutContext& context, const QString& text, double size) {
  PdfTextStyle style = context.textStyle({.size = size});
  style.font = context.fonts().display;
  style.lineSpacing = 2;
  return pdfText(pdfSafeText(text), style);
}

QList<std::optional<QString>> duplicateReceiptCopyLabels() {
  return {QString::fromUtf8("Exemplar für den Patienten"), QString::fromUtf8("Exemplar für die Praxis")};
}

// An unset preference counts as off. The single copy is a list holding one empty label, not an
// empty list.
QList<std::optional<QString>> receiptCopyLabels(const Office& office) {
  if (office.coPaymentReceiptDuplicate.value_or(false)) return duplicateReceiptCopyLabels();
  return {std::nullopt};
}

PdfDocumentPlan buildCoPaymentRequestPdf(const LetterContext& letter, GkvCoPaymentPdfKind kind,
                                         const QList<std::optional<QString>>& copyLabels) {
  const PdfLayoutContext ctx = PdfLayoutContext::create(letter.office, letter.logoBytes);
  const PdfBlock card = ctx.dataTable(cardRows(letter, kind),
                                      PdfLabelValue{totalLabel(kind), formatCentsWithEur(letter.amountCents)});
  const QStringList recipient{pdfSafeText(letter.patientName), pdfSafeText(letter.streetLine),
                              pdfSafeText(letter.cityLine)};
  // Built once and appended to each copy, so the copies differ only in their label box.
  const QList<PdfBlock> body = letterBody(ctx, letter, kind);
  // The footer function is stored in the plan and runs after this function has returned and `ctx`
  // is gone. It therefore captures copies of fonts, office and colour, not references.
  const PdfFontSet fonts = ctx.fonts();
  const Office office = letter.office;
  // Only the payment request asks the footer for the invoice details.
  const bool invoiceDetails = kind == GkvCoPaymentPdfKind::reminder;
  const QColor ink = ctx.palette().ink;
  PdfDocumentPlan plan;
  plan.title = documentTitle(kind);
  // An empty list is treated like one unlabelled copy, so the plan has at least one run.
  const QList<std::optional<QString>> copies = copyLabels.isEmpty() ? QList<std::optional<QString>>{std::nullopt}
                                                                     : copyLabels;
  for (const std::optional<QString>& label : copies) {
    PdfPageRun run;
    run.theme = ctx.pageTheme();
    run.body << ctx.letterhead() << ctx.addressWindow(recipient, card) << pdfGap(0, 14.17);
    if (label) run.body << ctx.infoBox(pdfSafeText(*label)) << pdfGap(0, 8.5);
    run.body << body;
    run.footer = [fonts, office, invoiceDetails, ink](int page, int count) {
      return buildPdfFooter(fonts.regular, fonts.medium, office, page, count,
                            {.color = ink, .scale = 1, .invoiceDetails = invoiceDetails});
    };
    plan.runs.append(run);
  }
  return plan;
}

QByteArray writeCoPaymentLetterPdf(const LetterContext& letter, GkvCoPaymentPdfKind kind,
                                   const QList<std::optional<QString>>& copyLabels) {
  return writePdfDocument(buildCoPaymentRequestPdf(letter, kind, copyLabels));
}

}  // namespace tolvane::documents
