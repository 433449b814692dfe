#pragma once
// A message that did not reach its patient: marked as seen ("Ignorieren"),
// or sent again to a corrected address ("Erneut senden"). The dialog
// promises that the new address is stored with the patient: it is, by the
// application (the server cannot write the encrypted address), before the
// retry; a failed retry leaves the stored address and the message failed.

#include "core/Json.h"
#include "data/client/FunctionsClient.h"
#include "model/Communication.h"
#include "mails/WaitingMailAddress.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvane {
class ServiceLocator;
}

namespace tolvane::ui {
class AppDialog;
}

namespace tolvane::communication {

// What the operations reach outside; by default the locator's backend and
// repository.
struct FailedMailPorts {
  std::function<QCoro::Task<FunctionResponse>(QString name, Json body)> invoke;
  // updateFields of a table's row by id.
  std::function<QCoro::Task<bool>(QString table, qint64 id, Json fields)> update;
  // What the retry hands the server beside the address (as a release does).
  std::function<Json(const SentEmail& message)> plainValues;
  // The patient's other mails that still wait, offered the corrected
  // address after a successful retry (none: not offered).
  std::optional<mails::WaitingMailPorts> waitingMails;
};
FailedMailPorts defaultFailedMailPorts(ServiceLocator& locator);

// A plausible address: one "@", no blanks or angle brackets, a dot in the
// domain.
bool isPlausibleEmailAddress(const QString& address);

QCoro::Task<bool> ignoreFailedEmail(QPointer<QWidget> context, ServiceLocator& locator, SentEmail message,
                                    FailedMailPorts ports);
QCoro::Task<bool> retryFailedEmail(QPointer<QWidget> context, ServiceLocator& locator, SentEmail message,
                                   QString address, FailedMailPorts ports);

// "E-Mail korrigieren": the status and subject, the new address, and the
// two actions; closes itself when one succeeded.
ui::AppDialog* openAddressCorrectionDialog(QWidget* context, ServiceLocator& locator, const SentEmail& message,
                                           FailedMailPorts ports);

}  // namespace tolvane::communication
