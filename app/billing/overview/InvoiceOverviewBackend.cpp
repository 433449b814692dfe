/*
 * Connects the invoice overview to the services registered in the ServiceLocator. Each call looks
 * its service up anew and copes with its absence: the answer is then false, an error result or
 * nullopt, and for the payment marking an exception. The two readers also turn exceptions into
 * nullopt, so a caller can tell a failed read from an empty one. Services are held by shared or
 * guarded pointers while a coroutine is suspended.
 */
#include "billing/overview/InvoiceOverviewBackend.h"

#include "core/Log.h"
#include "core/ServiceLocator.h"
#include "core/Stream.h"
#include "data/client/BackendClient.h"
#include "data/client/FunctionsClient.h"
#include "data/client/PostgrestQuery.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/repositories/EntityRepository.h"
#include "data/services/BankAccountService.h"

#include <stdexcept>

namespace tolvane::billing {

QCoro::Task<bool> LocatorOverviewBackend::updateOfficeColumns(Json columns) {
  if (!locator_->isRegistered<OfficeService>()) co_return false;
  std::shared_ptr<OfficeService> offices = locator_->get<OfficeService>();
  // The office is a copy, so the id written and logged stays the same even if the current practice
  // changes during the wait.
  const std::optional<Office> office = offices->currentOffice();
  if (!office || !office->id) co_return false;
  const bool changed = co_await offices->updateOffice(*office->id, columns);
  if (changed)
    log(QStringLiteral("✅ Updated auto-reminder settings for office ") + QString::number(*office->id) +
        QStringLiteral(": ") + QString::fromStdString(columns.dump()));
  co_return changed;
}

QCoro::Task<Result<void>> LocatorOverviewBackend::setNextInvoiceNumber(qint64 next) {
  if (!locator_->isRegistered<OfficeService>())
    co_return Result<void>(Error::offline(QStringLiteral("keine Praxis")));
  std::shared_ptr<OfficeService> offices = locator_->get<OfficeService>();
  co_return co_await offices->setNextInvoiceNumber(next);
}

QCoro::Task<Json> LocatorOverviewBackend::markInvoicesPaid(Json body) {
  // The return type is bare Json with no separate place for an error, so a missing client is
  // reported by throwing; callers have to be ready for it.
  if (!locator_->isRegistered<BackendClient>()) throw std::runtime_error("no backend");
  // A QPointer turns null if the client object is destroyed, also while the call is suspended.
  QPointer<BackendClient> client(locator_->get<BackendClient>().get());
  const FunctionResponse answer = co_await invokeEdgeFunction(client, QStringLiteral("mark_invoices_paid"), body);
  co_return answer.data.json;
}

QCoro::Task<bool> LocatorOverviewBackend::updatePrescription(Prescription before, Prescription after) {
  if (!locator_->isRegistered<EntityRepository>()) co_return false;
  std::shared_ptr<EntityRepository> entities = locator_->get<EntityRepository>();
  co_return co_await entities->updateChanged<Prescription>(before, after);
}

QCoro::Task<std::optional<BankSyncStatus>> LocatorOverviewBackend::readBankSyncState(qint64 officeId) {
  if (!locator_->isRegistered<BackendClient>()) co_return std::nullopt;
  // The data layer's reader of the table; its own instance needs no registration.
  BankAccountService bank(QPointer<BackendClient>(locator_->get<BackendClient>().get()));
  try {
    const std::optional<BankSyncState> row = co_await bank.readSyncState(officeId);
    BankSyncStatus status;
    // Without a row the default status is returned, which means read but no fetch recorded;
    // nullopt is kept for a read that did not happen or failed.
    if (row) {
      status.lastFetchedAt = row->lastFetchedAt;
      status.lastAttemptAt = row->lastAttemptAt;
      status.hasLastError = row->lastFetchFailed();
      if (status.hasLastError) status.lastError = row->lastError;
    }
    co_return status;
  } catch (...) {
    co_return std::nullopt;  // the status before stays
  }
}

QCoro::Task<std::optional<QList<DunningStep>>> LocatorOverviewBackend::readDunningSteps(qint64 officeId) {
  if (!locator_->isRegistered<BackendClient>()) co_return std::nullopt;
  std::shared_ptr<BackendClient> client = locator_->get<BackendClient>();
  try {
    PostgrestQuery query = client->from(QStringLiteral("invoice_dunning_step"));
    // Deleted steps are read as well and carry their flag, so leaving them out is up to whoever
    // uses the list.
    query.select(QStringLiteral("invoice_id,level,fee_cents,deleted")).eq(QStringLiteral("office_id"), officeId);
    QCoro::Task<Json> reading = query.execute();
    const Json rows = co_await std::move(reading);
    QList<DunningStep> steps;
    // An answer that is no array gives an empty list, not nullopt.
    if (rows.is_array())
      for (const Json& row : rows) {
        DunningStep step;
        step.invoiceId = row.value("invoice_id", Json(0)).is_number_integer() ? row["invoice_id"].get<qint64>() : 0;
        step.level = row.value("level", Json(0)).is_number_integer() ? row["level"].get<int>() : 0;
        step.feeCents = row.value("fee_cents", Json(0)).is_number_integer() ? row["fee_cents"].get<qint64>() : 0;
        // Only a real JSON true counts; null or a missing column means not deleted.
        step.deleted = row.value("deleted", Json(false)) == Json(true);
        steps << step;
      }
    co_return steps;
  } catch (...) {
    log(QStringLiteral("⚠️ Mahnstufen nicht lesbar: ") + exceptionText(std::current_exception()));
    co_return std::nullopt;  // every fee counts 0 until the next read
  }
}

}  // namespace tolvane::billing
