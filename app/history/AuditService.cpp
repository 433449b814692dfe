/*
 * Loads one page of audit rows for the current office and turns each into an AuditEntry. The
 * office id is asked for anew on every fetch through a provider function, and auditFilter turns it
 * into equality conditions on the query. Errors inside the request or the row parsing are logged
 * and passed on to the awaiting caller.
 */
#include "history/AuditService.h"

#include "core/Log.h"
#include "core/ServiceLocator.h"
#include "data/client/BackendClient.h"
#include "data/repositories/CurrentPracticeService.h"

namespace tolvane::history {

AuditService::AuditService(std::shared_ptr<BackendClient> client, OfficeIdProvider currentOfficeId)
    : client_(std::move(client)), currentOfficeId_(std::move(currentOfficeId)) {}

std::shared_ptr<AuditService> AuditService::fromLocator(ServiceLocator& locator) {
  std::shared_ptr<BackendClient> client;
  if (locator.isRegistered<BackendClient>()) client = locator.get<BackendClient>();
  // Held weakly so the provider does not keep the office service alive; once that is gone, it
  // reports no office.
  std::weak_ptr<OfficeService> offices;
  if (locator.isRegistered<OfficeService>()) offices = locator.get<OfficeService>();
  return std::make_shared<AuditService>(std::move(client), [offices]() -> std::optional<qint64> {
    const auto service = offices.lock();
    if (!service) return std::nullopt;
    const std::optional<Office> office = service->currentOffice();
    if (!office) return std::nullopt;
    return office->id;
  });
}

QCoro::Task<QList<AuditEntry>> AuditService::fetchPage(qint64 offset, std::optional<qint64> recordId,
                                                       std::optional<QString> tableName) {
  if (recordId.has_value() != tableName.has_value()) throw AuditRowError("record filter without its table or id");
  const std::optional<qint64> officeId = currentOfficeId_ ? currentOfficeId_() : std::nullopt;
  // Tested before the client, so without an office the result is an empty page even when no client
  // is registered.
  if (!officeId) co_return {};
  if (!client_) throw AuditRowError("no backend client");
  try {
    auto query = client_->from(QStringLiteral("audit_log")).select(QStringLiteral("*"));
    const Json filter = auditFilter(*officeId, recordId, tableName);
    for (auto it = filter.begin(); it != filter.end(); ++it) {
      query.eq(QString::fromStdString(it.key()), FilterValue(it.value()));
    }
    // Both ends of the range are included: offset 50 asks for rows 50 to 99.
    query.order(QStringLiteral("created_at"), SortOrder::Desc).range(offset, offset + kAuditPageSize - 1);
    const Json rows = co_await query.execute();
    if (!rows.is_array()) throw AuditRowError("audit rows: not a list");
    // Taken once, so all rows of a page without a readable time share the same one.
    const DateTime now = DateTime::now();
    QList<AuditEntry> out;
    for (const Json& row : rows) out << AuditEntry::fromRow(row, now);
    co_return out;
  } catch (const std::exception& e) {
    log(QStringLiteral("❌ AuditService.fetchPage failed: ") + QString::fromUtf8(e.what()));
    throw;
  }
}

}  // namespace tolvane::history
