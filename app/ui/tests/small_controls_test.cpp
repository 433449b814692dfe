// Small shared controls: the info line, the settled tab index, the dialog's
// close-back, the pen cursors of a canvas and the optional-field text rule.
#include "UiTestSupport.h"
#include "ui/components/Components.h"
#include "ui/drawing/PenCursor.h"
#include "ui/feedback/Dialog.h"
#include "ui/fields/TextFieldRules.h"
#include "ui/page/PageTabs.h"
#include "ui/theme/Motion.h"

#include <QLineEdit>
#include <QPixmap>
#include <gtest/gtest.h>

using namespace tolvane;
using namespace tolvane::ui;
using namespace tolvane::ui::testing;

namespace {

// Reduce motion on or off for one block.
struct MotionForTest {
  explicit MotionForTest(bool reduced) { setReduceMotionOverride(reduced); }
  // Clears the override instead of restoring an earlier one, so nested blocks would not give the
  // outer setting back.
  ~MotionForTest() { setReduceMotionOverride(std::nullopt); }
};

TEST(TabIndexReporterTest, OnlySettledIndexesAreReported) {
  QWidget page;
  PageTabController controller(3, 0);
  provideTabController(&page, &controller);
  QList<int> reported;
  // The controller is provided on the page, one level above the reporter's parent, so the reporter
  // has to find it through its ancestors.
  auto* holder = new QWidget(&page);
  auto* reporter = new TabIndexReporter(new QWidget(), [&](int i) { reported.append(i); }, holder);
  EXPECT_EQ(reporter->controller(), &controller);
  controller.jumpTo(2);  // no move: at once
  EXPECT_EQ(reported, QList<int>{2});
  {
    // A move reports once, after it settled, never while it runs.
    MotionForTest motion(false);
    // The list still holds only 2 while the move runs; finishMove ends it at once, without waiting
    // for the animation, and 1 is added.
    controller.animateTo(1);
    EXPECT_EQ(reported, QList<int>{2});
    controller.finishMove();
  }
  EXPECT_EQ(reported, (QList<int>{2, 1}));
  {
    MotionForTest motion(true);
    // With motion reduced the change settles inside this call, so no finishMove is needed, and 0
    // must appear once and not twice.
    controller.animateTo(0);  // no move under reduce motion: once
  }
  EXPECT_EQ(reported, (QList<int>{2, 1, 0}));
}

TEST(TabIndexReporterTest, AMovedReporterFollowsTheNewControllerAndForgetsTheOld) {
  QWidget first, second;
  PageTabController a(3, 0), b(3, 0);
  provideTabController(&first, &a);
  provideTabController(&second, &b);
  QList<int> reported;
  auto* reporter = new TabIndexReporter(nullptr, [&](int i) { reported.append(i); }, &first);
  // The new parent makes the reporter look up its controller again: jumps of `a` no longer reach
  // the list, those of `b` do.
  reporter->setParent(&second);
  EXPECT_EQ(reporter->controller(), &b);
  a.jumpTo(1);
  EXPECT_TRUE(reported.isEmpty());
  b.jumpTo(2);
  EXPECT_EQ(reported, QList<int>{2});
  delete reporter;
  b.jumpTo(1);  // gone: nothing is called
  EXPECT_EQ(reported, QList<int>{2});
}

TEST(DialogCloseBackTest, PopsPolitelyToTheRememberedDepthAndStopsAtARefusal) {
  struct Stack {
    int depth = 5;
    // With 0 no page refuses in these runs, since the depth never falls that far.
    int refuseAt = 0;  // the depth whose top page refuses
    // The callbacks hold `this`, so the Stack must outlive the access object made from it.
    PageStackAccess access() {
      return {[this] { return depth; },
              [this] {
                if (depth == refuseAt) return false;
                --depth;
                return true;
              }};
    }
  };
  Stack plain;
  // The result is the number of pages popped: from depth 5 to 2 makes 3.
  EXPECT_EQ(closeBackTo(2, plain.access()), 3);
  EXPECT_EQ(plain.depth, 2);
  Stack refusing;
  refusing.refuseAt = 4;
  // The pop from 5 to 4 succeeds, then the page at 4 refuses. The loop must end there with 1, or
  // it would ask the same page forever.
  EXPECT_EQ(closeBackTo(2, refusing.access()), 1);
  EXPECT_EQ(refusing.depth, 4);
  Stack unregistered;
  // Without a remembered depth nothing is popped.
  EXPECT_EQ(closeBackTo(std::nullopt, unregistered.access()), 0);
  EXPECT_EQ(unregistered.depth, 5);
}

TEST(PenCursorsTest, NormalFirstThenPainAndAFailedPenKeepsTheNormalCursor) {
  QList<QColor> asked;
  const QCursor made(QPixmap(4, 4));
  // Records each colour before deciding, so the failed red request shows up in `asked` too.
  const auto failPain = [&](const QColor& color, double) -> std::optional<QCursor> {
    asked.append(color);
    if (color == QColor(Qt::red)) return std::nullopt;
    return made;
  };
  const auto cursors = preparePenCursors(Qt::black, Qt::red, 1.0, failPain);
  EXPECT_EQ(asked, (QList<QColor>{Qt::black, Qt::red}));
  EXPECT_TRUE(cursors.contains(FormDrawingPen::normal));
  // A failed pen gets no entry at all; the fallback to the normal cursor happens at lookup, in
  // cursorForPen. With an empty map there is nothing to fall back to, so the result is empty.
  EXPECT_FALSE(cursors.contains(FormDrawingPen::pain));
  ASSERT_TRUE(cursorForPen(cursors, FormDrawingPen::pain).has_value());
  EXPECT_FALSE(cursorForPen({}, FormDrawingPen::pain).has_value());
}

TEST(TextFieldRulesTest, OptionalFieldsSaveTrimmedTextOrNothing) {
  EXPECT_EQ(trimmedOrNone("  Berufsgenossenschaft "), std::optional<QString>("Berufsgenossenschaft"));
  // Text that is empty after trimming counts as no value, so blanks and a tab give the same result
  // as an empty field.
  EXPECT_EQ(trimmedOrNone(" \t "), std::nullopt);
  EXPECT_EQ(trimmedOrNone(""), std::nullopt);
}

}  // namespace
