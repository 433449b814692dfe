// The login page's view model against the local backend in-process: the
// steps, the field check, the per-address mail cooldowns, the message and
// toast kind of each failure, the busy flag, registration of a known
// address, the test-account rules and the pre-filled address.

#include "access/login/LoginViewModel.h"

#include "LoginTestSupport.h"
#include "core/Log.h"
#include "data/client/AuthClient.h"

namespace tolvane::access {
namespace {

using logintest::ShownToast;
using tolvane::testing::await;
using Step = LoginScreenState;

// This has to stay word for word the text that the login rules give for a network failure, as the
// rows with a dropped connection compare whole toasts.
const QString kNetworkText =
    QStringLiteral("Keine Verbindung zum Server. Bitte prüfe die Internetverbindung und versuche es erneut.");

// Adds nothing of its own and only gives the suite its name. GoogleTest builds a new fixture for
// each test, so mails, toasts and clock changes do not carry over from one test to the next.
class LoginViewModelTest : public logintest::SignInTest {};

TEST_F(LoginViewModelTest, TheLoginLinkGoesOutAndTheStepsFollowTheFlow) {
  auto viewModel = makeViewModel();
  // Creating the view model must not change anything: its state equals a default-built one until
  // somebody types or acts.
  EXPECT_EQ(viewModel->state(), LoginState{});
  type(*viewModel, QStringLiteral("  neu@praxis-n.test "));
  // The capture has to exist before the request, otherwise the redirect line would be logged
  // unseen.
  LogCapture logs;
  await(viewModel->sendLoginLink());
  EXPECT_EQ(viewModel->state().screenState, Step::emailSent);
  // at() takes milliseconds on the test clock. The clock has not been advanced yet, so this is 30
  // s after the send.
  EXPECT_EQ(viewModel->state().mailCooldownUntil, at(30000));
  EXPECT_TRUE(logs.contains(QStringLiteral("🚀 MagicLink redirect_to = de.velmor.praxis://login-callback")));
  // The trimmed address got the link.
  EXPECT_FALSE(fx.lastLink(QStringLiteral("neu@praxis-n.test")).isEmpty());
  // A sent login link is confirmed by the change of step alone, without a toast.
  EXPECT_TRUE(toasts->shown.empty());

  // The same call leads back to the first step from both places, the sent mail here and the
  // password step below.
  viewModel->backToLinkStep();
  EXPECT_EQ(viewModel->state().screenState, Step::initial);
  viewModel->showPasswordStep();
  EXPECT_EQ(viewModel->state().screenState, Step::password);
  viewModel->backToLinkStep();
  EXPECT_EQ(viewModel->state().screenState, Step::initial);
  EXPECT_FALSE(viewModel->state().authBusy);
}

TEST_F(LoginViewModelTest, TheFieldIsCheckedBeforeAnyRequest) {
  struct Case {
    const char* typed;
    std::optional<QString> error;
  };
  const Case cases[] = {
      {"", QStringLiteral("E-Mail darf nicht leer sein.")},
      {"   ", QStringLiteral("E-Mail darf nicht leer sein.")},
      {"anna@praxis", QStringLiteral("Bitte gib eine gültige E-Mail-Adresse ein.")},
      {"anna praxis@x.de", QStringLiteral("Bitte gib eine gültige E-Mail-Adresse ein.")},
      {" anna@praxis.de ", std::nullopt},
  };
  auto viewModel = makeViewModel();
  // One view model runs through all rows, so the valid last row also shows that a check clears the
  // error left by the row before.
  for (const Case& c : cases) {
    type(*viewModel, QString::fromUtf8(c.typed));
    EXPECT_EQ(viewModel->validateEmail(), !c.error.has_value()) << c.typed;
    EXPECT_EQ(viewModel->state().emailError, c.error) << c.typed;
    EXPECT_EQ(viewModel->state().showEmailError, c.error.has_value()) << c.typed;
  }
  // A refused address sends nothing and keeps the step.
  type(*viewModel, QStringLiteral("anna@praxis"));
  await(viewModel->sendLoginLink());
  EXPECT_EQ(viewModel->state().screenState, Step::initial);
  // The unchanged step alone would not prove that nothing was sent, so the outbox is checked as
  // well.
  EXPECT_TRUE(fx.outbox().isEmpty());
  // The password step starts without the message.
  viewModel->showPasswordStep();
  // The refused send above left an error in the state. Changing the step has to remove both the
  // text and the flag that shows it.
  EXPECT_EQ(viewModel->state().emailError, std::nullopt);
  EXPECT_FALSE(viewModel->state().showEmailError);
}

TEST_F(LoginViewModelTest, CooldownsAreKeptPerNormalisedAddress) {
  auto viewModel = makeViewModel();
  // The cooldown is stored under the trimmed, lower-case form. This spelling and the two others
  // below therefore share one entry.
  type(*viewModel, QStringLiteral(" Anna@Praxis.DE "));
  await(viewModel->sendLoginLink());
  ASSERT_EQ(viewModel->state().mailCooldownUntil, at(30000));
  viewModel->backToLinkStep();

  advance(10000);
  // Traced at 10 s: the first spelling finds the end at 30 s, Ben's address has no entry, and the
  // third finds the first entry again. Switching addresses neither deletes a cooldown nor passes
  // it on to another address.
  const std::pair<const char*, std::optional<DateTime>> sequence[] = {
      {"anna@praxis.de", at(30000)},  // the same address
      {"ben@praxis.de", std::nullopt},
      {"ANNA@praxis.de  ", at(30000)},  // back again: the time left shows again
  };
  for (const auto& [typed, until] : sequence) {
    // Setting the text is enough. The view model follows the field and looks up the cooldown on an
    // edit, without any request.
    viewModel->emailController().setText(QString::fromUtf8(typed));
    EXPECT_EQ(viewModel->state().mailCooldownUntil, until) << typed;
  }
  // The cooldown ends at 30000 ms and the clock stands at 10000 ms, which leaves 20000 ms for the
  // address typed last.
  EXPECT_EQ(viewModel->cooldownLeft(), std::chrono::milliseconds(20000));
  // Once the time has passed the address has none.
  advance(20001);
  // The clock is now at 30001 ms, one past the end. The field still holds the spelling in
  // capitals, so this is a real edit that makes the view model look the address up again.
  viewModel->emailController().setText(QStringLiteral("anna@praxis.de"));
  EXPECT_EQ(viewModel->state().mailCooldownUntil, std::nullopt);
}

TEST_F(LoginViewModelTest, AMailRateLimitStartsTheCooldownItAsksFor) {
  auto viewModel = makeViewModel();
  const QString email = fx.admin().email;
  // The address is one the backend knows, so the reset really sends a mail and uses up the limit.
  type(*viewModel, email);
  await(viewModel->sendPasswordReset());
  ASSERT_EQ(toasts->shown.size(), 1u);
  // The backend allows one mail a minute per address; 31 s later it asks
  // for 29 more seconds.
  advance(31000);
  // A login link is a different kind of mail from the reset before it, but both count towards the
  // same limit per address.
  await(viewModel->sendLoginLink());
  EXPECT_EQ(viewModel->state().screenState, Step::initial);
  // The end is counted from the moment of the refusal: 31 s on the clock plus the 29 s asked for
  // gives 60 s. The usual 30 s would give 61 s.
  EXPECT_EQ(viewModel->state().mailCooldownUntil, at(31000 + 29000));
  ASSERT_EQ(toasts->shown.size(), 2u);
  // The toast at index 0 is the confirmation of the reset, so the refusal is the second one.
  EXPECT_EQ(toasts->shown[1],
            (ShownToast{"denied", QStringLiteral("Wir haben gerade eben schon eine Mail geschickt. Bitte warte noch 29 "
                                                 "Sekunden und sieh auch im Spam-Ordner nach.")}));
  EXPECT_FALSE(viewModel->state().authBusy);
}

TEST_F(LoginViewModelTest, EachFailureShowsItsTextWithItsToastKind) {
  using Action = QCoro::Task<void> (LoginViewModel::*)();
  // The connection closes without an answer, which the client reports as a network failure.
  const auto drop = [](const char* path) {
    backend::FaultRule f;
    f.pathPattern = QString::fromUtf8(path);
    f.dropConnection = true;
    return f;
  };
  // Here the server does answer, so the failure must not get the text about a missing connection.
  const auto status500 = [](const char* path) {
    backend::FaultRule f;
    f.pathPattern = QString::fromUtf8(path);
    f.status = 500;
    return f;
  };
  // Without a fault the outcome comes from the view model's own checks or from the backend's
  // normal answer. The password is empty for the mail requests, which do not need one.
  struct Case {
    const char* what;
    std::optional<backend::FaultRule> fault;
    QString password;
    Action action;
    ShownToast toast;
  };
  const QString good = QStringLiteral("Sicher-Genug-42");
  // Refusals and lost connections are "denied", unexpected server errors are "error" and carry the
  // extra true. A blank password is sent and refused by the server, while an empty one gets a
  // request to fill it in. "abcdefgh" fails the rules for capital and digit; "Passwort123" meets
  // all four and is refused as too common. Only the registration error repeats the server's own
  // message.
  const Case cases[] = {
      {"link, no answer", drop("^/auth/v1/otp"), {}, &LoginViewModel::sendLoginLink, {"denied", kNetworkText}},
      {"link, server error", status500("^/auth/v1/otp"), {}, &LoginViewModel::sendLoginLink,
       {"error", QStringLiteral("Login-Link konnte gerade nicht gesendet werden. Bitte versuche es erneut."), true}},
      {"password mail, no answer", drop("^/auth/v1/recover"), {}, &LoginViewModel::sendPasswordReset,
       {"denied", kNetworkText}},
      {"password mail, server error", status500("^/auth/v1/recover"), {}, &LoginViewModel::sendPasswordReset,
       {"error", QStringLiteral("Link konnte nicht gesendet werden. Bitte erneut versuchen."), true}},
      {"confirmation mail, server error", status500("^/auth/v1/resend"), {}, &LoginViewModel::resendConfirmation,
       {"error", QStringLiteral("Bestätigungs-E-Mail konnte nicht gesendet werden."), true}},
      {"sign-in, wrong password", std::nullopt, QStringLiteral("falsch"), &LoginViewModel::signInWithPassword,
       {"denied", QStringLiteral("Anmeldung fehlgeschlagen. Prüfe E-Mail und Passwort. Falls du dich gerade "
                                 "registriert hast, bestätige zuerst den Link in der Bestätigungs-E-Mail.")}},
      {"sign-in, one blank is a password", std::nullopt, QStringLiteral(" "), &LoginViewModel::signInWithPassword,
       {"denied", QStringLiteral("Anmeldung fehlgeschlagen. Prüfe E-Mail und Passwort. Falls du dich gerade "
                                 "registriert hast, bestätige zuerst den Link in der Bestätigungs-E-Mail.")}},
      {"sign-in, empty password", std::nullopt, QString(), &LoginViewModel::signInWithPassword,
       {"denied", QStringLiteral("Bitte gib dein Passwort ein.")}},
      {"sign-in, server error", status500("^/auth/v1/token"), good, &LoginViewModel::signInWithPassword,
       {"error", QStringLiteral("Anmeldung fehlgeschlagen. Bitte prüfe E-Mail und Passwort."), true}},
      {"registration, rules", std::nullopt, QStringLiteral("abcdefgh"), &LoginViewModel::signUp,
       {"denied", QStringLiteral("Das Passwort braucht einen Großbuchstaben, eine Ziffer.")}},
      {"registration, common password", std::nullopt, QStringLiteral("Passwort123"), &LoginViewModel::signUp,
       {"denied", QStringLiteral("Dieses Passwort ist zu leicht zu erraten. Bitte wähle ein anderes, das nicht aus "
                                 "gängigen Wörtern oder Zahlenfolgen besteht.")}},
      {"registration, server error", status500("^/auth/v1/signup"), good, &LoginViewModel::signUp,
       {"error", QStringLiteral("Registrierung fehlgeschlagen: injected fault"), true}},
  };
  for (const Case& c : cases) {
    // The backend outlives the row, so a fault left from the row before would also hit this one.
    fx.clearFaults();
    if (c.fault) fx.addFault(*c.fault);
    // With the list emptied, a size of 1 below proves that this row showed exactly one toast.
    toasts->shown.clear();
    auto viewModel = makeViewModel();
    type(*viewModel, QStringLiteral("fehler@praxis-f.test"), c.password);
    const Step step = viewModel->state().screenState;
    LogCapture logs;
    // The outer parentheses are needed, because a call binds more tightly than the member pointer
    // operator. The rows can thus name different actions and share one run.
    await(((*viewModel).*(c.action))());
    ASSERT_EQ(toasts->shown.size(), 1u) << c.what;
    EXPECT_EQ(toasts->shown[0], c.toast) << c.what;
    EXPECT_FALSE(viewModel->state().authBusy) << c.what;
    EXPECT_EQ(viewModel->state().screenState, step) << c.what;
    // None of these failures is a mail rate limit, so the user may try again at once.
    EXPECT_EQ(viewModel->state().mailCooldownUntil, std::nullopt) << c.what;
    // Nothing of the password reaches the log.
    if (c.password.trimmed().size() > 3) {
      for (const QString& line : logs.lines()) EXPECT_FALSE(line.contains(c.password)) << c.what;
    }
  }
  fx.clearFaults();
}

TEST_F(LoginViewModelTest, AFailedSignInLogsTheRefusalWithItsCodeAndStatus) {
  auto viewModel = makeViewModel();
  type(*viewModel, fx.admin().email, QStringLiteral("Falsch-123"));
  LogCapture logs;
  await(viewModel->signInWithPassword());
  // The lines are kept in one local list, because the iterators compared below must belong to the
  // same container.
  const QStringList lines = logs.lines();
  const auto failed = std::find_if(lines.begin(), lines.end(), [](const QString& l) {
    return l.startsWith(QStringLiteral("❌ Anmeldung fehlgeschlagen: "));
  });
  // Both checks must stop the test, and in this order: stepping past the end or reading there
  // would be undefined.
  ASSERT_NE(failed, lines.end());
  ASSERT_NE(failed + 1, lines.end());
  // The details stand on the line directly after the headline. Only the start is compared, which
  // leaves the wording of the server's message open.
  EXPECT_TRUE((failed + 1)->startsWith(QStringLiteral("   → AuthException code=invalid_credentials, status=400, message=")))
      << (failed + 1)->toStdString();
  // No log line may contain the address, neither those two nor any other.
  for (const QString& line : lines) EXPECT_FALSE(line.contains(fx.admin().email)) << line.toStdString();
}

TEST_F(LoginViewModelTest, TheBusyFlagIsSetWhileARequestRunsAndAPasswordSignInNeedsNoStep) {
  auto viewModel = makeViewModel();
  viewModel->showPasswordStep();
  type(*viewModel, fx.admin().email, fx.admin().password);
  // A QCoro task starts running when it is called and returns at its first suspension. The flag
  // can therefore be checked before anything is awaited.
  auto running = viewModel->signInWithPassword();
  EXPECT_TRUE(viewModel->state().authBusy);
  await(std::move(running));
  EXPECT_FALSE(viewModel->state().authBusy);
  EXPECT_TRUE(auth().hasSession());
  // Success shows in the session, not in the step: the view model stays on the password step and
  // shows no toast.
  EXPECT_EQ(viewModel->state().screenState, Step::password);
  EXPECT_TRUE(toasts->shown.empty());
}

TEST_F(LoginViewModelTest, RegistrationOfAKnownAddressSaysSoAndStays) {
  auto viewModel = makeViewModel();
  viewModel->showPasswordStep();
  // The password is new but meets all the rules, so the registration is not stopped before the
  // server can answer for the known address.
  type(*viewModel, fx.admin().email, QStringLiteral("Ganz-Neu-2026"));
  await(viewModel->signUp());
  ASSERT_EQ(toasts->shown.size(), 1u);
  EXPECT_EQ(toasts->shown[0],
            (ShownToast{"info", QStringLiteral("Diese E-Mail ist bereits registriert. Bitte melde dich an — falls du "
                                               "dein Passwort nicht kennst, nutze den Login-Link oder setze das "
                                               "Passwort zurück.")}));
  EXPECT_EQ(viewModel->state().screenState, Step::password);
  EXPECT_FALSE(viewModel->state().authBusy);
  // Registering with a known address must not sign anybody in.
  EXPECT_FALSE(auth().hasSession());
}

TEST_F(LoginViewModelTest, TheMailRequestsConfirmAndStartTheCooldown) {
  auto viewModel = makeViewModel();
  viewModel->showPasswordStep();
  type(*viewModel, fx.admin().email);
  await(viewModel->sendPasswordReset());
  ASSERT_EQ(toasts->shown.size(), 1u);
  EXPECT_EQ(toasts->shown[0],
            (ShownToast{"info", QStringLiteral("Wir haben dir einen Link zum Festlegen deines Passworts geschickt. "
                                               "Bitte prüfe dein Postfach (auch den Spam-Ordner).")}));
  EXPECT_EQ(viewModel->state().mailCooldownUntil, at(30000));
  // Unlike the login link, a reset mail does not move the page to the step for sent mail.
  EXPECT_EQ(viewModel->state().screenState, Step::password);
  EXPECT_EQ(fx.outbox().last().kind, QStringLiteral("recovery"));
}

TEST_F(LoginViewModelTest, ToastsWaitForAMountedPageButTheStateChangesRegardless) {
  auto viewModel = makeViewModel();
  // A null context stands for a page that is not mounted. The toast is left out then, but the
  // request and its effect on the state go ahead.
  viewModel->setContext(nullptr);
  type(*viewModel, fx.admin().email);
  await(viewModel->sendPasswordReset());
  EXPECT_TRUE(toasts->shown.empty());
  EXPECT_EQ(viewModel->state().mailCooldownUntil, at(30000));
  advance(1000);
  // The running cooldown does not hold this call back. The request goes out after 1 s although the
  // cooldown lasts until 30 s, and the backend's refusal decides the new end.
  await(viewModel->sendLoginLink());  // refused: one mail a minute
  EXPECT_TRUE(toasts->shown.empty());
  // At 1 s the backend asks for the remaining 59 s, so the end moves from 30 s to 60 s.
  EXPECT_EQ(viewModel->state().mailCooldownUntil, at(60000));
}

TEST_F(LoginViewModelTest, OnlyTheExactTestAccountAddressIsTheTester) {
  const QString account = QStringLiteral("test@praxis-t.test");
  // The comparison is exact, unlike that of the cooldowns: a capital letter or a blank at the end
  // already makes it another address. The two rows with an empty setting guard against an empty
  // field matching it.
  const std::tuple<QString, const char*, bool> cases[] = {
      {account, "test@praxis-t.test", true},
      {account, "Test@praxis-t.test", false},
      {account, "test@praxis-t.test ", false},
      {account, "", false},
      // An empty setting names nobody, an empty field included.
      {QString(), "", false},
      {QString(), "x@y.de", false},
  };
  for (const auto& [setting, typed, tester] : cases) {
    LoginViewModelOptions options;
    options.testAccountEmail = setting;
    auto viewModel = makeViewModel(options);
    // Another text goes in first so that the next line is an edit even when the typed text is
    // empty. Otherwise the flag might just keep its starting value and the rows for empty fields
    // would prove nothing.
    viewModel->emailController().setText(QStringLiteral("etwas"));
    viewModel->emailController().setText(QString::fromUtf8(typed));
    EXPECT_EQ(viewModel->state().tester, tester) << setting.toStdString() << " / " << typed;
  }
}

TEST_F(LoginViewModelTest, APreFilledAddressIsTrimmedAndSetsNothingUntilEdited) {
  // A cooldown of the address first, in a view model that lives on.
  const QString account = QStringLiteral("anna@praxis.de");
  // A missing address and one made of blanks both leave the field empty.
  const std::pair<std::optional<QString>, QString> cases[] = {
      {QStringLiteral("  anna@praxis.de "), account},
      {QStringLiteral("   "), QString()},
      {std::nullopt, QString()},
  };
  for (const auto& [given, field] : cases) {
    LoginViewModelOptions options;
    options.initialEmail = given;
    // The test account is the same address as the pre-filled one, so a check made during
    // construction would set the tester flag and break the comparison with the default state.
    options.testAccountEmail = account;
    auto viewModel = makeViewModel(options);
    EXPECT_EQ(viewModel->emailController().text(), field);
    EXPECT_EQ(viewModel->state(), LoginState{});
  }
  LoginViewModelOptions options;
  options.initialEmail = account;
  options.testAccountEmail = account;
  auto viewModel = makeViewModel(options);
  // The field already holds the address, and setting the same text again would be no change.
  // Adding a letter and taking it away makes two real edits, the last of which ends on the test
  // account.
  viewModel->emailController().setText(account + QLatin1Char('x'));
  viewModel->emailController().setText(account);
  EXPECT_TRUE(viewModel->state().tester);
}

}  // namespace
}  // namespace tolvane::access
