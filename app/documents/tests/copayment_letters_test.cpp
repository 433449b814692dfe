/*
 * Checks the letters about a patient's statutory co-payment, namely the receipt, the payment
 * request and the form for a failed collection, and the context they are written from. letter()
 * builds a filled context through buildLetterContext; a test changes single fields of its own
 * copy, writes the PDF and reads it back through pdftotext, page by page. The fixture skips these
 * tests where the fonts are missing. The tests of the context and of the attempts' JSON write no
 * PDF and run without it.
 */
#include "documents/letters/CoPaymentLetters.h"

#include "pdftools_fixture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

namespace tolvane::documents {
namespace {

using testing::pdfTool;
using testing::registerDocumentFonts;
using testing::runPdfTool;

// The amount is in cents, so 1234 prints as 12,34 EUR, and 10 March is the letter's date, which
// the receipt shows as the day of payment. The prescription has a date but no issue date, so the
// letters print 20.02.2025. The context is returned by value, so a test can change its copy
// without touching the others.
LetterContext letter() {
  Office office;
  office.name = QStringLiteral("Praxis am Markt");
  office.street = QStringLiteral("Marktplatz");
  office.houseNumber = QStringLiteral("1");
  office.zip = QStringLiteral("12345");
  office.city = QStringLiteral("Musterstadt");
  office.ik = QStringLiteral(" 461234567 ");
  office.invoiceBankName = QStringLiteral("Musterbank");
  office.invoiceIban = QStringLiteral("DE02 1203 0000 0000 2020 51");
  Patient patient;
  patient.firstName = QStringLiteral("Anna");
  patient.lastName = QString::fromUtf8("Müller");
  patient.street = QStringLiteral("Lindenweg");
  patient.houseNumber = QStringLiteral("4");
  patient.zip = QStringLiteral("12345");
  patient.city = QStringLiteral("Musterstadt");
  Prescription rx;
  rx.date = DateTime::local(2025, 2, 20);
  return buildLetterContext(office, patient, &rx, 1234, DateTime::local(2025, 3, 10), Salutation::formal,
                            {.receiptNumber = QStringLiteral("Q-2025-0007"),
                             .insurerName = QStringLiteral("AOK Musterland")});
}

class CoPaymentLetters : public ::testing::Test {
 protected:
  void SetUp() override {
    const QString missing = registerDocumentFonts();
    if (!missing.isEmpty()) GTEST_SKIP() << "fonts missing: " << missing.toStdString();
  }

  // Gives one string per page, split at the form feeds that pdftotext puts at the page ends. The
  // layout option keeps columns side by side, so a label and its value land on the same line and
  // can be matched together.
  static QStringList pages(const QByteArray& pdf) {
    const QString text = runPdfTool(pdfTool(QStringLiteral("pdftotext")),
                                    {QStringLiteral("-layout"), QStringLiteral("{pdf}"), QStringLiteral("-")}, pdf);
    return text.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
  }
  // Gives -1 when pdfinfo prints no page count, a number that no expectation can equal.
  static int pageCount(const QByteArray& pdf) {
    const QString info = runPdfTool(pdfTool(QStringLiteral("pdfinfo")), {QStringLiteral("{pdf}")}, pdf);
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
  }
  // Does nothing unless the environment names a directory, and a file that can't be opened is
  // passed over without failing the test.
  static void keep(const QByteArray& pdf, const QString& name) {
    const QByteArray dir = qgetenv("TOLVANE_SCREEN_IMAGE_DIR");
    if (dir.isEmpty()) return;
    QFile file(QString::fromLocal8Bit(dir) + QLatin1Char('/') + name);
    if (file.open(QIODevice::WriteOnly)) file.write(pdf);
  }
};

// Columns are padded with a varying number of spaces, so a label and its value are matched with
// \s+ between them and not as fixed text. The pattern may match anywhere in the text, unless it
// holds its own line breaks.
bool has(const QString& text, const QString& pattern) { return text.contains(QRegularExpression(pattern)); }

TEST_F(CoPaymentLetters, AReceiptPrintedTwiceGivesTwoLabelledRunsCountedOverTheDocument) {
  PDF_TOOL_OR_SKIP(pdftotext, "pdftotext");
  LetterContext twice = letter();
  // This flag makes receiptCopyLabels give two labels, and the receipt is then written once per
  // label into one document. Without it, as in the last part of this test, a single copy with no
  // label comes out.
  twice.office.coPaymentReceiptDuplicate = true;
  const QByteArray pdf =
      writeCoPaymentLetterPdf(twice, GkvCoPaymentPdfKind::receipt, receiptCopyLabels(twice.office));
  keep(pdf, QStringLiteral("receipt-duplicate.pdf"));
  EXPECT_EQ(pageCount(pdf), 2);
  const QStringList p = pages(pdf);
  ASSERT_EQ(p.size(), 2);
  const QStringList labels = {QString::fromUtf8("Exemplar für den Patienten"), QString::fromUtf8("Exemplar für die Praxis")};
  // The labels are expected in the order of the list, the patient's copy first. Looking for the
  // other label, 1 - i, makes a page that carries both fail. The page numbers run on over the
  // copies, so the second says "Seite 2 von 2" and doesn't start again at 1.
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(p[i].contains(labels[i]));
    EXPECT_FALSE(p[i].contains(labels[1 - i]));
    EXPECT_TRUE(p[i].contains(QStringLiteral("Seite %1 von 2").arg(i + 1)));
    EXPECT_TRUE(has(p[i], QStringLiteral("Quittungsnummer\\s+Q-2025-0007")));
    EXPECT_TRUE(has(p[i], QStringLiteral("Zahlung erhalten am\\s+10.03.2025")));
    EXPECT_TRUE(has(p[i], QStringLiteral("Verordnung vom\\s+20.02.2025")));
    EXPECT_TRUE(has(p[i], QStringLiteral("IK der Praxis\\s+461234567")));
    EXPECT_TRUE(has(p[i], QStringLiteral("Betrag\\s+12,34 EUR")));
    EXPECT_TRUE(p[i].contains(QString::fromUtf8("Anna Müller hat die gesetzliche Zuzahlung")));
    EXPECT_TRUE(p[i].contains(QStringLiteral("HINWEIS")));
    // The receipt's footer has no bank column.
    EXPECT_FALSE(p[i].contains(QStringLiteral("IBAN")));
  }
  // One copy without a label: one page, no label box and no page text.
  const QByteArray single =
      writeCoPaymentLetterPdf(letter(), GkvCoPaymentPdfKind::receipt, receiptCopyLabels(letter().office));
  EXPECT_EQ(pageCount(single), 1);
  const QString one = pages(single).join(QString());
  EXPECT_FALSE(one.contains(QStringLiteral("Exemplar")));
  EXPECT_FALSE(one.contains(QStringLiteral("Seite")));
}

TEST_F(CoPaymentLetters, ThePaymentRequestNamesItsPeriodAndShowsTheBankInTheFooter) {
  PDF_TOOL_OR_SKIP(pdftotext, "pdftotext");
  LetterContext withDue = letter();
  // From 10 to 24 March are 14 days, the number that the expected sentence puts in brackets.
  withDue.dueDate = DateTime::local(2025, 3, 24);
  struct Case {
    const char* name;
    LetterContext letter;
    QString sentence;
    bool dueRow;
  };
  const QList<Case> cases{
      {"with a due date", withDue, QStringLiteral("Wir bitten um Zahlung bis zum 24.03.2025 (14 Kalendertage)."), true},
      {"without", letter(), QStringLiteral("Wir bitten um Zahlung innerhalb von 14 Kalendertagen."), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QByteArray pdf = writeCoPaymentLetterPdf(c.letter, GkvCoPaymentPdfKind::reminder);
    // Both cases write to the same name, so the file that remains is the one without a due date.
    keep(pdf, QStringLiteral("copayment-request.pdf"));
    // Collapsing the whitespace joins wrapped lines, so a whole sentence can be found wherever the
    // layout breaks it.
    const QString text = pages(pdf).join(QString()).simplified();
    EXPECT_TRUE(text.contains(QStringLiteral("zur gesetzlichen Zuzahlung")));
    EXPECT_TRUE(text.contains(QString::fromUtf8("Guten Tag Anna Müller,")));
    EXPECT_TRUE(text.contains(c.sentence)) << text.toStdString();
    // Compared with the flag, so the row must be there with a due date and must be gone without
    // one.
    EXPECT_EQ(text.contains(QStringLiteral("Zahlbar bis 24.03.2025")), c.dueRow);
    EXPECT_TRUE(text.contains(QString::fromUtf8("in Höhe von 12,34 EUR noch offen")));
    EXPECT_TRUE(text.contains(QStringLiteral("Offener Betrag 12,34 EUR")));
    // The letter's own dash stays; only free texts lose theirs.
    EXPECT_TRUE(text.contains(QString::fromUtf8("abzugeben — sie zieht"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8("Mit freundlichen Grüßen Praxis am Markt")));
    EXPECT_TRUE(text.contains(QStringLiteral("IBAN DE02 1203 0000 0000 2020 51")));
  }
}

TEST_F(CoPaymentLetters, TheFailedCollectionFormListsTheAttemptsAndTheDetails) {
  PDF_TOOL_OR_SKIP(pdftotext, "pdftotext");
  LetterContext l = letter();
  // The amount is expected without a thousands separator: 123456 cents print as 1234,56 EUR.
  l.amountCents = 123456;
  l.collectionAttempts = parseCoPaymentAttempts(QStringLiteral(
      R"([{"date":"2025-01-10","note":"Bar angefragt"},{"date":"2025-01-24","note":""},)"
      R"({"date":"2025-02-07","note":"Schriftlich"}])"));
  // Unreadable JSON gives an empty list and no error, and the form would then print its sentence
  // for no attempts. The count is checked first, so that such a failure shows up here.
  ASSERT_EQ(l.collectionAttempts.size(), 3);
  const QByteArray pdf = writeCoPaymentLetterPdf(l, GkvCoPaymentPdfKind::failedCollection);
  keep(pdf, QStringLiteral("copayment-failed.pdf"));
  // The line breaks stay in, unlike in the payment request, because some patterns below check
  // where a row begins or ends.
  const QString text = pages(pdf).join(QString());
  EXPECT_TRUE(text.contains(QStringLiteral("Erfolgloser Einzug der Zuzahlung")));
  EXPECT_TRUE(has(text, QStringLiteral("VERSUCH\\s+DATUM\\s+VERMERK")));
  EXPECT_TRUE(has(text, QStringLiteral("1\\.\\s+10\\.01\\.2025\\s+Bar angefragt")));
  // The second attempt has an empty note, which prints as a dash; the line break right after it
  // shows that nothing else stands in that cell.
  EXPECT_TRUE(has(text, QString::fromUtf8("2\\.\\s+24\\.01\\.2025\\s+—\\n")));
  EXPECT_TRUE(has(text, QStringLiteral("3\\.\\s+07\\.02\\.2025\\s+Schriftlich")));
  EXPECT_TRUE(has(text, QStringLiteral("Versicherter\\s+Anna Müller")));
  EXPECT_TRUE(has(text, QStringLiteral("Krankenkasse\\s+AOK Musterland")));
  EXPECT_TRUE(has(text, QStringLiteral("Offene Zuzahlung\\s+1234,56 EUR")));
  EXPECT_TRUE(has(text, QStringLiteral("IK des Leistungserbringers\\s+461234567")));
  EXPECT_FALSE(text.contains(QStringLiteral("Keine Einzugsversuche")));
  EXPECT_FALSE(text.contains(QStringLiteral("IBAN")));

  // No attempts, blank insurer and IK: the sentence instead of the table, and no such rows.
  l.collectionAttempts.clear();
  // Blank values count as missing, so the rows for the insurer and the IK go away. An amount of 0
  // is still a value and keeps its row as 0,00 EUR.
  l.insurerName = QStringLiteral("  ");
  l.office.ik = QStringLiteral(" ");
  l.amountCents = 0;
  const QString bare = pages(writeCoPaymentLetterPdf(l, GkvCoPaymentPdfKind::failedCollection)).join(QString());
  EXPECT_TRUE(bare.contains(QStringLiteral("Keine Einzugsversuche dokumentiert.")));
  EXPECT_FALSE(has(bare, QStringLiteral("VERSUCH\\s+DATUM")));
  // Matches only where the word begins a line, as a row's label does, so a mention within a
  // sentence doesn't count as the row.
  EXPECT_FALSE(has(bare, QStringLiteral("\\n\\s*Krankenkasse\\s")));
  EXPECT_FALSE(bare.contains(QStringLiteral("IK des")));
  EXPECT_TRUE(has(bare, QStringLiteral("Offene Zuzahlung\\s+0,00 EUR")));
}

TEST_F(CoPaymentLetters, AMissingReceiptNumberKeepsItsRowEmpty) {
  PDF_TOOL_OR_SKIP(pdftotext, "pdftotext");
  LetterContext l = letter();
  // The two missing values are handled differently: the receipt number's label stays with an empty
  // space beside it, while the prescription's row is left out as a whole.
  l.receiptNumber.reset();
  l.prescriptionDate.reset();
  const QString text = pages(writeCoPaymentLetterPdf(l, GkvCoPaymentPdfKind::receipt)).join(QString());
  EXPECT_TRUE(has(text, QStringLiteral("Quittungsnummer\\s*\\n")));
  EXPECT_FALSE(text.contains(QStringLiteral("Verordnung vom")));
}

// The parts are trimmed and missing ones leave no stray space: without a house number the street
// line is just "Weg", and without a city the town line is just the postal code.
TEST(LetterContext, IsBuiltFromThePatientAndThePrescription) {
  Patient patient;
  patient.firstName = QStringLiteral(" Anna ");
  patient.lastName = QStringLiteral("Berg");
  patient.street = QStringLiteral(" Weg ");
  patient.zip = QStringLiteral("12345");
  Prescription rx;
  rx.date = DateTime::local(2025, 2, 20);
  // When both are set, the issue date wins over the date, so 18 February is expected and not 20.
  rx.issueDate = DateTime::local(2025, 2, 18);
  const LetterContext formal = buildLetterContext({}, patient, &rx, 500, DateTime::local(2025, 3, 1), Salutation::formal);
  EXPECT_EQ(formal.patientName, QStringLiteral("Anna Berg"));
  EXPECT_EQ(formal.streetLine, QStringLiteral("Weg"));
  EXPECT_EQ(formal.cityLine, QStringLiteral("12345"));
  EXPECT_EQ(formal.prescriptionDate, DateTime::local(2025, 2, 18));
  EXPECT_EQ(formal.greeting, QStringLiteral("Guten Tag Anna Berg,"));
  // A null prescription is allowed and leaves the date unset. The informal greeting takes the
  // trimmed first name only, where the formal one takes the full name.
  const LetterContext informal =
      buildLetterContext({}, patient, nullptr, 500, DateTime::local(2025, 3, 1), Salutation::informal);
  EXPECT_EQ(informal.greeting, QStringLiteral("Hallo Anna,"));
  EXPECT_FALSE(informal.prescriptionDate.has_value());
}

TEST(LetterContext, CollectionAttemptsReadFromTheirJsonText) {
  struct Case {
    const char* name;
    std::optional<QString> json;
    qsizetype count;
  };
  // Text that is missing, blank, broken or no list gives an empty result and no error. In the last
  // case the 1 and the "y" are skipped, while the object counts even without a date, so one
  // attempt is left.
  const QList<Case> cases{
      {"none", std::nullopt, 0},
      {"blank", QStringLiteral("  "), 0},
      {"not JSON", QStringLiteral("[{"), 0},
      {"no list", QStringLiteral("{\"date\":\"2025-01-01\"}"), 0},
      {"elements that are no object skipped", QStringLiteral("[1,{\"note\":\"x\"},\"y\"]"), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parseCoPaymentAttempts(c.json).size(), c.count);
  }
  // A date that can't be read doesn't drop its attempt: the entry stays in its place with the date
  // unset.
  const QList<CoPaymentCollectionAttempt> read =
      parseCoPaymentAttempts(QStringLiteral("[{\"date\":\"2025-01-10\",\"note\":\"Bar\"},{\"date\":\"kein Datum\"}]"));
  ASSERT_EQ(read.size(), 2);
  EXPECT_EQ(read[0].date, DateTime::local(2025, 1, 10));
  EXPECT_EQ(read[0].note, QStringLiteral("Bar"));
  EXPECT_FALSE(read[1].date.has_value());
}

// Printed to a PDF file, the paper is the one laid out: its text stays
// text and its pages keep their size.
TEST_F(CoPaymentLetters, PrintedItKeepsItsTextAndItsPaper) {
  PDF_TOOL_OR_SKIP(pdftotext, "pdftotext");
  PDF_TOOL_OR_SKIP(pdfinfo, "pdfinfo");
  // The sample office has no duplicate flag, so this receipt is the single copy without a label.
  for (const QByteArray& pdf : {
       writeCoPaymentLetterPdf(letter(), GkvCoPaymentPdfKind::receipt, receiptCopyLabels(letter().office)),
       writeCoPaymentLetterPdf(letter(), GkvCoPaymentPdfKind::reminder)}) {
    const QString difference = testing::paperDifference(pdf, testing::printedToPdfFile(pdf));
    EXPECT_TRUE(difference.isEmpty()) << difference.toStdString();
  }
}

}  // namespace
}  // namespace tolvane::documents
