/*
 * Builds the parameters of the two co-payment dialogs and runs them as coroutines. Each `ask`
 * opens its dialog with a fresh text controller, waits for the dialog to finish and returns what
 * the confirm callback left in a shared optional. Leaving the dialog never runs that callback, so
 * the optional stays empty and the caller gets none. The `params` functions open nothing
 * themselves.
 */
#include "payments/copay/CoPaymentDialogs.h"

#include "model/Money.h"
#include "payments/copay/CoPaymentRules.h"
#include "ui/feedback/TextController.h"

#include <memory>

namespace tolvane::payments {

ui::AppDialogParams CoPaymentCollectionDialog::params(const QString& title, std::optional<qint64> expectedCents,
                                                      ui::TextController* amount,
                                                      std::function<bool(qint64 cents)> onAmount,
                                                      std::function<void(QString)> refuse) {
  // An expected amount below one cent leaves the field empty, because `collectionAmountCents`
  // would refuse it on confirming. 1234 cents start the field as "12,34".
  if (amount) amount->setText(expectedCents && *expectedCents >= 1 ? formatCentsPlain(*expectedCents) : QString());
  ui::AppDialogParams p;
  p.title = title;
  p.message = collectionDialogMessage();
  p.kind = ui::DialogAlertKind::message;
  p.inputLabel = QStringLiteral("Betrag in EUR");
  p.inputController = amount;
  // Money with a decimal comma: the digits-only field would turn "35,00"
  // into 3500 euros.
  p.numericInput = false;
  p.confirmLabel = QStringLiteral("Kassieren & Quittung");
  p.cancelLabel = QStringLiteral("Abbrechen");
  // An invalid amount keeps the dialog open: the user corrects it.
  p.closeOnAction = false;
  // The callback is stored in the dialog and may run after the controller is gone; the guard is
  // then null and the text counts as empty.
  QPointer<ui::TextController> guard(amount);
  p.onConfirm = [guard, onAmount = std::move(onAmount), refuse = std::move(refuse)] {
    const std::optional<qint64> cents = collectionAmountCents(guard ? guard->text() : QString());
    if (!cents) {
      if (refuse) refuse(invalidCollectionAmountText());
      return;
    }
    if (onAmount) onAmount(*cents);
  };
  return p;
}

QCoro::Task<std::optional<qint64>> CoPaymentCollectionDialog::ask(QPointer<QWidget> context, QString title,
                                                                  std::optional<qint64> expectedCents,
                                                                  std::function<void(QString)> refuse) {
  if (!context) co_return std::nullopt;
  // Shared pointers, because the callback and this coroutine both use the values. `dialogRef` can
  // only be filled after `open`, as the callback has to exist before the dialog does.
  auto chosen = std::make_shared<std::optional<qint64>>();
  auto dialogRef = std::make_shared<QPointer<ui::AppDialog>>();
  auto* amount = new ui::TextController(QString(), context.data());
  ui::AppDialogParams p = params(
      title, expectedCents, amount,
      [chosen, dialogRef](qint64 cents) {
        *chosen = cents;
        // `params` turns off closing on action, so a valid amount has to close the dialog here.
        // The amount is stored first, since the coroutine reads it once the dialog has finished.
        if (*dialogRef) (*dialogRef)->closeWith(true);
        return true;
      },
      std::move(refuse));
  QPointer<ui::AppDialog> dialog = ui::AppDialog::open(context.data(), std::move(p));
  *dialogRef = dialog;
  if (dialog) co_await qCoro(dialog.data(), &ui::AppDialog::finished);
  if (amount) amount->deleteLater();
  co_return *chosen;
}

// Unlike the collection dialog, this one checks nothing and leaves `closeOnAction` at the kit's
// default.
ui::AppDialogParams CoPaymentAttemptDialog::params(ui::TextController* note, std::function<void()> onSave) {
  ui::AppDialogParams p;
  p.title = QStringLiteral("Einzugsversuch dokumentieren");
  p.message = QStringLiteral("Für den Vordruck „Erfolgloser Einzug der Zuzahlung\" (§ 43c Abs. 1 SGB V) werden bis zu "
                             "3 Einzugsversuche mit Datum und Vermerk festgehalten.");
  p.kind = ui::DialogAlertKind::message;
  p.inputLabel = QStringLiteral("Vermerk");
  p.inputHint = QStringLiteral("z. B. Patient weigert sich, die Zuzahlung zu leisten");
  p.inputController = note;
  p.confirmLabel = QStringLiteral("Speichern");
  p.cancelLabel = QStringLiteral("Abbrechen");
  p.onConfirm = std::move(onSave);
  return p;
}

QCoro::Task<std::optional<QString>> CoPaymentAttemptDialog::ask(QPointer<QWidget> context) {
  if (!context) co_return std::nullopt;
  auto chosen = std::make_shared<std::optional<QString>>();
  auto* note = new ui::TextController(QString(), context.data());
  QPointer<ui::TextController> guard(note);
  // Confirming an empty field stores an empty string, which the caller can tell apart from none,
  // the result of leaving the dialog.
  ui::AppDialogParams p = params(note, [chosen, guard] { *chosen = guard ? guard->text() : QString(); });
  QPointer<ui::AppDialog> dialog = ui::AppDialog::open(context.data(), std::move(p));
  if (dialog) co_await qCoro(dialog.data(), &ui::AppDialog::finished);
  if (note) note->deleteLater();
  co_return *chosen;
}

}  // namespace tolvane::payments
