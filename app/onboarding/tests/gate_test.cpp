// The onboarding gate: its rules as tables over its fields, and the model
// that keeps the fields current from its sources and marks a practice that
// already works with therapists as set up.
#include "onboarding/OnboardingGate.h"

#include "../../data/tests/RepositoryFixture.h"
#include "data/client/AuthClient.h"
#include "data/client/SessionStore.h"
#include "model/Office.h"
#include "shell/ProcessState.h"
#include "shell/routing/Navigator.h"
#include "shell/routing/RouteTable.h"
#include "ui/theme/Motion.h"
#include "../../shell/tests/SignedInSession.h"

#include <gtest/gtest.h>

namespace tolvane::onboarding {
namespace {

using tolvane::testing::drainEvents;

// A signed-in new practice after its first load: needs the set-up.
GateFields newPractice() {
  // The fields not named here keep their defaults. The rule tests start from this value and change
  // single fields, so each result can be put down to that change.
  GateFields f;
  f.signedIn = true;
  f.practiceLoaded = true;
  f.therapistsLoaded = true;
  f.initialLoadFinished = true;
  return f;
}

TEST(OnboardingGateRules, TheSetupWaitsForThePracticeTheTherapistsAndTheFirstLoad) {
  // change edits a copy of newPractice(), so a case names only what sets it apart.
  struct Case {
    const char* name;
    std::function<void(GateFields&)> change;
    bool needsSetup;
  };
  const Case cases[] = {
      {"new practice", [](GateFields&) {}, true},
      {"signed out", [](GateFields& f) { f.signedIn = false; }, false},
      {"no practice row", [](GateFields& f) { f.practiceLoaded = false; }, false},
      {"completed", [](GateFields& f) { f.practiceCompleted = true; }, false},
      {"therapists not yet loaded", [](GateFields& f) { f.therapistsLoaded = false; }, false},
      {"has therapists", [](GateFields& f) { f.hasTherapists = true; }, false},
      {"first load running", [](GateFields& f) { f.initialLoadFinished = false; }, false},
      {"first load running, new practice reported",
       [](GateFields& f) {
         // A practice reported as new need not wait for the first load: with initialLoadFinished
         // false the answer is false, and newPractice turns it to true.
         f.initialLoadFinished = false;
         f.newPractice = true;
       },
       true},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, so no change carries over into the next one.
    GateFields f = newPractice();
    c.change(f);
    EXPECT_EQ(needsOnboardingSetup(f), c.needsSetup) << c.name;
  }
}

TEST(OnboardingGateRules, PageInputsAndKeyPerSituation) {
  // inputs and key only count for cases with an overlay; the others leave them empty.
  struct Case {
    const char* name;
    GateFields fields;
    bool overlay;
    PageInputs inputs;
    const char* key;
  };
  // Having therapists removes the need for the set-up, so only the privacy text is left to show.
  GateFields setPracticePrivacyOnly = newPractice();
  setPracticePrivacyOnly.hasTherapists = true;
  setPracticePrivacyOnly.privacyNeeded = true;
  GateFields setPracticeAccepted = setPracticePrivacyOnly;
  setPracticeAccepted.privacyNeeded = false;
  // The second argument tells the two restarts apart. After the demo the welcome and the privacy
  // text are skipped and the start mode is preset to own; after a reset both come back and nothing
  // is preset.
  GateFields afterDemo = afterRestart(newPractice(), true);
  GateFields afterReset = afterRestart(newPractice(), false);
  GateFields dismissed = newPractice();
  dismissed.dismissed = true;
  GateFields newPracticeNotAccepted = newPractice();
  newPracticeNotAccepted.privacyNeeded = true;
  // The key spells out the inputs in order: welcome, privacy, set-up steps, and whether a start
  // mode is preset. The inputs {false, false, true, own} give onboarding-false-false-true-true, so
  // the key holds that a mode is preset and not which one.
  const Case cases[] = {
      // The device accepted the current text already: its set-up does not ask again.
      {"new practice", newPractice(), true, {true, false, true, std::nullopt}, "onboarding-true-false-true-false"},
      {"new practice, not accepted here", newPracticeNotAccepted, true, {true, true, true, std::nullopt},
       "onboarding-true-true-true-false"},
      {"set up, privacy changed", setPracticePrivacyOnly, true, {false, true, false, std::nullopt},
       "onboarding-false-true-false-false"},
      {"set up and accepted", setPracticeAccepted, false, {}, ""},
      {"after leaving the demo", afterDemo, true, {false, false, true, StartMode::own},
       "onboarding-false-false-true-true"},
      {"after a reset", afterReset, true, {true, true, true, std::nullopt}, "onboarding-true-true-true-false"},
      {"dismissed", dismissed, false, {}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(showsOnboardingOverlay(c.fields), c.overlay) << c.name;
    // Without an overlay there is no page whose inputs or key could be compared.
    if (!c.overlay) continue;
    EXPECT_EQ(pageInputs(c.fields), c.inputs) << c.name;
    EXPECT_EQ(pageKey(c.fields), c.key) << c.name;
  }
}

TEST(OnboardingGateRules, FinishingDismissesASetupRunAndASignInBringsItBack) {
  // Two separate marks are set: dismissed hides the overlay until the next sign-in lifts it, while
  // welcomeSeen outlasts the sign-in. The wizard therefore comes back without its welcome.
  GateFields f = afterFinished(newPractice());
  EXPECT_TRUE(f.dismissed);
  EXPECT_TRUE(f.welcomeSeen);
  EXPECT_FALSE(showsOnboardingOverlay(f));
  EXPECT_TRUE(showsOnboardingOverlay(afterSignIn(f)));
  EXPECT_FALSE(showsOnboardingWelcome(afterSignIn(f)));
  // A privacy-only run is not dismissed: it simply is no longer needed.
  GateFields privacy = newPractice();
  privacy.hasTherapists = true;
  privacy.privacyNeeded = true;
  // The overlay closes here because the need for the privacy text is gone, not through dismissed.
  // A later need can thus show it again without a new sign-in.
  EXPECT_FALSE(afterFinished(privacy).dismissed);
  EXPECT_FALSE(showsOnboardingOverlay(afterFinished(privacy)));
}

TEST(OnboardingGateRules, TheCompletionMarkNeedsTherapistsAndNoRestart) {
  // Goes from no therapists to the one combination that allows the mark, then blocks it again by
  // one condition at a time.
  GateFields f = newPractice();
  EXPECT_FALSE(shouldMarkCompleted(f, false));  // no therapists
  f.hasTherapists = true;
  EXPECT_TRUE(shouldMarkCompleted(f, false));
  EXPECT_FALSE(shouldMarkCompleted(f, true));  // a reset runs
  GateFields marked = f;
  // markStarted keeps the mark from being written a second time while the practice row does not
  // show it yet.
  marked.markStarted = true;
  EXPECT_FALSE(shouldMarkCompleted(marked, false));
  // A restart blocks the mark even with therapists present; it would otherwise end the wizard that
  // was just asked for.
  EXPECT_FALSE(shouldMarkCompleted(afterRestart(f, false), false));
  GateFields none = f;
  none.practiceLoaded = false;
  EXPECT_FALSE(shouldMarkCompleted(none, false));
}

// Drives the model through hand-fed streams and states and reads the outcome from fields().
// Deliveries are followed by drainEvents() before anything is checked, since they may pass through
// the event loop. The sources point into the fixture, whose members outlive the models that the
// tests create.
class OnboardingGateViewModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // These three are shared by the whole process, so a value left by an earlier test would look
    // like a restart or a running reset.
    shell::onboardingRestartCounter().emit(0);
    shell::leftDemoMarker() = false;
    shell::onboardingResetting().emit(false);
  }
  void TearDown() override { shell::leftDemoMarker() = false; }
  // Leaves the optional sources unset; a test adds the ones it needs. It can be called more than
  // once, and the models built from it then share the same streams and counters.
  OnboardingGateViewModel::Sources sources() {
    OnboardingGateViewModel::Sources s;
    s.office = office.stream();
    s.hasTherapists = therapists.stream();
    s.initialLoadFinished = &loaded;
    s.newPractice = &newOne;
    s.authEvents = auth.stream();
    // signedIn and privacyNeeded are asked at the time of the call, so a test changes the member
    // and then causes an event that makes the model ask again.
    s.signedIn = [this] { return signedIn; };
    s.privacyNeeded = [this] { return privacy; };
    // Stands in for the write of the completion mark: it counts the call and ends at once.
    s.markCompleted = [this]() -> QCoro::Task<void> {
      ++marked;
      co_return;
    };
    return s;
  }
  // The id is the same each time, so repeated rows stand for the same practice delivered again.
  static Office row(bool completed) {
    Office o;
    o.id = 4;
    if (completed) o.onboardingCompletedAt = DateTime::now();
    return o;
  }
  // These two replay their latest value to a new listener, so a model started later gets the row
  // without a new add().
  StreamController<std::optional<Office>> office{Replay::Latest};
  StreamController<bool> therapists{Replay::Latest};
  // Has no replay: an event reaches only those already listening. True stands for a sign-in, false
  // for other events such as a token refresh.
  StreamController<bool> auth;
  StateHolder<bool> loaded{false};
  StateHolder<bool> newOne{false};
  bool signedIn = true;
  bool privacy = false;
  int marked = 0;
};

// The demo's seeding ends in the calendar of the application's frame: the
// main scaffold on the stack switches to its calendar tab, with its side
// menu, and no page of the calendar alone is pushed over it.
TEST_F(OnboardingGateViewModelTest, AfterTheDemoIsSeededTheCalendarOpensInTheMainFrame) {
  // Turns animated transitions off for the route change; the override applies to the process and
  // is taken back at the end.
  ui::setReduceMotionOverride(true);
  // Signed in with a practice: the guards let the main scaffold open.
  const std::unique_ptr<AuthClient> signedIn = tolvane::testing::signedInClient(7);
  ASSERT_TRUE(signedIn->currentSession().has_value());
  AuthClient& auth = *signedIn;
  shell::RouteTable table([&auth]() -> const AuthClient* { return &auth; });
  auto navigator = std::make_unique<shell::Navigator>(
      table, [] { return std::vector<std::shared_ptr<shell::NavigatorObserver>>{}; });
  // Starts on the patients tab, so finding the calendar tab at the end proves that a switch took
  // place.
  navigator->replaceAll(shell::MainScaffold({shell::PatientsRoute()}));
  // openCalendar is given no navigator and reaches this one through the application's router.
  shell::appRouter().initialise(navigator.get());
  ServiceLocator empty;
  OnboardingGateViewModel::Sources s = sources();
  // Only this one action comes from the real wiring; the other sources remain the fixture's.
  s.openCalendar = OnboardingGateViewModel::sourcesFrom(empty).openCalendar;
  s.offerStartVideo = nullptr;
  OnboardingGateViewModel model(std::move(s));
  model.start();
  // Set by hand in place of a seeding run. The model reads the mark when the wizard finishes and
  // takes it down.
  shell::demoJustSeeded() = true;
  model.onOnboardingFinished(false);
  drainEvents();
  EXPECT_FALSE(shell::demoJustSeeded());
  // A depth of 1 means the scaffold was replaced and nothing was pushed over it.
  EXPECT_EQ(navigator->depth(), 1);
  ASSERT_NE(navigator->topRoute(), nullptr);
  EXPECT_EQ(navigator->topRoute()->name, QStringLiteral("MainScaffold"));
  ASSERT_EQ(navigator->topRoute()->initialChildren.size(), 1);
  EXPECT_EQ(navigator->topRoute()->initialChildren.first().name, QStringLiteral("CalendarRoute"));
  // The router has to let go of the navigator before it is destroyed, or it would keep a pointer
  // to a dead object. The events drained afterwards run while the route table still exists.
  shell::appRouter().release(navigator.get());
  navigator.reset();
  drainEvents();
  ui::setReduceMotionOverride(std::nullopt);
}

TEST_F(OnboardingGateViewModelTest, APracticeWithTherapistsIsMarkedOnceAndNeverSeesTheWizard) {
  OnboardingGateViewModel model(sources());
  model.start();
  office.add(row(false));
  therapists.add(true);
  drainEvents();
  // The first load ends and both values are delivered a second time. Each of these could start the
  // mark again, and the count has to stay at 1.
  loaded.emit(true);
  therapists.add(true);
  office.add(row(false));
  drainEvents();
  EXPECT_EQ(marked, 1);
  EXPECT_FALSE(showsOnboardingOverlay(model.fields()));
}

TEST_F(OnboardingGateViewModelTest, ThePracticesTherapistsCountFromTheTableWhenTheListHasNotCaughtUp) {
  // The first load wrote the therapist; the debounced list still says none.
  bool stored = true;
  OnboardingGateViewModel::Sources s = sources();
  // Answers from the table itself, as opposed to the therapists stream, which says false in this
  // test.
  s.therapistsStored = [&stored] { return stored; };
  OnboardingGateViewModel model(std::move(s));
  model.start();
  office.add(row(false));
  therapists.add(false);
  drainEvents();
  // The end of the first load is the moment that matters: the stream's false alone would now open
  // the wizard, so the stored therapists have to be counted by then.
  loaded.emit(true);
  drainEvents();
  EXPECT_FALSE(showsOnboardingOverlay(model.fields()));
  EXPECT_EQ(marked, 1);
  // A practice whose table is empty after its first load still sees the wizard.
  stored = false;
  // A second set of sources for a new model. The row and the false of the stream are replayed and
  // loaded is still true, so fresh needs no further deliveries.
  OnboardingGateViewModel::Sources empty = sources();
  empty.therapistsStored = [&stored] { return stored; };
  OnboardingGateViewModel fresh(std::move(empty));
  fresh.start();
  drainEvents();
  EXPECT_TRUE(showsOnboardingOverlay(fresh.fields()));
}

TEST_F(OnboardingGateViewModelTest, TheStartModeIsReadOnceForThePracticeRowOfEachSignIn) {
  auto s = sources();
  int reads = 0, clears = 0;
  s.readStartMode = [&reads] { ++reads; };
  s.clearDemoFlag = [&clears] { ++clears; };
  OnboardingGateViewModel model(s);
  model.start();
  // An empty row does not use up the one read; the first real row does, and the repeated row after
  // it adds none.
  office.add(std::nullopt);
  office.add(row(false));
  office.add(row(false));
  drainEvents();
  EXPECT_EQ(reads, 1);
  // The sign-in clears the demo flag and allows one more read, which then waits for the next
  // practice row.
  auth.add(true);
  drainEvents();
  EXPECT_EQ(clears, 1) << "no demo flag of the previous practice survives a sign-in";
  office.add(row(false));
  drainEvents();
  EXPECT_EQ(reads, 2);
}

TEST_F(OnboardingGateViewModelTest, NoPracticeRowMeansNoWizardAndNoMark) {
  OnboardingGateViewModel model(sources());
  model.start();
  office.add(std::nullopt);
  therapists.add(true);
  // Therapists and a finished load are both there, so only the missing row can hold back the mark
  // and the wizard.
  loaded.emit(true);
  drainEvents();
  EXPECT_EQ(marked, 0);
  EXPECT_FALSE(needsOnboardingSetup(model.fields()));
}

TEST_F(OnboardingGateViewModelTest, ANewPracticeSeesTheWizardAfterItsFirstLoad) {
  OnboardingGateViewModel model(sources());
  model.start();
  office.add(row(false));
  therapists.add(false);
  drainEvents();
  EXPECT_FALSE(showsOnboardingOverlay(model.fields()));  // first load still running
  // The first load stays unfinished; the report of a new practice is enough to open the wizard.
  newOne.emit(true);
  drainEvents();
  EXPECT_TRUE(showsOnboardingOverlay(model.fields()));
  EXPECT_TRUE(showsOnboardingWelcome(model.fields()));
  EXPECT_EQ(marked, 0);
}

TEST_F(OnboardingGateViewModelTest, AfterARestartTheGateNeverMarksAndADemoExitPresetsOwn) {
  OnboardingGateViewModel model(sources());
  model.start();
  office.add(row(false));
  therapists.add(false);
  loaded.emit(true);
  drainEvents();
  // Has to be set before the counter moves, because the model takes the marker when the restart
  // reaches it.
  shell::leftDemoMarker() = true;
  shell::onboardingRestartCounter().emit(1);
  drainEvents();
  EXPECT_FALSE(shell::leftDemoMarker());  // taken once
  EXPECT_EQ(pageInputs(model.fields()).presetStartMode, StartMode::own);
  EXPECT_FALSE(pageInputs(model.fields()).includePrivacy);
  // A second restart (a reset) brings the welcome and the privacy back.
  shell::onboardingRestartCounter().emit(2);
  // The marker was used up by the first restart, so this one counts as a reset and the preset
  // start mode is gone.
  drainEvents();
  EXPECT_EQ(pageInputs(model.fields()), (PageInputs{true, true, true, std::nullopt}));
  // Therapists would normally lead to the mark, but after a restart the person is meant to go
  // through the wizard.
  therapists.add(true);
  drainEvents();
  EXPECT_EQ(marked, 0);
}

TEST_F(OnboardingGateViewModelTest, AFinishedSetupIsDismissedUntilTheNextSignIn) {
  OnboardingGateViewModel model(sources());
  model.start();
  office.add(row(false));
  therapists.add(false);
  loaded.emit(true);
  drainEvents();
  model.onOnboardingFinished();
  EXPECT_FALSE(showsOnboardingOverlay(model.fields()));
  auth.add(false);  // a token refresh changes nothing
  drainEvents();
  EXPECT_FALSE(showsOnboardingOverlay(model.fields()));
  // Only this event lifts the dismissal, and the welcome seen in the earlier run stays seen.
  auth.add(true);
  drainEvents();
  EXPECT_TRUE(showsOnboardingOverlay(model.fields()));
  EXPECT_FALSE(showsOnboardingWelcome(model.fields()));
}

// A delivery that changes none of the fields tells the gate nothing.
TEST_F(OnboardingGateViewModelTest, TheGateIsToldOnlyOfChangedFields) {
  OnboardingGateViewModel model(sources());
  model.start();
  // The row is already completed, so no mark starts and the fields are at rest before the counting
  // begins.
  office.add(row(true));
  therapists.add(true);
  loaded.emit(true);
  drainEvents();
  QObject listener;
  int told = 0;
  QObject::connect(&model, &OnboardingGateViewModel::changed, &listener, [&told] { ++told; });
  office.add(row(true));
  therapists.add(true);
  auth.add(false);  // another event while still signed in
  drainEvents();
  EXPECT_EQ(told, 0);
  // Changing the member tells nobody; the event after it makes the model ask again and report
  // exactly one change.
  signedIn = false;
  auth.add(false);
  drainEvents();
  EXPECT_EQ(told, 1);
  EXPECT_FALSE(model.fields().signedIn);
}

// The completion mark of a set-up practice whose device still has to accept
// the privacy text changes the fields under the shown privacy page, which
// shows nothing of the mark: the gate keeps that page.
TEST_F(OnboardingGateViewModelTest, TheCompletionMarkKeepsTheShownPage) {
  // Set before the gate is built, so the first page is the one for the privacy text.
  privacy = true;
  int built = 0;
  QWidget window;
  // The window is the parent and deletes the gate, so the test holds only a plain pointer.
  auto* gate = new OnboardingGate(
      sources(),
      [&built](const PageInputs&, std::function<void()>, QWidget* host) -> QWidget* {
        ++built;
        return new QWidget(host);
      },
      &window);
  window.show();
  // The row is held back until the page is up, so that the mark starts underneath a page already
  // shown.
  loaded.emit(true);
  therapists.add(true);
  drainEvents();
  ASSERT_TRUE(gate->page());
  QWidget* shown = gate->page();
  office.add(row(false));
  drainEvents();
  EXPECT_EQ(marked, 1);
  EXPECT_TRUE(gate->model().fields().markStarted);
  // The same pointer and a single build show that the page was kept and not replaced by an equal
  // one, which would lose what the person had entered.
  EXPECT_EQ(gate->page(), shown);
  EXPECT_EQ(built, 1);
  EXPECT_EQ(gate->pageKey(), QStringLiteral("onboarding-false-true-false-false"));
}

TEST_F(OnboardingGateViewModelTest, APrivacyRunThatEndsWithoutTheAcceptanceComesBack) {
  privacy = true;
  OnboardingGateViewModel model(sources());
  model.start();
  office.add(row(true));
  therapists.add(true);
  loaded.emit(true);
  drainEvents();
  EXPECT_EQ(pageInputs(model.fields()), (PageInputs{false, true, false, std::nullopt}));
  // Finishing asks for the privacy need again. It is still there, so the page remains due although
  // its run has ended.
  model.onOnboardingFinished();  // still not accepted
  EXPECT_TRUE(showsOnboardingOverlay(model.fields()));
  privacy = false;
  model.onOnboardingFinished();
  EXPECT_FALSE(showsOnboardingOverlay(model.fields()));
}

}  // namespace
}  // namespace tolvane::onboarding

namespace tolvane::onboarding {
namespace {

// The gate widget keeps a page while its start action writes, but a page
// that has ended goes at once, also while the completion run after it
// holds the saving flag.
TEST_F(OnboardingGateViewModelTest, AFinishedPageGoesWhileTheCompletionRunStillWrites) {
  // Receives the callback that the gate hands to its page, so the test can end the page at a
  // moment of its choosing.
  std::function<void()> finishPage;
  int offers = 0;
  OnboardingGateViewModel::Sources s = sources();
  s.offerStartVideo = [&offers] { ++offers; };
  QWidget window;
  auto* gate = new OnboardingGate(
      std::move(s),
      [&finishPage](const PageInputs&, std::function<void()> onFinished, QWidget* host) -> QWidget* {
        finishPage = std::move(onFinished);
        return new QWidget(host);
      },
      &window);
  window.show();
  office.add(row(false));
  therapists.add(false);
  newOne.emit(true);
  drainEvents();
  ASSERT_TRUE(gate->page());
  // The therapist that arrives next removes the need for the set-up and would close the page; the
  // saving flag holds it open.
  shell::onboardingSaving().emit(true);  // the start action writes: the page stays
  therapists.add(true);
  drainEvents();
  EXPECT_TRUE(gate->page());
  // The page reports its own end, which outranks the flag: the page is gone while saving is still
  // true.
  finishPage();
  drainEvents();
  EXPECT_FALSE(gate->page());
  // The flag is shared by the process, so it is lowered before the next test.
  shell::onboardingSaving().emit(false);
  EXPECT_EQ(offers, 1) << "a page with the set-up steps offers the start video";
}

}  // namespace
}  // namespace tolvane::onboarding
