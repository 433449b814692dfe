/*
 * Paints the grid, separator and now-line painters onto small white images and compares single
 * pixels with positions worked out by hand. The painters are plain values filled field by field,
 * which lets the tests copy one, change a field and ask whether a repaint is due. The now line is
 * tested in three stages: its drawing, the calculation of its y from days, hours and clock, and
 * the overlay that repeats this calculation on refresh with a clock the test controls.
 */
#include "UiTestSupport.h"
#include "ui/timegrid/NowLineOverlay.h"
#include "ui/timegrid/TimeGridPainters.h"

#include <QPainter>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace tolvane;
using namespace tolvane::ui;
using namespace tolvane::ui::testing;

namespace {

// Works for any type with paint(QPainter&, QSizeF). The canvas is 300 by 200, so the last pixels
// are x = 299 and y = 199.
template <class Painter>
QImage paintOn(const Painter& painter, QSize size = {300, 200}) {
  QImage image(size, QImage::Format_ARGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  painter.paint(p, QSizeF(size));
  // Ends painting before the image is returned, as a painter must not still be active on an image
  // that is handed on.
  p.end();
  return image;
}

const QColor kWhite(Qt::white);
const QColor kSub(0x80, 0x80, 0xFF);

}  // namespace

TEST(TimeGridPainterTest, HourSubAndDayLinesAtTheirPixels) {
  // In order: left offset, column width, columns, hour height, rows, sub-line colour,
  // subdivisions. Day lines fall at 40 + 50 * i, from 40 to 240, hour lines at 50, 100 and 150,
  // and sub-lines halfway between, at 25, 75, 125 and 175.
  const TimeGridPainter grid{40, 50, 4, 50, 4, kSub, 2};
  const QImage image = paintOn(grid);
  maybeSaveImage(image, QStringLiteral("timegrid_lines"));
  struct Case {
    const char* name;
    QPoint at;
    QColor color;
  };
  const Case cases[] = {
      {"hour line", {100, 50}, kTimeGridLineColor},
      {"above the hour line", {100, 49}, kWhite},
      {"below the hour line", {100, 51}, kWhite},
      {"no line at the top", {100, 0}, kWhite},
      {"no line at the bottom", {100, 199}, kWhite},
      {"sub-line in the first row", {100, 25}, kSub},
      {"sub-line in the last row", {100, 175}, kSub},
      {"lines start at the left offset", {20, 50}, kWhite},
      {"left outer day line", {40, 10}, kTimeGridLineColor},
      {"inner day line", {140, 10}, kTimeGridLineColor},
      {"right outer day line", {240, 10}, kTimeGridLineColor},
      {"beside the right day line", {241, 10}, kWhite},
      {"beside the left day line", {39, 10}, kWhite},
      {"hour line runs to the right edge", {299, 100}, kTimeGridLineColor},
  };
  for (const Case& c : cases) EXPECT_EQ(image.pixelColor(c.at), c.color) << c.name;

  // A fractional hour height still gives one crisp row; a day line at the
  // canvas's right edge stays inside it.
  const QImage small = paintOn(TimeGridPainter{50, 50, 5, 25.2, 3, kSub, 1});
  EXPECT_EQ(small.pixelColor(120, 25), kTimeGridLineColor);
  EXPECT_EQ(small.pixelColor(120, 24), kWhite);
  EXPECT_EQ(small.pixelColor(120, 26), kWhite);
  EXPECT_EQ(small.pixelColor(120, 12), kWhite);  // one subdivision: no sub-lines
  // Three rows end at 75.6, so this also shows that day lines run down the whole canvas and do not
  // stop with the rows.
  EXPECT_EQ(small.pixelColor(299, 150), kTimeGridLineColor);
}

TEST(TimeGridPainterTest, RepaintsOnlyWhenAFieldDiffers) {
  const TimeGridPainter base{40, 50, 4, 50, 4, kSub, 2};
  // One entry per field. A new field needs its own entry here, or a comparison that forgets it
  // goes unnoticed.
  const std::vector<std::pair<const char*, std::function<void(TimeGridPainter&)>>> changes = {
      {"left offset", [](TimeGridPainter& p) { p.leftOffset = 41; }},
      {"column width", [](TimeGridPainter& p) { p.columnWidth = 51; }},
      {"columns", [](TimeGridPainter& p) { p.columns = 5; }},
      {"hour height", [](TimeGridPainter& p) { p.hourHeight = 60; }},
      {"rows", [](TimeGridPainter& p) { p.rows = 3; }},
      {"sub-line colour", [](TimeGridPainter& p) { p.subLineColor = Qt::red; }},
      {"subdivisions", [](TimeGridPainter& p) { p.subdivisions = 4; }},
  };
  // An equal copy at another address asks for no repaint, so the comparison is by value.
  EXPECT_FALSE(TimeGridPainter(base).shouldRepaint(base));
  for (const auto& [name, change] : changes) {
    TimeGridPainter next = base;
    change(next);
    EXPECT_TRUE(next.shouldRepaint(base)) << name;
  }

  const DaySeparatorPainter sep{40, 50, 4};
  EXPECT_FALSE(DaySeparatorPainter(sep).shouldRepaint(sep));
  // The extra parentheses keep the macro from splitting its argument at the commas inside the
  // braces.
  EXPECT_TRUE((DaySeparatorPainter{41, 50, 4}).shouldRepaint(sep));
  EXPECT_TRUE((DaySeparatorPainter{40, 49, 4}).shouldRepaint(sep));
  EXPECT_TRUE((DaySeparatorPainter{40, 50, 3}).shouldRepaint(sep));

  const NowLinePainter now{100, 40, Qt::red};
  EXPECT_FALSE(NowLinePainter(now).shouldRepaint(now));
  EXPECT_TRUE((NowLinePainter{101, 40, Qt::red}).shouldRepaint(now));
  EXPECT_TRUE((NowLinePainter{100, 41, Qt::red}).shouldRepaint(now));
  EXPECT_TRUE((NowLinePainter{100, 40, Qt::blue}).shouldRepaint(now));
}

TEST(TimeGridPainterTest, DaySeparatorsAndTheNowLine) {
  // Separators at 40, 90, 140, 190 and 240, both outer edges included. x = 100 lies between two of
  // them.
  const QImage sep = paintOn(DaySeparatorPainter{40, 50, 4});
  EXPECT_EQ(sep.pixelColor(40, 100), kTimeGridLineColor);
  EXPECT_EQ(sep.pixelColor(240, 100), kTimeGridLineColor);
  EXPECT_EQ(sep.pixelColor(100, 100), kWhite);

  const QColor red(0xE0, 0x20, 0x20);
  // The fields are y, x and colour, with y first. The dot is centred on (40, 100), and the line
  // runs to the right from there, which is why x = 25 stays white.
  const QImage now = paintOn(NowLinePainter{100, 40, red});
  maybeSaveImage(now, QStringLiteral("timegrid_nowline"));
  EXPECT_EQ(now.pixelColor(200, 99), red);   // 2 px around y = 100
  EXPECT_EQ(now.pixelColor(200, 100), red);
  EXPECT_EQ(now.pixelColor(200, 97), kWhite);
  EXPECT_EQ(now.pixelColor(200, 102), kWhite);
  EXPECT_EQ(now.pixelColor(299, 100), red);  // to the right edge
  EXPECT_EQ(now.pixelColor(40, 95), red);    // inside the dot
  EXPECT_EQ(now.pixelColor(40, 110), kWhite);  // outside radius 8
  EXPECT_EQ(now.pixelColor(25, 100), kWhite);
}

TEST(NowLineTest, ShownOnlyForTodayWithinTheHours) {
  QList<QDate> week;
  // Monday 19 to Sunday 25 January. The cases use the first and the last day as well as the 26th,
  // just outside.
  for (int i = 0; i < 7; ++i) week.append(QDate(2026, 1, 19).addDays(i));
  struct Case {
    const char* name;
    DateTime now;
    double ppm;
    // Empty means no line. That differs from 0, which is a line right at the start hour.
    std::optional<double> y;
  };
  // Minutes since 07:00 times the scale: 10:00 gives 180, or 75.6 at 0.42. Both ends of the hours
  // count as inside, so 20:00 still gives 780 and 20:01 gives nothing.
  const Case cases[] = {
      {"ten o'clock", DateTime::local(2026, 1, 21, 10, 0), 1.0, 180},
      {"preview scale", DateTime::local(2026, 1, 21, 10, 0), 0.42, 180 * 0.42},
      {"at the start hour", DateTime::local(2026, 1, 25, 7, 0), 1.0, 0},
      {"at the end hour", DateTime::local(2026, 1, 19, 20, 0), 1.0, 780},
      {"a minute after the end", DateTime::local(2026, 1, 19, 20, 1), 1.0, std::nullopt},
      {"before the start", DateTime::local(2026, 1, 19, 6, 59), 1.0, std::nullopt},
      {"today not shown", DateTime::local(2026, 1, 26, 10, 0), 1.0, std::nullopt},
      {"a UTC clock is read in local time", DateTime::local(2026, 1, 21, 10, 0).toUtc(), 1.0, 180},
  };
  for (const Case& c : cases) {
    const std::optional<double> y = nowLineY(week, 7, 20, c.ppm, c.now);
    // An assertion rather than an expectation, since the comparison below dereferences both
    // values.
    ASSERT_EQ(y.has_value(), c.y.has_value()) << c.name;
    if (y) {
      EXPECT_DOUBLE_EQ(*y, *c.y) << c.name;
    }
  }
}

TEST(NowLineTest, OverlayFollowsTheInjectedClock) {
  DateTime now = DateTime::local(2026, 1, 21, 10, 0);
  // The clock captures now by reference, so assigning to it moves the overlay's time without any
  // waiting.
  NowLineOverlay overlay({{QDate(2026, 1, 21)}, 7, 20, 1.0, 56, QColor(0x06, 0x67, 0x5F), [&now] { return now; }});
  overlay.resize(400, 780);
  EXPECT_TRUE(overlay.testAttribute(Qt::WA_TransparentForMouseEvents));
  // In milliseconds: the overlay looks at the clock every half minute while it is shown.
  EXPECT_EQ(overlay.refreshTimer().interval(), 30'000);
  EXPECT_FALSE(overlay.refreshTimer().isActive());  // built, not shown: no timer yet
  overlay.show();
  EXPECT_TRUE(overlay.refreshTimer().isActive());
  ASSERT_TRUE(overlay.painter());
  EXPECT_DOUBLE_EQ(overlay.painter()->y, 180);
  EXPECT_DOUBLE_EQ(overlay.painter()->x, 56);

  now = DateTime::local(2026, 1, 21, 10, 30);
  EXPECT_DOUBLE_EQ(overlay.painter()->y, 180);  // not before the next look
  // Called directly in place of the timer. Thirty more minutes at 1 px each move the line from 180
  // to 210.
  overlay.refresh();
  EXPECT_DOUBLE_EQ(overlay.painter()->y, 210);
  const QImage image = renderWidget(overlay, Qt::white);
  EXPECT_EQ(image.pixelColor(300, 210), QColor(0x06, 0x67, 0x5F));
  // The old position is clear again, so a refresh moves the line and does not add a second one.
  EXPECT_EQ(image.pixelColor(300, 180), QColor(Qt::white));

  now = DateTime::local(2026, 1, 21, 20, 30);
  overlay.refresh();
  // Half an hour past the end hour there is no line, and so no painter at all.
  EXPECT_FALSE(overlay.painter());
}
