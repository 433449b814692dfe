/*
 * Pins down how a StateHolder pairs a value that can be read at once with a change stream that
 * delivers later, from the Qt event loop. The tests subscribe through changes(), emit states, and
 * drain the posted events before they look at what the callbacks recorded. Each Subscription stays
 * in a named variable, since destroying it cancels the listener.
 */
#include "core/StateHolder.h"
#include "core/tests/EventDrain.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <gtest/gtest.h>

using namespace tolvane;

namespace {

using tolvane::testing::drainPostedEvents;

struct CounterState {
  int count = 0;
  QString label;
  bool operator==(const CounterState&) const = default;
  // An empty optional keeps the current field: copyWith(3) on {0, "start"} gives {3, "start"}.
  CounterState copyWith(std::optional<int> c, std::optional<QString> l = {}) const {
    return CounterState{c.value_or(count), l.value_or(label)};
  }
};

class CounterHolder : public StateHolder<CounterState> {
 public:
  CounterHolder() : StateHolder(CounterState{0, QStringLiteral("start")}) {}
  void increment() { emit(state().copyWith(state().count + 1)); }
};

TEST(StateHolder, StartsWithTheInitialStateAndEmitsNothing) {
  CounterHolder h;
  QList<CounterState> seen;
  auto s = h.changes().listen([&](const CounterState& st) { seen.append(st); });
  drainPostedEvents();
  EXPECT_EQ(h.state(), (CounterState{0, "start"}));
  EXPECT_TRUE(seen.isEmpty());
}

TEST(StateHolder, EmitTakesANewStateAndSendsIt) {
  CounterHolder h;
  QList<int> seen;
  auto s = h.changes().listen([&](const CounterState& st) { seen.append(st.count); });
  h.increment();
  EXPECT_EQ(h.state().count, 1);  // at once
  EXPECT_TRUE(seen.isEmpty());    // the stream delivers from the event loop
  h.increment();
  drainPostedEvents();
  EXPECT_EQ(seen, (QList<int>{1, 2}));
}

TEST(StateHolder, EmitSkipsAnEqualState) {
  StateHolder<CounterState> h(CounterState{1, "a"});
  QList<CounterState> seen;
  auto s = h.changes().listen([&](const CounterState& st) { seen.append(st); });
  EXPECT_FALSE(h.emit(CounterState{1, "a"}));
  EXPECT_TRUE(h.emit(CounterState{1, "b"}));
  EXPECT_FALSE(h.emit(CounterState{1, "b"}));
  // Only the state held now counts for the comparison. "a" is accepted again because "b" came in
  // between.
  EXPECT_TRUE(h.emit(CounterState{1, "a"}));
  drainPostedEvents();
  ASSERT_EQ(seen.size(), 2);
  EXPECT_EQ(seen[0].label, "b");
  EXPECT_EQ(seen[1].label, "a");
}

TEST(StateHolder, ChangesDoNotReplayTheCurrentState) {
  StateHolder<int> h(0);
  h.emit(5);
  QList<int> seen;
  auto s = h.changes().listen([&](const int& v) { seen.append(v); });
  drainPostedEvents();
  EXPECT_TRUE(seen.isEmpty());
  EXPECT_EQ(h.state(), 5);
}

TEST(StateHolder, SeveralListenersAndCancellation) {
  StateHolder<int> h(0);
  QList<int> a, b;
  auto sa = h.changes().listen([&](const int& v) { a.append(v); });
  auto sb = h.changes().listen([&](const int& v) { b.append(v); });
  h.emit(1);
  // The 1 is already queued for both listeners here. Cancelling drops it for b, while a still gets
  // 1 and 2.
  sb.cancel();
  h.emit(2);
  drainPostedEvents();
  EXPECT_EQ(a, (QList<int>{1, 2}));
  EXPECT_TRUE(b.isEmpty());
}

TEST(StateHolder, CloseEndsTheChangesAndLaterEmitsOnlySetTheValue) {
  StateHolder<int> h(0);
  QList<int> seen;
  int done = 0;
  auto s = h.changes().listen([&](const int& v) { seen.append(v); }, {}, [&] { ++done; });
  h.emit(1);
  h.close();
  EXPECT_TRUE(h.isClosed());
  // After the close emit still stores the value and returns true, but seen stays at {1}.
  EXPECT_TRUE(h.emit(2));
  EXPECT_EQ(h.state(), 2);
  h.close();
  drainPostedEvents();
  EXPECT_EQ(seen, QList<int>{1});
  EXPECT_EQ(done, 1);
}

TEST(StateHolder, DestroyingTheHolderEndsTheChanges) {
  int done = 0;
  // Declared outside the block so that it outlives the holder and can still receive the end.
  Subscription s;
  {
    StateHolder<int> h(0);
    s = h.changes().listen([](const int&) {}, {}, [&] { ++done; });
  }
  drainPostedEvents();
  EXPECT_EQ(done, 1);
}

}  // namespace
