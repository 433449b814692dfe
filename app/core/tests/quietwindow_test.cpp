/*
 * Feeds integers into a StreamController, passes its stream through quietWindow and checks which
 * values come out and when. Values reach the listener from the event loop, so after adding
 * something a test has to run the loop before it looks at the Recorder. drainPostedEvents delivers
 * what is due now, while pump lets real time pass so that a window can run out. Tests that must
 * not see a window end use 10 seconds or more; those that wait for the end use short windows, and
 * some of them skip when the machine was too slow to prove anything.
 */
#include "core/QuietWindow.h"
#include "core/tests/EventDrain.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>

#include <gtest/gtest.h>

using namespace tolvane;
using namespace std::chrono_literals;

namespace {

using tolvane::testing::drainPostedEvents;

void pump(int ms) { tolvane::testing::runEventsFor(ms); }

// The callbacks keep a pointer to this object, so it must outlive the subscription and stay where
// it is. The tests declare the Recorder before the subscription, which is therefore destroyed
// first.
struct Recorder {
  QList<int> values;
  int done = 0;
  Subscription listenTo(const Stream<int>& s) {
    return s.listen([this](const int& v) { values.append(v); }, {}, [this] { ++done; });
  }
};

TEST(QuietWindow, AChangeAfterQuietGoesInTheNextTurnNotAfterTheWindow) {
  StreamController<int> c;
  Recorder r;
  // Ten seconds is far longer than the test runs, so a value that arrives here can't have waited
  // for the window.
  auto s = r.listenTo(quietWindow(c.stream(), 10s));
  c.add(1);
  drainPostedEvents();
  EXPECT_EQ(r.values, QList<int>{1});
}

TEST(QuietWindow, WhenTheStartCountsAsAChangeAValueRightAfterItIsHeld) {
  StreamController<int> c;
  Recorder r;
  auto s = r.listenTo(quietWindow(c.stream(), 150ms, QuietStart::afterWindow));
  QElapsedTimer clock;
  clock.start();
  c.add(1);
  drainPostedEvents();
  // Once 150 ms have gone by the value may rightly be out, and the emptiness check below would
  // fail without a fault in the window.
  if (clock.elapsed() >= 150) GTEST_SKIP() << "the machine is too slow for this timing";
  EXPECT_TRUE(r.values.isEmpty());
  pump(300);
  EXPECT_EQ(r.values, QList<int>{1});
  c.add(2);  // after quiet: at once
  drainPostedEvents();
  EXPECT_EQ(r.values, (QList<int>{1, 2}));
}

TEST(QuietWindow, TheFirstValueGoesWhileItComesWhereAskedAndTheNextOnesAreHeld) {
  StreamController<int> c;
  Recorder r;
  auto s = r.listenTo(quietWindow(c.stream(), 10min, QuietStart::firstAtOnce));
  c.add(1);
  QCoreApplication::sendPostedEvents();  // the controller's queue; no timer
  EXPECT_EQ(r.values, QList<int>{1});
  // 3 takes the place of 2 while both are held, so closing the stream releases 3 alone and the
  // list reads 1, 3.
  c.add(2);
  c.add(3);
  drainPostedEvents();
  pump(30);
  EXPECT_EQ(r.values, QList<int>{1}) << "the window counts from the first value";
  c.close();
  drainPostedEvents();
  EXPECT_EQ(r.values, (QList<int>{1, 3}));
  EXPECT_EQ(r.done, 1);
}

TEST(QuietWindow, TheValuesOfOneTurnFoldIntoTheNewest) {
  StreamController<int> c;
  Recorder r;
  auto s = r.listenTo(quietWindow(c.stream(), 10s));
  // All five are added before the loop runs again. The first change goes out in the next turn, not
  // inside add, so 5 has replaced the others by then.
  for (int v = 1; v <= 5; ++v) c.add(v);
  drainPostedEvents();
  EXPECT_EQ(r.values, QList<int>{5});
}

TEST(QuietWindow, ABurstAfterTheFirstChangeWaitsForQuietAndGivesItsNewestValue) {
  StreamController<int> c;
  Recorder r;
  auto s = r.listenTo(quietWindow(c.stream(), 200ms));
  QElapsedTimer clock;
  clock.start();
  c.add(1);
  drainPostedEvents();
  // Tracks the longest real pause between two adds. The pumps ask for 20 ms, but a busy machine
  // can stretch them, and a pause of 200 ms would end the burst early.
  qint64 longestGap = 0, lastAddAt = clock.elapsed();
  for (int v = 2; v <= 4; ++v) {
    pump(20);
    longestGap = std::max(longestGap, clock.elapsed() - lastAddAt);
    lastAddAt = clock.elapsed();
    c.add(v);
  }
  drainPostedEvents();
  if (longestGap >= 200) GTEST_SKIP() << "the machine is too slow for this timing";
  EXPECT_EQ(r.values, QList<int>{1}) << "the burst is held while it lasts";
  // Twice the window, counted from after the last add, so quiet is reached and 4, the newest of 2,
  // 3 and 4, goes out.
  pump(400);
  EXPECT_EQ(r.values, (QList<int>{1, 4}));
}

TEST(QuietWindow, ABurstThatNeverPausesIsStillSeenWhileItLasts) {
  StreamController<int> c;
  Recorder r;
  auto s = r.listenTo(quietWindow(c.stream(), 40ms));
  // Values every 10 ms for well over the longest hold of a burst.
  QElapsedTimer clock;
  clock.start();
  int v = 0;
  // A value every 10 ms leaves no 40 ms pause, so what comes out here is due to the limit on the
  // hold. The loop lasts three such holds, which leaves room for the leading value and two held
  // ones with one hold to spare.
  while (clock.elapsed() < 40 * kQuietBurstHold * 3) {
    c.add(++v);
    pump(10);
  }
  const qsizetype whileItLasted = r.values.size();
  pump(200);
  EXPECT_GE(whileItLasted, 3) << "the leading value and at least two held ones";
  EXPECT_EQ(r.values.last(), v);
}

TEST(QuietWindow, TheEndPassesTheHeldValueAndCancellingDropsIt) {
  for (const bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "cancelled" : "ended");
    StreamController<int> c;
    Recorder r;
    auto s = r.listenTo(quietWindow(c.stream(), 10s));
    c.add(1);
    drainPostedEvents();
    c.add(2);  // within the window: held
    drainPostedEvents();
    if (cancel) {
      s.cancel();
    } else {
      c.close();
    }
    drainPostedEvents();
    EXPECT_EQ(r.values, cancel ? QList<int>{1} : (QList<int>{1, 2}));
    EXPECT_EQ(r.done, cancel ? 0 : 1);
  }
}

TEST(QuietWindow, TheWindowInForceWhenAValueArrivesApplies) {
  StreamController<int> c;
  // The lambda reads this variable by reference, so the assignment further down takes effect
  // without building a new quiet window.
  auto window = 0ms;
  Recorder r;
  auto s = r.listenTo(quietWindow(c.stream(), [&] { return window; }));
  c.add(1);
  drainPostedEvents();
  c.add(2);
  drainPostedEvents();
  EXPECT_EQ(r.values, (QList<int>{1, 2})) << "no window: every turn's value goes";
  window = 10s;
  c.add(3);
  drainPostedEvents();
  EXPECT_EQ(r.values, (QList<int>{1, 2})) << "the value came right after the last: held";
}

// A value held by a wide window goes as soon as the window is narrowed and
// the quiet windows are told; told without a narrower window, or about a
// window that holds nothing, nothing changes.
TEST(QuietWindow, AValueHeldByAWiderWindowGoesWhenTheWindowIsNarrowed) {
  StreamController<int> c;
  // The type is spelled out because auto would deduce seconds from 10s, and the later assignment
  // of 0ms would not compile.
  std::chrono::milliseconds window = 10s;
  Recorder r;
  Recorder idle;
  StreamController<int> other;
  auto s = r.listenTo(quietWindow(c.stream(), [&] { return window; }));
  auto t = idle.listenTo(quietWindow(other.stream(), [&] { return window; }));
  c.add(1);
  drainPostedEvents();
  c.add(2);
  drainPostedEvents();
  ASSERT_EQ(r.values, (QList<int>{1})) << "the second value came within the window: held";
  quietWindowsNarrowed();
  drainPostedEvents();
  EXPECT_EQ(r.values, (QList<int>{1})) << "the same window: still held";
  window = 0ms;
  quietWindowsNarrowed();
  drainPostedEvents();
  EXPECT_EQ(r.values, (QList<int>{1, 2})) << "the narrowed window has passed: the held value goes";
  EXPECT_TRUE(idle.values.isEmpty());
  c.add(3);
  drainPostedEvents();
  EXPECT_EQ(r.values, (QList<int>{1, 2, 3})) << "with the narrowed window the next value goes in its turn";
}

}  // namespace
