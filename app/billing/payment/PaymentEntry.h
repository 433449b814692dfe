#pragma once
// Recording a payment by hand ("Zahlung erfassen"): the dialog that asks for
// the reason and the day the money arrived, its decisions in a headless
// model, and the call that marks the invoice paid on the backend
// (`mark_invoices_paid`, one transaction there) with its toasts. The
// invoice detail page and the invoice lists both open it. UI thread only.

#include "model/Invoice.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <exception>
#include <functional>
#include <optional>

namespace tolvane {

class BackendClient;
namespace ui {
class ToastService;
class AppDialog;
class DateField;
class FormTextField;
}  // namespace ui

// The dialog's result.
struct PaymentEntry {
  QString reason;  // trimmed, never empty
  QDate receivedOn;
  bool operator==(const PaymentEntry&) const = default;
};

// The dialog's decisions.
class PaymentEntryModel {
 public:
  explicit PaymentEntryModel(QDate today) : today_(today), receivedOn_(today) {}

  static QStringList suggestions();  // "Bar bezahlt", "Mit Karte bezahlt", "Kontoeingang"

  const QString& reason() const { return reason_; }
  QDate receivedOn() const { return receivedOn_; }
  QDate lastDate() const { return today_; }
  void setReason(const QString& text) { reason_ = text; }
  // A suggestion replaces the whole text; the cursor goes after its end.
  void applySuggestion(const QString& label) { reason_ = label; }
  int cursorAfterSuggestion() const { return int(reason_.size()); }
  // No date (a picker closed without one) keeps the previous one; a day
  // after today is never taken.
  void pickDate(std::optional<QDate> date);
  bool canConfirm() const { return !reason_.trimmed().isEmpty(); }
  // The entry, or none while the reason is blank.
  std::optional<PaymentEntry> confirm() const;

 private:
  QDate today_;
  QString reason_;
  QDate receivedOn_;
};

// The dialog's content: text, suggestions, "Grund", "Eingangsdatum" and the
// two buttons, wired to a model.
class PaymentEntryForm : public QWidget {
  Q_OBJECT
 public:
  PaymentEntryForm(QDate today, QWidget* parent = nullptr);
  PaymentEntryModel& model() { return model_; }
  ui::FormTextField* reasonField() const { return reason_; }
  ui::DateField* dateField() const { return date_; }
  QWidget* suggestionButton(int index) const { return suggestionButtons_.value(index); }
  QWidget* confirmButton() const { return confirm_; }
  QWidget* cancelButton() const { return cancel_; }
  // What the buttons do.
  void pressSuggestion(int index);
  void pressConfirm();

 Q_SIGNALS:
  void confirmed(PaymentEntry entry);
  void cancelled();

 private:
  void refresh();
  PaymentEntryModel model_;
  ui::FormTextField* reason_ = nullptr;
  ui::DateField* date_ = nullptr;
  QList<QWidget*> suggestionButtons_;
  QWidget* confirm_ = nullptr;
  QWidget* cancel_ = nullptr;
};

// Opens the dialog; the entry when confirmed, none when cancelled, closed
// by Escape or the backdrop. `opened` gets the form once shown (tests).
QCoro::Task<std::optional<PaymentEntry>> showPaymentEntryDialog(QPointer<QWidget> context,
                                                                std::function<void(PaymentEntryForm*)> opened = {});

// The body of `mark_invoices_paid` for one invoice.
Json markPaidRequestBody(qint64 invoiceId, const PaymentEntry& entry);
// The answer counts when it is an object with "ok" true and "updated"
// (number or text) above 0.
bool markPaidAnswerCounts(const Json& answer);
// The error toast's text of a failed marking: the backend's own German text
// for a refused input (400 with a message), else kMarkPaidFailedText.
QString markPaidFailureText(std::exception_ptr cause);

inline const QString kMarkedPaidText = QStringLiteral("Rechnung wurde manuell als bezahlt markiert.");
inline const QString kMarkPaidFailedText = QStringLiteral("Rechnung konnte nicht manuell als bezahlt markiert werden.");

// Marks the invoice paid; true when the backend changed it. Shows the info
// toast on success, else the error toast (the backend's own German text
// for a refused input), for every caller; a failure is logged, never
// swallowed silently.
QCoro::Task<bool> markInvoicePaidManually(QPointer<BackendClient> client, ui::ToastService* toasts,
                                          QPointer<QWidget> context, Invoice invoice, PaymentEntry entry);

}  // namespace tolvane
