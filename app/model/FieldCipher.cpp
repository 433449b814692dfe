#include "model/FieldCipher.h"

#include "core/Base64.h"
#include "core/SecureKeyStore.h"

#include <QByteArrayView>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tolvane {

namespace {

constexpr int kNonceLength = 12;
constexpr int kTagLength = 16;

QByteArray hmacSha256(const QByteArray& key, const QByteArray& data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int outLength = 0;
  const unsigned char* result =
      HMAC(EVP_sha256(), key.constData(), int(key.size()),
           reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size()), out, &outLength);
  if (result == nullptr) throw FormatError("encrypted field: HMAC failed");
  return QByteArray(reinterpret_cast<const char*>(out), int(outLength));
}

// Threads of the pool keep their cipher contexts until they end, and at the
// process's exit some end only after the exit handlers have run. OpenSSL's
// own exit handler unloads its providers, after which freeing such a
// context leaves the provider's part of it behind; so OpenSSL stays loaded
// until the process is gone. Run at load, before the database's first
// encryption starts OpenSSL with its handler.
const bool kOpenSslKeptUntilExit = OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;

struct CipherContext {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  ~CipherContext() { EVP_CIPHER_CTX_free(ctx); }
  CipherContext() = default;
  CipherContext(const CipherContext&) = delete;
  CipherContext& operator=(const CipherContext&) = delete;
};

// AES-256-GCM without additional data; the result is cipher text + 16-byte tag.
QByteArray sealGcm(const QByteArray& key, const QByteArray& nonce, const QByteArray& plain) {
  CipherContext c;
  auto fail = [] { throw FormatError("encrypted field: encryption failed"); };
  if (c.ctx == nullptr) fail();
  if (EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1) fail();
  if (EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, int(nonce.size()), nullptr) != 1) fail();
  if (EVP_EncryptInit_ex(c.ctx, nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                         reinterpret_cast<const unsigned char*>(nonce.constData())) != 1) {
    fail();
  }
  QByteArray out(plain.size() + kTagLength, Qt::Uninitialized);
  auto* dst = reinterpret_cast<unsigned char*>(out.data());
  int length = 0;
  if (!plain.isEmpty() &&
      EVP_EncryptUpdate(c.ctx, dst, &length, reinterpret_cast<const unsigned char*>(plain.constData()),
                        int(plain.size())) != 1) {
    fail();
  }
  int finalLength = 0;
  if (EVP_EncryptFinal_ex(c.ctx, dst + length, &finalLength) != 1) fail();
  length += finalLength;
  if (EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, kTagLength, dst + length) != 1) fail();
  out.resize(length + kTagLength);
  return out;
}

// One decryption context per thread, its cipher fetched once and its key
// set once: setting AES-GCM up afresh for every value cost more than
// decrypting the value (a first load decrypts millions of them).
struct DecryptContext {
  EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  QByteArray key;  // the key ctx holds; empty until one is set
  ~DecryptContext() {
    EVP_CIPHER_CTX_free(ctx);
    EVP_CIPHER_free(cipher);
  }
};

// Decrypts `sealed` (cipher text and tag) into `plain`, which is resized to
// the plain text; nothing of it is to be used unless this returns.
void openGcmInto(const QByteArray& key, const unsigned char* iv, int nonceLength, const unsigned char* sealed,
                 int sealedLength, std::string& plain) {
  thread_local DecryptContext c;
  auto fail = [&](const char* why) {
    // The next value sets the key again rather than trust a context that failed.
    c.key.clear();
    throw FormatError(std::string("encrypted field: ") + why);
  };
  if (c.ctx == nullptr || c.cipher == nullptr) fail("decryption failed");
  if (c.key != key || key.isEmpty()) {
    c.key.clear();
    if (EVP_DecryptInit_ex(c.ctx, c.cipher, nullptr, nullptr, nullptr) != 1) fail("decryption failed");
    if (EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, nonceLength, nullptr) != 1) {
      fail("decryption failed");
    }
    if (EVP_DecryptInit_ex(c.ctx, nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.constData()), iv) !=
        1) {
      fail("decryption failed");
    }
    c.key = key;
  } else if (EVP_DecryptInit_ex(c.ctx, nullptr, nullptr, nullptr, iv) != 1) {
    fail("decryption failed");
  }
  const int cipherLength = sealedLength - kTagLength;
  plain.resize(size_t(cipherLength));
  auto* dst = reinterpret_cast<unsigned char*>(plain.data());
  int length = 0;
  if (cipherLength > 0 && EVP_DecryptUpdate(c.ctx, dst, &length, sealed, cipherLength) != 1) {
    fail("decryption failed");
  }
  // OpenSSL copies the tag; it is read from the sealed bytes where they are.
  void* tag = const_cast<unsigned char*>(sealed + cipherLength);
  if (EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, kTagLength, tag) != 1) fail("decryption failed");
  int finalLength = 0;
  // A wrong key or a changed value fails here: nothing of the plain text is
  // handed out unless the tag checks.
  if (EVP_DecryptFinal_ex(c.ctx, dst + length, &finalLength) != 1) fail("authentication failed");
  plain.resize(size_t(length + finalLength));
}

// Base64 of a part of a value's UTF-8 bytes (any byte outside the
// alphabet, as every byte of a non-ASCII character is, is refused).
// The bytes of a value up to this size are decoded into a buffer the thread
// keeps (no heap block per value); a larger value gets one of its own, so
// that no thread keeps the room of the largest value it ever opened.
constexpr size_t kKeptDecodeBytes = 16 * 1024;

// A Base64 part of an encrypted value decoded into `kept` or, when it is
// larger than that keeps, into `own`; answers where the bytes are and how many.
std::pair<const unsigned char*, int> decodeBase64Into(std::string_view part, std::vector<unsigned char>& kept,
                                                      std::vector<unsigned char>& own) {
  const size_t bound = decodedBase64Bound(part.size());
  std::vector<unsigned char>& out = bound <= kKeptDecodeBytes ? kept : own;
  if (out.size() < bound) out.resize(bound);
  const std::optional<size_t> decoded = decodeBase64Strict(part, out.data());
  if (!decoded) throw FormatError("encrypted field: invalid Base64");
  return {out.data(), int(*decoded)};
}

// The plain text's UTF-8 as the text is read: refused unless well formed
// (the decoder's own check: no overlong forms, no surrogates, nothing above
// U+10FFFF), one byte order mark at its start dropped (as the UTF-8 decoder
// drops it), in place.
void makeStrictUtf8(std::string& bytes) {
  if (!QByteArrayView(bytes.data(), qsizetype(bytes.size())).isValidUtf8())
    throw FormatError("encrypted field: invalid UTF-8");
  if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
}

// A table's encrypted columns, with their names as the rows' keys.
struct TableColumns {
  EncryptedColumns columns;
  std::vector<std::string> textKeys;
  std::vector<std::string> jsonKeys;
  // Each column's place in the lists: the text columns' first, then the
  // JSON columns' after them.
  std::unordered_map<std::string, size_t> places;
};

const QHash<QString, EncryptedColumns>& columnMap() {
  static const QHash<QString, EncryptedColumns> map = [] {
    auto list = [](const char* names) {
      return names[0] == '\0' ? QStringList() : QString::fromLatin1(names).split(QLatin1Char(','));
    };
    QHash<QString, EncryptedColumns> m;
    auto add = [&](const char* table, const char* text, const char* json) {
      m.insert(QString::fromLatin1(table), EncryptedColumns{list(text), list(json)});
    };
    add("patient",
        "first_name,last_name,birth_date,street,house_number,city,zip,location,phone_number,email,"
        "insurance_company,insurance_number,insured_person,doctor,notes,availability",
        "previous_names");
    add("prescription",
        "first_name,last_name,birth_date,patient_street,patient_house_number,patient_zip_code,patient_city,"
        "insurance_company,doctor,additional_doctor,doctor_bsnr,doctor_lanr,diagnosis,icd10_code,"
        "accident_date,case_number,abort_reason,lead_symptom_text,therapy_goals,"
        "doctor_consult_frequency_note,doctor_consult_group_note,personnel_number",
        "");
    add("pain_areas", "description", "pain_character,data");
    add("appointment", "notes,note,report,status_reason", "");
    add("patient_images", "title,note", "");
    add("patient_signature", "", "proposed_data");
    add("examination", "", "answers");
    add("patient_account", "", "data");
    add("patient_referral", "name,phone,email", "");
    add("patient_review_feedback", "message", "");
    add("waitlist_entries", "note,availability_text", "availability_slots");
    add("sent_email", "recipient_email,subject,body,error_message", "metadata");
    add("invoice", "notes,recipient_override", "");
    add("invoice_item", "description", "");
    add("letter_dispatch", "recipient_name", "");
    add("pending_booking", "first_name,last_name,email,phone,birth_date", "prescription,prescription_groups");
    add("calendar_day_note", "note", "");
    add("therapist_absence", "reason", "");
    add("therapist", "last_name,email,phone_number", "");
    add("office",
        "street,house_number,zip,city,phone_number,fax,email,invoice_owner_name,invoice_tax_number,"
        "invoice_vat_id,invoice_bank_name,invoice_iban,invoice_bic",
        "");
    add("office_signup_request", "first_name,last_name,email,phone_number", "");
    add("ai_field_input", "input", "");
    return m;
  }();
  return map;
}

const QHash<QString, TableColumns>& columnKeyMap() {
  static const QHash<QString, TableColumns> map = [] {
    QHash<QString, TableColumns> m;
    for (auto it = columnMap().begin(); it != columnMap().end(); ++it) {
      TableColumns& t = m[it.key()];
      t.columns = it.value();
      for (const QString& c : t.columns.textColumns) t.textKeys.push_back(c.toStdString());
      for (const QString& c : t.columns.jsonColumns) t.jsonKeys.push_back(c.toStdString());
      for (const std::string& key : t.textKeys) t.places.emplace(key, t.places.size());
      for (const std::string& key : t.jsonKeys) t.places.emplace(key, t.places.size());
    }
    return m;
  }();
  return map;
}

int hexDigit(QChar c) {
  const char16_t u = c.unicode();
  if (u >= '0' && u <= '9') return u - '0';
  if (u >= 'a' && u <= 'f') return u - 'a' + 10;
  if (u >= 'A' && u <= 'F') return u - 'A' + 10;
  return -1;
}

QMutex& instanceMutex() {
  static QMutex mutex;
  return mutex;
}

std::unique_ptr<FieldCipher>& instanceSlot() {
  static std::unique_ptr<FieldCipher> slot;
  return slot;
}

}  // namespace

// ---------------------------------------------------------------- keys

QByteArray FieldCipher::parseHexKey(const QString& hex) {
  if (hex.size() % 2 != 0) throw FormatError("odd hex length");
  QByteArray out;
  out.reserve(hex.size() / 2);
  for (qsizetype i = 0; i < hex.size(); i += 2) {
    const int high = hexDigit(hex[i]);
    const int low = hexDigit(hex[i + 1]);
    if (high < 0 || low < 0) throw FormatError("invalid hex digit in key");
    out.append(char(high * 16 + low));
  }
  return out;
}

QByteArray FieldCipher::deriveKey(const QByteArray& master, const QByteArray& label) {
  return hmacSha256(master, label);
}

std::unique_ptr<const FieldCipher::Keys> FieldCipher::keysOf(const QString& appKeyHex) {
  const QByteArray master = parseHexKey(appKeyHex);
  return std::make_unique<const Keys>(Keys{deriveKey(master, QByteArrayLiteral("velmor-field-enc-v1")),
                                           deriveKey(master, QByteArrayLiteral("velmor-field-iv-v1")),
                                           deriveKey(master, QByteArrayLiteral("velmor-field-index-v1"))});
}

FieldCipher::FieldCipher(const QString& appKeyHex) : ownKeys_(keysOf(appKeyHex)), keys_(ownKeys_.get()) {}

FieldCipher::FieldCipher(const FieldCipher& other)
    : ownKeys_(std::make_unique<const Keys>(other.keys())), keys_(ownKeys_.get()) {}

// The instance once made: it is never replaced (install() changes its
// keys), so the page pool's threads, which ask for it for every row they
// read, find it without the lock.
namespace {
std::atomic<FieldCipher*>& madeInstance() {
  static std::atomic<FieldCipher*> made{nullptr};
  return made;
}
}  // namespace

FieldCipher& FieldCipher::instance() {
  if (FieldCipher* made = madeInstance().load(std::memory_order_acquire)) return *made;
  {
    QMutexLocker lock(&instanceMutex());
    if (auto& slot = instanceSlot()) return *slot;
  }
  // Resolved outside the lock: the keyring may wait in an event loop.
  // A failure (no key, a bad key) leaves the slot empty, so every later use
  // fails the same way instead of running with a wrong key.
  const QString appKey = SecureKeyStore::instance().appKey();
  auto fresh = std::make_unique<FieldCipher>(appKey);
  QMutexLocker lock(&instanceMutex());
  auto& slot = instanceSlot();
  if (!slot) slot = std::move(fresh);
  madeInstance().store(slot.get(), std::memory_order_release);
  return *slot;
}

void FieldCipher::install(const QString& appKeyHex) {
  std::unique_ptr<const Keys> fresh = keysOf(appKeyHex);
  QMutexLocker lock(&instanceMutex());
  auto& slot = instanceSlot();
  if (!slot) {
    slot = std::make_unique<FieldCipher>(appKeyHex);
    madeInstance().store(slot.get(), std::memory_order_release);
    return;
  }
  // The same object under the new keys: references handed out by
  // instance() stay valid, and a thread amid a value keeps the old set.
  // The sets replaced are kept for the process's life, as a thread that
  // read one may still be using it; a process installs a key a few times
  // (start, sign-in, sign-out), so few are ever kept.
  static std::vector<std::unique_ptr<const Keys>> installed;
  slot->keys_.store(fresh.get(), std::memory_order_release);
  installed.push_back(std::move(fresh));
}

// ---------------------------------------------------------------- values

bool FieldCipher::isEncrypted(const QString& value) { return value.startsWith(QLatin1String(kPrefix)); }

bool FieldCipher::isEncrypted(const Json& value) {
  if (!value.is_string()) return false;
  return value.get_ref<const std::string&>().rfind(kPrefix, 0) == 0;
}

EncryptedColumns FieldCipher::encryptedColumnsOf(const QString& table) {
  return columnMap().value(table);
}

QStringList FieldCipher::encryptedTables() {
  QStringList tables = columnMap().keys();
  tables.sort();
  return tables;
}

QString FieldCipher::encryptValue(const QString& plain) const { return sealValue(keys(), plain); }

QString FieldCipher::sealValue(const Keys& k, const QString& plain) {
  if (plain.isEmpty() || isEncrypted(plain)) return plain;
  const QByteArray bytes = plain.toUtf8();
  const QByteArray nonce = hmacSha256(k.nonce, bytes).left(kNonceLength);
  const QByteArray sealed = sealGcm(k.encryption, nonce, bytes);
  return QLatin1String(kPrefix) + QString::fromLatin1(nonce.toBase64()) + QLatin1Char('.') +
         QString::fromLatin1(sealed.toBase64());
}

std::string FieldCipher::openValue(const Keys& keys, std::string_view value) {
  std::string plain;
  openValueInto(keys, value, plain);
  return plain;
}

void FieldCipher::openValueInto(const Keys& keys, std::string_view value, std::string& plain) {
  const std::string_view body = value.substr(std::strlen(kPrefix));
  const size_t dot = body.find('.');
  if (dot == std::string_view::npos || dot == 0) throw FormatError("malformed encrypted field");
  thread_local std::vector<unsigned char> keptNonce;
  thread_local std::vector<unsigned char> keptSealed;
  std::vector<unsigned char> ownNonce;
  std::vector<unsigned char> ownSealed;
  const auto [nonce, nonceLength] = decodeBase64Into(body.substr(0, dot), keptNonce, ownNonce);
  const auto [sealed, sealedLength] = decodeBase64Into(body.substr(dot + 1), keptSealed, ownSealed);
  if (nonceLength != kNonceLength || sealedLength < kTagLength) {
    throw FormatError("encrypted field: truncated");
  }
  openGcmInto(keys.encryption, nonce, nonceLength, sealed, sealedLength, plain);
  makeStrictUtf8(plain);
}

QString FieldCipher::decryptText(const QString& value) const { return openText(keys(), value); }

QString FieldCipher::openText(const Keys& keys, const QString& value) {
  if (!isEncrypted(value)) return value;
  return QString::fromStdString(openValue(keys, value.toStdString()));
}

Json FieldCipher::decryptValue(const Json& value) const {
  if (!isEncrypted(value)) return value;
  return Json(openValue(keys(), value.get_ref<const std::string&>()));
}

// ---------------------------------------------------------------- rows

Json FieldCipher::encryptRow(const QString& table, const Json& row) const {
  const EncryptedColumns columns = encryptedColumnsOf(table);
  if (columns.isEmpty() || !row.is_object()) return row;
  // One key set for the whole row, whatever is installed meanwhile.
  const Keys& k = keys();
  Json out = row;
  for (const QString& column : columns.textColumns) {
    const auto it = out.find(toStd(column));
    if (it == out.end() || it->is_null()) continue;
    const QString text = it->is_string() ? fromStd(it->get_ref<const std::string&>()) : jsonValueText(*it);
    *it = toJsonValue(sealValue(k, text));
  }
  for (const QString& column : columns.jsonColumns) {
    const auto it = out.find(toStd(column));
    if (it == out.end() || it->is_null() || isEncrypted(*it)) continue;
    *it = toJsonValue(sealValue(k, jsonText(*it)));
  }
  if (table == QLatin1String("patient") && out.contains("email")) {
    const Json& email = row["email"];
    std::optional<QString> plain;
    if (email.is_string()) {
      plain = openText(k, fromStd(email.get_ref<const std::string&>()));
    } else if (!email.is_null()) {
      plain = jsonValueText(email);
    }
    out["email_hash"] = jsonOrNull(blindIndex(k, plain));
  }
  return out;
}

namespace {

// The table's column keys, or null when none of its values is encrypted.
const TableColumns* encryptedKeysOf(const QString& table, const Json& row) {
  const auto keys = columnKeyMap().constFind(table);
  if (keys == columnKeyMap().constEnd() || keys->columns.isEmpty() || !row.is_object()) return nullptr;
  return &*keys;
}

// The members of a row that hold an encrypted value of one of the table's
// columns, in the order of the table's lists (its text columns, then its
// JSON columns), as a search of the row for each column in turn finds
// them: one pass over the row's members, a member's key looked up only
// where its value is an "enc1:" text. (A search for each column went round
// the row for every column the row lacks or holds out of the lists' order.)
// Into `found` (its old contents replaced); each with its column's place.
template <class Row>  // Json or const Json
void encryptedMembers(const TableColumns& keys, Row& row, std::vector<std::pair<size_t, Row*>>& found) {
  found.clear();
  for (auto& member : row.template get_ref<std::conditional_t<std::is_const_v<Row>, const Json::object_t, Json::object_t>&>()) {
    if (!FieldCipher::isEncrypted(member.second)) continue;
    const auto place = keys.places.find(member.first);
    if (place == keys.places.end()) continue;
    found.emplace_back(place->second, &member.second);
  }
  // Mostly in order already; an object holds each key once.
  for (size_t i = 1; i < found.size(); ++i)
    for (size_t j = i; j > 0 && found[j - 1].first > found[j].first; --j) std::swap(found[j - 1], found[j]);
}

bool hasEncryptedValue(const TableColumns& keys, const Json& row) {
  for (const auto& member : row.get_ref<const Json::object_t&>())
    if (FieldCipher::isEncrypted(member.second) && keys.places.count(member.first) != 0) return true;
  return false;
}

}  // namespace

Json FieldCipher::decryptRow(const QString& table, const Json& row) const {
  OpenedRow opened = openRow(table, row);
  return opened.opened_ ? std::move(*opened.opened_) : row;
}

namespace {
thread_local const FieldCipher::OpenedInPlace* openedInPlace = nullptr;
}  // namespace

FieldCipher::OpenedInPlace::OpenedInPlace(const QString& table, const Json& row) noexcept
    : table_(table), row_(row), previous_(std::exchange(openedInPlace, this)) {}

FieldCipher::OpenedInPlace::~OpenedInPlace() { openedInPlace = previous_; }

FieldCipher::OpenedRow FieldCipher::openRow(const QString& table, const Json& row) const {
  OpenedRow opened(row);
  if (const OpenedInPlace* inPlace = openedInPlace; inPlace && &inPlace->row_ == &row && inPlace->table_ == table)
    return opened;
  const TableColumns* keys = encryptedKeysOf(table, row);
  if (!keys || !hasEncryptedValue(*keys, row)) return opened;
  opened.opened_ = row;
  decryptRowInPlace(table, *opened.opened_);
  return opened;
}

namespace {

// A power of two. Far more than the different short values of a range of
// rows mostly hold; each value noted costs its sealed and its plain text.
constexpr size_t kOpenedValueSlots = 1024;
// Longer values (notes, reports) rarely come twice and are not noted.
constexpr size_t kLongestNotedValue = 384;

}  // namespace

void FieldCipher::OpenedValues::keyedWith(const QByteArray& key) {
  if (key_ == key) return;
  for (Slot& slot : slots_) slot.sealed.clear();
  key_ = key;
}

const std::string* FieldCipher::OpenedValues::find(std::string_view sealed, size_t& slot, size_t& hash) {
  hash = std::hash<std::string_view>{}(sealed);
  slot = hash & (kOpenedValueSlots - 1);
  if (slots_.empty()) return nullptr;
  const Slot& s = slots_[slot];
  if (s.hash != hash || s.sealed.empty() || s.sealed != sealed) return nullptr;
  ++found_;
  return &s.plain;
}

void FieldCipher::OpenedValues::note(size_t slot, size_t hash, std::string_view sealed, const std::string& plain) {
  if (sealed.size() > kLongestNotedValue) return;
  if (slots_.empty()) slots_.resize(kOpenedValueSlots);
  Slot& s = slots_[slot];
  s.hash = hash;
  s.sealed.assign(sealed);
  s.plain.assign(plain);
  ++noted_;
}

void FieldCipher::decryptRowInPlace(const QString& table, Json& row, OpenedValues* opened) const {
  const TableColumns* keys = encryptedKeysOf(table, row);
  if (!keys) return;
  // One key set for the whole row, whatever is installed meanwhile.
  const Keys& k = this->keys();
  if (opened) opened->keyedWith(k.encryption);
  // The thread's buffer for the plain texts: a value's text is swapped into
  // the row and the sealed text it replaces serves the next value.
  thread_local std::string plain;
  // The plain text of the sealed value: noted, or opened here (and noted).
  const auto open = [&](const std::string& value) -> const std::string& {
    size_t slot = 0;
    size_t hash = 0;
    if (opened) {
      if (const std::string* noted = opened->find(value, slot, hash)) return *noted;
    }
    openValueInto(k, value, plain);
    if (opened) opened->note(slot, hash, value, plain);
    return plain;
  };
  thread_local std::vector<std::pair<size_t, Json*>> members;
  encryptedMembers(*keys, row, members);
  const size_t textColumns = keys->textKeys.size();
  for (const auto& [place, it] : members) {
    if (place < textColumns) {
      std::string& value = it->get_ref<std::string&>();
      const std::string& text = open(value);
      if (&text == &plain) {
        value.swap(plain);
      } else {
        value.assign(text);
      }
      continue;
    }
    const std::string& text = open(it->get_ref<const std::string&>());
    std::optional<Json> decoded = parseJsonBytes(QByteArray::fromRawData(text.data(), qsizetype(text.size())));
    if (!decoded) throw FormatError("encrypted field: invalid JSON");
    *it = std::move(*decoded);
  }
}

std::optional<QString> FieldCipher::emailBlindIndex(const std::optional<QString>& email) const {
  return blindIndex(keys(), email);
}

std::optional<QString> FieldCipher::blindIndex(const Keys& keys, const std::optional<QString>& email) {
  if (!email) return std::nullopt;
  const QString normalized = email->trimmed().toLower();
  if (normalized.isEmpty()) return std::nullopt;
  return QString::fromLatin1(hmacSha256(keys.index, normalized.toUtf8()).toHex());
}

// ---------------------------------------------------------------- time text

std::optional<QString> normalizeTimeOfDayText(const Json* value) {
  if (value == nullptr || value->is_null()) return std::nullopt;
  static const QRegularExpression pattern(QStringLiteral("^([0-9]{1,2}):([0-9]{2})"));
  const auto match = pattern.match(jsonValueText(*value).trimmed());
  if (!match.hasMatch()) return std::nullopt;
  return match.captured(1).rightJustified(2, QLatin1Char('0')) + QLatin1Char(':') + match.captured(2);
}

}  // namespace tolvane
