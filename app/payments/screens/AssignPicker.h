#pragma once
// Assigning an incoming payment: the search and order of the two pickers
// ("Rechnung zuweisen" over the open invoices, "Transaktion zuweisen" over
// the bookings), the test whether a payment predates its invoice, and the
// dialogs of PaymentAssignDialogs (registered for the invoice screens too).
// The rules are free functions; the dialogs only ask. UI thread only.

#include "model/Invoice.h"
#include "shell/PaymentAssignDialogs.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace tolvane {
class ServiceLocator;
}

namespace tolvane::payments {

// The search text lower-cased, every space removed.
QString assignPickerQuery(const QString& text);
// An empty query keeps everything; else one of the texts (lower-cased,
// spaces removed) contains it.
bool assignPickerMatches(const QStringList& searchTexts, const QString& query);

// One open invoice as the invoice picker shows it.
struct InvoicePickerRow {
  Invoice invoice;
  QString number;   // display number, "-" without id
  QString patient;  // the invoice's patient name
  QString units;    // "3 von 10", "3", "-" without prescription
  QString total;    // money text
  QStringList searchTexts() const;
};

// The search, then the order by "number", "patient" or "total" (none: as given).
QList<InvoicePickerRow> shownInvoicePickerRows(const QList<InvoicePickerRow>& rows, const QString& searchText,
                                               const std::optional<QString>& sortKey, bool ascending);
QString invoicePickerEmptyText(const QString& searchText);

// The search texts of a booking in "Transaktion zuweisen".
// What the picker says when no free booking is left (under a search or not).
QString transactionPickerEmptyText(const QString& searchText);
QStringList transactionPickerSearchTexts(const BankTransaction& t);
// The search, then the order by "name", "amount" or "date" (none: as given).
QList<BankTransaction> shownTransactionPickerRows(const QList<BankTransaction>& rows, const QString& searchText,
                                                  const std::optional<QString>& sortKey, bool ascending);

// The invoice's day (issued, else created) lies after the booking's day.
bool paymentPredatesInvoice(const DateTime& bookingDate, const Invoice& invoice);
QString paymentBeforeInvoiceText(const DateTime& bookingDate, const Invoice& invoice);
QString partialAssignText(double transactionAmount, double missingAmount);

// The dialogs as the invoice screens reach them.
class PaymentAssignDialogsImpl : public shell::PaymentAssignDialogs {
 public:
  QCoro::Task<void> showSearchablePicker(QPointer<QWidget> context, shell::SearchablePickerParams params) override;
  QCoro::Task<bool> confirmPaymentBeforeInvoiceDate(QPointer<QWidget> context, DateTime bookingDate,
                                                    Invoice invoice) override;
  QCoro::Task<std::optional<shell::PartialAssignChoice>> askPartialAssignChoice(QPointer<QWidget> context,
                                                                                double transactionAmount,
                                                                                double missingAmount) override;
};

// "Als sonstige Einnahme markieren?": true for "Markieren".
QCoro::Task<bool> confirmOtherIncome(QPointer<QWidget> context);

}  // namespace tolvane::payments
