#pragma once
// A patient's corrected e-mail address and the mails that still wait for
// that patient: held for the practice's release, or failed and not set
// aside. They carry the address they were written to; after a correction
// the practice is asked whether they go to the new one instead.

#include "core/Json.h"
#include "model/Communication.h"
#include "ui/feedback/Dialog.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvane {
class ServiceLocator;
}

namespace tolvane::ui {
class ToastService;
}

namespace tolvane::mails {

// The patient's mails that wait and are not addressed to `address`
// (compared trimmed, in any case): not deleted, no letter, held for
// release or failed without being ignored. Empty for a blank address.
QList<SentEmail> mailsWaitingOnOtherAddress(const QList<SentEmail>& mails, qint64 patientId, const QString& address);

// The question: how many mails wait, for whom, and the new address.
ui::AppDialogParams waitingMailAddressQuestion(int count, const QString& patientName, const QString& address);

struct WaitingMailPorts {
  // The local rows of the practice's mails.
  std::function<QList<SentEmail>()> mails;
  // updateFields of a mail by id, only while the row matches `conditions`.
  std::function<QCoro::Task<bool>(qint64 id, Json fields, Json conditions)> update;
  std::function<QCoro::Task<std::optional<bool>>(QWidget* context, ui::AppDialogParams params)> ask;
  std::function<ui::ToastService*()> toasts;
};
// The local mail table, the entity repository and the kit's dialog; ports
// the locator cannot fill stay empty (nothing is offered then).
WaitingMailPorts defaultWaitingMailPorts(ServiceLocator& locator);

// After the patient's address became `address`: when mails wait on another
// address, asks whether they go to the new one and readdresses them on
// "Übernehmen". Gives the number readdressed.
QCoro::Task<int> offerAddressToWaitingMails(QPointer<QWidget> context, WaitingMailPorts ports, qint64 patientId,
                                            QString patientName, QString address);

}  // namespace tolvane::mails
