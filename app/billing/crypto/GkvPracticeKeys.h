#pragma once
// The practice's own key pair and certificate: the RSA key made on this
// device and sealed into the key container under the billing password, the
// certificate request (PKCS #10) the practice sends to the trust centre, and
// the import of the trust centre's answer. The layouts are written by our
// own DER writer; the crypto library only makes the key and computes.
//
// An imported certificate is taken only when it carries the key of the
// request and chains to the trust centre's root the practice configured:
// anything else would sign billing files with a key nobody vouches for.

#include "billing/crypto/Der.h"
#include "billing/crypto/GkvKeyContainer.h"
#include "core/Json.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace tolvane {

// The cost of a newly written key container (the floors the opening checks).
struct GkvKeyContainerCost {
  qint64 memoryKiB = gkvkeycontainer::kMinMemoryKiB;
  qint64 iterations = gkvkeycontainer::kMinIterations;
};

// JSON v1: Argon2id (16-byte salt), AES-256-GCM with a 12-byte nonce and the
// 128-bit tag appended to `ct`.
QString encryptKeyContainer(const QByteArray& pkcs8, const QString& password, GkvKeyContainerCost cost = {});

// Who the request names: C=DE, O=<practice>, OU=IK<nine digits>, CN=<contact>.
struct GkvRequestSubject {
  QString ik;
  QString practiceName;
  QString contactName;
};

// Refuses an IK that is not nine digits and empty names (German text).
void checkRequestSubject(const GkvRequestSubject& subject);

// The X.501 Name of the subject as DER.
QByteArray requestSubjectName(const GkvRequestSubject& subject);

// SubjectPublicKeyInfo (rsaEncryption) of a modulus and exponent.
QByteArray rsaSubjectPublicKeyInfo(const QByteArray& modulus, const QByteArray& publicExponent);
// Modulus and exponent of a SubjectPublicKeyInfo; format error otherwise.
QPair<QByteArray, QByteArray> rsaPublicKeyOfSpki(const QByteArray& spki);

// "AB:CD:…": SHA-256 of the bytes in upper-case hex pairs.
QString sha256Fingerprint(const QByteArray& bytes);

// A fresh RSA key as PKCS #8 DER (public exponent 65537).
RsaPrivateKey generateRsaPrivateKey(int bits);

// PKCS #10 CertificationRequest, signed sha256WithRSAEncryption.
QByteArray buildCertificationRequest(const GkvRequestSubject& subject, const RsaPrivateKey& key);

// What key generation leaves for the row.
struct GkvGeneratedKeys {
  QString keyContainer;
  QByteArray publicKeyDer;
  QByteArray requestDer;
  QString fingerprint;
};

// Key, container and request in one step; the opened key is wiped after.
GkvGeneratedKeys generatePracticeKeys(const GkvRequestSubject& subject, const QString& password,
                                      int bits = 4096, GkvKeyContainerCost cost = {});

// The `gkv_certificate` row after key generation ("key_generated"); a
// certificate of an earlier key is cleared.
Json keyGeneratedRow(qint64 officeId, const GkvGeneratedKeys& keys, const QString& contactName);

// The trust centre's answer, checked. `fileBytes` is PEM (CERTIFICATE or
// PKCS7) or DER; the certificate carrying the request's key is taken, the
// others of the file serve as intermediates. GkvCertificateException with
// the text shown when: the file holds no certificate, none carries the
// request's key, no root is configured, it does not chain to the root, or it
// is not valid now.
struct GkvImportedCertificate {
  ParsedCertificate certificate;
  Json rowChanges;  // status, certificate columns, certified_at
};
GkvImportedCertificate checkPracticeCertificate(const QByteArray& publicKeyDer, const QByteArray& fileBytes,
                                                const QList<QByteArray>& trustAnchors, const DateTime& now);

namespace gkvpracticekeys {
inline constexpr int kNonceBytes = 12;
inline constexpr int kMinPasswordLength = 8;
inline constexpr const char* kNoCertificateInFile = "Die Datei enthält kein lesbares Zertifikat.";
inline constexpr const char* kKeyMismatch =
    "Das Zertifikat gehört nicht zum Schlüssel der Praxis — es passt nicht zum gestellten Antrag.";
// Names the setting that is missing, not only that something is.
inline constexpr const char* kNoTrustRoot =
    "Kein Vertrauensanker für die Schlüsselliste hinterlegt — die Stammzertifikate des Trust Centers in der "
    "Einstellung „gkv_trust_root\" (oder TOLVANE_GKV_TRUST_ROOT) angeben, siehe docs/statutory-billing.md.";
inline constexpr const char* kUntrusted = "Das Zertifikat ist nicht vom hinterlegten Trust Center ausgestellt.";
inline constexpr const char* kNotValidNow = "Das Zertifikat ist abgelaufen oder noch nicht gültig.";
}  // namespace gkvpracticekeys

}  // namespace tolvane
