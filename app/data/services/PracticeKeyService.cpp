/*
 * Settles which key the field and file ciphers use for a practice, and moves values written under
 * this device's own key over to it. installStartKey() covers the time before the backend answers;
 * ensure() then fetches the key or, if there is none, samples stored rows to decide which key to
 * offer. With a key in hand, ensure() first has bringOwnRowsUnder() rewrite the device's rows,
 * then keep() installs and stores the key and settle() publishes the outcome. forget() goes back
 * to the device's own key.
 */
#include "data/services/PracticeKeyService.h"

#include "core/Json.h"
#include "core/Log.h"
#include "core/SecureKeyStore.h"
#include "data/client/BackendClient.h"
#include "data/client/BackendErrors.h"
#include "data/client/PostgrestQuery.h"
#include "model/FieldCipher.h"
#include "model/FileCipher.h"

#include <QCryptographicHash>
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
// With ten rows from each of the four tables, a full sample holds up to 120 values: 50 from
// office, 20 from therapist, 30 from patient and 20 from sent_email.
constexpr std::array<SampleSource, 4> kSamples{{
    {"office", "street,city,email,phone_number,invoice_owner_name"},
    {"therapist", "last_name,email"},
    {"patient", "first_name,last_name,birth_date"},
    {"sent_email", "recipient_email,subject"},
}};
constexpr int kSampleRows = 10;

// Both ciphers change together, so that texts and files of one practice stay under the same key.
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

// Gives nothing for a reply without a well-formed hex key. ensure() reads that as "no key yet" on
// its first request and as a failure after its offer. Lower case lets keys be compared as text.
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
  // ensure() settles these as NotOffered, which holds for the session; other PostgREST errors
  // become Offline and are asked again on the next call.
  return e.status() == 404 || e.code() == QLatin1String("PGRST202") || e.status() == 401 || e.status() == 403;
}

// Rows read per request while the device's own rows are looked for.
constexpr int kRewritePage = 500;

// What the kept entry names: a fingerprint, never the key itself.
QString keyFingerprint(const QString& hexKey) {
  // The prefix keeps this hash different from a plain SHA-256 of the key. Of the 64 hex digits,
  // the first 32 (128 bits) are kept.
  return QString::fromLatin1(
      QCryptographicHash::hash(QByteArray("own-rows:") + hexKey.toLower().toLatin1(), QCryptographicHash::Sha256)
          .toHex()
          .left(32));
}

// The value `own` opens and `practice` does not, written again under
// `practice`; nothing when the practice key opens it already or the value
// is no encrypted one. `unreadable` counts a value neither key opens.
std::optional<QString> valueUnderPracticeKey(const FieldCipher& own, const FieldCipher& practice, const Json& value,
                                             int& unreadable) {
  if (!value.is_string()) return std::nullopt;
  const QString text = fromStd(value.get<std::string>());
  if (!FieldCipher::isEncrypted(text)) return std::nullopt;
  // Trying the practice key first makes the rewrite repeatable: a value moved by an earlier,
  // broken-off run opens here and is left alone. This relies on decryptText() throwing when the
  // key does not fit.
  try {
    practice.decryptText(text);
    return std::nullopt;
  } catch (const std::exception&) {
    // Not the practice's: perhaps this device's own.
  }
  try {
    return practice.encryptValue(own.decryptText(text));
  } catch (const std::exception&) {
    ++unreadable;
    return std::nullopt;
  }
}

}  // namespace

QString ownKeyUnreadableText(int values) {
  return QStringLiteral(
             "%1 verschlüsselte %2 dieser Praxis lässt sich weder mit dem Praxisschlüssel noch mit dem Schlüssel "
             "dieses Geräts öffnen. Sie wurden auf einem anderen Gerät vor dem gemeinsamen Praxisschlüssel "
             "geschrieben: Melde dich dort an, damit es sie unter den Praxisschlüssel bringt.")
      .arg(values)
      .arg(values == 1 ? QStringLiteral("Angabe") : QStringLiteral("Angaben"));
}

// One value that opens settles the verdict, since a practice may hold values under several keys.
// Plain, foreign, own gives Reads; plain and foreign give DoesNotRead; an empty list or plain text
// alone gives NoEncryptedValues.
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

// A failed read and a missing or malformed entry end alike, with the device's own key installed.
// An exception from appKey() is not caught here and reaches the caller.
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

// Offline alone does not tell which key is in use, so the stored entry decides: keep() writes it
// and forget() removes it. A failed read counts as not held.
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

// Removal and reinstalling each have their own try block, so a store that refuses the removal does
// not leave the practice key in the ciphers.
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

// Publishes the counters as they stand, so they must be up to date before the call. Two failed
// tries in a row give {Offline, 1, 0} and {Offline, 2, 0}, which compare as different.
void PracticeKeyService::settle(PracticeKeyStatus status) {
  state_.emit(PracticeKeyState{status, attempts_, unreadableValues_});
}

// The keys come by value, so the coroutine holds its own copies across the waits. It uses two
// ciphers of its own because both keys are needed at once, and ensure() calls keep() only
// afterwards.
QCoro::Task<OwnKeyRewrite> PracticeKeyService::rewriteOwnKeyRows(QString ownKey, QString practiceKey) {
  const std::shared_ptr<PracticeKeyService> self = shared_from_this();
  const std::shared_ptr<BackendClient> client = client_;
  const FieldCipher own(ownKey);
  const FieldCipher practice(practiceKey);
  OwnKeyRewrite result;
  for (const QString& table : FieldCipher::encryptedTables()) {
    const EncryptedColumns columns = FieldCipher::encryptedColumnsOf(table);
    const QStringList names = columns.textColumns + columns.jsonColumns;
    std::optional<qint64> after;
    for (;;) {
      PostgrestQuery query = client->from(table).select(QStringLiteral("id,") + names.join(QLatin1Char(',')));
      // Pages continue after the last id seen. A table of 1200 rows is read as 500, 500 and 200,
      // and the short page ends the loop; with exactly 1000 rows the third read comes back empty
      // and ends it.
      if (after) query.gt(QStringLiteral("id"), *after);
      query.order(QStringLiteral("id")).limit(kRewritePage);
      QCoro::Task<Json> reading = query.execute();
      Json rows;
      try {
        rows = co_await std::move(reading);
      } catch (const NetworkException&) {
        // A lost connection ends the whole rewrite, not just this table. bringOwnRowsUnder() then
        // leaves the fingerprint unwritten, so the next sign-in starts over.
        throw;
      } catch (const std::exception& e) {
        // A table this role may not read holds nothing this device can mend.
        log(QStringLiteral("ℹ️ Eigene Zeilen in ") + table + QStringLiteral(" nicht lesbar: ") +
            QString::fromUtf8(e.what()));
        break;
      }
      if (!rows.is_array() || rows.empty()) break;
      for (const Json& row : rows) {
        if (!row.is_object() || !row.contains("id") || !row["id"].is_number_integer()) continue;
        const qint64 id = row["id"].get<qint64>();
        after = id;
        Json fields = Json::object();
        for (const QString& name : names) {
          const auto it = row.find(toStd(name));
          if (it == row.end()) continue;
          if (std::optional<QString> again = valueUnderPracticeKey(own, practice, *it, result.unreadable))
            fields[toStd(name)] = toStd(*again);
        }
        if (fields.empty()) continue;
        // The blind index goes into the same update as the email, so the two stay in step.
        // fields["email"] already holds the newly encrypted text, which is why the practice key
        // opens it here.
        if (table == QLatin1String("patient") && fields.contains("email"))
          fields["email_hash"] =
              jsonOrNull(practice.emailBlindIndex(practice.decryptText(fromStd(fields["email"].get<std::string>()))));
        // The derived email_hash is not counted: new first_name, email and email_hash make three
        // fields but two values.
        const int values = int(fields.size()) - (fields.contains("email_hash") ? 1 : 0);
        try {
          QCoro::Task<Json> writing = client->from(table).update(fields).eq(QStringLiteral("id"), id).execute();
          co_await std::move(writing);
          result.rewritten += values;
        } catch (const NetworkException&) {
          throw;
        } catch (const std::exception& e) {
          // Counts the row, not its values, and goes on with the next one. A count above zero
          // keeps bringOwnRowsUnder() from recording the rewrite as done.
          ++result.refused;
          log(QStringLiteral("⚠️ Eigene Zeile ") + table + QStringLiteral(" ") + QString::number(id) +
              QStringLiteral(" nicht unter den Praxisschluessel gebracht: ") + QString::fromUtf8(e.what()));
        }
      }
      if (int(rows.size()) < kRewritePage) break;
    }
  }
  result.complete = true;
  co_return result;
}

// Failures of the rewrite are logged and end here, so ensure() still goes on to install the
// practice key. The reference points into ensure()'s frame, which lives on because ensure() awaits
// this task.
QCoro::Task<void> PracticeKeyService::bringOwnRowsUnder(const QString& practiceKey) {
  const std::shared_ptr<PracticeKeyService> self = shared_from_this();
  QString ownKey;
  std::optional<QString> done;
  try {
    ownKey = store_.appKey().toLower();
    done = store_.read(QString::fromLatin1(kOwnRowsEntry));
  } catch (const std::exception& e) {
    log(QStringLiteral("⚠️ Geraeteschluessel nicht lesbar: ") + QString::fromUtf8(e.what()));
    co_return;
  }
  // The device whose key became the practice's, or one that did this
  // already for this practice key, has nothing to bring over.
  if (!SecureKeyStore::isHexKey(ownKey) || ownKey == practiceKey.toLower() || done == keyFingerprint(practiceKey))
    co_return;
  // A probe that answers no marks the work as done for this practice key without reading a row, so
  // later sign-ins stop at the check above.
  if (ownRowsProbe_ && !ownRowsProbe_()) {
    store_.write(QString::fromLatin1(kOwnRowsEntry), keyFingerprint(practiceKey));
    co_return;
  }
  try {
    QCoro::Task<OwnKeyRewrite> rewriting = rewriteOwnKeyRows(ownKey, practiceKey);
    const OwnKeyRewrite result = co_await std::move(rewriting);
    if (result.rewritten > 0)
      log(QStringLiteral("🔐 ") + QString::number(result.rewritten) +
          QStringLiteral(" Werte dieses Geraets unter den Praxisschluessel gebracht."));
    // Set before ensure() calls settle(), which carries the count to the listeners.
    unreadableValues_ = result.unreadable;
    if (result.unreadable > 0)
      log(QStringLiteral("⚠️ ") + QString::number(result.unreadable) +
          QStringLiteral(" verschluesselte Werte der Praxis oeffnet kein Schluessel dieses Geraets."));
    // Rows the backend refused are tried again at the next sign-in.
    if (result.complete && result.refused == 0) store_.write(QString::fromLatin1(kOwnRowsEntry), keyFingerprint(practiceKey));
  } catch (const std::exception& e) {
    log(QStringLiteral("⚠️ Eigene Zeilen nicht unter den Praxisschluessel gebracht (naechste Anmeldung): ") +
        QString::fromUtf8(e.what()));
  }
}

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
      // Skipping the table would shorten the sample. If the connection failed for all of them, the
      // empty sample would read as NoEncryptedValues, and ensure() would offer a random key for a
      // practice that may already have encrypted data.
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
          // Nothing is offered here: a key that reads none of the sample would become the
          // practice's key while those values stayed closed.
          settle(PracticeKeyStatus::Unreadable);
          co_return status();
      }
      QCoro::Task<Json> offering =
          client->rpc(QStringLiteral("offer_practice_key"), Json{{"p_key", toStd(offered)}});
      // The key is taken from the reply, not from `offered`: if the backend answers with a
      // different one, this device goes on with that.
      key = keyOf(co_await std::move(offering));
      if (!key) throw std::runtime_error("offer_practice_key gave no key");
      log(QStringLiteral("🔐 Praxisschluessel eingerichtet."));
    }
    // Rows this device wrote under its own key before the practice had one
    // are read with that key and written again under the practice's.
    QCoro::Task<void> bringing = bringOwnRowsUnder(*key);
    // Runs before keep() and Ready, so whoever waits for Ready finds the rows already moved, as
    // far as the rewrite succeeded.
    co_await std::move(bringing);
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
