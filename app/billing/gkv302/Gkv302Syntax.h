#pragma once
// The syntax of a §302 billing interchange (EDIFACT, ISO-8859-1, UNOC:3):
// the transliteration of other characters to Latin-1, the release of
// separators inside texts, the formats of amounts, quantities, dates and
// counters, one segment as text, the logical and physical file names, and
// the lenient splitting of a stored text back into segments. Depends on
// core and model only; pure.

#include "core/DateTime.h"
#include "model/FeatureEnums.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

namespace tolvane {

// Characters up to U+00FF stay; those of the table become their Latin
// replacement (Ő → Ö, Œ → OE, ẞ → SS, € → EUR, typographic quotes and
// dashes, … → ...); any other is left out and added to `removed`.
QString transliterateToLatin1(const QString& text, QSet<QString>* removed = nullptr);
// "?" before each ?, :, +, comma and apostrophe.
QString escapeEdifactText(const QString& text);

// Cents as "12,50", "0,05", "-0,05": no grouping, two cent digits.
QString formatGkvAmount(qint64 cents);
// Units as hundredths: 1 → "1,00".
QString formatGkvQuantity(qint64 units);
QString formatYmd(const DateTime& time);  // yyyyMMdd
QString formatHm(const DateTime& time);   // HHmm
QString zeroPad(qint64 number, int width);
QString cutTo(const QString& text, int n);

// A value of a segment: an amount text (written bare, its comma not
// released) or any other text (transliterated, then released).
struct Gkv302Amount {
  QString text;
};
using Gkv302Value = std::variant<QString, Gkv302Amount>;
// One element: a single value, or the components of a composite.
using Gkv302Element = QList<Gkv302Value>;

// Writes one interchange segment by segment ("'" and CR LF after each);
// trailing empty elements and components are dropped, inner ones kept.
class Gkv302MessageWriter {
 public:
  void writeSegment(const QString& tag, const QList<Gkv302Element>& elements);
  const QString& text() const { return text_; }
  int segmentCount() const { return segments_; }
  // The characters the transliteration left out.
  const QSet<QString>& removedCharacters() const { return removed_; }

 private:
  QString valueText(const Gkv302Value& value);
  QString text_;
  int segments_ = 0;
  QSet<QString> removed_;
};

// "SL" + characters 3 to 8 of the IK digits + "S" + the two-digit month.
QString gkvLogicalFileName(const QString& practiceIkDigits, const DateTime& created);
// Prefix letter + "SOL0" + ((transfer number − 1) mod 999) + 1, three digits.
QString gkvPhysicalFileName(Gkv302TestIndicator indicator, qint64 transferNumber);
// The name of a run without a stored physical file name.
inline QString gkvFallbackPhysicalFileName() { return QStringLiteral("ESOL0000"); }

// A segment read back: its tag and its elements, each a list of components.
struct EdifactSegment {
  QString tag;
  QList<QStringList> elements;
  // The component of an element (both counted from 1); empty when absent.
  QString component(int element, int component = 1) const;
  bool operator==(const EdifactSegment&) const = default;
};
// Splits any text into segments: CR, LF and blanks at a segment's start
// are skipped, "?" makes the next character literal.
QList<EdifactSegment> splitEdifactSegments(const QString& text);

// "12,50" → 1250, "-0,05" → -5, "5" → 500, "1,5" → 150; bad parts read 0.
qint64 parseGkvAmountLenient(const QString& text);
// Exactly eight digits yyyyMMdd → local midnight of that day; else none.
std::optional<DateTime> parseYmd(const QString& text);

}  // namespace tolvane
