/*
 * Builds the papers that travel with the original prescriptions of one billing run, or of several
 * runs in one envelope, and writes them as one PDF. fromRun reads the invoices out of a run's
 * EDIFACT text; collective joins such papers and keeps them as parts. pagePlan then fixes the page
 * order, and buildPdf turns each plan entry into a page run through the matching builder in the
 * unnamed namespace. These builders share Styles for their look and sum amounts in whole cents.
 * collectiveGroupsOf finds the runs that can share an envelope before any paper exists.
 */
#include "billing/gkv/screens/GkvShipmentPapers.h"

#include "billing/gkv/GkvBillingCsv.h"
#include "billing/gkv/GkvDeductions.h"
#include "documents/PdfEngine.h"
#include "documents/PdfLayoutContext.h"
#include "model/DocumentTexts.h"

#include <QPainter>
#include <QSet>

#include <cstdlib>

namespace tolvane {

using namespace documents;

namespace {

const QColor kMarkerRed(0xC6, 0x28, 0x28);
const QColor kMarkerFill(0xFD, 0xEC, 0xEA);
const QColor kGreyText(0x6B, 0x7B, 0x78);

// The day is taken in local time, since the same instant can fall on different days in two zones;
// a missing date leaves the cell empty.
QString dayText(const std::optional<DateTime>& d) { return d ? formatGermanDate(d->toLocal()) : QString(); }

// Joins only the name parts that are there, so a case with just a last name prints no stray comma.
QString patientOf(const Gkv302StoredCase& c) {
  QStringList parts;
  for (const QString& p : {c.lastName.trimmed(), c.firstName.trimmed()})
    if (!p.isEmpty()) parts << p;
  return parts.join(QStringLiteral(", "));
}

// Every sheet that prints an invoice's totals sums its cases here and in coPaymentOf, so the
// overview, the paper invoice and the packing list show the same figures.
qint64 grossOf(const Gkv302StoredInvoice& i) {
  qint64 sum = 0;
  for (const Gkv302StoredCase& c : i.cases) sum += c.grossCents;
  return sum;
}
qint64 coPaymentOf(const Gkv302StoredInvoice& i) {
  qint64 sum = 0;
  for (const Gkv302StoredCase& c : i.cases) sum += c.coPaymentCents;
  return sum;
}

QStringList nonBlank(const QStringList& lines) {
  QStringList out;
  for (const QString& l : lines)
    if (!l.trimmed().isEmpty()) out << l.trimmed();
  return out;
}

// With no zip the blank in front of the city is trimmed away, and with neither part the line is
// empty and dropped by nonBlank. An address of blanks thus gives an empty list, which the cover
// letter checks for.
QStringList addressLinesOf(const GkvPaperAddress& a) {
  return nonBlank({a.name, a.street, (a.zip.trimmed() + QLatin1Char(' ') + a.city.trimmed()).trimmed()});
}

// The builder's styles over the layout context.
struct Styles {
  // Held by reference: a Styles must not outlive the layout context it was made from. Each page
  // builder creates its own as a local.
  const PdfLayoutContext& c;

  PdfTextStyle body(double size = 10, bool bold = false, std::optional<QColor> color = std::nullopt) const {
    return c.textStyle({.size = size, .bold = bold, .color = color});
  }
  PdfBlock text(const QString& t, double size = 10, bool bold = false, std::optional<QColor> color = std::nullopt) const {
    return pdfText(t, body(size, bold, color));
  }
  PdfBlock grey(const QString& t, double size = 9) const { return text(t, size, false, kGreyText); }
  PdfBlock heading(const QString& t, double size = 24) const {
    PdfTextStyle s;
    s.font = c.fonts().display;
    s.size = size;
    s.color = c.palette().ink;
    return pdfText(t, s);
  }
  PdfBlock testMarker() const {
    PdfBoxOptions box;
    box.padding = QMarginsF(10, 7, 10, 7);
    box.decoration.fill = kMarkerFill;
    box.decoration.border = PdfBorder::all(1, kMarkerRed);
    box.decoration.radius = 8;
    return pdfBox(box, text(QString::fromUtf8("Testdatei — diese Unterlagen nicht an die Kasse schicken."), 10, true,
                            kMarkerRed));
  }
  // Brings its own gap of 8 below, so the callers can stack boxes without spacing between them.
  PdfBlock fieldBox(const QString& label, const QString& value, bool large = false) const {
    PdfBoxOptions box;
    box.padding = QMarginsF(12, 7, 12, 9);
    box.decoration.border = PdfBorder::all(0.8, c.palette().border);
    box.decoration.radius = 8;
    // An empty value becomes a blank, so the box keeps a text line under its label.
    const QString shown = value.isEmpty() ? QStringLiteral(" ") : value;
    return pdfColumn({pdfBox(box, pdfColumn({c.smallLabel(label), pdfGap(0, 3), text(shown, large ? 16 : 12, true)},
                                            {.cross = PdfCrossAxis::stretch, .fillMain = false})),
                      pdfGap(0, 8)},
                     {.cross = PdfCrossAxis::stretch, .fillMain = false});
  }
  // Title, width and cells of a column belong together by position, so each row needs as many
  // cells as there are titles. The set right holds the 0-based columns that are aligned right: {3}
  // in the cover letter is the fourth one, the receipt count.
  PdfBlock table(const QStringList& titles, const QList<double>& flex, const QSet<int>& right,
                 const QList<QList<PdfBlock>>& rows, double size) const {
    PdfTable t;
    // Widths are shares, not lengths: 1.3, 1.2, 2.5 and 0.8 add up to 5.8, so the third column
    // gets 2.5 / 5.8, about 43 percent of the table.
    for (const double f : flex) t.columns << PdfColumnWidth::flex(f);
    t.headerRows = 1;
    const PdfBorderSide rule{0.6, c.palette().line};
    t.border.bottom = rule;
    t.border.horizontalInside = rule;
    t.cellAlignment = PdfCellAlignment::fill;
    PdfTableRow header;
    for (int i = 0; i < titles.size(); ++i) {
      PdfTextStyle s = body(7, true, c.palette().muted);
      s.letterSpacing = 0.4;
      PdfBoxOptions box;
      box.padding = QMarginsF(5, 5, 5, 5);
      box.alignment = right.contains(i) ? PdfAlignment::centerRight() : PdfAlignment::centerLeft();
      header.cells << pdfBox(box, pdfText(titles[i].toUpper(), s));
    }
    t.rows << header;
    for (const QList<PdfBlock>& cells : rows) {
      PdfTableRow row;
      for (int i = 0; i < cells.size(); ++i) {
        PdfBoxOptions box;
        box.padding = QMarginsF(5, 4, 5, 4);
        box.alignment = right.contains(i) ? PdfAlignment::centerRight() : PdfAlignment::centerLeft();
        row.cells << pdfBox(box, cells[i]);
      }
      t.rows << row;
    }
    Q_UNUSED(size);
    return pdfTable(t);
  }
  QList<PdfBlock> cells(const QStringList& texts, double size) const {
    QList<PdfBlock> out;
    for (const QString& t : texts) out << text(t, size);
    return out;
  }
  PdfBlock amountRow(const QString& label, qint64 cents, bool bold = false) const {
    return pdfPadding(QMarginsF(0, 2, 0, 2),
                      pdfRow({text(label, 10, bold), text(formatEurPlain(cents), 10, bold)}, {.main = PdfMainAxis::spaceBetween}));
  }
  PdfBlock rule(const QColor& color) const {
    // The colour is copied into the painter, which may run after this call has returned.
    return pdfPainter(std::nullopt, 0.6, [color](QPainter& p, const QSizeF& size) {
      p.fillRect(QRectF(0, 0, size.width(), 0.6), color);
    });
  }
};

// Gives an empty list for papers that are not a test, so the page builders can append the result
// without a branch of their own.
QList<PdfBlock> withMarker(const Styles& s, bool test, double gap) {
  if (!test) return {};
  return {s.testMarker(), pdfGap(0, gap)};
}

PdfPageTheme plainTheme(const PdfLayoutContext& c) {
  PdfPageTheme theme = c.pageTheme(pdfpage::a4, false);
  // Clears the background the context would put behind the page and keeps the rest of its theme;
  // every sheet but the cover letter is laid out on this.
  theme.background = {};
  return theme;
}

PdfPageCallback footerLine(const PdfLayoutContext& c, const QString& title) {
  // Copied for the callback, which runs once page numbers are known and so does not reach back to
  // the context.
  const PdfFontSet fonts = c.fonts();
  return [fonts, title](int n, int m) {
    PdfTextStyle style;
    style.font = fonts.regular;
    style.size = 7.5;
    style.color = kGreyText;
    return pdfColumn({pdfGap(0, 8), pdfText(title + QStringLiteral(" · Seite %1 von %2").arg(n).arg(m), style,
                                            {.align = PdfTextAlign::right})},
                     {.cross = PdfCrossAxis::stretch, .fillMain = false});
  };
}

PdfBlock column(const QList<PdfBlock>& blocks, PdfCrossAxis cross = PdfCrossAxis::stretch) {
  return pdfColumn(blocks, {.cross = cross, .fillMain = false});
}

QString invoicesCountText(qsizetype n) {
  return n == 1 ? QStringLiteral("einer Gesamtrechnung") : QString::number(n) + QStringLiteral(" Gesamtrechnungen");
}

qint64 receiptsOf(const QList<Gkv302StoredInvoice>& invoices) {
  qint64 n = 0;
  for (const Gkv302StoredInvoice& i : invoices) n += i.cases.size();
  return n;
}

// Places each block at fixed millimetre positions on a single A4 sheet, so that the address sits
// where an envelope window shows it; the other page builders hand over a plain list of blocks.
PdfPageRun coverLetter(const GkvShipmentPapers& papers, const PdfLayoutContext& c, const Office& office,
                       const DateTime& now) {
  const Styles s{c};
  const double mm = kPdfMm;
  QList<PdfPositioned> placed;
  if (!c.usesOwnStationery()) {
    const QColor markColor(0xB0, 0xB0, 0xB0);
    placed << PdfPositioned{QPointF(0, 0), pdfpage::a4.width(), pdfpage::a4.height(),
                            pdfPainter(pdfpage::a4.width(), pdfpage::a4.height(), [markColor](QPainter& p, const QSizeF&) {
                              const double k = kPdfMm;
                              // Fold marks at 105 and 210 mm and, shorter, the punch mark at 148.5
                              // mm, the middle of the 297 mm sheet. Each line is 0.6 thick and
                              // starts 0.3 higher, so its centre lies on the exact height.
                              p.fillRect(QRectF(0, 105 * k - 0.3, 6 * k, 0.6), markColor);
                              p.fillRect(QRectF(0, 210 * k - 0.3, 6 * k, 0.6), markColor);
                              p.fillRect(QRectF(0, 148.5 * k - 0.3, 4 * k, 0.6), markColor);
                            })};
  }
  placed << PdfPositioned{QPointF(25 * mm, 12 * mm), 165 * mm, std::nullopt, c.letterhead()};

  // The address field after DIN 5008 form B.
  const std::optional<GkvSenderData> sender = papers.firstSender();
  // The return address comes from the first invoice; papers without invoices leave it empty.
  const QString senderLine = sender ? nonBlank({sender->name, sender->streetLine, sender->placeLine}).join(QStringLiteral(" · "))
                                    : QString();
  // The sender line and its rule stand at the bottom of a 17.7 mm zone. That leaves 27.3 mm of the
  // 45 mm field for the gap and the recipient.
  PdfBlock senderZone = pdfBox({.height = 17.7 * mm, .alignment = PdfAlignment::bottomLeft()},
                               column({pdfText(senderLine, s.body(7, false, kGreyText), {.maxLines = 2}), pdfGap(0, 2),
                                       s.rule(c.palette().line)}));
  QList<PdfBlock> addressParts{senderZone, pdfGap(0, 2 * mm)};
  // An address of blanks is treated like a missing one, so the sheet shows a box to fill in by
  // hand and not an empty window.
  if (papers.paperAddress && !addressLinesOf(*papers.paperAddress).isEmpty()) {
    for (const QString& line : addressLinesOf(*papers.paperAddress)) addressParts << s.text(line, 10);
  } else {
    // The box fits the field: 17.7 mm for the sender, a 2 mm gap and 22 mm for the box make 41.7
    // of 45 mm.
    PdfBoxOptions box;
    box.width = 80 * mm;
    box.height = 22 * mm;
    box.padding = QMarginsF(6, 6, 6, 6);
    box.decoration.border = PdfBorder::all(0.8, c.palette().border);
    box.decoration.radius = 6;
    addressParts << pdfBox(box, s.grey(QStringLiteral("Anschrift der Papierannahmestelle eintragen"), 8));
  }
  // The field starts at 20 mm, and the inner 5 mm move its text to 25 mm, in line with the
  // letterhead and the letter below.
  placed << PdfPositioned{QPointF(20 * mm, 45 * mm), 85 * mm, 45 * mm,
                          pdfPadding(QMarginsF(5 * mm, 0, 0, 0), column(addressParts, PdfCrossAxis::start))};

  QList<PdfLabelValue> info{{QStringLiteral("Datum"), formatGermanDate(now.toLocal())},
                            {papers.isCollective() ? QString::fromUtf8("Abrechnungsläufe") : QStringLiteral("Abrechnungslauf"),
                             papers.label}};
  if (sender && !sender->ik.trimmed().isEmpty()) info << PdfLabelValue{QStringLiteral("IK der Praxis"), sender->ik.trimmed()};
  if (papers.acceptanceOfficeIk && !papers.acceptanceOfficeIk->trimmed().isEmpty())
    info << PdfLabelValue{QStringLiteral("IK der Annahmestelle"), papers.acceptanceOfficeIk->trimmed()};
  placed << PdfPositioned{QPointF(113 * mm, 45 * mm), 77 * mm, 45 * mm,
                          pdfBox({.alignment = PdfAlignment::topRight()}, c.dataTable(info))};

  QList<PdfBlock> body = withMarker(s, papers.isTest, 10);
  body << s.heading(QStringLiteral("Urbelege zur Abrechnung nach § 302 SGB V"), 20) << pdfGap(0, 8);
  const qint64 receipts = receiptsOf(papers.invoices);
  const QString total = QStringLiteral("Insgesamt ") + receiptCountText(receipts) + QStringLiteral(" in ") +
                        invoicesCountText(papers.invoices.size()) + QStringLiteral(".");
  if (papers.isCollective()) {
    // Insurers are counted by distinct IK, since one insurer can have invoices in several runs:
    // invoices for A, A and B say "2 Krankenkassen".
    QSet<QString> insurers;
    for (const Gkv302StoredInvoice& i : papers.invoices) insurers.insert(i.groupIk);
    const QString who = insurers.size() == 1 ? QStringLiteral("einer Krankenkasse")
                                             : QString::number(insurers.size()) + QStringLiteral(" Krankenkassen");
    body << s.text(QString::fromUtf8("Anbei die Originalverordnungen zu den elektronisch übermittelten Abrechnungsdaten von ") +
                   who +
                   QString::fromUtf8(". Die Sammelliste auf der nächsten Seite führt alle Gesamtrechnungen auf. Je "
                                     "Gesamtrechnung liegt ein Begleitzettel (Anlage 4) obenauf; die Verordnungen folgen "
                                     "in der Reihenfolge der Belegnummern im Datensatz. Gefordert wird je Krankenkasse "
                                     "mit ihrer Gesamtrechnung."))
         << pdfGap(0, 6);
  } else {
    body << s.text(QString::fromUtf8("Anbei die Originalverordnungen zu den elektronisch übermittelten Abrechnungsdaten. "
                                     "Je Gesamtrechnung liegt ein Begleitzettel (Anlage 4) obenauf; die Verordnungen "
                                     "folgen in der Reihenfolge der Belegnummern im Datensatz."))
         << pdfGap(0, 12);
    // A collective letter refers to the overview page instead of this table; a single run has no
    // such page, so its invoices are listed here.
    QList<QList<PdfBlock>> rows;
    for (const Gkv302StoredInvoice& i : papers.invoices)
      rows << s.cells({i.invoiceNumber, formatGermanDate(i.invoiceDate.toLocal()),
                       i.groupName + QStringLiteral(" (IK ") + i.groupIk + QStringLiteral(")"),
                       QString::number(i.cases.size())},
                      9.5);
    body << s.table({QStringLiteral("Rechnungsnummer"), QStringLiteral("Rechnungsdatum"), QStringLiteral("Krankenkasse"),
                     QStringLiteral("Urbelege")},
                    {1.3, 1.2, 2.5, 0.8}, {3}, rows, 9.5)
         << pdfGap(0, 6);
  }
  body << s.text(total, 9, false, c.palette().muted);
  placed << PdfPositioned{QPointF(25 * mm, 100 * mm), 165 * mm, std::nullopt, column(body)};
  const PdfFontSet fonts = c.fonts();
  const PdfBlock footer = buildPdfFooter(fonts.regular, fonts.medium, office, 1, 1);
  // The footer's height is measured at the width it is printed with and then subtracted, so that
  // it ends 10 mm above the sheet's edge however many lines it has.
  const double footerHeight = pdfMeasure(footer, 165 * mm).height();
  placed << PdfPositioned{QPointF(25 * mm, pdfpage::a4.height() - 10 * mm - footerHeight), 165 * mm, std::nullopt, footer};

  PdfPageRun run;
  run.theme.pageSize = pdfpage::a4;
  run.body = {pdfStack(pdfpage::a4.width(), pdfpage::a4.height(), placed)};
  return run;
}

// pagePlan asks for this only for collective papers; the rows follow papers.invoices, which
// collective fills in the order of the parts.
PdfPageRun overviewPages(const GkvShipmentPapers& papers, const PdfLayoutContext& c) {
  const Styles s{c};
  QList<PdfBlock> body{c.letterhead(), pdfGap(0, 6 * kPdfMm)};
  body << withMarker(s, papers.isTest, 12);
  body << s.heading(QStringLiteral("Sammelliste")) << pdfGap(0, 4);
  QStringList line{QStringLiteral("Gesamtrechnungen in diesem Umschlag")};
  if (papers.paperAddress && !papers.paperAddress->name.trimmed().isEmpty())
    line << QStringLiteral("an ") + papers.paperAddress->name.trimmed();
  if (papers.acceptanceOfficeIk && !papers.acceptanceOfficeIk->isEmpty())
    line << QStringLiteral("(IK ") + *papers.acceptanceOfficeIk + QStringLiteral(")");
  body << s.grey(line.join(QLatin1Char(' '))) << pdfGap(0, 4)
       << s.text(QString::fromUtf8("Nur eine Übersicht, keine eigene Rechnung: Die Forderung steht in der Gesamtrechnung "
                                   "der jeweiligen Krankenkasse."),
                 9)
       << pdfGap(0, 12);
  QList<QList<PdfBlock>> rows;
  qint64 receipts = 0, gross = 0, co = 0;
  for (const Gkv302StoredInvoice& i : papers.invoices) {
    // Taken once per invoice so that row and total use the same numbers: 5000 less 500 and 3000
    // less 300 give 4500 and 2700, and the sum row's 8000 less 800 gives the same 7200.
    const qint64 g = grossOf(i), z = coPaymentOf(i);
    receipts += i.cases.size();
    gross += g;
    co += z;
    rows << s.cells({i.groupName, i.groupIk, i.invoiceNumber, QString::number(i.cases.size()), formatEurPlain(g),
                     formatEurPlain(z), formatEurPlain(g - z)},
                    8.5);
  }
  rows << s.cells({QStringLiteral("Summe"), QString(), QString(), QString::number(receipts), formatEurPlain(gross),
                   formatEurPlain(co), formatEurPlain(gross - co)},
                  8.5);
  body << s.table({QStringLiteral("Krankenkasse"), QStringLiteral("IK"), QStringLiteral("Rechnungsnummer"),
                   QStringLiteral("Urbelege"), QStringLiteral("Brutto"), QStringLiteral("Zuzahlung"), QStringLiteral("Forderung")},
                  {2.2, 1.1, 1.3, 0.8, 1.15, 1.15, 1.2}, {3, 4, 5, 6}, rows, 8.5);
  QString files = QString::fromUtf8("Abrechnungsläufe ") + papers.runLabels().join(QStringLiteral(", "));
  QStringList names;
  // Joined papers have no file name of their own, as collective does not set one, so the names are
  // gathered from the parts.
  for (const GkvShipmentPapers& p : papers.parts())
    if (p.physicalFileName && !p.physicalFileName->trimmed().isEmpty()) names << p.physicalFileName->trimmed();
  if (!names.isEmpty()) files += QStringLiteral(" · Dateien ") + names.join(QStringLiteral(", "));
  body << pdfGap(0, 8) << s.grey(files, 8);
  PdfPageRun run;
  run.theme = plainTheme(c);
  run.body = body;
  run.footer = footerLine(c, QStringLiteral("Sammelliste"));
  return run;
}

// Takes the part, not the joined papers, because test flag and file name belong to the single run
// the invoice comes from. pagePlan asks for these pages only for a trial part.
PdfPageRun paperInvoicePages(const GkvShipmentPapers& part, const Gkv302StoredInvoice& i, const PdfLayoutContext& c) {
  const Styles s{c};
  QList<PdfBlock> body{c.letterhead(), pdfGap(0, 6 * kPdfMm)};
  body << withMarker(s, part.isTest, 12);
  QList<PdfBlock> left{s.text(i.sender.name, 10, true)};
  for (const QString& l : nonBlank({i.sender.streetLine, i.sender.placeLine})) left << s.text(l);
  left << s.text(QStringLiteral("IK ") + i.sender.ik);
  // One tax identity is printed: the tax number wins over the VAT id, and with neither the line is
  // left out.
  if (!i.sender.taxNumber.trimmed().isEmpty()) left << s.text(QStringLiteral("Steuernummer ") + i.sender.taxNumber.trimmed(), 9);
  else if (!i.sender.vatId.trimmed().isEmpty()) left << s.text(QStringLiteral("USt-IdNr. ") + i.sender.vatId.trimmed(), 9);
  QList<PdfBlock> right{s.text(i.groupName, 10, true), s.text(QStringLiteral("IK ") + i.groupIk)};
  // Named only when it differs from the insurer billed, so the same IK does not appear twice.
  if (i.costCarrierIk != i.groupIk) right << s.text(QStringLiteral("Kostenträger IK ") + i.costCarrierIk, 9);
  body << pdfRow({pdfExpanded(column(left, PdfCrossAxis::start)), column(right, PdfCrossAxis::end)},
                 {.cross = PdfCrossAxis::start});
  body << pdfGap(0, 18) << s.heading(QStringLiteral("Gesamtrechnung")) << pdfGap(0, 4);
  QString line = QStringLiteral("Abrechnung nach § 302 SGB V · Erprobungsphase: parallel zur elektronischen Abrechnung");
  if (part.physicalFileName && !part.physicalFileName->isEmpty())
    line += QStringLiteral(" (Datei ") + *part.physicalFileName + QStringLiteral(")");
  body << s.grey(line) << pdfGap(0, 16);
  body << s.fieldBox(QStringLiteral("Rechnungsnummer"), i.invoiceNumber, true)
       << s.fieldBox(QStringLiteral("Rechnungsdatum"), formatGermanDate(i.invoiceDate.toLocal()))
       << s.fieldBox(QStringLiteral("Anzahl der Verordnungen"), QString::number(i.cases.size())) << pdfGap(0, 12);
  QList<QList<PdfBlock>> rows;
  // One row per case in stored order, the order in which the receipts are to lie in the pile; the
  // last column is gross less co-payment.
  for (const Gkv302StoredCase& k : i.cases)
    rows << s.cells({k.receiptNumber, patientOf(k), dayText(k.birthDate), dayText(k.prescriptionDate),
                     formatEurPlain(k.grossCents), formatEurPlain(k.coPaymentCents),
                     formatEurPlain(k.grossCents - k.coPaymentCents)},
                    8.5);
  body << s.table({QStringLiteral("Beleg"), QStringLiteral("Versicherter"), QStringLiteral("Geboren"),
                   QStringLiteral("Verordnung vom"), QStringLiteral("Brutto"), QStringLiteral("Zuzahlung"),
                   QStringLiteral("Kassenanteil")},
                  {0.7, 1.9, 1.1, 1.2, 1.15, 1.15, 1.35}, {4, 5, 6}, rows, 8.5);
  // The co-payment is handed over negative for display, while the invoice amount subtracts it
  // once: 10000 gross and 1500 co-payment give 8500, which is also the sum of the table's last
  // column.
  const qint64 gross = grossOf(i), co = coPaymentOf(i);
  body << pdfGap(0, 12) << s.amountRow(QStringLiteral("Gesamtbetrag brutto"), gross)
       << s.amountRow(QStringLiteral("abzüglich gesetzliche Zuzahlung"), -co) << s.rule(c.palette().border)
       << s.amountRow(QStringLiteral("Rechnungsbetrag"), gross - co, true);
  body << pdfGap(0, 16) << s.text(QStringLiteral("Umsatzsteuerfrei nach § 4 Nr. 14 UStG."), 9);
  // Blank bank fields drop out one by one, and without any of them the whole request for a
  // transfer is left out.
  QStringList bank;
  if (!i.sender.bankName.trimmed().isEmpty()) bank << i.sender.bankName.trimmed();
  if (!i.sender.iban.trimmed().isEmpty()) bank << QStringLiteral("IBAN ") + i.sender.iban.trimmed();
  if (!i.sender.bic.trimmed().isEmpty()) bank << QStringLiteral("BIC ") + i.sender.bic.trimmed();
  if (!bank.isEmpty())
    body << pdfGap(0, 6) << s.text(QString::fromUtf8("Bitte überweisen auf: ") + bank.join(QStringLiteral(" · ")), 9);
  body << pdfGap(0, 6)
       << s.text(QStringLiteral("Die Verordnungen liegen mit Begleitzettel in der Reihenfolge der Belegnummern bei."), 9);
  PdfPageRun run;
  run.theme = plainTheme(c);
  run.body = body;
  run.footer = footerLine(c, QStringLiteral("Gesamtrechnung ") + i.invoiceNumber);
  return run;
}

// index counts from 0 over the invoices of all parts and total is their number, so the third of
// three prints "Gesamtrechnung 3 von 3".
PdfPageRun coverSheetPage(const GkvShipmentPapers& part, const Gkv302StoredInvoice& i, int index, int total,
                          const PdfLayoutContext& c) {
  const Styles s{c};
  QList<PdfBlock> body{c.letterhead(), pdfGap(0, 6 * kPdfMm)};
  body << withMarker(s, part.isTest, 12);
  body << s.heading(QStringLiteral("Begleitzettel für Urbelege")) << pdfGap(0, 4)
       << s.grey(QStringLiteral("Anlage 4 zu den Richtlinien nach § 302 Abs. 2 SGB V · Gesamtrechnung %1 von %2")
                     .arg(index + 1)
                     .arg(total))
       << pdfGap(0, 18);
  body << s.fieldBox(QStringLiteral("IK der Krankenkasse"), i.groupIk)
       << s.fieldBox(QStringLiteral("Name der Krankenkasse"), i.groupName)
       << s.fieldBox(QStringLiteral("Name/Anschrift des Leistungserbringers"),
                     nonBlank({i.sender.name, i.sender.streetLine, i.sender.placeLine}).join(QLatin1Char('\n')))
       << s.fieldBox(QStringLiteral("IK des Leistungserbringers"), i.sender.ik)
       << s.fieldBox(QStringLiteral("Rechnungsnummer der Gesamtrechnung"), i.invoiceNumber, true)
       << s.fieldBox(QStringLiteral("Rechnungsdatum der Gesamtrechnung"), formatGermanDate(i.invoiceDate.toLocal()))
       << s.fieldBox(QStringLiteral("Anzahl der Urbelege"), QString::number(i.cases.size()), true);
  // first() and last() need a list that is not empty, so an invoice without cases shows a dash for
  // both.
  const QString first = i.cases.isEmpty() ? QString::fromUtf8("–") : i.cases.first().receiptNumber;
  const QString last = i.cases.isEmpty() ? QString::fromUtf8("–") : i.cases.last().receiptNumber;
  const QString bottom = QStringLiteral("Abrechnungslauf ") + part.label + QStringLiteral(" · Kostenträger IK ") +
                         i.costCarrierIk + QStringLiteral(" · Belegnummern ") + first + QStringLiteral(" bis ") + last;
  const PdfFontSet fonts = c.fonts();
  PdfPageRun run;
  run.theme = plainTheme(c);
  run.body = body;
  // The rest of the sheet stays free; the line stands at its bottom.
  run.footer = [fonts, bottom](int, int) {
    PdfTextStyle style;
    style.font = fonts.regular;
    style.size = 8;
    style.color = kGreyText;
    return pdfText(bottom, style);
  };
  return run;
}

// The fixed width of 18 for the number keeps the wrapped lines of the text in line with its first
// one.
PdfBlock instruction(const Styles& s, int number, const QString& text) {
  return pdfColumn({pdfRow({pdfBox({.width = 18}, s.text(QString::number(number) + QLatin1Char('.'), 9.5, true,
                                                         s.c.palette().brandText)),
                            pdfExpanded(s.text(text, 9.5))},
                           {.cross = PdfCrossAxis::start}),
                    pdfGap(0, 4)},
                   {.cross = PdfCrossAxis::stretch, .fillMain = false});
}

// The working list for sorting the pile, so it names every position with its factor, which the
// other sheets do not print.
PdfPageRun packingListPages(const GkvShipmentPapers& papers, const PdfLayoutContext& c) {
  const Styles s{c};
  QList<PdfBlock> body = withMarker(s, papers.isTest, 10);
  body << s.heading(QStringLiteral("Sortier- und Packliste")) << pdfGap(0, 2) << s.grey(QStringLiteral("bleibt in der Praxis"))
       << pdfGap(0, 12);
  // Numbers are given only after the list is complete: 8 steps for a plain run, 9 for a trial or a
  // collective one and 10 when both apply.
  QStringList steps;
  if (papers.isTrial)
    steps << QString::fromUtf8("Erprobungsphase: Die gedruckte Gesamtrechnung gehört zu ihrem Begleitzettel — die Kasse "
                               "rechnet bis zum Ende der Erprobung nach dem Papier ab.");
  steps << QString::fromUtf8("Auf jede Verordnung Rechnungsnummer und Belegnummer aus der Liste unten eintragen — in die "
                             "vorgesehenen Felder, sonst oben rechts auf die Vorderseite (Richtlinien § 4 Abs. 1).")
        << QString::fromUtf8("Ebenso eintragen, soweit noch nicht aufgedruckt: IK der Praxis, Gesamtbetrag brutto, "
                             "gesetzliche Zuzahlung sowie Positionsnummern mit Faktor (Anlage 5 Nr. 2).")
        << QString::fromUtf8("Prüfen: Empfangsbestätigung des Versicherten je Behandlung (Datum, Maßnahme, Unterschrift), "
                             "Stempel und Unterschrift der Praxis, Genehmigung der Kasse bei Bedarf, Behandlungsabbruch "
                             "mit Datum, Änderungen nach Rücksprache mit dem Arzt gekennzeichnet.")
        << QString::fromUtf8("Je Gesamtrechnung einen Stapel bilden und die Verordnungen genau in der Reihenfolge der Liste "
                             "legen — sie entspricht der Reihenfolge der Datensätze in der Abrechnungsdatei (§ 4 Abs. 2).")
        << QString::fromUtf8("Den passenden Begleitzettel obenauf legen (Anlage 4: je Gesamtrechnung einer).");
  if (papers.isCollective())
    steps << QString::fromUtf8("Die Stapel der Krankenkassen in der Reihenfolge der Sammelliste hintereinanderlegen, die "
                               "Sammelliste direkt unter das Anschreiben.");
  steps << QString::fromUtf8("Originale schicken, keine Kopien. Das Anschreiben mit dem Anschriftfeld zuoberst in den "
                             "Fensterumschlag.")
        << QString::fromUtf8("Zeitnah versenden: Die Zahlungsfrist beginnt erst, wenn alle Unterlagen bei der Kasse sind "
                             "(Richtlinien § 7 Abs. 2).")
        << QString::fromUtf8("Diese Liste bleibt in der Praxis.");
  for (int k = 0; k < steps.size(); ++k) body << instruction(s, k + 1, steps[k]);
  for (const Gkv302StoredInvoice& i : papers.invoices) {
    PdfTextStyle caps = s.body(7.5, true, c.palette().brandText);
    caps.letterSpacing = 0.6;
    body << pdfGap(0, 16)
         << pdfText((QStringLiteral("Rechnung ") + i.invoiceNumber + QStringLiteral(" · ") + i.groupName +
                     QStringLiteral(" (IK ") + i.groupIk + QStringLiteral(") · ") + receiptCountText(i.cases.size()))
                        .toUpper(),
                    caps)
         << pdfGap(0, 6);
    QList<QList<PdfBlock>> rows;
    // Starts again for each invoice, because every invoice forms its own pile.
    int n = 0;
    for (const Gkv302StoredCase& k : i.cases) {
      // All positions of a case go into one cell, one line each with number and factor; a quantity
      // of 150 hundredths reads "1,50".
      QList<PdfBlock> positions;
      for (const Gkv302StoredPosition& p : k.positions)
        positions << s.text(p.positionNumber + QString::fromUtf8(" × ") + formatStoredQuantity(p.quantityHundredths), 8.5);
      QList<PdfBlock> cells = s.cells({QString::number(++n), k.receiptNumber, patientOf(k), dayText(k.birthDate),
                                       dayText(k.prescriptionDate)},
                                      8.5);
      cells << column(positions, PdfCrossAxis::start) << s.text(formatEurPlain(k.grossCents), 8.5)
            << s.text(formatEurPlain(k.coPaymentCents), 8.5);
      rows << cells;
    }
    // Eight cells like the rows above, with "Summe" under the patient, so the totals land under
    // gross and co-payment.
    rows << s.cells({QString(), QString(), QStringLiteral("Summe"), QString(), QString(), QString(),
                     formatEurPlain(grossOf(i)), formatEurPlain(coPaymentOf(i))},
                    8.5);
    body << s.table({QStringLiteral("#"), QStringLiteral("Beleg"), QStringLiteral("Patient"), QStringLiteral("Geboren"),
                     QStringLiteral("Rezept vom"), QString::fromUtf8("Positionen × Faktor"), QStringLiteral("Brutto"),
                     QStringLiteral("Zuzahlung")},
                    {0.3, 0.6, 1.6, 1.05, 1.05, 1.3, 1.15, 1.15}, {0, 6, 7}, rows, 8.5);
  }
  PdfPageRun run;
  run.theme = plainTheme(c);
  run.body = body;
  run.footer = footerLine(c, QStringLiteral("Sortierliste ") + papers.label);
  return run;
}

}  // namespace

// Prints hundredths with a German comma and drops the decimals of whole quantities: 300 gives "3",
// 150 gives "1,50" and 205 gives "2,05".
QString formatStoredQuantity(qint64 hundredths) {
  const qint64 whole = hundredths / 100;
  const qint64 rest = std::abs(hundredths % 100);
  if (rest == 0) return QString::number(whole);
  return QString::number(whole) + QLatin1Char(',') + QStringLiteral("%1").arg(rest, 2, 10, QLatin1Char('0'));
}

QString receiptCountText(qint64 count) {
  return count == 1 ? QStringLiteral("1 Urbeleg") : QString::number(count) + QStringLiteral(" Urbelege");
}

// Test and trial both stay false for a run with another indicator or with none.
GkvShipmentPapers GkvShipmentPapers::fromRun(const GkvBillingRun& run, const GkvPayerIndex& payers,
                                             const GkvSenderData& sender, std::optional<GkvPaperAddress> address,
                                             std::optional<QString> acceptanceOfficeIk) {
  GkvShipmentPapers p;
  p.label = gkvRunLabel(run);
  // A run without EDIFACT text has nothing to read; its papers then have no invoices but keep
  // label, address and flags.
  if (!run.edifactText.value_or(QString()).isEmpty())
    p.invoices = readGkv302Invoices(sender, run, [&payers](const QString& ik) -> std::optional<QString> {
      // Looks up the insurer's display name by IK; an unknown IK is reported as none, not as an
      // empty name.
      if (const GkvPayer* payer = payers.entryForIk(ik)) return payer->displayName();
      return std::nullopt;
    });
  p.paperAddress = std::move(address);
  p.acceptanceOfficeIk = std::move(acceptanceOfficeIk);
  p.isTest = run.testIndicator == QLatin1String("test");
  p.isTrial = run.testIndicator == QLatin1String("trial");
  p.physicalFileName = run.physicalFileName;
  return p;
}

GkvShipmentPapers GkvShipmentPapers::collective(std::optional<QString> acceptanceOfficeIk,
                                                std::optional<GkvPaperAddress> address, QList<GkvShipmentPapers> parts) {
  GkvShipmentPapers p;
  QStringList labels;
  for (const GkvShipmentPapers& part : parts) {
    labels << part.label;
    p.invoices << part.invoices;
    // One test part marks the joined papers as a test, and one trial part adds the trial step to
    // the packing list; the paper invoices still go by each part's own flag.
    p.isTest = p.isTest || part.isTest;
    p.isTrial = p.isTrial || part.isTrial;
  }
  p.label = labels.join(QStringLiteral(", "));
  // Moved only after the loop has read the parts, since their content is gone afterwards.
  p.partList = std::move(parts);
  p.paperAddress = std::move(address);
  p.acceptanceOfficeIk = std::move(acceptanceOfficeIk);
  return p;
}

// Single papers answer with a copy of themselves, so the callers loop over parts in one way for
// both kinds. That copy has no part list of its own.
QList<GkvShipmentPapers> GkvShipmentPapers::parts() const {
  if (!partList.isEmpty()) return partList;
  return {*this};
}

QStringList GkvShipmentPapers::runLabels() const {
  QStringList out;
  for (const GkvShipmentPapers& p : parts()) out << p.label;
  return out;
}

std::optional<GkvSenderData> GkvShipmentPapers::firstSender() const {
  if (invoices.isEmpty()) return std::nullopt;
  return invoices.first().sender;
}

// Joins the run labels with underscores instead of using label, which has ", " between them: GKV-7
// and GKV-9 give "Sammelbegleitpapiere_GKV-7_GKV-9.pdf".
QString GkvShipmentPapers::fileName() const {
  if (!isCollective()) return QStringLiteral("Begleitzettel_") + label + QStringLiteral(".pdf");
  return QStringLiteral("Sammelbegleitpapiere_") + runLabels().join(QLatin1Char('_')) + QStringLiteral(".pdf");
}

QString GkvShipmentPapers::documentTitle() const {
  return isCollective() ? QStringLiteral("Sammelbegleitpapiere ") + label : QString::fromUtf8("Begleitzettel für Urbelege ") + label;
}

// A trial part with one invoice joined with a plain part of two gives seven entries: letter,
// overview, the first part's paper invoice and cover sheet, two more cover sheets and the packing
// list. Pages that belong to no single invoice carry -1 and no invoice.
QList<GkvShipmentPage> GkvShipmentPapers::pagePlan() const {
  QList<GkvShipmentPage> plan{{GkvShipmentPageKind::coverLetter, -1, std::nullopt, -1}};
  if (isCollective()) plan << GkvShipmentPage{GkvShipmentPageKind::overview, -1, std::nullopt, -1};
  int index = 0;
  const QList<GkvShipmentPapers> all = parts();
  for (int k = 0; k < all.size(); ++k) {
    for (const Gkv302StoredInvoice& invoice : all[k].invoices) {
      // The printed invoice comes right before its cover sheet and shares its index; the count
      // moves on once per invoice, not per page.
      if (all[k].isTrial) plan << GkvShipmentPage{GkvShipmentPageKind::paperInvoice, k, invoice, index};
      plan << GkvShipmentPage{GkvShipmentPageKind::coverSheet, k, invoice, index};
      ++index;
    }
  }
  plan << GkvShipmentPage{GkvShipmentPageKind::packingList, -1, std::nullopt, -1};
  return plan;
}

// The time in now dates the cover letter alone; the invoices keep the date stored with them.
QByteArray GkvShipmentPapers::buildPdf(const QByteArray& logoBytes, const Office& office, const DateTime& now) const {
  const PdfLayoutContext c = PdfLayoutContext::create(office, logoBytes);
  // The part indexes from pagePlan point into this list, so both must come from parts() of the
  // same object.
  const QList<GkvShipmentPapers> all = parts();
  const int total = int(invoices.size());
  PdfDocumentPlan plan;
  plan.title = documentTitle();
  for (const GkvShipmentPage& page : pagePlan()) {
    switch (page.kind) {
      case GkvShipmentPageKind::coverLetter: plan.runs << coverLetter(*this, c, office, now); break;
      case GkvShipmentPageKind::overview: plan.runs << overviewPages(*this, c); break;
      // The invoice may be dereferenced here and in the next case because pagePlan fills it for
      // just these two kinds.
      case GkvShipmentPageKind::paperInvoice: plan.runs << paperInvoicePages(all[page.partIndex], *page.invoice, c); break;
      case GkvShipmentPageKind::coverSheet:
        plan.runs << coverSheetPage(all[page.partIndex], *page.invoice, page.invoiceIndex, total, c);
        break;
      case GkvShipmentPageKind::packingList: plan.runs << packingListPages(*this, c); break;
    }
  }
  return writePdfDocument(plan);
}

// Expects the runs newest first. Runs 9, 8 and 7, with 9 and 7 going to one office and 8 to
// another, give a single group holding 7 and 9 in that order.
QList<GkvCollectiveGroup> collectiveGroupsOf(
    const QList<GkvBillingRun>& runs,
    const std::function<GkvPaperDestination(const QString& payerKey, const QString& name)>& destinationFor) {
  QList<GkvCollectiveGroup> groups;
  // Maps a key to its place in groups; an index stays valid when the list grows, a pointer into it
  // might not.
  QHash<QString, int> at;
  for (const GkvBillingRun& run : runs) {
    if (run.status != QLatin1String("created") && run.status != QLatin1String("submitted")) continue;
    // fromRun would find no invoices in such a run, so it has nothing to add to the envelope.
    if (run.edifactText.value_or(QString()).isEmpty()) continue;
    const QString ik = run.insurerIk.value_or(QString()).trimmed();
    // Without an IK the insurer's name in lower case serves as the key, so spellings that differ
    // only in case ask for the same destination.
    const GkvPaperDestination d = destinationFor(ik.isEmpty() ? run.insurerName.toLower() : ik, run.insurerName);
    const bool test = run.testIndicator == QLatin1String("test");
    // Test runs get a group apart from the others of the same office, as their papers carry the
    // marker not to send them; live and trial runs share one.
    const QString key = d.key + (test ? QStringLiteral("|test") : QStringLiteral("|"));
    if (!at.contains(key)) {
      at.insert(key, int(groups.size()));
      groups << GkvCollectiveGroup{d, test, {}};
    }
    // Newest first in, oldest first out.
    groups[at.value(key)].runs.prepend(run);
  }
  // A run alone in its group needs no collective papers, so groups of one are dropped; the rest
  // keep the order in which they first appeared.
  QList<GkvCollectiveGroup> out;
  for (const GkvCollectiveGroup& g : groups)
    if (g.runs.size() >= 2) out << g;
  return out;
}

// The plural "Läufe" fits every group from collectiveGroupsOf, which returns none with fewer than
// two runs.
QString collectiveGroupButtonLabel(const GkvCollectiveGroup& g) {
  return QStringLiteral("Sammelbegleitpapiere drucken") + (g.isTest ? QStringLiteral(" (Test)") : QString()) +
         QStringLiteral(": ") + g.destination.label + QStringLiteral(" (") + QString::number(g.runs.size()) +
         QString::fromUtf8(" Läufe)");
}

}  // namespace tolvane
