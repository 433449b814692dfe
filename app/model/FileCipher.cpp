/*
 * Seals file bytes into an envelope under a key derived from the app key, and opens such envelopes
 * again. Sealing leaves an existing envelope alone and opening leaves other bytes alone, so
 * callers may pass either kind both ways. encryptForUpload first asks shouldEncrypt, which decides
 * from bucket and path without looking at the bytes. The shared instance exists only after install
 * has run; sealing and opening only read the key and use a cipher context of their own per call.
 */
#include "model/FileCipher.h"

#include "core/DateTime.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <memory>
#include <mutex>
#include <stdexcept>

namespace tolvane {

namespace {

// kMagicLength leaves out the terminating NUL, and kEnvelopeOverhead in the header counts the same
// 4 bytes, so the two must change together. Changing kFileKeyLabel gives another derived key,
// under which existing envelopes no longer open.
constexpr char kMagic[] = "VLE1";
constexpr int kMagicLength = 4;
constexpr char kFileKeyLabel[] = "velmor-file-enc-v1";

std::mutex& instanceMutex() {
  static std::mutex m;
  return m;
}

std::unique_ptr<FileCipher>& instanceSlot() {
  static std::unique_ptr<FileCipher> slot;
  return slot;
}

QByteArray parseHexKey(const QString& hex) {
  if (hex.size() % 2 != 0) throw FormatError("odd hex length");
  // QByteArray::fromHex skips characters that are not hex digits, so without this check a mistyped
  // key would quietly become a shorter, different one.
  for (QChar c : hex) {
    const char16_t u = c.unicode();
    const bool digit = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
    if (!digit) throw FormatError("invalid hex digit");
  }
  return QByteArray::fromHex(hex.toLatin1());
}

struct CtxDeleter {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CtxDeleter>;

// Being noreturn, it can stand as a plain statement in decrypt's checks. Failures to open are
// FormatErrors, while failures to seal are runtime_errors.
[[noreturn]] void openFailed(const char* cause) {
  throw FormatError(std::string("encrypted file: ") + cause);
}

}  // namespace

FileCipher& FileCipher::instance() {
  std::lock_guard lock(instanceMutex());
  auto& slot = instanceSlot();
  if (!slot) throw std::logic_error("file cipher: no key installed");
  return *slot;
}

void FileCipher::install(const QString& appKeyHex) {
  // Built before the lock is taken: a key text that does not parse throws here and leaves the
  // installed cipher in place.
  auto cipher = std::make_unique<FileCipher>(appKeyHex);
  std::lock_guard lock(instanceMutex());
  instanceSlot() = std::move(cipher);
}

FileCipher::FileCipher(const QString& appKeyHex) {
  const QByteArray master = parseHexKey(appKeyHex);
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int outLength = 0;
  // The app key is the HMAC key and the label the message; "sizeof - 1" keeps the label's NUL out
  // of it. The 32 bytes that come out are exactly an AES-256 key.
  const unsigned char* ok =
      HMAC(EVP_sha256(), master.constData(), int(master.size()),
           reinterpret_cast<const unsigned char*>(kFileKeyLabel), sizeof(kFileKeyLabel) - 1, out, &outLength);
  if (ok == nullptr || outLength != 32) throw std::runtime_error("file cipher: key derivation failed");
  fileKey_ = QByteArray(reinterpret_cast<const char*>(out), int(outLength));
}

const QStringList& FileCipher::videoExtensions() {
  static const QStringList list = {QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("webm"),
                                   QStringLiteral("avi"), QStringLiteral("m4v"), QStringLiteral("mkv"),
                                   QStringLiteral("3gp")};
  return list;
}

// Looks at length and magic only, without a key. The smallest envelope, that of an empty file, is
// 4 + 12 + 0 + 16 = 32 bytes, so decrypt can subtract the overhead without going below zero.
bool FileCipher::isEnveloped(const QByteArray& bytes) {
  return bytes.size() >= kEnvelopeOverhead && bytes.startsWith(QByteArray::fromRawData(kMagic, kMagicLength));
}

bool FileCipher::shouldEncrypt(const QString& bucket, const QString& rawPath) {
  // One leading slash is dropped so that the prefix test and the segment positions below hold for
  // "/a/b" as for "a/b".
  const QString path = rawPath.startsWith(QLatin1Char('/')) ? rawPath.mid(1) : rawPath;
  if (bucket == QLatin1String("signatures")) return true;
  if (bucket == QLatin1String("images")) {
    if (!path.startsWith(QLatin1String("patients/"))) return false;
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // Lower-cased to match the list, so "patients/7/clip.MP4" stays plain. A path without a dot
    // has the empty extension, which is not listed, and is encrypted.
    const QString extension = dot < 0 ? QString() : path.mid(dot + 1).toLower();
    return !videoExtensions().contains(extension);
  }
  if (bucket == QLatin1String("documents")) {
    const QStringList segments = path.split(QLatin1Char('/'));
    // "/p1/invoices/r.pdf" gives p1, invoices, r.pdf and is encrypted; "invoices/r.pdf" has only
    // two segments and is not.
    return segments.size() >= 3 && segments[1] == QLatin1String("invoices");
  }
  return false;
}

QByteArray FileCipher::encryptForUpload(const QString& bucket, const QString& path, const QByteArray& bytes) const {
  return shouldEncrypt(bucket, path) ? encrypt(bytes) : bytes;
}

QByteArray FileCipher::randomNonce() {
  QByteArray nonce(kNonceLength, Qt::Uninitialized);
  // GCM must not see a nonce twice under one key, so a failed draw throws instead of going on with
  // the uninitialized buffer.
  if (RAND_bytes(reinterpret_cast<unsigned char*>(nonce.data()), kNonceLength) != 1) {
    throw std::runtime_error("file cipher: no random bytes");
  }
  return nonce;
}

QByteArray FileCipher::encrypt(const QByteArray& plain) const {
  // Prevents a second layer, since decrypt removes only one.
  if (isEnveloped(plain)) return plain;
  const QByteArray nonce = randomNonce();
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx) throw std::runtime_error("file cipher: out of memory");

  QByteArray out;
  out.reserve(plain.size() + kEnvelopeOverhead);
  out.append(kMagic, kMagicLength);
  out.append(nonce);
  const qsizetype cipherStart = out.size();
  // Sized once, because dst points into this buffer and a later growth could move it. For 10 plain
  // bytes the result is 42: cipher text at 16 to 25, tag at 26 to 41.
  out.resize(cipherStart + plain.size() + kTagLength);
  auto* dst = reinterpret_cast<unsigned char*>(out.data() + cipherStart);

  int length = 0;
  // The cipher is chosen first, then the nonce length, and only then are key and nonce given, as
  // the length must be known when the nonce is read.
  bool ok = EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceLength, nullptr) == 1 &&
            EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, reinterpret_cast<const unsigned char*>(fileKey_.constData()),
                               reinterpret_cast<const unsigned char*>(nonce.constData())) == 1;
  int written = 0;
  if (ok && !plain.isEmpty()) {
    ok = EVP_EncryptUpdate(ctx.get(), dst, &length, reinterpret_cast<const unsigned char*>(plain.constData()),
                           int(plain.size())) == 1;
    written = length;
  }
  // For GCM this step writes no bytes and sets length to 0, so the sum below stays at the plain
  // size. If an earlier step failed it is skipped and length may be counted twice, which no longer
  // matters because ok is already false.
  ok = ok && EVP_EncryptFinal_ex(ctx.get(), dst + written, &length) == 1;
  written += length;
  // The tag can be fetched only after the final step, and goes right behind the cipher text.
  ok = ok && written == plain.size() &&
       EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagLength, dst + written) == 1;
  if (!ok) throw std::runtime_error("file cipher: encryption failed");
  return out;
}

QByteArray FileCipher::decryptIfEncrypted(const QByteArray& bytes) const { return decrypt(bytes); }

QByteArray FileCipher::decrypt(const QByteArray& bytes) const {
  if (!isEnveloped(bytes)) return bytes;
  const auto* nonce = reinterpret_cast<const unsigned char*>(bytes.constData() + kMagicLength);
  const qsizetype sealedStart = kMagicLength + kNonceLength;
  // A 42-byte envelope leaves 42 - 16 - 16 = 10 bytes of cipher text.
  const int cipherLength = int(bytes.size() - sealedStart - kTagLength);
  const auto* cipher = reinterpret_cast<const unsigned char*>(bytes.constData() + sealedStart);
  const auto* tag = cipher + cipherLength;

  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx) openFailed("out of memory");
  if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceLength, nullptr) != 1 ||
      EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, reinterpret_cast<const unsigned char*>(fileKey_.constData()),
                         nonce) != 1) {
    openFailed("cipher set-up failed");
  }
  QByteArray plain(cipherLength, Qt::Uninitialized);
  auto* dst = reinterpret_cast<unsigned char*>(plain.data());
  int length = 0;
  int written = 0;
  if (cipherLength > 0) {
    if (EVP_DecryptUpdate(ctx.get(), dst, &length, cipher, cipherLength) != 1) openFailed("decryption failed");
    written = length;
  }
  // The expected tag has to be set before the final step, which does the comparison.
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagLength, const_cast<unsigned char*>(tag)) != 1) {
    openFailed("cipher set-up failed");
  }
  // Only a passed tag check releases the plain bytes; a damaged or foreign
  // file never yields partial output.
  if (EVP_DecryptFinal_ex(ctx.get(), dst + written, &length) != 1) openFailed("authentication failed");
  written += length;
  if (written != cipherLength) openFailed("length mismatch");
  return plain;
}

bool isPlainImage(const QByteArray& bytes) {
  // The WebP test reads bytes 8 to 11, hence the minimum of 12.
  if (bytes.size() < 12) return false;
  // Plain char may be signed, in which case 0xFF would compare as -1; the cast avoids that.
  const auto b = [&](int i) { return static_cast<unsigned char>(bytes[i]); };
  if (b(0) == 0xFF && b(1) == 0xD8) return true;
  if (b(0) == 0x89 && bytes[1] == 'P' && bytes[2] == 'N') return true;
  if (bytes.startsWith("GIF")) return true;
  if (bytes.startsWith("BM")) return true;
  // RIFF is a container for other formats too, so the type at byte 8 decides.
  if (bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP") return true;
  return false;
}

}  // namespace tolvane
