// What the prescription page does with a scan's bytes: the A4 PDF checked
// with pdfinfo, the printed name, the change log and the send answers.
#include "prescriptions/ScanDocuments.h"

#include "RxEditorSupport.h"

#include <QBuffer>
#include <QImage>
#include <QPdfDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

namespace tolvane {
namespace {

// Encodes a plain one-colour image in memory, so the tests need no image file on disk. The QBuffer
// writes straight into `bytes` and has to be open for writing before save() can use it.
QByteArray jpegOf(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG");
  return bytes;
}

TEST(ScanDocuments, AJpegBecomesOneA4Page) {
  // 800 by 1200 has a ratio of 0.667, A4 one of 0.707. An A4 page for this picture shows that the
  // page size does not follow the picture's shape.
  const Result<QByteArray> pdf = scanImageToPdf(jpegOf(800, 1200));
  ASSERT_TRUE(pdf);
  ASSERT_TRUE(pdf.value().startsWith("%PDF-"));
  QBuffer buffer;
  buffer.setData(pdf.value());
  buffer.open(QIODevice::ReadOnly);
  QPdfDocument document;
  document.load(&buffer);
  ASSERT_EQ(document.pageCount(), 1);
  // A4 is 210 by 297 mm and a PDF point is 1/72 inch: 210 / 25.4 * 72 = 595.2756 and 297 / 25.4 *
  // 72 = 841.8898.
  EXPECT_NEAR(document.pagePointSize(0).width(), 595.2756, 0.01);
  EXPECT_NEAR(document.pagePointSize(0).height(), 841.8898, 0.01);
}

TEST(ScanDocuments, PdfinfoReadsOneA4Page) {
  const QString pdfinfo = QStandardPaths::findExecutable("pdfinfo");
  if (pdfinfo.isEmpty()) GTEST_SKIP() << "pdfinfo (poppler-utils) is not installed";
  const Result<QByteArray> pdf = scanImageToPdf(jpegOf(800, 1200));
  ASSERT_TRUE(pdf);
  QTemporaryDir dir;
  const QString path = dir.filePath("scan.pdf");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(pdf.value());
  // pdfinfo is another process and sees only what has reached the file, so the buffered bytes must
  // be flushed by closing before it starts.
  file.close();
  QProcess info;
  info.start(pdfinfo, {path});
  ASSERT_TRUE(info.waitForFinished(30000));
  const QString out = QString::fromUtf8(info.readAllStandardOutput());
  EXPECT_TRUE(out.contains(QRegularExpression("Pages:\\s+1\\n"))) << out.toStdString();
  EXPECT_TRUE(out.contains("595.276 x 841.89 pts")) << out.toStdString();
}

TEST(ScanDocuments, APdfStaysAsItIsAndUnreadableBytesAreRefused) {
  const Result<QByteArray> first = scanImageToPdf(jpegOf(100, 100));
  ASSERT_TRUE(first);
  // Bytes that already are a PDF come back byte for byte, so converting twice does not wrap or
  // re-encode the page.
  const Result<QByteArray> again = scanImageToPdf(first.value());
  ASSERT_TRUE(again);
  EXPECT_EQ(again.value(), first.value());
  const Result<QByteArray> broken = scanImageToPdf(QByteArray("kein Bild, nur Text"));
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().text, "Die Datei ist kein lesbares Bild.");
  EXPECT_FALSE(toEmbeddableImage(QByteArray()));
  ASSERT_TRUE(toEmbeddableImage(first.value()));  // the PDF's page as an image
  EXPECT_TRUE(toEmbeddableImage(first.value())->startsWith("\x89PNG"));
}

TEST(ScanDocuments, PrintedScansGetACleanPdfName) {
  EXPECT_EQ(scanPrintFileName("Rezept: Müller"), "Rezept- Müller.pdf");
  EXPECT_EQ(scanPrintFileName("scan.PDF"), "scan.PDF");

  rxtesting::RxEditorHost host;
  auto editor = host.newEditor();
  QString handedName;
  // The lambda is a coroutine, and its captures live in the lambda object, not in the coroutine
  // frame. Being stored in the editor keeps them valid while the task runs.
  editor->printPdfBytes = [&](QByteArray, QString name) -> QCoro::Task<PdfPrintOutcome> {
    handedName = name;
    co_return PdfPrintOutcome::handedOver;
  };
  EXPECT_EQ(QCoro::waitFor(editor->printScanAsPdf(jpegOf(50, 50), "Rezept: Müller")), PdfPrintOutcome::handedOver);
  EXPECT_EQ(handedName, "Rezept- Müller.pdf");
  EXPECT_EQ(QCoro::waitFor(editor->printScanAsPdf(QByteArray("x"), "a")), PdfPrintOutcome::invalid);
}

TEST(ScanDocuments, AnEmptyChangeLogIsNone) {
  EXPECT_EQ(encodePrescriptionChangeLog({}), std::nullopt);
  PrescriptionCorrection c;
  c.field = QStringLiteral("diagnosis");
  c.newValue = QStringLiteral("M54.5");
  c.at = DateTime::utc(2026, 3, 1, 8, 0);
  c.consulted = true;
  // Compared as text, so key order, the milliseconds and the trailing Z all count.
  EXPECT_EQ(encodePrescriptionChangeLog({c}),
            R"([{"field":"diagnosis","new":"M54.5","at":"2026-03-01T08:00:00.000Z","consulted":true}])");
}

TEST(ScanDocuments, SendAnswers) {
  EXPECT_EQ(heldMailResponseOf(Json{{"ok", true}, {"sent", "0"}}), HeldMailResponse::none);
  EXPECT_EQ(heldMailResponseOf(Json{{"ok", true}, {"sent", 2}}), HeldMailResponse::sentDirectly);
  EXPECT_EQ(heldMailResponseOf(Json{{"ok", true}, {"sent_email_id", "12"}}), HeldMailResponse::held);
  // An id of 0 does not count as a held mail, so the answer falls through to the number sent, here
  // 1.
  EXPECT_EQ(heldMailResponseOf(Json{{"ok", true}, {"held_sent_email_ids", Json::array({0})}, {"sent", 1}}),
            HeldMailResponse::sentDirectly);
  // A false `ok` outranks the count of 3.
  EXPECT_EQ(heldMailResponseOf(Json{{"ok", false}, {"sent", 3}}), HeldMailResponse::none);
  EXPECT_EQ(heldMailResponseOf(Json::array()), HeldMailResponse::none);
}

}  // namespace
}  // namespace tolvane
