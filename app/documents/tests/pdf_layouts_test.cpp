/*
 * Prints a generated appointment overview through printPdf with the print dialog replaced by a
 * lambda, and compares the page count of the printed file with that of its source. The dialog set
 * by setPrintDialog stays in force between calls, so the test swaps it for the cancelling run and
 * clears it at the end. The accepted, unreadable and cancelled runs follow one another on one
 * target path.
 */
#include "documents/PdfPrinting.h"
#include "documents/appointments/AppointmentOverviewLayout.h"

#include "PdfReading.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <QFile>
#include <QPrinter>
#include <QTemporaryDir>

namespace tolvane::documents {
namespace {

using testing::readPdf;

// A compact overview long enough for several pages.
AppointmentOverviewData overview(int rows) {
  AppointmentOverviewData d;
  d.office.name = QStringLiteral("Praxis am Markt");
  d.patientName = QString::fromUtf8("Anna Müller");
  d.createdAt = QDateTime(QDate(2025, 3, 10), QTime(8, 0));
  // One row per day from 10.03.2025, so 30 rows run to 08.04.2025.
  for (int i = 0; i < rows; ++i) {
    AppointmentOverviewRow row;
    row.start = QDateTime(QDate(2025, 3, 10).addDays(i), QTime(9, 0));
    row.therapist = QStringLiteral("Eva");
    row.treatments = QStringLiteral("KG");
    row.statusLabel = QStringLiteral("Geplant");
    row.statusKind = PracticeStatusKind::planned;
    d.rows << row;
  }
  return d;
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
  const QByteArray source = writeAppointmentOverviewPdf(overview(30), PaperFormat::a6);
  const int sourcePages = readPdf(source).pages;
  // With a single page, the count comparison below could not tell a full print from one that stops
  // after page one.
  ASSERT_GT(sourcePages, 1);
  EXPECT_EQ(QCoro::waitFor(printPdf(nullptr, source, QStringLiteral("Terminübersicht Anna"))), PrintResult::printed);
  EXPECT_EQ(jobName, QStringLiteral("Terminübersicht Anna"));
  QFile printed(target);
  ASSERT_TRUE(printed.open(QIODevice::ReadOnly));
  EXPECT_EQ(readPdf(printed.readAll()).pages, sourcePages);

  EXPECT_EQ(QCoro::waitFor(printPdf(nullptr, QByteArray("not a pdf"), QStringLiteral("x"))), PrintResult::unreadable);

  // The accepted run left this file behind; it has to go before its absence can show that
  // cancelling writes nothing.
  QFile::remove(target);
  setPrintDialog([](QPointer<QWidget>, QPrinter&) { return false; });
  EXPECT_EQ(QCoro::waitFor(printPdf(nullptr, source, QStringLiteral("x"))), PrintResult::cancelled);
  EXPECT_FALSE(QFile::exists(target));
  setPrintDialog({});
}

}  // namespace
}  // namespace tolvane::documents
