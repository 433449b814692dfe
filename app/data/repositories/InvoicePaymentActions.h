#pragma once
// The invoice detail's payment operations: undoing a booking's assignment,
// recording the refund of an overpayment, reading the bank link's fetch
// state and fetching account data now. The detail's view model keeps the
// state (its saving flag, the fetch fields) and the page; these actions
// take what they need as inputs and hooks, so the rules are tested without
// the page. They stand on the data services alone, so the invoice detail
// (billing) and the payments area both reach them.

#include "core/DateTime.h"
#include "model/Invoice.h"
#include "model/RecordEquality.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

namespace tolvane {

class BankAccountService;
class BankTransactionService;


// The fetch state the invoice detail shows.
struct BankSyncFields {
  std::optional<qint64> bankSyncOfficeId;  // the practice whose state was read
  bool bankSyncLoaded = false;
  std::optional<DateTime> lastBankFetchAt;  // local time
  bool lastBankFetchFailed = false;
  bool fetchingAccountData = false;
  auto fields() const {
    return std::tie(bankSyncOfficeId, bankSyncLoaded, lastBankFetchAt, lastBankFetchFailed, fetchingAccountData);
  }
  TOLVANE_STATE_RECORD(BankSyncFields)
};

// The refund row of an overpayment of `overpaidEuros` on `invoice`:
// linked by `matched_invoice_id`, "matched", negative, stamped `now`.
BankTransaction refundTransaction(const Invoice& invoice, std::optional<qint64> officeId, double overpaidEuros,
                                  const DateTime& now);

// Why the bank fetch failed, in a few words for the toast after
// "Kontodaten konnten nicht abgerufen werden: ".
QString bankFetchFailureReason(std::exception_ptr failure);

class InvoicePaymentActions : public QObject {
 public:
  struct Hooks {
    // The detail's saving flag (one for all of its actions).
    std::function<bool()> isSaving;
    std::function<void(bool)> setSaving;
    // The detail's fetch fields.
    std::function<BankSyncFields()> syncFields;
    std::function<void(BankSyncFields)> setSyncFields;
    // The toasts of the page.
    std::function<void(QString)> info;
    std::function<void(QString, std::exception_ptr)> error;
    std::function<DateTime()> now;  // unset: the clock
  };

  InvoicePaymentActions(BankTransactionService& transactions, BankAccountService& bank, Hooks hooks,
                        QObject* parent = nullptr);

  // Undoes the transaction's assignment unless the detail is saving; the
  // saving flag is cleared on every path (an error passes on).
  QCoro::Task<void> unassignTransaction(BankTransaction transaction);
  // Records the refund of `overpaidEuros` (more than half a cent) on an
  // invoice with id, unless the detail is saving.
  QCoro::Task<void> confirmRefund(Invoice invoice, std::optional<qint64> officeId, double overpaidEuros);
  // Reads the practice's fetch state once per practice.
  QCoro::Task<void> loadBankSyncState(std::optional<qint64> officeId);
  // Fetches the account's bookings now and reads the fetch state again.
  QCoro::Task<void> fetchAccountData(std::optional<qint64> officeId);

 private:
  void setSync(const std::function<void(BankSyncFields&)>& change);

  BankTransactionService* transactions_;
  BankAccountService* bank_;
  Hooks hooks_;
};

}  // namespace tolvane
