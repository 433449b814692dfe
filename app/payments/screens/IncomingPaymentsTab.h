#pragma once
// The incoming payments as one tab's content, for a page that offers the
// tab and knows nothing of payments: the fetch status line with the
// statement import beside it, the status filter, and the list of bookings,
// newest first, fed by the practice's bookings and invoices. Also the
// assignment of a booking from an invoice's side ("Transaktion zuweisen").
// UI thread only.

#include "model/Invoice.h"
#include "core/Stream.h"
#include "payments/screens/BankFetchStatus.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QSet>
#include <QWidget>

#include <memory>
#include <vector>

namespace tolvane {
class ServiceLocator;
}

namespace tolvane::payments {

class IncomingPaymentsList;

// The tab's bookings: credits and chargebacks (a debit the practice paid is
// none), without deleted rows, newest booking first. Those that still need
// the practice (isUnassignedReceipt over the invoices' totals and received
// cents) are always listed; of the others, credits in the chosen states
// (nothing chosen: all) and chargebacks only while "reversal" is chosen.
QList<BankTransaction> shownIncomingPayments(const QList<BankTransaction>& all, const QSet<QString>& statuses,
                                             const QHash<qint64, qint64>& totalsByInvoice = {},
                                             const QHash<qint64, qint64>& receivedByInvoice = {});
// The texts of a booking the tab's search looks in: payer ("Unbekannt"),
// purpose ("-"), IBAN ("-"), the amount with and without thousands dots,
// the booking date, the linked invoice's number ("-") and the status.
QStringList incomingPaymentSearchTexts(const BankTransaction& t, const Invoice* linked);
// Whether one of the texts holds the search (trimmed, any case); an empty
// search matches every booking.
bool incomingPaymentMatches(const QStringList& texts, const QString& search);
// The bookings an invoice may take: not deleted, positive, linked to no
// invoice and not marked as other income.
QList<BankTransaction> assignableTransactions(const QList<BankTransaction>& all);

class IncomingPaymentsTab : public QWidget {
  Q_OBJECT
 public:
  IncomingPaymentsTab(ServiceLocator& locator, QWidget* parent = nullptr);
  ~IncomingPaymentsTab() override;
  const QSet<QString>& statuses() const { return statuses_; }
  void setStatuses(QSet<QString> statuses);
  void setFilterShown(bool shown);

 private:
  // The shown bookings from all bookings and the chosen chips.
  void refilter();
  // The list of the shown bookings with the invoices' states.
  void showRows();
  // A header's tap: its column, ascending first, then the other way.
  void sortBy(const QString& key);
  QCoro::Task<void> loadSyncState();
  ServiceLocator& locator_;
  QList<BankTransaction> transactions_;
  QList<BankTransaction> shown_;
  QHash<qint64, qint64> received_;  // by invoice, from all bookings
  QList<Invoice> invoices_;
  // Opened on the bookings without an invoice.
  QSet<QString> statuses_{QStringLiteral("unmatched")};
  QString search_;
  std::optional<QString> sortKey_;  // none: newest booking first
  bool sortAscending_ = false;
  bool filterShown_ = false;
  // The opening lists the rows once, when both watched lists have come: a
  // row's status reads the invoices, so the bookings alone were listed
  // only to be listed again.
  bool bookingsIn_ = false;
  bool invoicesIn_ = false;
  BankFetchStatusLine* status_ = nullptr;
  BankTransactionStatusFilterBar* filter_ = nullptr;
  IncomingPaymentsList* list_ = nullptr;
  std::vector<Subscription> lifetime_;  // last: cancelled before the rest goes
};

// "Transaktion zuweisen" from an invoice: the picker over the assignable
// bookings, the date check, the question about a short payment, then the
// assignment; true when a booking was assigned.
QCoro::Task<bool> assignIncomingPaymentToInvoice(ServiceLocator* locator, QPointer<QWidget> context, Invoice invoice);

}  // namespace tolvane::payments
