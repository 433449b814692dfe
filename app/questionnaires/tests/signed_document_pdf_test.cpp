// The signed PDFs read back with poppler: the title once, the answers'
// marks, the appendix, place, date and the patient, page numbers on a long
// text, the fee agreement's money and labels, and A4 paper.
#include "questionnaires/signing/SignedDocumentPdf.h"

#include "pdftools_fixture.h"
#include "ui/tests/support/PngBytes.h"

#include <QBuffer>
#include <QPainter>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace tolvane::questionnaires {
namespace {

using documents::testing::runPdfTool;

// Collapses each run of whitespace, line breaks included, into one blank. pdftotext wraps lines
// and pads columns by layout, so without this a phrase that breaks across lines would miss its
// plain string match.
QString flat(const QString& text) {
  return QString(text).replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
}

QByteArray signaturePng() {
  QImage image(240, 80, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setPen(QPen(Qt::black, 3));
  p.drawLine(10, 60, 230, 20);
  // Ends painting before the image is encoded, so the painter no longer holds it.
  p.end();
  return ::tolvane::testing::pngBytes(image);
}

Office office() {
  Office o;
  o.name = QStringLiteral("Praxis Sonnenweg");
  o.city = QStringLiteral("Kiel");
  return o;
}

// The shared input for both practice document tests, each of which changes what it needs. The
// blanks around the place are deliberate: the sign-off is expected to print "Kiel, 02.11.2026"
// without them.
PracticeDocumentPdfInput consent(QString text) {
  PracticeDocumentPdfInput in;
  in.type = QStringLiteral("einwilligung");
  in.office = office();
  in.address = {QStringLiteral("Anna Berg"), QStringLiteral("Hafenstraße 4"), QStringLiteral("24103 Kiel")};
  in.documentText = std::move(text);
  in.place = QStringLiteral("  Kiel ");
  in.signedOn = QDate(2026, 11, 2);
  in.signaturePng = signaturePng();
  return in;
}

TEST(SignedDocumentPdf, ConsentPrintsTitleOnceAnswersAndSignoff) {
  // An empty string counts as success here. The assertion stops the test before a PDF is built
  // without its fonts.
  ASSERT_EQ(documents::testing::registerDocumentFonts(), QString());
  PDF_TOOL_OR_SKIP(pdftotext, "pdftotext");
  PDF_TOOL_OR_SKIP(pdfinfo, "pdfinfo");
  PracticeDocumentPdfInput in = consent(QStringLiteral(
      "# Einwilligung Behandlung\nIch willige ein – gern.\n[ ] Ich stimme zu\n[?] Fotos erlaubt?\n"
      "[?] Newsletter?\n[_] Bemerkung\n- Punkt eins"));
  // Field ids number the answerable lines from the top: f1 is the check box, f2 the photo
  // question, f3 the newsletter, f4 the remark. f3 is left out to get an empty box, and f4 holds
  // only blanks to get the "-" of an unanswered text.
  in.answers = {{"f1", true}, {"f2", true}, {"f4", QStringLiteral("  ")}};
  in.appendix = {{DocumentBlockKind::paragraph, QStringLiteral("Nutzung der App"), std::nullopt, 1}};
  const QByteArray pdf = buildPracticeDocumentPdf(in);
  // The "-" as output name makes pdftotext write to standard output, where the text can be read
  // back.
  const QString text = flat(runPdfTool(pdftotext, {QStringLiteral("{pdf}"), QStringLiteral("-")}, pdf));
  EXPECT_EQ(text.count(QStringLiteral("Einwilligung Behandlung")), 1) << text.toStdString();
  EXPECT_FALSE(text.contains(QStringLiteral("Einwilligungserklärung")));  // the text brings its own title
  // The input has an en dash here; the PDF prints a plain hyphen.
  EXPECT_TRUE(text.contains(QStringLiteral("Ich willige ein - gern.")));
  EXPECT_TRUE(text.contains(QStringLiteral("[X] Ich stimme zu")));
  EXPECT_TRUE(text.contains(QStringLiteral("Ja Fotos erlaubt?")));
  // The blank between the brackets is optional because text extraction may keep or drop it.
  EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("\\[ ?\\] Newsletter\\?")))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("Bemerkung: -")));
  EXPECT_TRUE(text.contains(QStringLiteral("ANHANG: NUTZUNGSBEDINGUNGEN DER TOLVANE-APP")));
  EXPECT_TRUE(text.contains(QStringLiteral("Nutzung der App")));
  EXPECT_TRUE(text.contains(QStringLiteral("Anna Berg")));
  EXPECT_TRUE(text.contains(QStringLiteral("Kiel, 02.11.2026")));
  EXPECT_TRUE(text.contains(QStringLiteral("Unterschrift Patient")));
  // pdfinfo adds "(A4)" to the page size when the dimensions match that paper.
  const QString info = runPdfTool(pdfinfo, {QStringLiteral("{pdf}")}, pdf);
  EXPECT_TRUE(info.contains(QStringLiteral("(A4)"))) << info.toStdString();
}

// Unlike the consent above, this body has no "# " line, so the printed title has to come from the
// document type.
TEST(SignedDocumentPdf, PrivacyTextWithoutOwnTitleAndLongTextGetsPageNumbers) {
  ASSERT_EQ(documents::testing::registerDocumentFonts(), QString());
  PDF_TOOL_OR_SKIP(pdftotext, "pdftotext");
  QString body;
  // The paragraphs are numbered so that finding number 35 below proves the end of the text was not
  // cut off. The count also has to fill exactly two pages; a change to fonts or spacing can move
  // that limit.
  for (int i = 1; i <= 35; ++i) body += QStringLiteral("Absatz %1 über die Verarbeitung Ihrer Daten in der Praxis.\n").arg(i);
  PracticeDocumentPdfInput in = consent(body);
  in.type = QStringLiteral("datenschutz");
  in.place.clear();
  const QString text = flat(runPdfTool(pdftotext, {QStringLiteral("{pdf}"), QStringLiteral("-")}, buildPracticeDocumentPdf(in)));
  EXPECT_TRUE(text.contains(QStringLiteral("Datenschutzerklärung"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("Absatz 35 über")));
  // The first page already names the total, so the page count must be known when its number is
  // printed.
  EXPECT_TRUE(text.contains(QStringLiteral("Seite 1 von 2"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("Seite 2 von 2")));
  EXPECT_FALSE(text.contains(QStringLiteral(", 02.11.2026")));  // no place: the date alone
}

// Amounts go in as whole cents. Three times 1234 gives 3702, printed as 37,02 EUR; with the 100000
// of the second line the total is 103702, printed as 1037,02 EUR.
TEST(SignedDocumentPdf, FeeAgreementMoneyAndLabelsByKind) {
  ASSERT_EQ(documents::testing::registerDocumentFonts(), QString());
  PDF_TOOL_OR_SKIP(pdftotext, "pdftotext");
  FeeAgreementPdfInput in;
  in.office = office();
  // Only the name is filled; the other two address lines stay empty, and the agreement must still
  // be built.
  in.address = {QStringLiteral("Anna Berg"), {}, {}};
  in.prescriptionDate = QDate(2026, 10, 20);
  in.diagnosis = QStringLiteral("Lumbalgie");
  in.insuranceText = insuranceTextOf(QStringLiteral("private"));
  in.lines = {{QStringLiteral("Krankengymnastik"), 3, 1234}, {QStringLiteral("Fango"), 1, 100000}};
  in.signedOn = QDate(2026, 11, 2);
  in.place = QStringLiteral("Kiel");
  in.signaturePng = signaturePng();

  struct Case {
    FeeAgreementKind kind;
    // Both labels are read as Latin-1 below, so keep them to plain ASCII or change that conversion
    // too.
    const char* unitLabel;
    const char* totalLabel;
  };
  // One input serves both kinds and only the kind changes. The labels and title must follow it
  // while the amounts stay the same.
  for (const Case& c : {Case{FeeAgreementKind::fee, "EINZELPREIS", "Gesamtbetrag"},
                        Case{FeeAgreementKind::coPayment, "ZUZAHLUNG JE", "Zuzahlung gesamt"}}) {
    in.kind = c.kind;
    const auto pdf = buildFeeAgreementPdf(in);
    // Checked before the result is dereferenced; an empty optional ends the test here.
    ASSERT_TRUE(pdf);
    const QString text = flat(runPdfTool(pdftotext, {QStringLiteral("{pdf}"), QStringLiteral("-")}, *pdf));
    EXPECT_TRUE(text.contains(QLatin1String(c.unitLabel))) << text.toStdString();
    EXPECT_TRUE(text.contains(QLatin1String(c.totalLabel)));
    EXPECT_TRUE(text.contains(feeAgreementTitle(c.kind)));
    EXPECT_TRUE(text.contains(QStringLiteral("12,34 EUR")));
    EXPECT_TRUE(text.contains(QStringLiteral("37,02 EUR")));
    EXPECT_TRUE(text.contains(QStringLiteral("1000,00 EUR")));
    EXPECT_TRUE(text.contains(QStringLiteral("1037,02 EUR")));
    EXPECT_TRUE(text.contains(QStringLiteral("Rezept vom")));
    EXPECT_TRUE(text.contains(QStringLiteral("Lumbalgie")));
    EXPECT_TRUE(text.contains(QStringLiteral("Privat")));
  }
  // An agreement without a single line yields no PDF at all, rather than one with a total of zero.
  in.lines.clear();
  EXPECT_EQ(buildFeeAgreementPdf(in), std::nullopt);
}

// The lookup goes by stored key, not by label: "Gesetzlich" is the text printed for "law", but
// given as a key it is unknown and becomes "Privat", as does a missing value.
TEST(SignedDocumentPdf, InsuranceTextFallsBackToPrivate) {
  const QList<QPair<std::optional<QString>, QString>> cases = {
      {QStringLiteral("law"), "Gesetzlich"},        {QStringLiteral("professionalAssociation"), "Berufsgenossenschaft"},
      {QStringLiteral("selfPayer"), "Selbstzahler"}, {QStringLiteral("other"), "Sonstige"},
      {QStringLiteral("private"), "Privat"},         {QStringLiteral("Gesetzlich"), "Privat"},
      {std::nullopt, "Privat"},
  };
  for (const auto& [stored, text] : cases) EXPECT_EQ(insuranceTextOf(stored), text);
}

}  // namespace
}  // namespace tolvane::questionnaires
