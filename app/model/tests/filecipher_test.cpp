/*
 * Pins down which uploads FileCipher seals, the byte layout of a sealed envelope, and how damaged
 * input is reported. The round-trip and damage tests build a cipher from one shared hex key, seal
 * bytes and open them again. The process-wide instance is installed before it is used, and is
 * checked against a separately built cipher. The image signature test needs no key.
 */
#include "core/DateTime.h"
#include "model/FileCipher.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

// 64 hex digits, so 32 bytes. Tests swap the first two characters to get a different key or an
// unparsable one.
const QString kFileKey = QStringLiteral("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");

// Bucket and path decide together: under images, patient files are sealed except the two video
// types, whose extension matches in either case. Under documents, "invoices" must be the second
// segment, so "7/invoices/..." is sealed and "invoices/1.pdf" is not. A leading slash changes
// nothing.
TEST(FileCipherTest, WhichUploadsAreEncrypted) {
  struct Case {
    const char* bucket;
    const char* path;
    bool encrypted;
  };
  const std::vector<Case> cases = {
      {"signatures", "7/consent.png", true},
      {"images", "patients/7/clip.MOV", false},
      {"images", "patients/7/clip.mp4", false},
      {"images", "/patients/7/12.pdf", true},
      {"images", "patients/7/noextension", true},
      {"images", "therapists/3/avatar.jpg", false},
      {"documents", "7/invoices/2026/1.pdf", true},
      {"documents", "/7/invoices/1.pdf", true},
      {"documents", "invoices/1.pdf", false},
      {"documents", "7/letters/1.pdf", false},
      {"branding", "patients/logo.png", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.bucket) + ":" + c.path);
    EXPECT_EQ(FileCipher::shouldEncrypt(QString::fromLatin1(c.bucket), QString::fromLatin1(c.path)), c.encrypted);
  }
}

TEST(FileCipherTest, RoundTripWithFreshNonces) {
  const FileCipher cipher(kFileKey);
  const std::vector<QByteArray> plains = {QByteArray(), QByteArray("x"), QByteArray(100000, '\x5a')};
  for (const auto& plain : plains) {
    SCOPED_TRACE(plain.size());
    const QByteArray a = cipher.encrypt(plain);
    const QByteArray b = cipher.encrypt(plain);
    // The overhead is constant: 4 bytes of magic, 12 of nonce and 16 of tag at the end, so 100000
    // bytes become 100032 and empty input still gives 32.
    EXPECT_EQ(a.size(), plain.size() + 32);
    EXPECT_TRUE(a.startsWith("VLE1"));
    EXPECT_NE(a.mid(4, 12), b.mid(4, 12));
    EXPECT_EQ(cipher.decryptIfEncrypted(a), plain);
    EXPECT_EQ(cipher.encrypt(a), a);  // never wrapped twice
  }
  EXPECT_EQ(cipher.encryptForUpload(QStringLiteral("branding"), QStringLiteral("logo.png"), "logo"), "logo");
  EXPECT_EQ(cipher.decryptIfEncrypted(
                cipher.encryptForUpload(QStringLiteral("signatures"), QStringLiteral("1.png"), "sig")),
            "sig");
}

TEST(FileCipherTest, PlainBytesPassAndDamagedEnvelopesRaise) {
  const FileCipher cipher(kFileKey);
  const QByteArray plain("Rechnung Nr. 2024-0001 an Erika Muster");
  const QByteArray sealed = cipher.encrypt(plain);

  // One byte shorter than the envelope of empty input, so the magic alone does not make bytes
  // count as sealed and they come back unchanged instead of raising.
  const QByteArray shortMagic = QByteArray("VLE1") + QByteArray(27, '\0');  // 31 bytes: no envelope
  EXPECT_EQ(cipher.decryptIfEncrypted(shortMagic), shortMagic);
  EXPECT_EQ(cipher.decryptIfEncrypted(plain), plain);

  // Works on a copy, so each case carries a single damaged byte. With 38 plain bytes, the nonce is
  // at 4 to 15, the cipher text at 16 to 53 and the tag at 54 to 69.
  auto flipped = [&](qsizetype at) {
    QByteArray b = sealed;
    b[at] = char(b[at] ^ 0x01);
    return b;
  };
  struct Case {
    const char* name;
    QByteArray bytes;
  };
  const std::vector<Case> cases = {
      {"changed cipher byte", flipped(20)},
      {"changed nonce byte", flipped(5)},
      {"changed tag byte", flipped(sealed.size() - 1)},
      {"truncated", sealed.left(sealed.size() - 3)},
      {"foreign key", FileCipher(QStringLiteral("ff") + kFileKey.mid(2)).encrypt(plain)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      cipher.decryptIfEncrypted(c.bytes);
      // Reached only when decryption returns normally, which would hand damaged bytes on as if
      // they were valid.
      ADD_FAILURE() << "no error raised";
    } catch (const FormatError& e) {
      EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QLatin1String("encrypted file: "))) << e.what();
    }
  }
}

TEST(FileCipherTest, KeyParsingAndProcessInstance) {
  EXPECT_THROW(FileCipher(QStringLiteral("abc")), FormatError);
  EXPECT_THROW(FileCipher(QStringLiteral("zz") + kFileKey.mid(2)), FormatError);

  // Must come before instance(), which takes its key from here.
  FileCipher::install(kFileKey);
  const QByteArray sealed = FileCipher::instance().encrypt("abc");
  EXPECT_EQ(FileCipher(kFileKey).decrypt(sealed), "abc");  // same key, same file key
}

TEST(FileCipherTest, PlainImageSignatures) {
  // The zero padding lifts short signatures over the minimum length; the 10-byte jpeg case has the
  // right signature and is still refused.
  auto padded = [](QByteArray head) { return head + QByteArray(12, '\0'); };
  struct Case {
    const char* name;
    QByteArray bytes;
    bool image;
  };
  const std::vector<Case> cases = {
      {"jpeg", padded("\xFF\xD8\xFF"), true},
      {"png", padded("\x89PNG"), true},
      {"gif", padded("GIF89a"), true},
      {"bmp", padded("BM"), true},
      {"webp", QByteArray("RIFF\x10\0\0\0WEBPVP8 ", 16), true},
      {"riff without webp", QByteArray("RIFF\x10\0\0\0WAVEfmt ", 16), false},
      {"short jpeg", QByteArray("\xFF\xD8\xFF\xE0\0\x10JFIF", 10), false},
      {"pdf", padded("%PDF-1.4"), false},
      {"envelope", padded("VLE1"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isPlainImage(c.bytes), c.image);
  }
}

}  // namespace
}  // namespace tolvane
