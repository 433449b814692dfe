// The feature hint card: the arrow's box per side (none when centred), the
// card's room beside its arrow, a title without icon, and "Verstanden".

#include "UiTestSupport.h"
#include "help/overlay/HintBubble.h"

#include <QPushButton>

#include <gtest/gtest.h>

namespace tolvane::help {
namespace {

TEST(HintBubbleCard, ArrowPerSide) {
  struct Case {
    HintBubbleSide side;
    QSize arrow;
  };
  const Case cases[] = {
      {HintBubbleSide::rightOfTarget, {10, 18}}, {HintBubbleSide::leftOfTarget, {10, 18}},
      {HintBubbleSide::belowTarget, {18, 10}},   {HintBubbleSide::aboveTarget, {18, 10}},
      {HintBubbleSide::centerOfTarget, {0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hintBubbleArrowSize(c.side), c.arrow) << int(c.side);
    HintBubble bubble(QStringLiteral("Neu"), QStringLiteral("Ein Text"), {}, c.side, {});
    bubble.resize(bubble.sizeHint());
    bubble.show();
    ui::testing::drainEvents();
    const QRect card = bubble.cardRect();
    EXPECT_LE(card.width(), HintBubble::kMaxWidth);
    if (c.side == HintBubbleSide::rightOfTarget) EXPECT_EQ(card.left(), 10);
    if (c.side == HintBubbleSide::belowTarget) EXPECT_EQ(card.top(), 10);
    if (c.side == HintBubbleSide::centerOfTarget) EXPECT_EQ(card, bubble.rect());
  }
}

TEST(HintBubbleCard, UnderstoodDismissesAndTitleStandsAlone) {
  int dismissed = 0;
  HintBubble bubble(QStringLiteral("Deine KI-Hilfe"), QString(1000, QLatin1Char('x')), {},
                    HintBubbleSide::rightOfTarget, [&] { ++dismissed; });
  EXPECT_FALSE(bubble.hasIcon());
  EXPECT_LE(bubble.sizeHint().width(), HintBubble::kMaxWidth + 10);
  auto* ok = bubble.findChild<QPushButton*>(QStringLiteral("hint_bubble_ok"));
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ok->text(), QStringLiteral("Verstanden"));
  ok->click();
  EXPECT_EQ(dismissed, 1);
}

}  // namespace
}  // namespace tolvane::help
