// The profile page: buttons and texts per access kind, the own PIN's
// length, the account deletion with its e-mail check and both outcomes,
// against the local backend.

#include "access/AccessSessionService.h"
#include "access/profile/ProfilePage.h"
#include "access/profile/ProfileRules.h"
#include "shell/info/LegalPages.h"
#include "shell/page/PageFlight.h"

#include "../../data/tests/RepositoryFixture.h"
#include "AccessTestSupport.h"
#include "LoginTestSupport.h"
#include "ui/components/SmallViews.h"
#include "ui/feedback/Toast.h"

#include <QImage>

namespace tolvane::access {
namespace {

using tolvane::testing::await;
using tolvane::testing::runUntil;

// The toasts' texts by kind.
class ProfileToasts : public logintest::RecordingToasts {
 public:
  // Keeps the order in which the toasts were shown. An empty list means that none of this kind
  // appeared.
  QStringList of(const char* kind) const {
    QStringList texts;
    for (const auto& t : shown)
      if (t.kind == QLatin1String(kind)) texts << t.text;
    return texts;
  }
};

// The base for the other two builders: account user 1, therapist 5 and the local receptionist Lena
// Kurz with id 2. Without a PIN the page offers "PIN vergeben" instead of "PIN ändern"; an empty
// address takes the account deletion away.
ActiveAccess accountAccess(const QString& role, bool pin = true, const QString& email = QStringLiteral("chef@praxis.de")) {
  ActiveAccess a;
  a.profile = testing::profileRow(1, QStringLiteral("u1"), pin, email, role);
  a.type = ActiveAccessType::authenticatedUser;
  a.userId = 1;
  a.therapists = {testing::therapistRow(5)};
  UserProfile local = testing::profileRow(2, QString(), true, QString(), QStringLiteral("receptionist"));
  local.firstName = QStringLiteral("Lena");
  local.lastName = QStringLiteral("Kurz");
  a.localUsers = {local};
  return a;
}
// The profile stays that of the administrator's account; only the type and the id say that Lena
// Kurz is acting. Texts or buttons taken from the profile would therefore show up as wrong.
ActiveAccess localAccess() {
  ActiveAccess a = accountAccess(QStringLiteral("admin"));
  a.type = ActiveAccessType::localUser;
  a.userId = 2;
  return a;
}
// The default 5 is the therapist in the list. Any other id gives an access whose therapist cannot
// be found.
ActiveAccess therapistAccess(qint64 id = 5) {
  ActiveAccess a = accountAccess(QStringLiteral("admin"));
  a.type = ActiveAccessType::therapist;
  a.therapistId = id;
  return a;
}

TEST(ProfileRules, TheButtonsFollowTheAccessKind) {
  // The lists are compared with their order, so a button in the wrong place fails as well as a
  // missing one.
  const QStringList all{"PIN ändern", "Passwort ändern", "Daten neu laden", "Ausloggen", "Konto löschen"};
  struct Case {
    const char* name;
    ActiveAccess access;
    bool demo;
    QStringList expected;
  } cases[] = {
      {"account admin", accountAccess(QStringLiteral("admin")), false, all},
      {"account receptionist", accountAccess(QStringLiteral("receptionist")), false, all},
      {"account without PIN", accountAccess(QStringLiteral("admin"), false), false,
       {"PIN vergeben", "Passwort ändern", "Daten neu laden", "Ausloggen", "Konto löschen"}},
      {"local receptionist", localAccess(), false, {"PIN ändern", "Daten neu laden"}},
      {"therapist by PIN", therapistAccess(), false, {"PIN ändern"}},
      {"demo practice", accountAccess(QStringLiteral("admin")), true,
       {"Passwort ändern", "Daten neu laden", "Ausloggen", "Konto löschen"}},
      {"account without e-mail", accountAccess(QStringLiteral("admin"), true, QString()), false,
       {"PIN ändern", "Passwort ändern", "Daten neu laden", "Ausloggen"}},
  };
  // The session's address is passed empty, so the row without an e-mail has nothing to fall back
  // on and loses "Konto löschen".
  for (const auto& c : cases) EXPECT_EQ(profileButtonLabels(c.access, c.demo, QString()), c.expected) << c.name;
  // The session's address stands in for a profile without one.
  EXPECT_TRUE(mayDeleteAccount(accountAccess(QStringLiteral("admin"), true, QString()), QStringLiteral("s@praxis.de")));
}

TEST(ProfileRules, SignedInTextsAndPinLengths) {
  EXPECT_EQ(signedInText(accountAccess(QStringLiteral("admin")), {}), QStringLiteral("chef@praxis.de (Admin)"));
  EXPECT_EQ(signedInText(accountAccess(QStringLiteral("receptionist")), {}), QStringLiteral("chef@praxis.de (Empfang)"));
  EXPECT_EQ(signedInText(accountAccess(QStringLiteral("admin"), true, QString()), {}), QStringLiteral("Admin"));
  // The profile's own address is empty here, so the session's is shown. With both empty, as in the
  // line above, the role stands alone and without brackets.
  EXPECT_EQ(signedInText(accountAccess(QStringLiteral("admin"), true, QString()), QStringLiteral("s@praxis.de")),
            QStringLiteral("s@praxis.de (Admin)"));
  EXPECT_EQ(signedInText(localAccess(), {}), QStringLiteral("Lena Kurz (Empfang)"));
  EXPECT_EQ(signedInText(therapistAccess(), {}), QStringLiteral("Tina Berg (Therapeut)"));
  // No therapist has id 99, so the general word takes the place of the name and appears twice.
  EXPECT_EQ(signedInText(therapistAccess(99), {}), QStringLiteral("Therapeut (Therapeut)"));
  ActiveAccess missingLocal = localAccess();
  // The only local user has id 2, so 77 finds nobody.
  missingLocal.userId = 77;
  // A user that is not found has no role text: the shared role reading decides.
  EXPECT_EQ(signedInText(missingLocal, {}),
            QStringLiteral("Benutzer (") + roleLabel(userRoleFromText(std::nullopt)) + QStringLiteral(")"));

  // Six digits are for an administrator acting as such; a receptionist and a therapist get four.
  EXPECT_EQ(ownPinLength(accountAccess(QStringLiteral("admin"))), 6);
  EXPECT_EQ(ownPinLength(accountAccess(QStringLiteral("receptionist"))), 4);
  EXPECT_EQ(ownPinLength(therapistAccess()), 4);  // the account is an administrator
  EXPECT_EQ(ownPinTitle(therapistAccess()), QStringLiteral("Therapeuten-PIN vergeben"));
  EXPECT_EQ(ownPinTitle(accountAccess(QStringLiteral("admin"))), QStringLiteral("PIN vergeben"));
}

TEST(ProfileRules, TheDeletionsEmailCheckAndResultTexts) {
  // Spaces around the address and upper case are ignored on both sides: here in the typed address,
  // in the next line in the account's.
  EXPECT_TRUE(deletionEmailMatches(QStringLiteral("  Chef@Praxis.DE "), QStringLiteral("chef@praxis.de")));
  EXPECT_TRUE(deletionEmailMatches(QStringLiteral("chef@praxis.de"), QStringLiteral(" CHEF@praxis.de")));
  EXPECT_FALSE(deletionEmailMatches(QStringLiteral("chef@praxis.com"), QStringLiteral("chef@praxis.de")));
  // Two empty texts are equal but do not count as a match, so an empty entry cannot confirm the
  // deletion of an account without an address.
  EXPECT_FALSE(deletionEmailMatches(QString(), QString()));
  EXPECT_EQ(deletionResultText(false),
            QStringLiteral("Dein Zugang wurde gelöscht. Die Praxis bleibt für die übrigen Benutzer bestehen."));
  EXPECT_TRUE(deletionResultText(true).startsWith(
      QStringLiteral("Dein Zugang wurde gelöscht. Da kein weiterer Benutzer mit eigenem Zugang übrig ist")));
}

// Runs the page and its view model on an AccessSessionService, with the dialogs and the sign-out
// replaced by hooks that answer from members and write down what they were asked. deleteOwnAccount
// is left unset, so a deletion reaches the local backend unless a test puts its own hook in.
class ProfilePageTest : public tolvane::testing::RepositoryTest {
 protected:
  void SetUp() override {
    toasts = std::make_shared<ProfileToasts>();
    locator.registerSingleton<ui::ToastService>(toasts);
    AccessSessionService::Sources s;
    s.isDemoPractice = [this] { return demo; };
    // Answers true, so saving an account's PIN counts as successful, and keeps the id to show
    // whose PIN was written.
    s.updateUserPinFields = [this](qint64 id, Json fields) -> QCoro::Task<bool> {
      stored << qMakePair(id, fields);
      co_return true;
    };
    service = std::make_shared<AccessSessionService>(s);
    // Each request becomes one line of digits, title, subtitle and whether an accent colour came
    // along, such as "6|PIN vergeben|...|0". The hook receives the subtitle before the title; the
    // line has them the other way round.
    hooks.choosePin = [this](QWidget*, int digits, QString subtitle, QString title, std::optional<QColor> accent,
                             std::optional<QColor>) -> QCoro::Task<std::optional<QString>> {
      asked << QStringLiteral("%1|%2|%3|%4").arg(digits).arg(title, subtitle).arg(accent.has_value());
      co_return chosenPin;
    };
    // typedEmail is read when the model asks, so a test has to set it before it starts the
    // deletion.
    hooks.askDeletion = [this](QWidget*, QString) -> QCoro::Task<std::optional<QString>> { co_return typedEmail; };
    hooks.showDeletionResult = [this](QWidget*, QString text) -> QCoro::Task<void> {
      results << text;
      co_return;
    };
    hooks.logout = [this](SignOutScope scope) -> QCoro::Task<void> {
      logouts << scope;
      co_return;
    };
    // With no session address, the page's texts and the deletion's check rest on the profile's
    // address alone.
    hooks.sessionEmail = [] { return QString(); };
  }
  // Built on first use, so that a test can publish an access and replace a hook before the page is
  // given them. A hook changed after the first call may come too late.
  ProfilePage& page() {
    if (!page_) {
      page_ = std::make_unique<ProfilePage>(locator, service, hooks);
      page_->resize(900, 700);
      page_->show();  // a page draws its state from its first show on
      testing::drainEvents();
    }
    return *page_;
  }
  // Stream values arrive queued.
  void publish(const ActiveAccess& a) {
    service->publish(a);
    testing::drainEvents();
  }

  bool demo = false;
  std::shared_ptr<ProfileToasts> toasts;
  std::shared_ptr<AccessSessionService> service;
  ProfileViewModel::Hooks hooks;
  // Declared after the service and the hooks, so the page is destroyed before them.
  std::unique_ptr<ProfilePage> page_;
  QList<QPair<qint64, Json>> stored;
  QStringList asked, results;
  QList<SignOutScope> logouts;
  std::optional<QString> chosenPin;
  std::optional<QString> typedEmail;
};

// Labels with umlauts included: the page matched its labels as Latin-1 once
// and left those buttons out.
TEST_F(ProfilePageTest, ThePageShowsTheAccessAndFollowsItsChanges) {
  // Published before the page exists: the page has to pick up the current access when it is built,
  // not only later changes.
  publish(accountAccess(QStringLiteral("admin"), false));
  testing::drainEvents();
  EXPECT_EQ(page().signedInText(), QStringLiteral("chef@praxis.de (Admin)"));
  // The legal entries follow the buttons of the access and stay when the therapist's shorter list
  // replaces the account's.
  EXPECT_EQ(page().buttonLabels(), (QStringList{"PIN vergeben", "Passwort ändern", "Daten neu laden", "Ausloggen",
                                                "Konto löschen", "Privatsphäre", "Nutzungsbedingungen", "Lizenzen"}));
  EXPECT_TRUE(page().showsPinWarning());
  // The page is already showing, so this checks that it redraws itself. The warning goes because
  // the therapist has a PIN.
  publish(therapistAccess());
  testing::drainEvents();
  EXPECT_EQ(page().signedInText(), QStringLiteral("Tina Berg (Therapeut)"));
  EXPECT_EQ(page().buttonLabels(), (QStringList{"PIN ändern", "Privatsphäre", "Nutzungsbedingungen", "Lizenzen"}));
  EXPECT_FALSE(page().showsPinWarning());
}

// Top to bottom: who acts, the receptionist's own working time, the
// feedback, the guide's tips and the publisher, the legal links, the
// program's version last.
TEST_F(ProfilePageTest, TheSectionsStandInTheirOrderWithTheVersionLast) {
  struct Case {
    const char* what;
    ActiveAccess access;
    QStringList sections;
  };
  const QStringList common{"feedback", "hintSettings", "imprint", "links", "version"};
  const QList<Case> cases{
      {"therapist", therapistAccess(), QStringList{"signedIn"} + common},
      {"local receptionist", localAccess(), QStringList{"signedIn", "ownWorkingTime"} + common},
  };
  // Both accesses go through the same page, so the second round also shows that "ownWorkingTime"
  // is put in at its place after the first drawing.
  for (const Case& c : cases) {
    publish(c.access);
    EXPECT_EQ(page().sectionNames(), c.sections) << c.what;
  }
  auto* version = page().findChild<ui::VersionLabel*>();
  ASSERT_TRUE(version);
  EXPECT_EQ(version->text(), QStringLiteral("Version ") + ui::compiledAppVersion());
}

TEST_F(ProfilePageTest, ThePrivacyAndTermsPagesGrowOutOfTheirEntries) {
  publish(therapistAccess());
  QStringList entries;
  for (const auto* marker : page().findChildren<shell::FlightOriginMarker*>()) {
    ASSERT_TRUE(marker->content());
    // Ties each tag to the label of the entry that its marker wraps, so two swapped tags would
    // fail.
    entries << marker->flightTag() + QStringLiteral("=") + marker->content()->property("profileLabel").toString();
  }
  // The exact list also rules out a third marker: "Lizenzen" has none.
  EXPECT_EQ(entries, (QStringList{"privacy=Privatsphäre", "terms=Nutzungsbedingungen"}));
  EXPECT_EQ(shell::legalPageFlightTag(shell::LegalText::privacy), QStringLiteral("privacy"));
  EXPECT_EQ(shell::legalPageFlightTag(shell::LegalText::terms), QStringLiteral("terms"));
}

TEST_F(ProfilePageTest, AnAdministratorChoosesASixDigitPinAndATherapistAFourDigitOne) {
  publish(accountAccess(QStringLiteral("admin"), false));
  page();
  chosenPin = QStringLiteral("582946");
  await(page().model().chooseOwnPin());
  ASSERT_EQ(asked.size(), 1);
  // The 0 at the end says that an account's PIN is asked for without an accent colour.
  EXPECT_EQ(asked[0], QStringLiteral("6|PIN vergeben|Wähle einen 6-stelligen PIN — keine drei gleichen Ziffern, keine "
                                     "Folge, keine Jahreszahl.|0"));
  ASSERT_EQ(stored.size(), 1);
  // The id is that of the acting account, user 1.
  EXPECT_EQ(stored[0].first, 1);
  EXPECT_EQ(toasts->of("info"), QStringList{"PIN wurde gespeichert."});
  // The page must be free again once the choice is over, or a second one could not follow.
  EXPECT_FALSE(page().model().state().busy);

  // The account behind the access is still an administrator's, yet four digits are asked for,
  // because the therapist is the one acting.
  publish(therapistAccess());
  chosenPin = QStringLiteral("4821");
  await(page().model().chooseOwnPin());
  ASSERT_EQ(asked.size(), 2);
  EXPECT_TRUE(asked[1].startsWith(QStringLiteral("4|Therapeuten-PIN vergeben|Wähle einen 4-stelligen PIN")));
  EXPECT_TRUE(asked[1].endsWith(QStringLiteral("|1")));  // the therapist's colours
  // No therapist store is wired here: the refusal's toast.
  EXPECT_EQ(toasts->of("error"), QStringList{"PIN konnte nicht gespeichert werden."});
}

TEST_F(ProfilePageTest, AMistypedAddressDeletesNothing) {
  bool called = false;
  // Set before the first page() call. Its only task is to show whether the deletion was started.
  hooks.deleteOwnAccount = [&called]() -> QCoro::Task<DeleteOwnAccountResult> {
    called = true;
    co_return DeleteOwnAccountResult{};
  };
  typedEmail = QStringLiteral("jemand@anders.de");
  publish(accountAccess(QStringLiteral("admin")));
  await(page().model().deleteOwnAccount());
  EXPECT_FALSE(called);
  EXPECT_EQ(toasts->of("error"), QStringList{"Die eingegebene E-Mail-Adresse stimmt nicht mit deinem Konto überein."});
  EXPECT_TRUE(logouts.isEmpty());
}

TEST_F(ProfilePageTest, DeletingTheAccountOnTheBackendEndsItsSessionsAndSignsOutEverywhere) {
  const auto reception = fx.backend().createUser(office(), "empfang@praxis-a.test", "passwort-e-123", "receptionist");
  await(client.auth().signInWithPassword(reception.email, reception.password));
  // Kept from before the deletion, so that the same token can be tried afterwards: the 401 below
  // shows that the backend has ended the session and not merely that the client forgot it.
  const QString token = client.auth().currentSession()->accessToken;
  publish(accountAccess(QStringLiteral("receptionist"), true, reception.email));
  // Passes in spite of its spaces and capitals, by the same comparison that the rules test checks.
  typedEmail = QStringLiteral("  Empfang@Praxis-A.test ");
  await(page().model().deleteOwnAccount());
  EXPECT_EQ(results, QStringList{deletionResultText(false)});
  EXPECT_EQ(logouts, QList<SignOutScope>{SignOutScope::Global});
  EXPECT_EQ(fx.request("GET", "/rest/v1/office?select=id", {}, token).status, 401);
  // The password no longer opens a new session either, so the login itself is gone.
  EXPECT_THROW(fx.signIn(reception), backend::BackendError);

  // The last own login of the practice: its deletion is requested.
  await(client.auth().signInWithPassword(fx.admin().email, fx.admin().password));
  publish(accountAccess(QStringLiteral("admin"), true, fx.admin().email));
  // The receptionist's login is already deleted, which makes the administrator's the last one and
  // changes the result text to the one for true.
  typedEmail = fx.admin().email.toUpper();
  await(page().model().deleteOwnAccount());
  // results still holds the first deletion's text, so only the last entry belongs to this one.
  EXPECT_EQ(results.last(), deletionResultText(true));
}

TEST_F(ProfilePageTest, ARefusedDeletionShowsItsToastAndStaysSignedIn) {
  // The only administrator while another account remains.
  fx.backend().createUser(office(), "empfang@praxis-a.test", "passwort-e-123", "receptionist");
  signIn();
  publish(accountAccess(QStringLiteral("admin"), true, fx.admin().email));
  // The address is the right one, so the refusal comes from the deletion itself and not from the
  // e-mail check.
  typedEmail = fx.admin().email;
  await(page().model().deleteOwnAccount());
  EXPECT_EQ(toasts->of("error"), QStringList{"Konto konnte nicht gelöscht werden. Bitte versuche es später erneut."});
  EXPECT_TRUE(results.isEmpty());
  EXPECT_TRUE(logouts.isEmpty());
  // The counterpart to the 401 after a successful deletion: the session still works on the
  // backend.
  EXPECT_EQ(fx.request("GET", "/rest/v1/office?select=id", {}, client.auth().currentSession()->accessToken).status, 200);
}

TEST(ProfileDebugCard, OnlyADeveloperBuildShowsItAndThenToAnAdministratorWithAnAction) {
  // The card needs three things at once. The first row has them all; the next three lack one each:
  // the developer build, an action, the administrator's role.
  const struct {
    UserRole role;
    bool anyAction;
    bool developerBuild;
    bool shown;
  } cases[] = {
      {UserRole::admin, true, true, true},         {UserRole::admin, true, false, false},
      {UserRole::admin, false, true, false},       {UserRole::therapist, true, true, false},
      {UserRole::receptionist, true, true, false}, {UserRole::receptionist, true, false, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(profileShowsDebugCard(c.role, c.anyAction, c.developerBuild), c.shown)
        << int(c.role) << c.anyAction << c.developerBuild;
}

TEST_F(ProfilePageTest, AnActionOfTheDebugCardShowsForAnAdministratorOnly) {
  // The skip leaves the test before anything is registered, so there is nothing to take back in
  // that case.
  if (!kDeveloperBuild) GTEST_SKIP() << "an optimised build shows no card \"Debug\"";
  int ran = 0;
  // Counts a run only if the action is handed a page, so the 1 expected below proves both the call
  // and its argument.
  registerProfileDebugAction({QStringLiteral("Probeaktion"), [&ran](QWidget* page) { ran += page != nullptr; }});
  // The action is registered before the page is built. The therapist is shown first, so the
  // button's later appearance comes from the change of access.
  publish(therapistAccess());
  EXPECT_FALSE(page().buttonLabels().contains("Probeaktion"));
  publish(accountAccess(QStringLiteral("admin"), false));
  ASSERT_TRUE(page().buttonLabels().contains("Probeaktion"));
  // A developer's card: below everything a user reads, above the version.
  EXPECT_EQ(page().sectionNames().mid(page().sectionNames().size() - 3), (QStringList{"links", "debug", "version"}));
  if (const QString dir = qEnvironmentVariable("TOLVANE_SHOT_DIR"); !dir.isEmpty())
    page().grab().save(dir + "/profile_debug_card.png");
  EXPECT_TRUE(page().press("Probeaktion"));
  EXPECT_EQ(ran, 1);
  // The action refers to the local counter ran and must not be run after this test, so the label
  // is registered again with an empty function.
  registerProfileDebugAction({QStringLiteral("Probeaktion"), {}});
}

}  // namespace
}  // namespace tolvane::access
