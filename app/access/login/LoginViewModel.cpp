/*
 * Drives the login card: it reads the two text controllers, sends requests through the auth client
 * and publishes each change as a full copy of the state. A request checks its input, emits a
 * running step or the busy flag, awaits the answer, tests that the view model still exists and
 * then emits the outcome, with toasts only while a page is there. Mail cooldowns live in a map by
 * address; the state carries just the end for the address in the field, which is looked up again
 * on every edit. Opening the mail program or the outbox folder is a separate path without a
 * request.
 */
#include "access/login/LoginViewModel.h"

#include "access/login/LoginRules.h"
#include "core/ErrorText.h"
#include "core/Log.h"
#include "core/ServiceLocator.h"
#include "data/client/AuthClient.h"
#include "data/client/BackendClient.h"
#include "model/TextForm.h"
#include "ui/feedback/TextController.h"
#include "ui/feedback/Toast.h"
#include "ui/fields/InputSyntax.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QPointer>
#include <QProcess>

namespace tolvane::access {

QString loginScreenStateName(LoginScreenState state) { return enumName(state); }

QString LoginState::toString() const {
  return records::TextForm("LoginState")
      .add("emailError", emailError)
      .add("showEmailError", showEmailError)
      .add("screenState", screenState)
      .add("authBusy", authBusy)
      .add("mailCooldownUntil", mailCooldownUntil)
      .add("tester", tester)
      .done();
}

namespace {

// The result refers into the located backend client. The view model keeps it as a plain pointer
// and does not own it, so the client must outlive the view model.
AuthClient& authOf(ServiceLocator& locator) { return locator.get<BackendClient>()->auth(); }

const QString kLinkFallback =
    QStringLiteral("Login-Link konnte gerade nicht gesendet werden. Bitte versuche es erneut.");

}  // namespace

LoginViewModel::LoginViewModel(ServiceLocator& locator, LoginViewModelOptions options)
    : LoginViewModel(locator, authOf(locator), std::move(options)) {}

LoginViewModel::LoginViewModel(ServiceLocator& locator, AuthClient& auth, LoginViewModelOptions options)
    : ui::BaseViewModel<LoginState>(LoginState{}, locator.get<ui::ToastService>()), auth_(&auth), options_(std::move(options)) {
  if (options_.initialEmail) {
    const QString given = options_.initialEmail->trimmed();
    if (!given.isEmpty()) emailController().setText(given);
  }
  // Attached after the argument went in: a pre-filled address sets neither
  // the tester flag nor its cooldown until it is edited.
  connect(&emailController(), &ui::TextController::changed, this, [this] { onEmailChanged(); });
}

// The change handler is cut first, so no late signal of the e-mail controller can enter
// onEmailChanged while the object is being taken down.
LoginViewModel::~LoginViewModel() {
  // The controllers go before the base's disposal.
  if (email_) email_->disconnect(this);
  password_.reset();
  email_.reset();
}

// Created on first request; the reference stays valid until the destructor. The constructor
// already asks for this one, so the change handler is connected from the start.
ui::TextController& LoginViewModel::emailController() {
  if (!email_) email_ = std::make_unique<ui::TextController>();
  return *email_;
}

ui::TextController& LoginViewModel::passwordController() {
  if (!password_) password_ = std::make_unique<ui::TextController>();
  return *password_;
}

DateTime LoginViewModel::now() const { return options_.now ? options_.now() : DateTime::now(); }

// Const, so it doesn't create the controller; a missing one reads as an empty address, which
// validateEmail rejects.
QString LoginViewModel::trimmedEmail() const { return email_ ? email_->text().trimmed() : QString(); }

void LoginViewModel::onEmailChanged() {
  // The tester check compares this raw text exactly, including case and blanks, while the cooldown
  // lookup below normalises it.
  const QString raw = emailController().text();
  // An empty setting names nobody: an empty field is no test account.
  const bool tester = !options_.testAccountEmail.isEmpty() && raw == options_.testAccountEmail;
  if (tester != state().tester) {
    LoginState next = state();
    next.tester = tester;
    // This emit is the base's method that publishes a state, not Qt's keyword; Qt signals are
    // raised with Q_EMIT here. Emitting only on a difference keeps ordinary typing from causing a
    // new state per key.
    emit(next);
  }
  // Stays empty for an unknown address and for an end that has passed. With a cooldown until
  // 12:00:30, typing another address at 12:00:10 clears the shown end, and typing the first one
  // again at 12:00:20 brings 12:00:30 back.
  std::optional<DateTime> until;
  const auto found = mailCooldowns_.find(normalisedEmail(raw));
  if (found != mailCooldowns_.end() && found->second.isAfter(now())) until = found->second;
  if (until != state().mailCooldownUntil) {
    // Copied from state() anew, so a tester flag emitted just above is kept.
    LoginState next = state();
    next.mailCooldownUntil = until;
    emit(next);
  }
}

bool LoginViewModel::validateEmail() {
  const QString email = trimmedEmail();
  LoginState next = state();
  if (email.isEmpty()) {
    next.emailError = QStringLiteral("E-Mail darf nicht leer sein.");
    next.showEmailError = true;
  } else if (!ui::isValidEmailSyntax(email)) {
    next.emailError = QStringLiteral("Bitte gib eine gültige E-Mail-Adresse ein.");
    next.showEmailError = true;
  } else {
    next.emailError.reset();
    next.showEmailError = false;
  }
  // Emitted on success too, which removes the error of an earlier attempt. Editing the field alone
  // doesn't clear it.
  emit(next);
  return !next.showEmailError;
}

// Copies the state as it is at the call, so the result should be emitted at once. A copy held
// across an await would undo whatever changed meanwhile.
LoginState LoginViewModel::withStep(LoginScreenState step) const {
  LoginState next = state();
  next.screenState = step;
  return next;
}

LoginState LoginViewModel::withBusy(bool busy) const {
  LoginState next = state();
  next.authBusy = busy;
  return next;
}

void LoginViewModel::showPasswordStep() {
  LoginState cleared = state();
  cleared.emailError.reset();
  cleared.showEmailError = false;
  emit(cleared);
  // Has to follow the first emit: withStep copies state(), so the error must already be gone there
  // or it would come back.
  emit(withStep(LoginScreenState::password));
}

void LoginViewModel::backToLinkStep() { emit(withStep(LoginScreenState::initial)); }

void LoginViewModel::startMailCooldown(std::chrono::milliseconds duration) {
  const DateTime end = now().addMilliseconds(duration.count());
  // The map lets the end survive a change of address, the state shows it at once. A new start
  // replaces the old end, even with an earlier one.
  mailCooldowns_[normalisedEmail(emailController().text())] = end;
  LoginState next = state();
  next.mailCooldownUntil = end;
  emit(next);
}

std::chrono::milliseconds LoginViewModel::cooldownLeft() const {
  if (!state().mailCooldownUntil) return std::chrono::milliseconds(0);
  const qint64 left = state().mailCooldownUntil->millisecondsSinceEpoch() - now().millisecondsSinceEpoch();
  // The end stays in the state after it has passed, so whether a cooldown still runs is told by
  // this value and not by the field being set. An end 5 s ago gives 0, not -5000.
  return std::chrono::milliseconds(std::max<qint64>(0, left));
}

std::optional<QString> LoginViewModel::authErrorMessage(const std::exception_ptr& error) {
  // Cooldown and sentence come from the same error and so name the same wait: "after 45 seconds"
  // blocks for 45 s and reads "noch 45 Sekunden". This touches members, so callers test first that
  // the view model still exists.
  if (const auto wait = rateLimitWait(error)) startMailCooldown(*wait);
  return mailErrorMessage(error);
}

bool LoginViewModel::checkPasswordEntered() {
  // Only emptiness is refused here; the rules for new passwords apply to registration alone.
  if (!passwordController().text().isEmpty()) return true;
  toast().showPermissionDenied(page(), QStringLiteral("Bitte gib dein Passwort ein."));
  return false;
}

bool LoginViewModel::checkPasswordRules() {
  // All gaps go into one toast: "abc" gives "Das Passwort braucht mindestens 8 Zeichen, einen
  // Großbuchstaben, eine Ziffer."
  const QStringList missing = passwordRuleViolations(passwordController().text());
  if (missing.isEmpty()) return true;
  toast().showPermissionDenied(page(), passwordRuleRefusal(missing));
  return false;
}

QCoro::Task<void> LoginViewModel::sendLoginLink() {
  // Turns null if the view model is destroyed while the request is awaited.
  QPointer<LoginViewModel> self(this);
  if (!validateEmail()) co_return;
  emit(withStep(LoginScreenState::sendingLink));
  log(QStringLiteral("🚀 MagicLink redirect_to = ") + QString::fromLatin1(AuthClient::kLoginCallbackUrl));
  // Kept for later because the existence test must come before any handling that touches members.
  std::exception_ptr failure;
  try {
    auto request = auth_->signInWithOtp(trimmedEmail());
    co_await std::move(request);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (!failure) {
    // Started before the step changes, so the emailSent step already appears with its cooldown.
    startMailCooldown();
    emit(withStep(LoginScreenState::emailSent));
    co_return;
  }
  // The step goes back before anything is shown, and the next line runs before the page test. A
  // rate limit thus starts its cooldown even when nobody is left to read the message.
  emit(withStep(LoginScreenState::initial));
  const std::optional<QString> message = authErrorMessage(failure);
  if (!mounted()) co_return;
  if (message)
    toast().showPermissionDenied(page(), *message);
  else
    toast().showError(page(), kLinkFallback, failure);
}

QCoro::Task<void> LoginViewModel::signInWithPassword() {
  QPointer<LoginViewModel> self(this);
  if (!validateEmail()) co_return;
  if (!checkPasswordEntered()) co_return;
  emit(withBusy(true));
  std::exception_ptr failure;
  try {
    auto request = auth_->signInWithPassword(trimmedEmail(), passwordController().text());
    co_await std::move(request);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  // Success shows nothing here; only the busy flag is taken back at the end.
  if (failure) {
    try {
      logAuthFailure(QStringLiteral("Anmeldung fehlgeschlagen"), failure);
      if (mounted()) {
        // This code gets its own hint because an unconfirmed registration may be behind it; other
        // failures go to the general error toast.
        if (authErrorCode(failure) == QLatin1String("invalid_credentials"))
          toast().showPermissionDenied(
              page(), QStringLiteral("Anmeldung fehlgeschlagen. Prüfe E-Mail und Passwort. Falls du dich gerade "
                                     "registriert hast, bestätige zuerst den Link in der Bestätigungs-E-Mail."));
        else
          toast().showError(page(), QStringLiteral("Anmeldung fehlgeschlagen. Bitte prüfe E-Mail und Passwort."),
                            failure);
      }
    } catch (...) {
      log(QStringLiteral("⚠️ Anmeldefehler nicht angezeigt: ") + errorText(std::current_exception()));
      // Nothing is lost: the failure was logged first; a toast that fails must not keep the page busy.
    }
  }
  emit(withBusy(false));
}

QCoro::Task<void> LoginViewModel::signUp() {
  QPointer<LoginViewModel> self(this);
  if (!validateEmail()) co_return;
  if (!checkPasswordRules()) co_return;
  emit(withBusy(true));
  std::exception_ptr failure;
  std::optional<SignUpResult> answer;
  try {
    auto request = auth_->signUp(trimmedEmail(), passwordController().text());
    answer = co_await std::move(request);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  try {
    // Without a failure, answer is set, since only a throw skips its assignment. A success that
    // arrives after the page went away changes just the busy flag.
    if (!failure && mounted()) {
      // An answer without an error but with an empty identities list is taken as an address that
      // already has an account. The array test comes first, so a value of another kind isn't
      // mistaken for an empty list.
      if (answer->user.identities.is_array() && answer->user.identities.empty()) {
        toast().showInfo(page(), QStringLiteral("Diese E-Mail ist bereits registriert. Bitte melde dich an — falls "
                                                "du dein Passwort nicht kennst, nutze den Login-Link oder setze das "
                                                "Passwort zurück."));
      } else if (!answer->session) {
        startMailCooldown();
        emit(withStep(LoginScreenState::registrationSent));
      }
      // With a session the shell's session handling takes over.
    } else if (failure) {
      logAuthFailure(QStringLiteral("Registrierung fehlgeschlagen"), failure);
      if (mounted()) {
        if (const auto weak = weakPasswordMessage(failure))
          toast().showPermissionDenied(page(), *weak);
        else
          toast().showError(page(), QStringLiteral("Registrierung fehlgeschlagen: ") + authMessageOrText(failure),
                            failure);
      }
    }
  } catch (...) {
    log(QStringLiteral("⚠️ Registrierungsergebnis nicht angezeigt: ") + errorText(std::current_exception()));
    // Nothing is lost: the outcome is shown or logged above; a toast that fails must not keep the page busy.
  }
  // withBusy copies the current state, so a registrationSent step set above is kept.
  emit(withBusy(false));
}

QCoro::Task<void> LoginViewModel::resendConfirmation() { return runMailRequest(QPointer<LoginViewModel>(this), MailKind::resend); }

QCoro::Task<void> LoginViewModel::sendPasswordReset() { return runMailRequest(QPointer<LoginViewModel>(this), MailKind::reset); }

// Static, with the pointer passed by value: the coroutine owns its own QPointer and has no
// implicit this, so after the await every access goes through self, which can be tested.
QCoro::Task<void> LoginViewModel::runMailRequest(QPointer<LoginViewModel> self, MailKind kind) {
  struct Texts {
    QString success, failureLog, fallback;
  };
  // Built before the await and kept in the coroutine, so the texts don't depend on the view model
  // afterwards.
  const Texts texts =
      kind == MailKind::resend
          ? Texts{QStringLiteral("Bestätigungs-E-Mail erneut gesendet. Bitte prüfe dein Postfach (auch den Spam-Ordner)."),
                  QStringLiteral("Bestätigungs-E-Mail erneut senden fehlgeschlagen"),
                  QStringLiteral("Bestätigungs-E-Mail konnte nicht gesendet werden.")}
          : Texts{QStringLiteral("Wir haben dir einen Link zum Festlegen deines Passworts geschickt. Bitte prüfe dein "
                                 "Postfach (auch den Spam-Ordner)."),
                  QStringLiteral("Passwort-Reset senden fehlgeschlagen"),
                  QStringLiteral("Link konnte nicht gesendet werden. Bitte erneut versuchen.")};
  if (!self || !self->validateEmail()) co_return;
  self->emit(self->withBusy(true));
  std::exception_ptr failure;
  try {
    const QString email = self->trimmedEmail();
    if (kind == MailKind::resend) {
      auto request = self->auth_->resendSignupConfirmation(email);
      co_await std::move(request);
    } else {
      auto request = self->auth_->resetPasswordForEmail(email);
      co_await std::move(request);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  try {
    if (!failure) {
      // The cooldown starts with or without a page; only the toast needs one.
      self->startMailCooldown();
      if (self->mounted()) self->toast().showInfo(self->page(), texts.success);
    } else {
      logAuthFailure(texts.failureLog, failure);
      // Asked for before the page test because it also starts the cooldown of a rate limit.
      const std::optional<QString> message = self->authErrorMessage(failure);
      if (self->mounted()) {
        if (message)
          self->toast().showPermissionDenied(self->page(), *message);
        else
          self->toast().showError(self->page(), texts.fallback, failure);
      }
    }
  } catch (...) {
    log(QStringLiteral("⚠️ Mail-Anfrage: Ergebnis nicht angezeigt: ") + errorText(std::current_exception()));
    // Nothing is lost: the outcome is shown or logged above; a toast that fails must not keep the page busy.
  }
  self->emit(self->withBusy(false));
}

bool LoginViewModel::openMailApp() {
  if (!options_.outboxFolder.isEmpty()) return openOutbox();
  const QUrl url(QStringLiteral("mailto:"));
  bool opened = false;
  try {
    // An opener that throws counts as one that opened nothing, so the page still hears of it.
    opened = options_.openUrl ? options_.openUrl(url) : QDesktopServices::openUrl(url);
  } catch (...) {
    opened = false;
  }
  if (!opened && mounted()) Q_EMIT noMailApp();
  return opened;
}

bool LoginViewModel::openOutbox() {
  // The embedded backend's mails are files on this machine; the folder
  // exists once the first mail went out, but may be opened before.
  const QString folder = QDir(options_.outboxFolder).absolutePath();
  // Leaves an existing folder alone and creates missing parents as well.
  QDir().mkpath(folder);
  if (options_.openUrl) {
    bool opened = false;
    try {
      opened = options_.openUrl(QUrl::fromLocalFile(folder));
    } catch (...) {
      opened = false;
    }
    if (!opened) showOutboxNotOpened(folder);
    return opened;
  }
  // The desktop's opener, watched to its end: a launch that starts but
  // finds no file manager fails only there, after the call returned.
  auto* opener = new QProcess(this);
  QPointer<LoginViewModel> self(this);
  // Shared by both handlers so that one launch reports its failure at most once.
  auto failed = std::make_shared<bool>(false);
  connect(opener, &QProcess::errorOccurred, this, [self, opener, folder, failed](QProcess::ProcessError error) {
    // Only a failed start is handled here, because QProcess then sends no finished signal. After a
    // crash finished does follow, and that handler reports and cleans up.
    if (error != QProcess::FailedToStart || *failed) return;
    *failed = true;
    if (self) self->showOutboxNotOpened(folder);
    opener->deleteLater();
  });
  connect(opener, &QProcess::finished, this, [self, opener, folder, failed](int code, QProcess::ExitStatus status) {
    if ((code != 0 || status != QProcess::NormalExit) && !*failed) {
      *failed = true;
      if (self) self->showOutboxNotOpened(folder);
    }
    // Deferred, since the process is still in the middle of sending this signal.
    opener->deleteLater();
  });
  opener->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  // Started after both connections, so an immediate failure is not missed. The folder is an
  // argument of its own and passes no shell, so blanks in the path need no quoting.
  opener->start(QStringLiteral("xdg-open"), {folder});
  // True means only that the launch was begun; a later failure reaches the user through the toast.
  return true;
}

void LoginViewModel::showOutboxNotOpened(const QString& folder) {
  // Logged before the page test, so the folder's path is on record even when no toast can show it.
  log(QStringLiteral("⚠️ Postausgang nicht geöffnet: ") + folder);
  if (!mounted()) return;
  // The copy action holds its own copy of the path and uses nothing of the view model, so it
  // doesn't depend on the view model's lifetime.
  toast().showInfoWithAction(page(), QStringLiteral("Der Postausgang liegt in %1").arg(folder),
                             QStringLiteral("Ordner kopieren"),
                             [folder] { QGuiApplication::clipboard()->setText(folder); });
}

}  // namespace tolvane::access
