/*
 * Specifies event streams that run on the Qt event loop: queued delivery, cancellation, replay,
 * errors, closing, and the map, distinct, debounce and combineLatest operators. Most tests take
 * one path: a StreamController queues events, the loop is drained, and then the callbacks' records
 * are compared. Checks made before the drain prove that nothing arrives inside add or listen.
 * Callbacks write to locals by reference, so a subscription is declared after what it writes to
 * and is destroyed, and thereby cancelled, first. Tests that depend on real time poll with
 * waitUntil or let the loop run on with pump.
 */
#include "core/Stream.h"
#include "core/tests/EventDrain.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <string>

using namespace tolvane;
using namespace std::chrono_literals;

namespace {

using tolvane::testing::drainPostedEvents;

void pump(int ms) { tolvane::testing::runEventsFor(ms); }

// Runs the event loop until `pred` holds or `ms` milliseconds have passed.
template <class P>
bool waitUntil(P pred, int ms = 2000) {
  QDeadlineTimer deadline(ms);
  while (!pred()) {
    // The predicate is tried before the deadline, so a condition met in the last round still
    // counts even if the time ran out meanwhile.
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // processEvents returns at once when nothing is pending. Without the sleep this loop would
    // spin at full load while it waits for a timer or another thread.
    QThread::msleep(1);
  }
  return true;
}

// Collects the events of the subscriptions made through it. The callbacks capture this, so a
// Recorder must stay in place and outlive those subscriptions. Listening twice with the same one
// appends to the same lists.
struct Recorder {
  QList<int> values;
  QStringList errors;
  int done = 0;
  // The caller has to keep the result: a discarded Subscription is destroyed at once, which ends
  // the listening.
  Subscription listenTo(const Stream<int>& s) {
    return s.listen([this](const int& v) { values.append(v); },
                    [this](std::exception_ptr e) { errors.append(exceptionText(e)); }, [this] { ++done; });
  }
};

// Builds the exception_ptr without a throw, for the calls that take a ready pointer instead of an
// exception object.
std::exception_ptr failure(const char* text) { return std::make_exception_ptr(std::runtime_error(text)); }

TEST(Stream, SeveralListenersEachGetEveryValueInOrder) {
  StreamController<int> c;
  Recorder a, b;
  auto sa = a.listenTo(c.stream());
  auto sb = b.listenTo(c.stream());
  EXPECT_EQ(c.listenerCount(), 2u);
  c.add(1);
  c.add(2);
  c.add(3);
  drainPostedEvents();
  EXPECT_EQ(a.values, (QList<int>{1, 2, 3}));
  EXPECT_EQ(b.values, (QList<int>{1, 2, 3}));
}

TEST(Stream, DeliveryWaitsForTheEventLoop) {
  StreamController<int> c;
  Recorder r;
  auto s = r.listenTo(c.stream());
  c.add(7);
  EXPECT_TRUE(r.values.isEmpty());
  drainPostedEvents();
  EXPECT_EQ(r.values, QList<int>{7});
}

TEST(Stream, AListenerJoiningAfterAnAddDoesNotGetIt) {
  StreamController<int> c;
  Recorder early, late;
  auto se = early.listenTo(c.stream());
  c.add(1);
  // Who receives a value is settled when it is added, not when it is delivered. This listener
  // joins while 1 is still queued, yet it gets only 2.
  auto sl = late.listenTo(c.stream());
  c.add(2);
  drainPostedEvents();
  EXPECT_EQ(early.values, (QList<int>{1, 2}));
  EXPECT_EQ(late.values, QList<int>{2});
}

TEST(Stream, NoReentrantDeliveryWhenAListenerEmits) {
  StreamController<int> c;
  QList<int> got;
  // Rises above 1 only if the callback is entered while an earlier call of it is still running.
  int depth = 0;
  bool nested = false;
  bool addReturned = false;
  auto s = c.stream().listen([&](const int& v) {
    ++depth;
    if (depth > 1) nested = true;
    got.append(v);
    if (v == 1) {
      c.add(2);
      // The value added here is not delivered inside this call.
      EXPECT_EQ(got, QList<int>{1});
      addReturned = true;
    }
    --depth;
  });
  c.add(1);
  drainPostedEvents();
  EXPECT_TRUE(addReturned);
  EXPECT_FALSE(nested);
  EXPECT_EQ(got, (QList<int>{1, 2}));
}

TEST(Stream, AValueAddedInsideAListenerWaitsForTheNextTurnOfTheLoop) {
  StreamController<int> c;
  QList<int> got;
  auto s = c.stream().listen([&](const int& v) {
    got.append(v);
    if (v < 3) c.add(v + 1);
  });
  c.add(1);
  // After this single call only 1 has arrived; the 2 added inside the listener waits for a further
  // round. The drain below then follows the chain through 2 and 3, where v < 3 fails and nothing
  // more is added.
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(got, QList<int>{1});
  drainPostedEvents();
  EXPECT_EQ(got, (QList<int>{1, 2, 3}));
}

TEST(Stream, DestroyingTheSubscriptionDropsAnAlreadyQueuedEvent) {
  StreamController<int> c;
  Recorder r;
  {
    auto s = r.listenTo(c.stream());
    c.add(1);  // queued
  }            // cancelled before the loop ran
  drainPostedEvents();
  EXPECT_TRUE(r.values.isEmpty());
  EXPECT_EQ(c.listenerCount(), 0u);
}

TEST(Stream, CancelInsideACallbackStopsTheRestOfTheQueue) {
  StreamController<int> c;
  QList<int> got;
  // Declared ahead of the listen call because the callback captures it by reference and cancels it
  // from inside its own run. By then 2 and 3 are already queued, and both are dropped.
  Subscription s;
  s = c.stream().listen([&](const int& v) {
    got.append(v);
    s.cancel();
  });
  c.add(1);
  c.add(2);
  c.add(3);
  drainPostedEvents();
  EXPECT_EQ(got, QList<int>{1});
  EXPECT_FALSE(s.isActive());
}

TEST(Stream, CancellingOneListenerLeavesTheOthers) {
  StreamController<int> c;
  Recorder a, b;
  auto sa = a.listenTo(c.stream());
  auto sb = b.listenTo(c.stream());
  c.add(1);
  sa.cancel();
  c.add(2);
  drainPostedEvents();
  EXPECT_TRUE(a.values.isEmpty());
  EXPECT_EQ(b.values, (QList<int>{1, 2}));
}

TEST(Stream, SubscriptionMovesAndMoveAssignmentCancelsTheOldOne) {
  StreamController<int> c;
  Recorder a, b;
  Subscription held = a.listenTo(c.stream());
  Subscription moved = std::move(held);
  // A move hands the listener over instead of sharing it: the old handle reads as inactive and no
  // longer controls it.
  EXPECT_FALSE(held.isActive());
  EXPECT_TRUE(moved.isActive());
  c.add(1);
  drainPostedEvents();
  EXPECT_EQ(a.values, QList<int>{1});

  moved = b.listenTo(c.stream());  // cancels a's subscription
  EXPECT_EQ(c.listenerCount(), 1u);
  c.add(2);
  drainPostedEvents();
  EXPECT_EQ(a.values, QList<int>{1});
  EXPECT_EQ(b.values, QList<int>{2});
}

TEST(Stream, NoReplayUnlessAsked) {
  StreamController<int> c;  // Replay::None
  c.add(1);
  Recorder r;
  auto s = r.listenTo(c.stream());
  drainPostedEvents();
  EXPECT_TRUE(r.values.isEmpty());
  // Without replay the controller does not keep the value either, so latest() is empty in spite of
  // the add.
  EXPECT_FALSE(c.latest().has_value());
}

TEST(Stream, ReplayLatestGivesANewListenerTheLastValueAfterListenReturned) {
  StreamController<int> c(Replay::Latest);
  c.add(1);
  c.add(2);
  Recorder r;
  auto s = r.listenTo(c.stream());
  EXPECT_TRUE(r.values.isEmpty());  // not inside listen
  drainPostedEvents();
  // Only the newest value is replayed. 1 and 2 were both added with nobody listening, and r gets
  // just the 2.
  EXPECT_EQ(r.values, QList<int>{2});
  c.add(3);
  drainPostedEvents();
  EXPECT_EQ(r.values, (QList<int>{2, 3}));
  EXPECT_EQ(c.latest(), 3);
}

TEST(Stream, ReplayAfterCloseGivesTheLastValueThenTheEnd) {
  StreamController<int> c(Replay::Latest);
  c.add(5);
  // The kept value survives the close, so a listener that joins afterwards gets 5 as well as the
  // end.
  c.close();
  Recorder r;
  auto s = r.listenTo(c.stream());
  drainPostedEvents();
  EXPECT_EQ(r.values, QList<int>{5});
  EXPECT_EQ(r.done, 1);
}

TEST(Stream, FirstAndLastListenerHooks) {
  StreamController<int> c;
  int first = 0, last = 0;
  c.setOnFirstListener([&] { ++first; });
  c.setOnLastListenerLeft([&] { ++last; });
  Recorder a, b;
  auto sa = a.listenTo(c.stream());
  // The hooks run inside listen and cancel themselves, so their counts are checked without a
  // drain. They follow the listener count from 0 to 1 and from 1 to 0; b joining and a leaving run
  // neither.
  EXPECT_EQ(first, 1);
  auto sb = b.listenTo(c.stream());
  EXPECT_EQ(first, 1);
  sa.cancel();
  EXPECT_EQ(last, 0);
  sb.cancel();
  EXPECT_EQ(last, 1);
  sb.cancel();  // idempotent
  EXPECT_EQ(last, 1);
  // A new first listener runs the hook again.
  auto sc = a.listenTo(c.stream());
  EXPECT_EQ(first, 2);
  // Closing drops the hooks: neither runs any more.
  c.close();
  sc.cancel();
  auto sd = a.listenTo(c.stream());
  EXPECT_EQ(first, 2);
  EXPECT_EQ(last, 1);
}

TEST(Stream, AValueAddedByTheFirstListenerHookReachesThatListener) {
  StreamController<int> c;
  // The hook runs during listen, but the new listener must already be registered by then.
  // Otherwise 42 would reach nobody, as this controller does not replay.
  c.setOnFirstListener([&] { c.add(42); });  // "run the query"
  Recorder r;
  auto s = r.listenTo(c.stream());
  EXPECT_TRUE(r.values.isEmpty());
  drainPostedEvents();
  EXPECT_EQ(r.values, QList<int>{42});
}

TEST(Stream, ErrorsGoToOnErrorAndTheStreamGoesOn) {
  StreamController<int> c;
  Recorder r;
  auto s = r.listenTo(c.stream());
  c.add(1);
  // Takes the exception object itself, where other tests pass a ready exception_ptr. An error does
  // not end the stream, so the 2 still arrives after it.
  c.addError(std::runtime_error("kaputt"));
  c.add(2);
  drainPostedEvents();
  EXPECT_EQ(r.values, (QList<int>{1, 2}));
  EXPECT_EQ(r.errors, QStringList{QStringLiteral("kaputt")});
}

TEST(Stream, AnErrorWithoutOnErrorGoesToTheUncaughtHandler) {
  // Has to exist before the drain, since the error is delivered there and, with no error callback
  // given to listen, is reported as uncaught.
  UncaughtErrorCapture uncaught;
  StreamController<int> c;
  QList<int> got;
  auto s = c.stream().listen([&](const int& v) { got.append(v); });
  c.addError(failure("query failed"));
  c.add(3);
  drainPostedEvents();
  EXPECT_EQ(uncaught.messages(), QStringList{QStringLiteral("query failed")});
  EXPECT_EQ(got, QList<int>{3});
}

TEST(Stream, AThrowingListenerGoesToTheUncaughtHandlerAndKeepsListening) {
  UncaughtErrorCapture uncaught;
  StreamController<int> c;
  QList<int> got;
  auto s = c.stream().listen([&](const int& v) {
    // This is thrown while the loop delivers, so the caller of add never sees it. Only the value 1
    // is lost, and the subscription stays in place for the 2.
    if (v == 1) throw std::runtime_error("listener broke");
    got.append(v);
  });
  c.add(1);
  c.add(2);
  drainPostedEvents();
  EXPECT_EQ(uncaught.messages(), QStringList{QStringLiteral("listener broke")});
  EXPECT_EQ(got, QList<int>{2});
}

TEST(Stream, TheHandlerCanBeReplacedAndRestored) {
  std::vector<QString> seen;
  // Returns the handler it replaces. That one must be put back before the test ends, because the
  // lambda refers to the local list and would dangle afterwards.
  auto previous = setUncaughtErrorHandler([&](std::exception_ptr e) { seen.push_back(exceptionText(e)); });
  reportUncaughtError(failure("one"));
  setUncaughtErrorHandler(previous);
  EXPECT_EQ(seen, std::vector<QString>{QStringLiteral("one")});
  // An int is not a std::exception and has no what() to read, so the fixed text is used.
  EXPECT_EQ(exceptionText(std::make_exception_ptr(42)), QStringLiteral("unknown error"));
}

TEST(Stream, CloseSendsDoneAndLaterAddsAreIgnored) {
  StreamController<int> c;
  Recorder r;
  auto s = r.listenTo(c.stream());
  c.add(1);
  c.close();
  c.add(2);
  c.addError(failure("late"));
  drainPostedEvents();
  EXPECT_EQ(r.values, QList<int>{1});
  EXPECT_TRUE(r.errors.isEmpty());
  EXPECT_EQ(r.done, 1);
  EXPECT_TRUE(c.isClosed());
  // Closing has released the listener although its Subscription is still in scope.
  EXPECT_FALSE(c.hasListener());
}

TEST(Stream, DestroyingTheControllerEndsTheStream) {
  Recorder r;
  Stream<int> stream;
  Subscription s;
  {
    StreamController<int> c;
    stream = c.stream();
    s = r.listenTo(stream);
    c.add(1);
  }
  drainPostedEvents();
  // Destroying the controller acts like close, not like cancel: the 1 that was already queued
  // still arrives, and so does the end.
  EXPECT_EQ(r.values, QList<int>{1});
  EXPECT_EQ(r.done, 1);
  // The handle outlives the controller: a later listener gets only the end.
  Recorder late;
  auto sl = late.listenTo(stream);
  drainPostedEvents();
  EXPECT_EQ(late.done, 1);
}

TEST(Stream, ADefaultStreamNeverEmits) {
  Stream<int> never;
  Recorder r;
  auto s = r.listenTo(never);
  drainPostedEvents();
  EXPECT_TRUE(r.values.isEmpty());
  // Stream::empty() ends, but a default stream does not even do that, so a listener that waits for
  // the end would wait forever.
  EXPECT_EQ(r.done, 0);
}

TEST(Stream, CreateDeliversWhatTheProducerAddsInsideListenAfterwards) {
  int listens = 0, cancels = 0;
  // The producer runs inside listen, with a sink for that one listener, and the Subscription it
  // returns runs its function when that listener leaves. The first run adds 1 * 10 and the second
  // 2 * 10, so the values show which run fed which listener.
  auto stream = Stream<int>::create([&](StreamSink<int> sink) {
    ++listens;
    sink.add(listens * 10);
    return Subscription([&cancels] { ++cancels; });
  });
  Recorder a, b;
  auto sa = a.listenTo(stream);
  auto sb = b.listenTo(stream);
  EXPECT_EQ(listens, 2);  // a run per listener
  EXPECT_TRUE(a.values.isEmpty());
  drainPostedEvents();
  EXPECT_EQ(a.values, QList<int>{10});
  EXPECT_EQ(b.values, QList<int>{20});
  sa.cancel();
  EXPECT_EQ(cancels, 1);
  // Assigning an empty Subscription cancels the held one, just as cancel() does.
  sb = Subscription();
  EXPECT_EQ(cancels, 2);
}

TEST(Stream, ASinkKnowsWhenItsListenerLeft) {
  std::optional<StreamSink<int>> kept;
  auto stream = Stream<int>::create([&](StreamSink<int> sink) {
    // Keeps a copy beyond the producer call, as a source that adds values later would. The copy
    // still follows its listener and turns inactive once that listener cancels.
    kept = sink;
    return Subscription();
  });
  Recorder r;
  auto s = r.listenTo(stream);
  ASSERT_TRUE(kept);
  EXPECT_TRUE(kept->isActive());
  kept->add(1);
  s.cancel();
  EXPECT_FALSE(kept->isActive());
  // Neither value arrives: the 1 was queued and is dropped by the cancel, and this 2 comes after
  // it.
  kept->add(2);
  drainPostedEvents();
  EXPECT_TRUE(r.values.isEmpty());
}

TEST(Stream, ValueEmptyAndFromError) {
  Recorder v, e, f;
  auto sv = v.listenTo(Stream<int>::value(9));
  auto se = e.listenTo(Stream<int>::empty());
  auto sf = f.listenTo(Stream<int>::fromError(failure("nope")));
  drainPostedEvents();
  EXPECT_EQ(v.values, QList<int>{9});
  EXPECT_EQ(v.done, 1);
  EXPECT_TRUE(e.values.isEmpty());
  EXPECT_EQ(e.done, 1);
  EXPECT_EQ(f.errors, QStringList{QStringLiteral("nope")});
  // fromError sends the end as well as its error, whereas addError on a controller leaves the
  // stream open.
  EXPECT_EQ(f.done, 1);
}

TEST(Stream, ACallbackRunningANestedEventLoopGetsNoEventInsideIt) {
  StreamController<int> c;
  QList<int> got;
  int depth = 0;
  bool nested = false;
  auto s = c.stream().listen([&](const int& v) {
    if (++depth > 1) nested = true;
    got.append(v);
    if (v == 1) {
      c.add(2);
      c.add(3);
      // As a modal dialog or QCoro::waitFor would do.
      QEventLoop loop;
      QTimer::singleShot(20, &loop, &QEventLoop::quit);
      // 2 and 3 are already queued while this inner loop runs for about 20 ms, so it has every
      // chance to deliver them. The stream must hold them back until the callback has returned.
      loop.exec();
      EXPECT_EQ(got, QList<int>{1});
    }
    --depth;
  });
  c.add(1);
  ASSERT_TRUE(waitUntil([&] { return got.size() == 3; }));
  EXPECT_FALSE(nested);
  EXPECT_EQ(got, (QList<int>{1, 2, 3}));
}

TEST(Stream, EventsAreDeliveredOnTheThreadThatOwnsTheController) {
  QThread worker;
  worker.start();
  // Lives on the worker thread, so invokeMethod runs the lambdas there. The blocking connection
  // holds the main thread until a lambda has returned, which keeps the two threads from touching
  // the shared pointers at the same time.
  QObject anchor;
  anchor.moveToThread(&worker);
  // The three flags are atomic because the worker's callbacks write them while the main thread
  // polls.
  std::atomic<int> received{0};
  std::atomic<bool> rightThread{true};
  std::atomic<bool> debounced{false};
  std::shared_ptr<StreamController<int>> controller;
  std::shared_ptr<Subscription> sub, subDebounced;
  QThread* const workerThread = &worker;
  QThread* const mainThread = QThread::currentThread();
  QMetaObject::invokeMethod(&anchor, [&] {
    controller = std::make_shared<StreamController<int>>();
    sub = std::make_shared<Subscription>(controller->stream().listen([&](const int&) {
      if (QThread::currentThread() != workerThread) rightThread = false;
      ++received;
    }));
    subDebounced = std::make_shared<Subscription>(
        controller->stream().debounce(5ms).listen([&](const int&) {
          if (QThread::currentThread() != workerThread) rightThread = false;
          debounced = true;
        }));
    controller->add(1);
    controller->add(2);
  }, Qt::BlockingQueuedConnection);
  // The main thread's loop does not deliver them.
  drainPostedEvents();
  ASSERT_TRUE(waitUntil([&] { return received == 2 && debounced; }));
  EXPECT_TRUE(rightThread);
  // The subscriptions and the controller are released on the thread that delivers their events.
  // The anchor is also moved from here, since a QObject can only be pushed away by the thread it
  // lives in; its destructor then runs on the main thread, which owns it again.
  QMetaObject::invokeMethod(&anchor, [&] {
    sub.reset();
    subDebounced.reset();
    controller.reset();
    anchor.moveToThread(mainThread);
  }, Qt::BlockingQueuedConnection);
  // A QThread must have finished before it is destroyed. quit() only asks its event loop to stop,
  // and wait() blocks until the thread has ended.
  worker.quit();
  worker.wait();
}

// --- map

TEST(StreamMap, TransformsEveryValueForEveryListener) {
  StreamController<int> c;
  auto texts = c.stream().map([](int v) { return QString::number(v * 2); });
  QStringList a, b;
  auto sa = texts.listen([&](const QString& s) { a.append(s); });
  auto sb = texts.listen([&](const QString& s) { b.append(s); });
  EXPECT_EQ(c.listenerCount(), 2u);  // each listener subscribes on its own
  c.add(1);
  c.add(5);
  drainPostedEvents();
  EXPECT_EQ(a, (QStringList{"2", "10"}));
  EXPECT_EQ(b, (QStringList{"2", "10"}));
}

TEST(StreamMap, AThrowingMappingBecomesAnErrorEventAndTheStreamGoesOn) {
  StreamController<int> c;
  auto mapped = c.stream().map([](int v) {
    // Costs only this one value: 1 and 3 pass, the exception goes to the error callback in place
    // of the 2, and the end still comes through.
    if (v == 2) throw std::runtime_error("bad row");
    return v;
  });
  Recorder r;
  auto s = r.listenTo(mapped);
  c.add(1);
  c.add(2);
  c.add(3);
  c.close();
  drainPostedEvents();
  EXPECT_EQ(r.values, (QList<int>{1, 3}));
  EXPECT_EQ(r.errors, QStringList{QStringLiteral("bad row")});
  EXPECT_EQ(r.done, 1);
}

TEST(StreamMap, CancellingDropsAQueuedValueAndReleasesTheSource) {
  StreamController<int> c;
  int last = 0;
  c.setOnLastListenerLeft([&] { ++last; });
  Recorder r;
  // The mapped stream is a temporary, so the Subscription is all that is left to control the
  // chain. Cancelling it has to reach back through the mapping and release the listener on c.
  auto s = r.listenTo(c.stream().map([](int v) { return v + 1; }));
  c.add(1);
  s.cancel();
  drainPostedEvents();
  EXPECT_TRUE(r.values.isEmpty());
  EXPECT_EQ(last, 1);
}

// --- distinct

TEST(StreamDistinct, SkipsEqualConsecutiveValues) {
  StreamController<int> c;
  Recorder r;
  auto s = r.listenTo(c.stream().distinct());
  // Only neighbours are compared. The 1 after the run of 2s passes again, so these eight values
  // give 1, 2, 1, 3.
  for (int v : {1, 1, 2, 2, 2, 1, 3, 3}) c.add(v);
  drainPostedEvents();
  EXPECT_EQ(r.values, (QList<int>{1, 2, 1, 3}));
}

TEST(StreamDistinct, RemembersPerListenerAndTakesACustomEquality) {
  StreamController<QString> c;
  auto folded = c.stream().distinct([](const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
  });
  QStringList a, b;
  auto sa = folded.listen([&](const QString& s) { a.append(s); });
  c.add("Anna");
  c.add("ANNA");
  drainPostedEvents();
  // Joins after "Anna" was delivered and has nothing remembered, so "anna" is its first value and
  // passes. The older listener skips that value as equal to what it already had.
  auto sb = folded.listen([&](const QString& s) { b.append(s); });
  c.add("anna");
  c.add("Bert");
  drainPostedEvents();
  EXPECT_EQ(a, (QStringList{"Anna", "Bert"}));
  EXPECT_EQ(b, (QStringList{"anna", "Bert"}));
}

// --- debounce

TEST(StreamDebounce, ABurstGivesOnlyItsNewestValueAfterTheWindow) {
  StreamController<int> c;
  Recorder r;
  auto s = r.listenTo(c.stream().debounce(40ms));
  QElapsedTimer clock;
  clock.start();
  for (int v = 1; v <= 10; ++v) c.add(v);
  ASSERT_TRUE(waitUntil([&] { return !r.values.isEmpty(); }));
  // The bound is a little below the 40 ms window, which leaves room for a timer that fires
  // slightly early.
  EXPECT_GE(clock.elapsed(), 35);
  // Gives the loop two more windows of time, enough for a second value to show up if the burst had
  // produced one.
  pump(80);
  EXPECT_EQ(r.values, QList<int>{10});
}

TEST(StreamDebounce, EachValueRestartsTheWindow) {
  StreamController<int> c;
  Recorder r;
  QElapsedTimer clock;
  qint64 arrivedAt = -1;
  auto s = c.stream().debounce(250ms).listen([&](const int& v) {
    r.values.append(v);
    arrivedAt = clock.elapsed();
  });
  clock.start();
  qint64 longestGap = 0, lastAddAt = 0;
  for (int v = 1; v <= 3; ++v) {
    if (v > 1) pump(20);
    // Measures the pauses that really occurred, because a loaded machine can stretch the 20 ms
    // pump.
    longestGap = std::max(longestGap, clock.elapsed() - lastAddAt);
    lastAddAt = clock.elapsed();
    c.add(v);
  }
  ASSERT_TRUE(waitUntil([&] { return !r.values.isEmpty(); }));
  // If a pause reached the 250 ms window, 1 or 2 may rightly have been delivered on its own, and
  // the checks below would prove nothing.
  if (longestGap >= 250) GTEST_SKIP() << "the machine is too slow for this timing";
  EXPECT_EQ(r.values, QList<int>{3});
  // The window counts from the newest value. With two pauses of 20 ms, 3 arrives about 250 ms
  // after its own add and about 290 ms after the first.
  EXPECT_GE(arrivedAt - lastAddAt, 240);
}

TEST(StreamDebounce, ValuesFurtherApartThanTheWindowAllArrive) {
  StreamController<int> c;
  Recorder r;
  auto s = r.listenTo(c.stream().debounce(10ms));
  c.add(1);
  // Waiting for the 1 to arrive, instead of for a fixed time, makes sure its window is over before
  // the 2 is added, however slow the machine is.
  ASSERT_TRUE(waitUntil([&] { return r.values.size() == 1; }));
  c.add(2);
  ASSERT_TRUE(waitUntil([&] { return r.values.size() == 2; }));
  EXPECT_EQ(r.values, (QList<int>{1, 2}));
}

TEST(StreamDebounce, TheWindowInForceWhenAValueArrivesApplies) {
  StreamController<int> c;
  auto window = 10ms;
  Recorder r;
  // Takes a function instead of a fixed duration, and its result is read anew as values arrive.
  // The change to 2000 ms therefore holds for the 2, which is still waiting after 100 ms; under
  // the old 10 ms it would have come through.
  auto s = r.listenTo(c.stream().debounce([&] { return window; }));
  c.add(1);
  ASSERT_TRUE(waitUntil([&] { return r.values.size() == 1; }));
  window = 2000ms;
  c.add(2);
  pump(100);
  EXPECT_EQ(r.values, QList<int>{1});
}

TEST(StreamDebounce, TheEndPassesTheWaitingValueFirst) {
  StreamController<int> c;
  Recorder r;
  auto s = r.listenTo(c.stream().debounce(5s));
  c.add(1);
  c.add(2);
  c.close();
  drainPostedEvents();
  // The 5 s window has not passed, so it is the close that releases the waiting 2. The 1 was
  // already replaced by it and never arrives.
  EXPECT_EQ(r.values, QList<int>{2});
  EXPECT_EQ(r.done, 1);
}

TEST(StreamDebounce, CancellingWhileWaitingDeliversNothing) {
  StreamController<int> c;
  Recorder r;
  auto s = r.listenTo(c.stream().debounce(100ms));
  c.add(1);
  drainPostedEvents();  // the value waits in the debounce now
  s.cancel();
  // Runs past the 100 ms window, so a timer that had survived the cancel would show itself.
  pump(130);
  EXPECT_TRUE(r.values.isEmpty());
}

// --- combineLatest

TEST(StreamCombineLatest, WaitsForEveryStreamThenCombinesOnEachDelivery) {
  StreamController<int> numbers;
  StreamController<QString> names;
  QList<std::tuple<int, QString>> got;
  auto s = combineLatest(numbers.stream(), names.stream()).listen([&](const std::tuple<int, QString>& t) {
    got.append(t);
  });
  numbers.add(1);
  // While names has no value nothing goes out, and this 2 simply replaces the 1. The first tuple
  // is therefore (2, "a"), and no tuple with 1 appears.
  numbers.add(2);
  drainPostedEvents();
  EXPECT_TRUE(got.isEmpty());
  names.add("a");
  // Draining after each add completes one delivery at a time, which fixes the order between the
  // two controllers and gives one tuple per add from here on.
  drainPostedEvents();
  names.add("b");
  drainPostedEvents();
  numbers.add(3);
  drainPostedEvents();
  ASSERT_EQ(got.size(), 3);
  EXPECT_EQ(got[0], std::make_tuple(2, QString("a")));
  EXPECT_EQ(got[1], std::make_tuple(2, QString("b")));
  EXPECT_EQ(got[2], std::make_tuple(3, QString("b")));
}

TEST(StreamCombineLatest, ThreeStreamsThenMapped) {
  StreamController<int> a, b, c;
  QList<int> sums;
  auto s = combineLatest(a.stream(), b.stream(), c.stream())
               .map([](const std::tuple<int, int, int>& t) { return std::apply([](int x, int y, int z) { return x + y + z; }, t); })
               .listen([&](const int& v) { sums.append(v); });
  a.add(1);
  b.add(10);
  drainPostedEvents();
  EXPECT_TRUE(sums.isEmpty());
  c.add(100);
  drainPostedEvents();
  b.add(20);
  drainPostedEvents();
  // 1 + 10 + 100 = 111 once c completes the set, then 1 + 20 + 100 = 121 when b alone changes.
  EXPECT_EQ(sums, (QList<int>{111, 121}));
}

TEST(StreamCombineLatest, PassesErrorsAndEndsWhenAllSourcesEnded) {
  StreamController<int> a, b;
  QList<int> got;
  QStringList errors;
  int done = 0;
  auto s = combineLatest(a.stream(), b.stream())
               .listen([&](const std::tuple<int, int>& t) { got.append(std::get<0>(t) * 10 + std::get<1>(t)); },
                       [&](std::exception_ptr e) { errors.append(exceptionText(e)); }, [&] { ++done; });
  a.add(1);
  b.add(2);
  b.addError(failure("b failed"));
  drainPostedEvents();
  a.close();
  drainPostedEvents();
  // One ended source does not end the combination. The last value of a stays in use, so the 3 from
  // b still gives 1 * 10 + 3 = 13, and only the close of b brings the end.
  EXPECT_EQ(done, 0);
  b.add(3);
  drainPostedEvents();
  b.close();
  drainPostedEvents();
  EXPECT_EQ(got, (QList<int>{12, 13}));
  EXPECT_EQ(errors, QStringList{QStringLiteral("b failed")});
  EXPECT_EQ(done, 1);
}

TEST(StreamCombineLatest, EndsAtOnceWhenASourceEndsWithoutAValue) {
  StreamController<int> a, b;
  int done = 0;
  int bLeft = 0;
  b.setOnLastListenerLeft([&] { ++bLeft; });
  auto s = combineLatest(a.stream(), b.stream()).listen([](const std::tuple<int, int>&) {}, {}, [&] { ++done; });
  // With a ended before it had a value, no tuple can ever be formed, so the combination ends
  // without waiting for b.
  a.close();
  drainPostedEvents();
  EXPECT_EQ(done, 1);
  EXPECT_EQ(bLeft, 1);  // the other source was released
}

TEST(StreamCombineLatest, CancellingReleasesEverySource) {
  StreamController<int> a, b;
  int left = 0;
  a.setOnLastListenerLeft([&] { ++left; });
  b.setOnLastListenerLeft([&] { ++left; });
  QList<int> got;
  auto s = combineLatest(a.stream(), b.stream()).listen([&](const std::tuple<int, int>& t) {
    got.append(std::get<0>(t));
  });
  EXPECT_EQ(a.listenerCount(), 1u);
  a.add(1);
  b.add(1);
  // Both values are queued but not yet combined. Cancelling drops them and leaves both sources, so
  // the shared count reaches 2.
  s.cancel();
  drainPostedEvents();
  EXPECT_TRUE(got.isEmpty());
  EXPECT_EQ(left, 2);
}

TEST(StreamCombineLatest, AListOfStreamsGivesTheLatestValuesInListOrder) {
  StreamController<int> a, b, c;
  QList<QList<int>> got;
  auto s = combineLatest(QList<Stream<int>>{a.stream(), b.stream(), c.stream()}).listen([&](const QList<int>& l) {
    got.append(l);
  });
  // The value of c comes before that of a, yet the results follow the positions in the list: {1,
  // 2, 3}, then {4, 2, 3} when a changes.
  c.add(3);
  a.add(1);
  drainPostedEvents();
  EXPECT_TRUE(got.isEmpty());
  b.add(2);
  drainPostedEvents();
  a.add(4);
  drainPostedEvents();
  EXPECT_EQ(got, (QList<QList<int>>{{1, 2, 3}, {4, 2, 3}}));
}

TEST(StreamCombineLatest, AnEmptyListGivesOneEmptyListThenTheEnd) {
  QList<QList<int>> got;
  int done = 0;
  auto s = combineLatest(QList<Stream<int>>{}).listen([&](const QList<int>& l) { got.append(l); }, {}, [&] { ++done; });
  // With no sources there is nothing to wait for, but the empty list still comes from the event
  // loop and not inside listen.
  EXPECT_TRUE(got.isEmpty());
  drainPostedEvents();
  EXPECT_EQ(got, (QList<QList<int>>{QList<int>{}}));
  EXPECT_EQ(done, 1);
}

TEST(StreamCombineLatest, CombinedThenDebouncedCollapsesABurst) {
  StreamController<int> a, b;
  QList<QList<int>> got;
  auto s = combineLatest(QList<Stream<int>>{a.stream(), b.stream()})
               .debounce(30ms)
               .listen([&](const QList<int>& l) { got.append(l); });
  a.add(1);
  b.add(1);
  a.add(2);
  b.add(3);
  // The four adds can make several combined lists, such as {1, 1}. The 30 ms window lets only the
  // newest, {2, 3}, through.
  ASSERT_TRUE(waitUntil([&] { return !got.isEmpty(); }));
  pump(60);
  EXPECT_EQ(got, (QList<QList<int>>{QList<int>{2, 3}}));
}

// --- a table-stream-like source, as the data layer builds it

TEST(Stream, AQueryStreamRunsOnTheFirstListenerAndStopsForGoodWithTheLast) {
  auto controller = std::make_shared<StreamController<QList<int>>>();
  int runs = 0;
  // The controller stores this as a hook, so a strong pointer here would form a cycle and keep it
  // from being freed. The rows tell the runs apart: run 1 adds {1}, run 2 adds {2, 2}.
  auto run = [&, weak = std::weak_ptr(controller)] {
    ++runs;
    if (auto c = weak.lock()) c->add(QList<int>(runs, runs));
  };
  controller->setOnFirstListener(run);
  // Closing makes the stop final. A closed controller has dropped its hooks, so the next listener
  // does not start the query again and gets only the end.
  controller->setOnLastListenerLeft([weak = std::weak_ptr(controller)] {
    if (auto c = weak.lock()) c->close();
  });
  QList<QList<int>> a;
  auto sa = controller->stream().listen([&](const QList<int>& rows) { a.append(rows); });
  EXPECT_EQ(runs, 1);
  drainPostedEvents();
  EXPECT_EQ(a, (QList<QList<int>>{{1}}));
  run();  // a change announcement
  drainPostedEvents();
  EXPECT_EQ(a.size(), 2);
  sa.cancel();
  EXPECT_TRUE(controller->isClosed());
  int done = 0;
  auto sb = controller->stream().listen([](const QList<int>&) {}, {}, [&] { ++done; });
  drainPostedEvents();
  // Still 2: one run by the first listener and one by the direct call above.
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(done, 1);
}

}  // namespace
