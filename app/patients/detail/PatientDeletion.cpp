/*
 * Guards the deletion of a patient with a dialog in which the name has to be typed.
 * deletePatientAfterConfirmation() drives the flow: it takes the stored name, awaits
 * confirmPatientDeletion(), and calls the view model's delete on a true result. Page and view
 * model are held by guarded pointers and tested again after the wait, since either can go while
 * the dialog is open.
 */
#include "patients/detail/PatientDeletion.h"

#include "model/DomainRules.h"
#include "patients/detail/PatientDetailViewModel.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/TextController.h"
#include "ui/theme/Icons.h"

#include <QCoro/QCoroSignal>
#include <QRegularExpression>

#include <algorithm>
#include <memory>

namespace tolvane::patients {

namespace {

// Sorting makes the order of the names irrelevant: "Berg, Anna" and "anna  berg" both give
// {"anna", "berg"}. Repeated words are kept, so "Anna Anna Berg" has three words and does not
// match.
QStringList nameWords(const QString& text) {
  QString t = text;
  t.replace(QLatin1Char(','), QLatin1Char(' '));
  QStringList words = t.trimmed().toLower().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
  std::sort(words.begin(), words.end());
  return words;
}

}  // namespace

bool patientNameMatches(const QString& typed, const QString& expected) {
  const QStringList a = nameWords(typed);
  if (a.isEmpty()) return false;
  const QStringList b = nameWords(expected);
  return a.size() == b.size() && a.join(QLatin1Char(' ')) == b.join(QLatin1Char(' '));
}

namespace {

ui::AppDialogParams deleteDialogParams(const QString& name, ui::TextController* field,
                                       std::function<void(QString)> onName) {
  ui::AppDialogParams p;
  p.title = QStringLiteral("Soll der Patient ") + name + QStringLiteral(" wirklich gelöscht werden?");
  p.message = QStringLiteral(
      "Der Patient bleibt weiterhin in bestehenden Terminen sichtbar.\n\nGib zur Bestätigung den Namen des Patienten "
      "ein.");
  p.kind = ui::DialogAlertKind::message;
  p.inputLabel = QStringLiteral("Name des Patienten");
  p.inputHint = name;
  p.inputController = field;
  p.submitOnEnter = false;
  p.destructive = true;
  p.confirmLabel = QStringLiteral("Löschen");
  p.confirmIcon = ui::icons::deleteIcon;
  p.cancelLabel = QStringLiteral("Abbrechen");
  // If the controller is gone at the time of confirming, an empty text is handed over, which
  // patientNameMatches() rejects.
  QPointer<ui::TextController> guard(field);
  p.onConfirm = [guard, onName = std::move(onName)] {
    if (onName) onName(guard ? guard->text() : QString());
  };
  return p;
}

}  // namespace

// Returns null when no dialog could be opened; the controller, which has no parent until then, is
// deleted here in that case.
ui::AppDialog* openDeletePatientDialog(QWidget* context, const QString& name, std::function<void(QString)> onName) {
  // The field's text lives as long as the dialog.
  auto* field = new ui::TextController(QString());
  ui::AppDialog* dialog = ui::AppDialog::open(context, deleteDialogParams(name, field, std::move(onName)));
  if (dialog)
    field->setParent(dialog);
  else
    delete field;
  return dialog;
}

QCoro::Task<bool> confirmPatientDeletion(QPointer<QWidget> context, QString expectedName,
                                         std::function<void(const QString&)> warn,
                                         std::function<void(ui::AppDialog*)> opened) {
  if (!context) co_return false;
  // No value means cancelled, a value means confirmed, even with an empty text. That is why a
  // cancel stays silent while confirming an empty field warns.
  auto typed = std::make_shared<std::optional<QString>>();
  ui::AppDialog* dialog = openDeletePatientDialog(context, expectedName, [typed](QString text) { *typed = text; });
  if (!dialog) co_return false;
  if (opened) opened(dialog);
  // `opened` may already have answered the dialog; waiting for a finished signal that was emitted
  // before would not end.
  if (!dialog->isClosed()) co_await qCoro(dialog, &ui::AppDialog::finished);
  if (!context || !typed->has_value()) co_return false;
  if (patientNameMatches(**typed, expectedName)) co_return true;
  if (warn) warn(QStringLiteral("Der eingegebene Name stimmt nicht – der Patient wurde nicht gelöscht."));
  co_return false;
}

QCoro::Task<void> deletePatientAfterConfirmation(QPointer<QWidget> context, QPointer<PatientDetailViewModel> viewModel,
                                                 std::function<void(ui::AppDialog*)> opened) {
  if (!viewModel || !viewModel->storedPatient()) co_return;
  // Taken once, so the question in the dialog and the comparison use the same name.
  const QString name = patientFullName(*viewModel->storedPatient());
  const auto warn = [viewModel](const QString& text) {
    if (viewModel) viewModel->showWarning(text);
  };
  const bool confirmed = co_await confirmPatientDeletion(context, name, warn, std::move(opened));
  if (!confirmed || !viewModel) co_return;
  co_await viewModel->deletePatient();
}

}  // namespace tolvane::patients
