/*
 * Checks the overview of a patient's appointments, first its rules and then its paper in A4, A5
 * and A6. The rules are plain functions for units, count text, next planned row and file names,
 * and are tested without fonts. The paper tests share one set of sample data from the fixture,
 * write it in a given format and look at the result as text, as page information or as pixels.
 * They are skipped when the fonts or the tool they need are missing.
 */
#include "documents/PdfLayoutContext.h"
#include "documents/appointments/AppointmentOverviewLayout.h"

#include "PdfReading.h"
#include "pdftools_fixture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

namespace tolvane::documents {
namespace {

using testing::registerDocumentFonts;
using testing::renderPageAt72Dpi;
using testing::runPdfTool;

QDateTime at(int day, int hour) { return QDateTime(QDate(2025, 3, day), QTime(hour, 0)); }

// The printed text is derived from the start, so day 5 and hour 9 give "05.03.2025 09:00" and the
// two can't drift apart.
AppointmentOverviewRow row(int day, int hour, const QString& status, PracticeStatusKind kind, bool cancelled = false) {
  AppointmentOverviewRow r;
  r.start = at(day, hour);
  r.dateTimeText = r.start->toString(QStringLiteral("dd.MM.yyyy HH:mm"));
  r.therapist = QStringLiteral("Eva Berg");
  r.treatments = QStringLiteral("KG");
  r.statusLabel = status;
  r.statusKind = kind;
  r.cancelled = cancelled;
  return r;
}

TEST(AppointmentOverviewRules, UnitsCountsAndTheNextPlannedRow) {
  // The units add up as 1 + 2 + 4 + 1 = 8.
  EXPECT_EQ(overviewUsedUnits({1, 2, 5, std::nullopt}), 8);  // 5 counts 4, none 1
  // Zero and negative units count as 1 as well, so a row never lowers the sum.
  EXPECT_EQ(overviewUsedUnits({0, -3}), 2);
  AppointmentOverviewData d;
  d.usedUnits = 8;
  d.prescribedCount = 10;
  EXPECT_EQ(overviewCountText(d, false), QStringLiteral("8 von 10"));
  EXPECT_EQ(overviewCountText(d, true), QStringLiteral("8/10"));
  // A prescribed count of 0 leaves only the used units, with no total beside them.
  d.prescribedCount = 0;
  EXPECT_EQ(overviewCountText(d, false), QStringLiteral("8"));
  d.prescribedCount = 10;
  // The total is dropped here although a count of 10 is set: the flag goes before the number.
  d.withoutPrescription = true;
  EXPECT_EQ(overviewCountText(d, true), QStringLiteral("8"));

  // The reference time for the cases is 10 March, 09:00. A planned row starting at just that
  // moment still counts as coming, as index 1 in the first case shows, while one from 08:00
  // doesn't.
  const QDateTime created = at(10, 9);
  struct Case {
    const char* name;
    QList<AppointmentOverviewRow> rows;
    std::optional<int> next;
  };
  const auto planned = [](int day, int hour) { return row(day, hour, QStringLiteral("Geplant"), PracticeStatusKind::planned); };
  // The cancelled row carries the planned kind, so it is the cancelled flag alone that rules it
  // out. Without a planned row to come, the result is empty and not an index such as -1.
  const QList<Case> cases{
      {"the first coming one", {planned(3, 9), planned(10, 9), planned(12, 9)}, 1},
      {"started an hour ago", {planned(10, 8), planned(11, 9)}, 1},
      {"cancelled ones never", {row(11, 9, QStringLiteral("Abgesagt"), PracticeStatusKind::planned, true), planned(12, 9)}, 1},
      {"held ones are not planned", {row(11, 9, QStringLiteral("Stattgefunden"), PracticeStatusKind::positive)}, std::nullopt},
      {"none", {}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(nextPlannedRowIndex(c.rows, created), c.next) << c.name;

  EXPECT_EQ(appointmentOverviewFileName(QDate(2025, 3, 5)), QStringLiteral("Termine_05-03-2025.pdf"));
  EXPECT_EQ(appointmentOverviewFileName(std::nullopt), QStringLiteral("Termine.pdf"));
  EXPECT_EQ(appointmentOverviewDocumentTitle(QDate(2025, 3, 5)), QString::fromUtf8("Terminübersicht vom 05.03.2025"));
}

class OverviewPaper : public ::testing::Test {
 protected:
  void SetUp() override {
    const QString missing = registerDocumentFonts();
    if (!missing.isEmpty()) GTEST_SKIP() << "fonts missing: " << missing.toStdString();
  }
  // The 8 of 10 units are set here and not added up from the rows, so the count stays the same
  // whatever number of rows is asked for. Row 1 is the cancelled one; with the default 3 rows this
  // gives the "2 stattgefunden" and "1 abgesagt" that the summary test looks for.
  static AppointmentOverviewData data(int rows = 3) {
    AppointmentOverviewData d;
    d.office.name = QStringLiteral("Praxis am Markt");
    d.office.city = QStringLiteral("Musterstadt");
    d.office.website = QStringLiteral("www.praxis.example");
    d.office.phoneNumber = QStringLiteral("0123 45678");
    d.patientName = QStringLiteral("Anna Muster");
    d.streetLine = QStringLiteral("Lindenweg 4");
    d.postalLine = QStringLiteral("12345 Musterstadt");
    d.prescriptionDate = QDate(2025, 3, 1);
    d.doctor = QStringLiteral("Dr. Beispiel");
    d.diagnosis = QStringLiteral("Lumbalgie");
    d.usedUnits = 8;
    d.prescribedCount = 10;
    d.createdAt = at(10, 9);
    for (int i = 0; i < rows; ++i)
      d.rows.append(i == 1 ? row(3 + i, 9, QStringLiteral("Abgesagt (Patient)"), PracticeStatusKind::negative, true)
                           : row(3 + i, 9, QStringLiteral("Stattgefunden"), PracticeStatusKind::positive));
    return d;
  }
  // Keeps the PDF for a look by eye, only when the environment names a directory. That directory
  // must exist already: if the file can't be opened, nothing is written and the test goes on.
  static void keep(const QString& name, const QByteArray& pdf) {
    const QByteArray dir = qgetenv("TOLVANE_SCREEN_IMAGE_DIR");
    if (dir.isEmpty()) return;
    QFile f(QString::fromLocal8Bit(dir) + QLatin1Char('/') + name);
    if (f.open(QIODevice::WriteOnly)) f.write(pdf);
  }
};

TEST_F(OverviewPaper, EachFormatHasItsPageSizeAndOnlyA4ItsFoldMarks) {
  PDF_TOOL_OR_SKIP(pdfinfo, "pdfinfo");
  struct Case {
    PaperFormat format;
    const char* size;
    bool foldMark;
  };
  for (const Case& c : {Case{PaperFormat::a4, "595.28 x 841.89 pts", true}, Case{PaperFormat::a5, "419.53 x 595.28 pts", false},
                        Case{PaperFormat::a6, "297.64 x 419.53 pts", false}}) {
    const QByteArray pdf = writeAppointmentOverviewPdf(data(), c.format);
    // The number in the file name is the format's enum value, not its paper size.
    keep(QStringLiteral("overview_engine_%1.pdf").arg(int(c.format)), pdf);
    const QString info = runPdfTool(pdfinfo, {QStringLiteral("{pdf}")}, pdf);
    EXPECT_TRUE(info.contains(QLatin1String(c.size))) << c.size << "\n" << info.toStdString();
    const QImage page = renderPageAt72Dpi(pdf, 0);
    ASSERT_FALSE(page.isNull());
    // The upper fold mark: 105 mm × s from the top, from the page's edge.
    const double s = c.format == PaperFormat::a5 ? 0.72 : 1.0;
    bool mark = false;
    // Three pixel rows are read, since rounding may put the thin line a row higher or lower. At 72
    // dpi, 105 mm are about 297.6 points, so A4 is read at rows 296 to 298; on A5 the factor 0.72
    // gives 213 to 215. The column lies 8 pixels from the left edge.
    for (int dy = -1; dy <= 1; ++dy) mark = mark || qGray(page.pixel(8, int(105 * kPdfMm * s) + dy)) < 220;
    EXPECT_EQ(mark, c.foldMark) << c.size;
  }
}

TEST_F(OverviewPaper, ShowsTheCardTheSummaryAndTheRowsOrSaysThereAreNone) {
  PDF_TOOL_OR_SKIP(pdftotext, "pdftotext");
  const QString text = runPdfTool(pdftotext, {QStringLiteral("-layout"), QStringLiteral("{pdf}"), QStringLiteral("-")},
                                  writeAppointmentOverviewPdf(data(), PaperFormat::a4));
  // The layout mode pads columns with spaces, so whitespace is collapsed before looking for texts
  // of several words.
  for (const char* expected : {"Terminübersicht", "Rezeptdatum", "01.03.2025", "8 von 10", "Befund", "Lumbalgie",
                               "2 stattgefunden", "1 abgesagt", "DATUM / UHRZEIT", "Abgesagt (Patient)", "Anna Muster"})
    EXPECT_TRUE(text.simplified().contains(QString::fromUtf8(expected))) << expected;
  // The sample data still holds a prescription date, so the missing "Rezeptdatum" below is the
  // work of the flag and not of an empty value.
  AppointmentOverviewData empty = data(0);
  empty.withoutPrescription = true;
  const QString none = testing::readPdf(writeAppointmentOverviewPdf(empty, PaperFormat::a5)).text;
  EXPECT_TRUE(none.contains(QStringLiteral("Noch keine Termine vorhanden."))) << none.toStdString();
  EXPECT_TRUE(none.contains(QStringLiteral("Termine ohne Rezept")));
  EXPECT_FALSE(none.contains(QStringLiteral("Rezeptdatum")));
}

TEST_F(OverviewPaper, TheCompactCardsCountTheirPagesAndLeaveTheWebAddressOut) {
  PDF_TOOL_OR_SKIP(pdftotext, "pdftotext");
  // Two rows fit on a single A6 page, which then carries no page number, and the units appear in
  // their short form with a slash.
  const QByteArray one = writeAppointmentOverviewPdf(data(2), PaperFormat::a6);
  const QString oneText = runPdfTool(pdftotext, {QStringLiteral("-layout"), QStringLiteral("{pdf}"), QStringLiteral("-")}, one);
  EXPECT_TRUE(oneText.contains(QStringLiteral("8/10"))) << oneText.toStdString();
  EXPECT_TRUE(oneText.contains(QStringLiteral("0123 45678")));
  EXPECT_FALSE(oneText.contains(QStringLiteral("www.praxis.example")));
  EXPECT_FALSE(oneText.contains(QStringLiteral("1/1")));
  // 30 rows force a second page. The exact number depends on the layout, so the test takes it from
  // the text and checks that page i + 1 names itself and that total.
  const QByteArray many = writeAppointmentOverviewPdf(data(30), PaperFormat::a6);
  const QStringList pages =
      runPdfTool(pdftotext, {QStringLiteral("-layout"), QStringLiteral("{pdf}"), QStringLiteral("-")}, many)
          .split(QLatin1Char('\f'), Qt::SkipEmptyParts);
  ASSERT_GE(pages.size(), 2);
  const qsizetype n = pages.size();
  for (qsizetype i = 0; i < n; ++i)
    EXPECT_TRUE(pages[i].contains(QStringLiteral("%1/%2").arg(i + 1).arg(n))) << i << pages[i].toStdString();
}

// Printed to a PDF file, the paper is the one laid out: its text stays
// text and its pages keep their size.
TEST_F(OverviewPaper, PrintedItKeepsItsTextAndItsPaper) {
  PDF_TOOL_OR_SKIP(pdftotext, "pdftotext");
  PDF_TOOL_OR_SKIP(pdfinfo, "pdfinfo");
  // The braced list lives until the loop ends, so the reference to each PDF stays valid in the
  // body.
  for (const QByteArray& pdf : {
       writeAppointmentOverviewPdf(data(), PaperFormat::a4),
       writeAppointmentOverviewPdf(data(), PaperFormat::a5),
       writeAppointmentOverviewPdf(data(), PaperFormat::a6)}) {
    const QString difference = testing::paperDifference(pdf, testing::printedToPdfFile(pdf));
    EXPECT_TRUE(difference.isEmpty()) << difference.toStdString();
  }
}

}  // namespace
}  // namespace tolvane::documents
