// The login page's wiring: what each step shows, the cooldown part that
// disables "Login-Link senden" and names the wait, the request buttons
// hidden while a request runs, Enter in the e-mail field, and "E-Mail
// öffnen" with the embedded backend's outbox.

#include "access/login/LoginPage.h"

#include "LoginTestSupport.h"
#include "access/login/CountdownBuilder.h"
#include "access/login/SignInPages.h"
#include "shell/routing/RouteObject.h"
#include "ui/buttons/Buttons.h"
#include "ui/fields/LabeledTextField.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Theme.h"

#include <QLineEdit>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QSet>
#include <QTemporaryDir>

namespace tolvane::access {
namespace {

using tolvane::testing::await;

// Builds real pages on the view models of SignInTest and offers the few steps the tests share:
// delaying a request, ticking the countdowns and clicking a button by its label.
class LoginPageTest : public logintest::SignInTest {
 protected:
  explicit LoginPageTest(const backend::AuthOptions& auth = {}) : SignInTest(auth) {}
  std::unique_ptr<LoginPage> makePage(LoginViewModelOptions options = {}) {
    // The options are captured by copy, so the factory does not depend on the argument of this
    // call.
    auto page = std::make_unique<LoginPage>([this, options] { return makeViewModel(options); });
    page->resize(800, 900);
    page->show();
    return page;
  }
  // The next request to the path is answered a moment later, so the page
  // can be looked at while it runs.
  void slowDown(const QString& path) {
    backend::FaultRule slow;
    slow.pathPattern = path;
    slow.delayMs = 200;
    // One time only: requests after the delayed one run at their usual speed.
    slow.times = 1;
    fx.addFault(slow);
  }
  // The tests move their own clock with advance(), which does not fire real timers. A countdown
  // reads the new time when it is ticked by hand.
  void tickCountdowns(LoginPage& page) {
    for (CountdownBuilder* part : page.findChildren<CountdownBuilder*>()) part->tick();
  }
  void click(LoginPage& page, const QString& label) {
    ui::AppButton* button = page.visibleButton(label);
    // A hidden button is not found either, so a click also checks that the button can be seen. On
    // failure the assertion leaves only this helper, and the test that called it carries on.
    ASSERT_NE(button, nullptr) << label.toStdString();
    button->click();
  }
};

class ConfirmByMailPageTest : public LoginPageTest {
 protected:
  // Static, because it is called for the base class's argument, before this object's own part
  // exists.
  static backend::AuthOptions confirmByMail() {
    backend::AuthOptions o;
    o.confirmByMail = true;
    return o;
  }
  ConfirmByMailPageTest() : LoginPageTest(confirmByMail()) {}
};

TEST_F(ConfirmByMailPageTest, EachStepShowsItsTextsAndButtons) {
  const QString address = QStringLiteral("neu@praxis-n.test");
  // One row for each step: how a fresh page reaches it, the exact list of its buttons and some of
  // the texts that must be seen.
  struct Case {
    const char* step;
    std::function<void(LoginPage&)> reach;
    QStringList buttons;
    QStringList texts;
  };
  const QStringList passwordButtons{QStringLiteral("Einloggen"), QStringLiteral("Registrieren"),
                                    QStringLiteral("Passwort einrichten / vergessen"),
                                    QStringLiteral("Bestätigungs-E-Mail erneut senden"),
                                    QStringLiteral("Zurück zum Login-Link")};
  const Case cases[] = {
      {"initial", [](LoginPage&) {},
       {QStringLiteral("Login-Link senden"), QStringLiteral("Passwort anmelden / registrieren")},
       {QStringLiteral("Bitte gib deine E-Mail-Adresse ein. Wir senden dir einen Login-Link.")}},
      {"link sent",
       [&](LoginPage& page) {
         // The blank at the end must not show up again: the expected text names the address
         // without it.
         page.model().emailController().setText(address + QLatin1Char(' '));
         await(page.model().sendLoginLink());
       },
       {QStringLiteral("E-Mail öffnen"), QStringLiteral("Abbrechen")},
       {QStringLiteral("Login-Link gesendet"),
        QStringLiteral("Wir haben dir einen Login-Link an die E-Mail neu@praxis-n.test geschickt. Bitte öffne dein "
                       "Postfach und klicke auf den Link.")}},
      {"password", [&](LoginPage& page) { click(page, QStringLiteral("Passwort anmelden / registrieren")); },
       passwordButtons,
       {QStringLiteral("Melde dich mit E-Mail und Passwort an – oder erstelle ein neues Konto."),
        QStringLiteral("Für ein neues Konto braucht das Passwort mindestens 8 Zeichen mit Groß- und Kleinbuchstabe "
                       "und Ziffer, kein gängiges Passwort.")}},
      {"registration sent",
       [&](LoginPage& page) {
         page.model().showPasswordStep();
         page.model().emailController().setText(QStringLiteral("zweite@praxis-n.test"));
         page.model().passwordController().setText(QStringLiteral("Sicher-Genug-42"));
         // With confirmation by mail switched on, registering ends at the step that names the mail
         // instead of signing in.
         await(page.model().signUp());
       },
       {QStringLiteral("E-Mail öffnen"), QStringLiteral("Erneut senden"), QStringLiteral("Zurück zur Anmeldung")},
       {QStringLiteral("Konto erstellt"),
        QStringLiteral("Wir haben dir eine Bestätigungs-E-Mail an zweite@praxis-n.test geschickt. Bitte klicke auf "
                       "den Bestätigungslink in der E-Mail — danach kannst du dich anmelden. Schau auch im "
                       "Spam-Ordner nach."),
        QStringLiteral("Neue Mail noch 30 Sekunden möglich.")}},
  };
  for (const Case& c : cases) {
    // Each step begins on a new page, so nothing typed or opened for the step before is left on
    // it.
    auto page = makePage();
    c.reach(*page);
    // The whole list is compared in order, so an extra or misplaced button fails as well. The
    // texts below only have to be among those shown.
    EXPECT_EQ(page->visibleButtonLabels(), c.buttons) << c.step;
    const QStringList shown = page->visibleTexts();
    for (const QString& text : c.texts) EXPECT_TRUE(shown.contains(text)) << c.step << ": " << text.toStdString();
    // The address can be typed in these two steps only; the mail steps must hide the field.
    const bool fields = page->model().state().screenState == LoginScreenState::initial ||
                        page->model().state().screenState == LoginScreenState::password;
    EXPECT_EQ(page->emailField()->isVisibleTo(page.get()), fields) << c.step;
  }
}

// What stands on the white card is drawn in the card's own ink: the large
// icon over "Login-Link gesendet" and "Konto erstellt", and the wait hint
// under the mail buttons (in the dark pages' text colour, which the
// program's palette gives, they stood white on white). The application
// takes the program's palette for the test, as the window has it.
TEST_F(ConfirmByMailPageTest, TheDoneStepsIconAndTheWaitHintAreSeenOnTheCard) {
  // Shared by the first two cases: one looks at the step after sending, the other goes back from
  // there while the wait still runs.
  const auto sendLink = [](LoginPage& page) {
    page.model().emailController().setText(QStringLiteral("link@praxis-n.test"));
    await(page.model().sendLoginLink());
  };
  // icon and hint say which of the two things should be visible in the step, and so how many
  // widgets are examined.
  struct Case {
    const char* step;
    std::function<void(LoginPage&)> reach;
    bool icon;
    bool hint;
  };
  const Case cases[] = {
      {"link sent", sendLink, true, false},
      {"back to the link step within the wait",
       [sendLink](LoginPage& page) {
         sendLink(page);
         page.model().backToLinkStep();
       },
       false, true},
      {"registration sent",
       [](LoginPage& page) {
         page.model().showPasswordStep();
         page.model().emailController().setText(QStringLiteral("konto@praxis-n.test"));
         page.model().passwordController().setText(QStringLiteral("Sicher-Genug-42"));
         await(page.model().signUp());
       },
       true, true},
  };
  // The palette belongs to the whole application. The old one is stored before the constructor
  // body sets the new one, and the destructor puts it back even when an assertion leaves the test
  // early.
  struct PaletteOfTheProgram {
    QPalette before = QApplication::palette();
    PaletteOfTheProgram() { QApplication::setPalette(ui::currentAppTheme().palette()); }
    ~PaletteOfTheProgram() { QApplication::setPalette(before); }
  } palette;
  for (const Case& c : cases) {
    auto page = makePage();
    c.reach(*page);
    // Pending layout work is done first, so the positions read below match the grabbed picture.
    testing::drainEvents();
    QList<QWidget*> looked;
    for (ui::AppIcon* i : page->findChildren<ui::AppIcon*>())
      if (i->isVisibleTo(page.get())) looked << i;
    EXPECT_EQ(looked.size(), c.icon ? 1 : 0) << c.step;
    for (QLabel* l : page->findChildren<QLabel*>())
      if (l->isVisibleTo(page.get()) && l->text().startsWith(QStringLiteral("Neue Mail noch"))) looked << l;
    // Stops here if something expected is missing. Otherwise the loop below would have nothing to
    // look at and the case would pass.
    ASSERT_EQ(looked.size(), int(c.icon) + int(c.hint)) << c.step;
    const QImage shot = page->grab().toImage();
    for (QWidget* w : looked) {
      // The widget may be nested, so its area is mapped into the page's coordinates, which are
      // those of the picture.
      const QRect area(w->mapTo(page.get(), QPoint(0, 0)), w->size());
      // Collects the different colours inside the widget's area. White text on the white card
      // would leave a single colour, while anything that can be seen adds at least a second.
      QSet<QRgb> colours;
      // bottom() and right() of a QRect are the last pixels inside it, so both loops include them.
      for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) colours.insert(shot.pixel(x, y));
      EXPECT_GT(colours.size(), 1) << c.step << ": nothing seen of " << w->metaObject()->className();
    }
  }
}

TEST_F(LoginPageTest, TheTestAccountSignsInWithAPasswordOnTheFirstStep) {
  LoginViewModelOptions options;
  options.testAccountEmail = fx.admin().email;
  auto page = makePage(options);
  // The first step has no password field until the typed address is the test account's.
  EXPECT_FALSE(page->passwordField()->isVisibleTo(page.get()));
  page->model().emailController().setText(fx.admin().email);
  EXPECT_EQ(page->visibleButtonLabels(), QStringList{QStringLiteral("Einloggen")});
  EXPECT_TRUE(page->passwordField()->isVisibleTo(page.get()));
  page->model().passwordController().setText(fx.admin().password);
  // Enter in the e-mail field signs in for the tester.
  Q_EMIT page->emailField()->lineEdit()->returnPressed();
  // Checked before any events run: the key press alone has already started the sign-in.
  EXPECT_TRUE(page->model().state().authBusy);
  EXPECT_TRUE(page->visibleButton(QStringLiteral("Einloggen"))->isEnabled());  // stays enabled while it runs
  ASSERT_TRUE(logintest::runUntil([&] { return !page->model().state().authBusy; }));
  EXPECT_TRUE(auth().hasSession());
  // No mail went out, so Enter took the password and did not request a login link.
  EXPECT_TRUE(fx.outbox().isEmpty());
}

TEST_F(LoginPageTest, TheSendButtonWaitsForTheCooldownAndSaysHowLong) {
  auto page = makePage();
  page->model().emailController().setText(QStringLiteral("anna@praxis.de"));
  // Enter in the e-mail field sends the link.
  Q_EMIT page->emailField()->lineEdit()->returnPressed();
  ASSERT_TRUE(logintest::runUntil([&] { return page->model().state().screenState == LoginScreenState::emailSent; }));
  // Going back to the first step does not end the wait, which the button and the hint then show.
  click(*page, QStringLiteral("Abbrechen"));

  // The same button is watched to the end of the test, so its state has to follow the clock and
  // the address without the page being rebuilt.
  ui::AppButton* send = page->visibleButton(QStringLiteral("Login-Link senden"));
  ASSERT_NE(send, nullptr);
  EXPECT_FALSE(send->isEnabled());
  EXPECT_TRUE(page->visibleTexts().contains(QStringLiteral("Neue Mail noch 30 Sekunden möglich.")));
  // 29.5 of the 30 seconds are over. The half second left is rounded up and named in the singular.
  advance(29500);
  tickCountdowns(*page);
  EXPECT_FALSE(send->isEnabled());
  EXPECT_TRUE(page->visibleTexts().contains(QStringLiteral("Neue Mail noch 1 Sekunde möglich.")));
  // Another address may send at once.
  page->model().emailController().setText(QStringLiteral("ben@praxis.de"));
  // The wait belongs to the address and not to the page: typing the first address again brings it
  // back.
  EXPECT_TRUE(send->isEnabled());
  page->model().emailController().setText(QStringLiteral("anna@praxis.de"));
  EXPECT_FALSE(send->isEnabled());
  // Now exactly 30 seconds have passed, and the end itself already counts as over.
  advance(500);
  tickCountdowns(*page);
  EXPECT_TRUE(send->isEnabled());
  for (const QString& text : page->visibleTexts()) EXPECT_FALSE(text.startsWith(QStringLiteral("Neue Mail"))) << text.toStdString();
  // With no time left the countdowns must stop, or they would go on ticking for nothing.
  for (CountdownBuilder* part : page->findChildren<CountdownBuilder*>()) EXPECT_FALSE(part->isTicking());
}

TEST_F(LoginPageTest, TheRequestButtonsHideWhileARequestRuns) {
  auto page = makePage();
  click(*page, QStringLiteral("Passwort anmelden / registrieren"));
  page->model().emailController().setText(fx.admin().email);
  // A wrong password, so the request ends in a refusal and the page stays on this step, where the
  // buttons can be seen coming back.
  page->model().passwordController().setText(QStringLiteral("Falsch-123"));
  // Keeps the request running long enough to look at the page in between.
  slowDown(QStringLiteral("^/auth/v1/token"));
  click(*page, QStringLiteral("Einloggen"));
  EXPECT_TRUE(page->progressShown());
  // The progress takes the place of the two main buttons, while the smaller actions stay visible
  // and are only disabled.
  EXPECT_EQ(page->visibleButton(QStringLiteral("Einloggen")), nullptr);
  EXPECT_EQ(page->visibleButton(QStringLiteral("Registrieren")), nullptr);
  EXPECT_FALSE(page->visibleButton(QStringLiteral("Passwort einrichten / vergessen"))->isEnabled());
  EXPECT_FALSE(page->visibleButton(QStringLiteral("Bestätigungs-E-Mail erneut senden"))->isEnabled());
  // Waits for the answer; after it the same buttons have to be back and usable.
  ASSERT_TRUE(logintest::runUntil([&] { return !page->model().state().authBusy; }));
  EXPECT_FALSE(page->progressShown());
  EXPECT_NE(page->visibleButton(QStringLiteral("Einloggen")), nullptr);
  EXPECT_TRUE(page->visibleButton(QStringLiteral("Passwort einrichten / vergessen"))->isEnabled());
  ASSERT_EQ(toasts->shown.size(), 1u);
  EXPECT_EQ(toasts->shown[0].kind, QStringLiteral("denied"));
  // The long label stands whole on its button.
  ui::AppButton* resend = page->visibleButton(QStringLiteral("Bestätigungs-E-Mail erneut senden"));
  ASSERT_NE(resend, nullptr);
  // A label shortened to fit the button would differ from the full text here.
  EXPECT_EQ(resend->shownLabel(), QStringLiteral("Bestätigungs-E-Mail erneut senden"));
  // A picture is saved only when the variable names a folder; the result of the test does not
  // depend on it.
  if (const QByteArray shots = qgetenv("TOLVANE_SCREENSHOTS"); !shots.isEmpty())
    page->grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/login_password_step.png"));
}

TEST_F(LoginPageTest, WhileTheLinkIsSentOnlyTheProgressShows) {
  auto page = makePage();
  page->model().emailController().setText(QStringLiteral("anna@praxis.de"));
  slowDown(QStringLiteral("^/auth/v1/otp"));
  // The task runs up to its first wait at once, so the page is already in the sending step when
  // the call returns. It is kept and awaited only after the page was checked.
  auto sending = page->model().sendLoginLink();
  EXPECT_EQ(page->model().state().screenState, LoginScreenState::sendingLink);
  EXPECT_TRUE(page->progressShown());
  EXPECT_EQ(page->visibleButtonLabels(), QStringList{});
  // Compared as a whole: beside the title and this line no other text may remain.
  EXPECT_EQ(page->visibleTexts(), (QStringList{QStringLiteral("Tolvane"), QStringLiteral("Login-Link wird gesendet...")}));
  EXPECT_FALSE(page->emailField()->isVisibleTo(page.get()));
  // A task cannot be copied, so it is moved into await.
  await(std::move(sending));
  EXPECT_EQ(page->model().state().screenState, LoginScreenState::emailSent);
  EXPECT_FALSE(page->progressShown());
}

TEST_F(LoginPageTest, OpeningTheMailGoesToTheOutboxOfTheEmbeddedBackend) {
  QList<QUrl> asked;
  bool answer = true;
  LoginViewModelOptions options;
  // Holds answer by reference, so the test can change the opener's reply between two calls on the
  // same view model.
  options.openUrl = [&](const QUrl& url) {
    asked << url;
    return answer;
  };
  auto viewModel = makeViewModel(options);
  int noMailApp = 0;
  QObject::connect(viewModel.get(), &LoginViewModel::noMailApp, [&] { ++noMailApp; });
  EXPECT_TRUE(viewModel->openMailApp());
  answer = false;
  // A refused opening is told twice, by the return value and by the signal; the successful call
  // before it raised no signal.
  EXPECT_FALSE(viewModel->openMailApp());
  EXPECT_EQ(noMailApp, 1);

  // Options are set before the second view model is made. With an outbox folder named, the same
  // action opens that folder in place of the mail program.
  options.outboxFolder = fx.backend().outboxDir();
  answer = true;
  auto embedded = makeViewModel(options);
  EXPECT_TRUE(embedded->openMailApp());
  // Two tries at the mail program and one at the folder; the refused one was asked as well.
  ASSERT_EQ(asked.size(), 3);
  EXPECT_EQ(asked[0], QUrl(QStringLiteral("mailto:")));
  EXPECT_EQ(asked[2], QUrl::fromLocalFile(fx.backend().outboxDir()));
  EXPECT_TRUE(QFileInfo(fx.backend().outboxDir()).isDir());
}

// An outbox that does not open (the opener refuses, or the desktop has no
// opener at all) is named in a toast whose action copies its path.
TEST_F(LoginPageTest, AnOutboxThatDoesNotOpenIsNamedWithACopyAction) {
  LoginViewModelOptions options;
  options.outboxFolder = fx.backend().outboxDir();
  // The toast and the clipboard are expected to hold the absolute path, whatever form the option
  // has.
  const QString folder = QDir(options.outboxFolder).absolutePath();
  options.openUrl = [](const QUrl&) { return false; };
  auto page = makePage(options);
  EXPECT_FALSE(page->model().openMailApp());
  ASSERT_EQ(toasts->shown.size(), 1u);
  EXPECT_TRUE(toasts->shown[0].text.contains(folder)) << toasts->shown[0];
  EXPECT_EQ(toasts->lastActionLabel, QStringLiteral("Ordner kopieren"));
  // Must hold before the action is run in the next line, which stands for the user's click.
  ASSERT_TRUE(toasts->lastAction);
  toasts->lastAction();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), folder);

  // No opener on this desktop: the launch itself fails.
  QTemporaryDir empty;
  const QByteArray path = qgetenv("PATH");
  // With an empty folder as the whole search path, no opener program can be found. openUrl is left
  // unset below, so the page's own way of opening is used.
  qputenv("PATH", empty.path().toLocal8Bit());
  LoginViewModelOptions desktop;
  desktop.outboxFolder = options.outboxFolder;
  auto second = makePage(desktop);
  second->model().openMailApp();
  // The failed launch may be told only after events have run, so the second toast is waited for.
  const bool told = logintest::runUntil([&] { return toasts->shown.size() == 2u; });
  // The path is put back before the assertion, because a failing ASSERT returns at once and would
  // leave the changed value to the tests that follow.
  qputenv("PATH", path);
  ASSERT_TRUE(told);
  EXPECT_TRUE(toasts->shown[1].text.contains(folder)) << toasts->shown[1];
}

TEST(LoginRouteEmailTest, TheAddressComesFromTheRecordElseFromThePath) {
  // The address is passed on as it stands; the blank in front is not trimmed here.
  EXPECT_EQ(loginRouteEmail(shell::LoginRoute(QStringLiteral(" anna@praxis.de"))), QStringLiteral(" anna@praxis.de"));
  EXPECT_EQ(loginRouteEmail(shell::LoginRoute()), std::nullopt);
  // A route known only by its name and query, as a path gives it, carries no address record, so
  // the query parameter is read.
  shell::RouteObject fromPath(QStringLiteral("LoginRoute"));
  fromPath.queryParams.insert(QStringLiteral("email"), QStringLiteral("ben@praxis.de"));
  EXPECT_EQ(loginRouteEmail(fromPath), QStringLiteral("ben@praxis.de"));
}

}  // namespace
}  // namespace tolvane::access
