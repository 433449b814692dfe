// The stream combiner on the real event loop: waiting for every input,
// debounce, one mapping at a time, logging, slow and failure reports, the
// single-item form and the shared replaying stream.
#include "data/repositories/StreamCombiner.h"

#include "core/Log.h"

#include "core/tests/TaskWait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <coroutine>
#include <stdexcept>

namespace tolvane {
namespace {

using namespace std::chrono_literals;

// Runs the event loop until `done` holds; the deadline only keeps a broken
// pipeline from hanging the test.
template <class F>
bool spinCombiner(F done, std::chrono::milliseconds limit = 10s) {
  QDeadlineTimer deadline(limit);
  // The condition is tested before the deadline, so a state that already holds returns true
  // without running the loop, and one reached in the last pass still counts.
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

// Runs the event loop for a while (for checks that nothing arrives).
void spinFor(std::chrono::milliseconds time) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < time.count()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// A point a mapping waits at until the test opens it (`co_await gate.wait()`;
// the awaiter only points at the gate, as awaiters may be copied).
struct Gate {
  // Stays true once set: a wait() after release() does not suspend at all.
  bool open = false;
  // Room for one suspended coroutine. A second one waiting at the same gate would overwrite the
  // first, so each mapping run that may overlap needs its own gate.
  std::coroutine_handle<> waiter;

  struct Awaiter {
    Gate* gate;
    bool await_ready() const noexcept { return gate->open; }
    void await_suspend(std::coroutine_handle<> h) const noexcept { gate->waiter = h; }
    void await_resume() const noexcept {}
  };
  Awaiter wait() { return Awaiter{this}; }
  void release() {
    // Set before resuming, because the coroutine runs inside resume() and may reach wait() again
    // before this function returns.
    open = true;
    // The handle is cleared before it is resumed, so a second release() cannot resume a coroutine
    // that has already run on.
    if (auto h = std::exchange(waiter, nullptr)) h.resume();
  }
};

// Records every report, and records it before a possible throw, so tests can count reports even
// while failSending makes each of them fail.
struct FakeReporter : StreamCombiner::Reporter {
  struct Message {
    QString text, level, contextName;
    Json context;
  };
  QStringList exceptionMessages;
  QList<Json> hints;
  QList<Message> messages;
  bool failSending = false;

  QCoro::Task<void> captureException(std::exception_ptr error, QString, Json hint) override {
    exceptionMessages << exceptionText(error);
    hints << hint;
    // The co_return below makes this a coroutine, so the exception is kept in the task and
    // surfaces where the task is awaited, not at the call.
    if (failSending) throw std::runtime_error("reporting service down");
    co_return;
  }
  QCoro::Task<void> captureMessage(QString message, QString level, QString contextName, Json context) override {
    messages << Message{message, level, contextName, context};
    if (failSending) throw std::runtime_error("reporting service down");
    co_return;
  }
};

// Collects what a result stream delivers.
template <class T>
struct CombinerCollector {
  // The callbacks hold `this`, so a collector must stay where it was built and must not be copied
  // or moved while it listens.
  explicit CombinerCollector(const Stream<T>& s)
      : sub(s.listen([this](const T& v) { values << v; }, [this](std::exception_ptr) { ++errors; },
                     [this] { done = true; })) {}
  QList<T> values;
  int errors = 0;
  bool done = false;
  // Declared last on purpose: the fields the callbacks write to exist before listening starts, and
  // on destruction the subscription ends before they go.
  Subscription sub;
};

// Gives each test a combiner with a recording reporter, a stopwatch set by hand and captured log
// lines. The debounce window is static, so the destructor restores the default for whatever runs
// next.
class StreamCombinerTest : public ::testing::Test {
 protected:
  StreamCombinerTest() {
    // With no window, tests that are not about debouncing see each change combined without a wait.
    // Those that are about it set their own window first.
    StreamCombiner::setDebounceWindow(0ms);
    reporter = std::make_shared<FakeReporter>();
    // The two lambdas read the fields when they are called, so a test may change windowYears or
    // clock after the combiner exists.
    combiner = std::make_unique<StreamCombiner>(StreamCombiner::Collaborators{
        reporter, [this] { return windowYears; }, [this] { return clock; }});
  }
  ~StreamCombinerTest() override { StreamCombiner::setDebounceWindow(StreamCombiner::kDefaultDebounceWindow); }

  std::shared_ptr<FakeReporter> reporter;
  int windowYears = 0;
  // It moves only when a test moves it, so a combination takes exactly 0 ms unless its mapping
  // adds time.
  qint64 clock = 0;  // the combiner's stopwatch, in microseconds
  std::unique_ptr<StreamCombiner> combiner;
  LogCapture logs;
};

TEST_F(StreamCombinerTest, WaitsForEveryInputThenCombinesTheLatestOfEach) {
  StreamController<QList<int>> primary;
  StreamController<QList<QString>> therapists;
  StreamController<QList<double>> rooms;
  // Keeps the arguments of every mapping call, to tell "not called yet" from "called with old
  // lists".
  QList<std::tuple<QList<int>, QList<QString>, QList<double>>> seen;
  // The mapping takes one parameter per input, the primary list first and then the related ones in
  // tuple order. The template argument is the element type of the result.
  auto combined = combiner->combineList<QString>(
      QStringLiteral("patients"), primary.stream(), std::tuple{therapists.stream(), rooms.stream()},
      [&seen](QList<int> p, QList<QString> t, QList<double> r) -> QCoro::Task<QList<QString>> {
        seen << std::tuple{p, t, r};
        QList<QString> out;
        for (int v : p) out << QString::number(v) + QLatin1Char('/') + QString::number(t.size());
        co_return out;
      });
  CombinerCollector<QList<QString>> c(combined);

  primary.add({1, 2});
  therapists.add({QStringLiteral("Anna"), QStringLiteral("Bernd"), QStringLiteral("Clara")});
  // Deliveries come through the event loop, so checking without running it would pass even if the
  // combiner did not wait for the third input.
  spinFor(50ms);
  EXPECT_TRUE(seen.isEmpty()) << "one input has not delivered yet";

  rooms.add({});  // an empty list is a delivery too
  ASSERT_TRUE(spinCombiner([&] { return c.values.size() == 1; }));
  // Each entry is the primary value and the number of therapists: 1 and 2 with three therapists
  // give "1/3" and "2/3".
  EXPECT_EQ(c.values[0], (QList<QString>{QStringLiteral("1/3"), QStringLiteral("2/3")}));
  EXPECT_TRUE(logs.contains(QStringLiteral("📦 Combining streams to build list 'patients'.")));
  EXPECT_TRUE(logs.contains(QStringLiteral(
      "✅ Successfully combined list of 2 'patients' items in 0 ms (primary 2, related [3, 0]).")));

  // One changed input re-combines with the kept lists of the others.
  primary.add({});
  ASSERT_TRUE(spinCombiner([&] { return c.values.size() == 2; }));
  // An emptied primary list is delivered as an empty result and not swallowed, or a listener would
  // go on showing the old rows.
  EXPECT_EQ(c.values[1], QList<QString>{});
  EXPECT_EQ(std::get<1>(seen.last()).size(), 3);
  EXPECT_EQ(c.errors, 0);

  // The result ends when every input has ended.
  primary.close();
  therapists.close();
  spinFor(20ms);
  // Two of three inputs have ended, but the open one could still change the result.
  EXPECT_FALSE(c.done);
  rooms.close();
  ASSERT_TRUE(spinCombiner([&] { return c.done; }));
}

TEST_F(StreamCombinerTest, ABurstOfChangesGivesOneCombinationOfTheFinalState) {
  StreamCombiner::setDebounceWindow(StreamCombiner::kDefaultDebounceWindow);
  StreamController<QList<int>> primary;
  int calls = 0;
  auto combined = combiner->combineList<int>(QStringLiteral("burst"), primary.stream(),
                                             [&calls](QList<int> p) -> QCoro::Task<QList<int>> {
                                               ++calls;
                                               co_return p;
                                             });
  CombinerCollector<QList<int>> c(combined);
  // All three lists are added before the event loop runs again, so the mapping is expected to run
  // once, with {1, 2, 3}.
  primary.add({1});
  primary.add({1, 2});
  primary.add({1, 2, 3});
  ASSERT_TRUE(spinCombiner([&] { return !c.values.isEmpty(); }));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(c.values, (QList<QList<int>>{{1, 2, 3}}));
}

TEST_F(StreamCombinerTest, TheWindowInForceWhenATupleArrivesAppliesToIt) {
  // Ten minutes is far beyond the ten-second limit of spinCombiner(), so whatever arrives in this
  // test cannot have come from this window running out.
  StreamCombiner::setDebounceWindow(10min);
  StreamController<QList<int>> primary;
  auto combined = combiner->combineList<int>(QStringLiteral("window"), primary.stream(),
                                             [](QList<int> p) -> QCoro::Task<QList<int>> { co_return p; });
  CombinerCollector<QList<int>> c(combined);
  primary.add({0});
  ASSERT_TRUE(spinCombiner([&] { return !c.values.isEmpty(); })) << "a tuple after quiet does not wait";
  primary.add({1});  // right after the last: waits the window
  spinFor(30ms);
  // The loop has run for 30 ms and {1} is still held back.
  EXPECT_EQ(c.values, (QList<QList<int>>{{0}}));
  // The newer tuple replaces the waiting one and waits only the new window.
  StreamCombiner::setDebounceWindow(0ms);
  primary.add({2});
  ASSERT_TRUE(spinCombiner([&] { return c.values.size() == 2; }));
  // {1} never shows up: it was replaced while it waited. Had {2} taken over the ten minutes of the
  // tuple before it, the wait above would have timed out.
  EXPECT_EQ(c.values, (QList<QList<int>>{{0}, {2}}));
}

TEST_F(StreamCombinerTest, OneChangeAfterQuietIsCombinedAtOnceAndABurstAfterItOnceItPauses) {
  StreamCombiner::setDebounceWindow(10min);
  StreamController<QList<int>> primary;
  int calls = 0;
  auto combined = combiner->combineList<int>(QStringLiteral("leading"), primary.stream(),
                                             [&calls](QList<int> p) -> QCoro::Task<QList<int>> {
                                               ++calls;
                                               co_return p;
                                             });
  CombinerCollector<QList<int>> c(combined);
  primary.add({1});
  ASSERT_TRUE(spinCombiner([&] { return c.values.size() == 1; }));
  // The pauses between these changes let the loop deliver each one, so they reach the combiner
  // separately and still must not start a mapping.
  primary.add({1, 2});
  spinFor(10ms);
  primary.add({1, 2, 3});
  spinFor(30ms);
  EXPECT_EQ(calls, 1) << "the burst waits while it lasts";
  primary.close();  // the end passes the held state on
  ASSERT_TRUE(spinCombiner([&] { return c.values.size() == 2; }));
  // The held state is the latest one, {1, 2, 3}. The {1, 2} in between was replaced and is lost
  // for good, which is fine because each list is a full state.
  EXPECT_EQ(c.values, (QList<QList<int>>{{1}, {1, 2, 3}}));
}

// After a first load the lists with rows arrive a moment after another
// input's change: the first tuple whose primary has rows is not held by
// that change's quiet window, the ones after it are, and what it combines
// is the latest of every input.
TEST_F(StreamCombinerTest, TheFirstTupleWithPrimaryRowsIsNotHeldByTheChangeJustBeforeIt) {
  StreamCombiner::setDebounceWindow(10min);
  StreamController<QList<int>> primary;
  StreamController<QList<QString>> offices;
  auto combined = combiner->combineList<QString>(
      QStringLiteral("first rows"), primary.stream(), std::tuple{offices.stream()},
      [](QList<int> p, QList<QString> o) -> QCoro::Task<QList<QString>> {
        QList<QString> out;
        for (int v : p) out << QString::number(v) + QLatin1Char('@') + o.value(0);
        co_return out;
      });
  CombinerCollector<QList<QString>> c(combined);
  // An empty primary list completes the first tuple but does not use up the exception for the
  // first rows, which is tested further down.
  primary.add({});
  offices.add({QStringLiteral("alt")});
  ASSERT_TRUE(spinCombiner([&] { return c.values.size() == 1; }));
  EXPECT_EQ(c.values[0], QList<QString>{});

  offices.add({QStringLiteral("neu")});  // right after it: held
  spinFor(30ms);
  EXPECT_EQ(c.values.size(), 1);
  primary.add({1, 2});  // the first rows: not held
  ASSERT_TRUE(spinCombiner([&] { return c.values.size() == 2; }));
  // The "neu" in both entries shows that the held change of the offices was not lost: the tuple
  // that went through carries the latest list of each input.
  EXPECT_EQ(c.values[1], (QList<QString>{QStringLiteral("1@neu"), QStringLiteral("2@neu")}));

  primary.add({1, 2, 3});  // rows again, right after: held as ever
  spinFor(30ms);
  EXPECT_EQ(c.values.size(), 2);
  primary.close();
  offices.close();  // the end passes the held state on
  ASSERT_TRUE(spinCombiner([&] { return c.values.size() == 3; }));
  // Closing both inputs releases the held tuple. Without that the third result would be ten
  // minutes away.
  EXPECT_EQ(c.values[2].size(), 3);
}

// A list a frame waits for may take its first tuple in the turn its inputs
// come; the tuples after it keep the quiet window either way.
TEST_F(StreamCombinerTest, TheFirstTupleGoesInItsTurnWhereAskedAndLaterBurstsStillWaitForQuiet) {
  struct Case {
    StreamCombiner::FirstTuple first;
    // How often the mapping has run after posted events alone, before the loop gets to any timer.
    int callsByTheQueuedEventsAlone;
  };
  for (const Case& k : {Case{StreamCombiner::FirstTuple::nextTurn, 0}, Case{StreamCombiner::FirstTuple::atOnce, 1}}) {
    SCOPED_TRACE(k.callsByTheQueuedEventsAlone);
    StreamCombiner::setDebounceWindow(10min);
    StreamController<QList<int>> primary;
    StreamController<QList<int>> related;
    int calls = 0;
    // Here the template argument is the whole result type, not the element type as with
    // combineList.
    auto combined = combiner->combineInto<QList<int>>(
        QStringLiteral("first"), primary.stream(), std::tuple{related.stream()},
        [&calls](QList<int> p, QList<int> r) -> QCoro::Task<QList<int>> {
          ++calls;
          co_return p + r;
        },
        k.first);
    CombinerCollector<QList<int>> c(combined);
    related.add({9});
    primary.add({1});
    // The inputs' and the result's queued events, no timer.
    for (int pass = 0; pass < 3; ++pass) QCoreApplication::sendPostedEvents();
    // `atOnce` has already run the mapping at this point, while `nextTurn` has not and needs the
    // full event loop of the next step.
    EXPECT_EQ(calls, k.callsByTheQueuedEventsAlone);
    ASSERT_TRUE(spinCombiner([&] { return c.values.size() == 1; }));
    primary.add({1, 2});
    related.add({8});
    spinFor(10ms);
    primary.add({1, 2, 3});
    spinFor(30ms);
    EXPECT_EQ(calls, 1) << "the burst after the first tuple waits while it lasts";
    primary.close();  // the end passes the held state on
    related.close();
    ASSERT_TRUE(spinCombiner([&] { return c.values.size() == 2; }));
    EXPECT_EQ(calls, 2);
    // The mapping joins both lists: {1} and {9} give {1, 9}. The burst ends as {1, 2, 3} with {8},
    // so the changes on both inputs were merged into one run.
    EXPECT_EQ(c.values, (QList<QList<int>>{{1, 9}, {1, 2, 3, 8}}));
  }
}

TEST_F(StreamCombinerTest, MappingsRunOneAtATimeInArrivalOrder) {
  StreamController<QList<int>> primary;
  // A deque keeps its elements in place when one is appended. The suspended mapping holds a
  // reference to its gate, which a vector could leave dangling as it grows.
  std::deque<Gate> gates;
  QList<int> started;
  int running = 0, maxRunning = 0;
  auto combined = combiner->combineList<int>(
      QStringLiteral("serial"), primary.stream(), [&](QList<int> p) -> QCoro::Task<QList<int>> {
        started << p.value(0);
        // Counted up before the wait and down after it, so two overlapping runs would push the
        // maximum to 2.
        maxRunning = std::max(maxRunning, ++running);
        Gate& gate = gates.emplace_back();
        co_await gate.wait();
        --running;
        co_return p;
      });
  CombinerCollector<QList<int>> c(combined);

  primary.add({1});
  ASSERT_TRUE(spinCombiner([&] { return started.size() == 1; }));
  // The loop runs between the changes and the window is zero, so {2} and {3} become tuples of
  // their own. They queue behind the running step and are not merged.
  primary.add({2});
  spinFor(30ms);
  primary.add({3});
  spinFor(30ms);
  EXPECT_EQ(started, QList<int>{1}) << "later tuples wait for the running step";

  gates[0].release();
  // The second gate exists only once the second mapping has started, so each release has to wait
  // for the start before it.
  ASSERT_TRUE(spinCombiner([&] { return started.size() == 2; }));
  gates[1].release();
  ASSERT_TRUE(spinCombiner([&] { return started.size() == 3; }));
  gates[2].release();
  ASSERT_TRUE(spinCombiner([&] { return c.values.size() == 3; }));
  EXPECT_EQ(started, (QList<int>{1, 2, 3}));
  EXPECT_EQ(c.values, (QList<QList<int>>{{1}, {2}, {3}}));
  EXPECT_EQ(maxRunning, 1);
}

TEST_F(StreamCombinerTest, AResultOfAStepThatFinishesAfterCancellingIsNotDelivered) {
  StreamController<QList<int>> primary;
  Gate gate;
  bool reached = false;
  auto combined = combiner->combineList<int>(QStringLiteral("cancelled"), primary.stream(),
                                             [&](QList<int> p) -> QCoro::Task<QList<int>> {
                                               reached = true;
                                               co_await gate.wait();
                                               co_return p;
                                             });
  auto c = std::make_unique<CombinerCollector<QList<int>>>(combined);
  primary.add({1});
  // Makes sure the mapping is suspended at its gate before the cancel. Otherwise the test would
  // only show that a tuple not yet mapped is dropped.
  ASSERT_TRUE(spinCombiner([&] { return reached; }));
  c->sub.cancel();
  // Checked without running the loop: cancelling the result has to let go of the inputs at once,
  // even while a step is still running.
  EXPECT_FALSE(primary.hasListener());
  // The mapping now runs to its end and returns {1}, but nobody may receive it any more.
  gate.release();
  spinFor(20ms);
  EXPECT_TRUE(c->values.isEmpty());
}

TEST_F(StreamCombinerTest, AFailingMappingCostsOneTupleAndIsReportedEveryTime) {
  reporter->failSending = true;  // a failing report changes nothing
  // Collects errors that nobody handled. It has to stay empty although every report throws, so the
  // combiner must absorb those failures itself.
  UncaughtErrorCapture uncaught;
  StreamController<QList<int>> primary;
  auto combined = combiner->combineList<int>(QStringLiteral("appointments"), primary.stream(),
                                             [](QList<int> p) -> QCoro::Task<QList<int>> {
                                               if (p.contains(0)) throw std::runtime_error("boom");
                                               co_return p;
                                             });
  CombinerCollector<QList<int>> c(combined);
  primary.add({0});
  // Waiting for each report before the next change keeps the tuples apart. Added together, the
  // failing lists could be debounced into one.
  ASSERT_TRUE(spinCombiner([&] { return reporter->exceptionMessages.size() == 1; }));
  primary.add({0, 1});
  ASSERT_TRUE(spinCombiner([&] { return reporter->exceptionMessages.size() == 2; }));
  primary.add({5});
  ASSERT_TRUE(spinCombiner([&] { return !c.values.isEmpty(); }));

  EXPECT_EQ(c.values, (QList<QList<int>>{{5}}));
  // The listener is told nothing of the failures. The stream neither errors nor ends, and the next
  // good list {5} arrives as usual.
  EXPECT_EQ(c.errors, 0);
  EXPECT_FALSE(c.done);
  EXPECT_TRUE(uncaught.errors().empty());
  // The same failure under the same key is reported twice, unlike slow runs, which are reported
  // once per key.
  EXPECT_EQ(reporter->exceptionMessages, (QStringList{QStringLiteral("boom"), QStringLiteral("boom")}));
  EXPECT_EQ(reporter->hints[0], (Json{{"detailType", "appointments"}}));
  EXPECT_EQ(logs.lines().count(QStringLiteral("❌ Kombinierer fuer Liste 'appointments' fehlgeschlagen: boom")), 2);
}

TEST_F(StreamCombinerTest, ASlowCombinationIsReportedOncePerKey) {
  windowYears = 2;
  struct Case {
    const char* key;
    qint64 elapsedMicros;
    bool reported;
  };
  // Runs in order: the same key is reported only on its first slow run.
  const Case cases[] = {
      {"slow_a", 999'999, false},
      {"slow_a", 1'000'000, true},
      {"slow_a", 3'000'000, false},
      {"slow_b", 1'500'000, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.key);
    // The reporter is shared by all cases, so each one looks at the increase and not at the total.
    const auto before = reporter->messages.size();
    StreamController<QList<int>> primary;
    StreamController<QList<int>> related;
    const qint64 elapsed = k.elapsedMicros;
    auto combined = combiner->combineList<int>(
        QString::fromLatin1(k.key), primary.stream(), std::tuple{related.stream()},
        [this, elapsed](QList<int> p, QList<int>) -> QCoro::Task<QList<int>> {
          // The mapping moves the stopwatch itself, so the combiner measures exactly this duration
          // and the test waits for no real time.
          clock += elapsed;
          co_return p;
        });
    CombinerCollector<QList<int>> c(combined);
    primary.add({1, 2});
    related.add({7});
    ASSERT_TRUE(spinCombiner([&] { return !c.values.isEmpty(); }));
    // Lets a report that should not come arrive, so that its absence means something.
    spinFor(10ms);
    EXPECT_EQ(reporter->messages.size() - before, k.reported ? 1 : 0);
    EXPECT_TRUE(logs.contains(QStringLiteral("✅ Successfully combined list of 2 '%1' items in %2 ms")
                                  .arg(QString::fromLatin1(k.key))
                                  .arg(elapsed / 1000)));
  }
  // The reported keys are static and shared by all combiners, which is why a new stream per case
  // does not reset them. Another test that is slow under these keys would disturb this one.
  EXPECT_TRUE(StreamCombiner::wasReportedSlow(QStringLiteral("slow_a")));
  ASSERT_EQ(reporter->messages.size(), 2);
  const auto& m = reporter->messages[0];
  EXPECT_EQ(m.text, QStringLiteral("Langsamer Kombinierer: slow_a (1000 ms, 2 Zeilen)"));
  EXPECT_EQ(m.level, QStringLiteral("info"));
  EXPECT_EQ(m.contextName, QStringLiteral("combine"));
  // The one related list {7} gives the counts [1], and the two years come from windowYears. The
  // platform value ties this test to running on Linux.
  const Json expected = {{"detail_type", "slow_a"},     {"duration_ms", 1000},   {"primary_count", 2},
                         {"result_count", 2},           {"related_counts", Json::array({1})}, {"platform", "linux"},
                         {"data_window_years", 2}};
  EXPECT_EQ(m.context, expected);
}

TEST_F(StreamCombinerTest, ReportsWithoutDataWindowSayZeroYears) {
  auto reporterOnly = std::make_shared<FakeReporter>();
  // Both functions are left empty, so the combiner has to do without a data window and without a
  // stopwatch from outside.
  StreamCombiner plain(StreamCombiner::Collaborators{reporterOnly, {}, {}});
  // Called directly, without a stream, with a duration given by hand. The 1,234,567 µs become 1234
  // ms in the text, rounded down.
  testing::await(plain.reportSlowCombine(
      CombineStats{QStringLiteral("patients"), 1'234'567us, 10, 9, {3, 0, 12}}));
  ASSERT_EQ(reporterOnly->messages.size(), 1);
  // The primary count is 10 and the result count 9, so this shows that "Zeilen" states the primary
  // rows.
  EXPECT_EQ(reporterOnly->messages[0].text, QStringLiteral("Langsamer Kombinierer: patients (1234 ms, 10 Zeilen)"));
  EXPECT_EQ(reporterOnly->messages[0].context["data_window_years"], 0);
  EXPECT_EQ(reporterOnly->messages[0].context["related_counts"], Json::array({3, 0, 12}));
  EXPECT_EQ(relatedCountsText({3, 0, 12}), QStringLiteral("[3, 0, 12]"));
  EXPECT_EQ(relatedCountsText({}), QStringLiteral("[]"));
}

TEST_F(StreamCombinerTest, SingleItemDeliversNoneAndSkipsFailures) {
  StreamController<std::optional<int>> row;
  StreamController<QList<QString>> names;
  auto combined = combiner->combineSingle<QString>(
      QStringLiteral("patient"), row.stream(), std::tuple{names.stream()},
      [](std::optional<int> id, QList<QString> n) -> QCoro::Task<std::optional<QString>> {
        // None is a proper result here and is delivered, while the throw below delivers nothing.
        if (!id) co_return std::nullopt;
        if (*id < 0) throw std::runtime_error("kaputt");
        co_return n.value(*id);
      });
  CombinerCollector<std::optional<QString>> c(combined);
  names.add({QStringLiteral("Anna"), QStringLiteral("Bernd")});
  row.add(1);
  ASSERT_TRUE(spinCombiner([&] { return c.values.size() == 1; }));
  // Row 1 picks the second name, since value() counts from zero.
  EXPECT_EQ(c.values[0], QStringLiteral("Bernd"));
  EXPECT_TRUE(logs.contains(QStringLiteral("📦 Combining streams to build single item 'patient'.")));
  EXPECT_TRUE(logs.contains(QStringLiteral("✅ Successfully combined single 'patient' item.")));

  row.add(-1);  // fails: nothing is delivered for it
  ASSERT_TRUE(spinCombiner([&] { return reporter->exceptionMessages.size() == 1; }));
  EXPECT_TRUE(logs.contains(QStringLiteral("❌ Kombinierer fuer 'patient' fehlgeschlagen: kaputt")));
  EXPECT_EQ(reporter->hints[0], (Json{{"detailType", "patient"}}));

  row.add(std::nullopt);  // the row disappeared
  ASSERT_TRUE(spinCombiner([&] { return c.values.size() == 2; }));
  // The failed step before did not end the stream: the listener goes from "Bernd" straight to
  // none.
  EXPECT_EQ(c.values[1], std::nullopt);
  EXPECT_TRUE(logs.contains(QStringLiteral("✅ Successfully combined streams, resulting in a null 'patient' item.")));
  EXPECT_EQ(c.errors, 0);
}

TEST_F(StreamCombinerTest, LoadScopeHoldsTheLongWindowAndRestoresThePreviousOne) {
  // Differs from both the fixture's zero and the 2000 ms of the scope, so the last check can tell
  // a restored value from a default.
  StreamCombiner::setDebounceWindow(150ms);
  {
    StreamCombiner::LoadDebounceScope outer;
    EXPECT_EQ(StreamCombiner::debounceWindow(), 2000ms);
    {
      StreamCombiner::LoadDebounceScope inner;
      EXPECT_EQ(StreamCombiner::debounceWindow(), 2000ms);
    }
    // The inner scope put back what it had found, which was the long window of the outer one.
    // Resetting to a fixed value would end the outer scope's effect too early.
    EXPECT_EQ(StreamCombiner::debounceWindow(), 2000ms);
  }
  EXPECT_EQ(StreamCombiner::debounceWindow(), 150ms);
}

// ---- shareLatest

// A source that counts its subscriptions and hands out its controller.
struct CountingSource {
  StreamController<int> controller;
  int subscriptions = 0;
  Stream<int> stream() {
    // The function runs once per listener, so the counter shows how often the source was really
    // subscribed. It holds `this`, so the source must outlive every stream made from it.
    return Stream<int>([this](detail::Sink<int> sink) {
      ++subscriptions;
      return controller.stream().listenSink(std::move(sink));
    });
  }
};

TEST(ShareLatestTest, SharesOneSourceAndReplaysTheLatestValue) {
  CountingSource source;
  auto shared = StreamCombiner::shareLatest(source.stream());
  EXPECT_EQ(source.subscriptions, 0) << "cold until the first listener";

  CombinerCollector<int> first(shared);
  source.controller.add(1);
  source.controller.add(2);
  ASSERT_TRUE(spinCombiner([&] { return first.values.size() == 2; }));

  // A late listener gets the latest value 2 and not the earlier 1. The value comes from the shared
  // stream, since the source is not subscribed again.
  CombinerCollector<int> late(shared);
  ASSERT_TRUE(spinCombiner([&] { return late.values.size() == 1; }));
  EXPECT_EQ(late.values, QList<int>{2});
  source.controller.add(3);
  ASSERT_TRUE(spinCombiner([&] { return late.values.size() == 2 && first.values.size() == 3; }));
  // Two listeners, one subscription: the point of sharing is that the work behind the source is
  // not done twice.
  EXPECT_EQ(source.subscriptions, 1);
}

TEST(ShareLatestTest, EndsForGoodWhenTheLastListenerLeaves) {
  CountingSource source;
  auto shared = StreamCombiner::shareLatest(source.stream());
  {
    CombinerCollector<int> only(shared);
    source.controller.add(7);
    ASSERT_TRUE(spinCombiner([&] { return only.values.size() == 1; }));
  }
  // Leaving the block destroyed the only collector and with it the last subscription, and that
  // reaches the source without running the loop.
  EXPECT_FALSE(source.controller.hasListener()) << "the source subscription is cancelled";

  CombinerCollector<int> again(shared);
  // A listener that comes after the end still gets the last value 7 and then the end, so it is not
  // left waiting for changes.
  ASSERT_TRUE(spinCombiner([&] { return again.done; }));
  EXPECT_EQ(again.values, QList<int>{7});
  EXPECT_EQ(source.subscriptions, 1) << "never subscribed again";
  source.controller.add(8);
  // The source has no listener left, so the 8 must not arrive. Anyone who needs live values again
  // has to build a new shared stream.
  spinFor(20ms);
  EXPECT_EQ(again.values, QList<int>{7});
}

TEST(ShareLatestTest, AKeepAliveListenerKeepsTheStreamLiveForLaterScreens) {
  CountingSource source;
  auto shared = StreamCombiner::shareLatest(source.stream());
  // Ignores the values and just holds a place, so the listener count does not fall to zero when
  // the screen in the block below goes away.
  Subscription keepAlive = shared.listen([](const int&) {});
  {
    CombinerCollector<int> screen(shared);
    source.controller.add(1);
    ASSERT_TRUE(spinCombiner([&] { return screen.values.size() == 1; }));
  }
  CombinerCollector<int> nextScreen(shared);
  source.controller.add(2);
  // The 1 is replayed to the new listener and the 2 comes live, which shows that the source stayed
  // subscribed between the screens.
  ASSERT_TRUE(spinCombiner([&] { return nextScreen.values == QList<int>{1, 2}; }));
  EXPECT_FALSE(nextScreen.done);
  EXPECT_EQ(source.subscriptions, 1);
}

TEST(ShareLatestTest, AStreamWithoutValueEndsWithoutValue) {
  CountingSource source;
  auto shared = StreamCombiner::shareLatest(source.stream());
  { CombinerCollector<int> gone(shared); }
  // The only listener left before the source delivered anything, so there is nothing to replay and
  // a later one just gets the end.
  CombinerCollector<int> later(shared);
  ASSERT_TRUE(spinCombiner([&] { return later.done; }));
  EXPECT_TRUE(later.values.isEmpty());
}

}  // namespace
}  // namespace tolvane
