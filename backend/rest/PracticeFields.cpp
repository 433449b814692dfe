/*
 * Turns a stored row into a readable copy in three steps: the row names its practice, the practice
 * yields a cipher, and the cipher opens the columns listed for the table. Where a step finds
 * nothing, the value goes back as it came. Whole rows and single members share this path and the
 * ciphers one object has gathered.
 */
#include "rest/PracticeFields.h"

#include "core/Log.h"
#include "model/FieldCipher.h"
#include "rest/Engine.h"
#include "rest/PracticeKeys.h"

namespace tolvane::backend {

namespace {

// The id must be present and an integer, so a row selected without it stays encrypted. For {"id":
// 7, "office_id": 3} this gives 7 in table `office` and 3 in any other.
std::optional<qint64> practiceOf(const QString& table, const Json& row) {
  const char* key = table == QLatin1String("office") ? "id" : "office_id";
  if (!row.is_object() || !row.contains(key) || !row[key].is_number_integer()) return std::nullopt;
  return row[key].get<qint64>();
}

}  // namespace

PracticeFields::PracticeFields(Engine& engine) : engine_(engine) {}

PracticeFields::~PracticeFields() = default;

std::shared_ptr<const FieldCipher> practiceCipherOf(Engine& engine, qint64 officeId) {
  // An engine outside a server (a tool on the database) has no wrapping
  // key: it reads the fields as stored.
  if (engine.practiceKeyWrap().isEmpty()) return nullptr;
  try {
    if (const auto key = PracticeKeys(engine).key(officeId)) return std::make_shared<const FieldCipher>(*key);
  } catch (const std::exception& e) {
    // A key that does not open reads as none: the fields stay unreadable.
    logf(QStringLiteral("⚠️ local backend: practice %1: %2"), officeId, e.what());
  }
  return nullptr;
}

// A null result is kept too: a key stored after the first lookup is only seen by a new object. The
// pointer belongs to the cache, which never drops an entry, and must not outlive this object.
const FieldCipher* PracticeFields::cipherOf(qint64 officeId) {
  auto it = ciphers_.find(officeId);
  if (it == ciphers_.end()) it = ciphers_.insert(officeId, practiceCipherOf(engine_, officeId));
  return it->get();
}

namespace {

// A stored value opened in place; a JSON column's value parsed again.
void openValue(const FieldCipher& cipher, Json& value, bool json) {
  if (!FieldCipher::isEncrypted(value)) return;
  try {
    // Decrypted into its own variable, so a throw or JSON text that does not parse leaves the
    // stored value whole.
    const Json plain = cipher.decryptValue(value);
    if (!json) {
      value = plain;
    } else if (auto parsed = parseJsonText(fromStd(plain.get<std::string>()))) {
      value = std::move(*parsed);
    }
  } catch (const std::exception&) {
    // Written under another key or changed: left as stored, unreadable.
  }
}

}  // namespace

Json PracticeFields::opened(const QString& table, const Json& row) {
  const EncryptedColumns columns = FieldCipher::encryptedColumnsOf(table);
  if (columns.isEmpty() || !row.is_object()) return row;
  const auto office = practiceOf(table, row);
  const FieldCipher* cipher = office ? cipherOf(*office) : nullptr;
  if (!cipher) return row;
  Json out = row;
  auto open = [&](const QString& column, bool json) {
    // Looked up with find because `[]` would add a null member for each column the row lacks.
    if (const auto it = out.find(toStd(column)); it != out.end()) openValue(*cipher, *it, json);
  };
  for (const QString& column : columns.textColumns) open(column, false);
  for (const QString& column : columns.jsonColumns) open(column, true);
  return out;
}

Json PracticeFields::member(const QString& table, const Json& row, const char* column) {
  if (!row.is_object() || !row.contains(column)) return Json();
  Json value = row[column];
  // Plain values return here, before any column list or key is needed.
  if (!FieldCipher::isEncrypted(value)) return value;
  const EncryptedColumns columns = FieldCipher::encryptedColumnsOf(table);
  const QString name = QString::fromLatin1(column);
  const bool json = columns.jsonColumns.contains(name);
  if (!json && !columns.textColumns.contains(name)) return value;
  const auto office = practiceOf(table, row);
  if (const FieldCipher* cipher = office ? cipherOf(*office) : nullptr) openValue(*cipher, value, json);
  return value;
}

Json PracticeFields::row(const QString& table, qint64 id) { return opened(table, engine_.serviceRow(table, id)); }

}  // namespace tolvane::backend
