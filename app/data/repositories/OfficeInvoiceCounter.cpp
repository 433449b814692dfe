/*
 * Sets the practice's next invoice number through a server function and then brings the local
 * practice row into line, so the server decides first and a refusal leaves the local row
 * untouched.
 */
#include "core/Log.h"
#include "data/client/BackendClient.h"
#include "data/client/BackendErrors.h"
#include "data/repositories/CurrentPracticeService.h"

namespace tolvane {

QCoro::Task<Result<void>> OfficeService::setNextInvoiceNumber(qint64 next) {
  QPointer<OfficeService> self(this);
  if (next < 1) co_return Error::refused(QStringLiteral("Die Rechnungsnummer muss mindestens 1 sein."));
  const std::optional<Office> office = currentOffice();
  if (!office || !office->id) {
    log(QStringLiteral("No office found to update the invoice counter."));
    co_return Error::refused(QStringLiteral("Die Rechnungsnummer muss mindestens 1 sein."));
  }
  if (!client_) co_return Error::offline(QStringLiteral("Rechnungsnummer konnte nicht gespeichert werden."));
  const qint64 officeId = *office->id;
  try {
    QCoro::Task<Json> call = client_->rpc(QStringLiteral("set_next_invoice_number"), Json{{"p_next", next}});
    co_await std::move(call);
  } catch (const PostgrestException& e) {
    // The server's refusal (a smaller value, a missing right) in its words.
    if (e.status() == 400 || e.status() == 403 || e.status() == 409) co_return Error::refused(e.message());
    throw;
  }
  log(QStringLiteral("✅ Invoice counter for office %1 set to %2").arg(officeId).arg(next));
  // While the call ran, the service may have gone or the current practice changed. The local row
  // is written only if neither happened.
  if (self) {
    // The local row takes the stored counter at once; the change also
    // arrives through the synchronisation.
    if (const std::optional<Office> now = self->currentOffice(); now && now->id == officeId) {
      // Replaces one key of the current row, read after the call so that newer changes to it are
      // kept.
      Json row = now->toJson();
      row["invoice_number_next"] = next;
      self->officeDao_->insertOrReplace(Office::fromJson(row));
    }
  }
  co_return Result<void>::ok();
}

}  // namespace tolvane
