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

// The tests export candidates built by hand and compare the whole text with literal lines, so a
// change in column order, separator or cleaning shows up. One candidate has a patient record and
// awkward characters in its texts; the other has no patient and many gaps, which shows the
// fallbacks and empty cells. The last test saves such a text through a replaced file dialog and
// reads the bytes back. That dialog is shared state and has to be reset before the test ends.
QString billingCsvText(const char* text) { return QString::fromUtf8(text); }

// The order of these 23 columns is part of the format. The expected lines further down fill the
// same 23 cells in the same order.
const char* kHeader =
    "praxis_ik;kasse_ik;kasse_name;rezept_id;patient;kvnr;geburtsdatum;verordnungsdatum;rezeptart;arzt_bsnr;"
    "arzt_lanr;icd10;indikationsschluessel;genehmigung;positionsnummer;leistung;behandlungsdaten;anzahl;"
    "einzelpreis_cent;summe_cent;zuzahlung_rezept_cent;zuzahlungskennzeichen;zuzahlung_einbehalten_cent";

// No count is passed in: the exported count follows the dates. Two dates at 2500 give count 2 and
// a sum of 5000.
GkvBillingPosition csvPosition(const char* number, const char* name, QList<DateTime> dates, qint64 price) {
  return {billingCsvText(number), billingCsvText(name), std::move(dates), price, 0};
}

GkvBillingCandidate withPatient() {
  GkvBillingCandidate c;
  c.prescription.id = 41;
  c.prescription.date = DateTime::local(2025, 1, 2);
  // Differs on purpose from the patient's birth date below. The export shows 15.02.1980, so the
  // patient record goes before the prescription's own copy.
  c.prescription.birthDate = DateTime::local(1999, 9, 9);
  c.prescription.prescriptionCategory = billingCsvText("initial");
  c.prescription.doctorBsnr = billingCsvText("123456700");
  c.prescription.doctorLanr = billingCsvText("987654300");
  // The semicolon is the column separator; left in, it would shift the cells after it. The export
  // turns it into a comma.
  c.prescription.icd10Code = billingCsvText("M54.5; M53.1");
  c.prescription.indicationKey = billingCsvText("WS1");
  c.prescription.approvalMark = billingCsvText("G-1");
  Patient p;
  // A cell that begins with "=" would be read as a formula. The export drops that first character,
  // and the quotes inside stay as they are.
  p.firstName = billingCsvText("=HYPERLINK(\"x\")");
  p.lastName = billingCsvText("Anna");
  p.birthDate = DateTime::local(1980, 2, 15);
  p.insuranceNumber = billingCsvText("A123456789");
  c.patient = p;
  c.payerName = billingCsvText("AOK; Nord\r\nWest");
  c.payerIk = billingCsvText("101234567");
  c.positions = {csvPosition("20501", "KG", {DateTime::local(2025, 1, 10), DateTime::local(2025, 1, 17)}, 2500),
                 csvPosition("20710", "Wärme", {DateTime::local(2025, 1, 10)}, 1234),
                 csvPosition("29933", "Hausbesuch", {DateTime::local(2025, 1, 17)}, 300)};
  c.coPaymentDueCents = 1763;
  c.coPaymentMark = 3;
  // Not the same as the amount due, 1763, so a mix-up of the two columns would be noticed.
  c.collectedCoPaymentCents = 1800;
  return c;
}

// Without a patient record the name and birth date come from the prescription. The payer has no
// ik, the mark is absent and nothing was collected: the first two give empty cells, the last gives
// 0.
GkvBillingCandidate withoutPatient() {
  GkvBillingCandidate c;
  c.prescription.id = 42;
  c.prescription.firstName = billingCsvText("-Ben");
  c.prescription.lastName = billingCsvText("Meyer");
  c.prescription.birthDate = DateTime::local(1970, 1, 1);
  c.payerName = billingCsvText("@Kasse");
  c.positions = {csvPosition("20501", "KG", {DateTime::local(2025, 1, 20)}, 2500)};
  // The guard against formulas applies to name cells only, so this negative amount is exported as
  // -5 with its sign.
  c.coPaymentDueCents = -5;
  return c;
}

TEST(GkvBillingCsv, WithoutCandidatesTheTextIsTheHeaderAlone) {
  EXPECT_EQ(exportGkvBillingCsv({}, billingCsvText("123456789")), billingCsvText(kHeader));
}

TEST(GkvBillingCsv, OneLinePerPositionCleanedAndGuarded) {
  GkvBillingCandidate empty = withPatient();
  // A candidate without positions gives no line at all: three candidates make 3 + 0 + 1 lines
  // below the header.
  empty.positions.clear();
  const QString text = exportGkvBillingCsv({withPatient(), empty, withoutPatient()}, billingCsvText("123456789"));
  // The amounts due and collected stand on the first line of prescription 41 and are 0 on its
  // other two. Adding up the column gives 1763, not three times that. The mark 3 is repeated on
  // each line.
  const QStringList expected = {
      billingCsvText(kHeader),
      billingCsvText("123456789;101234567;AOK, Nord West;41;HYPERLINK(\"x\") Anna;A123456789;15.02.1980;02.01.2025;initial;"
        "123456700;987654300;M54.5, M53.1;WS1;G-1;20501;KG;10.01.2025,17.01.2025;2;2500;5000;1763;3;1800"),
      billingCsvText("123456789;101234567;AOK, Nord West;41;HYPERLINK(\"x\") Anna;A123456789;15.02.1980;02.01.2025;initial;"
        "123456700;987654300;M54.5, M53.1;WS1;G-1;20710;Wärme;10.01.2025;1;1234;1234;0;3;0"),
      billingCsvText("123456789;101234567;AOK, Nord West;41;HYPERLINK(\"x\") Anna;A123456789;15.02.1980;02.01.2025;initial;"
        "123456700;987654300;M54.5, M53.1;WS1;G-1;29933;Hausbesuch;17.01.2025;1;300;300;0;3;0"),
      billingCsvText("123456789;;Kasse;42;Ben Meyer;;01.01.1970;;;;;;;;20501;KG;20.01.2025;1;2500;2500;-5;;0"),
  };
  EXPECT_EQ(text, expected.join(billingCsvText("\r\n")));
  // The line break separates lines and does not end the last one.
  EXPECT_FALSE(text.endsWith(billingCsvText("\n")));
}

TEST(GkvBillingCsv, CleaningAndNames) {
  // A run of line breaks becomes a single blank, not one for each break.
  EXPECT_EQ(cleanCsvText(billingCsvText("a;b\r\n\r\nc\nd")), billingCsvText("a,b c d"));
  // Cleaning neither trims nor guards against formulas; the leading "=" is removed only in the
  // name cells of the export.
  EXPECT_EQ(cleanCsvText(billingCsvText("  =x ")), billingCsvText("  =x "));
  EXPECT_EQ(csvDate(DateTime::local(2025, 3, 5)), billingCsvText("05.03.2025"));
  EXPECT_EQ(csvDate(std::nullopt), QString());

  GkvBillingRun run;
  run.id = 12;
  // Late in the evening, local time: the file name has to carry this local day, 20250131, even
  // where the day in UTC is already the next one.
  run.createdAt = DateTime::local(2025, 1, 31, 23, 30);
  run.insurerIk = billingCsvText("101234567");
  EXPECT_EQ(gkvRunCsvFileName(run), billingCsvText("gkv_abrechnung_GKV-12_101234567_20250131.csv"));
  run.insurerIk.reset();
  EXPECT_EQ(gkvRunCsvFileName(run), billingCsvText("gkv_abrechnung_GKV-12_ohne-ik_20250131.csv"));
  // A present but empty ik is not the same as none: it leaves nothing between the two underscores,
  // while nullopt gives "ohne-ik".
  run.insurerIk = QString();
  EXPECT_EQ(gkvRunCsvFileName(run), billingCsvText("gkv_abrechnung_GKV-12__20250131.csv"));
  run.id.reset();
  EXPECT_EQ(gkvRunLabel(run), billingCsvText("GKV-?"));
}

TEST(GkvBillingCsv, TheSavedFileStartsWithTheByteOrderMark) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString target = dir.filePath(billingCsvText("gkv.csv"));
  QString proposed;
  // Answers in place of the user with the target path and notes the proposed name. It refers to
  // locals of this test, so it must not stay installed after the test.
  ui::setSaveFileDialog([&](QPointer<QWidget>, QString, QString name, QStringList) -> QCoro::Task<std::optional<QString>> {
    proposed = name;
    const std::optional<QString> chosen = target;
    co_return chosen;
  });
  const QString text = exportGkvBillingCsv({withoutPatient()}, billingCsvText("123456789"));
  EXPECT_TRUE(testing::await(saveCsvWithDialog(nullptr, text, billingCsvText("gkv_abrechnung_GKV-12_ohne-ik_20250131.csv"))));
  ui::setSaveFileDialog({});
  EXPECT_EQ(proposed, billingCsvText("gkv_abrechnung_GKV-12_ohne-ik_20250131.csv"));
  QFile file(target);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // The three bytes of the mark are added on saving. The exported text itself does not contain it,
  // as the next check shows, so it cannot end up in the file twice.
  EXPECT_EQ(file.readAll(), QByteArray("\xEF\xBB\xBF") + text.toUtf8());
  EXPECT_FALSE(text.startsWith(QChar(0xFEFF)));
}

}  // namespace
}  // namespace tolvane
