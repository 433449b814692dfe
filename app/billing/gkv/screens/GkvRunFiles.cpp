/*
 * Saves a billing run as a file, either plain or encrypted, and asks for the password the
 * encrypted form needs. The two save coroutines reach the outside only through the callbacks in
 * GkvRunFileSources, which read, encrypt, store and report errors. Both take the run and the
 * sources by value, so their data stays valid across the suspensions.
 */
#include "billing/gkv/screens/GkvRunFiles.h"

#include "billing/crypto/GkvKeyContainer.h"
#include "billing/gkv/GkvBillingCsv.h"
#include "billing/gkv/screens/GkvRunRules.h"
#include "ui/feedback/Dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace tolvane {

// A run without EDIFACT text is saved as CSV instead. Only a failed conversion to bytes is
// reported through showError; exceptions from reading or saving pass on to whoever awaits this
// task.
QCoro::Task<void> saveRunFile(GkvBillingRun run, GkvRunFileSources sources) {
  const QString text = run.edifactText.value_or(QString());
  if (text.isEmpty()) {
    QCoro::Task<QString> reading = sources.csvText();
    const QString csv = co_await std::move(reading);
    QCoro::Task<bool> saving = sources.saveCsv(csv, gkvRunCsvFileName(run));
    co_await std::move(saving);
    co_return;
  }
  QByteArray bytes;
  try {
    bytes = gkvFileBytesLatin1(text);
  } catch (...) {
    if (sources.showError)
      sources.showError(QStringLiteral("Die Abrechnungsdatei ließ sich nicht speichern."), std::current_exception());
    co_return;
  }
  QCoro::Task<bool> saving = sources.saveBytes(bytes, QStringLiteral("GKV-Abrechnung speichern"), gkvRunFileName(run));
  co_await std::move(saving);
}

QCoro::Task<void> saveEncryptedRunFile(GkvBillingRun run, GkvRunFileSources sources) {
  const QString text = run.edifactText.value_or(QString());
  const QString ik = run.recipientIk.value_or(QString()).trimmed();
  // Without text or a recipient IK there is nothing to encrypt or no one to encrypt it for, so the
  // task ends silently before a password is asked for.
  if (text.isEmpty() || ik.isEmpty()) co_return;
  QCoro::Task<std::optional<QString>> asking = sources.askPassword();
  std::optional<QString> password = co_await std::move(asking);
  if (!password) co_return;
  try {
    const QByteArray bytes = gkvFileBytesLatin1(text);
    QCoro::Task<QByteArray> encrypting = sources.encrypt(bytes, *password, ik);
    // The password is dropped from this coroutine before it suspends, so it is not kept here while
    // encryption and saving run.
    password.reset();
    const QByteArray sealed = co_await std::move(encrypting);
    QCoro::Task<bool> saving =
        sources.saveBytes(sealed, QStringLiteral("Verschlüsselte Abrechnung speichern"), gkvRunEncryptedFileName(run));
    co_await std::move(saving);
  } catch (const WrongBillingPasswordException&) {
    // A wrong password and a certificate problem get their own message; the catch-all has to come
    // last and also covers exceptions thrown while saving.
    if (sources.showPermissionDenied) sources.showPermissionDenied(QStringLiteral("Das Abrechnungs-Passwort ist falsch."));
  } catch (const GkvCertificateException& e) {
    if (sources.showPermissionDenied) sources.showPermissionDenied(QString::fromUtf8(e.what()));
  } catch (...) {
    if (sources.showError)
      sources.showError(QStringLiteral("Die Datei ließ sich nicht verschlüsseln."), std::current_exception());
  }
}

QCoro::Task<std::optional<QString>> askBillingPassword(QPointer<QWidget> context) {
  if (!context) co_return std::nullopt;
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  auto* note = new QLabel(QStringLiteral("Das Passwort entschlüsselt den privaten Schlüssel der Praxis nur für diesen "
                                         "Vorgang. Es verlässt dieses Gerät nicht."));
  note->setWordWrap(true);
  column->addWidget(note);
  column->addSpacing(24);
  auto* field = new QLineEdit;
  field->setObjectName(QStringLiteral("billing-password"));
  field->setPlaceholderText(QStringLiteral("Abrechnungs-Passwort"));
  field->setEchoMode(QLineEdit::Password);
  column->addWidget(field);
  // The field may be destroyed along with the dialog before the answer arrives; the QPointer then
  // turns null and the result is nullopt.
  QPointer<QLineEdit> input(field);
  ui::AppDialogParams p;
  p.title = QStringLiteral("Abrechnungs-Passwort");
  p.body = body;
  p.confirmLabel = QStringLiteral("Weiter");
  p.cancelLabel = QStringLiteral("Abbrechen");
  QCoro::Task<std::optional<bool>> showing = ui::showAppDialog(context.data(), p);
  const std::optional<bool> answer = co_await std::move(showing);
  std::optional<QString> typed;
  if (input) {
    // Confirming with an empty field counts as cancelling. The input is cleared whatever the
    // answer was.
    if (answer == std::optional<bool>(true) && !input->text().isEmpty()) typed = input->text();
    input->clear();
  }
  co_return typed;
}

}  // namespace tolvane
