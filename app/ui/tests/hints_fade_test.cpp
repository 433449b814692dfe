// The hints box (its rows, count and action) and the leave of a finished
// card (fade, then collapse, or at once under reduce motion).

#include "ui/cards/HintsBox.h"
#include "ui/motion/FadeCollapse.h"
#include "ui/theme/Motion.h"

#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

namespace tolvane::ui {
namespace {

// The rows share one callback, so the click on the second row's button is enough to count one
// opening.
TEST(HintsBoxTest, OneRowPerHintInOrderEachLeadingToThePrescription) {
  int opened = 0;
  HintsBox box({QStringLiteral("Therapiebericht fehlt"), QStringLiteral("Rezept läuft ab")}, [&] { ++opened; });
  EXPECT_EQ(box.maximumWidth(), 920);
  ASSERT_EQ(box.actions().size(), 2);
  QStringList texts;
  for (const QLabel* l : box.findChildren<QLabel*>()) texts << l->text();
  EXPECT_LT(texts.indexOf(QStringLiteral("Therapiebericht fehlt")), texts.indexOf(QStringLiteral("Rezept läuft ab")));
  EXPECT_EQ(box.actions()[1]->text(), QStringLiteral("Zum Rezept"));
  box.actions()[1]->click();
  EXPECT_EQ(opened, 1);
}

TEST(FadeCollapseTest, FadesOverHalfASecondThenCollapsesOverFourTenths) {
  EXPECT_EQ(fadeCollapseAt(0), (FadeCollapseFrame{1.0, 1.0, false}));
  // Halfway through the 500 ms fade the height is still whole, as the collapse waits for the fade
  // to end.
  const FadeCollapseFrame mid = fadeCollapseAt(250);
  EXPECT_GT(mid.opacity, 0.0);
  EXPECT_LT(mid.opacity, 0.5) << "ease-out: more than half gone at half time";
  EXPECT_EQ(mid.heightFactor, 1.0);
  EXPECT_EQ(fadeCollapseAt(700).opacity, 0.0);
  // 700 ms is 200 ms into the 400 ms collapse, so half the height is left.
  EXPECT_NEAR(fadeCollapseAt(700).heightFactor, 0.5, 0.01);
  EXPECT_TRUE(fadeCollapseAt(900).done);
}

TEST(FadeCollapseTest, RunsOnItsClockAndComesBackWhole) {
  setReduceMotionOverride(false);
  qint64 now = 100;
  FadeCollapse fade(new QWidget);
  // Set before dismiss(), so that the leave starts at 100 on this clock. 950 ms later is past the
  // 900 ms it takes, and a single tick finishes it.
  fade.setClock([&] { return now; });
  fade.dismiss();
  EXPECT_TRUE(fade.leaving());
  now += 950;
  fade.tick();
  EXPECT_TRUE(fade.collapsed());
  EXPECT_FALSE(fade.leaving()) << "no frames once done";
  fade.restore();
  EXPECT_FALSE(fade.collapsed());
  EXPECT_EQ(fade.frame().opacity, 1.0);
  // Clears the override instead of forcing a value on the tests that follow.
  setReduceMotionOverride(std::nullopt);
}

TEST(FadeCollapseTest, UnderReduceMotionItGoesAtOnce) {
  setReduceMotionOverride(true);
  FadeCollapse fade(new QWidget);
  fade.dismiss();
  // No clock and no tick are needed here, because dismiss() collapses the widget itself.
  EXPECT_TRUE(fade.collapsed());
  EXPECT_FALSE(fade.leaving());
  setReduceMotionOverride(std::nullopt);
}

}  // namespace
}  // namespace tolvane::ui
