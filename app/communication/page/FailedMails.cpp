/*
 * Carries out two operations on a failed mail, ignoring it or retrying it, and builds the dialog
 * that offers both. Each operation is a coroutine that reaches the outside through its ports,
 * catches what those calls throw, and returns true only on success; the dialog closes or stays
 * open on that result. A retry runs in a fixed order: check the address, store it with the
 * patient, call the server function, then offer the address to the patient's other waiting mails.
 * The widget may disappear during any wait, so it is held in a QPointer and tested before each
 * toast.
 */
#include "communication/page/FailedMails.h"

#include "core/ErrorText.h"
#include "communication/held/HeldMailViewModel.h"

#include "core/Log.h"
#include "core/ServiceLocator.h"
#include "data/client/BackendClient.h"
#include "data/repositories/EntityRepository.h"
#include "db/TableDaos.h"
#include "model/DomainRules.h"
#include "model/FieldCipher.h"
#include "model/Patient.h"
#include "ui/Launch.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/Toast.h"

#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace tolvane::communication {

namespace {

// Falls back to the global service when the locator has none registered. The result can still be
// null, so callers test it before showing a toast.
ui::ToastService* toastsOf(ServiceLocator& locator) {
  return locator.isRegistered<ui::ToastService>() ? locator.get<ui::ToastService>().get() : ui::toastServiceOrNull();
}

// Built outside the coroutines: braced JSON inside a coroutine body does
// not compile with GCC 12.
Json metadataFields(Json metadata) {
  // The flag is added to a copy of the existing metadata, so the other entries are written back
  // with it: {"a": 1} becomes {"metadata": {"a": 1, "ignored": true}}.
  metadata["ignored"] = true;
  Json fields = Json::object();
  fields["metadata"] = std::move(metadata);
  return fields;
}
// The address and its blind index go out in one update, so the search hash cannot lag behind the
// address it belongs to.
Json addressFields(const QString& to) {
  return Json{{"email", toStd(to)}, {"email_hash", jsonOrNull(FieldCipher::instance().emailBlindIndex(to))}};
}
// Deleted patients are looked up too, so a mail of a deleted patient still gets a name. Without
// the DAO or a matching row the name is empty.
QString patientNameOf(ServiceLocator& locator, qint64 patientId) {
  if (!locator.isRegistered<db::PatientDao>()) return {};
  const QList<Patient> rows = locator.get<db::PatientDao>()->findByIdsIncludingDeleted({patientId});
  return rows.isEmpty() ? QString() : patientFullName(rows.first());
}
Json retryBody(qint64 id, const QString& to) { return Json{{"sent_email_id", id}, {"recipient_email", toStd(to)}}; }

}  // namespace

FailedMailPorts defaultFailedMailPorts(ServiceLocator& locator) {
  FailedMailPorts ports;
  const std::shared_ptr<BackendClient> client = locator.get<BackendClient>();
  const std::shared_ptr<EntityRepository> entities = locator.get<EntityRepository>();
  // The lambdas hold the shared pointers by value, so the client and repository live as long as
  // any copy of the ports.
  ports.invoke = [client](QString name, Json body) {
    return invokeEdgeFunction(client.get(), std::move(name), std::move(body));
  };
  // Only the patient table is recognised by name; every other table name is treated as the sent
  // mails' table.
  ports.update = [entities](QString table, qint64 id, Json fields) -> QCoro::Task<bool> {
    if (table == QLatin1String(Patient::kTable)) return entities->updateFields<Patient>(id, std::move(fields));
    return entities->updateFields<SentEmail>(id, std::move(fields));
  };
  ports.plainValues = defaultHeldMailPorts(locator).plainValues;
  ports.waitingMails = mails::defaultWaitingMailPorts(locator);
  return ports;
}

bool isPlausibleEmailAddress(const QString& address) {
  static const QRegularExpression pattern(QStringLiteral("^[^\\s@<>]+@[^\\s@<>]+\\.[^\\s@<>]+$"));
  return pattern.match(address).hasMatch();
}

QCoro::Task<bool> ignoreFailedEmail(QPointer<QWidget> context, ServiceLocator& locator, SentEmail message,
                                    FailedMailPorts ports) {
  // A message without an id has no row to update, so it ends here without a toast.
  if (!message.id) co_return false;
  const Json fields = metadataFields(message.metadata.is_object() ? message.metadata : Json::object());
  bool updated = false;
  try {
    updated = co_await ports.update(QString::fromLatin1(SentEmail::kTable), *message.id, fields);
  } catch (...) {
    // An exception leaves updated false, so it ends in the same toast as an update that matched
    // nothing.
    log(QStringLiteral("⚠️ ignoreFailedEmail: ") + errorText(std::current_exception()));
  }
  if (!updated && context)
    if (auto* t = toastsOf(locator)) t->showError(context, QStringLiteral("E-Mail konnte nicht ignoriert werden."));
  co_return updated;
}

// Returns true once the server has confirmed the send; what becomes of the later offer to other
// mails does not change that. A message without a patient skips the storing step and goes straight
// to the server.
QCoro::Task<bool> retryFailedEmail(QPointer<QWidget> context, ServiceLocator& locator, SentEmail message,
                                   QString address, FailedMailPorts ports) {
  if (!message.id) co_return false;
  const QString to = address.trimmed();
  if (to.isEmpty()) co_return false;
  ui::ToastService* toasts = toastsOf(locator);
  if (!isPlausibleEmailAddress(to)) {
    if (context && toasts) toasts->showError(context, QStringLiteral("Bitte eine gültige E-Mail-Adresse eingeben."));
    co_return false;
  }
  // The address goes to the patient first (encrypted, with its search
  // hash); only a stored address is used for the retry.
  if (message.patientId) {
    bool stored = false;
    // Stays null when the update merely answered false; the log then says "keine Zeile" instead of
    // an error text.
    std::exception_ptr failure;
    try {
      stored = co_await ports.update(QString::fromLatin1(Patient::kTable), *message.patientId, addressFields(to));
    } catch (...) {
      failure = std::current_exception();
    }
    if (!stored) {
      log(QStringLiteral("❌ retry_failed_email: die Adresse wurde nicht gespeichert: ") +
          (failure ? errorText(failure) : QStringLiteral("keine Zeile")));
      if (context && toasts)
        toasts->showError(context, QStringLiteral("Die neue Adresse konnte beim Patienten nicht gespeichert werden."),
                          failure);
      co_return false;
    }
  }
  std::optional<FunctionResponse> response;
  std::exception_ptr failure;
  try {
    Json body = retryBody(*message.id, to);
    // Merged over the body, so a key present in both takes the value from plainValues. It runs
    // inside the try: if it throws, that is reported as a failed send.
    if (ports.plainValues) body.update(ports.plainValues(message));
    response = co_await ports.invoke(QStringLiteral("retry_failed_email"), body);
  } catch (...) {
    failure = std::current_exception();
  }
  // The response is missing only after an exception, so failure is set here.
  if (!response) {
    log(QStringLiteral("❌ retry_failed_email error: ") + errorText(failure));
    if (context && toasts) toasts->showError(context, QStringLiteral("Erneutes Senden fehlgeschlagen."), failure);
    co_return false;
  }
  const Json& data = response->data.json;
  // Status 200 alone is not enough: "ok" must be the JSON boolean true, so the string "true" or
  // the number 1 counts as a failure.
  const bool ok = response->status == 200 && data.is_object() && data.contains("ok") && data.at("ok") == Json(true);
  if (!ok) {
    // The server's error goes to the log only. A string is taken as it is, other values as JSON
    // text, and a missing or null error becomes "Unbekannter Fehler".
    QString code;
    if (data.is_object() && data.contains("error") && !data.at("error").is_null())
      code = data.at("error").is_string() ? fromStd(data.at("error").get<std::string>()) : fromStd(data.at("error").dump());
    log(QStringLiteral("❌ Erneutes Senden fehlgeschlagen: ") + (code.isEmpty() ? QStringLiteral("Unbekannter Fehler") : code));
    if (context && toasts) toasts->showError(context, QStringLiteral("Erneutes Senden fehlgeschlagen. Bitte erneut versuchen."));
    co_return false;
  }
  if (context && toasts) toasts->showInfo(context, QStringLiteral("E-Mail wurde erneut versendet."));
  if (message.patientId && ports.waitingMails) {
    mails::WaitingMailPorts others = *ports.waitingMails;
    // Wraps the list so that the mail just sent is not offered again. The original function is
    // copied into the capture before being replaced, so the wrapper calls that one and not itself.
    if (others.mails)
      others.mails = [all = others.mails, sent = *message.id] {
        QList<SentEmail> rows = all();
        rows.removeIf([sent](const SentEmail& m) { return m.id == sent; });
        return rows;
      };
    co_await mails::offerAddressToWaitingMails(context, std::move(others), *message.patientId,
                                                    patientNameOf(locator, *message.patientId), to);
  }
  co_return true;
}

// The locator is kept by address in the button callbacks, so it must outlive the dialog; message
// and ports are copied into them.
ui::AppDialog* openAddressCorrectionDialog(QWidget* context, ServiceLocator& locator, const SentEmail& message,
                                           FailedMailPorts ports) {
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  for (const QString& line :
       {QStringLiteral("Status: ") + messageStatusLabel(message.status, message.errorMessage, message.recipientEmail,
                                                        isMessageIgnored(message)),
        QStringLiteral("Betreff: ") + message.subject,
        QStringLiteral("Neue E-Mail-Adresse (wird beim Patienten gespeichert):")}) {
    auto* label = new QLabel(line, body);
    // Subjects are free text; plain format shows any markup in them literally.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    column->addWidget(label);
  }
  // The address the message went to, as stored: a typing error is
  // corrected in place rather than the whole address typed anew.
  auto* address = new QLineEdit(message.recipientEmail, body);
  address->setObjectName(QStringLiteral("correction_address"));
  address->setPlaceholderText(QStringLiteral("E-Mail-Adresse"));
  column->addWidget(address);
  // The callbacks are needed before the dialog exists, so they share this holder, which is filled
  // once the dialog is open.
  auto dialogRef = std::make_shared<QPointer<ui::AppDialog>>();
  auto busy = std::make_shared<bool>(false);
  ServiceLocator* where = &locator;
  // Runs one action at a time: busy and the disabled buttons block a second one until the result
  // arrives. On false the buttons come back and the dialog stays open with the typed address,
  // ready for another try.
  const auto run = [dialogRef, busy](QCoro::Task<bool> task) {
    QPointer<ui::AppDialog> dialog = *dialogRef;
    if (!dialog) return;
    *busy = true;
    for (QWidget* b : dialog->buttons()) b->setEnabled(false);
    ui::launch(std::move(task), dialog.data(), [dialog, busy](bool done) {
      *busy = false;
      // The dialog may have been destroyed while the task ran.
      if (!dialog) return;
      for (QWidget* b : dialog->buttons()) b->setEnabled(true);
      if (done) dialog->closeWith(true);
    });
  };
  ui::AppDialogParams params;
  params.title = QStringLiteral("E-Mail korrigieren");
  params.body = body;
  params.kind = DialogAlertKind::panel;
  params.width = 460;
  // A click must not close the dialog, since the outcome is known only when the task ends; run
  // closes it on success.
  params.closeOnAction = false;
  params.confirmLabel = QStringLiteral("Erneut senden");
  params.cancelLabel = QString();
  params.extraLabel = QStringLiteral("Ignorieren");
  params.onConfirm = [dialogRef, busy, run, address, where, message, ports] {
    // A blank address is ignored without a message; an implausible one gets its toast from
    // retryFailedEmail.
    if (*busy || address->text().trimmed().isEmpty() || !*dialogRef) return;
    run(retryFailedEmail(dialogRef->data(), *where, message, address->text(), ports));
  };
  params.onExtra = [dialogRef, busy, run, where, message, ports] {
    if (*busy || !*dialogRef) return;
    run(ignoreFailedEmail(dialogRef->data(), *where, message, ports));
  };
  ui::AppDialog* dialog = ui::AppDialog::open(context, params);
  *dialogRef = dialog;
  return dialog;
}

}  // namespace tolvane::communication
