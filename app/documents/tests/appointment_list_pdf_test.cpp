/*
 * Checks the printed list of appointments, from the info boxes at its head to the page counts at
 * its foot. Helpers build rows and list data, the layout writes them to PDF bytes, and the tests
 * read those back in three ways: as text through pdftotext or Qt's reader, as word boxes, and as a
 * rendered image. The image is needed for the line through cancelled rows, which leaves no trace
 * in the text. Tests that write a PDF go through a fixture that first registers the fonts.
 */
#include "documents/PdfLayoutContext.h"
#include "documents/lists/AppointmentListLayout.h"

#include "PdfReading.h"
#include "pdftools_fixture.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace tolvane::documents {
namespace {

using testing::registerDocumentFonts;
using testing::renderPageAt72Dpi;
using testing::runPdfTool;

// The patient's name carries i, so a test can find a single row. The date moves on by a day per
// row and starts again after 20, so row 20 falls on 3 February like row 0, while the printed date
// text stays the same throughout.
AppointmentListPdfRow listRow(int i, bool cancelled = false) {
  AppointmentListPdfRow r;
  r.date = QDate(2025, 2, 3).addDays(i % 20);
  r.dateText = QStringLiteral("Mo, 03.02.2025");
  r.time = QString::fromUtf8("09:00–09:30");
  r.patient = QStringLiteral("Patientin%1").arg(i);
  r.therapist = QStringLiteral("Eva Berg");
  r.treatments = QStringLiteral("KG Massage");
  r.status = cancelled ? QStringLiteral("Abgesagt (Praxis)") : QStringLiteral("Geplant");
  r.statusKind = cancelled ? PracticeStatusKind::negative : PracticeStatusKind::planned;
  r.cancelled = cancelled;
  return r;
}

AppointmentListPdfData list(int rows) {
  AppointmentListPdfData d;
  d.office.name = QStringLiteral("Praxis am Markt");
  d.therapistLabel = QStringLiteral("Alle Therapeuten");
  d.printedAt = QDateTime(QDate(2025, 2, 1), QTime(8, 30));
  for (int i = 0; i < rows; ++i) d.rows.append(listRow(i));
  return d;
}

// Stands outside the fixture below, so it also runs where the fonts are missing.
TEST(AppointmentListInfoBoxes, NameTheFilterAndShowTheSearchOnlyWhenSet) {
  AppointmentListPdfData d = list(3);
  EXPECT_EQ(appointmentListInfoBoxes(d),
            (QList<AppointmentListInfo>{{QStringLiteral("Stand"), QStringLiteral("01.02.2025 08:30")},
                                        {QStringLiteral("Therapeut"), QStringLiteral("Alle Therapeuten")},
                                        {QStringLiteral("Termine"), QStringLiteral("3")}}));
  d.search = QStringLiteral("   ");
  EXPECT_EQ(appointmentListInfoBoxes(d).size(), 3);
  // The search is shown trimmed, and its box goes in before the count, which stays last.
  d.search = QStringLiteral("  kg ");
  d.therapistLabel = QStringLiteral("Eva Berg, Tom Kühn");
  const QList<AppointmentListInfo> boxes = appointmentListInfoBoxes(d);
  ASSERT_EQ(boxes.size(), 4);
  EXPECT_EQ(boxes[1].value, QString::fromUtf8("Eva Berg, Tom Kühn"));
  EXPECT_EQ(boxes[2], (AppointmentListInfo{QStringLiteral("Suche"), QStringLiteral("kg")}));
  EXPECT_EQ(boxes[3].label, QStringLiteral("Termine"));
}

class AppointmentListPdf : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test's body from running, so no PDF is written without its fonts.
    const QString missing = registerDocumentFonts();
    if (!missing.isEmpty()) GTEST_SKIP() << "fonts missing: " << missing.toStdString();
  }
};

TEST_F(AppointmentListPdf, DateCellsShowTheWeekdayTheDateAndTheTimeOrTheTextAsItIs) {
  const PdfLayoutContext c = PdfLayoutContext::create(Office{});
  struct Case {
    std::optional<QDate> date;
    QString fallback;
    QString secondary;
    const char* expected;
  };
  // With a date, the weekday and the date come from it and the fallback is left out, as the x in
  // the second case shows. Without one, only the fallback is printed and the time is dropped too.
  const QList<Case> cases{
      {QDate(2025, 2, 3), QStringLiteral("Mo, 03.02.2025"), QString::fromUtf8("09:00–09:30"), "MO03.02.202509:00–09:30"},
      {QDate(2025, 2, 9), QStringLiteral("x"), QString(), "SO09.02.2025"},
      {std::nullopt, QStringLiteral("irgendwann"), QStringLiteral("09:00"), "irgendwann"},
  };
  for (const Case& k : cases) {
    PdfPageRun run;
    run.body = {PdfStyles::dateCell(c, k.date, k.fallback, {.fontSize = 9, .secondary = k.secondary})};
    QString text = testing::readPdf(writePdfDocument({QStringLiteral("d"), {run}})).text;
    // Line breaks depend on the reader, and readPdf adds one after each page, so whitespace goes
    // before comparing.
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    EXPECT_EQ(text, QString::fromUtf8(k.expected));
  }
}

// The longest unbroken run of ink along a row of pixels through the word,
// as a share of the word's width: a line through the word runs across the
// gaps between its letters.
double longestInkRun(const QImage& page, const QRectF& word) {
  double best = 0;
  // Only the middle of the word is scanned: a box from 100 to 112 gives the pixel rows 104 to 109.
  for (int y = int(word.top() + word.height() / 3); y <= int(word.bottom() - word.height() / 4); ++y) {
    int run = 0, longest = 0;
    for (int x = int(word.left()) + 1; x < int(word.right()) - 1; ++x) {
      // Anything darker than 235 of 255 counts as ink, so pale edge pixels join the run; a lighter
      // pixel sets it back to 0.
      run = qGray(page.pixel(x, y)) < 235 ? run + 1 : 0;
      longest = std::max(longest, run);
    }
    // The scan leaves out a pixel at both ends, hence the 2: a word 52 points wide has 50 pixels,
    // and a run of 48 gives 0.96. The lower bound of 1 avoids a division by zero.
    best = std::max(best, longest / std::max(word.width() - 2, 1.0));
  }
  return best;
}

TEST_F(AppointmentListPdf, CancelledRowsAreStruckThrough) {
  PDF_TOOL_OR_SKIP(pdftotext, "pdftotext");
  AppointmentListPdfData d = list(0);
  d.rows = {listRow(1), listRow(2, true)};
  const QByteArray pdf = writeAppointmentListPdf(d);
  const QString boxes = runPdfTool(pdftotext, {QStringLiteral("-bbox"), QStringLiteral("{pdf}"), QStringLiteral("-")}, pdf);
  // At 72 dpi one pixel is one point, so the word boxes, which pdftotext gives in points from the
  // top left, index the image directly.
  const QImage page = renderPageAt72Dpi(pdf, 0);
  ASSERT_FALSE(page.isNull());
  // The closing tag in the pattern forces a whole word, so Patientin1 isn't found in Patientin10.
  // The text goes in unescaped and must hold no pattern characters. Without a match the rectangle
  // is empty, which the asserts below catch.
  const auto boxOf = [&](const QString& text) {
    const QRegularExpression word(QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" "
                                                 "yMax=\"([0-9.]+)\">%1</word>").arg(text));
    const QRegularExpressionMatch m = word.match(boxes);
    return m.hasMatch() ? QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                                 QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()))
                        : QRectF();
  };
  const QRectF planned = boxOf(QStringLiteral("Patientin1")), cancelled = boxOf(QStringLiteral("Patientin2"));
  ASSERT_FALSE(planned.isEmpty()) << boxes.toStdString();
  ASSERT_FALSE(cancelled.isEmpty());
  // The planned row is the counter-check: the gaps between its letters keep the run short.
  EXPECT_GT(longestInkRun(page, cancelled), 0.9);
  EXPECT_LT(longestInkRun(page, planned), 0.5);
}

TEST_F(AppointmentListPdf, ALongListRepeatsItsHeaderAndCountsItsPages) {
  PDF_TOOL_OR_SKIP(pdftotext, "pdftotext");
  const QByteArray pdf = writeAppointmentListPdf(list(120));
  const QString text = runPdfTool(pdftotext, {QStringLiteral("-layout"), QStringLiteral("{pdf}"), QStringLiteral("-")}, pdf);
  // pdftotext ends a page with a form feed, so the empty part after the last one is dropped.
  const QStringList pages = text.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
  ASSERT_GE(pages.size(), 3) << text.toStdString();
  for (const QString& page : pages) EXPECT_TRUE(page.contains(QStringLiteral("DATUM / UHRZEIT")));
  EXPECT_TRUE(pages[0].contains(QStringLiteral("Alle Termine")));
  EXPECT_FALSE(pages[0].contains(QStringLiteral("SUCHE")));
  const qsizetype n = pages.size();
  EXPECT_TRUE(pages[0].contains(QStringLiteral("Seite 1 von %1").arg(n)));
  // One arg call fills both places, since they carry the same number.
  EXPECT_TRUE(pages[n - 1].contains(QStringLiteral("Seite %1 von %1").arg(n)));
  EXPECT_TRUE(pages[n - 1].contains(QStringLiteral("Patientin119")));
  // Every row is printed once.
  for (int i : {0, 45, 80, 119}) EXPECT_EQ(text.count(QRegularExpression(QStringLiteral("Patientin%1\\b").arg(i))), 1) << i;
}

TEST_F(AppointmentListPdf, AnEmptyListSaysThatNothingIsComing) {
  const testing::ReadPdf read = testing::readPdf(writeAppointmentListPdf(list(0)));
  EXPECT_EQ(read.pages, 1);
  EXPECT_TRUE(read.text.contains(QStringLiteral("Keine anstehenden Termine.")));
  EXPECT_FALSE(read.text.contains(QStringLiteral("DATUM")));
}

// Printed to a PDF file, the paper is the one laid out: its text stays
// text and its pages keep their size.
TEST_F(AppointmentListPdf, PrintedItKeepsItsTextAndItsPaper) {
  PDF_TOOL_OR_SKIP(pdftotext, "pdftotext");
  PDF_TOOL_OR_SKIP(pdfinfo, "pdfinfo");
  const QByteArray pdf = writeAppointmentListPdf(list(120));
  const QString difference = testing::paperDifference(pdf, testing::printedToPdfFile(pdf));
  EXPECT_TRUE(difference.isEmpty()) << difference.toStdString();
}

}  // namespace
}  // namespace tolvane::documents
