/*
 * Reads certificates from the key list text, picks the one in force for an IK, and decides with
 * OpenSSL whether a certificate leads to a configured trust anchor. Text is split into base64
 * blocks, and each block is decoded and read either as signed data carrying certificates or as a
 * single certificate. Parsing says nothing about trust: whoever uses a parsed certificate has to
 * pass it through the chain check as well. Unreadable entries are skipped, so that one bad block
 * does not cost the rest of the list, and without a usable anchor no certificate is accepted.
 */
#include "billing/crypto/GkvKeyList.h"

#include "core/Log.h"
#include "core/SecureKeyStore.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>

#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <memory>

namespace tolvane {

namespace {

QByteArray base64Block(QString block) {
  // The strict decoding below stops at line breaks too, so all whitespace has to go first.
  block.remove(QRegularExpression(QStringLiteral("\\s")));
  const auto decoded = QByteArray::fromBase64Encoding(block.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) throw DerFormatError(QStringLiteral("Base64-Block unlesbar"));
  return *decoded;
}

// Catches per block: a failing block is logged and adds nothing, and the blocks after it are still
// read.
void appendBlock(QList<ParsedCertificate>& out, const QString& block) {
  try {
    out.append(readKeyListCertificates(base64Block(block)));
  } catch (const std::exception& e) {
    log(QStringLiteral("⚠️ Schlüsselliste nicht lesbar: ") + QString::fromUtf8(e.what()));
  }
}

struct X509Free {
  void operator()(X509* p) const { X509_free(p); }
};
struct StoreFree {
  void operator()(X509_STORE* p) const { X509_STORE_free(p); }
};
struct StoreCtxFree {
  void operator()(X509_STORE_CTX* p) const { X509_STORE_CTX_free(p); }
};
struct StackFree {
  void operator()(STACK_OF(X509) * p) const { sk_X509_pop_free(p, X509_free); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;

// d2i_X509 advances the pointer it is given, hence the local copy. Gives null when the bytes are
// no certificate.
X509Ptr x509Of(const QByteArray& der) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(der.constData());
  return X509Ptr(d2i_X509(nullptr, &p, long(der.size())));
}

}  // namespace

QList<ParsedCertificate> readKeyListCertificates(const QByteArray& der) {
  DerReader reader(der);
  const DerElement outer = reader.next();
  const QList<DerElement> parts = derChildren(outer);
  // The first inner element tells the two forms apart: signed data starts with an object
  // identifier (tag 0x06), a certificate with a sequence.
  if (!parts.isEmpty() && parts[0].tag == 0x06) {
    const QString oid = derReadOid(parts[0]);
    if (oid != QLatin1String(oids::signedData))
      throw DerFormatError(QStringLiteral("Unerwarteter Inhaltstyp ") + oid + QStringLiteral(" in der Schlüsselliste"));
    if (parts.size() < 2) throw DerFormatError(QStringLiteral("Signierte Daten fehlen in der Schlüsselliste"));
    const QList<DerElement> wrapped = derChildren(parts[1]);
    if (wrapped.isEmpty()) throw DerFormatError(QStringLiteral("Signierte Daten fehlen in der Schlüsselliste"));
    QList<ParsedCertificate> out;
    // Context tag 0 inside the signed data holds the certificates. Each is parsed on its own, so
    // an unreadable one is logged and left out; signed data without that field gives an empty
    // list.
    for (const DerElement& field : derChildren(wrapped[0])) {
      if (!field.isContextTag(0)) continue;
      for (const DerElement& certificate : derChildren(field)) {
        try {
          out.append(parseCertificate(certificate.bytes));
        } catch (const std::exception& e) {
          log(QStringLiteral("⚠️ Schlüsselliste nicht lesbar: ") + QString::fromUtf8(e.what()));
        }
      }
      return out;
    }
    return out;
  }
  return {parseCertificate(der)};
}

// Once a marked block is found, only marked blocks count, even if none of them can be read. Text
// without markers is taken as bare base64, one entry per paragraph: two runs of lines with a blank
// line between them make two blocks, while single line breaks stay inside a block.
QList<ParsedCertificate> parsePemCertificates(const QString& text) {
  static const QRegularExpression pem(QStringLiteral(
      "-----BEGIN (?:CERTIFICATE|PKCS7)-----([A-Za-z0-9+/=\\s]+)-----END (?:CERTIFICATE|PKCS7)-----"));
  QList<ParsedCertificate> out;
  bool anyPem = false;
  for (auto it = pem.globalMatch(text); it.hasNext();) {
    anyPem = true;
    appendBlock(out, it.next().captured(1));
  }
  if (anyPem) return out;
  static const QRegularExpression blank(QStringLiteral("(\\r?\\n)\\s*(\\r?\\n)"));
  for (const QString& part : text.split(blank)) {
    if (part.trimmed().isEmpty()) continue;
    appendBlock(out, part);
  }
  return out;
}

// The IK is the nine digits of an organizational unit that consists of nothing else: "IK123456789"
// gives "123456789". Other units are passed over and the first match wins.
std::optional<QString> certificateIk(const ParsedCertificate& certificate) {
  static const QRegularExpression ik(QStringLiteral("^IK(\\d{9})$"));
  for (const auto& [oid, value] : certificate.subject) {
    if (oid != QLatin1String(oids::organizationalUnit)) continue;
    const QRegularExpressionMatch m = ik.match(value);
    if (m.hasMatch()) return m.captured(1);
  }
  return std::nullopt;
}

std::optional<ParsedCertificate> latestValidCertificateFor(const QList<ParsedCertificate>& certificates,
                                                           const QString& ik, const DateTime& now) {
  std::optional<ParsedCertificate> best;
  for (const ParsedCertificate& c : certificates) {
    // A certificate without an IK compares unequal to every string and is skipped here too.
    if (certificateIk(c) != ik) continue;
    if (c.notBefore.isAfter(now) || c.notAfter.isBefore(now)) continue;
    // Among several valid ones the latest end date wins, say 2031 over 2029; on equal dates the
    // earlier entry of the list stays.
    if (!best || c.notAfter.isAfter(best->notAfter)) best = c;
  }
  return best;
}

// An empty path or a file that cannot be opened gives no anchors, which callers must treat as
// "trust nothing". PEM blocks are only base64-decoded here; chainsToTrustAnchor() drops those that
// are no certificate. A file without PEM markers has to be one DER certificate.
QList<QByteArray> readTrustAnchors(const QString& path) {
  QFile file(path);
  if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = file.readAll();
  QList<QByteArray> anchors;
  if (bytes.contains("-----BEGIN CERTIFICATE-----")) {
    static const QRegularExpression pem(
        QStringLiteral("-----BEGIN CERTIFICATE-----([A-Za-z0-9+/=\\s]+)-----END CERTIFICATE-----"));
    for (auto it = pem.globalMatch(QString::fromLatin1(bytes)); it.hasNext();) {
      try {
        anchors.append(base64Block(it.next().captured(1)));
      } catch (const std::exception&) {
        // An unreadable block anchors nothing.
      }
    }
  } else if (x509Of(bytes)) {
    anchors.append(bytes);
  }
  return anchors;
}

bool chainsToTrustAnchor(const ParsedCertificate& certificate, const QList<ParsedCertificate>& intermediates,
                         const QList<QByteArray>& anchors, const DateTime& now) {
  const X509Ptr leaf = x509Of(certificate.der);
  if (!leaf || anchors.isEmpty()) return false;
  const std::unique_ptr<X509_STORE, StoreFree> store(X509_STORE_new());
  if (!store) return false;
  bool anyAnchor = false;
  for (const QByteArray& der : anchors) {
    const X509Ptr anchor = x509Of(der);
    // The store takes its own reference, so the local pointer may still free its one.
    if (anchor && X509_STORE_add_cert(store.get(), anchor.get()) == 1) anyAnchor = true;
  }
  if (!anyAnchor) return false;
  const std::unique_ptr<STACK_OF(X509), StackFree> untrusted(sk_X509_new_null());
  for (const ParsedCertificate& c : intermediates) {
    if (c.der == certificate.der) continue;
    // The stack does not add a reference: after a successful push it owns the certificate, and
    // release() prevents a double free. These certificates only help to build the chain and are
    // not trusted themselves.
    if (X509Ptr x = x509Of(c.der); x && sk_X509_push(untrusted.get(), x.get()) > 0) x.release();
  }
  // The context borrows store, leaf and stack. Being declared last, it is freed before them.
  const std::unique_ptr<X509_STORE_CTX, StoreCtxFree> ctx(X509_STORE_CTX_new());
  if (!ctx || X509_STORE_CTX_init(ctx.get(), store.get(), leaf.get(), untrusted.get()) != 1) return false;
  // Validity is judged at the caller's time instead of the system clock. OpenSSL expects whole
  // seconds, so 1500 ms becomes 1.
  X509_STORE_CTX_set_time(ctx.get(), 0, time_t(now.millisecondsSinceEpoch() / 1000));
  return X509_verify_cert(ctx.get()) == 1;
}

// The environment variable takes precedence over the settings file; one holding only whitespace
// counts as unset. An empty result means that no trust root is configured.
QString configuredGkvTrustRootFile(const QString& settingsFile) {
  const QString fromEnv = qEnvironmentVariable("TOLVANE_GKV_TRUST_ROOT").trimmed();
  if (!fromEnv.isEmpty()) return fromEnv;
  const QString file = settingsFile.isEmpty() ? SecureKeyStore::defaultConfigFile() : settingsFile;
  if (!QFileInfo::exists(file)) return {};
  QSettings settings(file, QSettings::IniFormat);
  return settings.value(QStringLiteral("gkv_trust_root")).toString().trimmed();
}

}  // namespace tolvane
