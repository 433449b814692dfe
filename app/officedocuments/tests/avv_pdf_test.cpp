// The agreement as a PDF, read back with poppler: title, the practice and
// confirmation boxes only when there is something to show, the provider
// named in the parties paragraph, the page numbers, and A4 paper.
#include "officedocuments/AvvAgreement.h"

#include "pdftools_fixture.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace tolvane::officedocs {
namespace {

using documents::testing::runPdfTool;

// The placeholder {developer} is filled from the last two arguments, name and address joined by a
// comma. The paragraph holds typographic quotes and a long dash on purpose, so that the test can
// see what the PDF makes of them.
AvvText sample() {
  return avvTextFrom(R"({"parties":"Zwischen der Praxis und {developer} als Betreiber.",
                         "sections":[{"title":"1. Gegenstand und Dauer der Verarbeitung","paragraphs":["Inhalt „A“ — B."]}]})",
                     QStringLiteral("Beispiel Software GmbH"), QStringLiteral("Werkstraße 3, 10115 Berlin"));
}

// pdftotext breaks its output where the page wraps; with each run of whitespace turned into one
// blank, a phrase that spans two lines is still found.
QString flat(const QString& text) { return QString(text).replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" ")); }

TEST(AvvPdf, TitlePracticeProviderAndPaper) {
  ASSERT_EQ(documents::testing::registerDocumentFonts(), QString());
  PDF_TOOL_OR_SKIP(pdftotext, "pdftotext");
  PDF_TOOL_OR_SKIP(pdfinfo, "pdfinfo");
  Office office;
  office.name = QStringLiteral("Praxis Sonnenweg");
  AvvPdfInput in;
  in.office = office;
  in.practiceName = QStringLiteral("Praxis Sonnenweg");
  in.version = QStringLiteral("2026-11-05");
  // Local time, in the middle of a working day, so the printed day is the 20th in whatever zone
  // the test runs.
  in.confirmedAt = DateTime::local(2026, 11, 20, 9);
  const QByteArray pdf = buildAvvPdf(in, sample());
  // The "-" makes pdftotext write to standard output instead of to a file beside the PDF.
  const QString text = flat(runPdfTool(pdftotext, {QStringLiteral("{pdf}"), QStringLiteral("-")}, pdf));
  EXPECT_TRUE(text.contains(QStringLiteral("Vertrag über die Auftragsverarbeitung"))) << text.toStdString();
  // The version 2026-11-05 appears here as its month alone, while the confirmation box below
  // prints it in full.
  EXPECT_TRUE(text.contains(QStringLiteral("nach Art. 28 Abs. 3 DSGVO - Stand: November 2026")));
  EXPECT_TRUE(text.contains(QStringLiteral("Verantwortlicher: Praxis Sonnenweg")));
  EXPECT_TRUE(text.contains(QStringLiteral("Bestätigt am 20.11.2026 (Fassung 2026-11-05).")));
  EXPECT_TRUE(text.contains(QStringLiteral("Beispiel Software GmbH, Werkstraße 3, 10115 Berlin")));
  // „A“ comes out in straight quotes and the long dash as a hyphen.
  EXPECT_TRUE(text.contains(QStringLiteral("Inhalt \"A\" - B.")));
  EXPECT_TRUE(text.contains(QStringLiteral("Seite 1 von 1")));
  const QString info = runPdfTool(pdfinfo, {QStringLiteral("{pdf}")}, pdf);
  EXPECT_TRUE(info.contains(QStringLiteral("(A4)"))) << info.toStdString();
}

TEST(AvvPdf, NoBoxesWithoutNameOrConfirmation) {
  ASSERT_EQ(documents::testing::registerDocumentFonts(), QString());
  PDF_TOOL_OR_SKIP(pdftotext, "pdftotext");
  AvvPdfInput in;  // no practice row, no name, not confirmed
  in.version = QStringLiteral("2026-11-05");
  const QString text = flat(runPdfTool(pdftotext, {QStringLiteral("{pdf}"), QStringLiteral("-")}, buildAvvPdf(in, sample())));
  // The title shows that text was read at all; without it the two absences below would also hold
  // for an empty output.
  EXPECT_TRUE(text.contains(QStringLiteral("Vertrag über die Auftragsverarbeitung")));
  EXPECT_FALSE(text.contains(QStringLiteral("Verantwortlicher:")));
  EXPECT_FALSE(text.contains(QStringLiteral("Bestätigt am")));
}

}  // namespace
}  // namespace tolvane::officedocs
