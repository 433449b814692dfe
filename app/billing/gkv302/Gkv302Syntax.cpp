/*
 * Turns billing values into interchange text and reads stored text back. On the way out
 * Gkv302MessageWriter sends a text through transliteration and then escaping, trims empty tails,
 * joins the pieces with their separators and appends the segment to one growing string, while
 * collecting the characters it had to drop. On the way back splitEdifactSegments resolves
 * separators and releases, and the lenient parsers turn components into amounts and days without
 * reporting errors.
 */
#include "billing/gkv302/Gkv302Syntax.h"

#include <QDate>
#include <QHash>

namespace tolvane {

namespace {

const QHash<char32_t, QString>& latinReplacements() {
  // Built once on the first call and shared afterwards, so iterators taken through two separate
  // calls belong to the same table and can be compared.
  static const QHash<char32_t, QString> table = [] {
    QHash<char32_t, QString> t;
    const struct {
      char32_t from;
      const char* to;
    } pairs[] = {
        {U'Ą', "A"},  {U'ą', "a"},  {U'Ć', "C"},  {U'ć', "c"},  {U'Ę', "E"},   {U'ę', "e"},   {U'Ł', "L"},
        {U'ł', "l"},  {U'Ń', "N"},  {U'ń', "n"},  {U'Ś', "S"},  {U'ś', "s"},   {U'Ź', "Z"},   {U'ź', "z"},
        {U'Ż', "Z"},  {U'ż', "z"},  {U'Č', "C"},  {U'č', "c"},  {U'Ď', "D"},   {U'ď', "d"},   {U'Ě', "E"},
        {U'ě', "e"},  {U'Ň', "N"},  {U'ň', "n"},  {U'Ř', "R"},  {U'ř', "r"},   {U'Š', "S"},   {U'š', "s"},
        {U'Ť', "T"},  {U'ť', "t"},  {U'Ů', "U"},  {U'ů', "u"},  {U'Ž', "Z"},   {U'ž', "z"},   {U'Ğ', "G"},
        {U'ğ', "g"},  {U'İ', "I"},  {U'ı', "i"},  {U'Ş', "S"},  {U'ş', "s"},   {U'Đ', "D"},   {U'đ', "d"},
        {U'Ő', "Ö"},  {U'ő', "ö"},  {U'Ű', "Ü"},  {U'ű', "ü"},  {U'Ă', "A"},   {U'ă', "a"},   {U'Ș', "S"},
        {U'ș', "s"},  {U'Ț', "T"},  {U'ț', "t"},  {U'Ē', "E"},  {U'ē', "e"},   {U'Ī', "I"},   {U'ī', "i"},
        {U'Ū', "U"},  {U'ū', "u"},  {U'Ā', "A"},  {U'ā', "a"},  {U'Ķ', "K"},   {U'ķ', "k"},   {U'Ļ', "L"},
        {U'ļ', "l"},  {U'Ņ', "N"},  {U'ņ', "n"},  {U'Ģ', "G"},  {U'ģ', "g"},   {U'Œ', "OE"},  {U'œ', "oe"},
        {U'ẞ', "SS"}, {U'€', "EUR"}, {U'‘', "'"}, {U'’', "'"},  {U'‚', "'"},   {U'“', "\""},  {U'”', "\""},
        {U'„', "\""}, {U'–', "-"},  {U'—', "-"},  {U'…', "..."},
    };
    for (const auto& p : pairs) t.insert(p.from, QString::fromUtf8(p.to));
    return t;
  }();
  return table;
}

}  // namespace

QString transliterateToLatin1(const QString& text, QSet<QString>* removed) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (c.unicode() <= 0xFF) {
      out.append(c);
      continue;
    }
    // Table and report work on whole code points: a surrogate pair is read as one character of
    // length 2 and lands in the set as one entry. A lone surrogate is looked up by itself, misses
    // and is dropped.
    char32_t code = c.unicode();
    qsizetype length = 1;
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
      code = QChar::surrogateToUcs4(c, text.at(i + 1));
      length = 2;
    }
    const auto found = latinReplacements().constFind(code);
    if (found != latinReplacements().cend()) {
      out.append(*found);
    } else if (removed != nullptr) {
      removed->insert(text.mid(i, length));
    }
    i += length - 1;
  }
  return out;
}

QString escapeEdifactText(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    if (c == QLatin1Char('?') || c == QLatin1Char(':') || c == QLatin1Char('+') || c == QLatin1Char(',') ||
        c == QLatin1Char('\''))
      out.append(QLatin1Char('?'));
    out.append(c);
  }
  return out;
}

QString formatGkvAmount(qint64 cents) {
  const bool negative = cents < 0;
  // Negating in unsigned arithmetic is defined even for the smallest qint64, whose positive
  // counterpart does not fit. For -5 the magnitude is 5, giving 0 euros and 05 cents; the sign
  // goes in front separately because a euro part of 0 cannot carry it.
  const quint64 magnitude = negative ? quint64(0) - quint64(cents) : quint64(cents);
  return (negative ? QStringLiteral("-") : QString()) + QString::number(magnitude / 100) + QLatin1Char(',') +
         QStringLiteral("%1").arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}

QString formatGkvQuantity(qint64 units) { return formatGkvAmount(units * 100); }

QString formatYmd(const DateTime& time) {
  return QStringLiteral("%1%2%3")
      .arg(time.year(), 4, 10, QLatin1Char('0'))
      .arg(time.month(), 2, 10, QLatin1Char('0'))
      .arg(time.day(), 2, 10, QLatin1Char('0'));
}

QString formatHm(const DateTime& time) {
  return QStringLiteral("%1%2").arg(time.hour(), 2, 10, QLatin1Char('0')).arg(time.minute(), 2, 10, QLatin1Char('0'));
}

QString zeroPad(qint64 number, int width) { return QStringLiteral("%1").arg(number, width, 10, QLatin1Char('0')); }

QString cutTo(const QString& text, int n) { return text.size() <= n ? text : text.left(n); }

QString Gkv302MessageWriter::valueText(const Gkv302Value& value) {
  if (const auto* amount = std::get_if<Gkv302Amount>(&value)) return amount->text;
  // The order matters: transliteration can produce separators that escaping must then release. A
  // typographic apostrophe first becomes a plain one and then ?'; escaping first would leave a
  // bare segment terminator in the text.
  return escapeEdifactText(transliterateToLatin1(std::get<QString>(value), &removed_));
}

void Gkv302MessageWriter::writeSegment(const QString& tag, const QList<Gkv302Element>& elements) {
  QStringList written;
  written.reserve(elements.size());
  for (const Gkv302Element& element : elements) {
    QStringList components;
    components.reserve(element.size());
    // Trimming comes after conversion, so a value whose characters were all dropped counts as
    // empty too. Inner gaps stay because readers count positions: A, empty, B, empty becomes A::B.
    for (const Gkv302Value& value : element) components << valueText(value);
    while (!components.isEmpty() && components.last().isEmpty()) components.removeLast();
    written << components.join(QLatin1Char(':'));
  }
  while (!written.isEmpty() && written.last().isEmpty()) written.removeLast();
  text_ += tag;
  if (!written.isEmpty()) text_ += QLatin1Char('+') + written.join(QLatin1Char('+'));
  text_ += QStringLiteral("'\r\n");
  ++segments_;
}

QString gkvLogicalFileName(const QString& practiceIkDigits, const DateTime& created) {
  // The digits 123456789 in March give SL345678S03.
  return QStringLiteral("SL") + practiceIkDigits.mid(2, 6) + QLatin1Char('S') +
         QStringLiteral("%1").arg(created.month(), 2, 10, QLatin1Char('0'));
}

QString gkvPhysicalFileName(Gkv302TestIndicator indicator, qint64 transferNumber) {
  // The remainder keeps the sign of its dividend, so 999 is added before the second modulo to stay
  // within 1 to 999. Transfer 999 gives 999, 1000 gives 1 and 0 gives 999.
  const qint64 running = (((transferNumber - 1) % 999) + 999) % 999 + 1;
  return fileNamePrefix(indicator) + QStringLiteral("SOL0") + zeroPad(running, 3);
}

QString EdifactSegment::component(int element, int component) const {
  if (element < 1 || element > elements.size()) return {};
  const QStringList& parts = elements[element - 1];
  if (component < 1 || component > parts.size()) return {};
  return parts[component - 1];
}

QList<EdifactSegment> splitEdifactSegments(const QString& text) {
  QList<EdifactSegment> segments;
  QList<QStringList> fields;  // the tag's element first
  QStringList components;
  QString current;
  bool atStart = true;
  // Adds the pending component first, so first() is valid even for a lone terminator, which yields
  // a segment with an empty tag.
  const auto closeSegment = [&] {
    components << current;
    fields << components;
    EdifactSegment segment;
    segment.tag = fields.first().value(0);
    segment.elements = fields.mid(1);
    segments << segment;
    fields.clear();
    components.clear();
    current.clear();
    atStart = true;
  };
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (atStart && (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QLatin1Char(' '))) continue;
    atStart = false;
    if (c == QLatin1Char('?')) {
      // Advancing the index here hides the released character from the separator branches: A?+B
      // stays one component, A+B. A question mark at the very end of the text is dropped.
      if (i + 1 < text.size()) current.append(text.at(++i));
    } else if (c == QLatin1Char(':')) {
      components << current;
      current.clear();
    } else if (c == QLatin1Char('+')) {
      components << current;
      fields << components;
      components.clear();
      current.clear();
    } else if (c == QLatin1Char('\'')) {
      closeSegment();
    } else {
      current.append(c);
    }
  }
  // A last segment without terminator still counts.
  if (!atStart) closeSegment();
  return segments;
}

qint64 parseGkvAmountLenient(const QString& text) {
  QString t = text.trimmed();
  if (t.isEmpty()) return 0;
  const bool negative = t.startsWith(QLatin1Char('-'));
  // The sign is set aside because a euro part of -0 would lose it: -0,05 reads as 0 euros and 5
  // cents, total 5, then -5.
  if (negative) t = t.mid(1);
  const QStringList parts = t.split(QLatin1Char(','));
  bool ok = false;
  qint64 euros = parts.value(0).toLongLong(&ok);
  if (!ok) euros = 0;
  qint64 cents = 0;
  if (parts.size() > 1) {
    // Padding and cutting give two cent digits: 5 becomes 500 and then 50, and 509 is cut to 50.
    cents = (parts[1] + QStringLiteral("00")).left(2).toLongLong(&ok);
    if (!ok) cents = 0;
  }
  const qint64 total = euros * 100 + cents;
  return negative ? -total : total;
}

std::optional<DateTime> parseYmd(const QString& text) {
  if (text.size() != 8) return std::nullopt;
  // toInt would accept signs and surrounding blanks, so the characters are checked first.
  for (const QChar c : text)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
  const QDate date(text.left(4).toInt(), text.mid(4, 2).toInt(), text.mid(6, 2).toInt());
  if (!date.isValid()) return std::nullopt;
  return DateTime::local(date.year(), date.month(), date.day());
}

}  // namespace tolvane
