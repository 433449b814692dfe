// The feature hint card: the arrow's box per side (none when centred), the
// card's room beside its arrow, a title with and without icon, "Verstanden"
// with its close icon, and the soft shadow around the card.

#include "UiTestSupport.h"
#include "help/overlay/HintBubble.h"
#include "ui/theme/Theme.h"

#include <QPushButton>
#include <QImage>
#include <QLabel>

#include <gtest/gtest.h>

namespace tolvane::help {
namespace {

// A page of the given size filled white, for reading the bubble's pixels.
void paintWhite(QWidget& page, QSize size) {
  page.setAutoFillBackground(true);
  QPalette palette = page.palette();
  palette.setColor(QPalette::Window, Qt::white);
  page.setPalette(palette);
  page.resize(size);
}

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

// The tail stands on the side that faces the target, its tip pointing at
// it: filled in the card's colour next to the tip, empty in the corners of
// its box away from the tip.
TEST(HintBubbleCard, TheTailPointsAtTheTarget) {
  const HintBubbleSide sides[] = {HintBubbleSide::rightOfTarget, HintBubbleSide::leftOfTarget,
                                  HintBubbleSide::belowTarget, HintBubbleSide::aboveTarget};
  for (const HintBubbleSide side : sides) {
    QWidget page;
    paintWhite(page, QSize(400, 300));
    auto* shown = new HintBubble(QStringLiteral("Neu"), QStringLiteral("Ein Text"), {}, side, {}, &page);
    HintBubble& bubble = *shown;
    bubble.setGeometry(QRect(QPoint(0, 0), bubble.sizeHint()));
    page.show();
    ui::testing::drainEvents();
    const QRectF tail = hintBubbleTailRect(side, QRectF(bubble.cardRect()));
    ASSERT_EQ(tail.size(), QSizeF(hintBubbleArrowSize(side))) << int(side);
    const QImage image = page.grab().toImage();
    const QColor primary = ui::themeOf(&bubble).colors.primary;
    // Near the tip, and a far corner of the box.
    QPointF nearTip, corner;
    switch (side) {
      case HintBubbleSide::rightOfTarget:
        nearTip = {tail.left() + 2, tail.center().y()};
        corner = {tail.left() + 1, tail.top() + 1};
        break;
      case HintBubbleSide::leftOfTarget:
        nearTip = {tail.right() - 3, tail.center().y()};
        corner = {tail.right() - 2, tail.top() + 1};
        break;
      case HintBubbleSide::belowTarget:
        nearTip = {tail.center().x(), tail.top() + 2};
        corner = {tail.left() + 1, tail.top() + 1};
        break;
      default:
        nearTip = {tail.center().x(), tail.bottom() - 3};
        corner = {tail.left() + 1, tail.bottom() - 2};
        break;
    }
    EXPECT_LT(ui::testing::colorDistance(image.pixelColor(nearTip.toPoint()), primary), 60) << int(side);
    EXPECT_GT(ui::testing::colorDistance(image.pixelColor(corner.toPoint()), primary), 60) << int(side);
  }
  EXPECT_TRUE(hintBubbleTailRect(HintBubbleSide::centerOfTarget, QRectF(0, 0, 100, 50)).isEmpty());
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
  EXPECT_FALSE(ok->icon().isNull()) << "\"Verstanden\" shows a close icon";
  ok->click();
  EXPECT_EQ(dismissed, 1);

  // The title in the bold small title style, the text in the medium body style.
  auto* title = bubble.findChild<QLabel*>(QStringLiteral("hint_bubble_title"));
  auto* body = bubble.findChild<QLabel*>(QStringLiteral("hint_bubble_text"));
  ASSERT_NE(title, nullptr);
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(title->font().pixelSize(), ui::titleSmallStyleOf(&bubble).pixelSize);
  EXPECT_EQ(title->font().weight(), QFont::Bold);
  EXPECT_EQ(body->font().pixelSize(), ui::bodyMediumStyleOf(&bubble).pixelSize);

  HintBubble withIcon(QStringLiteral("Deine KI-Hilfe"), QStringLiteral("Ein Text"), ui::IconGlyph{0xE65F},
                      HintBubbleSide::rightOfTarget, {});
  EXPECT_TRUE(withIcon.hasIcon());
}

// The shadow is blurred: it reaches beside the card and below the end of
// the card moved 6 down, fading out, where a hard copy of the card shifted
// down would leave the page untouched.
TEST(HintBubbleCard, TheShadowIsSoft) {
  QWidget page;
  paintWhite(page, QSize(400, 400));
  auto* bubble = new HintBubble(QStringLiteral("Neu"), QStringLiteral("Ein Text"), {}, HintBubbleSide::centerOfTarget,
                                {}, &page);
  bubble->setGeometry(QRect(QPoint(60, 60), bubble->sizeHint()));
  page.show();
  ui::testing::drainEvents();
  const QImage shot = page.grab().toImage();
  const QRect card = bubble->cardRect().translated(bubble->pos());
  const auto darkness = [&](int x, int y) { return 255 - qGray(shot.pixel(x, y)); };
  const int midX = card.center().x();
  const int midY = card.center().y();
  EXPECT_GT(darkness(card.left() - 3, midY), 0) << "no shadow beside the card";
  EXPECT_GT(darkness(midX, card.bottom() + 8), 0) << "no shadow below the shifted card";
  EXPECT_GT(darkness(midX, card.bottom() + 4), darkness(midX, card.bottom() + 12)) << "the shadow does not fade out";
  EXPECT_LT(darkness(midX, card.bottom() + 4), 255 * 25 / 100 + 4) << "darker than black at a quarter";
  EXPECT_EQ(darkness(card.left() - 40, midY), 0) << "the shadow spreads too far";
}

}  // namespace
}  // namespace tolvane::help
