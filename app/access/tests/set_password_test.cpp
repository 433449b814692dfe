// The set-password page against the local backend: the password rules
// before any request, a saved password that then signs in, the service's
// weak-password refusal, the missing session, where "Abbrechen" leads, and
// the page's gradient behind a form that scrolls in a low window.

#include "access/login/SetPasswordPage.h"

#include "LoginTestSupport.h"
#include "access/login/SignInPages.h"
#include "data/client/BackendErrors.h"
#include "shell/routing/Navigator.h"
#include "shell/routing/RoutePages.h"
#include "shell/routing/RouteTable.h"
#include "ui/buttons/Buttons.h"
#include "ui/theme/Theme.h"

#include <QCoreApplication>
#include <QScrollArea>
#include <QScrollBar>

#include <cstdlib>

namespace tolvane::access {
namespace {

using logintest::ShownToast;
using tolvane::testing::await;

// Builds on the sign-in fixture, which supplies the backend, the auth client and the recorded
// toasts. No session exists until a test calls signIn(), and the test of the missing session
// relies on that.
class SetPasswordTest : public logintest::SignInTest {
 protected:
  void signIn() { await(auth().signInWithPassword(fx.admin().email, fx.admin().password)); }
  // Asks the backend directly instead of going through the page. A refusal has no access_token in
  // its reply and counts as false.
  bool signsIn(const QString& password) {
    const Json reply = fx.signInReply(fx.admin().email, password);
    return reply.is_object() && reply.contains("access_token");
  }
  std::unique_ptr<SetPasswordPage> makePage() { return std::make_unique<SetPasswordPage>(*toasts, auth()); }
  // Runs one complete attempt and returns its toast. It also checks what must hold after success
  // and refusal alike: the page is no longer saving, the button is back, and exactly one toast was
  // shown. Clearing the list first keeps toasts of earlier attempts out of that count.
  ShownToast save(SetPasswordPage& page, const QString& password) {
    toasts->shown.clear();
    page.passwordController().setText(password);
    await(page.setNewPassword());
    EXPECT_FALSE(page.saving());
    // The page is not shown in these tests, so isVisible() would be false here. isVisibleTo() asks
    // whether the button would appear if the page did.
    EXPECT_TRUE(page.saveButton()->isVisibleTo(&page));
    EXPECT_EQ(toasts->shown.size(), 1u);
    return toasts->shown.empty() ? ShownToast{} : toasts->shown.back();
  }
};

TEST_F(SetPasswordTest, ASavedPasswordSignsInAfterwards) {
  signIn();
  auto page = makePage();
  const QString fresh = QStringLiteral("Neues-Passwort-7");
  EXPECT_EQ(save(*page, fresh),
            (ShownToast{"info", QStringLiteral("Passwort gespeichert. Du kannst dich jetzt mit E-Mail und Passwort "
                                               "anmelden.")}));
  EXPECT_EQ(page->passwordController().text(), fresh);  // the page stays as it is
  EXPECT_TRUE(signsIn(fresh));
  // The old password must stop working, otherwise the new one would have been added and not put in
  // its place.
  EXPECT_FALSE(signsIn(fx.admin().password));
}

TEST_F(SetPasswordTest, RefusalsNameTheirReason) {
  signIn();
  auto page = makePage();
  // The empty text breaks all four rules and gets all four named. "kurz1A" has lower case, upper
  // case and a digit but just 6 characters, so only the length is named. "Passwort123" meets all
  // four with 11 characters, so its refusal comes from the service.
  const std::pair<const char*, ShownToast> cases[] = {
      {"", {"denied", QStringLiteral("Das Passwort braucht mindestens 8 Zeichen, einen Kleinbuchstaben, einen "
                                     "Großbuchstaben, eine Ziffer.")}},
      {"kurz1A", {"denied", QStringLiteral("Das Passwort braucht mindestens 8 Zeichen.")}},
      {"Passwort123", {"denied", QStringLiteral("Dieses Passwort ist zu leicht zu erraten. Bitte wähle ein anderes, "
                                                "das nicht aus gängigen Wörtern oder Zahlenfolgen besteht.")}},
  };
  for (const auto& [password, toast] : cases) EXPECT_EQ(save(*page, QString::fromUtf8(password)), toast) << password;
  // Nothing was changed.
  EXPECT_TRUE(signsIn(fx.admin().password));
}

TEST_F(SetPasswordTest, WithoutASessionTheServiceIsNotAsked) {
  auto page = makePage();
  // The password satisfies the rules, so the missing session is the one thing left to refuse.
  EXPECT_EQ(save(*page, QStringLiteral("Neues-Passwort-7")),
            (ShownToast{"error", QStringLiteral("Passwort konnte nicht gesetzt werden: Auth session missing!"), true}));
}

TEST_F(SetPasswordTest, TheGradientFillsThePageAndALowWindowScrollsTheForm) {
  auto page = makePage();
  const auto near = [](QColor a, QColor b) {
    return std::abs(a.red() - b.red()) <= 4 && std::abs(a.green() - b.green()) <= 4 && std::abs(a.blue() - b.blue()) <= 4;
  };
  // The first height has room for the whole form, the second does not.
  for (const QSize size : {QSize(900, 700), QSize(900, 240)}) {
    page->resize(size);
    page->show();
    // Lets the pending layout run, so that the scroll range and the picture belong to the new
    // size.
    QCoreApplication::processEvents();
    const QImage shot = page->grab().toImage();
    const int x = 8;  // beside the card
    EXPECT_TRUE(near(shot.pixelColor(x, 0), ui::secondaryColor(page.get()))) << size.height();
    // The last row must have the end colour in the low window too, so the gradient spans the
    // visible page and not the longer scrolled form.
    EXPECT_TRUE(near(shot.pixelColor(x, shot.height() - 1), ui::primaryColor(page.get()))) << size.height();
    const auto* scroll = page->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    // Compares two truth values: at 700 no scroll range is expected, at 240 there must be one.
    EXPECT_EQ(scroll->verticalScrollBar()->maximum() > 0, size.height() < 400) << size.height();
  }
}

TEST_F(SetPasswordTest, CancelGoesBackOrToTheLoginPage) {
  shell::RouteTable table([this]() -> const AuthClient* { return &auth(); });
  // Becomes null if the page is destroyed, so the test cannot call cancel() on a page that is
  // gone.
  QPointer<SetPasswordPage> fromRecovery;
  // Route pages are registered globally. These two stand in for the real ones until
  // registerSignInPages restores them at the end.
  shell::registerRoutePage(QStringLiteral("SetPasswordRoute"), [&](const shell::RoutePageRequest& r) {
    auto* page = new SetPasswordPage(*toasts, auth(), r.parent);
    fromRecovery = page;
    return page;
  });
  shell::registerRoutePage(QStringLiteral("LoginRoute"),
                           [](const shell::RoutePageRequest& r) { return new QWidget(r.parent); });
  signIn();
  {
    // Pushed over another page (the profile page): back to it.
    shell::Navigator navigator(table, {});
    navigator.replaceAll(shell::NoOfficeRoute());
    auto* page = new SetPasswordPage(*toasts, auth());
    auto pushed = navigator.pushPage(page, QStringLiteral("SetPasswordRoute"));
    ASSERT_EQ(navigator.depth(), 2);
    page->cancelButton()->click();
    EXPECT_EQ(navigator.depth(), 1);
    EXPECT_EQ(navigator.topRoute()->name, QStringLiteral("NoOfficeRoute"));
  }
  {
    // Alone on the stack (the recovery link): the login page.
    shell::Navigator navigator(table, {});
    navigator.replaceAll(shell::SetPasswordRoute());
    ASSERT_FALSE(fromRecovery.isNull());
    fromRecovery->cancel();
    // The login page replaced the only page, so the depth stays at 1.
    EXPECT_EQ(navigator.depth(), 1);
    EXPECT_EQ(navigator.topRoute()->name, QStringLiteral("LoginRoute"));
    EXPECT_EQ(*navigator.topRoute(), shell::LoginRoute());
  }
  registerSignInPages(ServiceLocator::instance());
}

}  // namespace
}  // namespace tolvane::access
