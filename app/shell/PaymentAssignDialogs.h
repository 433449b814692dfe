#pragma once
// The dialogs around assigning an incoming payment that the invoice screens
// use as well as the payment screens: the searchable picker, the warning
// for a payment older than its invoice and the question about a short
// payment. Declared here, below both; the payments area registers the one
// implementation in the service locator at start-up. UI thread only.

#include "core/DateTime.h"
#include "model/Invoice.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvane::ui {
class TextController;
}

namespace tolvane::shell {

// The answer of the short-payment question; none when the dialog was
// closed another way (Escape, the backdrop).
enum class PartialAssignChoice { assignAndNotify, assignOnly, cancel };

// What the content below the search field may do with its picker.
struct SearchablePickerHandle {
  std::function<void()> rebuild;  // builds the content again (after a sort change)
  std::function<void()> close;    // closes the picker (after an assignment)
};

struct SearchablePickerParams {
  QString title;
  QString helpText;                       // the search field's tooltip
  QPointer<ui::TextController> search;    // the caller's; typing rebuilds the content
  // The content for the current search text; built again on every change.
  std::function<QWidget*(QWidget* parent, SearchablePickerHandle handle)> content;
};

class PaymentAssignDialogs {
 public:
  virtual ~PaymentAssignDialogs() = default;
  // Completes when the picker closes; neither of its buttons writes anything.
  virtual QCoro::Task<void> showSearchablePicker(QPointer<QWidget> context, SearchablePickerParams params) = 0;
  // True when the booking day is not before the invoice day, or the user
  // confirms the warning.
  virtual QCoro::Task<bool> confirmPaymentBeforeInvoiceDate(QPointer<QWidget> context, DateTime bookingDate,
                                                            Invoice invoice) = 0;
  // Amounts in euros: the transaction's and what would stay open.
  virtual QCoro::Task<std::optional<PartialAssignChoice>> askPartialAssignChoice(QPointer<QWidget> context,
                                                                                 double transactionAmount,
                                                                                 double missingAmount) = 0;
};

}  // namespace tolvane::shell
