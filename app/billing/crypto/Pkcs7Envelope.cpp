/*
 * Wraps content in two PKCS #7 layers: buildSignedData signs it and embeds the signer's
 * certificate, buildEnvelopedData encrypts its input with a fresh AES key that is itself encrypted
 * to the recipient's RSA key. The helpers at the top compute with OpenSSL, and the functions below
 * write the DER around the results. The identifier functions state the parameters the helpers
 * compute with, so a hash, mask function or salt length has to be changed in both places.
 */
#include "billing/crypto/Pkcs7Envelope.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <memory>

namespace tolvane {

namespace {

[[noreturn]] void failCrypto(const char* step) {
  const unsigned long code = ERR_get_error();
  char text[256] = {0};
  if (code) ERR_error_string_n(code, text, sizeof text);
  ERR_clear_error();
  throw CryptoLibraryError(std::string(step) + (code ? std::string(": ") + text : std::string()));
}

struct PkeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct PkeyCtxFree {
  void operator()(EVP_PKEY_CTX* p) const { EVP_PKEY_CTX_free(p); }
};
struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* p) const { EVP_CIPHER_CTX_free(p); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

// A byte buffer that is wiped when it goes (content keys).
struct SecretBytes {
  QByteArray bytes;
  ~SecretBytes() {
    // data() detaches a shared buffer, so bytes must not be copied elsewhere, or only the new copy
    // is wiped.
    if (!bytes.isEmpty()) OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
  }
};

Pkey privateKeyOf(const RsaPrivateKey& key) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(key.pkcs8.constData());
  Pkey pkey(d2i_AutoPrivateKey(nullptr, &p, long(key.pkcs8.size())));
  if (!pkey) failCrypto("Privater Schlüssel unlesbar");
  // The caller sets an RSA padding next, so another key type is refused here with a clear message.
  if (EVP_PKEY_get_base_id(pkey.get()) != EVP_PKEY_RSA) throw CryptoLibraryError("Privater Schlüssel ist kein RSA-Schlüssel");
  return pkey;
}

Pkey publicKeyOf(const ParsedCertificate& certificate) {
  // PKCS #1 RSAPublicKey from the certificate's modulus and exponent.
  const QByteArray der = derSequence({derInteger(certificate.modulus), derInteger(certificate.publicExponent)});
  const unsigned char* p = reinterpret_cast<const unsigned char*>(der.constData());
  // With EVP_PKEY_RSA this call expects the bare PKCS #1 pair, not a SubjectPublicKeyInfo.
  Pkey pkey(d2i_PublicKey(EVP_PKEY_RSA, nullptr, &p, long(der.size())));
  if (!pkey) failCrypto("Öffentlicher Schlüssel unlesbar");
  return pkey;
}

QByteArray sha256Of(const QByteArray& content) {
  QByteArray digest(32, '\0');
  unsigned int length = 0;
  if (EVP_Digest(content.constData(), size_t(content.size()), reinterpret_cast<unsigned char*>(digest.data()), &length,
                 EVP_sha256(), nullptr) != 1)
    failCrypto("SHA-256");
  return digest;
}

// Hashes the content, then signs the hash. SHA-256, MGF1 with SHA-256 and the 32-byte salt are the
// values rsassaPssIdentifier announces; with others a verifier going by that identifier would
// reject the signature.
QByteArray pssSignature(const QByteArray& content, const RsaPrivateKey& key) {
  const Pkey pkey = privateKeyOf(key);
  const PkeyCtx ctx(EVP_PKEY_CTX_new(pkey.get(), nullptr));
  if (!ctx || EVP_PKEY_sign_init(ctx.get()) != 1 || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PSS_PADDING) != 1 ||
      EVP_PKEY_CTX_set_signature_md(ctx.get(), EVP_sha256()) != 1 ||
      EVP_PKEY_CTX_set_rsa_mgf1_md(ctx.get(), EVP_sha256()) != 1 || EVP_PKEY_CTX_set_rsa_pss_saltlen(ctx.get(), 32) != 1)
    failCrypto("RSASSA-PSS vorbereiten");
  const QByteArray digest = sha256Of(content);
  size_t length = 0;
  const auto* in = reinterpret_cast<const unsigned char*>(digest.constData());
  if (EVP_PKEY_sign(ctx.get(), nullptr, &length, in, size_t(digest.size())) != 1) failCrypto("RSASSA-PSS");
  QByteArray signature(qsizetype(length), '\0');
  if (EVP_PKEY_sign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &length, in, size_t(digest.size())) != 1)
    failCrypto("RSASSA-PSS");
  signature.truncate(qsizetype(length));
  return signature;
}

// Meant for short input: OAEP with SHA-256 takes at most the modulus size minus 66 bytes, so 446
// for a 4096-bit key, and longer input fails. The 32-byte content key fits.
QByteArray oaepEncrypt(const QByteArray& plain, const ParsedCertificate& recipient) {
  const Pkey pkey = publicKeyOf(recipient);
  const PkeyCtx ctx(EVP_PKEY_CTX_new(pkey.get(), nullptr));
  if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_OAEP_PADDING) != 1 ||
      EVP_PKEY_CTX_set_rsa_oaep_md(ctx.get(), EVP_sha256()) != 1 ||
      EVP_PKEY_CTX_set_rsa_mgf1_md(ctx.get(), EVP_sha256()) != 1)
    failCrypto("RSAES-OAEP vorbereiten");
  size_t length = 0;
  const auto* in = reinterpret_cast<const unsigned char*>(plain.constData());
  if (EVP_PKEY_encrypt(ctx.get(), nullptr, &length, in, size_t(plain.size())) != 1) failCrypto("RSAES-OAEP");
  QByteArray out(qsizetype(length), '\0');
  if (EVP_PKEY_encrypt(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &length, in, size_t(plain.size())) != 1)
    failCrypto("RSAES-OAEP");
  out.truncate(qsizetype(length));
  return out;
}

// The key must be 32 and the IV 16 bytes long, since OpenSSL reads that many without being told a
// length.
QByteArray aes256Cbc(const QByteArray& content, const QByteArray& key, const QByteArray& iv) {
  const CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                                 reinterpret_cast<const unsigned char*>(iv.constData())) != 1)
    failCrypto("AES-256-CBC vorbereiten");
  // The padding adds 1 to 16 bytes, so 16 spare bytes are enough: 100 bytes become 112, 32 become
  // 48 and empty content becomes 16.
  QByteArray out(content.size() + 16, '\0');
  int written = 0;
  int last = 0;
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  if (EVP_EncryptUpdate(ctx.get(), o, &written, reinterpret_cast<const unsigned char*>(content.constData()),
                        int(content.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), o + written, &last) != 1)
    failCrypto("AES-256-CBC");
  out.truncate(written + last);
  return out;
}

// 0xA0 is an explicit tag: it goes around the complete content element, which keeps its own tag.
QByteArray contentInfo(const char* type, const QByteArray& content) {
  return derSequence({derOid(QString::fromLatin1(type)), derEncode(0xA0, content)});
}

}  // namespace

QByteArray randomBytes(int n) {
  QByteArray out(n, '\0');
  // A failing generator throws, so the zero bytes the buffer starts with never end up as a key or
  // IV.
  if (n > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), n) != 1) failCrypto("Zufallszahlen");
  return out;
}

QByteArray sha256Identifier() { return derSequence({derOid(QString::fromLatin1(oids::sha256)), derNull()}); }

QByteArray mgf1Sha256Identifier() { return derSequence({derOid(QString::fromLatin1(oids::mgf1)), sha256Identifier()}); }

// The label field is left out, which stands for the empty label that oaepEncrypt uses.
QByteArray rsaesOaepIdentifier() {
  return derSequence({derOid(QString::fromLatin1(oids::rsaesOaep)),
                      derSequence({derEncode(0xA0, sha256Identifier()), derEncode(0xA1, mgf1Sha256Identifier())})});
}

// The salt length has to be written out, because a missing field means 20 bytes; the trailer field
// is left out, as its default applies.
QByteArray rsassaPssIdentifier() {
  return derSequence({derOid(QString::fromLatin1(oids::rsassaPss)),
                      derSequence({derEncode(0xA0, sha256Identifier()), derEncode(0xA1, mgf1Sha256Identifier()),
                                   derEncode(0xA2, derInteger(qint64(32)))})});
}

// The IV is no secret and travels as the cipher's parameter; the recipient needs it to decrypt the
// first block.
QByteArray aes256CbcIdentifier(const QByteArray& iv) {
  return derSequence({derOid(QString::fromLatin1(oids::aes256Cbc)), derOctetString(iv)});
}

// Both layers name a certificate by this pair. The issuer is put in as the DER element it already
// is, while the serial is encoded anew.
QByteArray issuerAndSerialNumber(const ParsedCertificate& certificate) {
  return derSequence({certificate.issuer, derInteger(certificate.serial)});
}

// No signed attributes are written, so the signature covers the content bytes themselves. Whether
// key belongs to signer is not checked here; the caller must pass a matching pair.
QByteArray buildSignedData(const QByteArray& content, const ParsedCertificate& signer, const RsaPrivateKey& key) {
  // The PSS salt is drawn by the crypto library from its own DRBG.
  const QByteArray signature = pssSignature(content, key);
  const QByteArray signerInfo = derSequence({derInteger(qint64(1)), issuerAndSerialNumber(signer), sha256Identifier(),
                                             rsassaPssIdentifier(), derOctetString(signature)});
  // The content travels inside the structure, and the 0xA0 field after it carries the signer's
  // certificate, so the recipient has it at hand for verifying.
  const QByteArray signedData =
      derSequence({derInteger(qint64(1)), derSet({sha256Identifier()}),
                   derSequence({derOid(QString::fromLatin1(oids::data)), derEncode(0xA0, derOctetString(content))}),
                   derEncode(0xA0, signer.der), derSet({signerInfo})});
  return contentInfo(oids::signedData, signedData);
}

QByteArray buildEnvelopedData(const QByteArray& content, const ParsedCertificate& recipient) {
  // Held in SecretBytes so that the key is wiped also when one of the following steps throws.
  SecretBytes key{randomBytes(32)};
  const QByteArray iv = randomBytes(16);
  const QByteArray encrypted = aes256Cbc(content, key.bytes, iv);
  const QByteArray wrappedKey = oaepEncrypt(key.bytes, recipient);
  const QByteArray recipientInfo = derSequence(
      {derInteger(qint64(0)), issuerAndSerialNumber(recipient), rsaesOaepIdentifier(), derOctetString(wrappedKey)});
  // 0x80 takes the place of the OCTET STRING tag (implicit tagging), so the encrypted bytes follow
  // it directly.
  const QByteArray envelopedData =
      derSequence({derInteger(qint64(0)), derSet({recipientInfo}),
                   derSequence({derOid(QString::fromLatin1(oids::data)), aes256CbcIdentifier(iv), derEncode(0x80, encrypted)})});
  return contentInfo(oids::envelopedData, envelopedData);
}

QByteArray signAndEnvelope(const QByteArray& content, const ParsedCertificate& recipient,
                           const ParsedCertificate& signer, const RsaPrivateKey& key) {
  // Signing comes first, so the signature and the signer's certificate are encrypted too, and the
  // recipient has to decrypt before verifying.
  return buildEnvelopedData(buildSignedData(content, signer, key), recipient);
}

}  // namespace tolvane
