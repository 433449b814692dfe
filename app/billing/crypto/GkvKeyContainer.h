#pragma once
// The practice's certificate row (`gkv_certificate`) and the key container
// inside it: the practice's PKCS #8 RSA key, encrypted with AES-256-GCM under
// a key derived from the billing password with Argon2id. The password and the
// derived key live only for one opening and are wiped afterwards.

#include "billing/crypto/Der.h"
#include "core/Json.h"
#include "model/StoredEnums.h"

#include <QString>

#include <optional>
#include <stdexcept>

namespace tolvane {

// A failure about the practice certificate or the key list, with the text shown.
class GkvCertificateException : public std::runtime_error {
 public:
  explicit GkvCertificateException(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// The billing password does not open the key container.
class WrongBillingPasswordException : public std::runtime_error {
 public:
  WrongBillingPasswordException() : std::runtime_error("Das Abrechnungs-Passwort ist falsch.") {}
};


struct GkvKeyContainer {
  static constexpr const char* kTable = "gkv_certificate";

  qint64 officeId = 0;
  GkvCertificateStatus status = GkvCertificateStatus::keyGenerated;
  QString keyContainer;
  QByteArray publicKeyDer;
  QByteArray requestDer;
  QString fingerprint;
  std::optional<QString> contactName;
  std::optional<QByteArray> certificateDer;
  std::optional<DateTime> certificateNotBefore;
  std::optional<DateTime> certificateNotAfter;
  std::optional<DateTime> requestedAt;

  static GkvKeyContainer fromJson(const Json& row);

  // The row's own rule: certified, and t within the row's dates.
  bool isValidAt(const DateTime& t) const;
  // The certificate of `certificate_der`, or nothing (also when unreadable).
  std::optional<ParsedCertificate> certificate() const;
};

// The key of the container's derivation; the password's UTF-8 bytes are wiped.
QByteArray deriveArgon2idKey(const QString& password, const QByteArray& salt, qint64 memoryKiB, qint64 iterations);

// The PKCS #8 DER inside the container. "Unbekanntes Schlüsselcontainer-Format"
// for another version, derivation, salt length, or a cost outside the floors
// (below 64 MiB or 3 passes: cheap to guess offline; above 1 GiB: a container
// that exhausts the memory); WrongBillingPasswordException from the tag check.
QByteArray decryptKeyContainer(const QString& containerText, const QString& password);

namespace gkvkeycontainer {
inline constexpr qint64 kMinMemoryKiB = 64 * 1024;
inline constexpr qint64 kMaxMemoryKiB = 1024 * 1024;
inline constexpr qint64 kMinIterations = 3;
inline constexpr int kSaltBytes = 16;
}  // namespace gkvkeycontainer

}  // namespace tolvane
