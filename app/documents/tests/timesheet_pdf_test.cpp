/*
 * Builds timesheets from made data and checks them as plain values, as text extracted from the
 * finished PDF and as printed paper. The rows are numbered by the helpers, so a test can find a
 * certain row again on whichever page it landed. Tests that draw a document use a fixture that
 * registers the fonts first, and they skip where the fonts or a poppler tool are missing. The
 * split and name tests need neither.
 */
#include "documents/timesheet/TimesheetLayout.h"

#include "pdftools_fixture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

namespace tolvane::documents {
namespace {

using testing::registerDocumentFonts;
using testing::runPdfTool;

// With TOLVANE_SCREEN_IMAGE_DIR set the documents are written there to look at.
void keep(const QString& name, const QByteArray& pdf) {
  const QByteArray dir = qgetenv("TOLVANE_SCREEN_IMAGE_DIR");
  if (dir.isEmpty()) return;
  QFile file(QString::fromLocal8Bit(dir) + QLatin1Char('/') + name);
  // A file that cannot be opened is passed over: the copy is for looking at and decides no test.
  if (file.open(QIODevice::WriteOnly)) file.write(pdf);
}

// One day with fixed times. The number after "#" identifies the row, because the dates repeat:
// rows 1 and 29 both fall on 2 March.
TimesheetPdfRow row(int day) {
  // The remainder keeps the day between 1 and 28, so the date is valid for any number from 0 up:
  // row 27 gives the 28th, row 28 the 1st, row 40 the 13th.
  const QDate date(2025, 3, 1 + (day % 28));
  return {QStringLiteral("Mo, ") + date.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(" #%1").arg(day),
          QStringLiteral("08:00"), QStringLiteral("16:30"), QStringLiteral("0:30"), QStringLiteral("8:00"),
          QStringLiteral("Termine")};
}

// Numbered from 1, so the last of n rows equals row(n); the tests below count on that.
QList<TimesheetPdfRow> rows(int n) {
  QList<TimesheetPdfRow> out;
  for (int i = 0; i < n; ++i) out.append(row(i + 1));
  return out;
}

TEST(TimesheetRows, TheLastTwoRowsGoWithTheSum) {
  struct Case {
    int rows;
    int single;
    int withSum;
  };
  for (const Case& c : {Case{0, 0, 0}, Case{1, 0, 1}, Case{2, 0, 2}, Case{3, 1, 2}, Case{40, 38, 2}}) {
    const TimesheetRowSplit split = splitTimesheetRows(rows(c.rows));
    EXPECT_EQ(split.single.size(), c.single) << c.rows;
    // ASSERT, since the lines below call first() and last(), which need a list that is not empty.
    ASSERT_EQ(split.withSum.size(), c.withSum) << c.rows;
    if (c.rows > 0) EXPECT_EQ(split.withSum.last(), row(c.rows));  // in their order
    if (c.rows >= 2) EXPECT_EQ(split.withSum.first(), row(c.rows - 1));
  }
}

TEST(TimesheetNames, MonthLabelAndFileNameWithDashesAndEuroCleaned) {
  // The 17th shows that any day of the month will do.
  EXPECT_EQ(timesheetMonthLabel(QDate(2025, 3, 17)), QString::fromUtf8("März 2025"));
  struct Case {
    const char* name;
    const char* expected;
  };
  // En dash and em dash both turn into "-", and "€" into "EUR"; spaces stay.
  for (const Case& c : {Case{"Eva Berg", "Arbeitszeit 2025-03 Eva Berg.pdf"},
                        Case{"Eva Berg–Schulz", "Arbeitszeit 2025-03 Eva Berg-Schulz.pdf"},
                        Case{"Eva — Berg €", "Arbeitszeit 2025-03 Eva - Berg EUR.pdf"}})
    EXPECT_EQ(timesheetFileName(QDate(2025, 3, 1), QString::fromUtf8(c.name)), QString::fromUtf8(c.expected)) << c.name;
}

class TimesheetPdf : public ::testing::Test {
 protected:
  void SetUp() override {
    const QString missing = registerDocumentFonts();
    if (!missing.isEmpty()) GTEST_SKIP() << "fonts missing: " << missing.toStdString();
  }
  static TimesheetData month(int rowCount, bool closed) {
    TimesheetData d;
    d.office.name = QStringLiteral("Praxis am Markt");
    d.office.city = QStringLiteral("Musterstadt");
    // The en dash is there on purpose for the tests: the finished paper is expected to say "Eva
    // Berg-Schulz".
    d.personName = QString::fromUtf8("Eva Berg–Schulz");
    d.month = QDate(2025, 3, 1);
    d.closed = closed;
    d.rows = rows(rowCount);
    // Not the total of the rows. The layout prints the text it is given and adds nothing up.
    d.sum = QStringLiteral("123:45");
    d.createdAt = QDateTime(QDate(2025, 4, 2), QTime(9, 5));
    return d;
  }
};

TEST_F(TimesheetPdf, ShowsTheMonthThePersonAndTheStatus) {
  PDF_TOOL_OR_SKIP(pdftotext, "pdftotext");
  for (const bool closed : {true, false}) {
    const QString text = runPdfTool(pdftotext, {QStringLiteral("-layout"), QStringLiteral("{pdf}"), QStringLiteral("-")},
                                    writeTimesheetPdf(month(3, closed)));
    // The labels are looked for in capitals, although the layout passes "Mitarbeiter", "Datum" and
    // "Herkunft" in mixed case.
    for (const char* expected : {"Arbeitszeit", "März 2025", "MITARBEITER", "Eva Berg-Schulz", "02.04.2025 09:05",
                                 "DATUM", "HERKUNFT", "Summe", "123:45"})
      EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected;
    EXPECT_EQ(text.contains(QStringLiteral("abgeschlossen")), closed);
    // The word boundaries keep a longer word that contains "offen" from counting as the status.
    EXPECT_EQ(text.contains(QRegularExpression(QStringLiteral("\\boffen\\b"))), !closed);
  }
}

TEST_F(TimesheetPdf, TheSumStandsOnThePageOfTheLastRowsAndTheHeaderIsRepeated) {
  PDF_TOOL_OR_SKIP(pdftotext, "pdftotext");
  // 40 rows run over a page; wherever they end, the last two and the sum share it.
  for (int n : {40, 24, 25, 26, 27, 28}) {
    const QByteArray pdf = writeTimesheetPdf(month(n, true));
    // Kept before the checks, so the paper can also be looked at when one of them fails.
    keep(QStringLiteral("timesheet_%1.pdf").arg(n), pdf);
    const QString text = runPdfTool(pdftotext, {QStringLiteral("-layout"), QStringLiteral("{pdf}"), QStringLiteral("-")}, pdf);
    // pdftotext ends each page with a form feed. The empty piece after the last one is dropped, so
    // index i is page i + 1.
    const QStringList pages = text.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    ASSERT_FALSE(pages.isEmpty());
    int sumPage = -1, lastRowPage = -1, beforeLastPage = -1;
    for (int i = 0; i < pages.size(); ++i) {
      if (pages[i].contains(QStringLiteral("Summe"))) sumPage = i;
      // The space after the number closes it: "#4 " would not be found in "#40 ".
      if (pages[i].contains(QStringLiteral("#%1 ").arg(n))) lastRowPage = i;
      if (pages[i].contains(QStringLiteral("#%1 ").arg(n - 1))) beforeLastPage = i;
    }
    // Needed beside the two comparisons below: if none of the three texts were found, -1 would
    // equal -1 and both would pass.
    EXPECT_GE(sumPage, 0) << n;
    EXPECT_EQ(sumPage, lastRowPage) << n;
    EXPECT_EQ(sumPage, beforeLastPage) << n;
    if (n == 40) {
      // ASSERT, because the next line reads the second page. "BEGINN" is a column heading, so
      // finding it there shows the header row again.
      ASSERT_GE(pages.size(), 2);
      EXPECT_TRUE(pages[1].contains(QStringLiteral("BEGINN")));
    }
  }
}

// Printed to a PDF file, the paper is the one laid out: its text stays
// text and its pages keep their size.
TEST_F(TimesheetPdf, PrintedItKeepsItsTextAndItsPaper) {
  PDF_TOOL_OR_SKIP(pdftotext, "pdftotext");
  PDF_TOOL_OR_SKIP(pdfinfo, "pdfinfo");
  // 40 rows, which the test above expects to fill at least two pages, so the page break is
  // compared too.
  const QByteArray pdf = writeTimesheetPdf(month(40, true));
  const QString difference = testing::paperDifference(pdf, testing::printedToPdfFile(pdf));
  EXPECT_TRUE(difference.isEmpty()) << difference.toStdString();
}

}  // namespace
}  // namespace tolvane::documents
