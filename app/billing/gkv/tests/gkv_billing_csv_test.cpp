// The billing CSV: its exact header, one line per position with the
// co-payments on a prescription's first line only, cleaned texts, name
// cells that a spreadsheet cannot read as formulas, the file name of a run
// and the saved bytes.

#include "billing/gkv/GkvBillingCsv.h"

#include "core/tests/TaskWait.h"
#include "ui/feedback/FileSaving.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tolvane {
namespace {

QString u(const char* text) { return QString::fromUtf8(text); }

const char* kHeader =
    "praxis_ik;kasse_ik;kasse_name;rezept_id;patient;kvnr;geburtsdatum;verordnungsdatum;rezeptart;arzt_bsnr;"
    "arzt_lanr;icd10;indikationsschluessel;genehmigung;positionsnummer;leistung;behandlungsdaten;anzahl;"
    "einzelpreis_cent;summe_cent;zuzahlung_rezept_cent;zuzahlungskennzeichen;zuzahlung_einbehalten_cent";

GkvBillingPosition position(const char* number, const char* name, QList<DateTime> dates, qint64 price) {
  return {u(number), u(name), std::move(dates), price, 0};
}

GkvBillingCandidate withPatient() {
  GkvBillingCandidate c;
  c.prescription.id = 41;
  c.prescription.date = DateTime::local(2025, 1, 2);
  c.prescription.birthDate = DateTime::local(1999, 9, 9);
  c.prescription.prescriptionCategory = u("initial");
  c.prescription.doctorBsnr = u("123456700");
  c.prescription.doctorLanr = u("987654300");
  c.prescription.icd10Code = u("M54.5; M53.1");
  c.prescription.indicationKey = u("WS1");
  c.prescription.approvalMark = u("G-1");
  Patient p;
  p.firstName = u("=HYPERLINK(\"x\")");
  p.lastName = u("Anna");
  p.birthDate = DateTime::local(1980, 2, 15);
  p.insuranceNumber = u("A123456789");
  c.patient = p;
  c.payerName = u("AOK; Nord\r\nWest");
  c.payerIk = u("101234567");
  c.positions = {position("20501", "KG", {DateTime::local(2025, 1, 10), DateTime::local(2025, 1, 17)}, 2500),
                 position("20710", "Wärme", {DateTime::local(2025, 1, 10)}, 1234),
                 position("29933", "Hausbesuch", {DateTime::local(2025, 1, 17)}, 300)};
  c.coPaymentDueCents = 1763;
  c.coPaymentMark = 3;
  c.collectedCoPaymentCents = 1800;
  return c;
}

GkvBillingCandidate withoutPatient() {
  GkvBillingCandidate c;
  c.prescription.id = 42;
  c.prescription.firstName = u("-Ben");
  c.prescription.lastName = u("Meyer");
  c.prescription.birthDate = DateTime::local(1970, 1, 1);
  c.payerName = u("@Kasse");
  c.positions = {position("20501", "KG", {DateTime::local(2025, 1, 20)}, 2500)};
  c.coPaymentDueCents = -5;
  return c;
}

TEST(GkvBillingCsv, WithoutCandidatesTheTextIsTheHeaderAlone) {
  EXPECT_EQ(exportGkvBillingCsv({}, u("123456789")), u(kHeader));
}

TEST(GkvBillingCsv, OneLinePerPositionCleanedAndGuarded) {
  GkvBillingCandidate empty = withPatient();
  empty.positions.clear();
  const QString text = exportGkvBillingCsv({withPatient(), empty, withoutPatient()}, u("123456789"));
  const QStringList expected = {
      u(kHeader),
      u("123456789;101234567;AOK, Nord West;41;HYPERLINK(\"x\") Anna;A123456789;15.02.1980;02.01.2025;initial;"
        "123456700;987654300;M54.5, M53.1;WS1;G-1;20501;KG;10.01.2025,17.01.2025;2;2500;5000;1763;3;1800"),
      u("123456789;101234567;AOK, Nord West;41;HYPERLINK(\"x\") Anna;A123456789;15.02.1980;02.01.2025;initial;"
        "123456700;987654300;M54.5, M53.1;WS1;G-1;20710;Wärme;10.01.2025;1;1234;1234;0;3;0"),
      u("123456789;101234567;AOK, Nord West;41;HYPERLINK(\"x\") Anna;A123456789;15.02.1980;02.01.2025;initial;"
        "123456700;987654300;M54.5, M53.1;WS1;G-1;29933;Hausbesuch;17.01.2025;1;300;300;0;3;0"),
      u("123456789;;Kasse;42;Ben Meyer;;01.01.1970;;;;;;;;20501;KG;20.01.2025;1;2500;2500;-5;;0"),
  };
  EXPECT_EQ(text, expected.join(u("\r\n")));
  EXPECT_FALSE(text.endsWith(u("\n")));
}

TEST(GkvBillingCsv, CleaningAndNames) {
  EXPECT_EQ(cleanCsvText(u("a;b\r\n\r\nc\nd")), u("a,b c d"));
  EXPECT_EQ(cleanCsvText(u("  =x ")), u("  =x "));
  EXPECT_EQ(csvDate(DateTime::local(2025, 3, 5)), u("05.03.2025"));
  EXPECT_EQ(csvDate(std::nullopt), QString());

  GkvBillingRun run;
  run.id = 12;
  run.createdAt = DateTime::local(2025, 1, 31, 23, 30);
  run.insurerIk = u("101234567");
  EXPECT_EQ(gkvRunCsvFileName(run), u("gkv_abrechnung_GKV-12_101234567_20250131.csv"));
  run.insurerIk.reset();
  EXPECT_EQ(gkvRunCsvFileName(run), u("gkv_abrechnung_GKV-12_ohne-ik_20250131.csv"));
  run.insurerIk = QString();
  EXPECT_EQ(gkvRunCsvFileName(run), u("gkv_abrechnung_GKV-12__20250131.csv"));
  run.id.reset();
  EXPECT_EQ(gkvRunLabel(run), u("GKV-?"));
}

TEST(GkvBillingCsv, TheSavedFileStartsWithTheByteOrderMark) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString target = dir.filePath(u("gkv.csv"));
  QString proposed;
  ui::setSaveFileDialog([&](QPointer<QWidget>, QString, QString name, QStringList) -> QCoro::Task<std::optional<QString>> {
    proposed = name;
    const std::optional<QString> chosen = target;
    co_return chosen;
  });
  const QString text = exportGkvBillingCsv({withoutPatient()}, u("123456789"));
  EXPECT_TRUE(testing::await(saveCsvWithDialog(nullptr, text, u("gkv_abrechnung_GKV-12_ohne-ik_20250131.csv"))));
  ui::setSaveFileDialog({});
  EXPECT_EQ(proposed, u("gkv_abrechnung_GKV-12_ohne-ik_20250131.csv"));
  QFile file(target);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), QByteArray("\xEF\xBB\xBF") + text.toUtf8());
  EXPECT_FALSE(text.startsWith(QChar(0xFEFF)));
}

}  // namespace
}  // namespace tolvane
