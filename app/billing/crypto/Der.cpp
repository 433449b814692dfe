/*
 * Builds DER encodings, reads them back, and takes certificates and RSA private keys apart. Each
 * writer function returns a finished element, so nested structures are built from the inside out
 * by passing results on as members. Reading goes the other way: the reader cuts one element after
 * another off its data, and derChildren opens an element's content with a new reader. The two
 * parsers descend this way and pick fields by their position. Writers raise std::invalid_argument
 * for values they cannot encode, readers raise DerFormatError.
 */
#include "billing/crypto/Der.h"

#include <QStringList>

#include <algorithm>

namespace tolvane {

namespace {

QByteArray withoutLeadingZeros(const QByteArray& magnitude) {
  qsizetype start = 0;
  while (start < magnitude.size() && magnitude[start] == '\0') ++start;
  return magnitude.mid(start);
}

// Seven bits per byte, highest group first, with the top bit set on all but the last byte. 840 is
// 6 × 128 + 72 and becomes 86 48. The first group is added before the loop so that 0 still yields
// one byte.
void appendBase128(QByteArray& out, quint64 value) {
  QByteArray groups;
  groups.prepend(char(value & 0x7F));
  value >>= 7;
  while (value) {
    groups.prepend(char(0x80 | (value & 0x7F)));
    value >>= 7;
  }
  out.append(groups);
}

quint64 arcOf(const QString& text) {
  bool ok = false;
  const quint64 v = text.toULongLong(&ok);
  // The check of the first character turns away signs and leading spaces, which the number
  // conversion alone may accept.
  if (!ok || text.isEmpty() || !text.front().isDigit()) throw std::invalid_argument("OID mit ungültigem Bogen: " + text.toStdString());
  return v;
}

void expectTag(const DerElement& e, int tag, const char* message) {
  if (e.tag != tag) throw DerFormatError(QString::fromUtf8(message));
}

}  // namespace

// ---- writer ----

QByteArray derLength(qint64 n) {
  if (n < 0) throw std::invalid_argument("Negative Werte kommen im Profil nicht vor.");
  if (n <= 127) return QByteArray(1, char(n));
  // From 128 on, the first byte holds 80 plus the count of length bytes that follow: 127 is 7F,
  // 128 is 81 80, 300 is 82 01 2C.
  QByteArray bytes;
  for (quint64 v = quint64(n); v; v >>= 8) bytes.prepend(char(v & 0xFF));
  bytes.prepend(char(0x80 + bytes.size()));
  return bytes;
}

QByteArray derEncode(quint8 tag, const QByteArray& content) {
  QByteArray out;
  const QByteArray length = derLength(content.size());
  out.reserve(1 + length.size() + content.size());
  out.append(char(tag));
  out.append(length);
  out.append(content);
  return out;
}

QByteArray derSequence(const QList<QByteArray>& members) {
  QByteArray content;
  for (const QByteArray& m : members) content.append(m);
  return derEncode(0x30, content);
}

QByteArray derSet(const QList<QByteArray>& members) {
  QList<QByteArray> sorted = members;
  // QByteArray compares as unsigned bytes, a prefix before the longer text.
  std::sort(sorted.begin(), sorted.end(), [](const QByteArray& a, const QByteArray& b) {
    // DER wants the members of a set ordered by their encoded bytes, so the caller's order does
    // not matter here, unlike in derSequence. The cast is needed because char may be signed, which
    // would sort 80 before 7F.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return quint8(x) < quint8(y); });
  });
  QByteArray content;
  for (const QByteArray& m : sorted) content.append(m);
  return derEncode(0x31, content);
}

QByteArray derOctetString(const QByteArray& bytes) { return derEncode(0x04, bytes); }

QByteArray derInteger(const QByteArray& magnitude) {
  QByteArray content = withoutLeadingZeros(magnitude);
  if (content.isEmpty()) return derEncode(0x02, QByteArray(1, '\0'));
  // A set top bit would make the number negative, so a zero byte goes in front: 128 is written as
  // 02 02 00 80, 127 as 02 01 7F. Zero has no magnitude bytes left and needs the single zero byte
  // written above.
  if (quint8(content[0]) >= 0x80) content.prepend('\0');
  return derEncode(0x02, content);
}

QByteArray derInteger(qint64 value) {
  if (value < 0) throw std::invalid_argument("Negative Werte kommen im Profil nicht vor.");
  QByteArray magnitude;
  for (quint64 v = quint64(value); v; v >>= 8) magnitude.prepend(char(v & 0xFF));
  return derInteger(magnitude);
}

QByteArray derOid(const QString& dotted) {
  const QStringList parts = dotted.split(QLatin1Char('.'));
  if (parts.size() < 2) throw std::invalid_argument("OID mit weniger als zwei Bögen: " + dotted.toStdString());
  const quint64 first = arcOf(parts[0]);
  const quint64 second = arcOf(parts[1]);
  if (first > 2 || (first < 2 && second >= 40)) throw std::invalid_argument("OID außerhalb von X.690: " + dotted.toStdString());
  // The first two arcs share one subidentifier, which is base 128 like every
  // other one: under arc 2 the second arc may be 40 or more.
  QByteArray content;
  // 1.2 gives 42, the one byte 2A; 2.100 gives 180, the two bytes 81 34.
  appendBase128(content, first * 40 + second);
  for (qsizetype i = 2; i < parts.size(); ++i) appendBase128(content, arcOf(parts[i]));
  return derEncode(0x06, content);
}

// The size is given explicitly because the second byte is zero and would otherwise end the text.
QByteArray derNull() { return QByteArray("\x05\x00", 2); }

// ---- reader ----

DerReader::DerReader(QByteArray data) : data_(std::move(data)) {}

DerElement DerReader::next() {
  const qsizetype size = data_.size();
  if (pos_ >= size) throw DerFormatError(QStringLiteral("Unerwartetes Ende der DER-Daten"));
  const quint8 tag = quint8(data_[pos_]);
  // Low five bits that are all set announce that the tag continues in further bytes.
  if ((tag & 0x1F) == 0x1F) throw DerFormatError(QStringLiteral("Mehrbyte-Tags kommen im Profil nicht vor"));
  if (pos_ + 1 >= size) throw DerFormatError(QStringLiteral("Unerwartetes Ende der DER-Daten"));
  const quint8 first = quint8(data_[pos_ + 1]);
  qsizetype header = 2;
  quint64 length = first;
  if (first & 0x80) {
    const int count = first & 0x7F;
    if (count == 0) throw DerFormatError(QStringLiteral("Unbestimmte Länge ist kein DER"));
    // More length bytes than the data could ever need cannot be honest.
    if (count > 8 || pos_ + 2 + count > size) throw DerFormatError(QStringLiteral("DER-Länge überschreitet die Daten"));
    length = 0;
    for (int i = 0; i < count; ++i) {
      // Tested before the shift: a length of at most 2^55 becomes at most about 2^63 and still
      // fits, so no high bits are lost before the comparison with the data.
      if (length > (quint64(1) << 55)) throw DerFormatError(QStringLiteral("DER-Länge überschreitet die Daten"));
      length = (length << 8) | quint8(data_[pos_ + 2 + i]);
    }
    header += count;
  }
  // The header is known to lie within the data here, so the remainder is not negative and the cast
  // is sound. For 04 05 01 the length 5 meets one remaining byte and raises.
  if (length > quint64(size - pos_ - header)) throw DerFormatError(QStringLiteral("DER-Länge überschreitet die Daten"));
  DerElement e;
  e.tag = tag;
  e.headerLength = int(header);
  e.contentLength = qint64(length);
  e.bytes = data_.mid(pos_, header + qsizetype(length));
  // The position moves only once the element is complete; after an error the reader still stands
  // at the same element.
  pos_ += header + qsizetype(length);
  return e;
}

QList<DerElement> DerReader::readAll() {
  QList<DerElement> out;
  while (!atEnd()) out.append(next());
  return out;
}

QList<DerElement> derChildren(const DerElement& element) { return DerReader(element.content()).readAll(); }

QByteArray derReadInteger(const DerElement& element) {
  expectTag(element, 0x02, "INTEGER erwartet");
  // The sign byte that derInteger may add is dropped again, so 00 80 reads as 80. Zero comes back
  // as an empty array.
  return withoutLeadingZeros(element.content());
}

QString derReadOid(const DerElement& element) {
  expectTag(element, 0x06, "OID erwartet");
  const QByteArray c = element.content();
  QStringList arcs;
  quint64 value = 0;
  bool firstDone = false;
  qsizetype groupBytes = 0;
  for (const char ch : c) {
    const quint8 b = quint8(ch);
    // Nine groups of seven bits are 63 bits, so the shift below cannot overflow.
    if (++groupBytes > 9) throw DerFormatError(QStringLiteral("OID-Bogen zu groß"));
    value = (value << 7) | (b & 0x7F);
    if (b & 0x80) continue;
    if (!firstDone) {
      // 40 × first + second, where only arc 2 has seconds of 40 or more.
      const quint64 first = value < 40 ? 0 : value < 80 ? 1 : 2;
      arcs << QString::number(first) << QString::number(value - first * 40);
      firstDone = true;
    } else {
      arcs << QString::number(value);
    }
    value = 0;
    groupBytes = 0;
  }
  // Raised when the last byte still announced another one, or when the content was empty.
  if (groupBytes != 0 || !firstDone) throw DerFormatError(QStringLiteral("OID unvollständig"));
  return arcs.join(QLatin1Char('.'));
}

QByteArray derReadBitString(const DerElement& element) {
  expectTag(element, 0x03, "BIT STRING erwartet");
  // The first content byte of a bit string counts the unused bits at its end and is not part of
  // the data.
  return element.content().mid(1);
}

DateTime derReadUtcTime(const DerElement& element) {
  expectTag(element, 0x17, "UTCTime erwartet");
  const QString text = QString::fromLatin1(element.content());
  if (text.size() < 10) throw DerFormatError(QStringLiteral("UTCTime zu kurz"));
  auto field = [&](int at) {
    bool ok = false;
    const int v = text.mid(at, 2).toInt(&ok);
    if (!ok || !text[at].isDigit() || !text[at + 1].isDigit()) throw DerFormatError(QStringLiteral("UTCTime unlesbar"));
    return v;
  };
  const int yy = field(0);
  // Two-digit years turn at 50: 49 is 2049, 50 is 1950.
  const int year = yy > 49 ? 1900 + yy : 2000 + yy;
  // Seconds may be missing: in "2501311200Z" the eleventh character is already the Z, and the
  // second is taken as 0.
  const int second = text.size() >= 12 && text[10] != QLatin1Char('Z') ? field(10) : 0;
  return DateTime::utc(year, field(2), field(4), field(6), field(8), second);
}

// ---- certificates and keys ----

ParsedCertificate parseCertificate(const QByteArray& der) {
  DerReader outer(der);
  const DerElement certificate = outer.next();
  const QList<DerElement> parts = derChildren(certificate);
  if (parts.isEmpty()) throw DerFormatError(QStringLiteral("Zertifikat ohne Inhalt"));
  const QList<DerElement> tbs = derChildren(parts[0]);
  // The version stands in front as context tag 0 and may be left out. All later positions are
  // counted from the serial number, so they shift by one with it; six members must follow from
  // there.
  qsizetype at = !tbs.isEmpty() && tbs[0].isContextTag(0) ? 1 : 0;
  if (tbs.size() < at + 6) throw DerFormatError(QStringLiteral("Zertifikat unvollständig"));
  ParsedCertificate c;
  c.der = der;
  c.serial = derReadInteger(tbs[at]);
  // The issuer is kept as its complete encoding, header included, and so can be embedded or
  // compared byte for byte.
  c.issuer = tbs[at + 2].bytes;
  const QList<DerElement> validity = derChildren(tbs[at + 3]);
  if (validity.size() < 2) throw DerFormatError(QStringLiteral("Gültigkeit unvollständig"));
  c.notBefore = derReadUtcTime(validity[0]);
  c.notAfter = derReadUtcTime(validity[1]);
  // A name is a sequence of sets of attribute pairs, hence two loops. Order is kept, and a type
  // that occurs twice gives two entries.
  for (const DerElement& rdn : derChildren(tbs[at + 4])) {
    for (const DerElement& attribute : derChildren(rdn)) {
      const QList<DerElement> pair = derChildren(attribute);
      if (pair.size() < 2) throw DerFormatError(QStringLiteral("Attribut unvollständig"));
      c.subject.append({derReadOid(pair[0]), QString::fromLatin1(pair[1].content())});
    }
  }
  const QList<DerElement> keyInfo = derChildren(tbs[at + 5]);
  if (keyInfo.size() < 2) throw DerFormatError(QStringLiteral("Schlüsselangabe unvollständig"));
  // The bit string wraps another DER element, the sequence of modulus and public exponent, which
  // needs a reader of its own.
  DerReader keyReader(derReadBitString(keyInfo[1]));
  const QList<DerElement> rsa = derChildren(keyReader.next());
  if (rsa.size() < 2) throw DerFormatError(QStringLiteral("RSA-Schlüssel unvollständig"));
  c.modulus = derReadInteger(rsa[0]);
  c.publicExponent = derReadInteger(rsa[1]);
  return c;
}

RsaPrivateKey parsePkcs8RsaPrivateKey(const QByteArray& der) {
  DerReader outer(der);
  const QList<DerElement> info = derChildren(outer.next());
  // The members are version, algorithm and an octet string whose content is again DER, the RSA key
  // itself.
  if (info.size() < 3 || info[2].tag != 0x04) throw DerFormatError(QStringLiteral("PKCS #8 ohne Schlüssel"));
  DerReader inner(info[2].content());
  const QList<DerElement> fields = derChildren(inner.next());
  // The first field is the key's version and is skipped; whatever follows the second prime is not
  // read, only kept within the full encoding in pkcs8.
  if (fields.size() < 6) throw DerFormatError(QStringLiteral("RSA-Schlüssel unvollständig"));
  RsaPrivateKey k;
  k.pkcs8 = der;
  k.modulus = derReadInteger(fields[1]);
  k.publicExponent = derReadInteger(fields[2]);
  k.privateExponent = derReadInteger(fields[3]);
  k.prime1 = derReadInteger(fields[4]);
  k.prime2 = derReadInteger(fields[5]);
  return k;
}

}  // namespace tolvane
