/*
 * Reads CSV text or an .xlsx workbook, chosen by the file name, into rows of trimmed text cells.
 * Both paths produce the same raw rows, and the rules for blank rows, headers and width are
 * applied afterwards. For CSV the bytes are decoded, line ends unified, the delimiter picked from
 * a sample and the records scanned. For a workbook the shared strings and cell styles are loaded
 * before the worksheet, because its cells refer to both by index. A workbook that cannot be opened
 * or whose worksheet XML is malformed throws, while rows without a usable header and data give an
 * empty optional from readImportTable.
 */
#include "core/ImportTable.h"

#include "core/ZipArchives.h"

#include <QDate>
#include <QHash>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <array>
#include <memory>
#include <cmath>
#include <stdexcept>

namespace tolvane {

namespace {

// A part of a workbook is unpacked up to this size: a small file that
// inflates into gigabytes is refused instead of filling the memory.
constexpr qint64 kMaxWorkbookPartBytes = 64LL * 1024 * 1024;
// Bounds the work of chooseCsvDelimiter: once this many non-blank lines are collected, the rest of
// the text is not looked at.
constexpr int kDelimiterSampleLines = 30;

// One row as read, before the header rules. Cells right of the widest
// header that could be accepted are not kept; `filledBeyond` remembers
// whether one of them held text (the row is then not blank, and as a
// header too wide).
struct RawRow {
  QStringList cells;
  bool filledBeyond = false;
};

bool isBlank(const RawRow& row) {
  if (row.filledBeyond) return false;
  for (const QString& cell : row.cells) {
    if (!cell.trimmed().isEmpty()) return false;
  }
  return true;
}

// Applies the header rules: the first non-blank row is the header and every later one is data.
// Gives nothing when there is no data row, no header text or too many header columns.
std::optional<ImportTable> tableFromRows(QList<RawRow> raw, const QString& sourceName) {
  QList<RawRow> rows;
  rows.reserve(raw.size());
  for (RawRow& row : raw) {
    if (!isBlank(row)) rows.append(std::move(row));
  }
  if (rows.size() < 2) return std::nullopt;
  const RawRow& head = rows.first();
  // Text was found beyond the kept cells, so the header is too wide even though the cells
  // themselves do not show it.
  if (head.filledBeyond) return std::nullopt;
  QStringList headers;
  // Only trailing empty headers are removed below. An empty one in the middle stays, since
  // dropping it would shift the columns after it away from their data.
  for (const QString& cell : head.cells) headers.append(cell.trimmed());
  while (!headers.isEmpty() && headers.last().isEmpty()) headers.removeLast();
  if (headers.isEmpty() || headers.size() > kMaxImportColumns) return std::nullopt;
  ImportTable table;
  table.sourceName = sourceName;
  table.headers = headers;
  table.rows.reserve(rows.size() - 1);
  const qsizetype width = headers.size();
  for (qsizetype i = 1; i < rows.size(); ++i) {
    QStringList cells;
    cells.reserve(width);
    const QStringList& source = rows[i].cells;
    // Each data row gets exactly the header's width: with three headers, a row of two cells gains
    // an empty one and a row of five loses its last two.
    for (qsizetype c = 0; c < width; ++c) cells.append(c < source.size() ? source[c].trimmed() : QString());
    table.rows.append(std::move(cells));
  }
  return table;
}

// ---- CSV ----

// Walks the records of a CSV text, honouring double quotes (a quoted field
// may hold delimiters, line breaks and doubled quotes).
class CsvScanner {
 public:
  // Keeps only a view, so the text must outlive the scanner. Line ends must already be plain LF,
  // because no other character ends a record.
  CsvScanner(QStringView text, QChar delimiter) : text_(text), delimiter_(delimiter) {}
  bool atEnd() const { return pos_ >= text_.size(); }

  // Reads one record and leaves the position after its line break. A blank line gives a single
  // empty field, and an unclosed quote runs to the end of the text.
  QStringList next() {
    QStringList fields;
    QString field;
    bool quoted = false;
    // True while the current field holds nothing but white space. A quote opens a quoted field
    // only then, so the quote in 5" pipe stays an ordinary character.
    bool fieldStart = true;
    while (pos_ < text_.size()) {
      const QChar ch = text_[pos_++];
      if (quoted) {
        if (ch == u'"') {
          // Two quotes in a row inside a quoted field stand for one; the second is consumed here
          // so that it does not close the field.
          if (pos_ < text_.size() && text_[pos_] == u'"') {
            field.append(u'"');
            ++pos_;
          } else {
            quoted = false;
          }
        } else {
          field.append(ch);
        }
        continue;
      }
      if (ch == u'"' && fieldStart) {
        quoted = true;
        fieldStart = false;
      } else if (ch == delimiter_) {
        fields.append(field);
        field.clear();
        fieldStart = true;
      } else if (ch == u'\n') {
        break;
      } else {
        field.append(ch);
        if (!ch.isSpace()) fieldStart = false;
      }
    }
    // The last field has no delimiter after it, so it is added once the loop ends, either at a
    // line break or at the end of the text.
    fields.append(field);
    return fields;
  }

  // The number of delimiters in the next record, outside quotes.
  int countNext() {
    int count = 0;
    bool quoted = false;
    while (pos_ < text_.size()) {
      const QChar ch = text_[pos_++];
      if (ch == u'"') {
        quoted = !quoted;
      } else if (!quoted && ch == delimiter_) {
        ++count;
      } else if (!quoted && ch == u'\n') {
        break;
      }
    }
    return count;
  }

 private:
  QStringView text_;
  QChar delimiter_;
  qsizetype pos_ = 0;
};

QString normaliseLineEnds(QString text) {
  // CR LF has to go first. Replacing single CRs before it would turn each CR LF into two breaks,
  // which would show up inside quoted cells.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(u'\r', u'\n');
  return text;
}

QList<RawRow> readCsvRows(const QString& text) {
  const QChar delimiter = chooseCsvDelimiter(text);
  CsvScanner scanner(text, delimiter);
  QList<RawRow> rows;
  while (!scanner.atEnd()) rows.append(RawRow{scanner.next(), false});
  return rows;
}

// ---- XLSX ----

QByteArray readPart(ZipReader& zip, const QString& name) {
  ZipPart part = zip.read(name, kMaxWorkbookPartBytes);
  switch (part.status) {
    case ZipPart::Status::read: return std::move(part.bytes);
    // A missing part is no error: the string and style readers make an empty list of it, and
    // readWorkbookRows takes an empty sheet as a sign to look further.
    case ZipPart::Status::missing: return {};
    case ZipPart::Status::unreadable: throw std::runtime_error("workbook part not readable: " + name.toStdString());
    case ZipPart::Status::broken: throw std::runtime_error("workbook part broken: " + name.toStdString());
    case ZipPart::Status::tooLarge: throw std::runtime_error("workbook part too large");
  }
  return {};
}

// The text of an <si> or <is> element: its <t> texts, without the phonetic
// runs (<rPh>). The reader stands on the element's start.
QString readStringItem(QXmlStreamReader& xml) {
  QString text;
  // Counts open phonetic runs, so their texts are skipped until the run closes. Formatted text
  // split into several runs is joined: the t texts "Mül" and "ler" give "Müller".
  int phonetic = 0;
  const QString end = xml.name().toString();
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement()) {
      if (xml.name() == u"rPh") ++phonetic;
      else if (xml.name() == u"t" && phonetic == 0) text += xml.readElementText(QXmlStreamReader::IncludeChildElements);
    } else if (xml.isEndElement()) {
      if (xml.name() == u"rPh") --phonetic;
      else if (xml.name() == end) break;
    }
  }
  return text;
}

QStringList readSharedStrings(const QByteArray& bytes) {
  QStringList strings;
  QXmlStreamReader xml(bytes);
  while (!xml.atEnd()) {
    xml.readNext();
    // Empty items are added too, because cells refer to these strings by position and a skipped
    // one would shift all that follow.
    if (xml.isStartElement() && xml.name() == u"si") strings.append(readStringItem(xml));
  }
  return strings;
}

// Decides only for ids the workbook does not define itself; readDateStyles asks its custom formats
// first.
bool isBuiltInDateFormat(int id) {
  return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
}

// A format code shows a date or time when it holds d, m, y, h or s outside
// quoted texts, escaped characters and bracketed parts ([Red], [$-407]).
bool isDateFormatCode(const QString& code) {
  bool quoted = false;
  for (qsizetype i = 0; i < code.size(); ++i) {
    const QChar ch = code[i];
    if (quoted) {
      if (ch == u'"') quoted = false;
      continue;
    }
    if (ch == u'"') {
      quoted = true;
    } else if (ch == u'\\' || ch == u'_' || ch == u'*') {
      // Steps over the character after a backslash, underscore or asterisk, so a letter there does
      // not make the code a date.
      ++i;
    } else if (ch == u'[') {
      const qsizetype close = code.indexOf(u']', i);
      if (close < 0) return false;
      i = close;
    } else {
      const QChar lower = ch.toLower();
      // One letter is enough: dd.mm.yyyy is decided at its first character, while 0 "Stunden" is
      // no date because its letters are quoted.
      if (lower == u'd' || lower == u'm' || lower == u'y' || lower == u'h' || lower == u's') return true;
    }
  }
  return false;
}

// Per cell style (the "s" index into cellXfs): whether it shows a date.
QList<bool> readDateStyles(const QByteArray& bytes) {
  QHash<int, bool> customFormats;
  QList<bool> styles;
  QXmlStreamReader xml(bytes);
  bool inCellXfs = false;
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement()) {
      if (xml.name() == u"numFmt") {
        const auto a = xml.attributes();
        customFormats.insert(a.value(QLatin1String("numFmtId")).toInt(), isDateFormatCode(a.value(QLatin1String("formatCode")).toString()));
      } else if (xml.name() == u"cellXfs") {
        // Other sections of the style sheet hold xf elements as well. Counting those would shift
        // the list against the style indexes of the cells.
        inCellXfs = true;
      } else if (inCellXfs && xml.name() == u"xf") {
        const int id = xml.attributes().value(QLatin1String("numFmtId")).toInt();
        // Custom formats have to be known by now, which holds because the format lists numFmts
        // ahead of cellXfs.
        styles.append(customFormats.contains(id) ? customFormats.value(id) : isBuiltInDateFormat(id));
      }
    } else if (xml.isEndElement() && xml.name() == u"cellXfs") {
      inCellXfs = false;
    }
  }
  return styles;
}

// "B12" -> 1; -1 without a column.
int columnOfReference(QStringView ref) {
  qint64 column = 0;
  qsizetype i = 0;
  for (; i < ref.size() && ref[i].isLetter(); ++i) {
    const char16_t c = ref[i].toUpper().unicode();
    if (c < u'A' || c > u'Z') return -1;
    // Base 26 with digits from 1 to 26: "AA3" gives 1, then 1 * 26 + 1 = 27, and the function
    // returns the zero-based 26. The limit below stops long letter runs before they can overflow.
    column = column * 26 + (c - u'A' + 1);
    if (column > 1 << 20) return -1;
  }
  return i == 0 ? -1 : int(column - 1);
}

// Counts whole days from the workbook's base date and drops the time of day: 45292.75 gives
// 2024-01-01 with the 1899 base. An empty result tells cellText to fall back to the number.
QString serialToDate(double serial, bool date1904) {
  const QDate base = date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
  if (!std::isfinite(serial) || serial < 0 || serial > 3000000) return QString();
  return base.addDays(qint64(std::floor(serial))).toString(QStringLiteral("yyyy-MM-dd"));
}

QString numberText(const QString& value) {
  bool ok = false;
  const double number = value.toDouble(&ok);
  // Whole numbers lose their decimal or exponent form, so "42.0" becomes "42" and "1E3" becomes
  // "1000". The bound is 2^53, below which a double holds each integer exactly. Anything else
  // keeps its text as stored.
  if (ok && std::isfinite(number) && number == std::floor(number) && std::fabs(number) < 9007199254740992.0)
    return QString::number(qint64(number));
  return value;
}

// The lookup data a worksheet's cells depend on. It has to be filled before readSheetRows runs, or
// shared texts come out empty and dates as plain numbers.
struct Workbook {
  QStringList sharedStrings;
  QList<bool> dateStyles;
  bool date1904 = false;
};

QString cellText(const Workbook& book, const QString& type, int style, const QString& value, const QString& inlineText) {
  if (type == u"s") {
    bool ok = false;
    const int index = value.trimmed().toInt(&ok);
    // An index that is not a number or lies outside the list gives an empty cell, not an error.
    return ok && index >= 0 && index < book.sharedStrings.size() ? book.sharedStrings[index] : QString();
  }
  if (type == u"inlineStr") return inlineText;
  if (type == u"b") return value.trimmed() == u"1" ? QStringLiteral("ja") : QStringLiteral("nein");
  if (type == u"str" || type == u"e") return value;
  // A number (type "n" or none), maybe a date by its style.
  if (value.isEmpty()) return QString();
  if (style >= 0 && style < book.dateStyles.size() && book.dateStyles[style]) {
    bool ok = false;
    const double serial = value.toDouble(&ok);
    if (ok) {
      const QString date = serialToDate(serial, book.date1904);
      if (!date.isEmpty()) return date;
    }
  }
  return numberText(value);
}

QList<RawRow> readSheetRows(const QByteArray& bytes, const Workbook& book) {
  QList<RawRow> rows;
  QXmlStreamReader xml(bytes);
  RawRow* row = nullptr;
  int nextColumn = 0;
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement() && xml.name() == u"row") {
      rows.append(RawRow{});
      // Points into the list, so it is set anew after each append, which may move the rows.
      row = &rows.last();
      nextColumn = 0;
    } else if (xml.isStartElement() && xml.name() == u"c" && row) {
      const auto a = xml.attributes();
      const int byRef = columnOfReference(a.value(QLatin1String("r")));
      // A cell without a usable reference follows the one before it. With references, gaps are
      // possible: A1 followed by D1 leaves two empty cells between them.
      const int column = byRef >= 0 ? byRef : nextColumn;
      nextColumn = column + 1;
      const QString type = a.value(QLatin1String("t")).toString();
      bool styled = false;
      const int style = a.value(QLatin1String("s")).toInt(&styled);
      QString value;
      QString inlineText;
      // Reads up to the cell's end tag, so the outer loop goes on with the next cell.
      while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"v") value = xml.readElementText(QXmlStreamReader::IncludeChildElements);
        else if (xml.isStartElement() && xml.name() == u"is") inlineText = readStringItem(xml);
        else if (xml.isEndElement() && xml.name() == u"c") break;
      }
      const QString text = cellText(book, type, styled ? style : -1, value, inlineText);
      // One column past the limit is still kept, so that tableFromRows can see that a header is
      // too wide. Beyond that only the flag is set, and a far-off reference cannot make the row
      // grow.
      if (column > kMaxImportColumns) {
        if (!text.trimmed().isEmpty()) row->filledBeyond = true;
        continue;
      }
      while (row->cells.size() <= column) row->cells.append(QString());
      row->cells[column] = text;
    }
  }
  // The loop also ends at malformed XML, so without this check a damaged sheet would pass as a
  // shorter one.
  if (xml.hasError()) throw std::runtime_error("worksheet XML broken: " + xml.errorString().toStdString());
  return rows;
}

// The workbook's first sheet by its order in workbook.xml and the target of
// its relation; an empty text when the workbook does not say.
QString firstSheetPath(ZipReader& zip, bool& date1904) {
  QString relationId;
  {
    QXmlStreamReader xml(readPart(zip, QStringLiteral("xl/workbook.xml")));
    while (!xml.atEnd()) {
      xml.readNext();
      if (!xml.isStartElement()) continue;
      if (xml.name() == u"workbookPr") {
        const auto value = xml.attributes().value(QLatin1String("date1904"));
        date1904 = value == u"1" || value == u"true";
      } else if (xml.name() == u"sheet" && relationId.isEmpty()) {
        for (const QXmlStreamAttribute& attribute : xml.attributes()) {
          // The name is compared without its prefix, so r:id matches and sheetId does not. Only
          // the first sheet with such an attribute counts.
          if (attribute.name() == u"id") relationId = attribute.value().toString();
        }
      }
    }
  }
  if (relationId.isEmpty()) return {};
  QXmlStreamReader xml(readPart(zip, QStringLiteral("xl/_rels/workbook.xml.rels")));
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement() && xml.name() == u"Relationship" && xml.attributes().value(QLatin1String("Id")) == relationId) {
      QString target = xml.attributes().value(QLatin1String("Target")).toString();
      // A target with a leading slash counts from the root of the archive, others from xl/:
      // worksheets/sheet2.xml becomes xl/worksheets/sheet2.xml.
      if (target.startsWith(u'/')) return target.mid(1);
      return QStringLiteral("xl/") + target;
    }
  }
  return {};
}

QList<RawRow> readWorkbookRows(const QByteArray& bytes) {
  const ZipArchives* archives = zipArchives();
  if (!archives) throw std::runtime_error("zip archives not available");
  const std::unique_ptr<ZipReader> opened = archives->open(bytes);
  if (!opened) throw std::runtime_error("not a zip file");
  ZipReader& zip = *opened;
  Workbook book;
  bool date1904 = false;
  const QString ordered = firstSheetPath(zip, date1904);
  book.date1904 = date1904;
  book.sharedStrings = readSharedStrings(readPart(zip, QStringLiteral("xl/sharedStrings.xml")));
  book.dateStyles = readDateStyles(readPart(zip, QStringLiteral("xl/styles.xml")));
  QByteArray sheet = readPart(zip, QStringLiteral("xl/worksheets/sheet1.xml"));
  if (sheet.isEmpty() && !ordered.isEmpty()) sheet = readPart(zip, ordered);
  if (sheet.isEmpty()) {
    // No workbook.xml to follow: the first worksheet by name.
    QStringList names = zip.names();
    names.sort(Qt::CaseInsensitive);
    for (const QString& name : names) {
      // The relation files of the worksheets lie below the same folder and are passed over.
      if (name.startsWith(QStringLiteral("xl/worksheets/"), Qt::CaseInsensitive) &&
          name.endsWith(QStringLiteral(".xml"), Qt::CaseInsensitive) && !name.contains(u"/_rels/")) {
        sheet = readPart(zip, name);
        break;
      }
    }
  }
  if (sheet.isEmpty()) throw std::runtime_error("workbook without a worksheet");
  return readSheetRows(sheet, book);
}

}  // namespace

QString decodeImportText(const QByteArray& bytes) {
  QByteArrayView view(bytes);
  if (view.size() >= 3 && uchar(view[0]) == 0xEF && uchar(view[1]) == 0xBB && uchar(view[2]) == 0xBF)
    view = view.sliced(3);
  QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
  // Assigning to a QString is what runs the conversion, so hasError means something only after
  // this line.
  QString text = utf8(view);
  if (!utf8.hasError()) return text;
  // A byte sequence that is not UTF-8 makes the whole text Latin-1, where each byte is a
  // character: a lone 0xFC is read as "ü".
  return QString::fromLatin1(view.data(), view.size());
}

QChar chooseCsvDelimiter(const QString& text) {
  // Up to 30 non-blank lines, a line break inside double quotes not ending one.
  QList<QStringView> lines;
  const QStringView all(text);
  qsizetype from = 0;
  bool quoted = false;
  // Runs one step past the last character, so a final line without a line break is taken as well.
  // A doubled quote flips the state twice and so changes nothing.
  for (qsizetype i = 0; i <= all.size() && lines.size() < kDelimiterSampleLines; ++i) {
    const bool end = i == all.size();
    if (!end && all[i] == u'"') quoted = !quoted;
    if (end || (!quoted && all[i] == u'\n')) {
      const QStringView line = all.mid(from, i - from);
      if (!line.trimmed().isEmpty()) lines.append(line);
      from = i + 1;
    }
  }
  // Per candidate and field count a weight: a line without digits (a
  // header) counts twice. The heaviest pair wins, then the one with more
  // fields, then the earlier candidate.
  static const std::array<QChar, 3> candidates{u';', u'\t', u','};
  // Stays when no candidate splits a line, which makes the text a single column.
  QChar best = u',';
  int bestWeight = 0;
  int bestFields = 0;
  for (const QChar candidate : candidates) {
    QHash<int, int> weights;
    for (const QStringView line : lines) {
      int fields = 1;
      bool inside = false;
      bool digit = false;
      for (const QChar ch : line) {
        if (ch == u'"') inside = !inside;
        else if (!inside && ch == candidate) ++fields;
        if (ch >= u'0' && ch <= u'9') digit = true;
      }
      if (fields < 2) continue;
      // With Name;Vorname;Ort and Meier;Anna;12,5 the semicolon collects 2 + 1 = 3 for three
      // fields and the comma only 1 for two fields, so the semicolon wins.
      weights[fields] += digit ? 1 : 2;
    }
    for (auto it = weights.cbegin(); it != weights.cend(); ++it) {
      // Both comparisons are strict, so a full tie keeps the earlier candidate. Field counts are
      // unique within one candidate, so the hash's iteration order does not matter.
      if (it.value() > bestWeight || (it.value() == bestWeight && it.key() > bestFields)) {
        best = candidate;
        bestWeight = it.value();
        bestFields = it.key();
      }
    }
  }
  return best;
}

std::optional<ImportTable> readImportTable(const QByteArray& bytes, const QString& fileName) {
  if (fileName.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive)) {
    return tableFromRows(readWorkbookRows(bytes), fileName);
  }
  return tableFromRows(readCsvRows(normaliseLineEnds(decodeImportText(bytes))), fileName);
}

// Unlike readImportTable, this treats the first row like any other and neither pads nor cuts, so
// rows may differ in length.
QList<QStringList> readImportRows(const QByteArray& bytes, const QString& fileName) {
  const QList<RawRow> raw = fileName.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive)
                                ? readWorkbookRows(bytes)
                                : readCsvRows(normaliseLineEnds(decodeImportText(bytes)));
  QList<QStringList> rows;
  rows.reserve(raw.size());
  for (const RawRow& row : raw) {
    // A workbook row whose only text lies beyond the kept columns is not blank and still gives a
    // row, though its cells hold no text.
    if (isBlank(row)) continue;
    QStringList cells;
    cells.reserve(row.cells.size());
    for (const QString& cell : row.cells) cells.append(cell.trimmed());
    rows.append(std::move(cells));
  }
  return rows;
}

}  // namespace tolvane
