/*
 * Carries out the payment operations of the invoice detail and reports their outcome through
 * hooks, keeping no state of its own. Two operations write bookings and share the page's saving
 * flag as a lock. The other two work on the fetch fields, where a fetch clears the office mark so
 * that the state is read again. Each operation is a coroutine that holds a QPointer to its object
 * and checks it after waiting, because the page may be closed meanwhile.
 */
#include "data/repositories/InvoicePaymentActions.h"

#include "core/Log.h"
#include "core/Stream.h"
#include "data/repositories/DataServices.h"
#include "data/services/BankAccountService.h"
#include "model/InvoiceMoney.h"
#include "model/InvoiceTexts.h"

#include "data/client/BackendErrors.h"
#include "data/client/FunctionsClient.h"

#include <QPointer>

namespace tolvane {

// Rethrows the stored exception to sort it by type. A null pointer throws nothing and ends at the
// general text, as does any other exception type.
QString bankFetchFailureReason(std::exception_ptr failure) {
  try {
    if (failure) std::rethrow_exception(failure);
  } catch (const FunctionException& e) {
    const int status = e.status();
    // A status of 0 or below is treated as no HTTP answer, so it gets the same text as a
    // NetworkException.
    if (status <= 0) return QStringLiteral("Der Server ist nicht erreichbar.");
    if (status == 401 || status == 403) return QStringLiteral("Keine Berechtigung für den Kontoabruf.");
    if (status == 404 || status == 501 || status == 503)
      return QStringLiteral("Auf diesem Server ist kein Kontoabruf eingerichtet.");
    if (status == 429) return QStringLiteral("Zu viele Abrufe, bitte später erneut versuchen.");
    return QStringLiteral("Der Server hat mit einem Fehler geantwortet (%1).").arg(status);
  } catch (const NetworkException&) {
    return QStringLiteral("Der Server ist nicht erreichbar.");
  } catch (...) {
    // Any other failure: the general text below.
  }
  return QStringLiteral("Unerwarteter Fehler.");
}


// Builds the row without storing it. The amount is the negated overpayment: 12.50 paid too much
// gives -12.50, which offsets the surplus.
BankTransaction refundTransaction(const Invoice& invoice, std::optional<qint64> officeId, double overpaidEuros,
                                  const DateTime& now) {
  const DateTime local = now.toLocal();
  BankTransaction t;
  t.createdAt = local;
  t.updatedAt = local;
  t.bookingDate = local;
  t.valueDate = local;
  t.officeId = officeId.value_or(invoice.officeId);
  const qint64 invoiceId = invoice.id.value_or(0);
  // The microseconds keep two refunds of one invoice apart, for example manual_refund_42_ followed
  // by the time.
  t.externalId = QStringLiteral("manual_refund_%1_%2").arg(invoiceId).arg(now.microsecondsSinceEpoch());
  t.hash = t.externalId;
  t.invoiceId = std::nullopt;
  t.matchedInvoiceId = invoice.id;
  t.matchedPublicInvoiceNumber = invoice.publicInvoiceNumber;
  t.matchingStatus = QStringLiteral("matched");
  t.amount = -overpaidEuros;
  t.currency = QStringLiteral("EUR");
  t.purpose = QStringLiteral("Rücküberweisung Überzahlung Rechnung ") + invoiceDisplayNumber(invoice);
  t.bookingText = QStringLiteral("Rücküberweisung");
  t.counterpartyName = std::nullopt;
  t.counterpartyIban = std::nullopt;
  t.settledAt = std::nullopt;
  t.deleted = false;
  return t;
}

InvoicePaymentActions::InvoicePaymentActions(BankTransactionService& transactions, BankAccountService& bank,
                                             Hooks hooks, QObject* parent)
    : QObject(parent), transactions_(&transactions), bank_(&bank), hooks_(std::move(hooks)) {
  if (!hooks_.now) hooks_.now = [] { return DateTime::now(); };
  if (!hooks_.info) hooks_.info = [](QString) {};
  if (!hooks_.error) hooks_.error = [](QString, std::exception_ptr) {};
}

// Changes a fresh copy and hands the whole record back. Nothing is awaited in between, so fields
// the change leaves alone keep their current values.
void InvoicePaymentActions::setSync(const std::function<void(BankSyncFields&)>& change) {
  BankSyncFields fields = hooks_.syncFields();
  change(fields);
  hooks_.setSyncFields(fields);
}

QCoro::Task<void> InvoicePaymentActions::unassignTransaction(BankTransaction transaction) {
  if (hooks_.isSaving()) co_return;
  QPointer<InvoicePaymentActions> self(this);
  hooks_.setSaving(true);
  bool done = false;
  try {
    QCoro::Task<bool> writing = transactions_->unassignInvoice(std::move(transaction));
    done = co_await std::move(writing);
  } catch (...) {
    // The flag must be cleared before the error passes on, or the page would stay locked for every
    // later action.
    if (self) hooks_.setSaving(false);
    throw;
  }
  if (!self) co_return;
  if (done)
    hooks_.info(QStringLiteral("Zuordnung des Kontoeingangs wurde aufgehoben."));
  else
    hooks_.error(QStringLiteral("Zuordnung konnte nicht aufgehoben werden."), nullptr);
  hooks_.setSaving(false);
}

// Unlike unassignTransaction, a failure ends here as a log line and a toast and is not passed on.
// The negated comparison also turns away NaN.
QCoro::Task<void> InvoicePaymentActions::confirmRefund(Invoice invoice, std::optional<qint64> officeId,
                                                      double overpaidEuros) {
  // Half a cent or less is no overpayment: nothing to pay back.
  if (!invoice.id || !(overpaidEuros > 0.005) || hooks_.isSaving()) co_return;
  QPointer<InvoicePaymentActions> self(this);
  hooks_.setSaving(true);
  std::exception_ptr failure;
  try {
    // The amount goes through whole cents and back, so the booking carries no fraction of a cent.
    QList<BankTransaction> rows{refundTransaction(invoice, officeId, double(bookingCents(overpaidEuros)) / 100.0,
                                                  hooks_.now())};
    QCoro::Task<QList<BankTransaction>> adding = transactions_->addAll(std::move(rows));
    co_await std::move(adding);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (failure) {
    log(QStringLiteral("❌ confirmRefund failed: ") + exceptionText(failure));
    hooks_.error(QStringLiteral("Rücküberweisung konnte nicht erfasst werden."), failure);
  } else {
    hooks_.info(QStringLiteral("Rücküberweisung erfasst — der Betrag geht jetzt auf."));
  }
  hooks_.setSaving(false);
}

QCoro::Task<void> InvoicePaymentActions::loadBankSyncState(std::optional<qint64> officeId) {
  if (!officeId || hooks_.syncFields().bankSyncOfficeId == officeId) co_return;
  QPointer<InvoicePaymentActions> self(this);
  // Marked before the read starts, so a second call for the same practice returns at the guard
  // while the first is still waiting.
  setSync([&](BankSyncFields& f) { f.bankSyncOfficeId = officeId; });
  // The outer optional tells whether the read succeeded, the inner one whether a row exists.
  std::optional<std::optional<BankSyncState>> read;
  try {
    QCoro::Task<std::optional<BankSyncState>> reading = bank_->readSyncState(*officeId);
    read = co_await std::move(reading);
  } catch (...) {
    log(QStringLiteral("⚠️ bank_sync_state nicht lesbar: ") + exceptionText(std::current_exception()));
  }
  if (!self) co_return;
  // A failed read keeps what was shown; a missing row shows nothing.
  setSync([&](BankSyncFields& f) {
    if (read) {
      f.lastBankFetchAt = *read ? (*read)->lastFetchedAt : std::nullopt;
      f.lastBankFetchFailed = *read && (*read)->lastFetchFailed();
    }
    // Set after a failed read too, so the page stops waiting for it.
    f.bankSyncLoaded = true;
  });
}

QCoro::Task<void> InvoicePaymentActions::fetchAccountData(std::optional<qint64> officeId) {
  if (!officeId || hooks_.syncFields().fetchingAccountData) co_return;
  QPointer<InvoicePaymentActions> self(this);
  setSync([](BankSyncFields& f) { f.fetchingAccountData = true; });
  std::exception_ptr failure;
  try {
    QCoro::Task<BankFetchResult> fetching = bank_->fetchTransactions(*officeId);
    co_await std::move(fetching);
    if (self) {
      // Without clearing the mark, loadBankSyncState would take the practice as already read and
      // return at once.
      setSync([](BankSyncFields& f) { f.bankSyncOfficeId = std::nullopt; });
      QCoro::Task<void> reading = loadBankSyncState(officeId);
      co_await std::move(reading);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (failure)
    hooks_.error(QStringLiteral("Kontodaten konnten nicht abgerufen werden: ") + bankFetchFailureReason(failure),
                 failure);
  else
    hooks_.info(QStringLiteral("Kontodaten wurden abgerufen."));
  // Cleared last and on both outcomes; until then the guard at the top turns away a second fetch.
  setSync([](BankSyncFields& f) { f.fetchingAccountData = false; });
}

}  // namespace tolvane
