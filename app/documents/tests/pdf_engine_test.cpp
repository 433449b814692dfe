/*
 * Builds small documents from blocks, writes them as PDF and checks the outcome from outside: the
 * text of the pages, pixels of a rendered page, measured sizes or the findings of command line
 * tools. Pages are rendered at 72 dpi, where one pixel is one point, so expected positions are
 * layout numbers shifted by kMargin. oneRun() wraps blocks into a one-run plan, firstPage() turns
 * a block into a picture, and ink() finds what was drawn there. The fixture registers the fonts
 * before each test, since text widths and line breaks depend on them.
 */
#include "documents/PdfEngine.h"
#include "core/QrMatrix.h"
#include "documents/PdfLayoutContext.h"

#include "pdftools_fixture.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace tolvane::documents {
namespace {

using testing::registerDocumentFonts;
using testing::pdfPageTexts;
using testing::renderPageAt72Dpi;
using testing::runPdfTool;

// In points, on all four sides. An A4 page of 595.28 × 841.89 keeps 495.28 × 741.89 for content,
// and the first block starts at pixel (50, 50).
constexpr double kMargin = 50;

class PdfEngine : public ::testing::Test {
 protected:
  // A skip in SetUp() keeps the test body from running. With substitute fonts the expected widths
  // and line breaks need not hold.
  void SetUp() override {
    const QString missing = registerDocumentFonts();
    if (!missing.isEmpty()) GTEST_SKIP() << "fonts missing: " << missing.toStdString();
  }
};

// The margins are set explicitly, so the pixel positions in the tests do not hang on the theme's
// defaults. Without a footer argument the run gets an empty callback.
PdfDocumentPlan oneRun(const QList<PdfBlock>& body, PdfPageCallback footer = {}) {
  PdfPageRun run;
  run.theme.margins = QMarginsF(kMargin, kMargin, kMargin, kMargin);
  run.body = body;
  run.footer = std::move(footer);
  return {QStringLiteral("Test"), {run}};
}

QImage firstPage(const PdfBlock& block) { return renderPageAt72Dpi(writePdfDocument(oneRun({block})), 0); }


// The bounds of the pixels darker than light grey.
QRect ink(const QImage& image, const QRect& within = {}) {
  // A null rectangle means the whole image. Any other is cut to the image, so pixel() is not asked
  // for a point outside it.
  const QRect area = within.isNull() ? image.rect() : within & image.rect();
  QRect bounds;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (qGray(image.pixel(x, y)) < 160) bounds |= QRect(x, y, 1, 1);
  // right() and bottom() name the last inked pixel, not the one after it. A page without ink gives
  // a null rectangle.
  return bounds;
}

PdfTextStyle style(double size = 12) {
  PdfTextStyle s;
  s.font = PdfFontSet::standard().regular;
  s.size = size;
  return s;
}

// Gives the child a fixed width to wrap, clip or shrink against, independent of the page.
PdfBlock boxOfWidth(double width, const PdfBlock& child) {
  PdfBoxOptions o;
  o.width = width;
  return pdfBox(o, child);
}

// Without a width the block takes what it is offered, which the flex children and table cells
// below rely on. The colour is captured by value because the painting happens after this function
// has returned.
PdfBlock filled(std::optional<double> width, double height, QColor color) {
  return pdfPainter(width, height, [color](QPainter& p, const QSizeF& size) { p.fillRect(QRectF(QPointF(), size), color); });
}

TEST_F(PdfEngine, APageBreakStartsTheFollowingBlocksOnANewPageUnlessThePageIsEmpty) {
  const PdfBlock text = pdfText(QStringLiteral("Anlage"), style());
  struct Case {
    const char* name;
    QList<PdfBlock> body;
    QStringList pages;  // the text each page holds
  };
  // A break takes effect once there is something on the page, so a leading or doubled one leaves
  // no blank page. Inside a column it does not divide anything, and both texts stay on one page.
  const QList<Case> cases{
      {"between two blocks", {pdfText(QStringLiteral("Brief"), style()), pdfPageBreak(), text}, {"Brief", "Anlage"}},
      {"at the start of the run", {pdfPageBreak(), text}, {"Anlage"}},
      {"twice in a row", {pdfText(QStringLiteral("Brief"), style()), pdfPageBreak(), pdfPageBreak(), text},
       {"Brief", "Anlage"}},
      {"inside a column", {pdfColumn({pdfText(QStringLiteral("Brief"), style()), pdfPageBreak(), text})},
       {"Brief\nAnlage"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QStringList pages = pdfPageTexts(writePdfDocument(oneRun(c.body)));
    // Stops the case here on a mismatch, as the loop below indexes both lists by the same number.
    ASSERT_EQ(pages.size(), c.pages.size());
    // simplified() turns the line breaks of the extracted text into single blanks, so the expected
    // text is converted the same way.
    for (qsizetype i = 0; i < pages.size(); ++i)
      EXPECT_EQ(pages[i].simplified(), QString(c.pages[i]).replace(QLatin1Char('\n'), QLatin1Char(' ')));
  }
}

TEST_F(PdfEngine, AMeasuredTextIsAsWideAsItsWidestLineWithinTheLimit) {
  const PdfBlock shortText = pdfText(QStringLiteral("kurz"), style());
  const PdfBlock longText = pdfText(QString(QStringLiteral("ein langer Satz ")).repeated(20), style());
  const QSizeF one = pdfMeasure(shortText, 400);
  EXPECT_GT(one.width(), 10);
  EXPECT_LT(one.width(), 60);
  const QSizeF wrapped = pdfMeasure(longText, 200);
  EXPECT_LE(wrapped.width(), 200);
  // The width is that of the widest wrapped line: close to the limit of 200, but not simply the
  // limit.
  EXPECT_GT(wrapped.width(), 150);
  EXPECT_GT(wrapped.height(), 5 * one.height());
  // Laid out in a box of the measured width, the text keeps its line count.
  PdfBoxOptions exact;
  // Uses the measured width as the new limit. Were it even slightly too small, the widest line
  // would wrap again and the height would grow by a line.
  exact.width = pdfMeasure(longText, 300).width();
  EXPECT_DOUBLE_EQ(pdfMeasure(pdfBox(exact, longText), 500).height(), pdfMeasure(longText, 300).height());
}

TEST_F(PdfEngine, AnImageIsStoredAsJpegUnlessItIsToStayLossless) {
  PDF_TOOL_OR_SKIP(pdfimages, "pdfimages");
  QImage image(64, 64, QImage::Format_RGB32);
  image.fill(Qt::white);
  // A checkerboard of 8-pixel squares: (8, 0) gives 1 + 0 and turns black, (8, 8) gives 1 + 1 and
  // stays white.
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      if ((x / 8 + y / 8) % 2) image.setPixel(x, y, qRgb(0, 0, 0));
  for (const auto& [encoding, stored] : {std::pair{PdfImageEncoding::compact, "jpeg"},
                                         std::pair{PdfImageEncoding::lossless, "image"}}) {
    SCOPED_TRACE(stored);
    const QByteArray pdf =
        writePdfDocument(oneRun({pdfImage(image, 100, 100, PdfAlignment::center(), encoding)}));
    const QStringList lines =
        runPdfTool(pdfimages, {QStringLiteral("-list"), QStringLiteral("{pdf}")}, pdf).split(QLatin1Char('\n'));
    // The listing starts with a heading and a rule, so the first image stands at index 2.
    ASSERT_GE(lines.size(), 3);
    const QStringList fields = lines[2].simplified().split(QLatin1Char(' '));
    ASSERT_GE(fields.size(), 9);
    // The ninth column of the listing is the encoding: "jpeg" for JPEG data, "image" for a raster
    // image that is not stored in a special image format.
    EXPECT_EQ(fields[8], QLatin1String(stored));
  }
}

TEST_F(PdfEngine, ASingleLineIsClippedOrScaledDownToItsWidth) {
  const QString text = QStringLiteral("Ein recht langer Text in einer Zeile");
  PdfTextOptions overflow;
  // Without soft wrapping the text stays on one line; the clipped and fitted options start from
  // copies of this.
  overflow.softWrap = false;
  PdfTextOptions clipped = overflow;
  clipped.clip = true;
  PdfTextOptions fitted = overflow;
  fitted.scaleDownToFit = true;

  const QRect free = ink(firstPage(boxOfWidth(80, pdfText(text, style(), overflow))));
  // The reference for the other two: the line must really be longer than its box of 80, or
  // clipping and shrinking would have nothing to do.
  EXPECT_GT(free.right(), kMargin + 120) << "without clipping the line runs on";
  const QRect cut = ink(firstPage(boxOfWidth(80, pdfText(text, style(), clipped))));
  EXPECT_LE(cut.right(), kMargin + 80);
  // Cutting in the middle of a letter leaves ink close to the edge. Dropping whole words or
  // letters would tend to end the line earlier.
  EXPECT_GE(cut.right(), kMargin + 74) << "cut at the edge, not shortened";
  // Kept as a document because it is examined twice, as a picture for the size and as text for
  // completeness.
  const QByteArray fittedPdf = writePdfDocument(oneRun({boxOfWidth(80, pdfText(text, style(), fitted))}));
  const QRect small = ink(renderPageAt72Dpi(fittedPdf, 0));
  EXPECT_LE(small.right(), kMargin + 80);
  EXPECT_LT(small.height(), free.height()) << "a smaller font";
  EXPECT_TRUE(pdfPageTexts(fittedPdf).value(0).contains(text)) << "all of it, smaller";
}

TEST_F(PdfEngine, WrappedTextStopsAtItsLineLimitAndKeepsItsLineSpacing) {
  const QString text = QStringLiteral("eins zwei drei vier fuenf sechs sieben acht neun zehn elf zwoelf");
  PdfTextOptions limited;
  limited.maxLines = 2;
  const QStringList texts = pdfPageTexts(writePdfDocument(oneRun({boxOfWidth(90, pdfText(text, style(), limited))})));
  ASSERT_EQ(texts.size(), 1);
  EXPECT_TRUE(texts[0].contains(QStringLiteral("eins")));
  // The last word must be missing from the document's text, not merely out of sight.
  EXPECT_FALSE(texts[0].contains(QStringLiteral("zwoelf"))) << texts[0].toStdString();

  // Two lines: the extra leading lies between them.
  PdfTextStyle spaced = style();
  spaced.lineSpacing = 20;
  const QString twoLines = QStringLiteral("Oben\nUnten");
  const QRect tight = ink(firstPage(pdfText(twoLines, style())));
  const QRect loose = ink(firstPage(pdfText(twoLines, spaced)));
  // One gap between two lines, so the spacing of 20 counts once. The tolerance covers the rounding
  // to whole pixels.
  EXPECT_NEAR(loose.height() - tight.height(), 20, 1.5);
}

TEST_F(PdfEngine, LetterSpacingWidensEachLetter) {
  PdfTextStyle spaced = style();
  spaced.letterSpacing = 3;
  const QString word = QStringLiteral("ABCDEFGH");
  const QRect plain = ink(firstPage(pdfText(word, style())));
  const QRect wide = ink(firstPage(pdfText(word, spaced)));
  // Eight letters have seven gaps, so the ink grows by 3 × 7 = 21; spacing after the last letter
  // adds none.
  EXPECT_NEAR(wide.width() - plain.width(), 3 * (word.size() - 1), 2.5);
}

TEST_F(PdfEngine, RowsShareTheFreeWidthByFlexAndSpreadTheirChildren) {
  // The fixed child takes 95.28 of this, which leaves a round 400 for the flex children: 100 for
  // share 1 and 300 for share 3.
  const double content = pdfpage::a4.width() - 2 * kMargin;  // 495.28
  const QImage shares = firstPage(pdfRow({filled(95.28, 20, Qt::black), pdfExpanded(filled(std::nullopt, 20, Qt::red), 1),
                                          pdfExpanded(filled(std::nullopt, 20, Qt::blue), 3)}));
  const int y = int(kMargin + 10);
  EXPECT_EQ(shares.pixelColor(int(kMargin + 90), y), QColor(Qt::black));
  // This and the next probe lie 5 points to either side of the border between the shares, so a
  // wrong division shows up in one of them.
  EXPECT_EQ(shares.pixelColor(int(kMargin + 95.28 + 95), y), QColor(Qt::red));     // 100 wide
  EXPECT_EQ(shares.pixelColor(int(kMargin + 95.28 + 105), y), QColor(Qt::blue));   // then 300
  EXPECT_EQ(shares.pixelColor(int(kMargin + content - 2), y), QColor(Qt::blue));
  EXPECT_EQ(shares.pixelColor(int(kMargin + content + 2), y), QColor(Qt::white));

  // Spread: first at the left edge, last at the right; aligned at their bottoms.
  const QImage spread = firstPage(pdfRow({filled(20, 40, Qt::red), filled(20, 10, Qt::blue)},
                                         {.main = PdfMainAxis::spaceBetween, .cross = PdfCrossAxis::end}));
  // The row is as high as its taller child, 40. Aligned at the end, the blue block of 10 covers 30
  // to 40: 35 is blue and 25 still white.
  EXPECT_EQ(spread.pixelColor(int(kMargin + content - 10), int(kMargin + 35)), QColor(Qt::blue));
  EXPECT_EQ(spread.pixelColor(int(kMargin + content - 10), int(kMargin + 25)), QColor(Qt::white));
  EXPECT_EQ(spread.pixelColor(int(kMargin + 10), int(kMargin + 5)), QColor(Qt::red));
}

TEST_F(PdfEngine, WrapStartsANewRunWhereTheWidthEnds) {
  QList<PdfBlock> chips;
  // Two chips need 200 + 10 + 200 = 410 of the 495.28 available; a third would need 620. The runs
  // therefore start at 0, 25 and 50.
  for (int i = 0; i < 5; ++i) chips.append(filled(200, 20, Qt::black));
  const QImage page = firstPage(pdfWrap(chips, 10, 5));
  // Two chips per run of 495 pt: three runs of 20 with 5 between.
  EXPECT_EQ(page.pixelColor(int(kMargin + 300), int(kMargin + 60)), QColor(Qt::white)) << "one chip in the last run";
  EXPECT_EQ(page.pixelColor(int(kMargin + 100), int(kMargin + 60)), QColor(Qt::black));
  // The second run covers 25 to 45 and holds two chips, unlike the last one probed above.
  EXPECT_EQ(page.pixelColor(int(kMargin + 300), int(kMargin + 35)), QColor(Qt::black));
  EXPECT_EQ(page.pixelColor(int(kMargin + 205), int(kMargin + 10)), QColor(Qt::white)) << "the spacing";
  EXPECT_EQ(page.pixelColor(int(kMargin + 100), int(kMargin + 22)), QColor(Qt::white)) << "the run spacing";
}

TEST_F(PdfEngine, BoxesDrawTheirFillBordersAndRoundCorners) {
  PdfBoxOptions o;
  o.width = 100;
  o.height = 60;
  o.decoration.fill = QColor(Qt::red);
  // Borders lie inside the given size: the left one covers 0 to 6 and the bottom one 56 to 60, so
  // a probe at 62 already finds paper.
  o.decoration.border.left = PdfBorderSide{6, Qt::blue};
  o.decoration.border.bottom = PdfBorderSide{4, Qt::black};
  const QImage square = firstPage(pdfBox(o));
  EXPECT_EQ(square.pixelColor(int(kMargin + 2), int(kMargin + 30)), QColor(Qt::blue));
  EXPECT_EQ(square.pixelColor(int(kMargin + 50), int(kMargin + 30)), QColor(Qt::red));
  EXPECT_EQ(square.pixelColor(int(kMargin + 50), int(kMargin + 58)), QColor(Qt::black));
  EXPECT_EQ(square.pixelColor(int(kMargin + 50), int(kMargin + 62)), QColor(Qt::white));

  PdfBoxOptions round;
  round.width = 100;
  round.height = 60;
  round.decoration.fill = QColor(Qt::red);
  round.decoration.radius = 20;
  const QImage rounded = firstPage(pdfBox(round));
  // The corner's arc is centred 20 points in from both edges. A point 1 from each edge is about 27
  // away from that centre, outside the radius of 20.
  EXPECT_EQ(rounded.pixelColor(int(kMargin + 1), int(kMargin + 1)), QColor(Qt::white)) << "corner cut";
  // At 20 points the arc has ended and the straight top edge begins, so the fill reaches up to it.
  EXPECT_EQ(rounded.pixelColor(int(kMargin + 20), int(kMargin + 2)), QColor(Qt::red));

  // A child placed by the alignment inside the box's padding.
  PdfBoxOptions aligned;
  aligned.width = 100;
  aligned.height = 60;
  // The order is left, top, right, bottom, so the padding is on the right and at the bottom.
  aligned.padding = QMarginsF(0, 0, 10, 10);
  aligned.alignment = PdfAlignment::bottomRight();
  const QImage placed = firstPage(pdfBox(aligned, filled(20, 20, Qt::blue)));
  // 20 × 20 ending 10 before the right and bottom edges: 70 to 90, 30 to 50.
  EXPECT_EQ(placed.pixelColor(int(kMargin + 80), int(kMargin + 40)), QColor(Qt::blue));
  EXPECT_EQ(placed.pixelColor(int(kMargin + 65), int(kMargin + 40)), QColor(Qt::white));
  EXPECT_EQ(placed.pixelColor(int(kMargin + 95), int(kMargin + 40)), QColor(Qt::white));
  EXPECT_EQ(placed.pixelColor(int(kMargin + 80), int(kMargin + 25)), QColor(Qt::white));
  EXPECT_EQ(placed.pixelColor(int(kMargin + 80), int(kMargin + 55)), QColor(Qt::white));
}

TEST_F(PdfEngine, ImagesKeepTheirProportionsAtTheirAlignment) {
  QImage wide(40, 20, QImage::Format_RGB32);
  wide.fill(Qt::blue);
  // 2 : 1 into 200 × 30: 60 wide, at the left and centred vertically.
  const QImage page = firstPage(pdfImage(wide, 200.0, 30.0, PdfAlignment::centerLeft()));
  // JPEG storage may shift a pure colour a little, so a colour close to blue is accepted.
  const auto blue = [&](int x, int y) {
    const QColor c = page.pixelColor(x, y);
    return c.blue() > 240 && c.red() < 15 && c.green() < 15;
  };
  EXPECT_TRUE(blue(int(kMargin + 2), int(kMargin + 15)));
  EXPECT_TRUE(blue(int(kMargin + 57), int(kMargin + 15)));
  // The height of 30 limits the picture to a width of 60, so the rest of the 200 stays empty; a
  // stretched picture would be blue here.
  EXPECT_EQ(page.pixelColor(int(kMargin + 64), int(kMargin + 15)), QColor(Qt::white));
  EXPECT_TRUE(blue(int(kMargin + 30), int(kMargin + 2)));
  EXPECT_EQ(page.pixelColor(int(kMargin + 30), int(kMargin - 2)), QColor(Qt::white));
}

TEST_F(PdfEngine, TableColumnsTakeTheirFixedAndRelativeWidths) {
  PdfTable table;
  // As in the row test, the fixed column leaves 400 for the others: 100 for share 1 and 300 for
  // share 3.
  table.columns = {PdfColumnWidth::fixed(95.28), PdfColumnWidth::flex(1), PdfColumnWidth::flex(3)};
  // The middle cell sets the row's height to 30. The two cells of 10 are aligned at the bottom and
  // cover 20 to 30, which is why most probes use 25 and the one at 5 finds white above the black
  // cell.
  table.rows.append(PdfTableRow{{filled(std::nullopt, 10, Qt::black), filled(std::nullopt, 30, Qt::red),
                                 filled(std::nullopt, 10, Qt::blue)},
                                {}});
  table.cellAlignment = PdfCellAlignment::bottom;
  const QImage page = firstPage(pdfTable(table));
  const int low = int(kMargin + 25);
  EXPECT_EQ(page.pixelColor(int(kMargin + 90), low), QColor(Qt::black));
  EXPECT_EQ(page.pixelColor(int(kMargin + 90), int(kMargin + 5)), QColor(Qt::white)) << "at the row's bottom";
  EXPECT_EQ(page.pixelColor(int(kMargin + 95.28 + 95), int(kMargin + 5)), QColor(Qt::red));
  EXPECT_EQ(page.pixelColor(int(kMargin + 95.28 + 105), low), QColor(Qt::blue));
  EXPECT_EQ(page.pixelColor(int(kMargin + 494), low), QColor(Qt::blue));
}

TEST_F(PdfEngine, FootersKnowThePageAndTheCountAndGetTheirRoom) {
  // A footer that grows once the document has more than one page: the
  // flow is laid out again with the count, so no block runs under it.
  QList<PdfBlock> blocks;
  // Eight blocks of 100 exceed the 742 points of content with either footer, so the document has
  // to reach a second page.
  for (int i = 1; i <= 8; ++i) {
    PdfBoxOptions o;
    o.height = 100;
    blocks.append(pdfBox(o, pdfText(QStringLiteral("Block %1").arg(i), style())));
  }
  const PdfPageCallback footer = [](int page, int count) {
    PdfBoxOptions o;
    // The height depends on the final page count, which is not known until the blocks have been
    // divided. This is what forces the second layout.
    o.height = count >= 2 ? 100 : 10;
    o.alignment = PdfAlignment::bottomLeft();
    return pdfBox(o, pdfText(QStringLiteral("Fuss %1/%2").arg(page).arg(count), style()));
  };
  const QStringList pages = pdfPageTexts(writePdfDocument(oneRun(blocks, footer)));
  ASSERT_EQ(pages.size(), 2);
  EXPECT_TRUE(pages[0].contains(QStringLiteral("Fuss 1/2")));
  EXPECT_TRUE(pages[1].contains(QStringLiteral("Fuss 2/2")));
  // 742 pt of content less the footer of 100: six blocks on the first page.
  EXPECT_TRUE(pages[0].contains(QStringLiteral("Block 6")));
  // With the small footer 732 points would remain and the seventh block would fit. Finding it here
  // would mean that the first layout was kept and the block ran under the grown footer.
  EXPECT_FALSE(pages[0].contains(QStringLiteral("Block 7"))) << pages[0].toStdString();

  // Seven blocks fit one page with the small footer.
  blocks.removeLast();
  // Seven blocks and the footer of 10 need 710 of 742 points, so the count stays 1 and the footer
  // does not grow.
  const QStringList single = pdfPageTexts(writePdfDocument(oneRun(blocks, footer)));
  ASSERT_EQ(single.size(), 1);
  EXPECT_TRUE(single[0].contains(QStringLiteral("Fuss 1/1")));
}

TEST_F(PdfEngine, ALongTextRunsOnToTheNextPageLineByLine) {
  QStringList lines;
  // At 12 points, 90 lines are too many for one page but fit on two.
  for (int i = 1; i <= 90; ++i) lines.append(QStringLiteral("Befundzeile %1").arg(i));
  // Two spans, so the division also has to divide the styles.
  PdfTextStyle strong = style();
  strong.font = PdfFontSet::standard().medium;
  const QByteArray pdf = writePdfDocument(oneRun(
      {pdfText(QStringLiteral("Davor"), style()),
       pdfRichText({PdfSpan{lines.mid(0, 45).join(QLatin1Char('\n')) + QLatin1Char('\n'), style()},
                    PdfSpan{lines.mid(45).join(QLatin1Char('\n')), strong}})}));
  const QStringList pages = pdfPageTexts(pdf);
  ASSERT_EQ(pages.size(), 2);
  EXPECT_TRUE(pages[0].contains(QStringLiteral("Davor")));
  // The word boundary keeps "Befundzeile 1" from matching "Befundzeile 10".
  EXPECT_TRUE(pages[0].contains(QRegularExpression(QStringLiteral("Befundzeile 1\\b"))));
  const QString both = pages[0] + QLatin1Char('\n') + pages[1];
  // Exactly once in both pages together: the division may neither lose a line nor repeat it on the
  // next page.
  for (int i = 1; i <= 90; ++i)
    EXPECT_EQ(both.count(QRegularExpression(QStringLiteral("Befundzeile %1\\b").arg(i))), 1) << i;
  EXPECT_TRUE(pages[1].contains(QStringLiteral("Befundzeile 90")));
  // Nothing below the content area of the first page.
  const QRect used = ink(renderPageAt72Dpi(pdf, 0));
  EXPECT_LE(used.bottom(), pdfpage::a4.height() - kMargin);
}

TEST_F(PdfEngine, QrCodesAreDrawnDarkOnWhiteAndReadBack) {
  PDF_TOOL_OR_SKIP(pdftoppm, "pdftoppm");
  const QString zbar = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
  if (zbar.isEmpty()) GTEST_SKIP() << "zbarimg missing: scripts/install-deps installs zbar-tools";
  const QString payload = QStringLiteral("BCD\n002\n1\nSCT\n\nPraxis am Markt\nDE02120300000000202051\nEUR12.50");
  const QrMatrix matrix = QrMatrix::encode(payload, QrErrorLevel::M);
  ASSERT_FALSE(matrix.isEmpty());
  const QByteArray pdf = writePdfDocument(oneRun({pdfQrCode(matrix, 144, 4)}));
  const QImage page = renderPageAt72Dpi(pdf, 0);
  // The quiet zone of 4 modules on both sides adds 8 to the matrix. A matrix of 29 modules, for
  // example, would be drawn at 144 / 37, about 3.9 points per module.
  const double unit = 144.0 / (matrix.size() + 8);
  // The top-left finder's dark corner and its light ring, the quiet zone white.
  const auto at = [&](double mx, double my) {
    return page.pixelColor(int(kMargin + (4 + mx) * unit), int(kMargin + (4 + my) * unit));
  };
  // Along the diagonal a finder has a dark outer ring at module 0, a light ring at 1 and a dark
  // core from 2 to 4.
  EXPECT_EQ(at(0.5, 0.5), QColor(Qt::black));
  EXPECT_EQ(at(1.5, 1.5), QColor(Qt::white));
  EXPECT_EQ(at(3.5, 3.5), QColor(Qt::black));
  EXPECT_EQ(at(-2, -2), QColor(Qt::white));
  QTemporaryDir dir;
  // pdftoppm is given the name without its ending and adds .png itself; with -singlefile it adds
  // no page number, so this path matches.
  const QString png = dir.filePath(QStringLiteral("qr.png"));
  // Rendered finer than 72 dpi for the reader.
  runPdfTool(pdftoppm, {QStringLiteral("-r"), QStringLiteral("200"), QStringLiteral("-png"), QStringLiteral("-singlefile"),
                        QStringLiteral("{pdf}"), dir.filePath(QStringLiteral("qr"))},
             pdf);
  QProcess reader;
  reader.start(zbar, {QStringLiteral("--quiet"), QStringLiteral("--raw"), png});
  // Bounds the wait to 20 seconds, so a hanging reader fails the test instead of blocking the run.
  ASSERT_TRUE(reader.waitForFinished(20000));
  // The reader ends its output with a line break, which is trimmed; the breaks inside the payload
  // have to survive.
  EXPECT_EQ(QString::fromUtf8(reader.readAllStandardOutput()).trimmed(), payload);
}

TEST_F(PdfEngine, ABlockTallerThanAPageTakesAPageOfItsOwnAndNoBlankOneBefore) {
  // Too tall for any page and indivisible: placed on a page of its own,
  // cut at the page's edge; the empty block before it starts no page.
  const PdfBlock tall = pdfColumn({pdfGap(10, 0), filled(100, 900, Qt::black)}, {.cross = PdfCrossAxis::start});
  // The gap of height 0 stands first in the column. If it were placed alone before the tall block,
  // an empty page would appear and the count would be 2.
  EXPECT_EQ(pageCountOf(*layoutPdfDocument(oneRun({tall}))), 1);
  // Laid out first and painted afterwards, the two steps that writePdfDocument() otherwise spares
  // the tests.
  const auto after = layoutPdfDocument(oneRun({pdfText(QStringLiteral("Davor"), style()), tall,
                                               pdfText(QStringLiteral("Danach"), style())}));
  const QStringList pages = pdfPageTexts(paintPdfDocument(*after, QStringLiteral("x")));
  // The tall block shares its page with neither neighbour: the text before it stays on the first
  // page and the text after it moves to the third.
  ASSERT_EQ(pages.size(), 3);
  EXPECT_TRUE(pages[0].contains(QStringLiteral("Davor")));
  EXPECT_TRUE(pages[2].contains(QStringLiteral("Danach")));
}

TEST_F(PdfEngine, EachRunStartsOnANewPageOfItsOwnSize) {
  PdfDocumentPlan plan = oneRun({pdfText(QStringLiteral("Erste"), style())});
  PdfPageRun a6;
  // Sets just the page size and leaves the theme's margins as they come, so kMargin does not apply
  // to this page.
  a6.theme.pageSize = pdfpage::a6;
  a6.body = {pdfText(QStringLiteral("Zweite"), style())};
  plan.runs.append(a6);
  const QByteArray pdf = writePdfDocument(plan);
  // The document reads from this buffer, which therefore has to outlive it; declared first, it is
  // destroyed last.
  QBuffer buffer;
  buffer.setData(pdf);
  buffer.open(QIODevice::ReadOnly);
  QPdfDocument document;
  document.load(&buffer);
  ASSERT_EQ(document.pageCount(), 2);
  EXPECT_NEAR(document.pagePointSize(0).width(), 595.28, 0.01);
  EXPECT_NEAR(document.pagePointSize(0).height(), 841.89, 0.01);
  EXPECT_NEAR(document.pagePointSize(1).width(), 297.64, 0.01);
  EXPECT_NEAR(document.pagePointSize(1).height(), 419.53, 0.01);
  EXPECT_TRUE(document.getAllText(1).text().contains(QStringLiteral("Zweite")));
  // Drawing is measured from the page's top: the A6 text starts at its top.
  const QRect top = ink(renderPageAt72Dpi(pdf, 1));
  // PDF coordinates count from the bottom of a page. Positions worked out from the A4 height would
  // be off by 841.89 - 419.53, about 422 points, on this smaller page.
  EXPECT_LT(top.top(), 14);
}

}  // namespace
}  // namespace tolvane::documents
