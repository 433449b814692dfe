// The onboarding area as it comes and goes: every shape of the wizard's
// page, the gate and the demo preview built without showing ask the backend
// nothing, follow nothing and run no timer; the first show starts the
// page's work, and the page dropped again leaves no request behind; the
// gate's view model, disposed, follows nothing and tells nobody.

#include "../../data/tests/RequestRecorder.h"
#include "OnboardingTestSupport.h"
#include "core/tests/EventDrain.h"
#include "onboarding/DemoCalendarPreview.h"
#include "onboarding/OnboardingGate.h"
#include "onboarding/OnboardingPage.h"
#include "ui/feedback/TextController.h"

#include <gtest/gtest.h>

#include <QTimer>

namespace tolvane::onboarding {
namespace {

// The answer is a coroutine of its own so that the function calling it can be a plain one. That
// one counts at the moment of the call, even if nobody ever awaits the answer.
QCoro::Task<FunctionResponse> emptyAnswer() { co_return FunctionResponse{}; }

// The address lookups the practice step would make, counted.
struct CountingLookups {
  int calls = 0;
  // The function returned points back to this object, which therefore has to outlive every service
  // built on it. The test below declares it before the sources and the page for this reason.
  ui::FunctionInvoker invoker() {
    return [this](QString, std::optional<Json>) {
      ++calls;
      return emptyAnswer();
    };
  }
};

// The timers below `root` and those its page's view model owns, running or not.
QStringList allTimers(const QObject* root, const ui::ViewModelBase* model) {
  // The search goes through all levels below the root. A timer without a name still adds an empty
  // text, so the list is empty only when there is no timer at all.
  QStringList out;
  for (const QTimer* timer : root->findChildren<QTimer*>()) out << timer->objectName();
  if (model)
    for (const QTimer* timer : model->timers()) out << timer->objectName();
  return out;
}

// Every shape goes through the same three stages: built but not shown, shown, and dropped. The
// first must be silent, the second must make the view model active, and the third must leave no
// connection open.
TEST(OnboardingLifecycle, EveryShapeOfThePageBuiltWithoutShowingAsksAndRunsNothing) {
  struct Shape {
    const char* name;
    PageInputs inputs;
  };
  const std::vector<Shape> shapes = {
      {"welcome", {.showWelcome = true}},
      {"privacy", {.includePrivacy = true}},
      {"set-up", {.includeSetup = true}},
      {"set-up of an own practice", {.includeSetup = true, .presetStartMode = StartMode::own}},
      {"everything", {.showWelcome = true, .includePrivacy = true, .includeSetup = true}},
  };
  for (const Shape& shape : shapes) {
    // Recorder, locator and counters are new for each shape, so what one page did cannot be
    // counted for the next.
    testing::ViewModelBench bench;
    tolvane::testing::RequestRecorder recorder;
    // Has to be registered before the page is built, so that whatever the page asks of the backend
    // reaches the recorder.
    bench.locator.registerSingleton<BackendClient>(recorder.client());
    CountingLookups lookups;
    OnboardingViewModel::Sources sources = bench.sources();
    // Put in place of the bench's own address service, so that a lookup is counted and answered
    // with an empty response.
    sources.address = std::make_shared<ui::AddressService>(lookups.invoker());
    int finished = 0;
    auto page = std::make_unique<OnboardingPage>(bench.locator, shape.inputs, [&finished] { ++finished; }, sources);
    EXPECT_FALSE(page->model().isActive()) << shape.name;
    EXPECT_EQ(page->model().subscriptionCount(), 0u) << shape.name;
    EXPECT_EQ(tolvane::testing::activeTimers(page.get()), QStringList()) << shape.name;
    EXPECT_EQ(page->model().timers().size(), 0) << shape.name;
    // A postal code is the kind of input that would set off an address lookup. On a page that has
    // not been shown it must stay a plain change of text.
    page->model().field(OnboardingViewModel::Field::postalCode).setText(QStringLiteral("10115"));
    // Work that was only queued shows itself when the posted events are delivered. Without this
    // the zeros below would prove only that nothing happened at once.
    tolvane::testing::drainPostedEvents();
    EXPECT_EQ(lookups.calls, 0) << shape.name << ": no lookup before the first show";
    EXPECT_EQ(recorder.requests(), QStringList()) << shape.name;
    EXPECT_EQ(bench.tracked, QStringList()) << shape.name;
    EXPECT_EQ(finished, 0) << shape.name;

    page->resize(1000, 900);
    page->show();
    tolvane::testing::drainPostedEvents();
    EXPECT_TRUE(page->model().isActive()) << shape.name << ": the first show starts the work";
    page.reset();
    // Deletions and endings that were posted while the page was destroyed are carried out here,
    // before the open connections are counted.
    tolvane::testing::drainPostedEvents();
    EXPECT_EQ(recorder.connections(), 0) << shape.name;
  }
}

TEST(OnboardingLifecycle, TheGateBuiltWithoutShowingFollowsNothingAndRunsNoTimer) {
  StreamController<std::optional<Office>> office{Replay::Latest};
  StreamController<bool> therapists{Replay::Latest};
  StreamController<bool> auth;
  OnboardingGateViewModel::Sources sources;
  sources.office = office.stream();
  sources.hasTherapists = therapists.stream();
  sources.authEvents = auth.stream();
  int pagesBuilt = 0;
  // Takes the place of the real page and counts how often the gate asks for one. A gate that has
  // not been shown must not ask.
  OnboardingGate gate(sources, [&pagesBuilt](const PageInputs&, std::function<void()>, QWidget* parent) {
    ++pagesBuilt;
    return new QWidget(parent);
  });
  EXPECT_FALSE(office.hasListener());
  EXPECT_FALSE(therapists.hasListener());
  EXPECT_FALSE(auth.hasListener());
  EXPECT_EQ(tolvane::testing::activeTimers(&gate), QStringList());
  // Stricter than the line before: a timer that exists but is not running would also appear here.
  EXPECT_EQ(allTimers(&gate, nullptr), QStringList());
  EXPECT_EQ(pagesBuilt, 0);
}

// After disposal every source sends once more, and neither the fields nor a connected listener may
// notice it. A second part disposes a view model that was never started.
TEST(OnboardingLifecycle, ADisposedGateViewModelTellsNobodyOfALateChange) {
  StreamController<std::optional<Office>> office{Replay::Latest};
  StreamController<bool> therapists{Replay::Latest};
  StreamController<bool> auth;
  StateHolder<bool> loaded{false};
  OnboardingGateViewModel::Sources sources;
  sources.office = office.stream();
  sources.hasTherapists = therapists.stream();
  sources.authEvents = auth.stream();
  // Only the address is handed over, so the holder must outlive the view models; it is declared
  // before them and is destroyed after them.
  sources.initialLoadFinished = &loaded;
  sources.signedIn = [] { return true; };
  OnboardingGateViewModel model(sources);
  model.start();
  // Shows that the view model really was listening. Without this the checks after dispose() could
  // pass because nothing had ever been opened.
  EXPECT_TRUE(office.hasListener());
  EXPECT_GT(model.subscriptionCount(), 0u);
  QObject listener;
  int told = 0;
  // Connected after start(), so the counter can only rise through changes that come later.
  QObject::connect(&model, &OnboardingGateViewModel::changed, &listener, [&told] { ++told; });
  model.dispose();
  EXPECT_EQ(model.subscriptionCount(), 0u);
  EXPECT_FALSE(office.hasListener());
  EXPECT_FALSE(therapists.hasListener());
  EXPECT_FALSE(auth.hasListener());
  Office row;
  row.id = 4;
  // Two of these streams keep their latest value for new listeners. Had the later start()
  // subscribed again, it would have received this row at once and changed the fields.
  office.add(row);
  therapists.add(false);
  loaded.emit(true);
  auth.add(true);
  model.start();  // after dispose: opens nothing
  // A notification may be queued instead of sent directly, so the queue is emptied before the
  // counter is read.
  tolvane::testing::drainEvents();
  EXPECT_EQ(told, 0);
  EXPECT_FALSE(office.hasListener());
  EXPECT_FALSE(model.fields().practiceLoaded);
  EXPECT_FALSE(model.fields().initialLoadFinished);

  // Disposed before its first show: the show starts nothing.
  OnboardingGateViewModel unshown(sources);
  // By now the sources hold values and the load is marked as finished, so a start() that still
  // opened anything would have something to receive.
  unshown.dispose();
  unshown.start();
  EXPECT_EQ(unshown.subscriptionCount(), 0u);
  EXPECT_FALSE(therapists.hasListener());
}

TEST(OnboardingLifecycle, TheDemoPreviewRunsNoTimer) {
  // The preview gets its moment from outside, so the test does not depend on the clock of the day
  // it runs.
  DemoCalendarPreview preview(DateTime::local(2026, 3, 9, 8, 0));
  EXPECT_EQ(tolvane::testing::activeTimers(&preview), QStringList());
}

}  // namespace
}  // namespace tolvane::onboarding
