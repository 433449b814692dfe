/*
 * Makes the practice's RSA key, seals it under a password, writes the matching certificate request
 * and later checks the certificate that comes back. generatePracticeKeys ties the first half
 * together: public key, request, container and fingerprint all come from one RsaPrivateKey.
 * keyGeneratedRow turns the result into columns, and the stored public key is what
 * checkPracticeCertificate later compares a certificate with. No state is kept between calls;
 * refusals the user can act on are GkvCertificateException, failures of the crypto library
 * CryptoLibraryError.
 */
#include "billing/crypto/GkvPracticeKeys.h"

#include "billing/crypto/GkvKeyList.h"
#include "billing/crypto/Pkcs7Envelope.h"

#include <QRegularExpression>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <sodium.h>

#include <memory>

namespace tolvane {

namespace {

constexpr const char* kRsaEncryption = "1.2.840.113549.1.1.1";
constexpr const char* kSha256WithRsa = "1.2.840.113549.1.1.11";
constexpr const char* kCountry = "2.5.4.6";
constexpr const char* kOrganization = "2.5.4.10";
constexpr const char* kCommonName = "2.5.4.3";

[[noreturn]] void failCrypto(const char* step) {
  // Takes the oldest entry of the thread's error queue as the reason, then empties the queue so
  // that a later failure does not report leftovers of this one. With an empty queue the message is
  // the step alone.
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
struct BnClearFree {
  void operator()(BIGNUM* p) const { BN_clear_free(p); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;

// In place: data() would detach a shared buffer and wipe only the copy.
void wipe(QByteArray& bytes) {
  // A buffer shared with another QByteArray is skipped, because wiping it would zero the other
  // owner's bytes too.
  if (!bytes.isEmpty() && bytes.isDetached()) sodium_memzero(const_cast<char*>(bytes.constData()), size_t(bytes.size()));
}

// Declare it after the arrays it points to: locals are destroyed in reverse order, so the wipe
// runs while the arrays still exist, also when an exception leaves the function.
struct WipedList {
  QList<QByteArray*> parts;
  ~WipedList() {
    for (QByteArray* b : parts) wipe(*b);
  }
};

// Returns the number as big-endian bytes without leading zeros: 65537 gives the three bytes 01 00
// 01.
QByteArray bnParam(const EVP_PKEY* pkey, const char* name) {
  BIGNUM* raw = nullptr;
  // With raw null the library allocates the number and the caller owns it; BnClearFree zeroes it
  // on release, as private parts come through here too.
  if (EVP_PKEY_get_bn_param(pkey, name, &raw) != 1 || !raw) failCrypto("RSA-Schlüssel lesen");
  const std::unique_ptr<BIGNUM, BnClearFree> bn(raw);
  QByteArray out(BN_num_bytes(bn.get()), '\0');
  BN_bn2bin(bn.get(), reinterpret_cast<unsigned char*>(out.data()));
  return out;
}

QByteArray rsaAlgorithm() { return derSequence({derOid(QString::fromLatin1(kRsaEncryption)), derNull()}); }

// The zero byte in front is the BIT STRING's count of unused bits, so 512 signature bytes become
// 513 bytes of content.
QByteArray bitString(const QByteArray& bytes) { return derEncode(0x03, QByteArray(1, '\0') + bytes); }

// One name part: a SET holding one SEQUENCE of OID and text. Tag 0x0C is UTF8String, needed for
// names with umlauts; 0x13 is PrintableString and is used for the country and the IK, which are
// plain ASCII.
QByteArray attribute(const char* oid, quint8 stringTag, const QString& value) {
  const QByteArray text = stringTag == 0x0C ? value.toUtf8() : value.toLatin1();
  return derSet({derSequence({derOid(QString::fromLatin1(oid)), derEncode(stringTag, text)})});
}

GkvCertificateException certificateError(const char* text) { return GkvCertificateException(QString::fromUtf8(text)); }

QString utcText(const DateTime& t) { return t.toUtc().toIso8601String(); }

QString hexOf(const QByteArray& bytes) { return QString::fromLatin1(bytes.toHex()).toUpper(); }

}  // namespace

QString encryptKeyContainer(const QByteArray& pkcs8, const QString& password, GkvKeyContainerCost cost) {
  using namespace gkvkeycontainer;
  // Salt and nonce are drawn anew for each container: GCM must not see the same nonce twice under
  // one key.
  const QByteArray salt = randomBytes(kSaltBytes);
  const QByteArray nonce = randomBytes(gkvpracticekeys::kNonceBytes);
  QByteArray key = deriveArgon2idKey(password, salt, cost.memoryKiB, cost.iterations);
  const WipedList wipeKey{{&key}};
  const std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
  // The first call only picks the cipher, because the nonce length must be set before the nonce
  // itself is passed in the second.
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, int(nonce.size()), nullptr) != 1 ||
      EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                         reinterpret_cast<const unsigned char*>(nonce.constData())) != 1)
    failCrypto("AES-256-GCM vorbereiten");
  QByteArray sealed(pkcs8.size() + 16, '\0');
  int written = 0;
  int last = 0;
  auto* out = reinterpret_cast<unsigned char*>(sealed.data());
  if (EVP_EncryptUpdate(ctx.get(), out, &written, reinterpret_cast<const unsigned char*>(pkcs8.constData()),
                        int(pkcs8.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), out + written, &last) != 1)
    failCrypto("AES-256-GCM");
  // GCM does not pad, so written + last equals the plain size and the spare 16 bytes are cut off;
  // the tag, which exists only after the final call, is then appended. 2000 bytes of PKCS #8 give
  // 2016 sealed bytes.
  sealed.truncate(written + last);
  QByteArray tag(16, '\0');
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, 16, tag.data()) != 1) failCrypto("AES-256-GCM Prüfwert");
  sealed += tag;
  Json o = Json::object();
  o["v"] = 1;
  o["kdf"] = "argon2id";
  o["salt"] = salt.toBase64().toStdString();
  o["m"] = cost.memoryKiB;
  o["t"] = cost.iterations;
  o["iv"] = nonce.toBase64().toStdString();
  o["ct"] = sealed.toBase64().toStdString();
  return QString::fromStdString(o.dump());
}

// Checked ahead of the key generation and again in buildCertificationRequest, so bad input costs
// no waiting and no request is built from it.
void checkRequestSubject(const GkvRequestSubject& s) {
  static const QRegularExpression nineDigits(QStringLiteral("^\\d{9}$"));
  if (!nineDigits.match(s.ik).hasMatch())
    throw GkvCertificateException(QStringLiteral("Das IK der Praxis muss aus neun Ziffern bestehen."));
  if (s.practiceName.trimmed().isEmpty())
    throw GkvCertificateException(QStringLiteral("Der Name der Praxis fehlt."));
  if (s.contactName.trimmed().isEmpty())
    throw GkvCertificateException(QStringLiteral("Bitte den Namen der Ansprechperson angeben."));
}

QByteArray requestSubjectName(const GkvRequestSubject& s) {
  return derSequence({attribute(kCountry, 0x13, QStringLiteral("DE")),
                      attribute(kOrganization, 0x0C, s.practiceName.trimmed()),
                      attribute(oids::organizationalUnit, 0x13, QStringLiteral("IK") + s.ik),
                      attribute(kCommonName, 0x0C, s.contactName.trimmed())});
}

QByteArray rsaSubjectPublicKeyInfo(const QByteArray& modulus, const QByteArray& publicExponent) {
  return derSequence({rsaAlgorithm(), bitString(derSequence({derInteger(modulus), derInteger(publicExponent)}))});
}

// Unpacks what rsaSubjectPublicKeyInfo builds: the outer SEQUENCE holds the algorithm and a BIT
// STRING, and that string holds a second SEQUENCE with modulus and exponent. Elements after the
// first two are ignored; fewer raise DerFormatError.
QPair<QByteArray, QByteArray> rsaPublicKeyOfSpki(const QByteArray& spki) {
  DerReader reader(spki);
  const QList<DerElement> parts = derChildren(reader.next());
  if (parts.size() < 2) throw DerFormatError(QStringLiteral("Schlüsselangabe unvollständig"));
  const QList<DerElement> algorithm = derChildren(parts[0]);
  if (algorithm.isEmpty() || derReadOid(algorithm[0]) != QLatin1String(kRsaEncryption))
    throw DerFormatError(QStringLiteral("Kein RSA-Schlüssel"));
  DerReader keyReader(derReadBitString(parts[1]));
  const QList<DerElement> rsa = derChildren(keyReader.next());
  if (rsa.size() < 2) throw DerFormatError(QStringLiteral("RSA-Schlüssel unvollständig"));
  return {derReadInteger(rsa[0]), derReadInteger(rsa[1])};
}

QString sha256Fingerprint(const QByteArray& bytes) {
  QByteArray digest(32, '\0');
  unsigned int length = 0;
  if (EVP_Digest(bytes.constData(), size_t(bytes.size()), reinterpret_cast<unsigned char*>(digest.data()), &length,
                 EVP_sha256(), nullptr) != 1)
    failCrypto("SHA-256");
  QStringList pairs;
  // Cast to quint8 first, since char may be signed and 0xAB would be formatted as a negative
  // number; the zero padding keeps 0x0A as "0A". 32 bytes give 95 characters with the colons.
  for (char c : digest) pairs << QStringLiteral("%1").arg(quint8(c), 2, 16, QLatin1Char('0')).toUpper();
  return pairs.join(QLatin1Char(':'));
}

RsaPrivateKey generateRsaPrivateKey(int bits) {
  const PkeyCtx ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr));
  if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), bits) != 1)
    failCrypto("RSA-Schlüsselerzeugung vorbereiten");
  EVP_PKEY* raw = nullptr;
  if (EVP_PKEY_keygen(ctx.get(), &raw) != 1 || !raw) failCrypto("RSA-Schlüsselerzeugung");
  const Pkey pkey(raw);
  QByteArray n = bnParam(pkey.get(), OSSL_PKEY_PARAM_RSA_N);
  QByteArray e = bnParam(pkey.get(), OSSL_PKEY_PARAM_RSA_E);
  QByteArray d = bnParam(pkey.get(), OSSL_PKEY_PARAM_RSA_D);
  QByteArray p = bnParam(pkey.get(), OSSL_PKEY_PARAM_RSA_FACTOR1);
  QByteArray q = bnParam(pkey.get(), OSSL_PKEY_PARAM_RSA_FACTOR2);
  QByteArray dp = bnParam(pkey.get(), OSSL_PKEY_PARAM_RSA_EXPONENT1);
  QByteArray dq = bnParam(pkey.get(), OSSL_PKEY_PARAM_RSA_EXPONENT2);
  QByteArray qi = bnParam(pkey.get(), OSSL_PKEY_PARAM_RSA_COEFFICIENT1);
  // n and e are the public half and need no wiping.
  const WipedList wipeParts{{&d, &p, &q, &dp, &dq, &qi}};
  // PKCS #1 RSAPrivateKey inside PKCS #8 PrivateKeyInfo.
  QByteArray rsa = derSequence({derInteger(qint64(0)), derInteger(n), derInteger(e), derInteger(d), derInteger(p),
                                derInteger(q), derInteger(dp), derInteger(dq), derInteger(qi)});
  const WipedList wipeRsa{{&rsa}};
  return parsePkcs8RsaPrivateKey(derSequence({derInteger(qint64(0)), rsaAlgorithm(), derOctetString(rsa)}));
}

// Builds the part to be signed, hashes it, signs the hash and puts part, algorithm and signature
// into one SEQUENCE. The signature only holds for these exact bytes, so info must go into the
// result unchanged.
QByteArray buildCertificationRequest(const GkvRequestSubject& subject, const RsaPrivateKey& key) {
  checkRequestSubject(subject);
  // No attributes: the trust centre takes the subject and key only.
  const QByteArray info = derSequence({derInteger(qint64(0)), requestSubjectName(subject),
                                       rsaSubjectPublicKeyInfo(key.modulus, key.publicExponent),
                                       derEncode(0xA0, QByteArray())});
  const unsigned char* p = reinterpret_cast<const unsigned char*>(key.pkcs8.constData());
  const Pkey pkey(d2i_AutoPrivateKey(nullptr, &p, long(key.pkcs8.size())));
  if (!pkey) failCrypto("Privater Schlüssel unlesbar");
  const PkeyCtx ctx(EVP_PKEY_CTX_new(pkey.get(), nullptr));
  // Setting the digest type makes the library wrap the 32 bytes in the DigestInfo that PKCS #1
  // v1.5 signatures need; EVP_PKEY_sign itself does no hashing.
  if (!ctx || EVP_PKEY_sign_init(ctx.get()) != 1 || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1 ||
      EVP_PKEY_CTX_set_signature_md(ctx.get(), EVP_sha256()) != 1)
    failCrypto("Signatur vorbereiten");
  QByteArray digest(32, '\0');
  unsigned int digestLength = 0;
  if (EVP_Digest(info.constData(), size_t(info.size()), reinterpret_cast<unsigned char*>(digest.data()), &digestLength,
                 EVP_sha256(), nullptr) != 1)
    failCrypto("SHA-256");
  size_t length = 0;
  const auto* in = reinterpret_cast<const unsigned char*>(digest.constData());
  // With a null output the call only reports the room needed, 512 bytes for a 4096-bit key; the
  // second call signs and sets the real length.
  if (EVP_PKEY_sign(ctx.get(), nullptr, &length, in, size_t(digest.size())) != 1) failCrypto("Signatur");
  QByteArray signature(qsizetype(length), '\0');
  if (EVP_PKEY_sign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &length, in, size_t(digest.size())) != 1)
    failCrypto("Signatur");
  signature.truncate(qsizetype(length));
  return derSequence(
      {info, derSequence({derOid(QString::fromLatin1(kSha256WithRsa)), derNull()}), bitString(signature)});
}

GkvGeneratedKeys generatePracticeKeys(const GkvRequestSubject& subject, const QString& password, int bits,
                                      GkvKeyContainerCost cost) {
  checkRequestSubject(subject);
  // Checked before the slow key generation. size() counts UTF-16 units, so a character outside the
  // basic plane counts as two.
  if (password.size() < gkvpracticekeys::kMinPasswordLength)
    throw GkvCertificateException(QStringLiteral("Das Abrechnungs-Passwort braucht mindestens %1 Zeichen.")
                                      .arg(gkvpracticekeys::kMinPasswordLength));
  RsaPrivateKey key = generateRsaPrivateKey(bits);
  const WipedList wipeKey{{&key.pkcs8, &key.privateExponent, &key.prime1, &key.prime2}};
  GkvGeneratedKeys out;
  out.publicKeyDer = rsaSubjectPublicKeyInfo(key.modulus, key.publicExponent);
  // The request carries the same modulus and exponent as publicKeyDer, which is how a certificate
  // issued for it is recognised later.
  out.requestDer = buildCertificationRequest(subject, key);
  out.keyContainer = encryptKeyContainer(key.pkcs8, password, cost);
  out.fingerprint = sha256Fingerprint(out.publicKeyDer);
  return out;
}

// The cleared columns are sent as explicit nulls: the later steps send rows with just the columns
// they change, so a column left out does not stand for an empty one.
Json keyGeneratedRow(qint64 officeId, const GkvGeneratedKeys& keys, const QString& contactName) {
  Json row = Json::object();
  row["office_id"] = officeId;
  row["status"] = storedName(GkvCertificateStatus::keyGenerated).toStdString();
  row["key_container"] = keys.keyContainer.toStdString();
  row["public_key_der"] = keys.publicKeyDer.toBase64().toStdString();
  row["request_der"] = keys.requestDer.toBase64().toStdString();
  row["fingerprint"] = keys.fingerprint.toStdString();
  row["contact_name"] = contactName.trimmed().toStdString();
  // A new key makes an earlier certificate useless.
  for (const char* column : {"certificate_der", "certificate_serial", "certificate_not_before", "certificate_not_after",
                             "requested_at", "certified_at"})
    row[column] = nullptr;
  return row;
}

// The order of the checks decides which text the user sees: a file with the wrong key is reported
// as such even without a configured root, and an expired certificate as expired before its chain
// is looked at.
GkvImportedCertificate checkPracticeCertificate(const QByteArray& publicKeyDer, const QByteArray& fileBytes,
                                                const QList<QByteArray>& trustAnchors, const DateTime& now) {
  using namespace gkvpracticekeys;
  QList<ParsedCertificate> certificates;
  try {
    // Latin-1 maps each byte to one character, so binary DER can be searched for the PEM marker
    // too.
    const QString text = QString::fromLatin1(fileBytes);
    certificates = text.contains(QLatin1String("-----BEGIN")) ? parsePemCertificates(text) : readKeyListCertificates(fileBytes);
  } catch (const std::exception&) {
    throw certificateError(kNoCertificateInFile);
  }
  if (certificates.isEmpty()) throw certificateError(kNoCertificateInFile);
  // Outside the try block: a stored public key that cannot be read raises DerFormatError and is
  // not blamed on the imported file.
  const QPair<QByteArray, QByteArray> ownKey = rsaPublicKeyOfSpki(publicKeyDer);
  // Points into certificates, so that list must stay unchanged until the result is filled. The
  // loop runs to the end: of several certificates with the practice's key the last one is taken.
  const ParsedCertificate* own = nullptr;
  for (const ParsedCertificate& c : certificates)
    if (c.modulus == ownKey.first && c.publicExponent == ownKey.second) own = &c;
  if (!own) throw certificateError(kKeyMismatch);
  if (trustAnchors.isEmpty()) throw certificateError(kNoTrustRoot);
  if (now.isBefore(own->notBefore) || now.isAfter(own->notAfter)) throw certificateError(kNotValidNow);
  if (!chainsToTrustAnchor(*own, certificates, trustAnchors, now)) throw certificateError(kUntrusted);

  GkvImportedCertificate out;
  out.certificate = *own;
  // A partial row: office_id is not set here, the caller adds it before saving.
  Json& row = out.rowChanges;
  row = Json::object();
  row["status"] = storedName(GkvCertificateStatus::certified).toStdString();
  row["certificate_der"] = own->der.toBase64().toStdString();
  row["certificate_serial"] = hexOf(own->serial).toStdString();
  row["certificate_not_before"] = utcText(own->notBefore).toStdString();
  row["certificate_not_after"] = utcText(own->notAfter).toStdString();
  row["certified_at"] = utcText(now).toStdString();
  return out;
}

}  // namespace tolvane
