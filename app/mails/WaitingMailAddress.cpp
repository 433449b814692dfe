/*
 * Finds a patient's unsent mails that carry another address, asks whether they go to the corrected
 * one and writes it into their rows. `offerAddressToWaitingMails` drives the flow: it reads the
 * mails through a port, filters them with `mailsWaitingOnOtherAddress`, shows the text of
 * `waitingMailAddressQuestion` and, on a yes, updates row by row. The ports separate this flow
 * from database, repository and dialog; the default ones hold weak references and look the toast
 * service up only when a message is due.
 */
#include "mails/WaitingMailAddress.h"

#include "core/Log.h"
#include "core/ServiceLocator.h"
#include "data/repositories/EntityRepository.h"
#include "db/TableDaos.h"
#include "ui/feedback/Toast.h"

namespace tolvane::mails {

namespace {

// A mail held for release waits whatever its status reads. Otherwise only a failed one does, with
// the status compared trimmed and in any case, so " Failed " counts unless the mail is ignored.
bool waits(const SentEmail& mail) {
  if (mail.deleted || mail.provider == QLatin1String("letter")) return false;
  if (mail.isHeldForRelease()) return true;
  return mail.status.trimmed().toLower() == QLatin1String("failed") && !isMessageIgnored(mail);
}

// Built outside the coroutine: braced JSON inside a coroutine body does not
// compile with GCC 12.
Json recipientField(const QString& address) { return Json{{"recipient_email", toStd(address)}}; }
// A mail sent or discarded meanwhile keeps the address it went to.
Json unchangedStatus(const SentEmail& mail) { return Json{{"status", toStd(mail.status)}}; }

ui::ToastService* toastsOf(ServiceLocator& locator) {
  return locator.isRegistered<ui::ToastService>() ? locator.get<ui::ToastService>().get() : ui::toastServiceOrNull();
}

}  // namespace

QList<SentEmail> mailsWaitingOnOtherAddress(const QList<SentEmail>& mails, qint64 patientId, const QString& address) {
  const QString to = address.trimmed().toLower();
  QList<SentEmail> out;
  if (to.isEmpty()) return out;
  // The id is required because the later update addresses the row by it; a mail without one is
  // left out here.
  for (const SentEmail& mail : mails)
    if (mail.id && mail.patientId == patientId && waits(mail) && mail.recipientEmail.trimmed().toLower() != to)
      out << mail;
  return out;
}

ui::AppDialogParams waitingMailAddressQuestion(int count, const QString& patientName, const QString& address) {
  ui::AppDialogParams p;
  p.title = QStringLiteral("Wartende E-Mails an die neue Adresse?");
  const QString who = patientName.trimmed().isEmpty() ? QStringLiteral("diesen Patienten") : patientName.trimmed();
  // The address is filled into the second sentence before the two are joined, so a "%1" inside a
  // patient's name is not mistaken for its placeholder.
  p.message = (count == 1 ? QStringLiteral("Eine E-Mail an %1 wartet noch auf den Versand an die bisherige Adresse.")
                                .arg(who)
                          : QStringLiteral("%1 E-Mails an %2 warten noch auf den Versand an die bisherige Adresse.")
                                .arg(count)
                                .arg(who)) +
              (count == 1 ? QStringLiteral(" Soll sie an „%1“ gehen?") : QStringLiteral(" Sollen sie an „%1“ gehen?"))
                  .arg(address.trimmed());
  p.confirmLabel = QStringLiteral("Übernehmen");
  p.cancelLabel = QStringLiteral("Nicht ändern");
  return p;
}

WaitingMailPorts defaultWaitingMailPorts(ServiceLocator& locator) {
  WaitingMailPorts ports;
  if (locator.isRegistered<db::SentEmailDao>()) {
    std::weak_ptr<db::SentEmailDao> weak = locator.get<db::SentEmailDao>();
    // The port does not keep the DAO alive. Once it is gone the list is empty and no question is
    // asked.
    ports.mails = [weak] {
      auto dao = weak.lock();
      return dao ? dao->findAll() : QList<SentEmail>{};
    };
  }
  if (locator.isRegistered<EntityRepository>()) {
    std::weak_ptr<EntityRepository> weak = locator.get<EntityRepository>();
    ports.update = [weak](qint64 id, Json fields, Json conditions) -> QCoro::Task<bool> {
      auto r = weak.lock();
      // This lambda is no coroutine itself, so a missing repository needs a small one that yields
      // false. That one has no captures and does not depend on its closure object living on.
      if (!r) return []() -> QCoro::Task<bool> { co_return false; }();
      return r->updateFields<SentEmail>(id, std::move(fields), std::move(conditions));
    };
  }
  ports.ask = [](QWidget* context, ui::AppDialogParams params) {
    return ui::showAppDialog(context, std::move(params));
  };
  // Kept as a plain pointer, so the locator must outlive the ports.
  ServiceLocator* where = &locator;
  ports.toasts = [where] { return toastsOf(*where); };
  return ports;
}

QCoro::Task<int> offerAddressToWaitingMails(QPointer<QWidget> context, WaitingMailPorts ports, qint64 patientId,
                                            QString patientName, QString address) {
  if (!ports.mails || !ports.update || !ports.ask || !context) co_return 0;
  const QList<SentEmail> waiting = mailsWaitingOnOtherAddress(ports.mails(), patientId, address);
  if (waiting.isEmpty()) co_return 0;
  const std::optional<bool> answer =
      co_await ports.ask(context.data(), waitingMailAddressQuestion(waiting.size(), patientName, address));
  // An empty answer counts as a no, just like false: nothing is written.
  if (answer != std::optional<bool>(true)) co_return 0;
  const Json fields = recipientField(address.trimmed());
  int moved = 0;
  for (const SentEmail& mail : waiting) {
    bool changed = false;
    // One failing update must not stop the rest: with three mails and one exception the other two
    // are still tried, and `moved` ends at 2 at most.
    try {
      // The rows were read before the question was shown, so the status from then goes along as
      // the condition.
      changed = co_await ports.update(*mail.id, fields, unchangedStatus(mail));
    } catch (...) {
      changed = false;
    }
    if (changed) ++moved;
  }
  log(QStringLiteral("Wartende E-Mails neu adressiert: %1 von %2").arg(moved).arg(waiting.size()));
  ui::ToastService* toasts = ports.toasts ? ports.toasts() : nullptr;
  // The widget may have been destroyed while the coroutine was suspended; the QPointer is then
  // null and no toast appears.
  if (context && toasts) {
    if (moved == waiting.size())
      toasts->showInfo(context, moved == 1 ? QStringLiteral("Die wartende E-Mail geht an die neue Adresse.")
                                           : QStringLiteral("Die wartenden E-Mails gehen an die neue Adresse."));
    else
      toasts->showError(context, QStringLiteral("Nicht alle wartenden E-Mails konnten geändert werden."));
  }
  co_return moved;
}

}  // namespace tolvane::mails
