// The analysis overlay: its sixteen lines, the sweep's timing and the lines
// it crosses, the texts' steps, and the painted picture at fixed times
// (pixels at named points), with reduce motion resting the corners only.

#include "capture/overlay/AnalysisProgressMessages.h"
#include "ui/theme/Motion.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace tolvane::capture {
namespace {

TEST(AnalysisOverlay, TheSameSixteenLinesInTheirBands) {
  const QList<ScanPlaceholderLine> lines = scanPlaceholderLines();
  ASSERT_EQ(lines.size(), 16);
  EXPECT_EQ(lines, scanPlaceholderLines());
  for (int i = 0; i < lines.size(); ++i) {
    const QRectF& b = lines[i].box;
    EXPECT_GE(b.width(), 0.14) << i;
    EXPECT_LE(b.width(), 0.44) << i;
    EXPECT_GE(b.left(), 0.08) << i;
    EXPECT_LE(b.right(), 0.92 + 1e-9) << i;
    EXPECT_GE(b.top(), 0.1 + 0.78 * i / 16.0) << i;
    EXPECT_LE(b.top(), 0.1 + 0.78 * i / 16.0 + 0.03) << i;
    EXPECT_GE(b.height(), 0.026) << i;
    EXPECT_LE(b.height(), 0.046) << i;
    EXPECT_EQ(lines[i].crossedAt, -100) << i;
  }
}

TEST(AnalysisOverlay, TheSweepTurnsAndCrossesTheLines) {
  struct Case {
    double t;
    double position;
  };
  for (const Case& c : QList<Case>{{0, 0}, {1.3, 0.5}, {2.6, 1}, {3.9, 0.5}, {5.2, 0}, {7.8, 1}})
    EXPECT_NEAR(scanBarPosition(c.t), c.position, 5e-3) << c.t;  // the curve is nearly symmetric
  EXPECT_LT(scanBarPosition(0.3), 0.05);  // eased: slow at the start

  // A line from 0.5 to 0.52 is crossed when the bar passes 0.5088.
  ScanSweep sweep;
  sweep.lines = {ScanPlaceholderLine{QRectF(QPointF(0.2, 0.5), QPointF(0.4, 0.52))}};
  double t = 0;
  while (scanBarPosition(t + 0.01) < 0.5088) t += 0.01;
  sweep.advance(t);
  EXPECT_EQ(sweep.lines[0].crossedAt, -100);
  sweep.advance(t + 0.01);
  EXPECT_DOUBLE_EQ(sweep.lines[0].crossedAt, t + 0.01);
  // On the way up it is crossed again.
  sweep.advance(3.0);
  sweep.advance(3.9);
  EXPECT_DOUBLE_EQ(sweep.lines[0].crossedAt, 3.9);
}

TEST(AnalysisOverlay, TheTextsStepAndStayOnTheLast) {
  for (const auto& [t, index] : QList<std::pair<double, int>>{{0, 0}, {2.39, 0}, {2.4, 1}, {4.8, 2}, {600, 2}})
    EXPECT_EQ(progressMessageIndex(t, 3), index) << t;
  EXPECT_EQ(progressMessageIndex(50, 1), 0);
  EXPECT_EQ(progressMessageIndex(50, 0), 0);

  qint64 now = 1000;
  AnalysisProgressMessages overlay({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
  overlay.setClock([&now] { return now; });
  EXPECT_FALSE(overlay.ticking());  // nothing runs before it is shown
  overlay.tick();
  EXPECT_EQ(overlay.message(), QStringLiteral("a"));
  now += 2400;
  overlay.tick();
  EXPECT_EQ(overlay.message(), QStringLiteral("b"));
  now += 60000;
  overlay.tick();
  EXPECT_EQ(overlay.message(), QStringLiteral("c"));
  overlay.resize(400, 300);
  overlay.show();
  EXPECT_TRUE(overlay.ticking());
  overlay.hide();
  EXPECT_FALSE(overlay.ticking());
  EXPECT_EQ(overlay.pill()->geometry(), QRect(16, 300 - 22 - 52, 368, 52));
}

QImage painted(const ScanSweep& sweep, bool still, QSize size = QSize(400, 500)) {
  QImage image(size, QImage::Format_ARGB32);
  image.fill(Qt::black);
  QPainter p(&image);
  paintDocumentScan(p, QSizeF(size), sweep, QColor(0x2F, 0x6F, 0xED), still);
  p.end();
  return image;
}

int brightness(const QImage& image, int x, int y) { return qGray(image.pixel(x, y)); }

TEST(AnalysisOverlay, ThePaintedPicture) {
  const QSize size(400, 500);
  ScanSweep sweep;
  sweep.lines.clear();
  sweep.advance(1.3);  // bar at the middle going down
  const QImage moving = painted(sweep, false);
  const int barY = int(scanBarHeight(0.5) * size.height());
  EXPECT_GT(brightness(moving, 200, barY), 200) << "the bar";
  EXPECT_LT(brightness(moving, 200, barY - 200), 10) << "far above the trail";
  EXPECT_GT(brightness(moving, 200, barY - 60), brightness(moving, 200, barY + 60)) << "the trail lies above";
  // The corner bracket at its pulsed inset 18 + 3 sin(2.86).
  const int inset = int(std::round(cornerInset(1.3, false)));
  EXPECT_GT(brightness(moving, inset + 15, inset), 150) << "top left bracket";
  EXPECT_LT(brightness(moving, inset + 60, inset), 10) << "beyond the bracket's arm";

  // Reduce motion rests only the brackets (inset 18); the sweep runs on,
  // so the bar stands where the sweep has it and not at its start.
  const QImage still = painted(sweep, true);
  EXPECT_GT(brightness(still, 200, barY), 200) << "the bar follows the sweep";
  EXPECT_LT(brightness(still, 200, int(0.06 * size.height()) + 1), 10) << "not at its start";
  EXPECT_GT(brightness(still, 200, barY - 60), brightness(still, 200, barY + 60)) << "the trail as well";
  EXPECT_GT(brightness(still, 18 + 15, 18), 150);

  // A crossed line shows for 1.5 s after its crossing.
  ScanSweep lit;
  lit.lines = {ScanPlaceholderLine{QRectF(QPointF(0.25, 0.3), QPointF(0.75, 0.34)), 0.0}};
  lit.position = 0.9;
  lit.elapsed = 0.5;
  const QPoint inside(200, int(0.32 * size.height()));
  const QColor shown = painted(lit, false).pixel(inside);
  EXPECT_GT(shown.blue(), shown.red() + 20) << "in the accent colour";
  const QColor shownStill = painted(lit, true).pixel(inside);
  EXPECT_GT(shownStill.blue(), shownStill.red() + 20) << "lit under reduce motion too";
  lit.elapsed = 1.6;
  EXPECT_LT(brightness(painted(lit, false), inside.x(), inside.y()), 10) << "faded out";
}

}  // namespace
}  // namespace tolvane::capture
