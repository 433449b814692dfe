// The printed examination form read back with poppler: its texts, its page
// size and count, and the drawing box by its pixels.

#include "examinations/form/ExaminationFormPdf.h"
#include "examinations/form/ExaminationValues.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tolvane::examinations {
namespace {

// The tests that read a PDF back need all three programs and skip themselves if one is missing.
// The tests of answer texts and entries work on plain data and run without them.
bool hasTools() {
  for (const char* tool : {"pdftotext", "pdfinfo", "pdftoppm"})
    if (QStandardPaths::findExecutable(QString::fromUtf8(tool)).isEmpty()) return false;
  return true;
}

// Waits up to 30 seconds and returns what the tool wrote to standard output. A tool that does not
// start gives an empty string, which the callers' expectations then report.
QString run(const QString& tool, const QStringList& args) {
  QProcess p;
  p.start(tool, args);
  p.waitForFinished(30000);
  return QString::fromUtf8(p.readAllStandardOutput());
}

AnamnesisField pdfField(const char* id, AnamnesisFieldType type, const char* label, QStringList options = {}) {
  AnamnesisField f;
  f.id = QString::fromUtf8(id);
  f.type = type;
  f.label = QString::fromUtf8(label);
  f.options = std::move(options);
  return f;
}

// The zip differs from the patient's, 10115 against 10117, so that finding "10117 Berlin" in the
// text proves the patient's address was printed and not the practice's.
Office practice() {
  Office o;
  o.name = QStringLiteral("Praxis am Markt");
  o.street = QStringLiteral("Marktweg");
  o.houseNumber = QStringLiteral("3");
  o.zip = QStringLiteral("10115");
  o.city = QStringLiteral("Berlin");
  return o;
}

Patient patient() {
  Patient p;
  p.firstName = QStringLiteral("Eva");
  p.lastName = QStringLiteral("Meier");
  p.zip = QStringLiteral("10117");
  p.city = QStringLiteral("Berlin");
  return p;
}

// Puts the PDF into a temporary directory of its own, which is removed together with this object.
// Keep the object alive while a tool still reads the file or while images written beside it are
// needed.
struct Written {
  // Must stay declared before path: members are built in this order, and path asks dir for its
  // file name.
  QTemporaryDir dir;
  QString path;
  explicit Written(const QByteArray& pdf) : path(dir.filePath(QStringLiteral("bogen.pdf"))) {
    // The file closes at the end of the constructor, which flushes it, so the tools started later
    // read the complete PDF.
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(pdf);
  }
  QString text() const {
    // The "-" sends the text to standard output. Line breaks become blanks, so a phrase that was
    // wrapped in the PDF can still be found as one piece.
    QString t = run(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    return t.replace(QLatin1Char('\n'), QLatin1Char(' '));
  }
  int pages() const {
    const QString info = run(QStringLiteral("pdfinfo"), {path});
    // For a line such as "Pages:   3", mid(6) cuts off the six characters of "Pages:" and leaves
    // the number after trimming. Without such a line the result is -1, which no real count can
    // equal.
    for (const QString& line : info.split(QLatin1Char('\n')))
      if (line.startsWith(QStringLiteral("Pages:"))) return line.mid(6).trimmed().toInt();
    return -1;
  }
};

// Takes the inputs as the form holds them, typed texts apart from chosen values, and stores them
// as answer text, so rendering has to read them back. The fixed creation date is what a test later
// looks for as 05.03.2024.
Examination examination(const QList<AnamnesisField>& fields, const QMap<QString, QString>& texts,
                        const QMap<QString, Json>& values, const QString& formName) {
  Examination e;
  e.formName = formName;
  e.createdAt = DateTime::local(2024, 3, 5, 10);
  e.answers = examinationAnswersText(buildExaminationAnswers(fields, texts, values));
  return e;
}

TEST(ExaminationFormPdf, AnswerTexts) {
  struct Case {
    Json value;
    const char* type;
    const char* text;
  };
  // A yes/no needs a real boolean, so the string "ja" prints as a dash. Only the ISO date is
  // rewritten; "5.3.2024" passes through as it is. List items are trimmed and blank ones dropped,
  // and a list with nothing left becomes a dash like any other empty answer.
  const Case cases[] = {{nullptr, "text", "—"},          {"ja", "yesno", "—"},
                        {true, "yesno", "Ja"},           {false, "yesno", "Nein"},
                        {"2024-03-05", "date", "05.03.2024"}, {"5.3.2024", "date", "5.3.2024"},
                        {Json::array({"Knie", "", " Hüfte "}), "multiselect", "Knie, Hüfte"},
                        {Json::array({" "}), "multiselect", "—"}, {"  ", "text", "—"},
                        {12, "number", "12"}};
  for (const Case& c : cases)
    EXPECT_EQ(formPdfAnswerText(c.value, QString::fromUtf8(c.type)), QString::fromUtf8(c.text)) << c.value.dump();
}

TEST(ExaminationFormPdf, EntriesAndTheTailKeptTogether) {
  const Json answers = {{"custom_fields", Json::array({
                                              {{"type", "info"}, {"label", "Hinweis"}},
                                              {{"type", "text"}, {"label", "  "}, {"value", "x"}},
                                              {{"type", "textarea"}, {"label", "Verlauf"}, {"value", "gut"}},
                                              {{"type", "drawing"}, {"label", "Schmerz"}, {"value", nullptr}},
                                              {{"type", "text"}, {"label", "A"}, {"value", "1"}},
                                          })}};
  const QList<FormPdfEntry> entries = formPdfEntries(answers);
  // Five fields give three entries: the info field is dropped, and so is the one with a blank
  // label, although it has a value.
  ASSERT_EQ(entries.size(), 3);
  EXPECT_TRUE(entries[0].longText);
  // The field names no template, so the body outline is the default.
  EXPECT_EQ(entries[1].drawingTemplate, AnamnesisDrawingTemplate::body);
  EXPECT_EQ(entries[1].answer, QStringLiteral("—"));
  // The last two are a drawing and a short row: each stands alone.
  EXPECT_EQ(formPdfTailStart(entries), 3);
  // With "B" added, entries 2 and 3 are both short rows, so the tail kept together starts at 2.
  // Before that the start equalled the size, 3, which means there is no tail.
  QList<FormPdfEntry> shortOnes = entries;
  FormPdfEntry last;
  last.label = QStringLiteral("B");
  last.answer = QStringLiteral("2");
  shortOnes << last;
  EXPECT_EQ(formPdfTailStart(shortOnes), 2);
  EXPECT_EQ(formPdfEntries(Json::object()).size(), 5);  // the built-in questions
}

TEST(ExaminationFormPdf, TheFormReadsBackWithItsTitleTableAndAnswers) {
  if (!hasTools()) GTEST_SKIP() << "poppler-utils are not installed";
  // The first label holds an en dash, which must be printed as a plain hyphen. The info field is
  // there to show that it gets no row.
  const QList<AnamnesisField> fields{pdfField("h", AnamnesisFieldType::select, "Haut – Inspektion", {"o. B.", "gerötet"}),
                                     pdfField("i", AnamnesisFieldType::info, "Nur ein Hinweis"),
                                     pdfField("s", AnamnesisFieldType::yesno, "Schwellung"),
                                     pdfField("d", AnamnesisFieldType::date, "Unfalltag")};
  // The blank form name makes the title fall back to "Untersuchungsbogen", which is looked for
  // below.
  const Examination e = examination(fields, {}, {{"h", "o. B."}, {"s", true}, {"d", "2024-03-01"}}, QStringLiteral(" "));
  const Written pdf(renderFormPdf(FormPdfData::fromExamination(e, {}, practice(), patient())));
  EXPECT_TRUE(run(QStringLiteral("pdfinfo"), {pdf.path}).contains(QStringLiteral("(A4)")));
  EXPECT_EQ(pdf.pages(), 1);
  const QString text = pdf.text();
  for (const char* part : {"Untersuchungsbogen", "FRAGE", "ANTWORT", "Haut - Inspektion", "o. B.", "Schwellung", "Ja",
                           "01.03.2024", "Eva Meier", "10117 Berlin", "05.03.2024"})
    EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part << "\n" << text.toStdString();
  EXPECT_FALSE(text.contains(QStringLiteral("Nur ein Hinweis")));
  // U+2013 is the en dash. It must be gone from the whole page, not just from the label that
  // brought it in.
  EXPECT_FALSE(text.contains(QChar(0x2013)));
}

TEST(ExaminationFormPdf, ALongFormRunsOverPages) {
  if (!hasTools()) GTEST_SKIP() << "poppler-utils are not installed";
  QList<AnamnesisField> fields;
  QMap<QString, QString> texts;
  // The answers are numbered while the labels are alike, so finding "Antwort 79" shows that the
  // last row was not lost at a page break.
  for (int i = 0; i < 80; ++i) {
    const QString id = QStringLiteral("f%1").arg(i);
    fields << pdfField(id.toUtf8().constData(), AnamnesisFieldType::text, "Frage");
    texts.insert(id, QStringLiteral("Antwort %1").arg(i));
  }
  const Examination e = examination(fields, texts, {}, QStringLiteral("Lang"));
  const FormPdfData data = FormPdfData::fromExamination(e, {}, practice(), patient());
  const Written pdf(renderFormPdf(data));
  const int pages = pdf.pages();
  EXPECT_GE(pages, 3);
  // The layout's own page count has to agree with what poppler reads from the finished file.
  EXPECT_EQ(pages, documents::pageCountOf(*documents::layoutPdfDocument(buildFormPdfDocument(data))));
  const QString text = pdf.text();
  EXPECT_TRUE(text.contains(QStringLiteral("Antwort 79")));
  EXPECT_TRUE(text.contains(QStringLiteral("Seite 2 von")));
}

TEST(ExaminationFormPdf, TheDrawingBoxShowsTheTintedOutlineAndTheStroke) {
  if (!hasTools()) GTEST_SKIP() << "poppler-utils are not installed";
  AnamnesisField drawing = pdfField("z", AnamnesisFieldType::drawing, "Schmerzbereich");
  DrawingData d;
  // The points are shares of the box, from 10 % to 90 % across at half height. The changed drawing
  // is the return value, so it has to be assigned back.
  d = d.withStroke({QPointF(0.1, 0.5), QPointF(0.9, 0.5)}, FormDrawingPen::pain);
  const Examination e = examination({drawing}, {}, {{"z", *d.toMap()}}, QStringLiteral("Zeichnung"));
  const Written pdf(renderFormPdf(FormPdfData::fromExamination(e, {}, practice(), patient())));
  const QString prefix = QFileInfo(pdf.path).absolutePath() + QStringLiteral("/page");
  // At 72 dots per inch one pixel is one PDF point, so the positions measured below compare
  // directly with layout sizes. Just the first page is drawn.
  run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-png"), QStringLiteral("-f"),
                                   QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"), pdf.path, prefix});
  QImage page;
  // pdftoppm pads the page number according to the length of the document, so the name may be "-1"
  // or "-01".
  for (const QString& name : {prefix + QStringLiteral("-1.png"), prefix + QStringLiteral("-01.png")})
    if (page.load(name)) break;
  ASSERT_FALSE(page.isNull());
  int grey = 0;
  // The bounds start crossed over, left at the far right and right at -1, so the first red pixel
  // sets them all. A redRight still at -1 means that no red was found.
  int redLeft = page.width(), redRight = -1, redTop = page.height(), redBottom = -1;
  for (int y = 0; y < page.height(); ++y) {
    for (int x = 0; x < page.width(); ++x) {
      const QColor c = page.pixelColor(x, y);
      // The tolerance of 3 accepts small rounding differences but leaves out edge pixels blended
      // with the white paper.
      if (std::abs(c.red() - 209) <= 3 && std::abs(c.green() - 213) <= 3 && std::abs(c.blue() - 219) <= 3) ++grey;
      if (c.red() > 180 && c.green() < 90 && c.blue() < 90) {
        redLeft = std::min(redLeft, x);
        redRight = std::max(redRight, x);
        redTop = std::min(redTop, y);
        redBottom = std::max(redBottom, y);
      }
    }
  }
  EXPECT_GT(grey, 500);  // the body outline in its grey
  // The box starts at the left margin (25 mm) plus 9 of padding; the stroke
  // runs from 10 % to 90 % of its 230 points, round caps a little beyond.
  const double boxLeft = 25 / 25.4 * 72 + 9;
  ASSERT_GE(redRight, 0) << "no stroke drawn";
  // boxLeft is about 70.9 + 9 = 79.9, so the stroke should run from about 102.9 to 286.9. The 8
  // points of play cover the round caps and the pen's width.
  EXPECT_NEAR(redLeft, boxLeft + 23, 8);
  EXPECT_NEAR(redRight, boxLeft + 207, 8);
  EXPECT_LE(redBottom - redTop, 14);  // one horizontal line
}

}  // namespace
}  // namespace tolvane::examinations
