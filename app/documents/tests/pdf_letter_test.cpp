/*
 * Builds sample letters and tables, writes them as PDF bytes and checks the result from outside:
 * text and fonts through the command-line PDF tools, colours and positions through rendered
 * pixels. The sample builders turn an Office into a PdfLayoutContext, collect blocks in a
 * PdfPageRun and pass it to writePdfDocument. The fixture registers the fonts before each test,
 * because text widths, line heights and so page breaks depend on them. Pages are rendered at 72
 * dpi, where one pixel is one point, so distances in points can be read as pixel coordinates.
 */
#include "documents/PdfEngine.h"
#include "documents/PdfLayoutContext.h"

#include "pdftools_fixture.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QRegularExpression>

namespace tolvane::documents {
namespace {

using testing::pdftoppmPage;
using testing::registerDocumentFonts;
using testing::pdfPageTexts;
using testing::renderPageAt72Dpi;
using testing::runPdfTool;

// The address, the contact details and the brand colour reappear literally in the expected values,
// so a change here has to be carried into those tests. ownStationery is the switch that drops the
// letterhead, the practice footer and the fold marks.
Office sampleOffice(bool ownStationery) {
  Office o;
  o.name = QStringLiteral("Praxis am Markt");
  o.street = QStringLiteral("Marktplatz");
  o.houseNumber = QStringLiteral("1");
  o.zip = QStringLiteral("12345");
  o.city = QStringLiteral("Musterstadt");
  o.phoneNumber = QStringLiteral("0123 45678");
  o.email = QStringLiteral("info@praxis.example");
  o.website = QStringLiteral("praxis.example");
  o.brandColor = QStringLiteral("#088177");
  o.usesOwnLetterStationery = ownStationery;
  return o;
}

// A table of `rows` appointments under a header row.
PdfBlock appointmentRows(const PdfLayoutContext& ctx, int rows) {
  PdfTable table;
  table.columns = {PdfColumnWidth::flex(2), PdfColumnWidth::fixed(80), PdfColumnWidth::fixed(90)};
  table.headerRows = 1;
  table.border = ctx.tableBorder();
  table.rows.append(PdfTableRow{{ctx.headerCell(QStringLiteral("Termin")), ctx.headerCell(QStringLiteral("Datum")),
                                 ctx.headerCell(QStringLiteral("Betrag"), PdfTextAlign::right)},
                                ctx.cardDecoration()});
  PdfTextOptions right;
  right.align = PdfTextAlign::right;
  // The day is 1 + i % 28, which stays within 1 to 28 and is padded to two digits: row 1 gives
  // 02.03.2025, row 27 gives 28.03.2025 and row 28 starts again at 01.03.2025.
  for (int i = 1; i <= rows; ++i) {
    // The amount goes through pdfSafeText, which turns the euro sign into EUR; the text test
    // expects 12,50 EUR and no U+20AC.
    table.rows.append(PdfTableRow{
        {ctx.tableCell(pdfText(QStringLiteral("Termin %1").arg(i), ctx.textStyle({.size = 9}))),
         ctx.tableCell(pdfText(QStringLiteral("%1.03.2025").arg(1 + i % 28, 2, 10, QLatin1Char('0')),
                               ctx.textStyle({.size = 9}))),
         ctx.tableCell(pdfText(pdfSafeText(QString::fromUtf8("12,50 €")), ctx.textStyle({.size = 9}), right),
                       PdfAlignment::centerRight())},
        {}});
  }
  return pdfTable(table);
}

// A letter over two pages: letterhead, address block with a summary card,
// a title and a table of `rows` appointments with a header row.
QByteArray sampleLetter(bool ownStationery, int rows) {
  const Office office = sampleOffice(ownStationery);
  const PdfLayoutContext ctx = PdfLayoutContext::create(office);
  PdfPageRun run;
  run.theme = ctx.pageTheme();
  const PdfFontSet fonts = ctx.fonts();
  run.footer = [office, fonts](int page, int count) {
    return buildPdfFooter(fonts.regular, fonts.medium, office, page, count);
  };
  const PdfBlock table = appointmentRows(ctx, rows);
  run.body = {ctx.letterhead(),
              ctx.addressWindow({QStringLiteral("Frau"), QStringLiteral("  "), QString::fromUtf8("Anna Müller"),
                                 QStringLiteral("Lindenweg 4"), QStringLiteral("12345 Musterstadt")},
                                ctx.dataTable({{QStringLiteral("Rezept vom"), QStringLiteral("01.03.2025")},
                                               {QStringLiteral("Termine"), QString::number(rows)}})),
              ctx.sectionTitle(QString::fromUtf8("Terminübersicht"), QStringLiteral("Stand 10.03.2025")),
              pdfGap(0, 12),
              table};
  return writePdfDocument({QString::fromUtf8("Terminübersicht"), {run}});
}

// The table alone on letter pages with the practice footer.
QByteArray appointmentTable(int rows) {
  const Office office = sampleOffice(false);
  const PdfLayoutContext ctx = PdfLayoutContext::create(office);
  PdfPageRun run;
  run.theme = ctx.pageTheme();
  const PdfFontSet fonts = ctx.fonts();
  run.footer = [office, fonts](int page, int count) {
    return buildPdfFooter(fonts.regular, fonts.medium, office, page, count);
  };
  run.body = {ctx.sectionTitle(QStringLiteral("Termine")), appointmentRows(ctx, rows)};
  return writePdfDocument({QStringLiteral("Termine"), {run}});
}

class SampleLetter : public ::testing::Test {
 protected:
  // GTEST_SKIP in SetUp also keeps the test body from running, so a machine without the fonts
  // reports skipped tests instead of wrong measurements.
  void SetUp() override {
    const QString missing = registerDocumentFonts();
    if (!missing.isEmpty()) GTEST_SKIP() << "fonts missing: " << missing.toStdString();
  }
};

// The document reads from the buffer, so the buffer is declared first and destroyed last. The data
// has to be set before opening, since an open QBuffer refuses setData.
int pageCount(const QByteArray& pdf) {
  QBuffer buffer;
  buffer.setData(pdf);
  buffer.open(QIODevice::ReadOnly);
  QPdfDocument document;
  document.load(&buffer);
  return document.pageCount();
}

// First and last page are the same number, counted from 1, which limits the output to one page.
// runPdfTool replaces {pdf} with the path of a temporary file, and the dash sends the text to
// standard output. The -layout option keeps table columns side by side, which the header pattern
// relies on.
QString pageText(const QString& tool, const QByteArray& pdf, int page) {
  const QString p = QString::number(page);
  return runPdfTool(tool, {QStringLiteral("-layout"), QStringLiteral("-f"), p, QStringLiteral("-l"), p,
                           QStringLiteral("{pdf}"), QStringLiteral("-")},
                    pdf);
}

TEST_F(SampleLetter, IsAnA4DocumentOfTwoPages) {
  PDF_TOOL_OR_SKIP(pdfinfo, "pdfinfo");
  const QByteArray pdf = sampleLetter(false, 40);
  const QString info = runPdfTool(pdfinfo, {QStringLiteral("{pdf}")}, pdf);
  // The pattern ends in a line break so that a count such as 20 does not pass for 2.
  EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\n")))) << info.toStdString();
  // A4 is 210 by 297 mm; at 72 / 25.4 points per millimetre that is 595.28 by 841.89.
  EXPECT_TRUE(info.contains(QStringLiteral("595.28 x 841.89 pts (A4)"))) << info.toStdString();
}

TEST_F(SampleLetter, ShowsTheRecipientTheSafeTextsAndThePageNumbers) {
  PDF_TOOL_OR_SKIP(pdftotext, "pdftotext");
  const QByteArray pdf = sampleLetter(false, 40);
  const QString first = pageText(pdftotext, pdf, 1), second = pageText(pdftotext, pdf, 2);
  for (const char* expected : {"Frau", "Anna Müller", "Lindenweg 4", "Praxis am Markt · Marktplatz 1 · 12345 Musterstadt",
                               "Terminübersicht", "Seite 1 von 2", "12,50 EUR", "Tel. 0123 45678"})
    EXPECT_TRUE(first.contains(QString::fromUtf8(expected))) << expected << " in\n" << first.toStdString();
  EXPECT_TRUE(second.contains(QStringLiteral("Seite 2 von 2"))) << second.toStdString();
  EXPECT_FALSE((first + second).contains(QChar(0x20AC)));
}

TEST_F(SampleLetter, PutsTheRecipientIntoTheEnvelopeWindow) {
  PDF_TOOL_OR_SKIP(pdftotext, "pdftotext");
  const QString html = runPdfTool(pdftotext, {QStringLiteral("-bbox-layout"), QStringLiteral("-f"), QStringLiteral("1"),
                                              QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("{pdf}"),
                                              QStringLiteral("-")},
                                  sampleLetter(false, 40));
  const QRegularExpression word(QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\"[^>]*>Frau</word>"));
  const QRegularExpressionMatch m = word.match(html);
  ASSERT_TRUE(m.hasMatch()) << html.left(3000).toStdString();
  // 25 mm margin and 5 mm inside the field: 30 mm from the page's edge.
  EXPECT_NEAR(m.captured(1).toDouble(), 85.04, 0.5);
  // Below the letterhead (12 + 24 mm), the 9 mm gap and the sender zone
  // with its 2 mm gap: 45 + 17.7 + 2 mm from the top.
  EXPECT_NEAR(m.captured(2).toDouble(), (45 + 17.7 + 2) * kPdfMm, 2.0);
}

TEST_F(SampleLetter, DrawsFoldMarksOnlyWithoutOwnStationery) {
  struct Case {
    bool ownStationery;
    bool mark;
  };
  for (const Case& c : {Case{false, true}, Case{true, false}}) {
    const QImage page = renderPageAt72Dpi(sampleLetter(c.ownStationery, 60), 0);
    ASSERT_FALSE(page.isNull());
    ASSERT_EQ(page.size(), QSize(595, 842));
    // The mark lies at 297.64 pt, 0.6 pt thick, from the left edge to 17 pt.
    const QColor at = page.pixelColor(8, 297);
    if (c.mark) {
      EXPECT_LT(at.red(), 0xC8) << at.name().toStdString();
      EXPECT_LT(at.red(), at.green()) << "greenish grey " << at.name().toStdString();
      EXPECT_NEAR(at.green() - at.red(), 0x9A - 0x87, 8) << at.name().toStdString();
      EXPECT_EQ(page.pixelColor(30, 297), QColor(Qt::white)) << "ends at 6 mm";
      EXPECT_NE(page.pixelColor(5, 421), QColor(Qt::white)) << "the second mark at 148.5 mm";
    } else {
      EXPECT_EQ(at, QColor(Qt::white)) << at.name().toStdString();
    }
  }
}

TEST_F(SampleLetter, OwnStationeryLeavesOnlyThePageTextInTheFooter) {
  PDF_TOOL_OR_SKIP(pdftotext, "pdftotext");
  const QByteArray pdf = sampleLetter(true, 40);
  const QString first = pageText(pdftotext, pdf, 1);
  EXPECT_TRUE(first.contains(QStringLiteral("Seite 1 von 2"))) << first.toStdString();
  EXPECT_FALSE(first.contains(QStringLiteral("Tel. 0123"))) << "no letterhead or practice footer";
  EXPECT_TRUE(first.contains(QString::fromUtf8("Praxis am Markt · Marktplatz 1"))) << "the sender line stays";
  // Three rows fit on one page, and with a total of one the page text is left out as well.
  const QString single = pageText(pdftotext, sampleLetter(true, 3), 1);
  EXPECT_FALSE(single.contains(QStringLiteral("Seite"))) << "no page text on a one-page document";
}

TEST_F(SampleLetter, EmbedsEveryFontAndNamesRobotoAndNewsreader) {
  PDF_TOOL_OR_SKIP(pdffonts, "pdffonts");
  const QString out = runPdfTool(pdffonts, {QStringLiteral("{pdf}")}, sampleLetter(false, 40));
  // The tool prints a line of column titles and a line of dashes first; mid(2) drops them.
  const QStringList lines = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2);
  ASSERT_FALSE(lines.isEmpty()) << out.toStdString();
  bool roboto = false, newsreader = false;
  for (const QString& line : lines) {
    const QStringList cells = line.simplified().split(QLatin1Char(' '));
    ASSERT_GE(cells.size(), 6) << line.toStdString();
    // Cells are counted from the end because the font type can itself contain a space. The last
    // five are embedded, subset, unicode and the two numbers of the object ID: in a line split
    // into nine cells, index 4 is the embedded flag.
    EXPECT_EQ(cells[cells.size() - 5], QStringLiteral("yes")) << "embedded: " << line.toStdString();
    roboto = roboto || cells[0].contains(QStringLiteral("Roboto"));
    newsreader = newsreader || cells[0].contains(QStringLiteral("Newsreader"));
  }
  EXPECT_TRUE(roboto) << out.toStdString();
  EXPECT_TRUE(newsreader) << out.toStdString();
}

TEST_F(SampleLetter, RepeatsTheTableHeaderOnThePageItRunsOnto) {
  PDF_TOOL_OR_SKIP(pdftotext, "pdftotext");
  const QByteArray pdf = appointmentTable(60);
  ASSERT_EQ(pageCount(pdf), 2);
  const QString first = pageText(pdftotext, pdf, 1), second = pageText(pdftotext, pdf, 2);
  // Header titles appear in capitals in the PDF although the builder passes Termin, Datum and
  // Betrag. The search is case-sensitive, so the header does not count as a row in the patterns
  // further down.
  const QRegularExpression header(QStringLiteral("TERMIN\\s+DATUM\\s+BETRAG"));
  EXPECT_EQ(first.count(header), 1) << first.toStdString();
  // The count of one also supports the position check at the end: indexOf gives -1 for an absent
  // header, which would compare as less.
  EXPECT_EQ(second.count(header), 1) << second.toStdString();
  // Every row once, the first ones on page 1 and the last on page 2.
  const QString both = first + second;
  // The word boundary keeps Termin 1 from matching inside Termin 10 to Termin 19.
  for (int i = 1; i <= 60; ++i)
    EXPECT_EQ(both.count(QRegularExpression(QStringLiteral("Termin %1\\b").arg(i))), 1) << i;
  EXPECT_TRUE(first.contains(QStringLiteral("Termin 1 ")));
  EXPECT_TRUE(second.contains(QStringLiteral("Termin 60")));
  EXPECT_FALSE(first.contains(QStringLiteral("Termin 60")));
  // The header sits at the top of the second page's content, above row one there.
  EXPECT_LT(second.indexOf(header), second.indexOf(QStringLiteral("Termin")));
}

TEST_F(SampleLetter, KeepsAPngOfThePageToLookAt) {
  PDF_TOOL_OR_SKIP(pdftoppm, "pdftoppm");
  const QByteArray pdf = sampleLetter(false, 40);
  if (const QByteArray dir = qgetenv("TOLVANE_SCREEN_IMAGE_DIR"); !dir.isEmpty()) {
    QFile file(QString::fromLocal8Bit(dir) + QStringLiteral("/sample_letter.pdf"));
    if (file.open(QIODevice::WriteOnly)) file.write(pdf);
  }
  // The brand rule spans about 100.95 to 102.05 pt and so covers pixel row 101 in full, which is
  // why page 1 can be compared with the exact colour.
  for (int page : {1, 2}) {
    const QImage png = pdftoppmPage(pdftoppm, pdf, page, QStringLiteral("sample_letter_%1.png").arg(page));
    ASSERT_FALSE(png.isNull()) << page;
    // 595.28 pt can come out as 595 or 596 pixels, while 841.89 gives 842 both rounded and rounded
    // up.
    EXPECT_NEAR(png.width(), 595, 1);
    EXPECT_EQ(png.height(), 842);
    // The letterhead's brand rule (1.1 pt at 34.02 + 68.03 − 1.1 pt) on page 1 only.
    if (page == 1) EXPECT_EQ(png.pixelColor(300, 101).name(), QStringLiteral("#088177"));
  }
}

TEST_F(SampleLetter, ALogoTakesThePlaceOfThePracticeNameFittedToSixteenMillimetres) {
  QImage logo(300, 100, QImage::Format_RGB32);  // 3 : 1
  logo.fill(QColor(0xC0, 0x20, 0x20));
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(logo.save(&buffer, "PNG"));
  const PdfLayoutContext ctx = PdfLayoutContext::create(sampleOffice(false), png);
  ASSERT_FALSE(ctx.logo().isNull());
  PdfPageRun run;
  run.theme = ctx.pageTheme();
  // The run has no footer, so the practice name could reach the text only through the letterhead.
  // That makes its absence below a test of the logo taking its place.
  run.body = {ctx.letterhead()};
  const QByteArray pdf = writePdfDocument({QStringLiteral("x"), {run}});
  const QImage page = renderPageAt72Dpi(pdf, 0);
  // 45.35 pt high, 136 wide, at the left margin, centred in the 66.9 pt
  // above the rule: from 34.02 + 10.78 to 34.02 + 56.13.
  const double top = 12 * kPdfMm + (24 * kPdfMm - 1.1 - 16 * kPdfMm) / 2;
  // The logo colour is 192, 32, 32. The thresholds leave room for smoothing at scaled edges and
  // still reject white, whose green is 255, and the brand colour, whose red is 8.
  const auto red = [&](double x, double y) { return page.pixelColor(int(x), int(y)).red() > 150 && page.pixelColor(int(x), int(y)).green() < 90; };
  // Two probes lie 2 to 3 pt inside opposite corners of the 136 by 45.35 pt box, the other three 2
  // to 3 pt outside its right, top and bottom edges. Together they pin size and position to a few
  // points.
  EXPECT_TRUE(red(25 * kPdfMm + 2, top + 2));
  EXPECT_TRUE(red(25 * kPdfMm + 133, top + 16 * kPdfMm - 2));
  EXPECT_FALSE(red(25 * kPdfMm + 139, top + 20));
  EXPECT_FALSE(red(25 * kPdfMm + 20, top - 2));
  EXPECT_FALSE(red(25 * kPdfMm + 20, top + 16 * kPdfMm + 2));
  const QStringList texts = pdfPageTexts(pdf);
  ASSERT_EQ(texts.size(), 1);
  EXPECT_FALSE(texts[0].contains(QStringLiteral("Praxis am Markt"))) << "the logo stands for the name";
  EXPECT_TRUE(texts[0].contains(QStringLiteral("Marktplatz 1")));
}

TEST_F(SampleLetter, StatusPillsTakeTheirKindsColours) {
  const PdfLayoutContext ctx = PdfLayoutContext::create(sampleOffice(false));
  struct Case {
    PracticeStatusKind kind;
    QColor text, background;
  };
  const PdfPalette& p = ctx.palette();
  for (const Case& c : {Case{PracticeStatusKind::positive, p.positive, p.positiveBackground},
                        Case{PracticeStatusKind::negative, p.negative, p.negativeBackground},
                        Case{PracticeStatusKind::planned, p.brand, Qt::white},
                        Case{PracticeStatusKind::neutral, p.muted, p.fill}}) {
    PdfPageRun run;
    // Margins of 100 pt put the pill's top left corner at 100, 100, so the probes below are plain
    // offsets from it.
    run.theme.margins = QMarginsF(100, 100, 100, 100);
    run.body = {PdfStyles::statusPill(ctx, QStringLiteral("Abgeschlossen"), c.kind)};
    const QImage page = renderPageAt72Dpi(writePdfDocument({QStringLiteral("x"), {run}}), 0);
    // The dot's centre: 7 in, 4.5 wide, in the middle of the pill's height.
    EXPECT_EQ(page.pixelColor(int(100 + 7 + 2.25), int(100 + 1.6 + 5)).name(), c.text.name()) << int(c.kind);
    // Pixel 105 lies between the pill's left edge and the dot, which starts 7 pt in, so it shows
    // the background. The probe at 98 lies left of the pill and must have stayed paper.
    EXPECT_EQ(page.pixelColor(int(100 + 5), int(100 + 6)).name(), c.background.name()) << int(c.kind);
    EXPECT_EQ(page.pixelColor(98, 106), QColor(Qt::white)) << int(c.kind);
  }
}

// ---- the flow


QByteArray blockAfterGap(double gap, bool keepTogether) {
  PdfTextStyle style;
  style.font = PdfFontSet::standard().regular;
  style.size = 12;
  QList<PdfBlock> lines;
  for (int i = 1; i <= 8; ++i) lines.append(pdfText(QStringLiteral("Absatz Zeile %1").arg(i), style));
  const PdfBlock block = pdfColumn(lines, {.cross = PdfCrossAxis::start, .fillMain = false});
  PdfPageRun run;
  run.theme.margins = QMarginsF(50, 50, 50, 50);
  // The gap pushes Davor down the page, and Davor marks the page on which the block would have
  // started. The same block goes in with or without the wrapper, so a difference between the two
  // results comes from pdfKeepTogether.
  run.body = {pdfGap(10, gap), pdfText(QStringLiteral("Davor"), style), keepTogether ? pdfKeepTogether(block) : block};
  return writePdfDocument({QStringLiteral("x"), {run}});
}

// The gap leaves 14 + 4 × 14.5 = 72 pt between the margins: 14 for Davor and 58 for four lines.
// The plain block must split there first, otherwise the second half would prove nothing about
// keeping together.
TEST_F(SampleLetter, AKeepTogetherBlockMovesWholeToTheNextPage) {
  // About four of the eight lines fit below the gap.
  const double gap = pdfpage::a4.height() - 100 - 14 - 4 * 14.5;
  const QStringList split = pdfPageTexts(blockAfterGap(gap, false));
  ASSERT_EQ(split.size(), 2);
  EXPECT_TRUE(split[0].contains(QStringLiteral("Absatz Zeile 1")));
  EXPECT_TRUE(split[1].contains(QStringLiteral("Absatz Zeile 8")));
  EXPECT_FALSE(split[1].contains(QStringLiteral("Absatz Zeile 1")));

  const QStringList kept = pdfPageTexts(blockAfterGap(gap, true));
  ASSERT_EQ(kept.size(), 2);
  EXPECT_TRUE(kept[0].contains(QStringLiteral("Davor")));
  EXPECT_FALSE(kept[0].contains(QStringLiteral("Absatz")));
  for (int i = 1; i <= 8; ++i) EXPECT_TRUE(kept[1].contains(QStringLiteral("Absatz Zeile %1").arg(i))) << i;
}

// 80 lines at about 14.5 pt need 1160 pt, more than the 742 pt between the margins. Divided
// straight after Davor they would fit on two pages; the third page shows that the block first
// moved to a fresh page and was split there.
TEST_F(SampleLetter, AKeepTogetherBlockTallerThanAPageIsStillDivided) {
  PdfTextStyle style;
  style.font = PdfFontSet::standard().regular;
  style.size = 12;
  QList<PdfBlock> lines;
  for (int i = 1; i <= 80; ++i) lines.append(pdfText(QStringLiteral("Zeile %1").arg(i), style));
  PdfPageRun run;
  run.theme.margins = QMarginsF(50, 50, 50, 50);
  run.body = {pdfText(QStringLiteral("Davor"), style),
              pdfKeepTogether(pdfColumn(lines, {.cross = PdfCrossAxis::start, .fillMain = false}))};
  const QStringList pages = pdfPageTexts(writePdfDocument({QStringLiteral("x"), {run}}));
  ASSERT_EQ(pages.size(), 3) << "moved once, then divided";
  EXPECT_FALSE(pages[0].contains(QStringLiteral("Zeile")));
  EXPECT_TRUE(pages[1].contains(QStringLiteral("Zeile 1")));
  EXPECT_TRUE(pages[2].contains(QStringLiteral("Zeile 80")));
}

}  // namespace
}  // namespace tolvane::documents
