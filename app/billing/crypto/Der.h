#pragma once
// The narrow ASN.1 DER writer and reader of the billing envelopes: just the
// element kinds the signed and enveloped structures, X.509 certificates and
// PKCS #8 keys need. Integers are unsigned big-endian byte strings; anything
// outside the profile (multi-byte tags, indefinite lengths, GeneralizedTime)
// is refused with a format error.

#include "core/DateTime.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <stdexcept>

namespace tolvane {

// A reader error: the data is not DER of the profile.
class DerFormatError : public FormatError {
 public:
  explicit DerFormatError(const QString& message) : FormatError(message.toStdString()) {}
};

// ---- writer ----
QByteArray derLength(qint64 n);
QByteArray derEncode(quint8 tag, const QByteArray& content);
QByteArray derSequence(const QList<QByteArray>& members);
// Members sorted as unsigned byte strings (the shorter of a prefix pair first).
QByteArray derSet(const QList<QByteArray>& members);
QByteArray derOctetString(const QByteArray& bytes);
// An unsigned big-endian magnitude (leading zero bytes allowed).
QByteArray derInteger(const QByteArray& magnitude);
// Fails with std::invalid_argument for a negative value.
QByteArray derInteger(qint64 value);
QByteArray derOid(const QString& dotted);
QByteArray derNull();

// ---- reader ----
struct DerElement {
  QByteArray bytes;  // tag to end of content
  int tag = 0;
  int headerLength = 0;
  qint64 contentLength = 0;

  QByteArray content() const { return bytes.mid(headerLength); }
  bool isContextTag(int number) const { return (tag & 0xC0) == 0x80 && (tag & 0x1F) == number; }
};

class DerReader {
 public:
  explicit DerReader(QByteArray data);
  bool atEnd() const { return pos_ >= data_.size(); }
  DerElement next();
  QList<DerElement> readAll();

 private:
  QByteArray data_;
  qsizetype pos_ = 0;
};

// The elements inside a constructed element.
QList<DerElement> derChildren(const DerElement& element);

// Typed readings; each fails when the tag differs.
QByteArray derReadInteger(const DerElement& element);  // magnitude, no leading zeros ("" for 0)
QString derReadOid(const DerElement& element);
QByteArray derReadBitString(const DerElement& element);
DateTime derReadUtcTime(const DerElement& element);

// ---- the certificate and key forms ----
struct ParsedCertificate {
  QByteArray der;
  QByteArray issuer;  // the issuer Name element as encoded
  QByteArray serial;  // unsigned magnitude
  QList<QPair<QString, QString>> subject;  // (attribute OID, value)
  DateTime notBefore;
  DateTime notAfter;
  QByteArray modulus;
  QByteArray publicExponent;

  bool operator==(const ParsedCertificate& other) const { return der == other.der; }
};

ParsedCertificate parseCertificate(const QByteArray& der);

struct RsaPrivateKey {
  QByteArray pkcs8;  // the DER the fields were read from (handed to the crypto library)
  QByteArray modulus;
  QByteArray publicExponent;
  QByteArray privateExponent;
  QByteArray prime1;
  QByteArray prime2;
};

RsaPrivateKey parsePkcs8RsaPrivateKey(const QByteArray& der);

namespace oids {
inline constexpr const char* data = "1.2.840.113549.1.7.1";
inline constexpr const char* signedData = "1.2.840.113549.1.7.2";
inline constexpr const char* envelopedData = "1.2.840.113549.1.7.3";
inline constexpr const char* rsaesOaep = "1.2.840.113549.1.1.7";
inline constexpr const char* mgf1 = "1.2.840.113549.1.1.8";
inline constexpr const char* rsassaPss = "1.2.840.113549.1.1.10";
inline constexpr const char* sha256 = "2.16.840.1.101.3.4.2.1";
inline constexpr const char* aes256Cbc = "2.16.840.1.101.3.4.1.42";
inline constexpr const char* organizationalUnit = "2.5.4.11";
}  // namespace oids

}  // namespace tolvane
