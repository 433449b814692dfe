// The back side's billing reference over the practice's billing runs, and
// its printed documentation read back with pdfinfo and pdftotext.
#include "prescriptions/form/page/BackSideDocumentation.h"
#include "prescriptions/form/changelog/PrescriptionChangeLog.h"

#include <QRegularExpression>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tolvane {
namespace {

bool hasTool(const char* name) { return !QStandardPaths::findExecutable(QString::fromLatin1(name)).isEmpty(); }

// Returns standard output alone, waiting at most 30 seconds. A program that does not start or
// writes nothing gives an empty string, which then shows up as a failed text check in the caller.
QString runTool(const QString& tool, const QStringList& args) {
  QProcess p;
  p.start(tool, args);
  p.waitForFinished(30000);
  return QString::fromUtf8(p.readAllStandardOutput());
}

// Prescription ids are texts here although the lookup is given a number. The keys of numbers play
// no part in the expected results; what counts is how many different invoice numbers a run holds.
// Leaving text out means a run without stored billing text.
GkvBillingRun run(qint64 id, const DateTime& created, QStringList prescriptions, QMap<QString, QString> numbers,
                  std::optional<QString> text = std::nullopt) {
  GkvBillingRun r;
  r.id = id;
  r.createdAt = created;
  r.prescriptionIds = std::move(prescriptions);
  r.invoiceNumbers = std::move(numbers);
  r.edifactText = std::move(text);
  return r;
}

TEST(RxBillingReference, TheNewestRunThatNamesThePrescriptionDecides) {
  const DateTime older = DateTime::local(2026, 2, 1);
  const DateTime newer = DateTime::local(2026, 3, 1);
  // The reader finds the cases of a run's text by the run's id.
  const BillingRunReader reader = [](const GkvBillingRun& r, const QString& ik) -> QList<BillingRunInvoice> {
    // The lookup below is called with blanks around the IK, so this also shows that they are
    // trimmed before the reader gets it.
    EXPECT_EQ(ik, "123456789");
    if (r.id == 3) return {{QStringLiteral("R-300"), QStringLiteral("987654321"), {QStringLiteral("17")}}};
    // The exception must not leave the lookup. Run 4 is then answered from its own numbers, and
    // since both entries read R-4 there is no doubt which one is meant.
    if (r.id == 4) throw std::runtime_error("unreadable");
    return {{QStringLiteral("R-X"), QString(), {QStringLiteral("99")}}};
  };
  struct Case {
    const char* what;
    QList<GkvBillingRun> runs;
    std::optional<BillingReference> expected;
  };
  // Where two runs name prescription 17, the older stands first in the list, so taking the first
  // match would fail. Run 3 holds R-9 and R-8, which alone decide nothing, but its text gives
  // R-300 and brings its own IK along. Run 2 has R-2 and R-3 and a text that names just 99, so run
  // 1 answers with R-1 and the practice's IK. The id 170 is not taken for 17.
  const std::vector<Case> cases{
      {"in no run", {run(1, newer, {"170"}, {{"a", "R-1"}})}, std::nullopt},
      {"the text names it",
       {run(1, older, {"17"}, {{"a", "R-1"}}), run(3, newer, {"17"}, {{"a", "R-9"}, {"b", "R-8"}}, "UNB+…")},
       BillingReference{"R-300", "987654321", "17"}},
      {"a newer run with several numbers and no matching text falls through to the older",
       {run(1, older, {"17"}, {{"a", "R-1"}}), run(2, newer, {"17"}, {{"a", "R-2"}, {"b", "R-3"}}, "UNB+…")},
       BillingReference{"R-1", "123456789", "17"}},
      {"a text that cannot be read is passed over", {run(4, newer, {"17"}, {{"a", "R-4"}, {"b", "R-4"}}, "UNB+…")},
       BillingReference{"R-4", "123456789", "17"}},
      {"a deleted run does not count", {[&] {
                                          GkvBillingRun r = run(1, newer, {"17"}, {{"a", "R-1"}});
                                          // Without this mark the run would match and give R-1.
                                          r.deleted = true;
                                          return r;
                                        }()},
       std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(findBillingReference(QStringLiteral(" 123456789 "), 17, c.runs, reader), c.expected) << c.what;
  // Without a reader the runs' invoice numbers alone answer.
  EXPECT_EQ(findBillingReference(QStringLiteral("123456789"), 17, {run(3, newer, {"17"}, {{"a", "R-9"}}, "UNB+…")}),
            (BillingReference{"R-9", "123456789", "17"}));
}

TEST(RxBackSideSheet, APrintedBackSideIsFiledUnderTheDayItWasPrinted) {
  EXPECT_EQ(PrescriptionBackPagePdfService::filedTitle(QDate(2026, 3, 4)),
            QStringLiteral("Rückseiten-Dokumentation vom 04.03.2026"));
  EXPECT_EQ(PrescriptionBackPagePdfService::filedNote(), QStringLiteral("Automatisch abgelegt beim Drucken der Rückseite."));
}

TEST(RxBackSideSheet, ConsultationLinesAndBillingValues) {
  Prescription p;
  p.doctorConsultFrequencyAt = DateTime::local(2026, 3, 5);
  p.doctorConsultGroupAt = DateTime::local(2026, 3, 6);
  p.doctorConsultGroupNote = QStringLiteral(" Einzel ");
  const QList<BackSideConsultLine> lines = backSideConsultLines(p);
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(lines[0], (BackSideConsultLine{true, "Abweichung von der Frequenz", "am 05.03.2026"}));
  // The blanks around the note are gone, and a dash joins it to the date.
  EXPECT_EQ(lines[1].text, QString::fromUtf8("am 06.03.2026 — Einzel"));
  // A prescription without consultations still has its line, just not ticked.
  EXPECT_FALSE(backSideConsultLines(Prescription{})[0].ticked);

  Office office;
  office.ik = QStringLiteral(" 123456789 ");
  EXPECT_EQ(backSideBillingValues(office, std::nullopt), (BackSideBillingValues{"", "123456789", ""}));
  // An empty IK in the reference falls back to the practice's own, trimmed; the invoice number and
  // the last value come from the reference.
  EXPECT_EQ(backSideBillingValues(office, BillingReference{"R-1", "", "17"}),
            (BackSideBillingValues{"R-1", "123456789", "17"}));
}

TEST(RxBackSideSheet, FourteenTreatmentsRunOverTwoPagesWithTheHeaderOnEach) {
  if (!hasTool("pdftotext") || !hasTool("pdfinfo")) GTEST_SKIP() << "poppler-utils are not installed";
  BackSideDocumentInput in;
  in.office.id = 1;
  in.office.name = QStringLiteral("Praxis am See");
  in.office.ik = QStringLiteral("123456789");
  in.patient.firstName = QStringLiteral("Eva");
  // Entered with an en dash; the text read back from the PDF has a plain hyphen.
  in.patient.lastName = QString::fromUtf8("Roth–Berg");
  in.prescription.id = 17;
  in.prescription.date = DateTime::local(2026, 2, 20);
  in.prescription.doctorConsultFrequencyAt = DateTime::local(2026, 3, 5);
  in.prescription.treatmentAbortedAt = DateTime::local(2026, 4, 1, 12, 0);
  in.prescription.abortReason = QStringLiteral("Umzug");
  PrescriptionCorrection c;
  c.field = QStringLiteral("date");
  c.at = DateTime::local(2026, 3, 1, 9, 0);
  c.by = QStringLiteral("AS");
  c.consulted = true;
  // The log is stored in the prescription as encoded text, so the sheet has to decode this entry
  // before it can print it.
  in.prescription.correctionLog = encodePrescriptionChangeLog({c});
  // Fourteen days in a row, 2 to 15 March, are enough to need a second page. Just the first row
  // has a home visit, video therapy and two treatments, so the check for the 2× text rests on that
  // row.
  for (int i = 0; i < 14; ++i) {
    BackSideTreatmentRow r;
    r.start = DateTime::local(2026, 3, 2 + i, 9, 0);
    r.treatments = i == 0 ? QString::fromUtf8("2× Krankengymnastik, Wärmepackung") : QStringLiteral("Krankengymnastik");
    r.durationMinutes = 45;
    r.homeVisit = i == 0;
    r.videoTherapy = i == 0;
    in.rows << r;
  }
  in.reference = BillingReference{QStringLiteral("R-300"), QString(), QStringLiteral("17")};
  const QByteArray pdf = PrescriptionBackPagePdfService().build(in);
  ASSERT_TRUE(pdf.startsWith("%PDF"));

  QTemporaryDir dir;
  const QString path = dir.filePath(PrescriptionBackPagePdfService::fileName());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(pdf);
  // Closing writes out what is still buffered; the tools open the file by its path and need it
  // complete.
  file.close();
  // The temporary folder is deleted at the end of the test, so a copy is kept when the variable
  // names a folder. QFile::copy does not replace an existing file, so move an earlier backside.pdf
  // away first.
  if (const char* keep = std::getenv("TOLVANE_SHOTS")) QFile::copy(path, QString::fromLocal8Bit(keep) + QStringLiteral("/backside.pdf"));
  const QString info = runTool(QStringLiteral("pdfinfo"), {path});
  // The word boundary after the 2 keeps a count such as 20 from matching.
  EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\b")))) << info.toStdString();
  // A4 upright in points: 210 × 297 mm at 72 points to the inch.
  EXPECT_TRUE(info.contains(QStringLiteral("595.28 x 841.89"))) << info.toStdString();
  for (const QString& page : {QStringLiteral("1"), QStringLiteral("2")}) {
    // Giving the same number for first and last page limits the text to that page, so a header on
    // page 1 cannot stand in for one missing on page 2. The final dash sends the text to standard
    // output, where runTool reads it.
    const QString text = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-f"), page,
                                                               QStringLiteral("-l"), page, path, QStringLiteral("-")});
    // The header cells are set in capitals.
    EXPECT_TRUE(text.contains(QStringLiteral("BEHANDLUNGSTAG"))) << "page " << page.toStdString() << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("ERBRACHTE LEISTUNG"))) << "page " << page.toStdString();
  }
  const QString all = runTool(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
  EXPECT_TRUE(all.contains(QStringLiteral("Eva Roth-Berg"))) << all.toStdString();
  EXPECT_TRUE(all.contains(QString::fromUtf8("Rücksprache"), Qt::CaseInsensitive));
  EXPECT_TRUE(all.contains(QString::fromUtf8("2× Krankengymnastik")));
  EXPECT_TRUE(all.contains(QStringLiteral("45 min")));
  EXPECT_TRUE(all.contains(QStringLiteral("TM")));
  EXPECT_TRUE(all.contains(QStringLiteral("R-300")));
  EXPECT_TRUE(all.contains(QStringLiteral("Nicht erbrachte Einheiten verfallen.")));
  // The correction encoded above comes out as one line: label, day, sign and the consultation.
  EXPECT_TRUE(all.contains(QString::fromUtf8("Ausstellungsdatum · 01.03.2026 · LE (AS) · nach Rücksprache mit dem Arzt")));
}

}  // namespace
}  // namespace tolvane
