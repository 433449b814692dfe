// The chart kit: the ring's 4 px gaps, the legend's two forms, and bars in
// their own colours.
#include "statistics/ChartKit.h"

#include <QApplication>
#include <QChartView>
#include <QImage>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <numbers>

namespace tolvane::statistics {
namespace {

const QColor kGreen(0x4F, 0xA5, 0x71);
const QColor kOrange(0xE0, 0xA2, 0x3C);

// Needs one pixel of exactly this colour. Blended pixels at antialiased edges do not count, so a
// shape must be large enough to have a solid inside.
bool shows(const QImage& image, const QColor& colour) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixelColor(x, y) == colour) return true;
  return false;
}

QImage rendered(QWidget& w) {
  w.show();
  // Lets pending layout and resize events run before the size is read. The white fill matters
  // because a new QImage starts with undefined pixels.
  QApplication::processEvents();
  QImage image(w.size(), QImage::Format_ARGB32);
  image.fill(Qt::white);
  w.render(&image);
  return image;
}

TEST(RingSlices, SectionsKeepTheirCountsWithAGapOfFourPixelsBetweenThem) {
  // The expected order is a, gap, c, gap: b has the count 0 and gets neither a slice nor a gap.
  const QList<RingSection> sections{{"a", 3, kGreen}, {"b", 0, kOrange}, {"c", 1, kOrange}};
  const QList<RingSlice> slices = ringSlices(sections, 50);
  // The empty section is left out; each shown one is followed by a gap.
  ASSERT_EQ(slices.size(), 4);
  EXPECT_EQ(slices[0], (RingSlice{3, kGreen}));
  EXPECT_EQ(slices[2], (RingSlice{1, kOrange}));
  EXPECT_FALSE(slices[1].colour.isValid());
  // The gap's share of the circle is 4 px of arc at the middle radius.
  double total = 0;
  for (const RingSlice& s : slices) total += s.value;
  // The total includes both gaps, so a gap is more than a fixed share of the 4 counted: g / (4 +
  // 2g) * 314.16 = 4 gives g of about 0.052.
  EXPECT_NEAR(slices[1].value / total * 2 * std::numbers::pi * 50, 4.0, 1e-9);
  // One section alone is a closed ring; nothing at all is no slice.
  EXPECT_EQ(ringSlices({{"a", 2, kGreen}}, 50), (QList<RingSlice>{{2, kGreen}}));
  EXPECT_TRUE(ringSlices({{"a", 0, kGreen}}, 50).isEmpty());
}

TEST(RingChartWithLegend, TheLegendStandsBesideTheRingOrBelowItWhenCompact) {
  RingChartParams params;
  params.sections = {{"Weiblich 75%", 3, kGreen}, {"Männlich 25%", 1, kOrange}};
  params.legend = {{kGreen, "Weiblich 75%", {}}, {kOrange, "Männlich 25%", {}}};
  params.size = 160;
  params.holeRadius = 50;
  RingChartWithLegend ring(params);
  ring.resize(480, 200);
  const QImage beside = rendered(ring);
  EXPECT_TRUE(shows(beside, kGreen));
  EXPECT_TRUE(shows(beside, kOrange));
  ASSERT_EQ(ring.legendRows().size(), 2);
  EXPECT_EQ(ring.legendRows()[0]->text(), QStringLiteral("Weiblich 75%"));
  const QWidget* legend = ring.findChild<QWidget*>(QStringLiteral("ring-legend"));
  ASSERT_TRUE(legend);
  // QRect::right() is x + width - 1, so a distance of 24 px passes with one pixel to spare;
  // bottom() below works the same way.
  EXPECT_GE(legend->x(), ring.chartView()->geometry().right() + 24);

  // The legend pointer found above is used again after setParams, so the switch to compact must
  // move the existing legend and not build a new one.
  params.compact = true;
  ring.setParams(params);
  ring.resize(200, 300);
  QApplication::processEvents();
  EXPECT_GE(legend->y(), ring.chartView()->geometry().bottom() + 16);
}

TEST(LegendRow, ATrailingElementTakesTheRowsEnd) {
  QWidget host;
  host.resize(300, 40);
  auto* trailing = new QPushButton(QStringLiteral("Mehr"));
  auto* row = new LegendRow(kGreen, QStringLiteral("Frau Meier"), trailing, &host);
  row->resize(300, 24);
  host.show();
  QApplication::processEvents();
  // The button was made without a parent, so the row has to adopt it, which also settles who
  // deletes it.
  EXPECT_EQ(trailing->parentWidget(), row);
  EXPECT_GE(trailing->geometry().right(), 290);
  LegendRow plain(kGreen, QStringLiteral("Herr Roth"));
  EXPECT_LT(plain.sizeHint().width(), 200);
}

TEST(BarChartView, EachBarTakesItsColourAndAllZeroReadsNoData) {
  BarChartView chart;
  chart.resize(420, 300);
  chart.setEntries({{"Mo", 4, kGreen}, {"Di", 2, kOrange}, {"Mi", 3, kGreen}});
  const QImage bars = rendered(chart);
  EXPECT_FALSE(chart.showsNoData());
  EXPECT_TRUE(shows(bars, kGreen));
  EXPECT_TRUE(shows(bars, kOrange));

  // Set on the chart that just showed bars, so the colour checks below also prove that the old
  // bars are gone.
  chart.setEntries({{"Mo", 0, kGreen}, {"Di", 0, kOrange}});
  const QImage empty = rendered(chart);
  EXPECT_TRUE(chart.showsNoData());
  EXPECT_FALSE(shows(empty, kGreen));
  EXPECT_FALSE(shows(empty, kOrange));
  EXPECT_EQ(chart.findChild<QLabel*>(QStringLiteral("chart-no-data"))->text(), QStringLiteral("Keine Daten"));
}

}  // namespace
}  // namespace tolvane::statistics
