/*
 * Checks how the bytes of a CSV or XLSX file become a table of headers and equally wide rows of
 * text. The CSV tests take the stages in turn, choosing the delimiter and decoding the bytes, and
 * run readImportTable() on whole files. The XLSX tests build small zipped workbooks in memory with
 * workbook(), sheet() and the constants, whose entries the cells refer to by position. A CSV
 * without a usable table gives an empty optional, whereas a workbook that cannot be read throws.
 */
#include "core/ImportTable.h"

#include <QBuffer>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace tolvane;

namespace {

// A workbook written as Excel writes one: the parts given, zipped.
QByteArray workbook(const std::vector<std::pair<QString, QByteArray>>& parts) {
  // The zip is written through the buffer straight into these bytes, so they are complete only
  // after zip.close() has written the central directory. EXPECT is used because a failing ASSERT
  // returns void, which does not compile in a function with a result.
  QByteArray bytes;
  QBuffer buffer(&bytes);
  QuaZip zip(&buffer);
  EXPECT_TRUE(zip.open(QuaZip::mdCreate));
  for (const auto& [name, content] : parts) {
    QuaZipFile file(&zip);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly, QuaZipNewInfo(name)));
    file.write(content);
    // Each entry is closed before the next one opens, as a zip has one current entry at a time.
    file.close();
  }
  zip.close();
  return bytes;
}

// A cell's s attribute is a zero-based position in cellXfs, not a number format id. s="1" leads to
// the built-in date format 14, and s="2" to 164, a date format only because numFmts defines it so.
const QByteArray kStyles =
    "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"dd/mm/yyyy;@\"/></numFmts>"
    "<cellXfs count=\"4\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"164\"/>"
    "<xf numFmtId=\"165\"/></cellXfs></styleSheet>";

// Cells with t="s" refer to these entries by position, from 0 for "Vorname" to 5 for "Zaruzo", so
// inserting one shifts the rest. Entry 4 is split into formatted runs that must join to "Berta";
// the phonetic text in rPh does not belong to the value.
const QByteArray kShared =
    "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<si><t>Vorname</t></si><si><t>Nachname</t></si><si><t>Geburtsdatum</t></si><si><t>Aktiv</t></si>"
    "<si><r><t>Ber</t></r><r><rPr><b/></rPr><t>ta</t></r><rPh><t>x</t></rPh></si><si><t>Zaruzo</t></si></sst>";

QByteArray sheet(const QByteArray& rows) {
  return "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" + rows +
         "</sheetData></worksheet>";
}

}  // namespace

TEST(ImportTableCsv, ChoosesTheDelimiterThatSplitsTheRecordsAlike) {
  struct Case {
    const char* text;
    char16_t delimiter;
  };
  // In the file with commas inside names, the semicolon gives two fields on each of the three
  // lines, the comma one, two and three. Counting delimiter characters alone would favour neither,
  // at three each.
  const std::vector<Case> cases = {
      {"Vorname;Nachname;Ort\nBerta;Zaruzo;Ulm\n", u';'},
      {"Vorname,Nachname,Ort\nBerta,Zaruzo,Ulm\n", u','},
      {"Vorname\tNachname\nBerta\tZaruzo\n", u'\t'},
      // Commas inside the names of a semicolon file.
      {"Name;Ort\nZaruzo, Berta;Ulm\nDurudev, Zoz;Bad Wörishofen, Allgäu\n", u';'},
      // A delimiter inside quotes does not count.
      {"\"a;b\",c\n\"d;e\",f\n", u','},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(chooseCsvDelimiter(QString::fromUtf8(c.text)), QChar(c.delimiter));
  }
}

// Lines that split are weighed, a line without digits (a header) double:
// a title line above the table, decimal commas in the figures and a file
// that splits nowhere do not mislead the choice.
TEST(ImportTableCsv, WeighsTheLinesThatSplitAndHeadersMost) {
  struct Case {
    const char* name;
    const char* text;
    char16_t delimiter;
  };
  // With decimal commas, the semicolon splits the header and both data lines, for a weight of 2 +
  // 1 + 1 = 4, while the comma splits just the two data lines, for 2. In "a,b;c,d" both split one
  // line of equal weight, so the comma's three fields beat the semicolon's two. Where nothing
  // splits, the answer is the comma, although the semicolon comes first in a tie.
  const std::vector<Case> cases = {
      {"a title line above a comma table", "Kontoauszug\nDatum,Betrag\n01.02.2025,12\n03.02.2025,40\n", u','},
      {"decimal commas in a semicolon table", "Name;Betrag;Ort\nZaruzo;12,50;Ulm\nDurudev;7,25;Bonn\n", u';'},
      {"no line splits", "Zaruzo\nDurudev\n", u','},
      {"more fields win on equal weight", "a,b;c,d\n", u','},
      {"the earlier candidate on a full tie", "a;b,c\n", u';'},
      {"blank lines do not count", "\n\n  \nVorname\tNachname\n\nBerta\tZaruzo", u'\t'},
  };
  for (const Case& c : cases) EXPECT_EQ(chooseCsvDelimiter(QString::fromUtf8(c.text)), QChar(c.delimiter)) << c.name;
  // Only the first 30 non-blank lines are looked at.
  QString late = QStringLiteral("Zeile\n").repeated(30) + QStringLiteral("a;b\nc;d\n");
  // The thirty "Zeile" lines use up the window, so the two semicolon lines behind them are not
  // seen and the comma remains as the default.
  EXPECT_EQ(chooseCsvDelimiter(late), QChar(u','));
}

TEST(ImportTableCsv, ReadsQuotedFieldsAndPadsOrCutsRowsToTheHeader) {
  const QByteArray csv =
      "Vorname;Nachname;Notiz;;\r\n"
      "  Berta ; Zaruzo ;\"Zeile 1\r\nZeile 2; mit \"\"Zitat\"\"\"\r\n"
      ";;\r\n"
      "Zoz\r\n"
      "Ali;Durudev;x;überzählig;noch eine\r";
  const auto table = readImportTable(csv, QStringLiteral("liste.csv"));
  ASSERT_TRUE(table);
  EXPECT_EQ(table->sourceName, QStringLiteral("liste.csv"));
  // The header's two trailing empty cells are cut, which fixes the width at three for the rows
  // below.
  EXPECT_EQ(table->headers, (QStringList{"Vorname", "Nachname", "Notiz"}));
  // The row of bare semicolons is dropped, so five records leave the header and three rows.
  ASSERT_EQ(table->rows.size(), 3);
  // Quotes keep the line break and the semicolon inside one field; \r\n becomes \n there and a
  // doubled quote becomes a single one. Unquoted fields lose the spaces around them.
  EXPECT_EQ(table->rows[0], (QStringList{"Berta", "Zaruzo", "Zeile 1\nZeile 2; mit \"Zitat\""}));
  EXPECT_EQ(table->rows[1], (QStringList{"Zoz", "", ""}));
  // Ali's two cells beyond the third column are discarded, and the lone \r at the end closes the
  // record.
  EXPECT_EQ(table->rows[2], (QStringList{"Ali", "Durudev", "x"}));
}

TEST(ImportTableCsv, DecodesUtf8WithOrWithoutMarkAndLatin1) {
  const QString expected = QStringLiteral("Nachname;Ort\nMüßig;Köln\n");
  EXPECT_EQ(decodeImportText(expected.toUtf8()), expected);
  EXPECT_EQ(decodeImportText("\xEF\xBB\xBF" + expected.toUtf8()), expected);
  // In Latin-1 "ü" is the single byte 0xFC, which cannot occur in UTF-8, so these bytes fail as
  // UTF-8 and are read as Latin-1.
  EXPECT_EQ(decodeImportText(expected.toLatin1()), expected);
  const auto table = readImportTable("\xEF\xBB\xBF" + expected.toLatin1(), QStringLiteral("x.csv"));
  // A mark followed by Latin-1 bytes: the rest is not UTF-8, so Latin-1.
  ASSERT_TRUE(table);
  EXPECT_EQ(table->rows[0], (QStringList{QStringLiteral("Müßig"), QStringLiteral("Köln")}));
}

TEST(ImportTableCsv, RefusesTablesWithoutHeaderAndDataOrTooWide) {
  QStringList wide;
  for (int i = 0; i < 101; ++i) wide << QStringLiteral("S%1").arg(i);
  // The two lists straddle the limit: 101 columns are refused and 100 accepted. The three
  // semicolons added to the shorter one below make 103 cells, which pass because empty cells at
  // the end are cut before the width is checked.
  QStringList widest = wide.mid(0, 100);
  struct Case {
    QByteArray text;
    bool readable;
  };
  const std::vector<Case> cases = {
      {"Vorname;Nachname\n", false},                  // header only
      {"Vorname;Nachname\n;\n  ;  \n", false},        // blank rows do not count
      {"", false},
      {";;\nVorname;Nachname\nBerta;Zaruzo\n", true},  // the blank first line is dropped
      {";;;\n;x;\nBerta;Zaruzo\n", true},             // header ";x"
      {wide.join(u';').toUtf8() + "\n1\n", false},    // 101 header cells
      {widest.join(u';').toUtf8() + ";;;\n1\n", true},  // trailing empty cells do not count
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.left(40).toStdString());
    EXPECT_EQ(readImportTable(c.text, QStringLiteral("a.csv")).has_value(), c.readable);
  }
  const auto table = readImportTable(";x;\nBerta;Zaruzo;Ulm\n", QStringLiteral("a.csv"));
  ASSERT_TRUE(table);
  // Only empty cells at the end are cut. The empty first header stays, as dropping it would move
  // "x" above the wrong column.
  EXPECT_EQ(table->headers, (QStringList{"", "x"}));
  EXPECT_EQ(table->rows[0], (QStringList{"Berta", "Zaruzo"}));
}

TEST(ImportTableXlsx, ReadsSharedAndInlineStringsDatesBooleansAndGaps) {
  // The cells cover the ways a value can be stored: shared string, inline string, boolean, plain
  // number and number with a date style. Row 3 does not exist, and rows 4 and 5 begin after column
  // A, so a reader has to place cells by their reference and not by counting.
  const QByteArray rows =
      "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
      "<c r=\"C1\" t=\"s\"><v>2</v></c><c r=\"D1\" t=\"s\"><v>3</v></c><c r=\"E1\" t=\"inlineStr\"><is><t>PLZ</t></is></c></row>"
      "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>4</v></c><c r=\"B2\" t=\"s\"><v>5</v></c>"
      "<c r=\"C2\" s=\"1\"><v>29292</v></c><c r=\"D2\" t=\"b\"><v>1</v></c><c r=\"E2\"><v>89073</v></c></row>"
      "<row r=\"4\"><c r=\"B4\" t=\"inlineStr\"><is><t> Durudev </t></is></c>"
      "<c r=\"C4\" s=\"2\"><v>36526.75</v></c><c r=\"D4\" t=\"b\"><v>0</v></c></row>"
      "<row r=\"5\"><c r=\"C5\" s=\"0\"><v>2.5</v></c></row>";
  const QByteArray bytes = workbook({{"xl/workbook.xml", "<workbook/>"},
                                     {"xl/sharedStrings.xml", kShared},
                                     {"xl/styles.xml", kStyles},
                                     {"xl/worksheets/sheet1.xml", sheet(rows)}});
  // The extension in capitals still selects the workbook reader.
  const auto table = readImportTable(bytes, QStringLiteral("Patienten.XLSX"));
  ASSERT_TRUE(table);
  EXPECT_EQ(table->headers, (QStringList{"Vorname", "Nachname", "Geburtsdatum", "Aktiv", "PLZ"}));
  ASSERT_EQ(table->rows.size(), 3);
  // Serial dates count days from 30 December 1899, so 29292 is 12 March 1980. 89073 has no date
  // style and stays a number.
  EXPECT_EQ(table->rows[0], (QStringList{"Berta", "Zaruzo", "1980-03-12", "ja", "89073"}));
  // 36526.75 is 18:00 on 1 January 2000; the fraction is dropped and the day kept. Column A has no
  // cell in this row and becomes an empty text, as does the missing E at the end.
  EXPECT_EQ(table->rows[1], (QStringList{"", "Durudev", "2000-01-01", "nein", ""}));
  // The gap at row 3 yields no blank row, so sheet row 5 is the third data row. Style 0 is no date
  // format, hence "2.5" as written.
  EXPECT_EQ(table->rows[2], (QStringList{"", "", "2.5", "", ""}));
}

TEST(ImportTableXlsx, TakesTheFirstSheetOfTheWorkbookWithoutSheet1) {
  // "First" means the order of the sheet elements here: "Liste" comes first although its sheetId
  // is the higher one. Its r:id, rId7, leads through the relationships to worksheets/liste.xml, a
  // path relative to xl/.
  const QByteArray book =
      "<workbook xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
      "<sheet name=\"Liste\" sheetId=\"3\" r:id=\"rId7\"/><sheet name=\"Alt\" sheetId=\"1\" r:id=\"rId1\"/>"
      "</sheets></workbook>";
  const QByteArray rels =
      "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet2.xml\"/>"
      "<Relationship Id=\"rId7\" Target=\"worksheets/liste.xml\"/></Relationships>";
  const auto cell = [](const char* ref, const char* text) {
    return QByteArray("<c r=\"") + ref + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
  };
  const QByteArray bytes = workbook(
      {{"xl/workbook.xml", book},
       {"xl/_rels/workbook.xml.rels", rels},
       {"xl/worksheets/sheet2.xml", sheet("<row>" + cell("A1", "Alt") + "</row><row>" + cell("A2", "x") + "</row>")},
       {"xl/worksheets/liste.xml",
        sheet("<row>" + cell("A1", "Name") + "</row><row>" + cell("A2", "Berta Zaruzo") + "</row>")}});
  const auto table = readImportTable(bytes, QStringLiteral("liste.xlsx"));
  ASSERT_TRUE(table);
  EXPECT_EQ(table->headers, QStringList{"Name"});
  EXPECT_EQ(table->rows, QList<QStringList>{QStringList{"Berta Zaruzo"}});
}

TEST(ImportTableXlsx, ABrokenWorkbookThrowsWithItsReason) {
  // This text would be a readable CSV, but the name says .xlsx, and the content is not tried as
  // anything else.
  EXPECT_THROW(readImportTable("Vorname;Nachname\nBerta;Zaruzo\n", QStringLiteral("liste.xlsx")), std::runtime_error);
  const QByteArray noSheet = workbook({{"xl/workbook.xml", "<workbook/>"}});
  EXPECT_THROW(readImportTable(noSheet, QStringLiteral("liste.xlsx")), std::runtime_error);
  // The XML stops inside a cell. Even with the sheet present, a cut-off part has to raise an error
  // and not pass as a shorter table.
  const QByteArray broken = workbook({{"xl/worksheets/sheet1.xml", "<worksheet><sheetData><row><c>"}});
  EXPECT_THROW(readImportTable(broken, QStringLiteral("liste.xlsx")), std::runtime_error);
}
