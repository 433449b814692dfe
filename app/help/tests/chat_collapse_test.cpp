// The chat window's collapse into the figure: invisible at 0, opaque from
// a third on while still narrowed, whole and unsliced at 1, and the strips
// level with the target the last to widen.

#include "help/overlay/ChatWindowCollapsePainter.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace tolvane::help {
namespace {

const QSizeF kWindow(400, 600);
const QSize kImage(800, 1200);

TEST(ChatCollapse, ClosedIsAOneUnitLineAtTheTarget) {
  const ChatWindowCollapsePainter painter(0, QPointF(100, 500));
  EXPECT_EQ(painter.opacity(), 0);
  const QList<CollapseStrip> strips = painter.strips(kWindow, kImage);
  ASSERT_EQ(strips.size(), kChatCollapseStrips);
  for (const CollapseStrip& s : strips) {
    EXPECT_DOUBLE_EQ(s.target.left(), 100);
    EXPECT_DOUBLE_EQ(s.target.width(), 1);
    EXPECT_DOUBLE_EQ(s.target.top(), 500);
  }
  // The sources cover the image in bands.
  EXPECT_EQ(strips.first().source, QRectF(0, 0, 800, 1200.0 / 36));
  EXPECT_DOUBLE_EQ(strips.last().source.bottom(), 1200);
}

TEST(ChatCollapse, OpaqueFromAThirdWhileStillNarrowed) {
  const ChatWindowCollapsePainter third(1.0 / 3, QPointF(100, 500));
  EXPECT_DOUBLE_EQ(third.opacity(), 1);
  EXPECT_NEAR(ChatWindowCollapsePainter(0.1, {}).opacity(), 0.3, 1e-9);
  const QList<CollapseStrip> strips = third.strips(kWindow, kImage);
  // The strip level with the target (y 500 → strip 30) is narrower than
  // the one farthest from it.
  EXPECT_LT(strips[30].target.width(), strips[0].target.width());
  EXPECT_LT(strips[0].target.width(), 400);
}

TEST(ChatCollapse, OpenDrawsTheWholeImageOnce) {
  const ChatWindowCollapsePainter open(1, QPointF(100, 500));
  const QList<CollapseStrip> strips = open.strips(kWindow, kImage);
  ASSERT_EQ(strips.size(), 1);
  EXPECT_EQ(strips[0].target, QRectF(0, 0, 400, 600));
  EXPECT_EQ(strips[0].source, QRectF(0, 0, 800, 1200));

  QImage snapshot(kImage, QImage::Format_ARGB32_Premultiplied);
  snapshot.fill(Qt::red);
  QImage canvas(500, 700, QImage::Format_ARGB32_Premultiplied);
  canvas.fill(Qt::white);
  {
    QPainter p(&canvas);
    open.paintFrame(p, QPointF(50, 50), kWindow, snapshot);
  }
  EXPECT_EQ(canvas.pixelColor(60, 60), QColor(Qt::red));
  EXPECT_EQ(canvas.pixelColor(20, 20), QColor(Qt::white));
}

TEST(ChatCollapse, TargetOutsideTheWindowStillPullsTheStrips) {
  const ChatWindowCollapsePainter below(0.5, QPointF(200, 900));
  for (const CollapseStrip& s : below.strips(kWindow, kImage)) EXPECT_GT(s.target.bottom(), s.target.top());
  EXPECT_TRUE(below.shouldRepaint(ChatWindowCollapsePainter(0.4, QPointF(200, 900))));
  EXPECT_FALSE(below.shouldRepaint(ChatWindowCollapsePainter(0.5, QPointF(200, 900))));
}

}  // namespace
}  // namespace tolvane::help
