// The reception desk's posters as made PDFs: one A4 page (pdfinfo), the
// code that zbarimg reads back as the link, the lines under it, and the
// blank letterhead of own letter paper.
#include "documents/posters/PracticePosters.h"
#include "pdftools_fixture.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tolvane::documents {
namespace {

using testing::pdfTool;
using testing::registerDocumentFonts;
using testing::runPdfTool;

// The code and the printed line are both checked against this one string. Its last part is the
// publicId that SetUp gives the office.
const QString kWebAppLink = QStringLiteral("https://app.example.test/?office=prx-4711");

// Fixture with one filled-in office. GoogleTest builds a fresh object for each test, so a test may
// change `office`, as the online booking test does, without touching the others.
class PracticePosters : public ::testing::Test {
 protected:
  void SetUp() override {
    const QString missing = registerDocumentFonts();
    // A skip here leaves SetUp at once and the test body does not run, so no test sees a
    // half-filled office.
    if (!missing.isEmpty()) GTEST_SKIP() << "fonts missing: " << missing.toStdString();
    office.name = QStringLiteral("Praxis am Markt");
    office.street = QStringLiteral("Marktplatz");
    office.houseNumber = QStringLiteral("3");
    office.zip = QStringLiteral("12345");
    office.city = QStringLiteral("Musterstadt");
    office.publicId = QStringLiteral("prx-4711");
  }
  Office office;
};

// The first page at 150 dpi as zbarimg reads it.
QString decodedQr(const QByteArray& pdf) {
  // Every early return gives an empty string, which can equal no expected link, so a failed step
  // fails the comparison in the test. The directory and all files in it go when the function
  // returns.
  QTemporaryDir dir;
  QFile file(dir.filePath(QStringLiteral("poster.pdf")));
  if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size()) return {};
  // QFile buffers what it writes; without the close pdftoppm could read a file that lacks its end.
  file.close();
  const QString prefix = dir.filePath(QStringLiteral("page"));
  QProcess render;
  // With -singlefile pdftoppm adds no page number to the name, so the image is surely "page.png",
  // the name handed to zbarimg below. At 150 dpi an A4 page is about 1240 by 1754 pixels.
  render.start(pdfTool(QStringLiteral("pdftoppm")),
               {QStringLiteral("-r"), QStringLiteral("150"), QStringLiteral("-png"), QStringLiteral("-singlefile"),
                file.fileName(), prefix});
  // False after one minute, and also when the program could not be started.
  if (!render.waitForFinished(60000)) return {};
  QProcess scan;
  // --raw prints the content alone, without the "QR-Code:" that zbarimg otherwise puts before it.
  // The newline after it is trimmed below.
  scan.start(pdfTool(QStringLiteral("zbarimg")), {QStringLiteral("--raw"), QStringLiteral("-q"), prefix + QStringLiteral(".png")});
  if (!scan.waitForFinished(60000)) return {};
  return QString::fromUtf8(scan.readAllStandardOutput()).trimmed();
}

// The extracted text with the fonts' ligatures written out.
QString layoutText(const QByteArray& pdf) {
  // The closing "-" sends the text to standard output, which is what runPdfTool returns.
  QString text = runPdfTool(pdfTool(QStringLiteral("pdftotext")),
                            {QStringLiteral("-layout"), QStringLiteral("{pdf}"), QStringLiteral("-")}, pdf);
  // A PDF may give back "fi" as the single character U+FB01. "Rezept fotografieren" holds such a
  // pair, and a search for the plain letters would miss it. Each entry replaces a different
  // character, so their order does not matter.
  for (const auto& [ligature, letters] : {std::pair{u"\uFB01", u"fi"}, std::pair{u"\uFB03", u"ffi"},
                                          std::pair{u"\uFB00", u"ff"}, std::pair{u"\uFB02", u"fl"}})
    text.replace(QString::fromUtf16(ligature), QString::fromUtf16(letters));
  return text;
}

TEST_F(PracticePosters, BothAreOneA4PageWhoseCodeHoldsTheLink) {
  PDF_TOOL_OR_SKIP(pdfinfo, "pdfinfo");
  PDF_TOOL_OR_SKIP(pdftoppm, "pdftoppm");
  PDF_TOOL_OR_SKIP(zbarimg, "zbarimg");
  // Differs from kWebAppLink, so a poster that carried the other one's link would be noticed.
  const QString questionnaire = QStringLiteral("https://app.example.test/q/prx-4711");
  const struct {
    const char* what;
    QByteArray pdf;
    QString content;
    QString title;
  } cases[] = {
      {"counter display", buildCounterDisplayPdf(false, {}, office, kWebAppLink), kWebAppLink,
       QStringLiteral("App für Patienten Praxis am Markt")},
      {"practice code", buildPracticeQrPdf(false, {}, office, QStringLiteral("Praxis am Markt"), questionnaire),
       questionnaire, QStringLiteral("Praxis-QR-Code Praxis am Markt")},
  };
  for (const auto& c : cases) {
    // With TOLVANE_SCREEN_IMAGE_DIR set the posters are kept there to be looked at.
    if (const QByteArray dir = qgetenv("TOLVANE_SCREEN_IMAGE_DIR"); !dir.isEmpty()) {
      // The spaces become dashes: "counter display" is kept as poster-counter-display.pdf.
      QFile kept(QString::fromLocal8Bit(dir) + QStringLiteral("/poster-") + QString::fromLatin1(c.what).replace(' ', '-') +
                 QStringLiteral(".pdf"));
      if (kept.open(QIODevice::WriteOnly)) kept.write(c.pdf);
    }
    const QString info = runPdfTool(pdfinfo, {QStringLiteral("{pdf}")}, c.pdf);
    // The newline in the pattern closes the number, so that 12 pages do not pass as 1.
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n")))) << c.what << info.toStdString();
    // A4 is 595.28 by 841.89 points; the optional last digit also lets 595.2 by 841.8 through.
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+595\\.2\\d? x 841\\.8\\d? pts \\(A4\\)"))))
        << c.what << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("Title:           ") + c.title)) << c.what << info.toStdString();
    EXPECT_EQ(decodedQr(c.pdf), c.content) << c.what;
  }
}

TEST_F(PracticePosters, TheCounterDisplayListsTheOnlineBookingOnlyWhenItIsOn) {
  PDF_TOOL_OR_SKIP(pdftotext, "pdftotext");
  EXPECT_EQ(counterDisplayBenefits(false).size(), 3);
  // value() gives an empty string when the list is too short, so a missing entry fails the test
  // and does not stop the run.
  EXPECT_EQ(counterDisplayBenefits(true).value(1), QStringLiteral("Termine online buchen"));
  for (const bool booking : {false, true}) {
    office.onlineBookingEnabled = booking;
    const QString text = layoutText(buildCounterDisplayPdf(false, {}, office, kWebAppLink));
    // Compared with the flag, not just expected: the line has to be there when booking is on and
    // gone when it is off.
    EXPECT_EQ(text.contains(QStringLiteral("Termine online buchen")), booking);
    EXPECT_TRUE(text.contains(QStringLiteral("Code mit der Handy-Kamera scannen — fertig.")));
    EXPECT_TRUE(text.contains(QStringLiteral("• Rezept fotografieren statt mitbringen")));
    // The link and the line naming the software at the foot.
    EXPECT_LT(text.indexOf(QStringLiteral("Rezept fotografieren")), text.indexOf(kWebAppLink));
    // indexOf gives -1 for a text that is not there. A missing link therefore fails the comparison
    // above, and a missing last line fails this one.
    EXPECT_LT(text.indexOf(kWebAppLink), text.indexOf(QStringLiteral("Wir arbeiten mit Tolvane Praxissoftware")));
  }
}

TEST_F(PracticePosters, OwnLetterPaperKeepsOnlyTheLetterheadsSpace) {
  PDF_TOOL_OR_SKIP(pdftotext, "pdftotext");
  const QString letterhead = layoutText(buildPracticeQrPdf(false, {}, office, QStringLiteral("Praxis am Markt"), kWebAppLink));
  const QString own = layoutText(buildPracticeQrPdf(true, {}, office, QStringLiteral("Praxis am Markt"), kWebAppLink));
  // This half proves that the address can be found in the extracted text at all; only then does
  // its absence on own letter paper mean something.
  EXPECT_TRUE(letterhead.contains(QStringLiteral("Marktplatz 3"))) << letterhead.toStdString();
  EXPECT_FALSE(own.contains(QStringLiteral("Marktplatz 3"))) << own.toStdString();
  EXPECT_TRUE(own.contains(QStringLiteral("Fragebogen ausfüllen")));
  // Without a practice row the name alone carries the poster.
  const QString bare = layoutText(buildPracticeQrPdf(false, {}, std::nullopt, QStringLiteral("Praxis"), kWebAppLink));
  // "Praxis" is the name passed in for this call, since there is no office to take one from.
  EXPECT_TRUE(bare.contains(QStringLiteral("Praxis")));
  EXPECT_FALSE(bare.contains(QStringLiteral("Marktplatz")));
}

}  // namespace
}  // namespace tolvane::documents
