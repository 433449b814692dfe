#pragma once
// Encryption of stored files that carry patient data (signatures, patient
// photos and documents, prescription scans, invoice PDFs). An encrypted file
// is an envelope: "VLE1", a 12-byte random nonce, then the AES-256-GCM
// cipher text followed by its 16-byte tag. Files without the envelope
// (older files, videos, logos) pass unchanged.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace tolvane {

class FileCipher {
 public:
  // The process-wide instance; throws std::logic_error until a key is installed.
  static FileCipher& instance();
  // Keys the process-wide instance with the app key (start-up and tests).
  static void install(const QString& appKeyHex);

  // The app key as 64 hexadecimal digits; throws FormatError on odd length
  // or a character that is not a hexadecimal digit.
  explicit FileCipher(const QString& appKeyHex);

  static constexpr int kNonceLength = 12;
  static constexpr int kTagLength = 16;
  static constexpr int kEnvelopeOverhead = 4 + kNonceLength + kTagLength;  // 32
  static const QStringList& videoExtensions();

  static bool isEnveloped(const QByteArray& bytes);
  // Which uploads are stored encrypted, by bucket and object path.
  static bool shouldEncrypt(const QString& bucket, const QString& path);

  QByteArray encryptForUpload(const QString& bucket, const QString& path, const QByteArray& bytes) const;
  // An envelope of the bytes; an envelope is returned unchanged.
  QByteArray encrypt(const QByteArray& plain) const;
  // The plain bytes of an envelope, or the input unchanged when it is none.
  // Throws FormatError("encrypted file: …") when an envelope does not open.
  QByteArray decryptIfEncrypted(const QByteArray& bytes) const;
  QByteArray decrypt(const QByteArray& bytes) const;

  // Twelve bytes from the secure random source.
  static QByteArray randomNonce();

 private:
  QByteArray fileKey_;
};

// True for at least 12 bytes beginning with a JPEG, PNG, GIF, BMP or WebP signature.
bool isPlainImage(const QByteArray& bytes);

}  // namespace tolvane
