#include "billing/crypto/GkvBillingFileCrypto.h"

#include "billing/crypto/GkvKeyList.h"
#include "billing/crypto/GkvPracticeKeys.h"
#include "billing/crypto/Pkcs7Envelope.h"
#include "core/Log.h"
#include "data/client/BackendClient.h"

#include <sodium.h>

namespace tolvane {

namespace {

BackendClient& clientOf(const QPointer<BackendClient>& client) {
  if (!client) throw std::runtime_error("kein Backend");
  return *client;
}

// Wipes the buffers of the opened key when it goes, also when the
// encryption fails. In place: data() would detach a shared buffer and wipe
// only the copy.
struct WipedKey {
  QList<const QByteArray*> parts;
  ~WipedKey() {
    for (const QByteArray* b : parts)
      if (!b->isEmpty() && b->isDetached()) sodium_memzero(const_cast<char*>(b->constData()), size_t(b->size()));
  }
};

struct WipedText {
  QString& text;
  ~WipedText() {
    // Only a buffer of our own: a shared one is the caller's to wipe, and a
    // literal's lies in read-only memory.
    if (!text.isEmpty() && text.isDetached()) sodium_memzero(const_cast<QChar*>(text.constData()), size_t(text.size()) * sizeof(QChar));
  }
};

}  // namespace

GkvCertificateStore::GkvCertificateStore(QPointer<BackendClient> client) : client_(std::move(client)) {}

QCoro::Task<std::optional<Json>> GkvCertificateStore::load(qint64 officeId) {
  const PostgrestQuery query = clientOf(client_)
                                   .from(QString::fromLatin1(GkvKeyContainer::kTable))
                                   .select()
                                   .eq(QStringLiteral("office_id"), officeId)
                                   .limit(1)
                                   .maybeSingle();
  const Json row = co_await query.execute();
  if (row.is_object()) co_return row;
  co_return std::nullopt;
}

QCoro::Task<Json> GkvCertificateStore::save(Json row) {
  const PostgrestQuery query = clientOf(client_)
                                   .from(QString::fromLatin1(GkvKeyContainer::kTable))
                                   .upsert(std::move(row), QStringLiteral("office_id"))
                                   .select()
                                   .single();
  const Json stored = co_await query.execute();
  co_return stored;
}

GkvBillingFileCrypto::GkvBillingFileCrypto(QPointer<BackendClient> client, std::function<qint64()> currentOfficeId,
                                           std::function<QString()> trustRootFile, std::function<DateTime()> now)
    : client_(client),
      currentOfficeId_(std::move(currentOfficeId)),
      trustRootFile_(std::move(trustRootFile)),
      now_(now ? std::move(now) : [] { return DateTime::now(); }),
      store_(client) {}

QCoro::Task<std::optional<GkvKeyContainer>> GkvBillingFileCrypto::loadPracticeCertificate() {
  const qint64 officeId = currentOfficeId_();
  const std::optional<Json> row = co_await store_.load(officeId);
  if (!row) co_return std::nullopt;
  co_return GkvKeyContainer::fromJson(*row);
}

QCoro::Task<std::optional<QString>> GkvBillingFileCrypto::loadKeyListEntry(QString name) {
  const PostgrestQuery query = clientOf(client_)
                                   .from(QStringLiteral("gkv_key_list"))
                                   .select(QStringLiteral("content"))
                                   .eq(QStringLiteral("name"), name)
                                   .limit(1)
                                   .maybeSingle();
  const Json row = co_await query.execute();
  if (!row.is_object()) co_return std::nullopt;
  const auto content = row.find("content");
  if (content == row.end() || !content->is_string()) co_return std::nullopt;
  co_return QString::fromStdString(content->get<std::string>());
}

QCoro::Task<QList<ParsedCertificate>> GkvBillingFileCrypto::loadKeyList() {
  if (keyList_) {
    // A copy: co_return of a member would move the held list out.
    const QList<ParsedCertificate> held = *keyList_;
    co_return held;
  }
  QList<ParsedCertificate> list;
  try {
    // The task is made before its await (GCC 12 and temporaries inside a co_await).
    QCoro::Task<std::optional<QString>> reading = loadKeyListEntry(QString::fromLatin1(kKeyListName));
    const std::optional<QString> text = co_await std::move(reading);
    if (text && !text->trimmed().isEmpty()) list = parsePemCertificates(*text);
  } catch (const std::exception& e) {
    log(QStringLiteral("⚠️ Schlüsselliste nicht lesbar: ") + QString::fromUtf8(e.what()));
  }
  // An empty list is asked for again next time: the entry may arrive later.
  if (!list.isEmpty()) keyList_ = list;
  co_return list;
}

QCoro::Task<std::optional<ParsedCertificate>> GkvBillingFileCrypto::findRecipientCertificate(QString ik) {
  const QList<ParsedCertificate> list = co_await loadKeyList();
  const QList<QByteArray> anchors = readTrustAnchors(trustRootFile_ ? trustRootFile_() : QString());
  const DateTime now = now_();
  QList<ParsedCertificate> trusted;
  for (const ParsedCertificate& c : list)
    if (certificateIk(c) == ik && chainsToTrustAnchor(c, list, anchors, now)) trusted.append(c);
  co_return latestValidCertificateFor(trusted, ik, now);
}

QCoro::Task<QByteArray> GkvBillingFileCrypto::encryptForAcceptanceOffice(QByteArray content, QString password,
                                                                         QString ik) {
  const WipedText forgetPassword{password};
  const std::optional<GkvKeyContainer> practice = co_await loadPracticeCertificate();
  if (!practice || !practice->certificateDer)
    throw GkvCertificateException(QStringLiteral(
        "Die Praxis hat noch kein Zertifikat — erst Schlüssel erzeugen, Antrag stellen und das Zertifikat einspielen."));
  const DateTime now = now_();
  const std::optional<ParsedCertificate> signer = practice->certificate();
  // The row's status and dates, and the certificate's own dates: an edited
  // row cannot make an expired certificate sign again.
  if (!practice->isValidAt(now) || !signer || now.isBefore(signer->notBefore) || now.isAfter(signer->notAfter))
    throw GkvCertificateException(
        QStringLiteral("Das Zertifikat der Praxis ist abgelaufen oder gesperrt — ein Folgeantrag ist nötig."));
  if (readTrustAnchors(trustRootFile_ ? trustRootFile_() : QString()).isEmpty())
    throw GkvCertificateException(QString::fromUtf8(gkvpracticekeys::kNoTrustRoot));
  // No list at all is a missing file, not a missing key of one office.
  QCoro::Task<QList<ParsedCertificate>> listing = loadKeyList();
  if ((co_await std::move(listing)).isEmpty())
    throw GkvCertificateException(QString::fromUtf8(
        "Die Schlüsselliste des Trust Centers (annahme-rsa4096.key) ist nicht geladen — sie gehört nach assets/data "
        "des Programms oder an die Option --key-list des Servers, siehe docs/statutory-billing.md."));
  const std::optional<ParsedCertificate> recipient = co_await findRecipientCertificate(ik);
  if (!recipient)
    throw GkvCertificateException(QStringLiteral("Für die Datenannahmestelle ") + ik +
                                  QStringLiteral(" steht kein gültiger Schlüssel in der Schlüsselliste des Trust Centers."));
  const QByteArray pkcs8 = decryptKeyContainer(practice->keyContainer, password);
  // Wiped last, when the parsed key no longer shares its buffer.
  const WipedKey forgetContainer{{&pkcs8}};
  QByteArray envelope;
  {
    const RsaPrivateKey key = parsePkcs8RsaPrivateKey(pkcs8);
    const WipedKey forgetKey{{&key.privateExponent, &key.prime1, &key.prime2}};
    envelope = signAndEnvelope(content, *recipient, *signer, key);
  }
  co_return envelope;
}

}  // namespace tolvane
