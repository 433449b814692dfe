#pragma once
// One row of the practice's change history (`audit_log`) as the viewer reads
// it, with the encrypted words of its label and values opened.

#include "core/DateTime.h"
#include "core/Json.h"

#include <QString>

#include <optional>
#include <stdexcept>

namespace tolvane::history {

// What a value that cannot be opened shows instead of its cipher text.
inline constexpr const char* kHiddenValueText = "(verborgen)";

struct AuditEntry {
  QString tableName;               // "" when the row has none
  std::optional<qint64> recordId;
  QString operation;               // "update" when the row has none
  std::optional<QString> subjectLabel;
  std::optional<Json> changes;     // an object: field -> change
  std::optional<QString> actorName;
  std::optional<QString> source;
  DateTime createdAt;              // local time

  // Throws AuditRowError on a wrongly typed column (the whole page fails).
  // `now` stands in for a missing or unreadable `created_at`.
  static AuditEntry fromRow(const Json& row, const DateTime& now);
};

class AuditRowError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The equality filters of one page: always `office_id`; `table_name` and
// `record_id` only together.
Json auditFilter(qint64 officeId, std::optional<qint64> recordId, const std::optional<QString>& tableName);

// Every blank-separated "enc1:" word opened; a text without one unchanged.
QString decryptAuditText(const QString& text);
// An "enc1:" word opened; one that cannot be opened shows as hidden.
QString decryptAuditWord(const QString& word);
// A copy whose map values have their "old" and "new" opened.
Json decryptAuditChanges(const Json& changes);
Json decryptAuditValue(const Json& value);

}  // namespace tolvane::history
