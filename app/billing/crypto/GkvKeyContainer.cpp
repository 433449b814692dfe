/*
 * Turns a stored certificate row into a value that can be asked for its validity and its
 * certificate, and opens the encrypted private key kept as JSON text inside that row. Reading the
 * row is lenient: an unreadable date or base64 field comes out empty. Opening the key is strict:
 * format and cost are checked first, then the password is stretched into an AES key, and the
 * plaintext is handed out only after its tag has matched. On a failed decryption the plaintext is
 * wiped here; on success wiping it falls to the caller.
 */
#include "billing/crypto/GkvKeyContainer.h"

#include "core/JsonRead.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <sodium.h>

#include <memory>

namespace tolvane {

namespace {

DerFormatError unknownFormat() { return DerFormatError(QStringLiteral("Unbekanntes Schlüsselcontainer-Format")); }

// In place: data() would detach a shared buffer and wipe only the copy.
void wipe(QByteArray& bytes) {
  // A shared buffer is skipped because another holder may still read it, so keep no second copy of
  // a secret alive when this runs, or nothing is overwritten.
  if (!bytes.isEmpty() && bytes.isDetached()) sodium_memzero(const_cast<char*>(bytes.constData()), size_t(bytes.size()));
}

// Holds a reference: declare it right after the buffer it guards, so that it is destroyed first,
// also when an exception unwinds the scope.
struct Wiped {
  QByteArray& bytes;
  ~Wiped() { wipe(bytes); }
};

// Nothing for a missing key, a non-string or a single invalid base64 character; fromJson() turns
// that into an empty field, base64Required() into a format error.
std::optional<QByteArray> base64Field(const Json& row, const char* key) {
  const auto it = row.find(key);
  if (it == row.end() || !it->is_string()) return std::nullopt;
  const QByteArray text = QByteArray::fromStdString(it->get<std::string>());
  const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return std::nullopt;
  return *decoded;
}

QString textField(const Json& row, const char* key) {
  const auto it = row.find(key);
  if (it == row.end() || !it->is_string()) return {};
  return QString::fromStdString(it->get<std::string>());
}

std::optional<DateTime> localTime(const Json& row, const char* key) {
  const auto it = row.find(key);
  if (it == row.end() || !it->is_string()) return std::nullopt;
  const auto t = DateTime::tryParse(QString::fromStdString(it->get<std::string>()));
  if (!t) return std::nullopt;
  return t->toLocal();
}

// Only a JSON integer passes: 3 is accepted, while 3.0 is parsed as a floating-point number and
// refused.
qint64 integerField(const Json& o, const char* key) {
  const auto it = o.find(key);
  if (it == o.end() || !it->is_number_integer()) throw unknownFormat();
  return it->get<qint64>();
}

QByteArray base64Required(const Json& o, const char* key) {
  const auto bytes = base64Field(o, key);
  if (!bytes) throw unknownFormat();
  return *bytes;
}

struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* p) const { EVP_CIPHER_CTX_free(p); }
};

}  // namespace

// Throws for a row that is no object or has no numeric office_id, since the row could not be
// assigned to an office. An id delivered as 7.0 is still taken as 7.
GkvKeyContainer GkvKeyContainer::fromJson(const Json& row) {
  if (!row.is_object()) throw std::runtime_error("gkv_certificate: die Zeile ist kein Objekt");
  GkvKeyContainer c;
  const auto office = row.find("office_id");
  if (office == row.end() || !office->is_number()) throw std::runtime_error("gkv_certificate: office_id fehlt");
  c.officeId = office->is_number_integer() ? office->get<qint64>() : qint64(office->get<double>());
  c.status = gkvCertificateStatusFromStored(textField(row, "status"));
  c.keyContainer = textField(row, "key_container");
  c.publicKeyDer = base64Field(row, "public_key_der").value_or(QByteArray());
  c.requestDer = base64Field(row, "request_der").value_or(QByteArray());
  c.fingerprint = textField(row, "fingerprint");
  if (const auto it = row.find("contact_name"); it != row.end() && it->is_string())
    c.contactName = QString::fromStdString(it->get<std::string>());
  c.certificateDer = base64Field(row, "certificate_der");
  // An empty string decodes successfully to zero bytes; resetting it lets callers test
  // certificateDer alone for "no certificate yet".
  if (c.certificateDer && c.certificateDer->isEmpty()) c.certificateDer.reset();
  c.certificateNotBefore = localTime(row, "certificate_not_before");
  c.certificateNotAfter = localTime(row, "certificate_not_after");
  c.requestedAt = localTime(row, "requested_at");
  return c;
}

// Both ends count as valid. A missing end date makes the row invalid, a missing start date leaves
// it open towards the past.
bool GkvKeyContainer::isValidAt(const DateTime& t) const {
  if (status != GkvCertificateStatus::certified || !certificateNotAfter) return false;
  if (t.isAfter(*certificateNotAfter)) return false;
  return !certificateNotBefore || !t.isBefore(*certificateNotBefore);
}

std::optional<ParsedCertificate> GkvKeyContainer::certificate() const {
  if (!certificateDer) return std::nullopt;
  try {
    return parseCertificate(*certificateDer);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

QByteArray deriveArgon2idKey(const QString& password, const QByteArray& salt, qint64 memoryKiB, qint64 iterations) {
  // Repeated calls are fine: sodium_init() returns 1 when the library is already initialised, and
  // only a negative value is a failure.
  if (sodium_init() < 0) throw std::runtime_error("libsodium nicht verfügbar");
  // Only what the derivation itself needs is checked here; the floors and the ceiling of the cost
  // are enforced by decryptKeyContainer().
  if (salt.size() != crypto_pwhash_SALTBYTES || memoryKiB <= 0 || iterations <= 0) throw unknownFormat();
  QByteArray secret = password.toUtf8();
  const Wiped wipeSecret{secret};
  QByteArray key(32, '\0');
  // libsodium takes the memory in bytes, the container states it in KiB: 65536 becomes 67,108,864.
  // The 32 bytes of output are the key size of AES-256.
  if (crypto_pwhash(reinterpret_cast<unsigned char*>(key.data()), size_t(key.size()), secret.constData(),
                    quint64(secret.size()), reinterpret_cast<const unsigned char*>(salt.constData()),
                    quint64(iterations), size_t(memoryKiB) * 1024u, crypto_pwhash_ALG_ARGON2ID13) != 0) {
    wipe(key);
    throw std::runtime_error("Argon2id fehlgeschlagen (zu wenig Speicher?)");
  }
  return key;
}

QByteArray decryptKeyContainer(const QString& containerText, const QString& password) {
  using namespace gkvkeycontainer;
  // With exceptions switched off, broken JSON yields a discarded value, which is no object and so
  // ends in the same format error.
  const Json o = Json::parse(containerText.toStdString(), nullptr, false);
  if (!o.is_object()) throw unknownFormat();
  const auto v = o.find("v");
  const auto kdf = o.find("kdf");
  if (v == o.end() || !v->is_number_integer() || v->get<qint64>() != 1 || kdf == o.end() || !kdf->is_string() ||
      kdf->get<std::string>() != "argon2id")
    throw unknownFormat();
  const QByteArray salt = base64Required(o, "salt");
  const qint64 m = integerField(o, "m");
  const qint64 t = integerField(o, "t");
  // The cost comes from the stored row: a weak one makes the password cheap
  // to guess from a leaked row, a huge one exhausts the device's memory.
  if (salt.size() != kSaltBytes || m < kMinMemoryKiB || m > kMaxMemoryKiB || t < kMinIterations) throw unknownFormat();
  const QByteArray iv = base64Required(o, "iv");
  const QByteArray sealed = base64Required(o, "ct");
  // The last 16 bytes of "ct" are the GCM tag, so anything shorter cannot be split. 2400 bytes,
  // for example, give 2384 of ciphertext and 16 of tag.
  if (iv.isEmpty() || sealed.size() < 16) throw unknownFormat();

  QByteArray key = deriveArgon2idKey(password, salt, m, t);
  const Wiped wipeKey{key};
  const QByteArray cipherText = sealed.left(sealed.size() - 16);
  QByteArray tag = sealed.right(16);
  const std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
  // The order matters: the cipher is chosen first, then the IV length is set, and only then are
  // key and IV passed, because OpenSSL reads as many IV bytes as the length set by then.
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, int(iv.size()), nullptr) != 1 ||
      EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                         reinterpret_cast<const unsigned char*>(iv.constData())) != 1)
    throw std::runtime_error("AES-256-GCM nicht verfügbar");
  QByteArray plain(cipherText.size() + 16, '\0');
  int written = 0;
  int last = 0;
  auto* out = reinterpret_cast<unsigned char*>(plain.data());
  // The tag must be set before the final call, which compares it. What has been written to the
  // buffer up to then is unauthenticated and must not leave this function.
  if (EVP_DecryptUpdate(ctx.get(), out, &written, reinterpret_cast<const unsigned char*>(cipherText.constData()),
                        int(cipherText.size())) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, 16, tag.data()) != 1) {
    wipe(plain);
    throw std::runtime_error("AES-256-GCM fehlgeschlagen");
  }
  // A wrong password derives a different key and shows up only here, as a tag mismatch. A
  // container whose ciphertext, IV or tag was altered fails the same way and is reported as a
  // wrong password too.
  if (EVP_DecryptFinal_ex(ctx.get(), out + written, &last) != 1) {
    wipe(plain);
    throw WrongBillingPasswordException();
  }
  // Cuts off the 16 spare bytes; GCM output is as long as the ciphertext.
  plain.truncate(written + last);
  return plain;
}

}  // namespace tolvane
