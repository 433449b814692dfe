#include "data/services/PracticeKeyService.h"

#include "core/Json.h"
#include "core/Log.h"
#include "core/SecureKeyStore.h"
#include "data/client/BackendClient.h"
#include "data/client/BackendErrors.h"
#include "data/client/PostgrestQuery.h"
#include "model/FieldCipher.h"
#include "model/FileCipher.h"

#include <QRandomGenerator>

#include <array>

namespace tolvane {

namespace {

// Tables and encrypted columns whose stored values tell whether a key reads
// the practice's data: the practice's own row, its people and its mails.
struct SampleSource {
  const char* table;
  const char* columns;
};
constexpr std::array<SampleSource, 4> kSamples{{
    {"office", "street,city,email,phone_number,invoice_owner_name"},
    {"therapist", "last_name,email"},
    {"patient", "first_name,last_name,birth_date"},
    {"sent_email", "recipient_email,subject"},
}};
constexpr int kSampleRows = 10;

void installKey(const QString& hexKey) {
  FieldCipher::install(hexKey);
  FileCipher::install(hexKey);
}

QString newRandomKey() {
  std::array<quint32, 8> words{};
  QRandomGenerator::system()->fillRange(words.data(), words.size());
  const QByteArray bytes(reinterpret_cast<const char*>(words.data()), int(sizeof words));
  return QString::fromLatin1(bytes.toHex());
}

std::optional<QString> keyOf(const Json& reply) {
  if (!reply.is_object()) return std::nullopt;
  const auto it = reply.find("key");
  if (it == reply.end() || !it->is_string()) return std::nullopt;
  const QString key = fromStd(it->get<std::string>());
  if (!SecureKeyStore::isHexKey(key)) return std::nullopt;
  return key.toLower();
}

// The backend has no practice key to give: an older server without the
// function, or a caller it does not count as a member.
bool isNotOffered(const PostgrestException& e) {
  return e.status() == 404 || e.code() == QLatin1String("PGRST202") || e.status() == 401 || e.status() == 403;
}

}  // namespace

SampleVerdict sampleVerdict(const QString& hexKey, const QStringList& values) {
  bool sawEncrypted = false;
  const FieldCipher cipher(hexKey);
  for (const QString& value : values) {
    if (!FieldCipher::isEncrypted(value)) continue;
    sawEncrypted = true;
    try {
      cipher.decryptValue(Json(toStd(value)));
      return SampleVerdict::Reads;
    } catch (const std::exception&) {
      // Another key's value: the next one may still open.
    }
  }
  return sawEncrypted ? SampleVerdict::DoesNotRead : SampleVerdict::NoEncryptedValues;
}

PracticeKeyService::PracticeKeyService(std::shared_ptr<BackendClient> client, SecureKeyStore& store)
    : client_(std::move(client)), store_(store) {}

void PracticeKeyService::installStartKey(SecureKeyStore& store) {
  std::optional<QString> kept;
  try {
    kept = store.read(QString::fromLatin1(kEntry));
  } catch (const std::exception& e) {
    log(QStringLiteral("⚠️ Praxisschluessel nicht lesbar: ") + QString::fromUtf8(e.what()));
  }
  if (kept && SecureKeyStore::isHexKey(*kept)) {
    installKey(*kept);
    return;
  }
  installKey(store.appKey());
}

bool PracticeKeyService::holdsPracticeKey() const {
  const PracticeKeyStatus now = status();
  if (now == PracticeKeyStatus::Ready) return true;
  if (now != PracticeKeyStatus::Offline) return false;
  try {
    const std::optional<QString> kept = store_.read(QString::fromLatin1(kEntry));
    return kept && SecureKeyStore::isHexKey(*kept);
  } catch (const std::exception&) {
    return false;
  }
}

void PracticeKeyService::keep(const QString& hexKey) {
  installKey(hexKey);
  try {
    store_.write(QString::fromLatin1(kEntry), hexKey);
  } catch (const std::exception& e) {
    // The key works for this run; the next start asks the backend again.
    log(QStringLiteral("⚠️ Praxisschluessel nicht gespeichert: ") + QString::fromUtf8(e.what()));
  }
}

void PracticeKeyService::forget() {
  try {
    store_.remove(QString::fromLatin1(kEntry));
  } catch (const std::exception& e) {
    log(QStringLiteral("⚠️ Praxisschluessel nicht entfernt: ") + QString::fromUtf8(e.what()));
  }
  try {
    installKey(store_.appKey());
  } catch (const std::exception& e) {
    log(QStringLiteral("⚠️ Geraeteschluessel nicht lesbar: ") + QString::fromUtf8(e.what()));
  }
  settledSession_.reset();
  settle(PracticeKeyStatus::Unknown);
}

void PracticeKeyService::settle(PracticeKeyStatus status) { state_.emit(PracticeKeyState{status, attempts_}); }

QCoro::Task<QStringList> PracticeKeyService::sampleEncryptedValues() {
  const std::shared_ptr<PracticeKeyService> self = shared_from_this();
  QStringList values;
  const std::shared_ptr<BackendClient> client = client_;
  for (const SampleSource& source : kSamples) {
    const QString columns = QString::fromLatin1(source.columns);
    Json rows;
    try {
      const PostgrestQuery query =
          client->from(QString::fromLatin1(source.table)).select(columns).limit(kSampleRows);
      QCoro::Task<Json> reading = query.execute();
      rows = co_await std::move(reading);
    } catch (const NetworkException&) {
      throw;
    } catch (const std::exception& e) {
      // A table this role may not read says nothing of the key.
      log(QStringLiteral("ℹ️ Schluesselprobe ") + QString::fromLatin1(source.table) + QStringLiteral(": ") +
          QString::fromUtf8(e.what()));
      continue;
    }
    if (!rows.is_array()) continue;
    for (const Json& row : rows) {
      if (!row.is_object()) continue;
      for (auto it = row.begin(); it != row.end(); ++it)
        if (it->is_string()) values.append(fromStd(it->get<std::string>()));
    }
  }
  co_return values;
}

QCoro::Task<PracticeKeyStatus> PracticeKeyService::ensure(qint64 session) {
  const PracticeKeyStatus settled = status();
  if (settledSession_ == session &&
      (settled == PracticeKeyStatus::Ready || settled == PracticeKeyStatus::NotOffered))
    co_return settled;
  // Held for the whole task: the locator may let go of the service meanwhile.
  const std::shared_ptr<PracticeKeyService> self = shared_from_this();
  settledSession_ = session;
  ++attempts_;
  const std::shared_ptr<BackendClient> client = client_;
  try {
    QCoro::Task<Json> asking = client->rpc(QStringLiteral("get_practice_key"));
    std::optional<QString> key = keyOf(co_await std::move(asking));
    if (!key) {
      // A practice from before the practice key: keep its data readable by
      // adopting the key that wrote it, when this device has it.
      QCoro::Task<QStringList> sampling = sampleEncryptedValues();
      const QStringList sample = co_await std::move(sampling);
      const QString deviceKey = store_.appKey();
      QString offered;
      switch (sampleVerdict(deviceKey, sample)) {
        case SampleVerdict::Reads:
          offered = deviceKey.toLower();
          break;
        case SampleVerdict::NoEncryptedValues:
          offered = newRandomKey();
          break;
        case SampleVerdict::DoesNotRead:
          log(QStringLiteral("🔐 Praxisdaten mit keinem bekannten Schluessel lesbar — Praxisschluessel fehlt noch."));
          settle(PracticeKeyStatus::Unreadable);
          co_return status();
      }
      QCoro::Task<Json> offering =
          client->rpc(QStringLiteral("offer_practice_key"), Json{{"p_key", toStd(offered)}});
      key = keyOf(co_await std::move(offering));
      if (!key) throw std::runtime_error("offer_practice_key gave no key");
      log(QStringLiteral("🔐 Praxisschluessel eingerichtet."));
    }
    keep(*key);
    log(QStringLiteral("🔐 Praxisschluessel geladen."));
    settle(PracticeKeyStatus::Ready);
  } catch (const NetworkException& e) {
    log(QStringLiteral("📴 Praxisschluessel nicht abrufbar (offline): ") + QString::fromUtf8(e.what()));
    settle(PracticeKeyStatus::Offline);
  } catch (const PostgrestException& e) {
    if (isNotOffered(e)) {
      log(QStringLiteral("ℹ️ Backend bietet keinen Praxisschluessel an — Geraeteschluessel bleibt: ") + e.message());
      settle(PracticeKeyStatus::NotOffered);
    } else {
      log(QStringLiteral("⚠️ Praxisschluessel nicht abrufbar: ") + e.message());
      settle(PracticeKeyStatus::Offline);
    }
  } catch (const std::exception& e) {
    log(QStringLiteral("⚠️ Praxisschluessel nicht abrufbar: ") + QString::fromUtf8(e.what()));
    settle(PracticeKeyStatus::Offline);
  }
  co_return status();
}

}  // namespace tolvane
