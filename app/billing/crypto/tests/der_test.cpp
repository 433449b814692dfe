// The DER writer and reader of the billing envelopes: the profile's byte
// forms, the readings it accepts and refuses, and certificates and keys as
// the openssl tool writes them.

#include "TestPki.h"

#include "billing/crypto/Der.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

// Bytes are spelled as hex digits, two to a byte, so hex("0500") is the two bytes 05 00. toHex()
// answers in lowercase, which is why the expected strings below are lowercase too.
QByteArray hex(const char* h) { return QByteArray::fromHex(h); }

// From 128 up a length needs a leading byte of 0x80 plus the number of length bytes, so 256
// becomes 82 01 00. INTEGER 128 gets a zero byte in front, since 80 alone would read as negative.
// The OID 2.999.3 packs its first two arcs as 2 * 40 + 999 = 1079 = 8 * 128 + 55, hence 88 37,
// then 03.
TEST(DerWriter, WritesTheProfilesByteForms) {
  const struct {
    const char* what;
    QByteArray encoded;
    const char* expected;
  } cases[] = {
      {"length 0", derLength(0), "00"},
      {"length 127", derLength(127), "7f"},
      {"length 128", derLength(128), "8180"},
      {"length 256", derLength(256), "820100"},
      {"INTEGER 0", derInteger(qint64(0)), "020100"},
      {"INTEGER 128", derInteger(qint64(128)), "02020080"},
      {"INTEGER 32", derInteger(qint64(32)), "020120"},
      {"INTEGER of a magnitude with leading zeros", derInteger(hex("0000ff")), "020200ff"},
      {"id-data", derOid(QStringLiteral("1.2.840.113549.1.7.1")), "06092a864886f70d010701"},
      {"an OID under arc 2 with a second arc of 40 or more", derOid(QStringLiteral("2.999.3")), "0603883703"},
      {"NULL", derNull(), "0500"},
      {"a SET puts the shorter of two members first", derSet({hex("0402aabb"), hex("0401aa")}), "31070401aa0402aabb"},
      {"a SET sorts by unsigned bytes", derSet({hex("80"), hex("7f")}), "31027f80"},
      {"a SEQUENCE keeps its order", derSequence({hex("0500"), hex("020100")}), "30050500020100"},
  };
  // The last SET case guards the comparison: as signed chars 80 would be -128 and sort before 7f.
  for (const auto& c : cases) EXPECT_EQ(c.encoded.toHex(), QByteArray(c.expected)) << c.what;
}

TEST(DerWriter, RefusesNegativeIntegers) {
  try {
    derInteger(qint64(-1));
    FAIL() << "a negative integer was written";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Negative Werte kommen im Profil nicht vor.");
  }
}

// The first two arcs share one number, which the reader must split again: 39 is still 0.39, 42 is
// 1.2, and anything from 80 up belongs to arc 2, so 1079 gives 2 and 999.
TEST(DerReader, ReadsOidsBackAlsoUnderArcTwo) {
  for (const char* oid : {"1.2.840.113549.1.7.1", "2.16.840.1.101.3.4.1.42", "2.999.3", "0.39", "2.5.4.11"}) {
    DerReader r(derOid(QString::fromLatin1(oid)));
    EXPECT_EQ(derReadOid(r.next()), QString::fromLatin1(oid));
  }
}

TEST(DerReader, RefusesWhatTheProfileDoesNotHold) {
  const struct {
    const char* what;
    QByteArray bytes;
    const char* message;
  } cases[] = {
      {"nothing", QByteArray(), "Unerwartetes Ende der DER-Daten"},
      {"a multi-byte tag", hex("1f0100"), "Mehrbyte-Tags kommen im Profil nicht vor"},
      {"the indefinite length", hex("30800000"), "Unbestimmte Länge ist kein DER"},
      {"a length past the data", hex("0405aabb"), "DER-Länge überschreitet die Daten"},
      {"length bytes past the data", hex("0484ff"), "DER-Länge überschreitet die Daten"},
      {"more length bytes than a number holds", hex("0489010000000000000000"), "DER-Länge überschreitet die Daten"},
  };
  // The nine length bytes of the last case spell 2^64, which would wrap to zero in a 64-bit number
  // and pass for an empty value. The tag 1f is refused because its five low bits are all set, the
  // mark of a tag that continues.
  for (const auto& c : cases) {
    try {
      DerReader(c.bytes).next();
      ADD_FAILURE() << c.what;
    } catch (const DerFormatError& e) {
      EXPECT_EQ(QString::fromUtf8(e.what()), QString::fromUtf8(c.message)) << c.what;
    }
  }
}

// Two-digit years up to 49 fall in the 2000s and from 50 in the 1900s. Seconds may be absent and
// then count as zero.
TEST(DerReader, ReadsUtcTimesOnlyWithThePivotYear) {
  const struct {
    const char* text;
    DateTime expected;
  } cases[] = {
      {"490101000000Z", DateTime::utc(2049, 1, 1)},
      {"500101000000Z", DateTime::utc(1950, 1, 1)},
      {"2501311230Z", DateTime::utc(2025, 1, 31, 12, 30, 0)},
      {"250131123045Z", DateTime::utc(2025, 1, 31, 12, 30, 45)},
  };
  for (const auto& c : cases) {
    DerReader r(derEncode(0x17, QByteArray(c.text)));
    EXPECT_EQ(derReadUtcTime(r.next()), c.expected) << c.text;
  }
  // The text is a sound GeneralizedTime; it is the tag 0x18 in place of 0x17 that has to be
  // refused.
  DerReader generalized(derEncode(0x18, QByteArray("20500101000000Z")));
  EXPECT_THROW(derReadUtcTime(generalized.next()), DerFormatError);
}

TEST(DerReader, ReadsACertificateAndAKeyAsTheOpensslToolWritesThem) {
  NEED_PKI();
  // The tool writes version-1 certificates without the [0] version field.
  const ParsedCertificate c = parseCertificate(pki.certificateDer(QStringLiteral("office")));
  // Serial 11, as TestPki sets it for this certificate.
  EXPECT_EQ(c.serial.toHex(), QByteArray("0b"));
  const QList<QPair<QString, QString>> subject = {{QStringLiteral("2.5.4.10"), QStringLiteral("Annahmestelle Test")},
                                                  {QStringLiteral("2.5.4.11"), QStringLiteral("IK123456789")},
                                                  {QStringLiteral("2.5.4.3"), QStringLiteral("Annahme")}};
  EXPECT_EQ(c.subject, subject);
  // The qint64 comes first so that the whole product is computed in 64 bits; 365 days in
  // microseconds overflow an int.
  EXPECT_EQ(c.notAfter.microsecondsSinceEpoch() - c.notBefore.microsecondsSinceEpoch(), qint64(365) * 86400 * 1000000);
  EXPECT_EQ(c.publicExponent.toHex(), QByteArray("010001"));
  const testing::ToolResult modulus =
      testing::runOpenssl({"x509", "-in", "office.pem", "-noout", "-modulus"}, pki.dir.path());
  // A 2048-bit modulus has its top bit set, so DER stores it behind a zero byte. The tool prints
  // it without that byte, so the parser has to drop it as well.
  EXPECT_EQ(QByteArray("Modulus=") + c.modulus.toHex().toUpper() + "\n", modulus.out);

  // The root carries its version field and extensions.
  const ParsedCertificate root = parseCertificate(pki.certificateDer(QStringLiteral("ca")));
  EXPECT_EQ(root.issuer, c.issuer);

  const RsaPrivateKey key = parsePkcs8RsaPrivateKey(pki.keyDer(QStringLiteral("office")));
  // Equal moduli show that both parsers strip the sign byte alike and that key and certificate
  // belong together.
  EXPECT_EQ(key.modulus, c.modulus);
  EXPECT_EQ(key.publicExponent, c.publicExponent);
  EXPECT_FALSE(key.prime1.isEmpty());
}

}  // namespace
}  // namespace tolvane
