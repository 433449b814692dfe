#pragma once
// The login page's view model: the step shown in its card, the e-mail
// check, the per-address mail cooldowns and the five requests (login link,
// password sign-in, registration, the second confirmation mail and the
// password mail), each ending in a toast or a field message.
//
// It never navigates: a session that arrives (password, confirmed
// registration, an opened link) is taken up by the shell's session
// handling. Requests are awaited on the UI thread; results that arrive
// after the page went away change the state but show no toast.
//
// Cooldowns are kept per normalised address (LoginRules.h) for the life of
// the view model and are not stored. The clock is injected.

#include "core/DateTime.h"
#include "model/EnumInfo.h"
#include "model/RecordEquality.h"
#include "ui/BaseViewModel.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace tolvane {
class AuthClient;
class ServiceLocator;
}  // namespace tolvane

namespace tolvane::ui {
class TextController;
}

namespace tolvane::access {

enum class LoginScreenState { initial, sendingLink, emailSent, password, registrationSent };
QString loginScreenStateName(LoginScreenState state);

}  // namespace tolvane::access

template <>
struct tolvane::EnumInfo<tolvane::access::LoginScreenState> {
  static constexpr const char* typeName = "LoginScreenState";
  static constexpr std::array<const char*, 5> names = {"initial", "sendingLink", "emailSent", "password",
                                                       "registrationSent"};
};

namespace tolvane::access {

struct LoginState {
  std::optional<QString> emailError;
  bool showEmailError = false;
  LoginScreenState screenState = LoginScreenState::initial;
  // A password sign-in, registration or mail request (not the login link)
  // is running.
  bool authBusy = false;
  // End of the mail cooldown of the address now in the field.
  std::optional<DateTime> mailCooldownUntil;
  // The field holds exactly the configured test-account address.
  bool tester = false;

  auto fields() const {
    return std::tie(emailError, showEmailError, screenState, authBusy, mailCooldownUntil, tester);
  }
  TOLVANE_STATE_RECORD(LoginState)
  // "LoginState(emailError: null, showEmailError: false, screenState:
  // LoginScreenState.initial, …)"
  QString toString() const;
};

struct LoginViewModelOptions {
  // Put trimmed into the e-mail field when not blank.
  std::optional<QString> initialEmail;
  // The configured test-account address; empty: nobody is the tester.
  QString testAccountEmail;
  // Now; default DateTime::now.
  std::function<DateTime()> now;
  // Asks the desktop to open a URL; false when nothing opened it. Default
  // QDesktopServices::openUrl.
  std::function<bool(const QUrl&)> openUrl;
  // Set with the embedded local backend: no mail leaves the machine, so
  // "E-Mail öffnen" opens this folder (the backend's outbox) instead of
  // the mail program (through openUrl when set, else xdg-open, watched to
  // its end). When it does not open, a toast names the folder and offers
  // "Ordner kopieren".
  QString outboxFolder;
};

class LoginViewModel : public ui::BaseViewModel<LoginState> {
  Q_OBJECT

 public:
  // Looks up the toast service and the backend client in `locator`.
  LoginViewModel(ServiceLocator& locator, LoginViewModelOptions options);
  // With the auth client given directly (tests of a client of their own).
  LoginViewModel(ServiceLocator& locator, AuthClient& auth, LoginViewModelOptions options);
  ~LoginViewModel() override;

  ui::TextController& emailController();
  ui::TextController& passwordController();

  void onEmailChanged();
  bool validateEmail();
  void showPasswordStep();
  void backToLinkStep();
  void startMailCooldown(std::chrono::milliseconds duration = std::chrono::seconds(30));
  // The text of a failed mail request; starts the address's cooldown on a
  // mail rate limit (also when the page is gone).
  std::optional<QString> authErrorMessage(const std::exception_ptr& error);
  // Time left of the cooldown shown now (0 when none or passed).
  std::chrono::milliseconds cooldownLeft() const;

  QCoro::Task<void> sendLoginLink();
  QCoro::Task<void> signInWithPassword();
  QCoro::Task<void> signUp();
  QCoro::Task<void> resendConfirmation();
  QCoro::Task<void> sendPasswordReset();
  // Opens the mail program (or the embedded backend's outbox); false when
  // nothing opened it (the page then says so while it is there).
  bool openMailApp();

  DateTime now() const;
  const LoginViewModelOptions& options() const { return options_; }

 Q_SIGNALS:
  // openMailApp found nothing to open while the page is there.
  void noMailApp();

 private:
  bool openOutbox();
  void showOutboxNotOpened(const QString& folder);
  LoginState withStep(LoginScreenState step) const;
  LoginState withBusy(bool busy) const;
  QString trimmedEmail() const;
  bool checkPasswordEntered();
  bool checkPasswordRules();
  bool mounted() const { return page() != nullptr; }
  enum class MailKind { resend, reset };
  static QCoro::Task<void> runMailRequest(QPointer<LoginViewModel> self, MailKind kind);

  AuthClient* auth_;
  LoginViewModelOptions options_;
  std::unique_ptr<ui::TextController> email_;
  std::unique_ptr<ui::TextController> password_;
  std::map<QString, DateTime> mailCooldowns_;
};

}  // namespace tolvane::access
