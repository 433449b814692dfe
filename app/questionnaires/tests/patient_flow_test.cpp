// A patient's run on the practice device, on the application's navigator
// with a real session of the local backend: every way out of a
// patient-side page ends locked, only the questionnaire PIN leaves that
// lock (to the staff's lock screen), and nothing of the run stays alive.

#include "questionnaires/flow/FlowSteps.h"
#include "questionnaires/flow/PatientFormOverviewPage.h"

#include "access/AccessSessionService.h"
#include "access/ActiveAccess.h"
#include "core/PinHash.h"
#include "core/ServiceLocator.h"
#include "shell/PreferenceStore.h"
#include "ui/buttons/Buttons.h"
#include "ui/components/Components.h"
#include "ui/feedback/ChoiceDialogs.h"
#include "shell/routing/RoutePages.h"
#include "data/client/BackendClient.h"
#include "shell/routing/Navigator.h"
#include "shell/routing/RouteTable.h"
#include "ui/Launch.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/Popovers.h"
#include "ui/feedback/Toast.h"
#include "ui/feedback/ToastHoldBack.h"
#include "questionnaires/flow/PatientSideGuard.h"
#include "ui/routes/Routes.h"
#include "ui/theme/Motion.h"

#include "core/tests/EventDrain.h"
#include "core/tests/TaskWait.h"
#include "server/LocalBackendFixture.h"
#include "ui/tests/support/Screenshots.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tolvane::questionnaires {
namespace {

// The constructor hashes this text into the published access, so it is the one PIN these tests can
// leave the questionnaire lock with. It differs from the staff member's own unlock PIN "123456",
// which lets a test tell the two checks apart.
constexpr const char* kQuestionnairePin = "4719";

// A step page the test ends by hand.
class TestStep : public QWidget {
 public:
  // The request's host becomes the Qt parent, so the step dies with its host and the test never
  // deletes it. Host and args are kept because the completed run reads the page numbering from
  // them.
  explicit TestStep(const FlowStepRequest& r) : QWidget(r.host), host(r.host), args(r.args) {}
  FlowStepHost* host;
  FlowStepArgs args;
};

// Members are built in the order they are declared, and that order matters: the client needs the
// backend's address and key, the route table asks the client for its auth, and the session
// reference binds to the shared pointer above it. Routes, step factories and services go into
// process-wide registries, which is why the destructor has to empty them again.
class PatientFlowTest : public ::testing::Test {
 protected:
  PatientFlowTest()
      : client(BackendSettings{QUrl(fx.baseUrl()), fx.anonKey(), std::chrono::milliseconds(30000)}),
        table([this]() -> const AuthClient* { return &client.auth(); }) {
    // The helpers below drain posted events and wait for no timer, so a page or dialog must not
    // depend on a running animation to arrive or leave.
    ui::setReduceMotionOverride(true);
    testing::await(client.auth().signInWithPassword(fx.admin().email, fx.admin().password));
    registerQuestionnaireFlowRoutes(ServiceLocator::instance());
    // The locator gets the same shared objects the fixture holds. What a page does to the lock or
    // the salutation is therefore visible to the test directly, without asking the page.
    ServiceLocator::instance().registerSingleton<access::AccessSessionService>(sessionPtr);
    ServiceLocator::instance().registerSingleton<SalutationService>(salutation);
    access::ActiveAccess a;
    a.type = access::ActiveAccessType::authenticatedUser;
    UserProfile p;
    p.id = 1;
    p.officeId = fx.officeId();
    p.role = QStringLiteral("admin");
    p.unlockPinSalt = QStringLiteral("c2FsdHNhbHRzYWx0c2FsdA==");
    // The hash is computed from the salt just stored in the profile, so the salt has to be set
    // first; dereferencing the empty optional would be undefined. The questionnaire PIN gets a
    // salt and hash of its own further down.
    p.unlockPinHash = hashUnlockPin(QStringLiteral("123456"), *p.unlockPinSalt);
    a.profile = p;
    a.userId = 1;
    const QString salt = QStringLiteral("cXVlc3Rpb25uYWlyZXNhbHQ=");
    a.questionnairePinSalt = salt;
    a.questionnairePinHash = hashUnlockPin(QString::fromLatin1(kQuestionnairePin), salt);
    session.publish(a);
    // Under this policy a patient without a stored salutation is asked for one when the run
    // starts, and outside a run the service answers informal. The tests read that informal value
    // as the sign that the run's salutation has been taken back.
    salutation->applyPolicy(QStringLiteral("ask"));

    navigator = std::make_unique<shell::Navigator>(table, [] { return std::vector<std::shared_ptr<shell::NavigatorObserver>>{}; });
    navigator->resize(900, 700);
    // The login page is the bottom of the stack and stands for the staff's side. It is the one
    // page left when a run has ended, hence the depth of 1 the tests expect, and it is also
    // widget(0) in the toast test.
    navigator->replaceAll(shell::LoginRoute());
    navigator->show();
    patient = std::make_shared<PatientWithDetails>();
    patient->patient.id = 42;
    patient->patient.firstName = QStringLiteral("Lena");
    patient->patient.lastName = QStringLiteral("Berg");
    // The blanks and the capital letter are deliberate input: the run must still read this as
    // formal, as the check on the salutation after the start shows.
    patient->patient.salutation = QStringLiteral(" Formal ");
  }
  // The order matters here. The navigator goes first and its deferred deletions are run while the
  // services are still registered, so a page that locks or restores something on its way out still
  // finds them. Only then are the registries emptied.
  ~PatientFlowTest() override {
    navigator.reset();
    testing::drainPostedEvents(testing::Deletions::run);
    // An empty factory takes the place of whatever a test registered, such as the TestStep of the
    // completed run. Without this, the next test in the process would get that step instead of the
    // not-built page.
    for (FlowStepKind k : {FlowStepKind::documents, FlowStepKind::personalData, FlowStepKind::anamnesis}) {
      registerFlowStep(k, {});
      shell::registerRoutePage(flowStepRouteName(k), {});
    }
    shell::registerRoutePage(QString::fromLatin1(shell::PatientFormOverviewRoute::kName), {});
    shell::registerRoutePage(QString::fromLatin1(shell::PatientQuestionnaireCompleteRoute::kName), {});
    ServiceLocator::instance().reset();
    ui::setReduceMotionOverride(std::nullopt);
  }

  // As the patient page and the appointment open it: through its route.
  PatientFormOverviewPage* openOverview(bool needsAnamnese = false) {
    // Without the anamnesis the run has two steps, documents and personal data, which together
    // with the overview itself make the three pages counted in the titles.
    shell::PatientFormOverviewRouteArgs args;
    args.patientWithDetails = patient;
    args.needsAnamnese = needsAnamnese;
    ui::launch(navigator->push(shell::PatientFormOverviewRoute(std::move(args))), navigator.get());
    settle();
    // The cast gives null if another page ended up on top, so a failed opening shows as a null
    // pointer in the caller.
    return qobject_cast<PatientFormOverviewPage*>(navigator->topPage());
  }
  // Opens the overview and starts the run up to its first step.
  FlowStepHost* startRun(PatientFormOverviewPage*& overview) {
    // The overview is handed back through the parameter because after the start it is no longer
    // the top page. If a dialog holds up the start, the overview is still on top, the cast below
    // fails and the result is null.
    overview = openOverview();
    ui::launch(overview->start(), overview);
    settle();
    return qobject_cast<FlowStepHost*>(navigator->topPage());
  }
  // What was posted first (a dialog's answer reaching its waiter), then
  // what was handed to deleteLater.
  void settle() {
    testing::drainPostedEvents();
    testing::drainPostedEvents(testing::Deletions::run);
  }
  // maybePop is a request the top page can decline or answer with a question. The tests use pop()
  // where a page is to be removed without being asked.
  void pressEscape() {
    // As the window's key handling passes it on: back asks the top page.
    navigator->maybePop(QVariant());
    settle();
  }
  // A QCloseEvent starts out accepted, so false means a handler refused it. Sending the event by
  // hand, instead of calling close(), reads that answer without hiding the window when it is
  // accepted.
  bool closeWindow() {
    QCloseEvent close;
    QApplication::sendEvent(navigator->window(), &close);
    settle();
    return close.isAccepted();
  }
  // The last overlay is the topmost one. The result is null both when nothing is open and when the
  // topmost overlay is not an AppDialog, so a test can also use it to state that no question is
  // being asked.
  static ui::AppDialog* openDialog() {
    const QList<QWidget*> overlays = ui::modalOverlays();
    return overlays.isEmpty() ? nullptr : qobject_cast<ui::AppDialog*>(overlays.last());
  }
  // The assertion returns from this helper only, and the calling test carries on. The settle() at
  // the end lets the coroutine that waits for the answer go on before the caller looks at the
  // result.
  void answer(bool confirm) {
    ui::AppDialog* d = openDialog();
    ASSERT_TRUE(d);
    if (confirm) {
      d->confirm();
    } else {
      d->cancel();
    }
    settle();
  }
  // Both flags are needed. The ordinary lock sets only the first, and the correct questionnaire
  // PIN clears only the second, so either flag alone would not tell the patient's lock from the
  // staff's.
  bool questionnaireLocked() const { return session.current().locked && session.current().questionnaireLocked; }

  backend::LocalBackendFixture fx;
  BackendClient client;
  shell::RouteTable table;
  std::shared_ptr<access::AccessSessionService> sessionPtr =
      std::make_shared<access::AccessSessionService>(access::AccessSessionService::Sources{});
  access::AccessSessionService& session = *sessionPtr;
  std::shared_ptr<SalutationService> salutation = std::make_shared<SalutationService>();
  std::unique_ptr<shell::Navigator> navigator;
  std::shared_ptr<PatientWithDetails> patient;
};

TEST_F(PatientFlowTest, TheOverviewHasNoWayOutButItsOwnAbort) {
  // A QPointer turns null when its page is deleted. That is how these tests see that nothing of
  // the run is left, without touching a dangling pointer.
  QPointer<PatientFormOverviewPage> overview = openOverview();
  ASSERT_EQ(navigator->topPage(), overview.data());
  // Nothing signed yet: the privacy text comes first.
  EXPECT_EQ(overview->title(), QStringLiteral("1/3  Lena Berg"));
  // The title reads 1/3 because the overview counts as page one and the two steps listed here
  // follow it.
  EXPECT_EQ(overview->stepTitles(), (QStringList{QStringLiteral("Dokumente unterschreiben"), QStringLiteral("Persönliche Daten")}));
  // The flag is set by opening the overview, before the run is started, since the device is in the
  // patient's hands from then on.
  EXPECT_EQ(session.current().questionnaireActive, true);
  tolvane::testing::keepScreenshot(navigator.get(), "questionnaire_overview");

  pressEscape();
  EXPECT_FALSE(closeWindow());
  EXPECT_EQ(navigator->topPage(), overview.data()) << "back, Escape and the window's close leave it in place";
  EXPECT_FALSE(openDialog());
  EXPECT_FALSE(session.current().locked);

  // abort() waits for the answer to its question, so it is launched and not awaited. The first
  // round cancels and must change nothing; the second confirms and must lock and remove the page.
  ui::launch(overview->abort(), overview.data());
  settle();
  answer(false);  // "Weitermachen"
  EXPECT_EQ(navigator->topPage(), overview.data());
  ui::launch(overview->abort(), overview.data());
  settle();
  answer(true);
  EXPECT_TRUE(questionnaireLocked());
  EXPECT_FALSE(overview) << "the run's pages are gone before anyone unlocks";
  EXPECT_FALSE(session.current().questionnaireActive);
}

// No step factory is registered here, so the host shows its not-built page. Two exits pass through
// the abort question and three do not, yet all five must leave the same state behind: locked, both
// pages deleted, the login page alone on the stack and the salutation restored.
TEST_F(PatientFlowTest, EveryWayOutOfAStepEndsLocked) {
  enum class Exit { escapeThenConfirm, windowCloseThenConfirm, notBuiltBack, forcedPop, overviewPopped };
  const struct {
    const char* name;
    Exit exit;
  } cases[] = {
      {"Escape asks, then the abort", Exit::escapeThenConfirm},
      {"the window's close asks, then the abort", Exit::windowCloseThenConfirm},
      {"the not-built page's back", Exit::notBuiltBack},
      {"a pop of the step from outside", Exit::forcedPop},
      {"a pop of the whole run from outside", Exit::overviewPopped},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The case before ended in the questionnaire lock. Both flags are cleared so that the lock
    // checked at the end can only come from the present case.
    session.publish(session.current().copyWith({.locked = false, .questionnaireLocked = false}));
    PatientFormOverviewPage* raw = nullptr;
    QPointer<FlowStepHost> step = startRun(raw);
    QPointer<PatientFormOverviewPage> overview(raw);
    ASSERT_TRUE(step);
    EXPECT_TRUE(step->showsNotBuilt());
    // The offset of 1 stands for the overview in front, and pagesAfter of 1 for the personal data
    // still to come. With the step itself that gives 1 + 1 + 1 = 3 pages.
    EXPECT_EQ(step->args().pageOffset, 1);
    EXPECT_EQ(step->kind(), FlowStepKind::documents);
    EXPECT_EQ(step->args().pagesAfter, 1);
    EXPECT_EQ(step->args().patientId, 42);
    EXPECT_EQ(salutation->salutation(), Salutation::formal) << "the patient's own choice counts for the run";
    switch (c.exit) {
      case Exit::escapeThenConfirm:
        pressEscape();
        ASSERT_EQ(navigator->topPage(), step.data());
        ASSERT_TRUE(openDialog());
        EXPECT_EQ(openDialog()->params().title, QStringLiteral("Fragebogen abbrechen"));
        tolvane::testing::keepScreenshot(navigator.get(), "questionnaire_step_abort");
        answer(true);
        break;
      case Exit::windowCloseThenConfirm:
        // The close is refused at once and the question appears in its place, so the window stays
        // whatever the patient then answers.
        EXPECT_FALSE(closeWindow());
        ASSERT_TRUE(openDialog());
        answer(true);
        break;
      case Exit::notBuiltBack:
        // The content asks for its own route to be closed, as the back button of the not-built
        // page does. No question comes up on this way, so there is nothing to answer before the
        // lock is checked.
        ASSERT_TRUE(ui::closeCurrentRoute(step->content()));
        settle();
        break;
      case Exit::forcedPop:
        navigator->pop();
        settle();
        break;
      case Exit::overviewPopped:
        // The two pops follow each other without events being drained in between: the step goes,
        // and then the overview, before the waiting run has had a chance to react. The lock must
        // still come, and no finish page may be pushed afterwards.
        navigator->pop();
        navigator->pop();
        settle();
        break;
    }
    EXPECT_TRUE(questionnaireLocked());
    EXPECT_FALSE(step);
    EXPECT_FALSE(overview);
    EXPECT_EQ(navigator->depth(), 1) << "no finish page after an abort";
    EXPECT_EQ(salutation->salutation(), Salutation::informal) << "the practice's policy is back";
  }
}

TEST_F(PatientFlowTest, DuringARunOnlyThePatientsPagesShowToastsAndPopovers) {
  // This installs a process-wide hook that decides which toasts are held back. The last line of
  // the test clears it, or it would go on working in later tests.
  holdBackStaffToastsDuringRuns(ServiceLocator::instance());
  ui::AppToastService toasts;
  QWidget* staffPage = navigator->widget(0);
  // The overlay may not exist before a first toast is shown, so a missing one counts as zero
  // cards.
  const auto shown = [this] {
    ui::ToastOverlay* overlay = ui::ToastOverlay::existing(navigator.get());
    return overlay ? int(overlay->cards().size()) : 0;
  };
  auto* staffPopover = new QWidget(navigator.get());
  // Only a popover in the registry can be closed from elsewhere, and that is how opening the
  // overview reaches this one.
  ui::joinPopoverRegistryWhileShown(staffPopover);
  staffPopover->show();
  QPointer<PatientFormOverviewPage> overview = openOverview();
  EXPECT_FALSE(staffPopover->isVisible()) << "the staff's open popover goes when the patient gets the device";
  toasts.showInfo(staffPage, QStringLiteral("Termin von Max Muster verschoben."));
  EXPECT_EQ(shown(), 0) << "another patient's name stays off the patient's screen";
  toasts.showInfo(overview.data(), QStringLiteral("Gespeichert."));
  EXPECT_EQ(shown(), 1);
  ui::launch(overview->abort(), overview.data());
  settle();
  answer(true);
  // The abort left the questionnaire lock on, and this PIN ends it. The next staff toast brings
  // the count to 2, because the patient's "Gespeichert." card is still in the overlay.
  session.unlockWithQuestionnairePin(QString::fromLatin1(kQuestionnairePin));
  toasts.showInfo(staffPage, QStringLiteral("Termin von Max Muster verschoben."));
  EXPECT_EQ(shown(), 2) << "after the run the staff's toasts come back";
  ui::setToastHoldBack({});
}

TEST_F(PatientFlowTest, TheFirstStartOffersThePinOnceAndAPracticeThatAsksGetsItsSalutation) {
  // The preferences live in a directory of this test's own, which is removed with it. The first
  // round therefore starts with no record of an earlier offer.
  QTemporaryDir dir;
  auto preferences = std::make_shared<shell::PreferenceStore>(dir.filePath(QStringLiteral("prefs.json")));
  ServiceLocator::instance().registerSingleton<shell::PreferenceStore>(preferences);
  // copyWith leaves fields that are not named as they are, so emptying an optional one takes the
  // explicit setNull.
  session.publish(session.current().copyWith({.questionnairePinHash = access::setNull<QString>, .questionnairePinSalt = access::setNull<QString>}));
  patient->patient.salutation.reset();
  // The first round meets the PIN offer and then the salutation, the second only the salutation.
  // What separates them is the stored preference checked after the loop, as the service and the
  // preferences are shared by both rounds.
  for (const int round : {1, 2}) {
    SCOPED_TRACE(round);
    // Only the ordinary lock needs lifting between the rounds: with no questionnaire PIN, an
    // aborted run does not end in the questionnaire lock.
    session.publish(session.current().copyWith({.locked = false}));
    QPointer<PatientFormOverviewPage> overview = openOverview();
    ui::launch(overview->start(), overview.data());
    settle();
    if (round == 1) {
      ASSERT_TRUE(openDialog());
      EXPECT_EQ(openDialog()->params().title, QStringLiteral("Fragebogen-PIN einrichten?"));
      answer(false);  // "Später"
    }
    ASSERT_TRUE(openDialog()) << "the salutation is asked, not the PIN again";
    ASSERT_EQ(openDialog()->params().title, QStringLiteral("Anrede"));
    // Only a tile answers: no confirm button, and a click beside the card
    // leaves the question open.
    EXPECT_FALSE(openDialog()->buttonFor(ui::DialogButtonRole::confirm));
    EXPECT_TRUE(openDialog()->buttonFor(ui::DialogButtonRole::cancel));
    {
      QPointer<ui::AppDialog> asked = openDialog();
      // The point lies in the overlay's corner. The assertion after it makes sure the card does
      // not cover that spot, since otherwise the click would not count as one beside the card.
      const QPoint beside(1, 1);
      ASSERT_FALSE(asked->card()->geometry().contains(beside));
      QMouseEvent press(QEvent::MouseButtonPress, QPointF(beside), asked->mapToGlobal(QPointF(beside)),
                        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
      QCoreApplication::sendEvent(asked.data(), &press);
      settle();
      ASSERT_TRUE(asked && !asked->isClosed()) << "a click beside the salutation question does not end it";
    }
    // The two tiles of the shared choice, none chosen yet.
    auto* choice = openDialog()->findChild<ui::SalutationChoice*>();
    ASSERT_TRUE(choice);
    auto* informal = qobject_cast<ui::OptionCell*>(choice->option(Salutation::informal));
    auto* formal = qobject_cast<ui::OptionCell*>(choice->option(Salutation::formal));
    ASSERT_TRUE(informal && formal);
    EXPECT_FALSE(informal->selected());
    EXPECT_FALSE(formal->selected());
    // The release alone is what chooses the tile; no press is sent before it. Choosing answers the
    // question, so the first step is on top right after settle().
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(formal->rect().center()),
                        formal->mapToGlobal(QPointF(formal->rect().center())), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(formal, &release);
    settle();
    ASSERT_TRUE(qobject_cast<FlowStepHost*>(navigator->topPage()));
    EXPECT_EQ(salutation->salutation(), Salutation::formal);
    EXPECT_EQ(abortQuestionText(salutation.get()).left(8), QStringLiteral("Möchten ")) << "the run's texts are formal";
    pressEscape();
    answer(true);
    EXPECT_EQ(salutation->salutation(), Salutation::informal) << "the practice's default again";
  }
  EXPECT_EQ(preferences->text(QStringLiteral("questionnaire_pin_asked")), QStringLiteral("true"));
}

// Leaving the device takes two locks in turn. Wrong PINs change nothing, including the staff
// member's own, and the right one clears questionnaireLocked but leaves locked set, so the patient
// never reaches the staff's screens.
TEST_F(PatientFlowTest, OnlyTheQuestionnairePinLeavesTheLockAndLeadsToTheStaffLock) {
  PatientFormOverviewPage* overview = nullptr;
  startRun(overview);
  pressEscape();
  answer(true);
  ASSERT_TRUE(questionnaireLocked());
  // The staff member's own PIN is not the questionnaire PIN.
  EXPECT_EQ(session.unlockWithQuestionnairePin(QStringLiteral("123456")), access::PinVerificationResult::invalidPin);
  EXPECT_EQ(session.unlockWithQuestionnairePin(QStringLiteral("1111")), access::PinVerificationResult::invalidPin);
  EXPECT_TRUE(questionnaireLocked());
  EXPECT_EQ(session.unlockWithQuestionnairePin(QString::fromLatin1(kQuestionnairePin)),
            access::PinVerificationResult::success);
  EXPECT_TRUE(session.current().locked) << "the staff's lock screen follows, not the application";
  EXPECT_FALSE(session.current().questionnaireLocked);
}

TEST_F(PatientFlowTest, ACompletedRunShowsTheFinishPageWhichLocksHoweverItGoes) {
  // With a factory registered, the host shows this widget in place of the not-built page, and the
  // test can end the step as finished.
  registerFlowStep(FlowStepKind::documents, [](const FlowStepRequest& r) -> QWidget* { return new TestStep(r); });
  for (const bool byButton : {true, false}) {
    SCOPED_TRACE(byButton ? "Gerät entsperren" : "a pop from outside");
    session.publish(session.current().copyWith({.locked = false, .questionnaireLocked = false}));
    PatientFormOverviewPage* raw = nullptr;
    QPointer<FlowStepHost> step = startRun(raw);
    QPointer<PatientFormOverviewPage> overview(raw);
    ASSERT_TRUE(step);
    // TestStep has no Q_OBJECT macro, so qobject_cast cannot be used for it.
    auto* content = dynamic_cast<TestStep*>(step->content());
    ASSERT_TRUE(content);
    EXPECT_EQ(content->args.title(QStringLiteral("Lena Berg")), QStringLiteral("2/3  Lena Berg"));
    // A true result from this step is enough to bring up the finish page. The device is not locked
    // yet at that point; the lock follows when the finish page goes.
    step->finish(true);
    settle();
    EXPECT_FALSE(session.current().locked);
    QPointer<PatientQuestionnaireCompletePage> finish(qobject_cast<PatientQuestionnaireCompletePage*>(navigator->topPage()));
    ASSERT_TRUE(finish);
    EXPECT_FALSE(overview);
    EXPECT_FALSE(finish->aborted());
    EXPECT_EQ(finish->titleText(), QStringLiteral("Fragebogen abgeschlossen"));
    tolvane::testing::keepScreenshot(navigator.get(), "questionnaire_finish");
    EXPECT_TRUE(session.current().questionnaireActive) << "the finish page is in the patient's hands too";
    // Back and the window's close are both declined here, and the page stays on top. Its own
    // button and a pop from outside remain, and each of them locks.
    pressEscape();
    EXPECT_FALSE(closeWindow());
    EXPECT_EQ(navigator->topPage(), finish.data());
    if (byButton) {
      finish->unlockDevice();
    } else {
      navigator->pop();
    }
    settle();
    EXPECT_TRUE(questionnaireLocked());
    EXPECT_FALSE(finish);
    EXPECT_EQ(navigator->depth(), 1);
  }
}

TEST_F(PatientFlowTest, WithoutAQuestionnairePinTheOrdinaryLockFollowsAndWithoutProfileTheFinishPage) {
  // The profile still has its unlock PIN, so the abort can fall back to the ordinary lock. The
  // second half takes the profile away as well, which leaves nothing to lock with.
  session.publish(session.current().copyWith({.questionnairePinHash = access::setNull<QString>, .questionnairePinSalt = access::setNull<QString>}));
  PatientFormOverviewPage* overview = nullptr;
  startRun(overview);
  pressEscape();
  answer(true);
  EXPECT_TRUE(session.current().locked);
  EXPECT_FALSE(session.current().questionnaireLocked);

  // Nobody signed in on the device: the lock declines, the finish page says so.
  session.publish(session.current().copyWith({.locked = false, .profile = access::setNull<UserProfile>}));
  QPointer<PatientFormOverviewPage> second = openOverview();
  // The abort comes straight from the overview, with no step opened. As the lock is declined, the
  // finish page with the aborted title stays on top and covers the staff's page.
  ui::launch(second->abort(), second.data());
  settle();
  answer(true);
  EXPECT_FALSE(session.current().locked);
  auto* finish = qobject_cast<PatientQuestionnaireCompletePage*>(navigator->topPage());
  ASSERT_TRUE(finish);
  EXPECT_EQ(finish->titleText(), QStringLiteral("Fragebogen abgebrochen"));
}

TEST_F(PatientFlowTest, WithoutAnyPinToLockBehindTheRunDoesNotStart) {
  // No questionnaire PIN, and the signed-in person has no unlock PIN: the
  // lock would decline and hand the patient the staff's screens.
  UserProfile noPin = *session.current().profile;
  noPin.unlockPinHash.reset();
  noPin.unlockPinSalt.reset();
  session.publish(session.current().copyWith({.profile = noPin,
                                              .questionnairePinHash = access::setNull<QString>,
                                              .questionnairePinSalt = access::setNull<QString>}));
  // This states the precondition: with neither PIN set, the session itself reports that one has to
  // be set up. The start then ends at the notice, and confirming it only closes it.
  ASSERT_TRUE(session.current().needsPinSetup());
  QPointer<PatientFormOverviewPage> overview = openOverview();
  ui::launch(overview->start(), overview.data());
  settle();
  ASSERT_TRUE(openDialog());
  EXPECT_EQ(openDialog()->params().title, QStringLiteral("Noch kein PIN vergeben"));
  EXPECT_EQ(openDialog()->params().message, QStringLiteral("Ohne PIN lässt sich kein Fragebogen starten."));
  answer(true);
  EXPECT_EQ(navigator->topPage(), overview.data()) << "no step page opened";
  EXPECT_FALSE(session.current().locked);
}

}  // namespace
}  // namespace tolvane::questionnaires
