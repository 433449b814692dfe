/*
 * Encrypts and authenticates small values with AES-256-GCM through OpenSSL. Sealing puts the nonce
 * in front of the cipher text and the tag behind it, and opening cuts the value apart at the same
 * fixed sizes. Sealing throws on failure, while opening answers nothing, so callers can treat a
 * value that does not open as an ordinary case.
 */
#include "auth/Sealing.h"

#include "auth/Auth.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace tolvane::backend {

namespace {

// Frees the OpenSSL context on every exit, including the throws. Copying is deleted because two
// owners would free it twice.
struct CipherCtx {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  ~CipherCtx() { EVP_CIPHER_CTX_free(ctx); }
  CipherCtx() = default;
  CipherCtx(const CipherCtx&) = delete;
  CipherCtx& operator=(const CipherCtx&) = delete;
};

constexpr int kNonceBytes = 12;
constexpr int kTagBytes = 16;

const unsigned char* bytesOf(const QByteArray& b) { return reinterpret_cast<const unsigned char*>(b.constData()); }

}  // namespace

QByteArray sealWithKey(const QByteArray& key, const QByteArray& aad, const QByteArray& plain) {
  if (key.size() != 32) throw std::runtime_error("sealing needs a 32-byte key");
  const QByteArray nonce = secureRandomBytes(kNonceBytes);
  CipherCtx c;
  QByteArray out(plain.size() + 16, Qt::Uninitialized);
  int len = 0, total = 0;
  // The order matters: the cipher is chosen first, then the nonce length, and only then are key
  // and nonce set. The update without an output buffer feeds in the associated data, which is
  // authenticated but not stored.
  if (!c.ctx || EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) != 1 ||
      EVP_EncryptInit_ex(c.ctx, nullptr, nullptr, bytesOf(key), bytesOf(nonce)) != 1 ||
      EVP_EncryptUpdate(c.ctx, nullptr, &len, bytesOf(aad), int(aad.size())) != 1 ||
      EVP_EncryptUpdate(c.ctx, reinterpret_cast<unsigned char*>(out.data()), &len, bytesOf(plain),
                        int(plain.size())) != 1)
    throw std::runtime_error("sealing failed");
  total = len;
  if (EVP_EncryptFinal_ex(c.ctx, reinterpret_cast<unsigned char*>(out.data()) + total, &len) != 1)
    throw std::runtime_error("sealing failed");
  total += len;
  out.truncate(total);
  QByteArray tag(kTagBytes, Qt::Uninitialized);
  if (EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, kTagBytes, tag.data()) != 1)
    throw std::runtime_error("sealing failed");
  // A 4-byte secret becomes 12 + 4 + 16 = 32 bytes.
  return nonce + out + tag;
}

std::optional<QByteArray> openWithKey(const QByteArray& key, const QByteArray& aad, const QByteArray& sealed) {
  // 28 bytes is the smallest valid value, an empty secret; the check also keeps the length of the
  // body below from going negative.
  if (key.size() != 32 || sealed.size() < kNonceBytes + kTagBytes) return std::nullopt;
  const QByteArray nonce = sealed.left(kNonceBytes);
  const QByteArray body = sealed.mid(kNonceBytes, sealed.size() - kNonceBytes - kTagBytes);
  QByteArray tag = sealed.right(kTagBytes);
  CipherCtx c;
  QByteArray out(body.size() + 16, Qt::Uninitialized);
  int len = 0, total = 0;
  if (!c.ctx || EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) != 1 ||
      EVP_DecryptInit_ex(c.ctx, nullptr, nullptr, bytesOf(key), bytesOf(nonce)) != 1 ||
      EVP_DecryptUpdate(c.ctx, nullptr, &len, bytesOf(aad), int(aad.size())) != 1 ||
      EVP_DecryptUpdate(c.ctx, reinterpret_cast<unsigned char*>(out.data()), &len, bytesOf(body),
                        int(body.size())) != 1)
    return std::nullopt;
  total = len;
  // The tag must be set before the final step, which compares it. Until that succeeds the
  // decrypted bytes are unproven, so `out` is not returned earlier.
  if (EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, kTagBytes, tag.data()) != 1 ||
      EVP_DecryptFinal_ex(c.ctx, reinterpret_cast<unsigned char*>(out.data()) + total, &len) != 1)
    return std::nullopt;
  total += len;
  out.truncate(total);
  return out;
}

}  // namespace tolvane::backend
