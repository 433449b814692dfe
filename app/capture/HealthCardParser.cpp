/*
 * Turns the raw bytes of the two card files into insured-person data. For each file the GZIP
 * candidates are tried in turn: inflate, decode to text, build an element tree, and the first one
 * that parses wins. The fields are then looked up in that tree by element name, and a missing or
 * blank element leaves its field unset. Failures come back as empty optionals, with log lines for
 * streams that don't inflate or parse, so one bad file doesn't prevent the use of the other.
 */
#include "capture/HealthCardParser.h"

#include "core/Log.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <zlib.h>

#include <memory>

namespace tolvane::capture {

namespace {

// ISO-8859-15 is Latin-1 but for eight code points (the euro sign and the
// letters of French, Finnish and Estonian it adds).
QChar latin9(uchar byte) {
  // Every other byte equals its Unicode code point, as in Latin-1, so the default case can pass it
  // through.
  switch (byte) {
    case 0xA4:
      return QChar(0x20AC);
    case 0xA6:
      return QChar(0x0160);
    case 0xA8:
      return QChar(0x0161);
    case 0xB4:
      return QChar(0x017D);
    case 0xB8:
      return QChar(0x017E);
    case 0xBC:
      return QChar(0x0152);
    case 0xBD:
      return QChar(0x0153);
    case 0xBE:
      return QChar(0x0178);
    default:
      return QChar(byte);
  }
}

// The element tree of a document: local names, direct text, children.
struct Element {
  QString name;
  QString text;
  // Indices into Tree::elements, not pointers, because that list reallocates while it grows.
  QList<int> children;
};

struct Tree {
  QList<Element> elements;  // 0 is the root
};

std::optional<Tree> parseTree(const QString& text, QString* error) {
  QXmlStreamReader reader(text);
  Tree tree;
  // The stack of elements not yet closed; its last entry is the parent of the next element and the
  // owner of the next text.
  QList<int> open;
  while (!reader.atEnd()) {
    reader.readNext();
    if (reader.isStartElement()) {
      const int index = int(tree.elements.size());
      // A prefix before the first ":" is ignored.
      const QString qualified = reader.qualifiedName().toString();
      // With no colon the whole name is kept; "x:Ort" and "Ort" both end up as "Ort", so lookups
      // don't depend on the prefix a card uses.
      const qsizetype colon = qualified.indexOf(u':');
      tree.elements.append({colon >= 0 ? qualified.mid(colon + 1) : qualified, QString(), {}});
      if (!open.isEmpty()) tree.elements[open.last()].children << index;
      open << index;
    } else if (reader.isEndElement()) {
      if (!open.isEmpty()) open.removeLast();
    } else if (reader.isCharacters() && !open.isEmpty()) {
      // Appended, since the reader may deliver one element's text in several pieces, for instance
      // around a child element.
      tree.elements[open.last()].text += reader.text();
    }
  }
  // The loop also ends on a syntax error or a truncated document; the partial tree is then
  // discarded.
  if (reader.hasError()) {
    *error = reader.errorString();
    return std::nullopt;
  }
  if (tree.elements.isEmpty()) {
    *error = QStringLiteral("kein Element");
    return std::nullopt;
  }
  return tree;
}

// The scope itself when it has the name, else its first descendant of that
// name in document order (elements are numbered in that order).
std::optional<int> findElement(const Tree& tree, int scope, const QString& name) {
  if (tree.elements[scope].name == name) return scope;
  // Children are pushed in reverse so that the first child is popped first, which gives document
  // order without recursion.
  QList<int> stack(tree.elements[scope].children.crbegin(), tree.elements[scope].children.crend());
  while (!stack.isEmpty()) {
    const int i = stack.takeLast();
    if (tree.elements[i].name == name) return i;
    const QList<int>& children = tree.elements[i].children;
    for (auto it = children.crbegin(); it != children.crend(); ++it) stack << *it;
  }
  return std::nullopt;
}

// An absent scope, an absent element and blank text all give none, so callers can pass an optional
// scope without testing it.
std::optional<QString> elementText(const Tree& tree, std::optional<int> scope, const QString& name) {
  if (!scope) return std::nullopt;
  const std::optional<int> found = findElement(tree, *scope, name);
  if (!found) return std::nullopt;
  const QString text = tree.elements[*found].text.trimmed();
  if (text.isEmpty()) return std::nullopt;
  return text;
}

std::optional<Tree> readXmlAt(const QByteArray& file, qsizetype start) {
  // A file that ends within its header has no content to search.
  if (start >= file.size()) return std::nullopt;
  // The two magic bytes can also occur by chance in the header or in compressed data, so a
  // candidate that fails is passed over and the next one is tried.
  for (const qsizetype offset : findGzipOffsets(file, start)) {
    const std::optional<QByteArray> xml = gunzipAt(file, offset);
    if (!xml) continue;
    QString error;
    std::optional<Tree> tree = parseTree(decodeCardXml(*xml), &error);
    if (tree) return tree;
    log(QStringLiteral("eGK: XML an Offset %1 nicht lesbar: %2").arg(offset).arg(error));
  }
  return std::nullopt;
}

}  // namespace

QList<qsizetype> findGzipOffsets(const QByteArray& bytes, qsizetype start) {
  const auto magicAt = [&bytes](qsizetype j) {
    return j >= 0 && j + 1 < bytes.size() && uchar(bytes[j]) == 0x1F && uchar(bytes[j + 1]) == 0x8B;
  };
  QList<qsizetype> out;
  if (magicAt(start)) out << start;
  // Scans from 0, not from start, so a stream is found even if the header is shorter or longer
  // than expected.
  for (qsizetype j = 0; j + 1 < bytes.size(); ++j)
    if (j != start && magicAt(j)) out << j;
  return out;
}

std::optional<QByteArray> gunzipAt(const QByteArray& bytes, qsizetype offset) {
  const auto fail = [offset](const QString& why) -> std::optional<QByteArray> {
    log(QStringLiteral("eGK: GZIP an Offset %1 nicht entpackbar: %2").arg(offset).arg(why));
    return std::nullopt;
  };
  if (offset < 0 || offset >= bytes.size()) return fail(QStringLiteral("kein Inhalt"));
  z_stream stream{};
  // Adding 16 to the window bits makes zlib expect a GZIP header and trailer instead of its own
  // format.
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return fail(QStringLiteral("inflateInit2"));
  // Created only after a successful init, it releases zlib's state on each of the return paths
  // below.
  const std::unique_ptr<z_stream, int (*)(z_stream*)> cleanup(&stream, inflateEnd);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData() + offset));
  // The length runs to the end of the file because the stream's own length is unknown; bytes
  // behind the stream are ignored, since Z_STREAM_END ends the loop.
  stream.avail_in = uInt(bytes.size() - offset);
  QByteArray out;
  char buffer[16384];
  int status = Z_OK;
  while (status == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    status = inflate(&stream, Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END) {
      // zlib leaves msg null for some errors, in which case the numeric status is logged.
      return fail(stream.msg ? QString::fromLatin1(stream.msg) : QStringLiteral("zlib %1").arg(status));
    }
    out.append(buffer, qsizetype(sizeof buffer - stream.avail_out));
    // Checked after each chunk of at most 16384 bytes, so the buffer exceeds the limit by less
    // than one chunk before the stream is refused.
    if (out.size() > kMaxCardXmlBytes) return fail(QStringLiteral("zu groß"));
    // Input used up with output space left means that the stream was cut off. With a full output
    // buffer zlib may still hold data, so the loop goes round again.
    if (status == Z_OK && stream.avail_in == 0 && stream.avail_out != 0) return fail(QStringLiteral("unvollständig"));
  }
  return out;
}

QString decodeCardXml(const QByteArray& xml) {
  static const QRegularExpression declaration(
      QStringLiteral(R"(^\s*<\?xml[^>]*\bencoding\s*=\s*["']([A-Za-z0-9._-]+)["'])"));
  // Latin-1 maps each byte to one character, so the declaration can be searched before the real
  // encoding is known; 200 bytes limit the search to the start of the document.
  const QRegularExpressionMatch match = declaration.match(QString::fromLatin1(xml.left(200)));
  // Upper case makes the comparisons below independent of the spelling; a name they don't list is
  // decoded as UTF-8.
  const QString encoding = match.hasMatch() ? match.captured(1).toUpper() : QStringLiteral("UTF-8");
  QString text;
  if (encoding == u"ISO-8859-15" || encoding == u"LATIN-9" || encoding == u"ISO8859-15") {
    text.reserve(xml.size());
    for (const char c : xml) text += latin9(uchar(c));
  } else if (encoding == u"ISO-8859-1" || encoding == u"LATIN1" || encoding == u"ISO8859-1") {
    text = QString::fromLatin1(xml);
  } else {
    QStringDecoder decode(QStringDecoder::Utf8);  // malformed sequences become U+FFFD
    text = decode(xml);
  }
  // The text is decoded now: a declaration naming another encoding would
  // make the XML reader refuse it.
  if (match.hasMatch()) {
    const qsizetype end = text.indexOf(QStringLiteral("?>"));
    if (end >= 0) text.remove(0, end + 2);
  }
  return text;
}

// Non-digits are dropped first, so "1985-07" is read as 198507 and gives 1 July 1985, while "1985"
// gives 1 January. Digits after the eighth are ignored.
std::optional<QDate> parseCardDate(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  QString digits;
  for (const QChar c : *text)
    if (c >= u'0' && c <= u'9') digits += c;
  if (digits.size() < 4) return std::nullopt;
  const int year = digits.left(4).toInt();
  const int month = digits.size() >= 6 ? digits.mid(4, 2).toInt() : 1;
  const int day = digits.size() >= 8 ? digits.mid(6, 2).toInt() : 1;
  // Month 13 or day 00 gives none; a day up to 31 passes here even when the month is shorter.
  if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
  const QDate first(year, month, 1);
  if (!first.isValid()) return std::nullopt;
  // "19800230" starts from 1 February 1980 and adds 29 days, which gives 1 March in that leap
  // year.
  return first.addDays(day - 1);
}

std::optional<InsuredPersonData> parsePersonalData(const QByteArray& file) {
  const std::optional<Tree> tree = readXmlAt(file, 2);
  if (!tree) return std::nullopt;
  const Tree& t = *tree;
  // The street address takes precedence and the post-box address is the fallback. With neither,
  // address stays empty and the five address fields below stay unset.
  std::optional<int> address = findElement(t, 0, QStringLiteral("StrassenAdresse"));
  if (!address) address = findElement(t, 0, QStringLiteral("PostfachAdresse"));
  InsuredPersonData out;
  out.firstName = elementText(t, 0, QStringLiteral("Vorname"));
  out.lastName = elementText(t, 0, QStringLiteral("Nachname"));
  out.namePrefix = elementText(t, 0, QStringLiteral("Vorsatzwort"));
  out.nameSuffix = elementText(t, 0, QStringLiteral("Namenszusatz"));
  out.sex = elementText(t, 0, QStringLiteral("Geschlecht"));
  out.insuranceNumber = elementText(t, 0, QStringLiteral("Versicherten_ID"));
  out.birthDate = parseCardDate(elementText(t, 0, QStringLiteral("Geburtsdatum")));
  // These lookups search within the chosen address, so when a document has both kinds, their parts
  // don't mix.
  out.street = elementText(t, address, QStringLiteral("Strasse"));
  out.houseNumber = elementText(t, address, QStringLiteral("Hausnummer"));
  out.postalCode = elementText(t, address, QStringLiteral("Postleitzahl"));
  out.city = elementText(t, address, QStringLiteral("Ort"));
  out.countryCode = elementText(t, address, QStringLiteral("Wohnsitzlaendercode"));
  return out;
}

std::optional<InsuredPersonData> parseInsuranceData(const QByteArray& file) {
  const std::optional<Tree> tree = readXmlAt(file, 8);
  if (!tree) return std::nullopt;
  const Tree& t = *tree;
  InsuredPersonData out;
  // Takes the first element of this name in document order, so the result depends on the order
  // within the file.
  out.insurerName = elementText(t, 0, QStringLiteral("Name"));
  out.insurerIk = elementText(t, 0, QStringLiteral("Kostentraegerkennung"));
  out.insuredType = elementText(t, 0, QStringLiteral("Versichertenart"));
  out.coverageStart = parseCardDate(elementText(t, 0, QStringLiteral("Beginn")));
  out.coverageEnd = parseCardDate(elementText(t, 0, QStringLiteral("Ende")));
  return out;
}

std::optional<InsuredPersonData> parseCardFiles(const std::optional<QByteArray>& personal,
                                                const std::optional<QByteArray>& insurance) {
  const std::optional<InsuredPersonData> p = personal ? parsePersonalData(*personal) : std::nullopt;
  const std::optional<InsuredPersonData> i = insurance ? parseInsuranceData(*insurance) : std::nullopt;
  if (p && i) return p->merge(*i);
  if (p) return p;
  // Holds the insurance data alone, or none when both files failed; whether that is enough is left
  // to the caller.
  return i;
}

}  // namespace tolvane::capture
