/*
 * Checks how the answers of an anamnesis form become label and value rows, how the file name and
 * the address lines are put together, and that a written sheet reads back as text. The first two
 * tests call the layout's helpers directly and need neither fonts nor tools. The last one fills a
 * data record, writes the PDF and hands it to pdftotext; it is skipped when a font or the tool is
 * missing.
 */
#include "documents/anamnesis/AnamnesisPdfLayout.h"

#include "pdftools_fixture.h"

#include <gtest/gtest.h>

namespace tolvane::documents {
namespace {

using testing::registerDocumentFonts;
using testing::runPdfTool;

// The parse result is dereferenced unchecked, so the text must be valid JSON.
Json answers(const char* text) { return *parseJsonText(QString::fromUtf8(text)); }

TEST(AnamnesisPdfRows, BuiltInOrOwnQuestions) {
  const auto labels = [](const QList<PdfLabelValue>& rows) {
    QStringList out;
    for (const PdfLabelValue& r : rows) out << r.label + QLatin1Char('=') + r.value;
    return out;
  };
  // Unanswered built-in questions keep their row with a dash, while missing complaints give no row
  // at all.
  EXPECT_EQ(labels(anamnesisPdfRows(answers(R"({"occupation":"Lehrer","conditions":["Asthma"," "]})"))),
            QStringList({"Beruf=Lehrer", QString::fromUtf8("Überwiegende Tätigkeit=–"),
                         QString::fromUtf8("Sport / Freizeitaktivitäten=–"), "Vorerkrankungen=Asthma, ",
                         "Medikamente=–"}));
  // Own questions replace the built-in ones; info and drawing fields give no row, and the
  // complaints still come last.
  EXPECT_EQ(labels(anamnesisPdfRows(answers(
                R"({"custom_fields":[{"label":"Raucher","type":"yesno","value":true},{"label":"i","type":"info"},)"
                R"({"label":"Bild","type":"drawing"},{"label":"Sport","type":"multiselect","value":["Lauf","Rad"]}],)"
                R"("complaints":"Knie"})"))),
            QStringList({"Raucher=Ja", "Sport=Lauf, Rad", "Beschwerden=Knie"}));
}

TEST(AnamnesisPdfNames, FileNameAndAddressLines) {
  EXPECT_EQ(anamnesisPdfFileName(DateTime::local(2025, 3, 5, 23, 30)), "Anamnesebogen vom 05.03.2025");
  EXPECT_EQ(joinedAddressLine({" ", ""}), "");
  EXPECT_EQ(joinedAddressLine({" Hauptstr. ", "", "12 "}), "Hauptstr. 12");
}

TEST(AnamnesisPdf, ThePrintedSheetReadsBack) {
  const QString missing = registerDocumentFonts();
  if (!missing.isEmpty()) GTEST_SKIP() << "fonts missing: " << missing.toStdString();
  PDF_TOOL_OR_SKIP(pdftotext, "pdftotext");
  AnamnesisPdfData d;
  d.signedAt = DateTime::local(2025, 3, 5, 10, 0);
  d.office.name = QStringLiteral("Praxis am Markt");
  d.patientName = QString::fromUtf8("Jürgen Weiß");
  d.streetLine = QStringLiteral("Hauptstr. 12");
  d.townLine = QStringLiteral("12345 Musterstadt");
  d.answers = answers(R"({"occupation":"Tischler","medications":"Ibuprofen","complaints":"Rücken"})");
  const QByteArray pdf = writeAnamnesisPdf(d);
  ASSERT_TRUE(pdf.startsWith("%PDF-"));
  const QString text = runPdfTool(pdftotext, {QStringLiteral("{pdf}"), QStringLiteral("-")}, pdf);
  // Street and town are expected on one line with a single space between them.
  for (const char* expected : {"Anamnesebogen", "Jürgen Weiß", "Hauptstr. 12 12345 Musterstadt", "05.03.2025",
                               "Tischler", "Ibuprofen", "Beschwerden", "Rücken"})
    EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
}

}  // namespace
}  // namespace tolvane::documents
