// The countdown part: it builds at once with the time left, ticks each
// second only while time is left, and reads 0 without an end or once the
// end has passed.

#include "access/login/CountdownBuilder.h"

#include <gtest/gtest.h>

namespace tolvane::access {
namespace {

using std::chrono::milliseconds;

TEST(CountdownBuilderTest, TicksWhileTimeIsLeftAndStopsAtZero) {
  qint64 nowMs = 1'000'000;
  QList<qint64> built;
  CountdownBuilder part([&] { return DateTime::fromMillisecondsSinceEpoch(nowMs); },
                        [&](milliseconds left) { built << left.count(); });
  part.show();
  part.setEnd(std::nullopt);
  EXPECT_FALSE(part.isTicking());
  part.setEnd(DateTime::fromMillisecondsSinceEpoch(nowMs + 2500));
  EXPECT_TRUE(part.isTicking());
  nowMs += 1000;
  part.tick();
  EXPECT_TRUE(part.isTicking());
  nowMs += 1600;  // past the end
  part.tick();
  EXPECT_FALSE(part.isTicking());
  EXPECT_EQ(built, (QList<qint64>{0, 2500, 1500, 0}));
  // An end already passed builds 0 and never ticks.
  part.setEnd(DateTime::fromMillisecondsSinceEpoch(nowMs - 1));
  EXPECT_FALSE(part.isTicking());
  EXPECT_EQ(part.left(), milliseconds(0));
}

}  // namespace
}  // namespace tolvane::access
