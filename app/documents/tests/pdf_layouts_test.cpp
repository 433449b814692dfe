#include "documents/PdfLayouts.h"
#include "documents/PdfPrinting.h"

#include "PdfReading.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <QFile>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace tolvane::documents {
namespace {

using testing::readPdf;
using testing::ReadPdf;

// The reader breaks lines where the layout does and splits words at
// narrow glyph gaps; compare without any white space.
QString flat(QString text) {
  text.remove(QRegularExpression(QStringLiteral("\\s")));
  return text;
}
bool shows(const QString& text, const char* expected) { return flat(text).contains(flat(QString::fromUtf8(expected))); }

// With TOLVANE_SCREEN_IMAGE_DIR set the documents are written there to look at.
void keep(const QString& name, const QByteArray& pdf) {
  const QByteArray dir = qgetenv("TOLVANE_SCREEN_IMAGE_DIR");
  if (dir.isEmpty()) return;
  QFile file(QString::fromLocal8Bit(dir) + QLatin1Char('/') + name);
  if (file.open(QIODevice::WriteOnly)) file.write(pdf);
}

AppointmentOverviewDocument overview(int rows) {
  AppointmentOverviewDocument d;
  d.practice = {QStringLiteral("Praxis am Markt"), {QStringLiteral("Marktplatz 1, 12345 Musterstadt")}};
  d.patientName = QString::fromUtf8("Anna <b>Müller</b>");
  d.prescriptionLine = QStringLiteral("Physiotherapie · Rezept vom 01.03.2025");
  for (int i = 0; i < rows; ++i)
    d.rows << OverviewRow{QStringLiteral("Mo, %1.03.2025").arg(10 + i % 18, 2, 10, QLatin1Char('0')),
                          QString::fromUtf8("09:00–09:30"), QStringLiteral("Eva"), QString()};
  d.createdOn = QStringLiteral("10.03.2025");
  return d;
}

TEST(AppointmentOverviewPdf, ListsThePatientAndEveryAppointmentOnTheChosenPaper) {
  struct Case {
    PaperFormat format;
    double widthPt;  // of the first page
  };
  for (const Case& c : {Case{PaperFormat::a4, 595.3}, Case{PaperFormat::a5, 419.5}, Case{PaperFormat::a6, 297.6}}) {
    const QByteArray bytes = appointmentOverviewPdf(overview(3), c.format);
    keep(QStringLiteral("overview_%1.pdf").arg(int(c.format)), bytes);
    const ReadPdf pdf = readPdf(bytes);
    ASSERT_GE(pdf.pages, 1);
    EXPECT_NEAR(pdf.firstPagePoints.width(), c.widthPt, 1.0);
    // Markup in a name is text, not layout.
    for (const char* expected : {"Terminübersicht", "Anna <b>Müller</b>", "Mo, 12.03.2025", "Praxis am Markt"})
      EXPECT_TRUE(shows(pdf.text, expected)) << expected << " in " << pdf.text.toStdString();
  }
}

TEST(AppointmentOverviewPdf, ALongListRunsOntoFurtherPagesAndAnEmptyOneSaysSo) {
  const ReadPdf longList = readPdf(appointmentOverviewPdf(overview(80), PaperFormat::a6));
  EXPECT_GT(longList.pages, 1);
  EXPECT_EQ(flat(longList.text).count(QString::fromUtf8("09:00–09:30")), 80);
  EXPECT_TRUE(shows(readPdf(appointmentOverviewPdf(overview(0), PaperFormat::a4)).text, "Keine Termine."));
}

TEST(TreatmentConfirmationPdf, ConfirmsEachTreatmentWithThePracticesSignatureLine) {
  TreatmentConfirmationDocument d;
  d.practice = {QStringLiteral("Praxis am Markt"), {QStringLiteral("Marktplatz 1, 12345 Musterstadt")}};
  d.patientName = QStringLiteral("Hans Schulz");
  d.birthDate = QStringLiteral("01.02.1960");
  d.prescriptionLine = QStringLiteral("Rezept vom 01.03.2025");
  d.rows << ConfirmationRow{QStringLiteral("03.03.2025"), QString::fromUtf8("09:00–09:30"), QStringLiteral("KG")}
         << ConfirmationRow{QStringLiteral("05.03.2025"), QString::fromUtf8("10:00–10:30"), QStringLiteral("MT")};
  d.place = QStringLiteral("Musterstadt");
  d.createdOn = QStringLiteral("10.03.2025");
  const QByteArray bytes = treatmentConfirmationPdf(d);
  keep(QStringLiteral("confirmation.pdf"), bytes);
  const ReadPdf pdf = readPdf(bytes);
  ASSERT_EQ(pdf.pages, 1);
  EXPECT_NEAR(pdf.firstPagePoints.width(), 595.3, 1.0);
  for (const char* expected : {"Behandlungsbestätigung", "Hans Schulz, geboren am 01.02.1960", "03.03.2025",
                               "05.03.2025", "Anzahl der Behandlungen: 2", "Musterstadt, 10.03.2025",
                               "Stempel und Unterschrift der Praxis"})
    EXPECT_TRUE(shows(pdf.text, expected)) << expected << " in " << pdf.text.toStdString();
}

TEST(PdfPrinting, PrintsEveryPageOntoTheChosenPrinterAndNothingWhenCancelled) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString target = dir.filePath(QStringLiteral("printed.pdf"));
  QString jobName;
  setPrintDialog([&](QPointer<QWidget>, QPrinter& printer) {
    jobName = printer.docName();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(target);
    return true;
  });
  const QByteArray source = appointmentOverviewPdf(overview(30), PaperFormat::a6);
  const int sourcePages = readPdf(source).pages;
  ASSERT_GT(sourcePages, 1);
  EXPECT_EQ(QCoro::waitFor(printPdf(nullptr, source, QStringLiteral("Terminübersicht Anna"))), PrintResult::printed);
  EXPECT_EQ(jobName, QStringLiteral("Terminübersicht Anna"));
  QFile printed(target);
  ASSERT_TRUE(printed.open(QIODevice::ReadOnly));
  EXPECT_EQ(readPdf(printed.readAll()).pages, sourcePages);

  EXPECT_EQ(QCoro::waitFor(printPdf(nullptr, QByteArray("not a pdf"), QStringLiteral("x"))), PrintResult::unreadable);

  QFile::remove(target);
  setPrintDialog([](QPointer<QWidget>, QPrinter&) { return false; });
  EXPECT_EQ(QCoro::waitFor(printPdf(nullptr, source, QStringLiteral("x"))), PrintResult::cancelled);
  EXPECT_FALSE(QFile::exists(target));
  setPrintDialog({});
}

}  // namespace
}  // namespace tolvane::documents
