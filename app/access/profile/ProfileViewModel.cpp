/*
 * Runs the profile page's actions as coroutines: each asks the user through a hook, marks the
 * state busy, does the work and reports with a toast or dialog. The work goes through replaceable
 * hooks; the constructor fills the empty ones with defaults, except openRoute, which the page
 * supplies. Page and view model can disappear during any wait, so the actions hold both weakly and
 * check them again after a co_await before touching them. Changes of the access arrive through one
 * listener, which copies them into the state.
 */
#include "access/profile/ProfileViewModel.h"

#include "access/AccessSessionService.h"
#include "access/Logout.h"
#include "access/pin/PinEntryDialog.h"
#include "access/profile/ProfileRules.h"
#include "core/Log.h"
#include "core/OwnedCoroutine.h"
#include "core/ServiceLocator.h"
#include "data/client/BackendClient.h"
#include "data/sync/SyncManager.h"
#include "ui/Launch.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/Toast.h"
#include "ui/fields/TherapistChip.h"

namespace tolvane::access {

namespace {

QCoro::Task<bool> defaultConfirmReload(QWidget* page) {
  ui::AppDialogParams p;
  p.title = QStringLiteral("Daten neu laden");
  p.message = QStringLiteral(
      "Es werden alle Daten neu vom Server geladen. Das kann je nach Datenmenge eine Weile dauern. Möchtest du "
      "fortfahren?");
  p.kind = ui::DialogAlertKind::panel;
  p.confirmLabel = QStringLiteral("Synchronisieren");
  p.cancelLabel = QStringLiteral("Nein");
  p.closeOnAction = true;
  // The flag lives in the coroutine frame, which stays alive while the dialog is awaited, so the
  // handler may refer to it. Either the handler or a true result counts as consent; a dialog
  // closed without an answer gives no value, which does not equal true.
  bool confirmed = false;
  p.onConfirm = [&confirmed] { confirmed = true; };
  QCoro::Task<std::optional<bool>> showing = ui::showAppDialog(page, std::move(p));
  const auto result = co_await std::move(showing);
  co_return confirmed || result == true;
}

QCoro::Task<std::optional<QString>> defaultAskDeletion(QWidget* page, QString email) {
  // The dialog gets a pointer to this controller, so it has to outlive the wait; as a local of the
  // coroutine it does.
  ui::TextController entered;
  ui::AppDialogParams p;
  p.title = QStringLiteral("Konto endgültig löschen?");
  p.message = QString::fromUtf8(kDeletionQuestion);
  p.kind = ui::DialogAlertKind::message;
  p.confirmLabel = QStringLiteral("Konto löschen");
  p.cancelLabel = QStringLiteral("Abbrechen");
  p.destructive = true;
  p.inputLabel = QStringLiteral("E-Mail-Adresse");
  p.inputHint = email;
  p.inputController = &entered;
  QCoro::Task<std::optional<bool>> showing = ui::showAppDialog(page, std::move(p));
  const auto result = co_await std::move(showing);
  // The field is gone with the dialog; its text stays in the controller.
  const QString typed = entered.text().trimmed();
  // No value means cancelled, while an empty string means confirmed without typing.
  // deleteOwnAccount() ends silently on the first and shows the mismatch message on the second.
  if (result != true) co_return std::nullopt;
  co_return typed;
}

// Finishes when the dialog closes, whatever the answer was. deleteOwnAccount() relies on this
// wait, because the logout that follows would otherwise take the page away from under the message.
QCoro::Task<void> defaultShowDeletionResult(QWidget* page, QString text) {
  ui::AppDialogParams p;
  p.title = QStringLiteral("Konto gelöscht");
  p.message = std::move(text);
  p.kind = ui::DialogAlertKind::message;
  p.confirmLabel = QStringLiteral("Schließen");
  p.showConfirm = true;
  p.cancelLabel = QString();
  QCoro::Task<std::optional<bool>> showing = ui::showAppDialog(page, std::move(p));
  co_await std::move(showing);
}

}  // namespace

ProfileViewModel::ProfileViewModel(ServiceLocator& locator, std::shared_ptr<AccessSessionService> access, Hooks hooks)
    : BaseViewModel(ProfileState{}, locator.get<ui::ToastService>()), access_(std::move(access)), hooks_(std::move(hooks)) {
  // The default hooks keep this pointer, so the locator must outlive the view model and actions
  // still running.
  ServiceLocator* l = &locator;
  if (!hooks_.choosePin) {
    hooks_.choosePin = [](QWidget* page, int digits, QString subtitle, QString title, std::optional<QColor> accent,
                          std::optional<QColor> secondary) {
      return showSetPinDialog(page, digits, std::move(subtitle), std::move(title), accent, secondary);
    };
  }
  if (!hooks_.confirmReload) hooks_.confirmReload = &defaultConfirmReload;
  if (!hooks_.askDeletion) hooks_.askDeletion = &defaultAskDeletion;
  if (!hooks_.showDeletionResult) hooks_.showDeletionResult = &defaultShowDeletionResult;
  if (!hooks_.logout) hooks_.logout = [l](SignOutScope scope) { return access::logout(l, scope); };
  if (!hooks_.forceFullResync) {
    // A lambda that is a coroutine reads its captures from the closure object and not from its
    // frame. The closure must therefore live until the coroutine has ended, here and in the
    // deletion below.
    hooks_.forceFullResync = ownedCoroutine([l]() -> QCoro::Task<void> {
      QCoro::Task<void> syncing = l->get<SyncManager>()->forceFullResync();
      co_await std::move(syncing);
    });
  }
  if (!hooks_.deleteOwnAccount) {
    hooks_.deleteOwnAccount = ownedCoroutine([l]() -> QCoro::Task<DeleteOwnAccountResult> {
      // The service is a local of the coroutine and so stays alive until the awaited deletion has
      // finished.
      const UserAccountService service(QPointer<BackendClient>(l->get<BackendClient>().get()));
      QCoro::Task<DeleteOwnAccountResult> deleting = service.deleteOwnAccount();
      co_return co_await std::move(deleting);
    });
  }
  if (!hooks_.sessionEmail) {
    hooks_.sessionEmail = [l]() -> QString {
      // Asked before get(), so a program without a registered backend client has an empty session
      // e-mail. The same result stands for no session or a session without an address.
      if (!l->isRegistered<BackendClient>()) return {};
      const auto session = l->get<BackendClient>()->auth().currentSession();
      return session ? session->user.email.value_or(QString()) : QString();
    };
  }
  // The state starts with a default access and takes its access from this listener alone. The
  // serial rises by one per delivery, so successive deliveries can be told apart; busy and the
  // rest are carried over.
  listen<ActiveAccess>(access_->changes(), [this](const ActiveAccess& a) {
    ProfileState next = state();
    next.access = a;
    ++next.accessSerial;
    emit(next);
  });
}

ProfileViewModel::~ProfileViewModel() = default;

QString ProfileViewModel::sessionEmail() const { return hooks_.sessionEmail ? hooks_.sessionEmail() : QString(); }
QString ProfileViewModel::accountEmail() const { return access::accountEmail(state().access, sessionEmail()); }
QString ProfileViewModel::signedInText() const { return access::signedInText(state().access, sessionEmail()); }
// Either source is enough: the access in the state or the session service's current answer.
bool ProfileViewModel::isDemoPractice() const { return state().access.isDemoPractice || access_->isDemoPractice(); }
bool ProfileViewModel::mayReloadData() const { return access::mayReloadData(state().access); }
QStringList ProfileViewModel::buttonLabels() const {
  return profileButtonLabels(state().access, isDemoPractice(), sessionEmail());
}

// Changes one field on a copy of the current state, so an access that arrived in the meantime is
// kept.
void ProfileViewModel::setBusy(bool busy) {
  ProfileState next = state();
  next.busy = busy;
  emit(next);
}

QCoro::Task<void> ProfileViewModel::chooseOwnPin() {
  QPointer<ProfileViewModel> self(this);
  QPointer<QWidget> page = this->page();
  if (!page) co_return;
  // A copy, so length, title and colours belong to the same access even if the state changes
  // during the dialog. A therapist's dialog also takes both variants of the therapist's colour;
  // for others the colours stay unset.
  const ActiveAccess access = state().access;
  const int digits = ownPinLength(access);
  std::optional<QColor> accent, secondary;
  if (access.type == ActiveAccessType::therapist && access.therapistId) {
    if (const auto t = access.selectedProfile()) {
      accent = ui::therapistColor(t->color, true);
      secondary = ui::therapistColor(t->color, false);
    }
  }
  QCoro::Task<std::optional<QString>> choosing =
      hooks_.choosePin(page, digits, choosePinSubtitle(digits), ownPinTitle(access), accent, secondary);
  const std::optional<QString> pin = co_await std::move(choosing);
  // self is tested first, because this->page() may not be called on a deleted view model. No PIN
  // means the dialog was cancelled, and nothing is stored.
  if (!self || !pin || !this->page()) co_return;
  setBusy(true);
  QCoro::Task<Result<void>> storing = access_->setOwnUnlockPin(*pin);
  const Result<void> stored = co_await std::move(storing);
  if (!self) co_return;
  // Busy is reset before looking at the result, so success and failure both release the buttons.
  setBusy(false);
  if (QWidget* still = this->page()) {
    if (stored) toast().showInfo(still, QStringLiteral("PIN wurde gespeichert."));
    else toast().showError(still, stored.error().text);
  }
}

// Only the question is asked here; reloadAllData() does the work and checks its own lifetime.
QCoro::Task<void> ProfileViewModel::askReloadAllData() {
  QPointer<ProfileViewModel> self(this);
  QPointer<QWidget> page = this->page();
  if (!page) co_return;
  QCoro::Task<bool> asking = hooks_.confirmReload(page);
  if (!co_await std::move(asking) || !self) co_return;
  QCoro::Task<void> reloading = reloadAllData();
  co_await std::move(reloading);
}

QCoro::Task<void> ProfileViewModel::reloadAllData() {
  QPointer<ProfileViewModel> self(this);
  setBusy(true);
  // The exception is kept and handled after the try block, so both outcomes pass the same line
  // that resets busy.
  std::exception_ptr failure;
  try {
    QCoro::Task<void> syncing = hooks_.forceFullResync();
    co_await std::move(syncing);
  } catch (...) {
    failure = std::current_exception();
  }
  // Logged before the check of self, so a failure is recorded even if the page was left during the
  // reload.
  if (failure) log(QStringLiteral("❌ Vollständige Synchronisierung fehlgeschlagen: ") + exceptionText(failure));
  if (!self) co_return;
  setBusy(false);
  if (QWidget* page = this->page()) {
    if (failure) toast().showError(page, QStringLiteral("Synchronisierung fehlgeschlagen."), failure);
    else toast().showInfo(page, QStringLiteral("Synchronisierung abgeschlossen."));
  }
}

void ProfileViewModel::logout() {
  setBusy(true);
  if (!page()) return;
  // Local scope for the ordinary logout; deleteOwnAccount() uses Global after the account is
  // deleted.
  ui::launch(hooks_.logout(SignOutScope::Local), this);  // shows its own messages and replaces the page
}

QCoro::Task<void> ProfileViewModel::deleteOwnAccount() {
  QPointer<ProfileViewModel> self(this);
  QPointer<QWidget> page = this->page();
  if (!page) co_return;
  // Read once before the dialog: the address shown as the hint is the one the entry is compared
  // with.
  const QString email = accountEmail();
  QCoro::Task<std::optional<QString>> asking = hooks_.askDeletion(page, email);
  const std::optional<QString> typed = co_await std::move(asking);
  if (!self || !typed || !this->page()) co_return;
  // A mismatch ends the action before busy is set and before the deletion hook is called. The user
  // has to start again from the button.
  if (!deletionEmailMatches(*typed, email)) {
    toast().showError(this->page(), QStringLiteral("Die eingegebene E-Mail-Adresse stimmt nicht mit deinem Konto überein."));
    co_return;
  }
  setBusy(true);
  std::exception_ptr failure;
  DeleteOwnAccountResult result;
  try {
    QCoro::Task<DeleteOwnAccountResult> deleting = hooks_.deleteOwnAccount();
    result = co_await std::move(deleting);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  setBusy(false);
  if (failure) {
    log(QStringLiteral("❌ Konto konnte nicht gelöscht werden: ") + exceptionText(failure));
    if (QWidget* still = this->page())
      toast().showError(still, QStringLiteral("Konto konnte nicht gelöscht werden. Bitte versuche es später erneut."),
                        failure);
    co_return;
  }
  if (!this->page()) co_return;
  // The order matters from here on: the result is shown and closed first, then the logout runs.
  QCoro::Task<void> showing = hooks_.showDeletionResult(this->page(), deletionResultText(result.officeDeletionRequested));
  co_await std::move(showing);
  if (!self || !this->page()) co_return;
  QCoro::Task<void> leaving = hooks_.logout(SignOutScope::Global);
  co_await std::move(leaving);
}

// Does nothing without a page or without the hook.
void ProfileViewModel::openRoute(const QString& routeName) {
  if (QWidget* p = page(); p && hooks_.openRoute) hooks_.openRoute(p, routeName);
}

}  // namespace tolvane::access
