// The scrolled-to-end list: the tracker's decisions and the list on a real
// scroll area, with the fit check's delay fired by hand.
#include "UiTestSupport.h"
#include "ui/layout/ScrollEndWatcher.h"

#include <QLayout>
#include <QScrollBar>
#include <gtest/gtest.h>

using namespace tolvane::ui;
using namespace tolvane::ui::testing;

namespace {

// Takes the place of the real delay: start keeps the callback and the requested time, and nothing
// runs until the test calls fire. A later start replaces the earlier callback.
class ManualTimer : public DelayTimer {
 public:
  void start(int ms, std::function<void()> fire) override {
    lastMs = ms;
    fire_ = std::move(fire);
    running = true;
  }
  void cancel() override { running = false; }
  bool active() const override { return running; }
  void fire() {
    ASSERT_TRUE(running);
    // Cleared before the callback runs, so a callback that starts the timer again leaves it
    // running.
    running = false;
    fire_();
  }
  int lastMs = 0;
  bool running = false;

 private:
  std::function<void()> fire_;
};

// evaluate takes the scroll position and the largest position. With 730 as the end, 700 leaves 30
// and misses the limit, 710 leaves 20 and counts. Once reached, the state survives scrolling back
// and growth to 750; at 830, which is 100 past the remembered 730, it is dropped.
TEST(ScrollEndTrackerTest, TheEndCountsWithin24AndStaysUntilTheContentGrows) {
  ScrollEndTracker t;
  EXPECT_FALSE(t.evaluate(700, 730).changed);  // 30 from the end
  EXPECT_FALSE(t.reachedEnd());
  EXPECT_TRUE(t.evaluate(710, 730).changed);  // 20 from the end
  EXPECT_TRUE(t.reachedEnd());
  EXPECT_EQ(t.endExtent(), 730);
  EXPECT_FALSE(t.evaluate(0, 730).changed);  // back to the top
  EXPECT_TRUE(t.reachedEnd());
  EXPECT_FALSE(t.evaluate(0, 750).changed);  // grew by 20 only
  EXPECT_TRUE(t.evaluate(0, 830).changed);   // 100 appended
  EXPECT_FALSE(t.reachedEnd());
  EXPECT_TRUE(t.evaluate(830, 830).changed);
  EXPECT_TRUE(t.reachedEnd());
}

// A largest position of 0 means there is nothing to scroll, and the end then counts only after a
// delay. The check is handed the extent anew and refuses 300.
TEST(ScrollEndTrackerTest, FittingContentWaitsForTheFitCheck) {
  ScrollEndTracker t;
  EXPECT_EQ(t.evaluate(0, 0).timer, ScrollEndTracker::Timer::restart);
  EXPECT_FALSE(t.reachedEnd());
  EXPECT_EQ(t.evaluate(0, 300).timer, ScrollEndTracker::Timer::cancel);  // grew before the check
  EXPECT_FALSE(t.fitCheckFired(300.0));
  EXPECT_FALSE(t.reachedEnd());
  EXPECT_TRUE(t.fitCheckFired(0.0));
  EXPECT_TRUE(t.reachedEnd());
}

QWidget* block(int height) {
  auto* w = new QWidget();
  w->setFixedHeight(height);
  return w;
}

// The list owns the timer through the unique_ptr, so timer is valid just as long as list. The
// initializer of list reads timer and its callback writes to calls, so both stay declared above
// it.
struct ListFixture {
  ManualTimer* timer = new ManualTimer();
  QList<bool> calls;
  ScrollEndList* list;
  explicit ListFixture(QList<QWidget*> children)
      : list(new ScrollEndList(std::move(children), [this](bool v) { calls.append(v); }, {}, std::unique_ptr<DelayTimer>(timer))) {
    list->resize(300, 400);
    list->show();
    drainEvents();
  }
  // The body runs before the members are destroyed, so calls still exists while the list goes
  // down.
  ~ListFixture() { delete list; }
};

TEST(ScrollEndListTest, ContentThatFitsIsReadAfterTheDelay) {
  ListFixture f({block(100), block(100)});
  EXPECT_TRUE(f.timer->running);
  EXPECT_EQ(f.timer->lastMs, 1500);
  EXPECT_TRUE(f.calls.isEmpty());
  f.timer->fire();
  EXPECT_TRUE(f.calls.isEmpty());  // after the current pass
  drainEvents();
  EXPECT_EQ(f.calls, QList<bool>{true});
}

TEST(ScrollEndListTest, ScrollingToTheEndAndGrowingAgain) {
  ListFixture f({block(500), block(500)});
  QScrollBar* bar = f.list->verticalScrollBar();
  const int max = bar->maximum();
  // Makes sure that max - 30 and max - 20 are real positions away from the top.
  ASSERT_GT(max, 100);
  EXPECT_FALSE(f.timer->running);
  bar->setValue(max - 30);
  drainEvents();
  EXPECT_TRUE(f.calls.isEmpty());
  bar->setValue(max - 20);
  drainEvents();
  EXPECT_EQ(f.calls, QList<bool>{true});
  bar->setValue(0);
  drainEvents();
  EXPECT_EQ(f.calls, QList<bool>{true});  // scrolling back changes nothing

  auto* more = block(100);
  f.list->widget()->layout()->addWidget(more);
  drainEvents();
  EXPECT_EQ(f.calls, (QList<bool>{true, false}));
  // The maximum is read again because the added block moved the end.
  bar->setValue(bar->maximum());
  drainEvents();
  EXPECT_EQ(f.calls, (QList<bool>{true, false, true}));
}

TEST(ScrollEndListTest, GrowingBeforeTheFitCheckKeepsItUnread) {
  ListFixture f({block(100)});
  EXPECT_TRUE(f.timer->running);
  f.list->widget()->layout()->addWidget(block(900));
  drainEvents();
  EXPECT_FALSE(f.timer->running);  // cancelled by the growth
  EXPECT_TRUE(f.calls.isEmpty());
  EXPECT_FALSE(f.list->reachedEnd());
}

}  // namespace
