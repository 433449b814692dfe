#pragma once
// Deterministic encryption of the sensitive columns of backend rows
// ("enc1:" values), so that the backend only ever holds them encrypted while
// the application and the local database see plain values.

#include "core/DateTime.h"
#include "core/Json.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane {

struct EncryptedColumns {
  QStringList textColumns;
  QStringList jsonColumns;
  bool isEmpty() const { return textColumns.isEmpty() && jsonColumns.isEmpty(); }
};

// Every failure of the cipher is a FormatError:
//   "odd hex length"             key text with an odd number of digits
//   "malformed encrypted field"  no "." or an empty nonce part
//   "encrypted field: truncated" nonce not 12 bytes or sealed part under 16
//   "encrypted field: <cause>"   Base64, authentication (wrong key, changed
//                                value), UTF-8 or JSON failures
class FieldCipher {
 public:
  static constexpr const char* kPrefix = "enc1:";

  // The process-wide instance, keyed with the app key (SecureKeyStore)
  // unless install() gave it a key.
  static FieldCipher& instance();
  // Replaces the process-wide instance's key (start-up, sign-in, tests).
  // Other threads may be opening values with the instance meanwhile: each
  // value is opened, and each row or value sealed, with the old key or the
  // new one, never a mix or a key being replaced.
  static void install(const QString& appKeyHex);

  explicit FieldCipher(const QString& appKeyHex);  // throws FormatError("odd hex length")
  // A cipher under the key `other` holds now.
  FieldCipher(const FieldCipher& other);
  FieldCipher& operator=(const FieldCipher&) = delete;

  static bool isEncrypted(const Json& value);
  static bool isEncrypted(const QString& value);
  static EncryptedColumns encryptedColumnsOf(const QString& table);
  // Every backend table with encrypted columns, sorted by name.
  static QStringList encryptedTables();

  // The empty text and texts already beginning "enc1:" are returned unchanged.
  QString encryptValue(const QString& plain) const;
  // Returns the plain text of an "enc1:" text; other values unchanged.
  Json decryptValue(const Json& value) const;
  QString decryptText(const QString& value) const;

  Json encryptRow(const QString& table, const Json& row) const;
  Json decryptRow(const QString& table, const Json& row) const;
  // The row with its encrypted values opened, read as a `const Json&`: the
  // row itself where none of its values is encrypted (no copy), else a copy
  // with them opened. Refers to `row`, so it must not outlive it.
  class OpenedRow {
   public:
    const Json& operator*() const { return opened_ ? *opened_ : *row_; }
    const Json* operator->() const { return &**this; }

   private:
    friend class FieldCipher;
    explicit OpenedRow(const Json& row) : row_(&row) {}
    const Json* row_;
    std::optional<Json> opened_;
  };
  OpenedRow openRow(const QString& table, const Json& row) const;
  // While one lives on its thread, openRow() and decryptRow() take `row`,
  // whose values decryptRowInPlace opened for `table`, as it stands: its
  // values are opened once, as decryptRow opens a row, and not looked for
  // again (a plain text that itself begins "enc1:" stays that text).
  class OpenedInPlace {
   public:
    OpenedInPlace(const QString& table, const Json& row) noexcept;
    ~OpenedInPlace();
    OpenedInPlace(const OpenedInPlace&) = delete;
    OpenedInPlace& operator=(const OpenedInPlace&) = delete;

   private:
    friend class FieldCipher;
    const QString& table_;
    const Json& row_;
    const OpenedInPlace* previous_;
  };
  // The values one thread opened, by their sealed texts, for the rows it
  // opens next. The encryption is deterministic (the nonce is derived from
  // the plain text), so the doctors, insurers, towns and names a practice's
  // rows share come as the same sealed texts again and again; one already
  // opened under the same key opens to the same plain text, and its
  // decryption and check are not repeated. Only values that opened are
  // noted, a bounded number of short ones, kept as long as the note lives
  // (the caller's: one range of rows). Belongs to one thread.
  class OpenedValues {
   public:
    OpenedValues() = default;
    OpenedValues(const OpenedValues&) = delete;
    OpenedValues& operator=(const OpenedValues&) = delete;
    // How many values were found noted, and how many opened and noted.
    size_t found() const { return found_; }
    size_t noted() const { return noted_; }

   private:
    friend class FieldCipher;
    // Forgets every value noted under another key than `key`.
    void keyedWith(const QByteArray& key);
    // The plain text noted for `sealed`, or null; `slot` is where it is or
    // would be noted, `hash` its hash.
    const std::string* find(std::string_view sealed, size_t& slot, size_t& hash);
    void note(size_t slot, size_t hash, std::string_view sealed, const std::string& plain);
    struct Slot {
      size_t hash = 0;
      std::string sealed;  // empty: nothing noted here
      std::string plain;
    };
    std::vector<Slot> slots_;  // made on the first value noted
    QByteArray key_;           // the encryption key every noted value opened under
    size_t found_ = 0;
    size_t noted_ = 0;
  };
  // Opens the row's encrypted values where they stand (no copy of the row),
  // as decryptRow does, with the thread's one cipher context and buffers for
  // every value of every row it opens; throws as decryptRow does, leaving
  // the values before the failing one opened. With `opened`, values noted
  // there are taken from it and the values opened here are noted.
  void decryptRowInPlace(const QString& table, Json& row, OpenedValues* opened = nullptr) const;
  // Lower-case hex HMAC-SHA-256 of the trimmed, lower-cased address; nothing
  // when that is empty.
  std::optional<QString> emailBlindIndex(const std::optional<QString>& email) const;

  static QByteArray deriveKey(const QByteArray& master, const QByteArray& label);
  // Hex digits to bytes: FormatError on an odd length or a non-hex digit.
  static QByteArray parseHexKey(const QString& hex);

 private:
  struct Keys {
    QByteArray encryption;
    QByteArray nonce;
    QByteArray index;
  };
  static std::unique_ptr<const Keys> keysOf(const QString& appKeyHex);
  // The keys in use, read once per value or row.
  const Keys& keys() const { return *keys_.load(std::memory_order_acquire); }

  // The plain text's UTF-8 of an "enc1:" value (its prefix is not checked
  // again); throws as decryptText does.
  static std::string openValue(const Keys& keys, std::string_view value);
  // The same into `plain` (its old contents replaced).
  static void openValueInto(const Keys& keys, std::string_view value, std::string& plain);
  // encryptValue, decryptText and emailBlindIndex under the given keys.
  static QString sealValue(const Keys& keys, const QString& plain);
  static QString openText(const Keys& keys, const QString& value);
  static std::optional<QString> blindIndex(const Keys& keys, const std::optional<QString>& email);

  // The keys this cipher was made with.
  std::unique_ptr<const Keys> ownKeys_;
  // Never changed in place: install() publishes a new set here and keeps
  // the one it replaces, which a thread may still be reading, alive.
  std::atomic<const Keys*> keys_;
};

// "HH:mm" from any value whose text starts with h:mm or hh:mm; nothing otherwise.
std::optional<QString> normalizeTimeOfDayText(const Json* value);

}  // namespace tolvane
