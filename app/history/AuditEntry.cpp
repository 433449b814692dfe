/*
 * Reads one audit log row into an AuditEntry and builds the column filter for a page request. The
 * typed readers tell an absent column from a wrongly typed one: the first gives an empty optional,
 * the second throws. The label is then decrypted word by word and the changes by their old and new
 * values. A value that fails to decrypt is replaced by the hidden text, so it does not cost the
 * row.
 */
#include "history/AuditEntry.h"

#include "model/FieldCipher.h"

#include <QStringList>

namespace tolvane::history {

namespace {

std::optional<QString> optionalText(const Json& row, const char* key) {
  const auto it = row.find(key);
  if (it == row.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) throw AuditRowError(std::string("audit row: ") + key + " is not text");
  return QString::fromStdString(it->get<std::string>());
}

std::optional<qint64> optionalNumber(const Json& row, const char* key) {
  const auto it = row.find(key);
  if (it == row.end() || it->is_null()) return std::nullopt;
  if (!it->is_number()) throw AuditRowError(std::string("audit row: ") + key + " is not a number");
  // The fraction is cut, not rounded: 12.9 gives 12.
  if (it->is_number_float()) return static_cast<qint64>(it->get<double>());
  return it->get<qint64>();
}

}  // namespace

AuditEntry AuditEntry::fromRow(const Json& row, const DateTime& now) {
  if (!row.is_object()) throw AuditRowError("audit row: not an object");
  // The id must be present, but the entry does not keep it.
  if (!optionalNumber(row, "id")) throw AuditRowError("audit row: id missing");
  AuditEntry e;
  e.tableName = optionalText(row, "table_name").value_or(QString());
  e.recordId = optionalNumber(row, "record_id");
  e.operation = optionalText(row, "operation").value_or(QStringLiteral("update"));
  if (const auto label = optionalText(row, "subject_label")) e.subjectLabel = decryptAuditText(*label);
  if (const auto it = row.find("changes"); it != row.end() && !it->is_null()) {
    if (!it->is_object()) throw AuditRowError("audit row: changes is not an object");
    e.changes = decryptAuditChanges(*it);
  }
  e.actorName = optionalText(row, "actor_name");
  (void)optionalText(row, "actor_role");
  e.source = optionalText(row, "source");
  // Set before the parse, so an unreadable text leaves it in place. A created_at that is not text
  // still throws, because optionalText runs outside the try.
  e.createdAt = now;
  if (const auto at = optionalText(row, "created_at")) {
    try {
      e.createdAt = DateTime::parse(*at).toLocal();
    } catch (const FormatError&) {
    }
  }
  return e;
}

Json auditFilter(qint64 officeId, std::optional<qint64> recordId, const std::optional<QString>& tableName) {
  Json out = Json::object();
  out["office_id"] = officeId;
  // With only one of the two given, the filter covers the whole office, so callers must refuse
  // that mix first, as fetchPage does.
  if (recordId && tableName) {
    out["table_name"] = tableName->toStdString();
    out["record_id"] = *recordId;
  }
  return out;
}

QString decryptAuditWord(const QString& word) {
  if (!FieldCipher::isEncrypted(word)) return word;
  try {
    return FieldCipher::instance().decryptText(word);
  } catch (const std::exception&) {
    return QString::fromUtf8(kHiddenValueText);
  }
}

QString decryptAuditText(const QString& text) {
  if (!text.contains(QLatin1String(FieldCipher::kPrefix))) return text;
  // Splitting at single blanks keeps empty parts, so a double blank survives the join.
  QStringList words = text.split(QLatin1Char(' '));
  for (QString& w : words) w = decryptAuditWord(w);
  return words.join(QLatin1Char(' '));
}

Json decryptAuditValue(const Json& value) {
  // Numbers, null and plain text come back unchanged.
  if (!value.is_string() || !FieldCipher::isEncrypted(value)) return value;
  try {
    return FieldCipher::instance().decryptValue(value);
  } catch (const std::exception&) {
    return Json(kHiddenValueText);
  }
}

Json decryptAuditChanges(const Json& changes) {
  Json out = Json::object();
  for (auto it = changes.begin(); it != changes.end(); ++it) {
    // Works on a copy; keys other than old and new, and changes that are not objects, pass through
    // as they are.
    Json v = it.value();
    if (v.is_object()) {
      if (v.contains("old")) v["old"] = decryptAuditValue(v["old"]);
      if (v.contains("new")) v["new"] = decryptAuditValue(v["new"]);
    }
    out[it.key()] = std::move(v);
  }
  return out;
}

}  // namespace tolvane::history
