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

QString u(const char* text) { return QString::fromUtf8(text); }

bool hasTool(const char* name) { return !QStandardPaths::findExecutable(QString::fromLatin1(name)).isEmpty(); }

QString run(const QString& tool, const QStringList& args) {
  QProcess p;
  p.start(tool, args);
  p.waitForFinished(30000);
  return QString::fromUtf8(p.readAllStandardOutput());
}

GkvBillingCandidate rx(qint64 id, const char* first, const char* last, int dates) {
  GkvBillingCandidate c;
  c.prescription.id = id;
  c.prescription.date = DateTime::local(2026, 2, 3);
  c.payerName = u("BKK Nord");
  c.payerIk = u("102000002");
  Patient p;
  p.firstName = u(first);
  p.lastName = u(last);
  p.insuranceNumber = u(" B987654321 ");
  c.patient = p;
  c.positions = {{u("X0501"), u("KG"), QList<DateTime>(dates, DateTime::local(2026, 2, 10)), 2500, 0},
                 {u("X1501"), u("MT"), QList<DateTime>(dates, DateTime::local(2026, 2, 10)), 2000, 0}};
  c.coPaymentDueCents = 1000;
  return c;
}

GkvBundleOfficeGroup officeGroup(int prescriptions) {
  GkvBundleOfficeGroup g;
  g.destination = {u("paper:109900001"), u("109900001"),
                   GkvPaperAddress{u("Annahme Nord"), u("Postfach 12"), u("20095"), u("Hamburg")}, u("Annahme Nord")};
  GkvBundleInsurerGroup insurer;
  insurer.insurerName = u("BKK Nord");
  insurer.insurerIk = u("102000002");
  for (int i = 0; i < prescriptions; ++i) insurer.rows << rx(i + 1, "Eva", "Muster", 6);
  g.insurers << insurer;
  return g;
}

Office practice() {
  Office o;
  o.id = 1;
  o.name = u(" Praxis am See ");
  o.ik = u("123456789");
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
    const QByteArray pdf = buildPrescriptionListPdf(officeGroup(c.prescriptions), {}, practice(), DateTime::local(2026, 3, 5));
    const QString path = dir.filePath(QStringLiteral("liste-%1.pdf").arg(c.prescriptions));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(pdf);
    f.close();
    // To look at the paper: TOLVANE_SCREEN_IMAGE_DIR keeps a copy.
    if (const QByteArray keep = qgetenv("TOLVANE_SCREEN_IMAGE_DIR"); !keep.isEmpty())
      QFile::copy(path, QString::fromLocal8Bit(keep) + QStringLiteral("/rezeptliste-%1.pdf").arg(c.prescriptions));
    const QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    const QString info = run(QStringLiteral("pdfinfo"), {path});
    const int pages = info.section(u("Pages:"), 1).trimmed().section(QLatin1Char('\n'), 0, 0).toInt();
    EXPECT_EQ(pages > 1, c.severalPages) << pages;
    EXPECT_TRUE(info.contains(u("Rezeptliste Annahme Nord"))) << info.toStdString();
    for (const QString& expected :
         {u("Rezeptliste"), u("05.03.2026"), u("IK 109900001"), u("Postfach 12"), u("20095 Hamburg"), u("Praxis am See"),
          u("IK 123456789"), u("BKK Nord · IK 102000002 · ") + (c.prescriptions == 1 ? u("1 Rezept") : u("80 Rezepte")),
          u("X0501 × 6, X1501 × 6"), u("B987654321"), u("Eva Muster"), u("270,00 EUR"), u("10,00 EUR"), u("260,00 EUR"),
          u("Summe BKK Nord"), u("Keine Rechnung und")})
      EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << "\n" << text.left(3000).toStdString();
    // The office's name is the block's first line, not repeated from the address.
    EXPECT_EQ(text.count(u("Annahme Nord")), 2 + pages * 0) << text.left(2000).toStdString();
    const qint64 total = 27000LL * c.prescriptions;
    EXPECT_TRUE(text.contains(QStringLiteral("%1,00 EUR").arg(total / 100))) << total;
    for (int page = 1; page <= pages; ++page)
      EXPECT_TRUE(text.contains(QStringLiteral("Seite %1 von %2").arg(page).arg(pages))) << page;
  }
}

}  // namespace
}  // namespace tolvane
