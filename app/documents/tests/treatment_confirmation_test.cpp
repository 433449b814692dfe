/*
 * Checks the treatment confirmation letter: its durations, file names and title as plain values,
 * then the finished PDF by its extracted text, then the same paper after printing. One set of
 * sample data serves all the letter tests, which vary it by the home visit flag or by removing
 * parts. The fixture registers the fonts first and skips the test when some are missing.
 */
#include "documents/appointments/TreatmentConfirmationLayout.h"

#include "PdfReading.h"
#include "pdftools_fixture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

namespace tolvane::documents {
namespace {

using testing::registerDocumentFonts;
using testing::runPdfTool;

// A time in March 2025, the month all the sample data lies in.
QDateTime at(int day, int hour, int minute, int second = 0) { return QDateTime(QDate(2025, 3, day), QTime(hour, minute, second)); }

TEST(TreatmentConfirmationTexts, DurationsFileNamesAndTitles) {
  struct Case {
    QDateTime start, end;
    int minutes;
  };
  // Only whole minutes count: 44 minutes and 59 seconds give 44. An end before its start gives 0,
  // not -30.
  for (const Case& c : {Case{at(5, 9, 0), at(5, 9, 44, 59), 44}, Case{at(5, 9, 0), at(5, 9, 45), 45},
                        Case{at(5, 9, 30), at(5, 9, 0), 0}, Case{at(5, 9, 0), at(5, 9, 0), 0}})
    EXPECT_EQ(treatmentConfirmationMinutes(c.start, c.end), c.minutes) << c.start.toString().toStdString();
  // The file name writes "ae" for the umlaut and puts dashes in the date, while the title below
  // keeps "ä" and the dots. Without a date the underscore goes as well.
  EXPECT_EQ(treatmentConfirmationFileName(QDate(2025, 3, 5)), QStringLiteral("Behandlungsbestaetigung_05-03-2025.pdf"));
  EXPECT_EQ(treatmentConfirmationFileName(std::nullopt), QStringLiteral("Behandlungsbestaetigung.pdf"));
  EXPECT_EQ(treatmentConfirmationDocumentTitle(QDate(2025, 3, 5)),
            QString::fromUtf8("Behandlungsbestätigung vom 05.03.2025"));
}

class ConfirmationLetter : public ::testing::Test {
 protected:
  void SetUp() override {
    const QString missing = registerDocumentFonts();
    if (!missing.isEmpty()) GTEST_SKIP() << "fonts missing: " << missing.toStdString();
  }
  // A complete letter with two treatments. The flag touches the second row only, so `true` means
  // one home visit among two rows.
  static TreatmentConfirmationData data(bool homeVisit) {
    TreatmentConfirmationData d;
    d.office.name = QStringLiteral("Praxis am Markt");
    d.office.city = QStringLiteral("Musterstadt");
    d.patientName = QStringLiteral("Anna Muster");
    d.streetLine = QStringLiteral("Lindenweg 4");
    d.postalLine = QStringLiteral("12345 Musterstadt");
    d.birthDate = QDate(1980, 1, 2);
    d.prescriptionDate = QDate(2025, 3, 1);
    d.doctor = QStringLiteral(" Dr. Beispiel ");
    // The seconds make this row a rounding case on paper as well: it has to show "44 Min.".
    d.rows = {{at(5, 9, 0), at(5, 9, 44, 59), QStringLiteral("KG"), false},
              {at(7, 10, 0), at(7, 10, 30), QStringLiteral("MT"), homeVisit}};
    // The expected text has this day twice, as the creation date and after the town on the
    // signature line.
    d.createdAt = at(10, 8, 0);
    return d;
  }
};

TEST_F(ConfirmationLetter, HasTheHomeVisitColumnOnlyWhenARowIsOne) {
  PDF_TOOL_OR_SKIP(pdftotext, "pdftotext");
  for (const bool home : {true, false}) {
    const QByteArray pdf = writeTreatmentConfirmationPdf(data(home));
    if (const QByteArray dir = qgetenv("TOLVANE_SCREEN_IMAGE_DIR"); !dir.isEmpty()) {
      // The flag is written as a number: confirmation_1.pdf is the letter with the home visit.
      QFile f(QString::fromLocal8Bit(dir) + QStringLiteral("/confirmation_%1.pdf").arg(home));
      if (f.open(QIODevice::WriteOnly)) f.write(pdf);
    }
    const QString text = runPdfTool(pdftotext, {QStringLiteral("-layout"), QStringLiteral("{pdf}"), QStringLiteral("-")}, pdf);
    for (const char* expected :
         {"Behandlungsbestätigung", "Patient: Anna Muster, geboren am 02.01.1980", "Rezeptdatum", "01.03.2025", "Arzt",
          "Dr. Beispiel", "Behandlungen", "Erstellt am", "10.03.2025", "44 Min.", "30 Min.", "DAUER",
          "Hiermit bestätigen wir", "Musterstadt, 10.03.2025", "Stempel und Unterschrift der Praxis", "Lindenweg 4"})
      EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << " in\n" << text.toStdString();
    EXPECT_EQ(text.contains(QStringLiteral("HAUSBESUCH")), home);
    // "Ja" as a whole word stands for the marked row; the boundaries keep words that merely begin
    // with it from matching.
    EXPECT_EQ(text.contains(QRegularExpression(QStringLiteral("\\bJa\\b"))), home);
  }
}

TEST_F(ConfirmationLetter, WithoutRowsOrPrescriptionItSaysSoAndLeavesThePrescriptionOut) {
  TreatmentConfirmationData d = data(false);
  d.rows.clear();
  // Doctor and prescription date stay filled in, so it is this flag alone that has to keep them
  // off the paper.
  d.withoutPrescription = true;
  d.birthDate.reset();
  // The text comes from readPdf and not from pdftotext, so this test has no tool to skip for.
  const QString text = testing::readPdf(writeTreatmentConfirmationPdf(d)).text;
  EXPECT_TRUE(text.contains(QString::fromUtf8("Keine Behandlungen ausgewählt."))) << text.toStdString();
  EXPECT_FALSE(text.contains(QStringLiteral("Rezeptdatum")));
  EXPECT_FALSE(text.contains(QStringLiteral("Dr. Beispiel")));
  EXPECT_FALSE(text.contains(QStringLiteral("geboren am")));
  // The search minds capitals: it looks for the table's heading, which has to go along with the
  // rows, and not for the label "Rezeptdatum" checked above.
  EXPECT_FALSE(text.contains(QStringLiteral("DATUM")));
}

// Printed to a PDF file, the paper is the one laid out: its text stays
// text and its pages keep their size.
TEST_F(ConfirmationLetter, PrintedItKeepsItsTextAndItsPaper) {
  PDF_TOOL_OR_SKIP(pdftotext, "pdftotext");
  PDF_TOOL_OR_SKIP(pdfinfo, "pdfinfo");
  // With a home visit, so the column that comes and goes is on the compared paper.
  const QByteArray pdf = writeTreatmentConfirmationPdf(data(true));
  const QString difference = testing::paperDifference(pdf, testing::printedToPdfFile(pdf));
  EXPECT_TRUE(difference.isEmpty()) << difference.toStdString();
}

}  // namespace
}  // namespace tolvane::documents
