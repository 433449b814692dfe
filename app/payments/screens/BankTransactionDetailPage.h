#pragma once
// The detail page of one incoming payment ("Kontoeingang"): status, hints,
// the booking's fields, the linked invoice, and "Rechnung zuweisen", "Als
// sonstige Einnahme" and, for an open chargeback, "Erledigt". The decisions
// are BankTransactionDetailViewModel's. UI thread only.

#include "payments/screens/AssignPicker.h"
#include "payments/screens/BankTransactionDetailViewModel.h"
#include "ui/ViewModelPage.h"

namespace tolvane {
class ServiceLocator;
}

namespace tolvane::payments {

class BankTransactionDetailPage : public ui::ViewModelPageOf<BankTransactionDetailViewModel> {
  Q_OBJECT
 public:
  using Factory = std::function<std::unique_ptr<BankTransactionDetailViewModel>()>;
  BankTransactionDetailPage(Factory factory, std::shared_ptr<shell::PaymentAssignDialogs> dialogs,
                            QWidget* parent = nullptr);

  // "Rechnung zuweisen": the picker over the open invoices.
  void openInvoicePicker();
  // A tap on a picker row: the date check, then the assignment; the picker
  // closes on success.
  QCoro::Task<void> chooseInvoice(Invoice invoice, std::function<void()> closePicker);
  // "Als sonstige Einnahme": the question, then the mark; the page closes on success.
  QCoro::Task<void> markOtherIncomeFlow();
  // The picker's table for the current search and order.
  QWidget* buildInvoicePickerContent(QWidget* parent, shell::SearchablePickerHandle handle);
  QList<InvoicePickerRow> pickerRows() const;

 protected:
  void render() override;

 private:
  QWidget* buildHeader(const BankTransaction& t);
  void close();
  std::shared_ptr<shell::PaymentAssignDialogs> dialogs_;
  QWidget* body_ = nullptr;
};

}  // namespace tolvane::payments
