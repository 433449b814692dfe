/*
 * Builds one-page A4 posters around a large QR code. The two public posters, the counter display
 * and the questionnaire code, choose texts, sizes and the lines under the code, then hand them to
 * a shared builder that does the layout and writes the PDF. What differs between them travels in
 * the options and in a callback, which the builder calls with its own layout so that the extra
 * lines use the same fonts and styles.
 */
#include "documents/posters/PracticePosters.h"

#include "core/QrMatrix.h"
#include "documents/PdfEngine.h"
#include "documents/PdfLayoutContext.h"

namespace tolvane::documents {

namespace {

const QColor kTitleInk{0x17, 0x30, 0x2C};
const QColor kMutedInk{0x4F, 0x66, 0x62};
const QColor kFaintInk{0x87, 0x9A, 0x97};

// A missing name and a blank one both come back empty, so the caller needs one test for its
// fallback.
QString trimmedName(const std::optional<QString>& name) { return name ? name->trimmed() : QString(); }

PdfBlock centred(const QString& text, const PdfTextStyle& style) {
  return pdfText(text, style, PdfTextOptions{.align = PdfTextAlign::center});
}

}  // namespace

QByteArray buildPosterPdf(const QString& documentTitle, bool ownStationery, const PosterExtraLines& extraLines,
                          const QByteArray& logo, const Office& office, const QString& practiceName,
                          const QString& title, const QString& qrContent, const PosterOptions& o) {
  // Works on a copy, so the caller's office stays as it is. The flag can only switch own
  // stationery on; when false, the office's own setting holds.
  Office layoutOffice = office;
  if (ownStationery) layoutOffice.usesOwnLetterStationery = true;
  // Created after the flag is set, because the layout takes its settings from this office.
  const PdfLayoutContext layout = PdfLayoutContext::create(layoutOffice, logo);
  PdfPageTheme theme = layout.pageTheme(pdfpage::a4, false);

  PdfTextStyle titleStyle = layout.textStyle({.size = o.titleSize, .color = kTitleInk});
  titleStyle.font = layout.fonts().display;

  // The code's box: white, a 1.2 pt border in the brand's 30 % tint, 18 pt
  // corners, the code 18 pt inside on every side.
  PdfBoxOptions codeBox;
  codeBox.width = o.codeSize;
  codeBox.height = o.codeSize;
  codeBox.padding = QMarginsF(18, 18, 18, 18);
  codeBox.decoration.fill = Qt::white;
  codeBox.decoration.border = PdfBorder::all(1.2, pdfTint(layout.palette().brand, 0.3));
  codeBox.decoration.radius = 18;
  codeBox.alignment = PdfAlignment::center();
  // Level L is the lowest error correction of QR codes: it needs the fewest modules for a given
  // text, which leaves each one larger at the same printed size.
  const QrMatrix matrix = QrMatrix::encode(qrContent, QrErrorLevel::L);
  // `codeSize` is the outer edge of the box; 36 is the padding on two sides. A size of 280 leaves
  // 244 for the code, and a changed padding has to be changed here too.
  const PdfBlock code = pdfBox(codeBox, pdfQrCode(matrix, o.codeSize - 36));

  QList<PdfBlock> column{layout.letterhead(),
                         pdfGap(0, o.topGap),
                         layout.smallLabel(QStringLiteral("Für unsere Patienten")),
                         pdfGap(0, 8),
                         centred(title, titleStyle),
                         pdfGap(0, 6),
                         centred(practiceName, layout.textStyle({.size = 15, .color = kMutedInk})),
                         pdfGap(0, o.gapAfterName),
                         code,
                         pdfGap(0, o.gapAfterCode)};
  if (extraLines) column += extraLines(layout);
  // Takes up the height left over, so whatever is appended after it lands at the foot of the page
  // and whatever comes before it stays at the top.
  column << pdfExpanded(pdfGap(0, 0));
  const PdfTextStyle foot = layout.textStyle({.size = 8.5, .color = kFaintInk});
  // The code's content in readable form, so that it can also be typed in by hand.
  column << centred(qrContent, foot);
  for (const QString& line : o.footerLines) column << pdfGap(0, 3) << centred(line, foot);

  // One page: the column takes the page's whole content height, so that the
  // flexible space pushes the foot lines to its bottom.
  PdfBoxOptions page;
  page.height = theme.pageSize.height() - theme.margins.top() - theme.margins.bottom();
  PdfPageRun run;
  run.theme = theme;
  run.body << pdfBox(page, pdfColumn(column, {.cross = PdfCrossAxis::center}));
  PdfDocumentPlan plan;
  plan.title = documentTitle;
  plan.runs << run;
  return writePdfDocument(plan);
}

// Order is print order: online booking comes second when the practice offers it, otherwise the
// list has three entries instead of four.
QStringList counterDisplayBenefits(bool onlineBooking) {
  QStringList out{QStringLiteral("Ihre Termine immer dabei")};
  if (onlineBooking) out << QStringLiteral("Termine online buchen");
  out << QStringLiteral("Fragebögen und Unterlagen am Handy ausfüllen")
      << QStringLiteral("Rezept fotografieren statt mitbringen");
  return out;
}

// An unset booking preference counts as off, so the poster does not promise online booking.
QByteArray buildCounterDisplayPdf(bool ownStationery, const QByteArray& logo, const Office& office, const QString& link) {
  const QString name = trimmedName(office.name);
  const bool booking = office.onlineBookingEnabled.value_or(false);
  // `booking` is captured by value; the layout arrives only when the builder calls this.
  const PosterExtraLines lines = [booking](const PdfLayoutContext& layout) {
    QList<PdfBlock> out{centred(QStringLiteral("Code mit der Handy-Kamera scannen — fertig."),
                                layout.textStyle({.size = 14, .medium = true})),
                        pdfGap(0, 16)};
    for (const QString& benefit : counterDisplayBenefits(booking))
      out << pdfText(QStringLiteral("•  ") + benefit, layout.textStyle({.size = 13, .color = kMutedInk}))
          << pdfGap(0, 6);
    return out;
  };
  PosterOptions options;
  options.gapAfterName = 28;
  options.gapAfterCode = 24;
  options.codeSize = 280;
  options.titleSize = 38;
  // Converts 18 mm to points, about 51.
  options.topGap = 18 * 72 / 25.4;
  options.footerLines = {QStringLiteral("Wir arbeiten mit Tolvane Praxissoftware")};
  // A practice without a name is shown as "Praxis" under the heading.
  return buildPosterPdf(QStringLiteral("App für Patienten ") + name, ownStationery, lines, logo, office,
                        name.isEmpty() ? QStringLiteral("Praxis") : name, QStringLiteral("App für Patienten"), link,
                        options);
}

// Works without an office record: a default one then carries just the practice name. The name
// under the heading is `practiceName` in both cases, even if the office holds a different one.
QByteArray buildPracticeQrPdf(bool ownStationery, const QByteArray& logo, const std::optional<Office>& office,
                              const QString& practiceName, const QString& url) {
  Office used;
  if (office) {
    used = *office;
  } else {
    used.name = practiceName;
  }
  const PosterExtraLines lines = [](const PdfLayoutContext& layout) {
    return QList<PdfBlock>{
        centred(QStringLiteral("Bitte scannen Sie den Code mit der Kamera Ihres Handys."),
                layout.textStyle({.size = 14, .medium = true})),
        pdfGap(0, 6),
        centred(QStringLiteral("Er führt Sie zu Ihrem persönlichen Fragebogen, sobald unser Team ihn für Sie "
                               "freigegeben hat."),
                layout.textStyle({.size = 12, .color = kMutedInk}))};
  };
  // Passes no options, so sizes, gaps and foot lines are the builder's defaults.
  return buildPosterPdf(QStringLiteral("Praxis-QR-Code ") + practiceName, ownStationery, lines, logo, used,
                        practiceName, QStringLiteral("Fragebogen ausfüllen"), url);
}

}  // namespace tolvane::documents
