// The count stepper's buttons and its typed count.
#include "ui/components/CountStepper.h"

#include <gtest/gtest.h>

namespace tolvane::ui {
namespace {

TEST(CountStepper, ButtonsKeepOneToNineHundredNinetyNineAndFocusLossOnlyAFloor) {
  struct Step {
    const char* text;
    qint64 current;
    int step;
    qint64 expected;
  };
  // The typed text is the starting point, with blanks around it ignored, and the result is held
  // within 1 to 999. So " 7 " less one gives 6 although the row says 5, and 1500 plus one drops to
  // 999.
  for (const Step& c : std::vector<Step>{{"5", 5, +1, 6},
                                         {" 7 ", 5, -1, 6},
                                         {"abc", 5, +1, 6},  // unreadable: from the row's count
                                         {"1", 1, -1, 1},
                                         {"999", 999, +1, 999},
                                         {"1500", 3, +1, 999}})
    EXPECT_EQ(steppedCount(QString::fromLatin1(c.text), c.current, c.step), c.expected) << c.text;

  struct Commit {
    const char* text;
    qint64 current;
    CommittedCount expected;
  };
  // The flag tells whether the count differs from the current one. 0 is raised to 1, but 1500
  // stays, as no upper limit applies here. Empty text keeps the current 4.
  for (const Commit& c : std::vector<Commit>{{"0", 4, {1, true}},
                                             {"1500", 4, {1500, true}},
                                             {"4", 4, {4, false}},
                                             {"", 4, {4, false}},
                                             {"-3", 1, {1, false}}})
    EXPECT_EQ(committedCount(QString::fromLatin1(c.text), c.current), c.expected) << c.text;
}

}  // namespace
}  // namespace tolvane::ui
