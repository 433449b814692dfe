/*
 * Decides the amounts, recipient and German wording of an invoice letter and then lays them out as
 * a PDF. invoiceLayoutInput settles what is owed, who is addressed and which dates are billed; the
 * build functions take those results from InvoiceLayoutInput and choose only labels, order and
 * spacing. writeInvoicePdf runs the second half: invoiceDocumentPlan calls buildInvoiceBody, which
 * stacks the blocks from top to bottom. Money stays in whole cents until it is formatted for
 * print. Texts are kept raw in the input and go through pdfSafeText when a block is built, so a
 * new block that prints input text has to do the same.
 */
#include "documents/invoice/InvoiceDocument.h"

#include "documents/invoice/EpcQrCode.h"
#include "model/DomainRules.h"

#include <QRegularExpression>

#include <algorithm>

namespace tolvane::documents {

namespace {

// A missing value and one of nothing but spaces both come out as the empty string, so callers need
// a single isEmpty test.
QString trimmedText(const std::optional<QString>& value) { return value.value_or(QString()).trimmed(); }

// Leaving out empty parts avoids a stray separator: a street without a house number gives just the
// street, with no space behind it. Parts are not trimmed here, so a part of only spaces would
// count as text; callers trim first.
QString joinNonEmpty(const QStringList& parts, const QString& separator) {
  QStringList kept;
  for (const QString& p : parts)
    if (!p.isEmpty()) kept.append(p);
  return kept.join(separator);
}

PdfTextOptions aligned(PdfTextAlign align) {
  PdfTextOptions o;
  o.align = align;
  return o;
}

// Padding grows with the context's scale. The number and amount cells of the item table go through
// here, while the description cell uses ctx.tableCell.
PdfBlock cellBox(const PdfLayoutContext& ctx, const PdfBlock& child, PdfAlignment alignment) {
  const double s = ctx.scale();
  PdfBoxOptions o;
  o.padding = QMarginsF(9 * s, 5 * s, 9 * s, 5 * s);
  o.alignment = alignment;
  return pdfBox(o, child);
}

// A column with a single child, used for its stretch setting: the child is given the column's full
// width instead of the width of its content. fillMain stays off so that the column does not claim
// the remaining height.
PdfBlock stretched(const PdfBlock& child) {
  return pdfColumn({child}, {.cross = PdfCrossAxis::stretch, .fillMain = false});
}

}  // namespace

// ---- texts

QString accidentInsurerStreetLine(const AccidentInsurer& insurer) {
  return joinNonEmpty({trimmedText(insurer.street), trimmedText(insurer.houseNumber)}, QStringLiteral(" "));
}

QString accidentInsurerPlaceLine(const AccidentInsurer& insurer) {
  return joinNonEmpty({trimmedText(insurer.zip), trimmedText(insurer.city)}, QStringLiteral(" "));
}

// The order of the checks is the precedence: an override beats the insurer, and the insurer beats
// the patient. Each branch returns four entries and keeps empty ones, so an entry's position tells
// what it is. The insurer has no salutation, hence the empty first entry.
QStringList invoiceRecipientBlock(const std::optional<AccidentInsurer>& insurer, const QString& placeLine,
                                  const QString& nameLine, const QString& salutationLine, const QString& streetLine,
                                  const std::optional<RecipientOverride>& recipientOverride) {
  if (recipientOverride)
    return {recipientOverride->salutation, recipientOverride->name, recipientOverride->street,
            recipientOverride->city};
  if (insurer)
    return {QString(), insurer->name.trimmed(), accidentInsurerStreetLine(*insurer),
            accidentInsurerPlaceLine(*insurer)};
  return {salutationLine, nameLine, streetLine, placeLine};
}

// With an insurer the "Versicherte(r)" line is added even when the name is empty; the lines after
// it appear only when they have a value. The order of the calls is the order in print.
QStringList accidentInsuranceDetailLines(const AccidentDetails& d) {
  if (!d.insurer) return {};
  QStringList lines;
  QString insured = QStringLiteral("Versicherte(r): ") + d.nameLine.trimmed();
  if (!d.birthDate.trimmed().isEmpty()) insured += QStringLiteral(", geb. ") + d.birthDate.trimmed();
  lines.append(insured);
  const QString address = joinNonEmpty({d.streetLine.trimmed(), d.placeLine.trimmed()}, QStringLiteral(", "));
  if (!address.isEmpty()) lines.append(QStringLiteral("Anschrift: ") + address);
  // Skips blank values, so a label is not printed with nothing behind it.
  const auto add = [&](const QString& label, const QString& value) {
    if (!value.trimmed().isEmpty()) lines.append(label + value.trimmed());
  };
  add(QStringLiteral("Unfalltag: "), d.accidentDate);
  add(QStringLiteral("Aktenzeichen: "), d.caseNumber);
  add(QStringLiteral("Verordnender Arzt: "), d.doctor);
  // Static, so the pattern is built once. It takes a whole run of line breaks together with the
  // spaces around it, which turns "A", two breaks and "B" into "A; B" with one separator. Trimming
  // the diagnosis first keeps a break at either end from leaving a loose "; ".
  static const QRegularExpression breaks(QStringLiteral("\\s*[\\r\\n]+\\s*"));
  add(QStringLiteral("Befund: "), d.diagnosis.trimmed().replace(breaks, QStringLiteral("; ")));
  add(QString::fromUtf8("IK des Kostenträgers: "), trimmedText(d.insurer->ik));
  return lines;
}

// Only exactly 1 takes the singular; 0 would read "0 Behandlungen".
QString treatmentCountText(qint64 count) {
  return count == 1 ? QStringLiteral("1 Behandlung") : QString::number(count) + QStringLiteral(" Behandlungen");
}

// A missing count, 0 and a negative count all leave the given lines as they are.
QStringList treatmentCountLines(const QStringList& lines, std::optional<qint64> count) {
  if (count && *count >= 1) return {treatmentCountText(*count)};
  return lines;
}

// A blank name counts as no name, so the sentence does not end up with "für" and a gap.
QString invoiceIntroSentence(const std::optional<QString>& forPatientName) {
  const QString name = trimmedText(forPatientName);
  return QStringLiteral("Ich erlaube mir, folgende Leistungen") +
         (name.isEmpty() ? QString() : QString::fromUtf8(" für ") + name) + QStringLiteral(" zu berechnen:");
}

// The empty result is a signal to buildInvoiceIntro, which then writes the basis and the billing
// sentence instead of the boxed paragraph. The dunning text names the practice's own number of
// days, or 30 when none is set.
std::optional<QString> reminderLetterText(InvoiceDocumentType type, const Office& office) {
  if (type == InvoiceDocumentType::paymentReminder)
    return QString::fromUtf8(
        "Wir möchten Sie freundlich daran erinnern, dass die unten aufgeführte Rechnung noch offen ist. Vermutlich "
        "ist sie Ihrer Aufmerksamkeit entgangen – wir bitten Sie, den Betrag in den nächsten Tagen zu begleichen.");
  if (type == InvoiceDocumentType::dunningNotice)
    return QString::fromUtf8(
               "Trotz unserer Zahlungserinnerung ist die unten aufgeführte Rechnung weiterhin offen. Wir bitten Sie, "
               "den ausstehenden Betrag inklusive Mahngebühr innerhalb der nächsten ") +
           QString::number(office.invoiceDunningAfterDays.value_or(30)) + QStringLiteral(" Tage zu begleichen.");
  return std::nullopt;
}

// The cancellation flag is checked before the type, so a cancellation is titled "Stornorechnung"
// whichever document type comes with it. The same title heads the letter and starts the title of
// the PDF plan.
QString invoiceTitle(InvoiceDocumentType type, bool isCancellationInvoice) {
  if (isCancellationInvoice) return QStringLiteral("Stornorechnung");
  switch (type) {
    case InvoiceDocumentType::invoice:
      return QStringLiteral("Rechnung");
    case InvoiceDocumentType::paymentReminder:
      return QStringLiteral("Zahlungserinnerung");
    case InvoiceDocumentType::dunningNotice:
      return QStringLiteral("Mahnung");
    case InvoiceDocumentType::partialPayment:
      return QStringLiteral("Rechnung - Restzahlung");
  }
  // Reached only for a value outside the cases above; it keeps the function returning a title on
  // each path.
  return QStringLiteral("Rechnung");
}

// The weekday counts from 1, the array from 0: 7 reads names[6], "So". Numbers outside 1 to 7 give
// an empty string instead of reading past the array.
QString weekdayAbbreviation(int weekday) {
  static const char* const names[] = {"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"};
  return weekday >= 1 && weekday <= 7 ? QString::fromLatin1(names[weekday - 1]) : QString();
}

QString salutationText(Salutation salutation, const QString& informal, const QString& formal) {
  return salutation == Salutation::formal ? formal : informal;
}

// The text comes back trimmed, the fallback exactly as given. Passing an empty fallback turns a
// missing or blank value into an empty string.
QString nonEmptyOr(const std::optional<QString>& text, const QString& fallback) {
  const QString t = trimmedText(text);
  return t.isEmpty() ? fallback : t;
}

// Items carry no marker for a fee here; it is recognised by its description alone.
// invoiceLayoutInput relies on this to avoid adding the fee a second time.
bool hasDunningFeeItem(const QList<InvoiceItem>& items) {
  return std::any_of(items.begin(), items.end(),
                     [](const InvoiceItem& item) { return isDunningFeeItem(item.description); });
}

// Separators are tried by kind, not by position: a fitting " – " wins over a " - " that stands
// earlier in the text. Only the first occurrence of each kind is looked at. For "KG -
// Krankengymnastik" the separator starts at 2 and is 3 characters long, so the rest begins at 5.
ItemDescriptionParts splitItemDescription(const QString& description) {
  const QString text = description.trimmed();
  for (const QString& separator : {QString::fromUtf8(" – "), QString::fromUtf8(" — "), QStringLiteral(" - ")}) {
    const qsizetype at = text.indexOf(separator);
    // indexOf gives -1 when the separator is absent, which the lower bound catches. The upper
    // bound keeps a dash in the middle of a long sentence from turning half of the sentence into a
    // label.
    if (at < 1 || at > 20) continue;
    const QString label = text.left(at).trimmed();
    const QString rest = text.mid(at + separator.size()).trimmed();
    if (!label.isEmpty() && !rest.isEmpty()) return {label, rest};
  }
  // Without a usable label the whole trimmed description is the rest, so no text is lost.
  return {std::nullopt, text};
}

// ---- the prepared values

InvoiceLayoutInput invoiceLayoutInput(const InvoiceDocumentSource& src) {
  const Office& office = src.office;
  // These pointers look into src and are null when the caller had no such row. They serve only
  // inside this function; whatever the input keeps is copied.
  const Patient* patient = src.patient ? &*src.patient : nullptr;
  const Prescription* prescription = src.prescription ? &*src.prescription : nullptr;
  InvoiceLayoutInput in{.context = PdfLayoutContext::create(office, src.logoBytes)};
  in.documentType = src.documentType;
  // Spaces and letter case in the stored type do not matter, so " Storno " counts too. The flag
  // later drops the payment term, the billing sentence and the payment code.
  in.isCancellationInvoice = src.invoice.type.trimmed().compare(QLatin1String("storno"), Qt::CaseInsensitive) == 0;
  in.cancelledInvoiceNumber = src.cancelledInvoiceNumber;
  in.invoiceNumber = invoiceDisplayNumber(src.invoice);
  in.items = src.items;

  const qint64 total = invoiceTotalCents(src.invoice, src.items);
  const InvoiceDocumentType type = src.documentType;
  // A negative paid sum is treated as nothing paid, so it cannot raise the open amount.
  const qint64 paid = std::max<qint64>(0, src.paidCents);
  // The remainder letter shows the paid amount even when it is 0. A reminder or dunning letter
  // shows it from 1 cent upwards, and a plain invoice leaves it out.
  in.showsPaidAmount = type == InvoiceDocumentType::partialPayment ||
                       ((type == InvoiceDocumentType::paymentReminder || type == InvoiceDocumentType::dunningNotice) &&
                        paid >= 1);
  // A fee already among the items is billed there, never twice.
  if (type == InvoiceDocumentType::dunningNotice && !hasDunningFeeItem(src.items)) {
    // Recorded fees are added up: rows of 500 and 250 give 750 cents. The practice's configured
    // fee is used only when there are no rows at all, so a single row of 0 means no fee. A
    // negative result is raised to 0.
    qint64 fee = 0;
    for (const qint64 cents : src.dunningFeeRowCents) fee += cents;
    if (src.dunningFeeRowCents.isEmpty()) fee = office.dunningFeeCents.value_or(0);
    in.dunningFeeCents = std::max<qint64>(0, fee);
  }
  // Must follow the fee above, which stays 0 on letters other than the dunning letter. With a
  // total of 12000, a fee of 500 and 4000 paid, gross is 12500 and open is 8500. Overpayment gives
  // an open amount of 0, not a negative one, and that in turn suppresses the payment code.
  in.grossCents = total + in.dunningFeeCents;
  in.paidCents = paid;
  in.openCents = std::max<qint64>(0, in.grossCents - paid);

  const std::optional<RecipientOverride> recipientOverride = parseRecipientOverride(src.invoice.recipientOverride);
  // Name, street and place are worked out even when an override or an insurer takes the address
  // field, because the accident lines and the billing sentence still need them.
  const QString name = invoiceRecipientName(patient, prescription, src.invoice);
  const QString street = invoiceRecipientStreetLine(patient, prescription);
  const QString place = invoiceRecipientPlaceLine(patient, prescription);
  in.recipientLines = invoiceRecipientBlock(src.accidentInsurer, place, name, invoiceRecipientSalutation(patient),
                                            street, recipientOverride);
  // With an override the address may no longer show whom the treatment was for, so the name moves
  // into the billing sentence as "für" plus the name. Without an override the sentence stays
  // general.
  if (recipientOverride) in.forPatientName = name;

  // Filled without asking whether this is an accident case: accidentInsuranceDetailLines returns
  // no lines when the insurer is missing, and buildInvoiceBody then leaves the section out.
  AccidentDetails accident;
  accident.insurer = src.accidentInsurer;
  if (prescription) {
    if (prescription->accidentDate) accident.accidentDate = formatGermanDate(*prescription->accidentDate);
    accident.caseNumber = trimmedText(prescription->caseNumber);
    accident.doctor = trimmedText(prescription->doctor);
    accident.diagnosis = trimmedText(prescription->diagnosis);
  }
  if (patient && patient->birthDate) accident.birthDate = formatGermanDate(*patient->birthDate);
  accident.placeLine = place;
  accident.nameLine = name;
  accident.streetLine = street;
  in.accidentDetailLines = accidentInsuranceDetailLines(accident);

  // A count of at least 1 on the invoice replaces the individual dates: the letter shows one chip
  // such as "3 Behandlungen" with no weekday. The empty list passed as fallback is not used, since
  // the count has just been checked.
  if (src.invoice.serviceCount && *src.invoice.serviceCount >= 1) {
    for (const QString& line : treatmentCountLines({}, src.invoice.serviceCount))
      in.treatmentChips.append({line, QString()});
  } else {
    // Dates stored on the invoice win. If they are missing, unreadable or empty, the appointments
    // that count towards the invoice supply the dates instead, in the order the caller gave them.
    QList<DateTime> dates = parseServiceDates(src.invoice.serviceDates).value_or(QList<DateTime>());
    if (dates.isEmpty())
      for (const Appointment& a : src.appointments)
        if (countsTowardsInvoiceLines(a)) dates.append(a.start);
    for (const DateTime& d : dates) {
      // Converted once and used twice, so the date and its weekday are taken from the same local
      // day.
      const DateTime local = d.toLocal();
      in.treatmentChips.append({formatGermanDate(local), weekdayAbbreviation(local.weekday())});
    }
  }

  QStringList prescriptionDates;
  for (const DateTime& d : parseServiceDates(src.invoice.prescriptionDates).value_or(QList<DateTime>()))
    prescriptionDates.append(formatGermanDate(d.toLocal()));
  if (prescriptionDates.isEmpty() && prescription && prescription->date)
    prescriptionDates.append(formatGermanDate(*prescription->date));
  in.basisText = invoiceBasisText(prescriptionDates, prescription ? prescription->doctor : std::nullopt);

  // The rows are printed in the order they are appended here; the sum to pay is not among them, as
  // buildInvoiceBody hands it to the card separately.
  in.infoRows.append({QStringLiteral("Rechnungsdatum"), formatGermanDate(src.invoice.createdAt.toLocal())});
  in.infoRows.append({QStringLiteral("Rechnungsnummer"), in.invoiceNumber});
  // Set for cancellations too, although only other letters show the row.
  // buildInvoicePaymentQrBlock reads this same text, so card and payment sentence cannot name
  // different terms.
  in.paymentTerm = paymentTermText(src.invoice.createdAt, office.paymentReminderAfterDays);
  if (!in.isCancellationInvoice) in.infoRows.append({QStringLiteral("Zahlungsziel"), in.paymentTerm});
  // The card's "Rechnungsbetrag" is the invoice's own total, the fee listed
  // beneath it; the totals column's row of the same name includes the fee.
  if (in.dunningFeeCents > 0 || in.showsPaidAmount)
    in.infoRows.append({QStringLiteral("Rechnungsbetrag"), formatCentsWithEur(total)});
  if (in.dunningFeeCents > 0)
    in.infoRows.append({QString::fromUtf8("Mahngebühr"), formatCentsWithEur(in.dunningFeeCents)});
  if (in.showsPaidAmount) in.infoRows.append({QStringLiteral("Bereits gezahlt"), formatCentsWithEur(paid)});

  in.salutation = resolveSalutation(office.patientSalutation, patient ? patient->salutation : std::nullopt);
  // A code is made only from 1 cent of open amount, and its amount is openCents, the same value
  // printed beside it. The "Ihre Praxis" fallback for the name also appears in
  // buildInvoicePaymentQrBlock; change both together, or the code and the printed recipient
  // differ.
  if (in.openCents >= 1 && !in.isCancellationInvoice) {
    in.paymentQrImage = renderPaymentQrImage(epcQrPayload(nonEmptyOr(office.invoiceBic, QString()),
                                                          nonEmptyOr(office.invoiceIban, QString()),
                                                          nonEmptyOr(office.name, QStringLiteral("Ihre Praxis")),
                                                          in.invoiceNumber, in.openCents));
  }
  in.prescription = src.prescription;
  // The scan alone decides whether the attachment is added; the prescription above only supplies
  // doctor and date for its caption.
  in.prescriptionScanImage = src.prescriptionScanImage;
  return in;
}

// ---- blocks

PdfBlock buildInvoiceIntro(const InvoiceLayoutInput& in) {
  const PdfLayoutContext& ctx = in.context;
  const PdfPalette& p = ctx.palette();
  // Reminder and dunning letters get only this boxed paragraph: the early return leaves out the
  // basis and the billing sentence. A cancellation skips the box even when its document type is
  // one of those two.
  if (const std::optional<QString> reminder = reminderLetterText(in.documentType, ctx.office());
      reminder && !in.isCancellationInvoice) {
    PdfBoxOptions box;
    box.padding = QMarginsF(12, 9, 12, 9);
    box.decoration.fill = p.fill;
    box.decoration.border = PdfBorder::all(0.75, p.line);
    box.decoration.radius = 8;
    return stretched(pdfBox(
        box, pdfText(pdfSafeText(replaceLongDashes(*reminder)), ctx.textStyle({.size = 9.5, .color = p.muted}))));
  }
  // The list stays empty for a cancellation without a basis. buildInvoiceBody does not call this
  // function in that case.
  QList<PdfSpan> spans;
  if (!in.basisText.trimmed().isEmpty()) {
    spans.append({QStringLiteral("Grundlage: "), ctx.textStyle({.size = 9.5, .medium = true})});
    // The trailing space separates the basis from the billing sentence, because the spans run on
    // as one paragraph.
    spans.append({pdfSafeText(in.basisText) + QLatin1Char(' '), ctx.textStyle({.size = 9.5, .color = p.muted})});
  }
  // A cancellation bills nothing: its sentence above says what it does.
  if (!in.isCancellationInvoice)
    spans.append({pdfSafeText(invoiceIntroSentence(in.forPatientName)), ctx.textStyle({.size = 9.5, .color = p.muted})});
  return pdfRichText(spans);
}

PdfBlock buildInvoiceItemDescriptionCell(const PdfLayoutContext& ctx, const QString& description) {
  const PdfPalette& p = ctx.palette();
  // Splits the raw description, since splitItemDescription looks for the long dashes.
  // replaceLongDashes is applied afterwards, and only to the rest.
  const ItemDescriptionParts parts = splitItemDescription(description);
  QList<PdfBlock> children;
  // The label becomes a small filled chip above the text. Without a label the cell holds only the
  // text, with no gap on top.
  if (parts.label) {
    PdfBoxOptions chip;
    chip.padding = QMarginsF(4.5, 1, 4.5, 1);
    chip.decoration.fill = p.fill;
    chip.decoration.radius = 3;
    children << pdfBox(chip, pdfText(pdfSafeText(*parts.label), ctx.textStyle({.size = 7.5, .medium = true,
                                                                                .letterSpacing = 0.3,
                                                                                .color = p.brandText})))
             << pdfGap(0, 2);
  }
  children << pdfText(pdfSafeText(replaceLongDashes(parts.rest)), ctx.textStyle({.size = 10}));
  return ctx.tableCell(pdfColumn(children, {.cross = PdfCrossAxis::start, .fillMain = false}));
}

PdfBlock buildInvoiceItemTable(const InvoiceLayoutInput& in) {
  const PdfLayoutContext& ctx = in.context;
  const PdfPalette& p = ctx.palette();
  PdfTable table;
  // The three number columns take 52 + 75 + 75 = 202 of the width and the description gets what is
  // left. Header and item rows must both supply four cells in this order.
  table.columns = {PdfColumnWidth::flex(), PdfColumnWidth::fixed(52), PdfColumnWidth::fixed(75),
                   PdfColumnWidth::fixed(75)};
  table.headerRows = 1;
  table.cellAlignment = PdfCellAlignment::fill;
  table.rows.append({{ctx.headerCell(QStringLiteral("Leistung")),
                      ctx.headerCell(QStringLiteral("Anzahl"), PdfTextAlign::center),
                      ctx.headerCell(QStringLiteral("Einzelpreis"), PdfTextAlign::right),
                      ctx.headerCell(QStringLiteral("Betrag"), PdfTextAlign::right)},
                     ctx.cardDecoration()});
  // A common shape for issued items and the dunning fee, so the loop below draws both alike.
  struct Line {
    QString description;
    qint64 quantity;
    qint64 unitPrice;
    qint64 total;
  };
  QList<Line> lines;
  for (const InvoiceItem& item : in.items)
    lines.append({item.description, item.quantity, item.unitPriceCents, item.totalCents});
  // The fee is a row of its own with quantity 1, its unit price equal to its total. grossCents
  // already contains it, so it must not be added again when the totals are built.
  if (in.dunningFeeCents > 0)
    lines.append({QString::fromUtf8("Mahngebühr"), 1, in.dunningFeeCents, in.dunningFeeCents});
  const PdfTextStyle quiet = ctx.textStyle({.size = 10, .color = p.muted});
  const PdfTextStyle strong = ctx.textStyle({.size = 10, .medium = true});
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const Line& l = lines[i];
    PdfDecoration rule;
    // A rule is drawn between rows only: with three lines, the first two get a bottom border and
    // the last does not.
    if (i + 1 < lines.size()) rule.border.bottom = PdfBorderSide{0.75, p.line};
    table.rows.append(
        {{buildInvoiceItemDescriptionCell(ctx, l.description),
          cellBox(ctx, pdfText(QString::number(l.quantity), quiet, aligned(PdfTextAlign::center)),
                  PdfAlignment::topCenter()),
          cellBox(ctx, pdfText(l.unitPrice > 0 ? invoiceAmountText(l.unitPrice) : QString(), quiet,
                               aligned(PdfTextAlign::right)),
                  PdfAlignment::topRight()),
          cellBox(ctx, pdfText(invoiceAmountText(l.total), strong, aligned(PdfTextAlign::right)),
                  PdfAlignment::topRight())},
         rule});
  }
  return pdfTable(table);
}

// Label and value are pushed to opposite edges. The side padding of 12 equals that of the coloured
// bar in buildInvoiceTotals, so the texts of both line up.
PdfBlock invoiceTotalsRow(const PdfLayoutContext& ctx, const QString& label, const QString& value) {
  const PdfPalette& p = ctx.palette();
  return pdfPadding(QMarginsF(12, 2, 12, 2),
                    pdfRow({pdfText(label, ctx.textStyle({.size = 9.5, .color = p.muted})),
                            pdfText(value, ctx.textStyle({.size = 9.5, .medium = true}))},
                           {.main = PdfMainAxis::spaceBetween, .cross = PdfCrossAxis::center}));
}

// With a paid amount, two rows lead to the result: 12500 gross and 4000 paid stand above a bar
// with 8500 open. Otherwise the bar is all there is and shows the gross amount. Its label and its
// amount depend on the same flag and have to change together.
PdfBlock buildInvoiceTotals(const InvoiceLayoutInput& in) {
  const PdfLayoutContext& ctx = in.context;
  const PdfPalette& p = ctx.palette();
  QList<PdfBlock> children;
  if (in.showsPaidAmount) {
    // Here "Rechnungsbetrag" is the gross amount with any dunning fee; the
    // summary card's row of that name shows the invoice's total without it,
    // the fee in a row of its own. Both are meant so.
    children << invoiceTotalsRow(ctx, QStringLiteral("Rechnungsbetrag"), formatCentsWithEur(in.grossCents))
             << invoiceTotalsRow(ctx, QStringLiteral("Bereits gezahlt"),
                                 QStringLiteral("- ") + formatCentsWithEur(in.paidCents))
             << pdfGap(0, 4);
  }
  PdfBoxOptions bar;
  bar.padding = QMarginsF(12, 7.5, 12, 7.5);
  bar.decoration.fill = p.brand;
  bar.decoration.radius = 7.5;
  children << pdfBox(
      bar, pdfRow({pdfText(in.showsPaidAmount ? QStringLiteral("Offener Betrag") : QStringLiteral("Gesamtbetrag"),
                           ctx.textStyle({.size = 10, .medium = true, .color = p.onBrand})),
                   pdfText(formatCentsWithEur(in.showsPaidAmount ? in.openCents : in.grossCents),
                           ctx.textStyle({.size = 13, .bold = true, .color = p.onBrand}))},
                  {.main = PdfMainAxis::spaceBetween, .cross = PdfCrossAxis::center}));
  // The block has a fixed width of 225 and is moved to the right by the end alignment of the row
  // around it.
  PdfBoxOptions column;
  column.width = 225;
  return pdfRow({pdfBox(column, pdfColumn(children, {.cross = PdfCrossAxis::stretch, .fillMain = false}))},
                {.main = PdfMainAxis::end, .cross = PdfCrossAxis::start});
}

// Meant to be called only when the input holds a payment image, which buildInvoiceBody checks. The
// value_or below merely puts an empty image in place of a missing one.
PdfBlock buildInvoicePaymentQrBlock(const InvoiceLayoutInput& in) {
  const PdfLayoutContext& ctx = in.context;
  const PdfPalette& p = ctx.palette();
  const Office& office = ctx.office();

  PdfBoxOptions qrBox;
  qrBox.width = 72;
  qrBox.height = 72;
  qrBox.padding = QMarginsF(4.5, 4.5, 4.5, 4.5);
  // The surrounding card is tinted, and a QR code needs a light margin to be readable. White fill
  // and padding provide it, leaving 72 - 2 * 4.5 = 63 for the code. Lossless encoding keeps the
  // edges of its squares sharp.
  qrBox.decoration.fill = Qt::white;
  qrBox.decoration.radius = 6;
  const PdfBlock qr = pdfBox(qrBox, pdfImage(in.paymentQrImage.value_or(QImage()), std::nullopt, std::nullopt,
                                                       PdfAlignment::center(), PdfImageEncoding::lossless));

  QList<PdfLabelValue> pairs{{QString::fromUtf8("Empfänger"), nonEmptyOr(office.name, QStringLiteral("Ihre Praxis"))},
                             {QStringLiteral("Betrag"), formatCentsWithEur(in.openCents)}};
  // Without an IBAN the pair is left out altogether, so there are three or four pairs, and the
  // loop below has to cope with an odd number.
  if (!trimmedText(office.invoiceIban).isEmpty())
    pairs.append({QStringLiteral("IBAN"), trimmedText(office.invoiceIban)});
  pairs.append({QStringLiteral("Verwendung"), in.invoiceNumber});
  // Four columns of cells, each as wide as its widest text; two pairs a row.
  const PdfTextStyle label = ctx.textStyle({.size = 8.5, .color = p.faint});
  const PdfTextStyle value = ctx.textStyle({.size = 8.5, .medium = true});
  QList<QList<PdfBlock>> columns(4);
  // The bound is rounded up to an even number: three pairs give four rounds, the last one adding
  // blank cells. The columns are independent stacks whose rows line up only because each gets the
  // same number of cells with equal font size and bottom padding.
  for (qsizetype i = 0; i < pairs.size() + (pairs.size() % 2); ++i) {
    const bool filled = i < pairs.size();
    // Column of the pair's label, 0 or 2; the value goes into the column to its right.
    const int first = int(i % 2) * 2;
    columns[first].append(pdfPadding(QMarginsF(0, 0, 9, 2.5),
                                     pdfText(filled ? pdfSafeText(pairs[i].label) : QString(), label)));
    columns[first + 1].append(pdfPadding(QMarginsF(0, 0, 19.5, 2.5),
                                         pdfText(filled ? pdfSafeText(pairs[i].value) : QString(), value)));
  }
  QList<PdfBlock> tableColumns;
  for (const QList<PdfBlock>& column : columns)
    tableColumns.append(pdfColumn(column, {.cross = PdfCrossAxis::start, .fillMain = false}));
  const PdfBlock paymentTable = pdfRow(tableColumns, {.cross = PdfCrossAxis::start, .fillMain = false});

  // The term of the card above, not a second one ("zahlbar bis …" beside
  // "Zahlbar sofort" contradicted itself).
  const QString until = QStringLiteral("zahlbar bis ");
  const QString payable = in.paymentTerm.startsWith(until)
                              ? QStringLiteral("Zahlbar ohne Abzug bis %1 auf das unten genannte Konto.")
                                    .arg(in.paymentTerm.mid(until.size()))
                              : QStringLiteral("Zahlbar sofort ohne Abzug auf das unten genannte Konto.");
  // Only the first sentence differs between informal and formal address. The term sentence
  // addresses nobody directly and is shared by both.
  const QString instruction = salutationText(
      in.salutation,
      QString::fromUtf8("Scanne den Code mit deiner Banking-App - Empfänger, IBAN und Betrag sind bereits hinterlegt. ") +
          payable,
      QString::fromUtf8("Scannen Sie den Code mit Ihrer Banking-App - Empfänger, IBAN und Betrag sind bereits "
                        "hinterlegt. ") +
          payable);
  const PdfBlock text =
      pdfColumn({pdfText(QStringLiteral("Bequem per QR-Code bezahlen"), ctx.textStyle({.size = 10.5, .medium = true})),
                 pdfGap(0, 2), pdfText(instruction, ctx.textStyle({.size = 8.5, .color = p.muted})), pdfGap(0, 7),
                 paymentTable},
                {.cross = PdfCrossAxis::start, .fillMain = false});
  PdfBoxOptions outer;
  outer.padding = QMarginsF(12, 9, 12, 9);
  outer.decoration.fill = p.fill;
  outer.decoration.border = PdfBorder::all(0.75, p.line);
  outer.decoration.radius = 9;
  // The code and the gap keep their size, and the expanded text takes the remaining width of the
  // card.
  return stretched(pdfBox(outer, pdfRow({qr, pdfGap(15, 0), pdfExpanded(text)}, {.cross = PdfCrossAxis::center})));
}

PdfBlock buildInvoiceVatNote(const PdfLayoutContext& ctx) {
  return pdfText(QString::fromUtf8("Die Umsatzsteuer ist befreit nach § 4 Nr. 14 Buchst. a UStG."),
                 ctx.textStyle({.size = 8, .color = ctx.palette().faint}));
}

PdfBlock buildPrescriptionAttachmentCaption(const PdfLayoutContext& ctx,
                                            const std::optional<Prescription>& prescription) {
  const PdfPalette& p = ctx.palette();
  // No width is set: the stretched column inside the little sheet gives the bar its length. The
  // same bar is used twice to suggest lines of writing.
  PdfBoxOptions bar;
  bar.height = 0.75;
  bar.decoration.fill = p.faint;
  PdfBoxOptions sheet;
  sheet.width = 10.5;
  sheet.height = 12.75;
  sheet.padding = QMarginsF(1.5, 3, 1.5, 0);
  sheet.decoration.border = PdfBorder::all(0.9, p.faint);
  sheet.decoration.radius = 1.5;
  const PdfBlock symbol =
      pdfBox(sheet, pdfColumn({pdfBox(bar), pdfGap(0, 3), pdfBox(bar)}, {.cross = PdfCrossAxis::stretch,
                                                                          .fillMain = false}));
  // The caption grows with what is known, up to "Anlage: Verordnung von <doctor> vom <date>".
  // Either part can be missing without affecting the other.
  QString text = QStringLiteral("Anlage: Verordnung");
  if (prescription) {
    const QString doctor = trimmedText(prescription->doctor);
    if (!doctor.isEmpty()) text += QStringLiteral(" von ") + doctor;
    if (prescription->date) text += QStringLiteral(" vom ") + formatGermanDate(*prescription->date);
  }
  return pdfRow({symbol, pdfGap(6, 0),
                 pdfFlexible(pdfText(pdfSafeText(replaceLongDashes(text)),
                                     ctx.textStyle({.size = 8.5, .color = p.muted})))},
                {.cross = PdfCrossAxis::center});
}

// The frame's height is fixed at 640, whatever the size of the scan. Label, gap and frame share
// one page, so a taller frame has to leave room for them.
PdfBlock buildPrescriptionAttachmentPage(const PdfLayoutContext& ctx, const QImage& scan) {
  PdfBoxOptions frame;
  frame.height = 640;
  frame.padding = QMarginsF(6, 6, 6, 6);
  frame.decoration.border = PdfBorder::all(0.8, ctx.palette().border);
  frame.decoration.radius = 9;
  return pdfColumn({ctx.smallLabel(QStringLiteral("Anlage: Verordnung")), pdfGap(0, 8),
                    stretched(pdfBox(frame, pdfImage(scan, std::nullopt, std::nullopt)))},
                   {.cross = PdfCrossAxis::start, .fillMain = false});
}

QList<PdfBlock> buildInvoiceBody(const InvoiceLayoutInput& in) {
  const PdfLayoutContext& ctx = in.context;
  const PdfPalette& p = ctx.palette();
  QList<PdfBlock> body;
  body << ctx.letterhead();

  // A cancellation asks for no payment, so its card says just "Betrag". For the other letters the
  // label follows showsPaidAmount, as the amount below does.
  const QString totalLabel = in.isCancellationInvoice ? QStringLiteral("Betrag")
                             : in.showsPaidAmount     ? QStringLiteral("Offener Betrag")
                                                      : QStringLiteral("Zu zahlen");
  QList<PdfLabelValue> rows;
  // Rows and recipient lines are copied because the input is const and holds the raw texts; the
  // copies are what gets printed. Empty recipient lines are passed on too, so the address keeps
  // its four positions.
  for (const PdfLabelValue& row : in.infoRows) rows.append({pdfSafeText(row.label), pdfSafeText(row.value)});
  QStringList recipient;
  for (const QString& line : in.recipientLines) recipient.append(pdfSafeText(line));
  body << ctx.addressWindow(
      recipient, ctx.dataTable(rows, PdfLabelValue{totalLabel, formatCentsWithEur(in.showsPaidAmount ? in.openCents
                                                                                                     : in.grossCents)}));
  body << pdfGap(0, 14.17);
  body << ctx.sectionTitle(invoiceTitle(in.documentType, in.isCancellationInvoice),
                           QStringLiteral("Nr. ") + pdfSafeText(in.invoiceNumber));
  if (in.isCancellationInvoice) {
    // A missing or blank number switches to a sentence that speaks of the original invoice without
    // naming it.
    const QString number = trimmedText(in.cancelledInvoiceNumber);
    const QString sentence =
        number.isEmpty() ? QString::fromUtf8("Diese Stornorechnung hebt die ursprüngliche Rechnung auf.")
                         : QStringLiteral("Diese Stornorechnung hebt die Rechnung Nr. ") + pdfSafeText(number) +
                               QStringLiteral(" auf.");
    body << pdfGap(0, 6) << pdfText(sentence, ctx.textStyle({.size = 9.5, .color = p.muted}));
  }
  // A cancellation without dates of the cancelled invoice has no
  // treatment block: there is nothing it could have billed.
  if (!in.isCancellationInvoice || !in.treatmentChips.isEmpty()) {
    body << pdfGap(0, 7.5) << ctx.smallLabel(QStringLiteral("Behandlungstermine")) << pdfGap(0, 6);
    // Letters that are no cancellation keep the heading and say outright that there are no
    // billable dates.
    if (in.treatmentChips.isEmpty()) {
      body << pdfText(QStringLiteral("Keine abrechenbaren Termine vorhanden."),
                      ctx.textStyle({.size = 9.5, .color = p.faint}));
    } else {
      QList<PdfBlock> chips;
      for (const InvoiceTreatmentChip& chip : in.treatmentChips)
        chips.append(ctx.infoBox(pdfSafeText(chip.text), pdfSafeText(chip.title)));
      body << pdfWrap(chips, 4.5, 4.5);
    }
  }
  body << pdfGap(0, 7.5);
  // Repeats the condition under which buildInvoiceIntro draws its box, since the box needs a gap
  // of 8 below it and plain text 6. A new letter type with a text in reminderLetterText must be
  // added here as well.
  const bool reminderBox = !in.isCancellationInvoice && (in.documentType == InvoiceDocumentType::paymentReminder ||
                                                          in.documentType == InvoiceDocumentType::dunningNotice);
  // Skipped only for a cancellation without a basis, where the intro would be an empty paragraph
  // followed by a gap.
  if (!in.isCancellationInvoice || !in.basisText.trimmed().isEmpty())
    body << buildInvoiceIntro(in) << pdfGap(0, reminderBox ? 8 : 6);
  if (!in.accidentDetailLines.isEmpty()) {
    PdfTextStyle detail = ctx.textStyle({.size = 9.5, .color = p.muted});
    detail.lineSpacing = 2 * ctx.scale();
    for (const QString& line : in.accidentDetailLines) body << pdfText(pdfSafeText(line), detail);
    body << pdfGap(0, 6);
  }
  body << buildInvoiceItemTable(in) << pdfGap(0, 6);
  body << buildInvoiceTotals(in) << pdfGap(0, 6);
  body << buildInvoiceVatNote(ctx);
  // Kept together so that a page break cannot separate the code from its payment details.
  if (in.paymentQrImage) body << pdfGap(0, 9) << pdfKeepTogether(buildInvoicePaymentQrBlock(in));
  // The caption comes before the page break and so ends the letter itself; the scan follows on the
  // new page.
  if (in.prescriptionScanImage) {
    body << pdfGap(0, 7.5) << buildPrescriptionAttachmentCaption(ctx, in.prescription) << pdfPageBreak()
         << buildPrescriptionAttachmentPage(ctx, *in.prescriptionScanImage);
  }
  return body;
}

PdfDocumentPlan invoiceDocumentPlan(const InvoiceLayoutInput& in) {
  PdfPageRun run;
  run.theme = in.context.pageTheme();
  run.body = buildInvoiceBody(in);
  const PdfFontSet fonts = in.context.fonts();
  const Office office = in.context.office();
  const double scale = in.context.scale();
  // The footer function is stored in the plan and called after this function has returned, so it
  // captures copies. Capturing by reference would leave it with dangling locals. Page number and
  // page count arrive as arguments because they are not known yet at this point.
  run.footer = [fonts, office, scale](int page, int count) {
    return buildPdfFooter(fonts.regular, fonts.medium, office, page, count,
                          {.scale = scale, .invoiceDetails = true});
  };
  // The plan's title joins the letter's title and the number, as in "Mahnung 1042".
  return {invoiceTitle(in.documentType, in.isCancellationInvoice) + QStringLiteral(" ") + in.invoiceNumber, {run}};
}

QByteArray writeInvoicePdf(const InvoiceLayoutInput& input) { return writePdfDocument(invoiceDocumentPlan(input)); }

}  // namespace tolvane::documents
