#pragma once
// Pages of the practice's change history from the backend: newest first,
// 50 rows a page, of the current practice only. The backend answers only
// to a role holding view_history; this service adds no check of its own.

#include "history/AuditEntry.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvane {
class BackendClient;
class ServiceLocator;
}  // namespace tolvane

namespace tolvane::history {

inline constexpr int kAuditPageSize = 50;
inline constexpr const char* kHistoryLoadError = "Historie konnte nicht geladen werden.";

class AuditService {
 public:
  using OfficeIdProvider = std::function<std::optional<qint64>()>;
  AuditService(std::shared_ptr<BackendClient> client, OfficeIdProvider currentOfficeId);
  // The backend client and the current practice from the locator.
  static std::shared_ptr<AuditService> fromLocator(ServiceLocator& locator);

  // Rows offset … offset + 49. None without a current practice (no request).
  // A table without a record (or the reverse) is refused without a request:
  // such a view must never fall back to the whole practice's history.
  // Raises the backend's error, or AuditRowError for a malformed row.
  QCoro::Task<QList<AuditEntry>> fetchPage(qint64 offset, std::optional<qint64> recordId,
                                           std::optional<QString> tableName);

 private:
  std::shared_ptr<BackendClient> client_;
  OfficeIdProvider currentOfficeId_;
};

}  // namespace tolvane::history
