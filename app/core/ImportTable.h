#pragma once
// Readers of the table files people bring from other programs: a CSV text
// (the field delimiter found from the file itself) or an Excel workbook
// (.xlsx). They know no columns; what a column means is the caller's.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvane {

// A table read from an import file: the header row and the data rows, each
// data row exactly as wide as the header row, every cell trimmed.
struct ImportTable {
  QString sourceName;
  QStringList headers;
  QList<QStringList> rows;

  bool operator==(const ImportTable&) const = default;
};

// The widest header row a file may have.
inline constexpr int kMaxImportColumns = 100;

// Text of an imported file: a leading UTF-8 byte-order mark dropped, then
// UTF-8, or Latin-1 when the bytes are no valid UTF-8. Never fails.
QString decodeImportText(const QByteArray& bytes);

// The delimiter of a CSV text: ';', '\t' or ',', judged from up to 30 of its
// non-blank lines: for each candidate and field count, lines without digits
// weigh 2 and others 1; the heaviest (then widest) wins, the earlier
// candidate on a tie; ',' when no line splits at all.
QChar chooseCsvDelimiter(const QString& text);

// The file as a table: a name ending in ".xlsx" (any case) is read as a
// workbook (sheet1, else the first sheet), anything else as CSV text.
// Blank rows are dropped; the first row left is the header (trailing empty
// cells removed). Nothing when fewer than two rows are left, the header is
// empty or wider than kMaxImportColumns. A workbook that cannot be read
// (no zip, broken XML, a part above 64 MB unpacked) throws
// std::runtime_error with the reason.
std::optional<ImportTable> readImportTable(const QByteArray& bytes, const QString& fileName);

// The file's rows as read by the same rules, for a caller that finds the
// header row itself: blank rows dropped, missing cells empty, cells trimmed,
// no header rule applied. Throws as readImportTable.
QList<QStringList> readImportRows(const QByteArray& bytes, const QString& fileName);

}  // namespace tolvane
