/*
 * Checks the printed day plan on two levels: helpers that choose the time range, the sheets and
 * the header and box texts are compared with tables of expected values, and whole PDFs are written
 * and read back as pixels or text. Small builders supply the data for both levels, with times as
 * minutes after midnight. The builder of a whole day derives the shown hours from its columns, so
 * a test that wants other hours must overwrite them afterwards. The PDF tests share a fixture that
 * skips them when the document fonts are missing.
 */
#include "documents/PdfLayoutContext.h"
#include "documents/dayplan/DayPlanLayout.h"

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

// The time text is derived from the two minutes, padded to two digits: entry(480, 510) gives
// "08:00 – 08:30", and an end of 1440 gives "24:00". The short title stays "A. Muster" whatever
// title is passed.
DayPlanEntry entry(int start, int end, const QString& title = QStringLiteral("Anna Muster")) {
  DayPlanEntry e;
  e.span = {start, end};
  e.title = title;
  e.shortTitle = QStringLiteral("A. Muster");
  e.timeText = QStringLiteral("%1:%2 – %3:%4")
                   .arg(start / 60, 2, 10, QLatin1Char('0'))
                   .arg(start % 60, 2, 10, QLatin1Char('0'))
                   .arg(end / 60, 2, 10, QLatin1Char('0'))
                   .arg(end % 60, 2, 10, QLatin1Char('0'));
  return e;
}

DayPlanColumn column(const QString& name, QList<DayPlanEntry> entries = {}) {
  DayPlanColumn c;
  c.name = name;
  // Made from the first letter only: "Eva" becomes "E. X". Tests that compare the short name set
  // their own.
  c.shortName = name.left(1) + QStringLiteral(". X");
  c.lightColor = QColor(0x4F, 0xA5, 0x71);
  c.darkColor = QColor(0x40, 0x84, 0x5A);
  c.entries = std::move(entries);
  return c;
}

Office office() {
  Office o;
  o.name = QStringLiteral("Praxis am Markt");
  o.street = QStringLiteral("Marktplatz");
  o.houseNumber = QStringLiteral("1");
  o.zip = QStringLiteral("12345");
  o.city = QStringLiteral("Musterstadt");
  o.brandColor = QStringLiteral("#088177");
  return o;
}

DayPlanData dayOf(QList<DayPlanColumn> columns) {
  DayPlanData d;
  d.office = office();
  d.date = QDate(2026, 12, 14);
  d.createdAt = QDateTime(QDate(2026, 12, 14), QTime(7, 45));
  d.columns = std::move(columns);
  // Must come after the move above, because it reads the columns from d; the parameter no longer
  // holds them. The meetings are still empty here, so they do not widen the range.
  const auto [first, last] = dayPlanTimeRange(d.columns, d.meetings);
  d.firstMinute = first;
  d.lastMinute = last;
  return d;
}

// Does nothing unless the environment variable names a directory, which has to exist, as QFile
// creates none. A file that cannot be opened is passed over, so keeping copies does not change a
// test's result.
void keep(const QString& name, const QByteArray& pdf) {
  const QByteArray dir = qgetenv("TOLVANE_SCREEN_IMAGE_DIR");
  if (dir.isEmpty()) return;
  QFile file(QString::fromLocal8Bit(dir) + QLatin1Char('/') + name);
  if (file.open(QIODevice::WriteOnly)) file.write(pdf);
}

TEST(DayPlanTimeRange, CoversWhatIsShownInWholeHoursAndAtLeastFour) {
  struct Case {
    const char* name;
    QList<DayPlanSpan> spans;
    int first, last;
  };
  // Spans are rounded outward to whole hours and then widened to 240 minutes. 615 to 660 becomes
  // 600 to 660, one hour, and grows to 540 to 780. At the edges of the day the growth goes one way
  // only: 30 to 60 ends as 0 to 240, and 1380 to 1440 as 1200 to 1440. Spans that end at or before
  // their start count as nothing, which leaves 480 to 1080.
  const QList<Case> cases{
      {"nothing at all", {}, 480, 1080},
      {"only empty spans", {{600, 600}, {700, 650}}, 480, 1080},
      {"10:15-11:00", {{615, 660}}, 540, 780},
      {"00:30-01:00", {{30, 60}}, 0, 240},
      {"23:00-24:00", {{1380, 1440}}, 1200, 1440},
      {"07:10-19:20", {{430, 600}, {1100, 1160}}, 420, 1200},
      {"exactly four hours", {{600, 840}}, 600, 840},
  };
  for (const Case& c : cases) {
    DayPlanColumn col = column(QStringLiteral("Eva"));
    for (const DayPlanSpan& s : c.spans) col.entries.append(entry(s.start, s.end));
    EXPECT_EQ(dayPlanTimeRange({col}, {}), std::make_pair(c.first, c.last)) << c.name;
  }
  // Windows, absences and meetings count as much as the appointments.
  DayPlanColumn windows = column(QStringLiteral("Eva"));
  windows.freeWindows = {{420, 720}};
  windows.absences = {{{720, 900}, QStringLiteral("Arzt")}};
  // The start 420 comes from the free window and the end from the meeting, whose 1170 is rounded
  // up to 1200. The column has no appointment at all.
  EXPECT_EQ(dayPlanTimeRange({windows}, {{{1140, 1170}, QStringLiteral("Team")}}), std::make_pair(420, 1200));
}

TEST(DayPlanSheets, SplitTherapistsEvenlyOverAsFewSheetsAsNeeded) {
  struct Case {
    int columns;
    QList<int> sheets;
  };
  // Six columns fit on a sheet. Seven need two sheets, and 7 / 2 rounded up puts 4 on the first
  // and 3 on the second; 13 need three, so 5, 5 and 3 rather than 6, 6 and 1. No columns still
  // give one empty sheet.
  for (const Case& c : {Case{0, {0}}, Case{1, {1}}, Case{6, {6}}, Case{7, {4, 3}}, Case{12, {6, 6}},
                        Case{13, {5, 5, 3}}}) {
    QList<DayPlanColumn> columns;
    for (int i = 0; i < c.columns; ++i) columns.append(column(QStringLiteral("T%1").arg(i)));
    const QList<QList<DayPlanColumn>> sheets = splitIntoSheets(columns, dayPlanContentWidth());
    QList<int> sizes;
    for (const auto& sheet : sheets) sizes.append(int(sheet.size()));
    EXPECT_EQ(sizes, c.sheets) << c.columns << " columns";
    // The guard is needed because last() must not be called on the empty list of the first case.
    if (c.columns > 0) EXPECT_EQ(sheets.last().last().name, columns.last().name);  // the order is kept
  }
  EXPECT_NEAR(dayPlanContentWidth(), 515.91, 0.01);
}

TEST(DayPlanHeader, NarrowColumnsTakeTwoLinesAndTheShortNameWhereTheFullOneDoesNotFit) {
  // The switch to two lines lies somewhere between 110 and 120 pt; the test fixes only these two
  // sides of it and the two heights, 24.5 and 18.91.
  EXPECT_TRUE(dayPlanHeaderHasTwoLines(110));
  EXPECT_DOUBLE_EQ(dayPlanHeaderHeight(110), 24.5);
  EXPECT_FALSE(dayPlanHeaderHasTwoLines(120));
  EXPECT_DOUBLE_EQ(dayPlanHeaderHeight(120), 18.91);
  EXPECT_DOUBLE_EQ(dayPlanHeaderHeight(480), 18.91);

  DayPlanColumn c = column(QStringLiteral("Maximiliane Mustermann-Schulze"));
  c.shortName = QStringLiteral("M. Mustermann-Schulze");
  EXPECT_EQ(dayPlanHeaderName(c, 80), c.shortName);   // 30 characters at 9.5 × 0.52 need 148 pt
  EXPECT_EQ(dayPlanHeaderName(c, 480), c.name);
  c.name = QStringLiteral("Eva Berg");
  // The same 80 pt hold this name in full: 8 characters × 9.5 × 0.52 need about 40 pt.
  EXPECT_EQ(dayPlanHeaderName(c, 80), c.name);
}

TEST(DayPlanHeader, SubtitleCountsAppointmentsAndNamesTheOneAbsenceByTheWindowsAroundIt) {
  DayPlanEntry blocker = entry(600, 630);
  blocker.kind = DayPlanEntryKind::blocker;
  struct Case {
    const char* name;
    QList<DayPlanEntry> entries;
    QList<DayPlanSpan> windows;
    QList<DayPlanLabelledSpan> absences;
    QString expected;
  };
  const QString arzt = QStringLiteral("Arzt");
  // A single absence is described by where the free windows lie: a window after it gives "ab", one
  // before it gives "bis", windows on both sides give its own times, and no window leaves the bare
  // label. Two absences are only counted, after the appointments. The count takes the singular for
  // exactly 1, so 0 reads "0 Termine".
  const QList<Case> cases{
      {"one appointment", {entry(480, 510)}, {}, {}, QStringLiteral("1 Termin")},
      {"blockers do not count", {entry(480, 510), blocker}, {}, {}, QStringLiteral("1 Termin")},
      {"none", {}, {}, {}, QStringLiteral("0 Termine")},
      {"absence before work", {}, {{720, 960}}, {{{600, 720}, arzt}}, QStringLiteral("ab 12:00 · Arzt")},
      {"absence after work", {}, {{480, 600}}, {{{600, 720}, arzt}}, QStringLiteral("bis 10:00 · Arzt")},
      {"absence in between", {}, {{480, 600}, {660, 900}}, {{{600, 660}, arzt}},
       QString::fromUtf8("10:00–11:00 · Arzt")},
      {"absence all day", {}, {}, {{{480, 960}, arzt}}, arzt},
      {"two absences",
       {entry(480, 510), entry(520, 540)},
       {{480, 600}},
       {{{600, 660}, arzt}, {{700, 760}, arzt}},
       QStringLiteral("2 Termine · 2 Abwesenheiten")},
  };
  for (const Case& c : cases) {
    DayPlanColumn col = column(QStringLiteral("Eva"), c.entries);
    col.freeWindows = c.windows;
    col.absences = c.absences;
    EXPECT_EQ(dayPlanColumnSubtitle(col), c.expected) << c.name;
  }
}

TEST(DayPlanTexts, HourLabelsFileNamesAndBoxTitles) {
  EXPECT_EQ(dayPlanHourLabel(0), QStringLiteral("00:00"));
  EXPECT_EQ(dayPlanHourLabel(480), QStringLiteral("08:00"));
  EXPECT_EQ(dayPlanHourLabel(1380), QStringLiteral("23:00"));
  EXPECT_EQ(dayPlanHourLabel(1440), QStringLiteral("24:00"));  // not the next day's 00:00

  EXPECT_EQ(dayPlanFileName(QDate(2026, 12, 14)), QStringLiteral("Tagesplan_14-12-2026.pdf"));
  EXPECT_EQ(dayPlanFileName(QDate(2027, 3, 1)), QStringLiteral("Tagesplan_01-03-2027.pdf"));

  const DayPlanEntry alone = entry(480, 540);  // "Anna Muster": 11 characters
  EXPECT_EQ(dayPlanBoxTitle(alone, 400, 380, 8.5), alone.title);
  // 56 × 8.5 / 6.5 is about 73, so 60 is too little while the 380 of the line before is enough.
  EXPECT_EQ(dayPlanBoxTitle(alone, 400, 60, 8.5), alone.shortTitle);  // less room than 56 × 8.5 / 6.5
  DayPlanEntry crowded = alone;
  crowded.laneCount = 3;
  EXPECT_EQ(dayPlanBoxTitle(crowded, 60, 400, 8.5), alone.shortTitle);  // usable 54 < 56
  // Of the width 80, 74 are usable, which is more than the 56 needed, so the full title stays even
  // though the third argument is only 10.
  EXPECT_EQ(dayPlanBoxTitle(crowded, 80, 10, 8.5), alone.title);        // room does not count when crowded
}

class DayPlanPdf : public ::testing::Test {
 protected:
  // A skip in SetUp also keeps the test body from running, so no PDF is written with substitute
  // fonts and then measured.
  void SetUp() override {
    const QString missing = registerDocumentFonts();
    if (!missing.isEmpty()) GTEST_SKIP() << "fonts missing: " << missing.toStdString();
  }
};

// Compares channel by channel and ignores alpha. The tolerance absorbs small rounding differences
// of the rendered page.
bool near(QRgb a, QColor b, int tolerance = 3) {
  return std::abs(qRed(a) - b.red()) <= tolerance && std::abs(qGreen(a) - b.green()) <= tolerance &&
         std::abs(qBlue(a) - b.blue()) <= tolerance;
}

// Some pixel within `radius` of the point has the colour.
bool anyNear(const QImage& image, QPointF at, QColor color, int radius) {
  // Searches a square of 2 × radius + 1 pixels a side, 81 pixels for radius 4, since a single
  // pixel could fall between two hatch lines. The point must lie at least the radius inside the
  // image.
  for (int dy = -radius; dy <= radius; ++dy)
    for (int dx = -radius; dx <= radius; ++dx)
      if (near(image.pixel(int(at.x()) + dx, int(at.y()) + dy), color)) return true;
  return false;
}

TEST_F(DayPlanPdf, DrawsTheGridTheHatchedAbsenceAndTheTintedBoxWhereTheirMinutesAre) {
  DayPlanColumn eva = column(QStringLiteral("Eva Berg"), {entry(660, 720)});
  eva.freeWindows = {{600, 720}, {780, 960}};
  eva.absences = {{{720, 780}, QStringLiteral("Arzt")}};
  DayPlanData data = dayOf({eva});
  // By its content alone the day would run from 600 to 960. The wider range makes 08:20 visible as
  // time outside the free windows.
  data.firstMinute = 480;
  data.lastMinute = 1080;
  const QByteArray pdf = writeDayPlanPdf(data);
  keep(QStringLiteral("dayplan_one.pdf"), pdf);
  const QImage page = renderPageAt72Dpi(pdf, 0);
  ASSERT_FALSE(page.isNull());

  const QRectF body = dayPlanBodyRect(data, 0);
  ASSERT_FALSE(body.isEmpty());
  // The first 26 pt of the body lie above the first minute, and the rest is shared by 600 minutes.
  // At 72 dpi one pixel is one point, so these positions serve directly as pixel coordinates.
  const double perMinute = (body.height() - 26) / (data.lastMinute - data.firstMinute);
  const auto y = [&](int minute) { return body.top() + 26 + (minute - data.firstMinute) * perMinute; };
  const double left = body.left() + 34.02, right = body.right();

  // 08:20 lies before the working time: the bare grid.
  EXPECT_TRUE(near(page.pixel(int(left + 200), int(y(500))), QColor(0xF1, 0xF3, 0xF2)));
  // 10:20 is free working time: white.
  EXPECT_TRUE(near(page.pixel(int(left + 200), int(y(620))), Qt::white));
  // 12:45 is absent: the hatch (away from the label at the absence's top).
  EXPECT_TRUE(anyNear(page, QPointF(left + 20, y(765)), QColor(0xF7, 0xED, 0xED), 4));
  // The counter-check: the hatch colour and the bare grid differ by 5 or 6 in each channel, more
  // than the tolerance of 3, so the match above cannot come from the grid.
  EXPECT_FALSE(anyNear(page, QPointF(left + 200, y(500)), QColor(0xF7, 0xED, 0xED), 4));
  // 11:50, at the box's right end (its text sits at the left): 13 % of the colour.
  EXPECT_TRUE(near(page.pixel(int(right - 20), int(y(710))), pdfTint(eva.lightColor, 0.13)));
}

TEST_F(DayPlanPdf, ThirteenTherapistsGiveThreeSheetsEachWithItsPartOfTheColumns) {
  PDF_TOOL_OR_SKIP(pdfinfo, "pdfinfo");
  PDF_TOOL_OR_SKIP(pdftotext, "pdftotext");
  QList<DayPlanColumn> columns;
  for (int i = 0; i < 13; ++i) columns.append(column(QStringLiteral("Therapeut %1").arg(i + 1), {entry(600, 645)}));
  const QByteArray pdf = writeDayPlanPdf(dayOf(columns));
  keep(QStringLiteral("dayplan_thirteen.pdf"), pdf);
  const QString info = runPdfTool(pdfinfo, {QStringLiteral("{pdf}")}, pdf);
  // The newline in the pattern keeps a count such as 30 from matching.
  EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+3\\n")))) << info.toStdString();
  EXPECT_TRUE(info.contains(QStringLiteral("595.28 x 841.89 pts (A4)"))) << info.toStdString();

  const QString text = runPdfTool(pdftotext, {QStringLiteral("-layout"), QStringLiteral("{pdf}"), QStringLiteral("-")}, pdf);
  const QStringList pages = text.split(QLatin1Char('\f'));
  // pdftotext ends a page with a form feed, so the split can leave an empty part after the last
  // page; hence "at least" three.
  ASSERT_GE(pages.size(), 3);
  for (const char* expected : {"Tagesplan", "Montag, 14.12.2026", "14.12.2026 07:45"})
    EXPECT_TRUE(pages[0].contains(QString::fromUtf8(expected))) << expected;
  EXPECT_TRUE(pages[0].contains(QStringLiteral("1. Blatt (5 von 13)")));
  EXPECT_TRUE(pages[2].contains(QStringLiteral("3. Blatt (3 von 13)")));
  // The count is the day's, on every sheet.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(pages[i].contains(QRegularExpression(QStringLiteral("Termine\\s+13"))));
  EXPECT_TRUE(pages[2].contains(QStringLiteral("Therapeut 13")));
  // The sheets hold 1 to 5, 6 to 10 and 11 to 13, so number 10 is the last of the second sheet.
  EXPECT_FALSE(pages[2].contains(QStringLiteral("Therapeut 10 ")));
}

TEST_F(DayPlanPdf, ARangeEndingAtMidnightIsLabelledUpTo24) {
  PDF_TOOL_OR_SKIP(pdftotext, "pdftotext");
  // The one hour from 23:00 grows backwards to the minimum of four, which is why labels from 20:00
  // on are expected.
  const QByteArray pdf = writeDayPlanPdf(dayOf({column(QStringLiteral("Eva Berg"), {entry(1380, 1440)})}));
  const QString text = runPdfTool(pdftotext, {QStringLiteral("{pdf}"), QStringLiteral("-")}, pdf);
  for (const char* label : {"20:00", "21:00", "22:00", "23:00", "24:00"}) EXPECT_TRUE(text.contains(QLatin1String(label))) << label;
  EXPECT_FALSE(text.contains(QStringLiteral("00:00")));
}

TEST_F(DayPlanPdf, ADayWithoutTherapistsSaysSoOnOnePage) {
  const QByteArray pdf = writeDayPlanPdf(dayOf({}));
  const testing::ReadPdf read = testing::readPdf(pdf);
  // An empty list of columns still yields one sheet, and that sheet carries the message.
  EXPECT_EQ(read.pages, 1);
  EXPECT_TRUE(read.text.contains(QString::fromUtf8("Keine Therapeuten ausgewählt."))) << read.text.toStdString();
}

// Printed to a PDF file, the paper is the one laid out: its text stays
// text and its pages keep their size.
TEST_F(DayPlanPdf, PrintedItKeepsItsTextAndItsPaper) {
  PDF_TOOL_OR_SKIP(pdftotext, "pdftotext");
  PDF_TOOL_OR_SKIP(pdfinfo, "pdfinfo");
  const QByteArray pdf = writeDayPlanPdf(dayOf({column(QStringLiteral("Eva Berg"), {entry(600, 645)})}));
  const QString difference = testing::paperDifference(pdf, testing::printedToPdfFile(pdf));
  EXPECT_TRUE(difference.isEmpty()) << difference.toStdString();
}

}  // namespace
}  // namespace tolvane::documents
