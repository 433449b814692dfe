/*
 * Asks the backend for an invoice's public number and turns its answer into trimmed text or none;
 * a raised standard exception ends in the log instead of reaching the caller.
 */
#include "billing/InvoiceNumberService.h"

#include "core/Log.h"
#include "data/client/BackendClient.h"

namespace tolvane {

QCoro::Task<std::optional<QString>> InvoiceNumberService::assignPublicNumber(qint64 invoiceId) const {
  const QPointer<BackendClient> client = client_;
  if (!client) co_return std::nullopt;
  try {
    QCoro::Task<Json> call = client->rpc(QStringLiteral("assign_public_invoice_number"), Json{{"p_invoice_id", invoiceId}});
    const Json answer = co_await std::move(call);
    // The answer may be text or a bare JSON number, so 1042 is dumped to "1042"; null becomes
    // empty text and then none.
    const QString number =
        (answer.is_string() ? fromStd(answer.get<std::string>()) : answer.is_null() ? QString() : fromStd(answer.dump()))
            .trimmed();
    if (number.isEmpty()) co_return std::nullopt;
    co_return number;
  } catch (const std::exception& e) {
    log(QStringLiteral("❌ assign_public_invoice_number: ") + QString::fromUtf8(e.what()));
  }
  co_return std::nullopt;
}

}  // namespace tolvane
