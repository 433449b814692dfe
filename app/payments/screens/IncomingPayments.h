#pragma once
// The list of incoming payments in the invoices page's tab: one row per
// booking with name, purpose, amount, date, IBAN and status, the purpose
// from a table width of 700 and the IBAN from 900; a row with an id opens
// the booking's detail page. The cells' texts are decided by
// `incomingPaymentRow`; the widget draws them. UI thread only.

#include "model/Invoice.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvane::ui {
struct TableColumn;
}

namespace tolvane::payments {

struct IncomingPaymentRow {
  std::optional<qint64> id;
  QString name;
  QString purpose;
  QString amount;
  QString date;
  QString iban;
  QString status;
  QColor statusColour;
  QString statusTooltip;
  bool tappable = false;
  QString transitionTag;  // "bank_transaction_<id>", empty without id
};

// The tab's invoices by id and by display number, made once per list so a
// long list stays linear.
class IncomingPaymentLookup {
 public:
  IncomingPaymentLookup(const QList<Invoice>& invoices, const QHash<qint64, qint64>& receivedCents);
  const Invoice* byId(const BankTransaction& t) const;
  // By id, else by the display number equal to `matched_public_invoice_number`.
  const Invoice* linked(const BankTransaction& t) const;
  std::optional<qint64> received(const Invoice* invoice) const;

 private:
  const QList<Invoice>& invoices_;
  const QHash<qint64, qint64>& received_;
  QHash<qint64, qsizetype> byId_;
  // Made when a booking first needs it: most are linked by id or carry no
  // number, and the display number of every invoice is costly.
  mutable std::optional<QHash<QString, qsizetype>> byNumber_;
};

// The row of a booking; the linked invoice and its received cents from the tab.
IncomingPaymentRow incomingPaymentRow(const BankTransaction& t, const IncomingPaymentLookup& lookup);
IncomingPaymentRow incomingPaymentRow(const BankTransaction& t, const QList<Invoice>& invoices,
                                      const QHash<qint64, qint64>& receivedCents);
// The six columns "Name", "Buchungstext", "Betrag", "Datum", "IBAN", "Status".
QList<ui::TableColumn> incomingPaymentColumns();

// Orders the bookings by a column's key, stably: "name" (the shown payer,
// by character codes), "amount", "date" (booking date) or "status" (the
// row's status text); any other key keeps the order. Descending reverses.
void sortIncomingPayments(QList<BankTransaction>& rows, const QString& key, bool ascending,
                          const IncomingPaymentLookup& lookup);

struct IncomingPaymentsInput {
  QList<BankTransaction> transactions;  // filtered and sorted by the tab
  QString emptyText;
  QList<Invoice> invoices;
  QHash<qint64, qint64> receivedCents;
  // With it, the headers "Name", "Betrag", "Datum" and "Status" are buttons
  // that hand their column's key here.
  std::function<void(QString)> onSort = {};
};

class IncomingPaymentsList : public QWidget {
  Q_OBJECT
 public:
  // `onOpen` defaults to pushing the booking's detail route.
  explicit IncomingPaymentsList(IncomingPaymentsInput input, QWidget* parent = nullptr,
                                std::function<void(const BankTransaction&)> onOpen = {});
  void setInput(IncomingPaymentsInput input);
  // A row's tap, as a click runs it.
  void open(int row);
  int rowCount() const { return int(input_.transactions.size()); }

 private:
  void rebuild();
  IncomingPaymentsInput input_;
  std::function<void(const BankTransaction&)> onOpen_;
};

// Pushes BankTransactionDetailRoute for the booking from `context`.
void openBankTransactionDetail(QWidget* context, const BankTransaction& t);

}  // namespace tolvane::payments
