// The prescription list of an acceptance office, read back from the PDF
// with pdftotext and pdfinfo: the office and practice blocks, one table per
// insurer with its sums, the positions, the office's totals, and the page
// count in every footer over a list that runs onto several pages.

#include "billing/gkv/screens/GkvPrescriptionListPdf.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tolvane {
namespace {

// Builds one office group with a single insurer, renders it through buildPrescriptionListPdf,
// writes the bytes to a temporary directory and lets the poppler command line tools turn them back
// into text that can be searched. The builders fix the prices and dates, so each expected sum can
// be worked out by hand from them. The same checks run for a list of one prescription and for one
// of 80, and without the tools the test is skipped.
QString listPdfText(const char* text) { return QString::fromUtf8(text); }

bool hasTool(const char* name) { return !QStandardPaths::findExecutable(QString::fromLatin1(name)).isEmpty(); }

// Blocks until the tool has ended or 30 seconds are over and returns its standard output only. A
// tool that fails to start leaves an empty string, so the trouble shows up in the expectations on
// the text, not here. Decoding as UTF-8 matters because the expected strings contain "·" and "×".
QString runListPdfTool(const QString& tool, const QStringList& args) {
  QProcess p;
  p.start(tool, args);
  p.waitForFinished(30000);
  return QString::fromUtf8(p.readAllStandardOutput());
}

GkvBillingCandidate listPdfCandidate(qint64 id, const char* first, const char* last, int dates) {
  GkvBillingCandidate c;
  c.prescription.id = id;
  c.prescription.date = DateTime::local(2026, 2, 3);
  c.payerName = listPdfText("BKK Nord");
  c.payerIk = listPdfText("102000002");
  Patient p;
  p.firstName = listPdfText(first);
  p.lastName = listPdfText(last);
  p.insuranceNumber = listPdfText(" B987654321 ");
  c.patient = p;
  // QList<DateTime>(dates, value) repeats one day, since the number of entries is what the list
  // prints as the quantity. With six dates the positions come to 6 × 25,00 + 6 × 20,00 = 270,00
  // EUR, and the co-payment of 10,00 below leaves 260,00 EUR.
  c.positions = {{listPdfText("X0501"), listPdfText("KG"), QList<DateTime>(dates, DateTime::local(2026, 2, 10)), 2500, 0},
                 {listPdfText("X1501"), listPdfText("MT"), QList<DateTime>(dates, DateTime::local(2026, 2, 10)), 2000, 0}};
  c.coPaymentDueCents = 1000;
  return c;
}

GkvBundleOfficeGroup officeGroup(int prescriptions) {
  GkvBundleOfficeGroup g;
  // The label and the first line of the address hold the same name on purpose: the test counts how
  // often it is printed, to see that the address block does not repeat it.
  g.destination = {listPdfText("paper:109900001"), listPdfText("109900001"),
                   GkvPaperAddress{listPdfText("Annahme Nord"), listPdfText("Postfach 12"), listPdfText("20095"), listPdfText("Hamburg")}, listPdfText("Annahme Nord")};
  GkvBundleInsurerGroup insurer;
  insurer.insurerName = listPdfText("BKK Nord");
  insurer.insurerIk = listPdfText("102000002");
  for (int i = 0; i < prescriptions; ++i) insurer.rows << listPdfCandidate(i + 1, "Eva", "Muster", 6);
  g.insurers << insurer;
  return g;
}

Office listPdfPractice() {
  Office o;
  o.id = 1;
  o.name = listPdfText(" Praxis am See ");
  o.ik = listPdfText("123456789");
  return o;
}

TEST(GkvPrescriptionListPdf, TheListReadsBackWithItsTablesSumsAndPages) {
  if (!hasTool("pdftotext") || !hasTool("pdfinfo")) GTEST_SKIP() << "poppler-utils are not installed";
  QTemporaryDir dir;
  const struct {
    int prescriptions;
    bool severalPages;
  } cases[] = {{1, false}, {80, true}};
  for (const auto& c : cases) {
    const QByteArray pdf = buildPrescriptionListPdf(officeGroup(c.prescriptions), {}, listPdfPractice(), DateTime::local(2026, 3, 5));
    const QString path = dir.filePath(QStringLiteral("liste-%1.pdf").arg(c.prescriptions));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(pdf);
    // QFile buffers what is written, so the file has to be closed before another process reads it;
    // otherwise pdftotext could find it cut short.
    f.close();
    // To look at the paper: TOLVANE_SCREEN_IMAGE_DIR keeps a copy.
    if (const QByteArray keep = qgetenv("TOLVANE_SCREEN_IMAGE_DIR"); !keep.isEmpty())
      QFile::copy(path, QString::fromLocal8Bit(keep) + QStringLiteral("/rezeptliste-%1.pdf").arg(c.prescriptions));
    const QString text = runListPdfTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    const QString info = runListPdfTool(QStringLiteral("pdfinfo"), {path});
    // Takes what follows "Pages:", trims the padding and keeps the first line, so "Pages:   3"
    // followed by further lines gives 3. Without the label the result is 0, which fails the case
    // of 80 prescriptions.
    const int pages = info.section(listPdfText("Pages:"), 1).trimmed().section(QLatin1Char('\n'), 0, 0).toInt();
    // Compares whether there is more than one page, not an exact number, so that a change of row
    // height does not break the test.
    EXPECT_EQ(pages > 1, c.severalPages) << pages;
    EXPECT_TRUE(info.contains(listPdfText("Rezeptliste Annahme Nord"))) << info.toStdString();
    for (const QString& expected :
         {listPdfText("Rezeptliste"), listPdfText("05.03.2026"), listPdfText("IK 109900001"), listPdfText("Postfach 12"), listPdfText("20095 Hamburg"), listPdfText("Praxis am See"),
          listPdfText("IK 123456789"), listPdfText("BKK Nord · IK 102000002 · ") + (c.prescriptions == 1 ? listPdfText("1 Rezept") : listPdfText("80 Rezepte")),
          listPdfText("X0501 × 6, X1501 × 6"), listPdfText("B987654321"), listPdfText("Eva Muster"), listPdfText("270,00 EUR"), listPdfText("10,00 EUR"), listPdfText("260,00 EUR"),
          listPdfText("Summe BKK Nord"), listPdfText("Keine Rechnung und")})
      EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << "\n" << text.left(3000).toStdString();
    // The office's name is the block's first line, not repeated from the address.
    EXPECT_EQ(text.count(listPdfText("Annahme Nord")), 2 + pages * 0) << text.left(2000).toStdString();
    // One prescription is worth 27000 cents, so the office's total is 270,00 EUR for one and
    // 21600,00 EUR for 80, printed without a thousands separator. The sum divides by 100 without
    // remainder, which is why ",00" can stand fixed in the pattern.
    const qint64 total = 27000LL * c.prescriptions;
    EXPECT_TRUE(text.contains(QStringLiteral("%1,00 EUR").arg(total / 100))) << total;
    for (int page = 1; page <= pages; ++page)
      EXPECT_TRUE(text.contains(QStringLiteral("Seite %1 von %2").arg(page).arg(pages))) << page;
  }
}

}  // namespace
}  // namespace tolvane
