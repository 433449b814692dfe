/*
 * Asks the staff up to two follow-up questions after a held mail was released: whether its kind
 * should go out automatically from now on, and whether to open the next waiting mail. Both flows
 * gather their facts first, stop quietly if that fails, and then ask through the same helper,
 * which a hook can replace. The widget may disappear during an await, so it is held as a QPointer
 * and tested again before it is used further. The automatic offer leaves a mark in the preferences
 * so that it is not repeated.
 */
#include "communication/held/HeldMailOffers.h"

#include "core/ErrorText.h"
#include "access/PermissionService.h"
#include "communication/held/HeldMailContent.h"
#include "communication/held/HeldMailsPage.h"
#include "core/Log.h"
#include "core/ServiceLocator.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/repositories/EntityRepository.h"
#include "db/TableDaos.h"
#include "model/Patient.h"
#include "shell/PreferenceStore.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/Toast.h"

namespace tolvane::communication {

namespace {

// A dialog closed without an answer counts as no. `hooks` is a reference, so it must live until
// this task ends; both callers own their hooks by value and await the task directly.
QCoro::Task<bool> askWith(const ReleaseOfferHooks& hooks, QPointer<QWidget> context, QString title, QString text,
                          QString confirm, QString cancel) {
  if (hooks.ask) co_return co_await hooks.ask(context, title, text, confirm, cancel);
  ui::AppDialogParams params;
  params.title = title;
  params.message = text;
  params.confirmLabel = confirm;
  params.cancelLabel = cancel;
  const std::optional<bool> answer = co_await ui::showAppDialog(context, params);
  co_return answer.value_or(false);
}

}  // namespace

// The two payment kinds get an extra paragraph about the connected bank account; other kinds get
// two paragraphs.
QString autoSendOfferText(const QString& kind) {
  QStringList paragraphs;
  paragraphs << QStringLiteral("E-Mails der Art „") + messageKindLabel(kind) +
                    QStringLiteral("\" können künftig ohne Freigabe automatisch an Patienten rausgehen. Soll das ab "
                                   "jetzt so sein?");
  if (kind == QLatin1String("payment_reminder") || kind == QLatin1String("dunning"))
    paragraphs << QStringLiteral("Automatisch gehen sie nur raus, solange ein Bankkonto verbunden ist.");
  paragraphs << QStringLiteral("Du kannst das jederzeit unter Nachrichten › Einstellungen › „Automatischer Versand "
                               "ohne Freigabe\" ändern.");
  return paragraphs.join(QStringLiteral("\n\n"));
}

QCoro::Task<void> offerAutoSendAfterRelease(QPointer<QWidget> context, ServiceLocator& locator, SentEmail message,
                                            ReleaseOfferHooks hooks) {
  const QString kind = message.heldKind();
  // A kind without a column for automatic sending has no setting to switch on.
  if (!autoSendColumnOf(kind)) co_return;
  if (!locator.isRegistered<OfficeService>() || !locator.isRegistered<shell::PreferenceStore>()) co_return;
  const std::shared_ptr<OfficeService> offices = locator.get<OfficeService>();
  const std::optional<Office> office = offices->currentOffice();
  // The practice's id is part of the preference key, so without it the answer could not be
  // remembered.
  if (!office || !office->id) co_return;
  bool offer = false;
  QString key;
  // The offer is an extra after a finished release, so a failure while gathering the facts is
  // logged and shows no toast.
  try {
    const AutoSendMailSettings settings = co_await offices->readAutoSendMailSettings(true);
    key = autoSendOfferAskedKey(*office->id, kind);
    const std::shared_ptr<shell::PreferenceStore> preferences = locator.get<shell::PreferenceStore>();
    const bool asked = preferences->text(key).value_or(QString()) == QLatin1String("true");
    const bool mayChange = locator.isRegistered<access::PermissionService>() &&
                           locator.get<access::PermissionService>()->can(OfficePermission::officeSettings);
    // All three must hold: the person may change the settings, was not asked before, and the
    // settings do not contain the kind yet.
    offer = mayChange && !asked && !settings.contains(kind);
  } catch (...) {
    log(QStringLiteral("⚠️ offerAutoSendAfterRelease: ") + errorText(std::current_exception()));
    co_return;
  }
  // The widget may have gone while the settings were read. Leaving before the mark is written
  // keeps the offer available for a later release.
  if (!offer || !context) co_return;
  // Asked once per practice, kind and device, whatever the answer.
  locator.get<shell::PreferenceStore>()->setText(key, QStringLiteral("true"));
  const bool confirmed = co_await askWith(hooks, context, QStringLiteral("Künftig automatisch senden?"),
                                          autoSendOfferText(kind), QStringLiteral("Automatisch senden"),
                                          QStringLiteral("Weiter freigeben"));
  // The mark is already stored at this point, so declining or closing the dialog also ends the
  // offer for this kind.
  if (!confirmed) co_return;
  // Kept beyond the handler so that success and failure share the toast lookup below.
  std::exception_ptr failure;
  try {
    co_await offices->updateAutoSendMail(kind, true);
  } catch (...) {
    failure = std::current_exception();
  }
  // May be null, which is why the toasts below test it along with the widget.
  ui::ToastService* toasts =
      locator.isRegistered<ui::ToastService>() ? locator.get<ui::ToastService>().get() : ui::toastServiceOrNull();
  if (failure) {
    log(QStringLiteral("⚠️ offerAutoSendAfterRelease: ") + errorText(failure));
    if (context && toasts) toasts->showError(context, QStringLiteral("Einstellung konnte nicht gespeichert werden."), failure);
    co_return;
  }
  if (context && toasts) toasts->showInfo(context, messageKindLabel(kind) + QStringLiteral(": geht künftig automatisch raus."));
}

// False covers a declined question as well as no waiting mail, a failed lookup and a closed
// widget.
QCoro::Task<bool> offerNextPendingApproval(QPointer<QWidget> context, ServiceLocator& locator, SentEmail current,
                                           ReleaseOfferHooks hooks) {
  std::optional<std::pair<SentEmail, int>> next;
  try {
    if (!locator.isRegistered<db::SentEmailDao>()) co_return false;
    // Excludes the mail just handled, whose local row may still look releasable.
    next = nextReleasableMail(locator.get<db::SentEmailDao>()->findHoldable(), current.id);
  } catch (...) {
    log(QStringLiteral("⚠️ offerNextPendingApproval: ") + errorText(std::current_exception()));
    co_return false;
  }
  if (!next || !context) co_return false;
  const bool confirmed = co_await askWith(hooks, context, QStringLiteral("Zur nächsten Freigabe?"),
                                          pendingApprovalCountText(next->second), QStringLiteral("Zur nächsten"),
                                          QStringLiteral("Schließen"));
  // The dialog was awaited, so the widget is tested again. Nothing suspends between here and
  // `open`.
  if (!confirmed || !context) co_return false;
  // Stays in place when the mail has no patient, the patient is not found, or both names are
  // blank.
  QString name = QStringLiteral("Unbekannter Patient");
  if (next->first.patientId && locator.isRegistered<EntityRepository>())
    for (const Patient& p : locator.get<EntityRepository>()->getAll<Patient>())
      if (p.id == next->first.patientId) {
        const QString full = (p.firstName + QLatin1Char(' ') + p.lastName).trimmed();
        if (!full.isEmpty()) name = full;
      }
  HeldMailsPage::open(context, locator, next->first, name, PendingMailMode::approval);
  co_return true;
}

}  // namespace tolvane::communication
