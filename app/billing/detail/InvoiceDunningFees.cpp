/*
 * Asks the backend for an invoice's dunning rows and adds up their fees in cents. An answer
 * without rows gives 0, while an unregistered backend, an id of 0 or less, or an exception gives
 * none, so callers can tell "no fees" from "not known".
 */
#include "billing/detail/InvoiceDunningFees.h"

#include "core/Log.h"
#include "core/ServiceLocator.h"
#include "core/Stream.h"
#include "data/client/BackendClient.h"
#include "data/client/PostgrestQuery.h"

namespace tolvane {

QCoro::Task<std::optional<qint64>> bookedDunningFeeCents(ServiceLocator& locator, qint64 invoiceId) {
  if (invoiceId <= 0 || !locator.isRegistered<BackendClient>()) co_return std::nullopt;
  const std::shared_ptr<BackendClient> client = locator.get<BackendClient>();
  try {
    PostgrestQuery query = client->from(QStringLiteral("invoice_dunning_step"));
    query.select(QStringLiteral("fee_cents,deleted")).eq(QStringLiteral("invoice_id"), invoiceId);
    QCoro::Task<Json> reading = query.execute();
    const Json rows = co_await std::move(reading);
    qint64 fees = 0;
    if (rows.is_array())
      for (const Json& row : rows) {
        // Deleted rows are fetched too and dropped here; a row without the flag counts as live.
        // With 500, a deleted 300 and a null fee, the sum is 500.
        if (row.value("deleted", Json(false)) == Json(true)) continue;
        const Json fee = row.value("fee_cents", Json(0));
        if (fee.is_number_integer() && fee.get<qint64>() > 0) fees += fee.get<qint64>();
      }
    co_return fees;
  } catch (...) {
    log(QStringLiteral("⚠️ Mahngebühren der Rechnung %1 nicht lesbar: ").arg(invoiceId) + exceptionText(std::current_exception()));
    co_return std::nullopt;
  }
}

}  // namespace tolvane
