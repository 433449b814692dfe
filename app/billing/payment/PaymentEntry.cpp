/*
 * Collects a reason and a day of receipt in a dialog and turns them into one backend call that
 * marks an invoice paid. The form passes edits to its model, which decides what counts as a valid
 * entry, and the confirm button is rebuilt whenever that decision changes.
 * showPaymentEntryDialog() only returns the entry and does not contact the backend.
 * markInvoicePaidManually() then takes such an entry, builds the request, judges the reply and
 * reports the outcome in a toast. A reply alone is not success: its body must report at least one
 * updated invoice.
 */
#include "billing/payment/PaymentEntry.h"

#include "core/Log.h"
#include "data/client/BackendClient.h"
#include "data/client/FunctionsClient.h"
#include "ui/buttons/Buttons.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/Toast.h"
#include "ui/fields/Choices.h"
#include "ui/fields/FormTextField.h"
#include "ui/fields/PickFields.h"
#include "ui/text/ThemedText.h"
#include "ui/theme/Theme.h"

#include <QCoro/QCoroSignal>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvane {

// ---- the model

QStringList PaymentEntryModel::suggestions() {
  return {QStringLiteral("Bar bezahlt"), QStringLiteral("Mit Karte bezahlt"), QStringLiteral("Kontoeingang")};
}

// Today itself is accepted, since only a later day is refused. An invalid QDate is treated like no
// date.
void PaymentEntryModel::pickDate(std::optional<QDate> date) {
  if (!date || !date->isValid() || *date > today_) return;
  receivedOn_ = *date;
}

// Trimming happens only here, so the model keeps the text exactly as typed: "  Bar bezahlt " stays
// in the field but leaves as "Bar bezahlt".
std::optional<PaymentEntry> PaymentEntryModel::confirm() const {
  if (!canConfirm()) return std::nullopt;
  return PaymentEntry{reason_.trimmed(), receivedOn_};
}

// ---- the form

namespace {

constexpr ui::IconGlyph kSuggestionIcon{0xE745};

}  // namespace

PaymentEntryForm::PaymentEntryForm(QDate today, QWidget* parent) : QWidget(parent), model_(today) {
  const QColor onCard = ui::onPrimaryColor(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);
  column->addWidget(new ui::AppText(
      QStringLiteral("Bitte den Grund angeben, warum die Rechnung manuell als bezahlt markiert wird."),
      ui::textOptions(onCard, Qt::AlignHCenter), this));

  // Chips of the small size, wrapped onto a second line when one is too
  // narrow for them: a label is never cut.
  auto* suggestionBox = new QWidget(this);
  auto* suggestions = new ui::FlowLayout(8, 8, suggestionBox);
  const QStringList labels = PaymentEntryModel::suggestions();
  for (int i = 0; i < labels.size(); ++i) {
    ui::ButtonParams p;
    p.label = labels[i];
    p.icon = kSuggestionIcon;
    p.compact = true;
    p.foregroundColor = onCard;
    p.borderColor = onCard;
    // The index is looked up again in the same static list by pressSuggestion(), so the buttons
    // must keep the order of suggestions().
    p.onPressed = [this, i] { pressSuggestion(i); };
    auto* button = new ui::AppButton(ui::ButtonKind::outline, std::move(p), suggestionBox);
    suggestionButtons_ << button;
    suggestions->addWidget(button);
  }
  column->addWidget(suggestionBox);

  ui::FormTextFieldParams reason;
  reason.label = QStringLiteral("Grund");
  reason.autofocus = true;
  reason.textColor = onCard;
  reason.cursorColor = onCard;
  reason.accentColor = onCard;
  reason.onChanged = [this](const QString& text) {
    model_.setReason(text);
    refresh();
  };
  reason_ = new ui::FormTextField(std::move(reason), this);
  column->addWidget(reason_);

  ui::DateFieldParams date;
  date.label = QStringLiteral("Eingangsdatum");
  date.value = model_.receivedOn();
  date.lastDate = model_.lastDate();
  date.onDarkSurface = true;
  date.onChanged = [this](QDate picked) {
    model_.pickDate(picked);
    // The model may have refused the picked day; the field is then set back to the day the model
    // kept. Should setValue() report a change in turn, both days are equal and the exchange ends.
    if (date_ && model_.receivedOn() != picked) date_->setValue(model_.receivedOn());
  };
  date_ = new ui::DateField(std::move(date), this);
  column->addWidget(date_);

  auto* row = new QHBoxLayout();
  row->setSpacing(8);
  row->addStretch(1);
  ui::ButtonParams cancel;
  cancel.label = QStringLiteral("Abbrechen");
  cancel.icon = ui::icons::close;
  cancel.foregroundColor = onCard;
  cancel.borderColor = onCard;
  cancel.onPressed = [this] { Q_EMIT cancelled(); };
  cancel_ = new ui::AppButton(ui::ButtonKind::outline, std::move(cancel), this);
  row->addWidget(cancel_);
  // The placeholder carries no "confirmEnabled" property, so the first refresh() cannot return
  // early and builds the real button.
  row->addWidget(confirm_ = new QWidget(this));  // replaced by refresh()
  // This row must stay the last item of the column, because refresh() finds it by that position;
  // it also has to be added before refresh() runs.
  column->addLayout(row);
  refresh();

  // Focus once more after the first frame, while the dialog still shows.
  QTimer::singleShot(0, this, [guard = QPointer<PaymentEntryForm>(this)] {
    if (guard && guard->isVisible() && guard->reason_ && guard->reason_->lineEdit())
      guard->reason_->lineEdit()->setFocus(Qt::OtherFocusReason);
  });
}

void PaymentEntryForm::refresh() {
  // "Bestätigen" follows every keystroke: without a handler it is drawn
  // locked and does nothing.
  const bool enabled = model_.canConfirm();
  // Only a change between blank and filled swaps the button. Typing "B" into an empty field
  // replaces it, going on to "Ba" does not.
  if (confirm_ && confirm_->property("confirmEnabled").isValid() && confirm_->property("confirmEnabled").toBool() == enabled)
    return;
  ui::ButtonParams p;
  p.label = QStringLiteral("Bestätigen");
  p.icon = ui::icons::check;
  if (enabled) p.onPressed = [this] { pressConfirm(); };
  auto* button = new ui::AppButton(ui::ButtonKind::secondaryFilled, std::move(p), this);
  button->setProperty("confirmEnabled", enabled);
  button->setEnabled(enabled);
  if (confirm_) {
    if (auto* row = qobject_cast<QHBoxLayout*>(layout()->itemAt(layout()->count() - 1)->layout())) {
      // replaceWidget() hands back the layout item of the old widget, which now belongs to the
      // caller; the widget itself is not deleted with it.
      delete row->replaceWidget(confirm_, button);
    }
    confirm_->deleteLater();
  }
  // The button is a new object after each swap, so a pointer from confirmButton() should be
  // fetched again after the reason changes.
  confirm_ = button;
}

void PaymentEntryForm::pressSuggestion(int index) {
  const QStringList labels = PaymentEntryModel::suggestions();
  if (index < 0 || index >= labels.size()) return;
  // The model is set first, as the text and cursor below are read from it. "Bar bezahlt" has 11
  // characters, so the selection is the empty range 11 to 11.
  model_.applySuggestion(labels[index]);
  if (reason_ && reason_->controller()) {
    reason_->controller()->setText(model_.reason());
    reason_->controller()->setSelection(ui::TextRange{model_.cursorAfterSuggestion(), model_.cursorAfterSuggestion()});
  }
  if (reason_ && reason_->lineEdit()) {
    reason_->lineEdit()->setCursorPosition(model_.cursorAfterSuggestion());
    reason_->lineEdit()->setFocus(Qt::OtherFocusReason);
  }
  // Called explicitly so that the confirm button unlocks even if setting the text from code does
  // not trigger onChanged.
  refresh();
}

void PaymentEntryForm::pressConfirm() {
  // With a blank reason nothing is emitted and the dialog stays open.
  if (const auto entry = model_.confirm()) Q_EMIT confirmed(*entry);
}

QCoro::Task<std::optional<PaymentEntry>> showPaymentEntryDialog(QPointer<QWidget> context,
                                                                std::function<void(PaymentEntryForm*)> opened) {
  if (!context) co_return std::nullopt;
  auto* form = new PaymentEntryForm(QDate::currentDate());
  QPointer<PaymentEntryForm> guard(form);
  // Shared between this coroutine and the confirmed handler; it stays empty unless that handler
  // fills it, which makes every other way of closing return no entry.
  auto answer = std::make_shared<std::optional<PaymentEntry>>();
  ui::AppDialogParams p;
  p.title = QStringLiteral("Zahlung erfassen");
  p.width = 480;
  p.body = form;  // taken over by the dialog
  // The form brings its own two buttons.
  p.hideButtons = true;
  p.submitOnEnter = false;
  ui::AppDialog* dialog = ui::AppDialog::open(context, std::move(p));
  if (!dialog) {
    delete form;
    co_return std::nullopt;
  }
  QPointer<ui::AppDialog> dialogGuard(dialog);
  // The answer is stored before the dialog closes, because closing lets the waiting coroutine go
  // on and read it.
  QObject::connect(form, &PaymentEntryForm::confirmed, dialog, [answer, dialogGuard](PaymentEntry entry) {
    *answer = entry;
    if (dialogGuard) dialogGuard->closeWith(true);
  });
  QObject::connect(form, &PaymentEntryForm::cancelled, dialog, [dialogGuard] {
    if (dialogGuard) dialogGuard->closeWith(std::nullopt);
  });
  if (opened && guard) opened(guard);
  // The opened callback may already have confirmed or cancelled. Waiting then would miss the
  // finished signal, which has already been sent.
  if (dialogGuard && !dialogGuard->isClosed()) co_await qCoro(dialog, &ui::AppDialog::finished);
  co_return *answer;
}

// ---- the call

Json markPaidRequestBody(qint64 invoiceId, const PaymentEntry& entry) {
  // The backend takes a list of ids, here always with one element. The day is sent without a time,
  // for example "2024-03-05".
  return Json{{"invoice_ids", Json::array({invoiceId})},
              {"payment_reason", toStd(entry.reason.trimmed())},
              {"received_on", toStd(entry.receivedOn.toString(QStringLiteral("yyyy-MM-dd")))}};
}

bool markPaidAnswerCounts(const Json& answer) {
  // "ok" must be the JSON boolean: the text "true" or the number 1 does not match.
  if (!answer.is_object() || answer.value("ok", Json(false)) != Json(true)) return false;
  // A missing "updated" becomes null, matches no branch below and leaves the count at 0. The text
  // " 1 " counts as 1, while 0.9 is cut to 0 and fails.
  const Json updated = answer.value("updated", Json(nullptr));
  qint64 count = 0;
  if (updated.is_number_integer()) {
    count = updated.get<qint64>();
  } else if (updated.is_number()) {
    count = qint64(updated.get<double>());
  } else if (updated.is_string()) {
    bool ok = false;
    count = fromStd(updated.get<std::string>()).trimmed().toLongLong(&ok);
    if (!ok) count = 0;
  }
  return count > 0;
}

QString markPaidFailureText(std::exception_ptr cause) {
  // No exception means that a reply arrived but did not count.
  if (!cause) return kMarkPaidFailedText;
  try {
    // Rethrowing is how the type inside an exception_ptr can be examined.
    std::rethrow_exception(cause);
  } catch (const FunctionException& e) {
    const Json& body = e.data().json;
    if (e.status() == 400 && body.is_object() && body.value("message", Json(nullptr)).is_string())
      return fromStd(body["message"].get<std::string>());
  } catch (...) {
    // Any other failure carries no message of the server's: the general text below.
  }
  return kMarkPaidFailedText;
}

// The parameters are copies because they must last across the wait; toasts is a plain pointer, so
// its object has to outlive the call.
QCoro::Task<bool> markInvoicePaidManually(QPointer<BackendClient> client, ui::ToastService* toasts,
                                          QPointer<QWidget> context, Invoice invoice, PaymentEntry entry) {
  if (!invoice.id) co_return false;
  std::exception_ptr cause;
  try {
    QCoro::Task<FunctionResponse> call =
        invokeEdgeFunction(client, QStringLiteral("mark_invoices_paid"), markPaidRequestBody(*invoice.id, entry));
    const FunctionResponse response = co_await std::move(call);
    // A reply that does not count falls through to the error toast with an empty cause.
    if (markPaidAnswerCounts(response.data.json)) {
      if (toasts) toasts->showInfo(context, kMarkedPaidText);
      co_return true;
    }
  } catch (const FunctionException& e) {
    log(QStringLiteral("❌ markInvoicePaidManually: ") + QString::fromUtf8(e.what()));
    cause = std::current_exception();
  } catch (const std::exception& e) {
    log(QStringLiteral("❌ markInvoicePaidManually: ") + QString::fromUtf8(e.what()));
    cause = std::current_exception();
  }
  if (toasts) toasts->showError(context, markPaidFailureText(cause), cause);
  co_return false;
}

}  // namespace tolvane
