// The texts and values the operations and finance cards show, and the two
// tabs over a dashboard: a change of the lists reaches their tiles.

#include "statistics/StatisticsTabs.h"

#include "statistics/ChartKit.h"

#include "model/Patient.h"
#include "core/tests/EventDrain.h"

#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QImage>

#include <gtest/gtest.h>

namespace tolvane::statistics {
namespace {

// A fixed clock keeps the expected texts stable: the ages and periods below count back from this
// moment. It is the last day of May, so dates up to 30 days earlier still fall in that month.
const DateTime kNow = DateTime::local(2026, 5, 31, 15, 30);

TEST(OperationsCardTexts, LegendsCountsAndShares) {
  // The shares are taken from the total of three: 1 of 3 rounds to 33%, 2 of 3 to 67%. The yellow
  // entry has a count of zero and drops out, so the third input is found at index 1.
  const QList<LegendEntry> legend = countLegend(
      {{QStringLiteral("Voll ausgeschöpft"), 1, Qt::green}, {QStringLiteral("Teilweise"), 0, Qt::yellow},
       {QStringLiteral("Nicht ausgeschöpft"), 2, Qt::red}});
  ASSERT_EQ(legend.size(), 2) << "entries without count are not listed";
  EXPECT_EQ(legend[0].text, QStringLiteral("Voll ausgeschöpft: 1 (33%)"));
  EXPECT_EQ(legend[1].text, QStringLiteral("Nicht ausgeschöpft: 2 (67%)"));

  // Weekdays count from Monday as 0 to Sunday as 6. An hour names the span that starts with it, so
  // 23 reads 23-24. The cases cover an empty cell, the singular and the plural.
  struct Case {
    int weekday, hour, count, minutes;
    const char* text;
  } cases[] = {
      {0, 9, 0, 0, "Montag, 09-10 Uhr: keine Termine"},
      {6, 23, 1, 45, "Sonntag, 23-24 Uhr\n1 Termin, 45 Minuten belegt"},
      {2, 7, 3, 120, "Mittwoch, 07-08 Uhr\n3 Termine, 120 Minuten belegt"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(heatCellTooltip(c.weekday, c.hour, c.count, c.minutes), QString::fromUtf8(c.text));
  // The two ends of the scale: an idle cell keeps a faint tint of 0.06 instead of vanishing, and
  // the cell at the maximum stops at 0.90.
  EXPECT_DOUBLE_EQ(heatCellOpacity(0, 60), 0.06);
  EXPECT_DOUBLE_EQ(heatCellOpacity(60, 60), 0.90);
  // 50 with 80 gives 0.5, so it is measured against 100 (50 / 80 would be 0.625). 120 with 150 is
  // measured against 150 itself.
  EXPECT_DOUBLE_EQ(utilisationFraction(50, 80), 0.5);
  EXPECT_DOUBLE_EQ(utilisationFraction(120, 150), 0.8);
  EXPECT_EQ(statusSections({{2, AppointmentStatus::completed}})[0].title, QStringLiteral("Stattgefunden"));
}

TEST(PeakHoursHeatmapPaint, TheBusiestCellIsTheDarkest) {
  PeakHoursData data;
  // The end hour is exclusive: 7 to 20 makes 13 hourly cells per day, which is why each day's list
  // below has 13 zeros.
  data.startHour = 7;
  data.endHour = 20;
  data.dayCount = 5;
  for (int d = 0; d < 5; ++d) {
    data.minutes << QList<int>(13, 0);
    data.appointmentCounts << QList<int>(13, 0);
  }
  // The inner index is the hour less the start hour, so 9:00 is 9 - 7 = 2. cellRect and cellAt
  // take the clock hour instead.
  data.minutes[1][2] = 60;  // Tuesday 9:00
  data.appointmentCounts[1][2] = 1;
  // Equal to the one busy cell's minutes, which puts that cell at the top of the scale.
  data.maxMinutes = 60;
  PeakHoursHeatmap map;
  map.resize(444, 300);
  map.setData(data);
  QImage image(map.size(), QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels, so the ground must be filled before the lightness of two
  // cells can be compared.
  image.fill(Qt::white);
  map.render(&image);
  const QColor busy = image.pixelColor(map.cellRect(1, 9).center());
  const QColor idle = image.pixelColor(map.cellRect(0, 9).center());
  EXPECT_LT(busy.lightness(), idle.lightness() - 60);
  // cellAt has to undo cellRect. Friday 19:00 is the last cell of the grid, and a point in the
  // outer margin belongs to no cell.
  EXPECT_EQ(map.cellAt(map.cellRect(4, 19).center()), (std::pair{4, 19}));
  EXPECT_FALSE(map.cellAt(QPoint(2, 2)));
}

TEST(StatisticsTabsWiring, TilesFollowTheDashboard) {
  StatisticsDashboardViewModel dashboard([] { return kNow; });
  OperationsTab operations(&dashboard);
  FinanceTab finance(&dashboard);
  // Without data a tile shows a dash rather than a zero.
  EXPECT_EQ(operations.tiles()[1]->value(), QStringLiteral("—"));
  EXPECT_EQ(finance.tiles()[3]->value(), QStringLiteral("—"));

  WaitlistEntry urgent;
  urgent.createdAt = kNow.addDays(-4);
  urgent.urgency = QStringLiteral("high");
  dashboard.setWaitlist({urgent});
  Invoice open;
  open.id = 1;
  open.status = QStringLiteral("open");
  open.totalCents = 123456;
  open.createdAt = kNow.addDays(-40);
  dashboard.setInvoices({open});
  // Both tabs read the new lists before their tiles are checked.
  operations.refresh();
  finance.refresh();
  EXPECT_EQ(operations.tiles()[0]->value(), QStringLiteral("1"));
  EXPECT_EQ(operations.tiles()[0]->subtitle(), QStringLiteral("davon 1 dringend"));
  EXPECT_EQ(operations.tiles()[1]->value(), QStringLiteral("4 Tage"));
  // Amounts are kept in cents and shown in German notation: 123456 becomes 1.234,56 €.
  EXPECT_EQ(finance.tiles()[0]->value(), QStringLiteral("1.234,56 €"));
  EXPECT_EQ(finance.tiles()[1]->subtitle(), QStringLiteral("1 Rechnungen"));

  // The pickers store their tab's own range.
  finance.periodChoice()->setCurrentIndex(0);
  // QComboBox emits activated for a user's choice, not for setCurrentIndex, so the test sends the
  // signal itself after moving the index.
  Q_EMIT finance.periodChoice()->activated(0);
  EXPECT_EQ(dashboard.financeRange(), FinanceTimeRange::months3);
  operations.rangeChoice()->setCurrentIndex(1);
  Q_EMIT operations.rangeChoice()->activated(1);
  EXPECT_EQ(dashboard.operationsRange(), StatisticsTimeRange::last30Days);
}

// The finance period choice is 320 wide at the left from 500 px of room,
// and takes the card's whole width below.
TEST(StatisticsTabsWiring, TheFinancePeriodChoiceTakesTheWholeWidthOfANarrowCard) {
  StatisticsDashboardViewModel dashboard([] { return kNow; });
  FinanceTab finance(&dashboard);
  QComboBox* period = finance.periodChoice();
  // The widths are those of the whole tab. The branch below goes by the room left inside the card,
  // which is what the rule depends on.
  for (const int width : {1000, 460}) {
    SCOPED_TRACE(width);
    finance.resize(width, 1600);
    finance.show();
    // Layout work is posted to the event queue. Until it is drained, the geometry read below may
    // be the old one.
    tolvane::testing::drainPostedEvents();
    QWidget* room = period->parentWidget();
    ASSERT_NE(room, nullptr);
    if (room->width() >= 500) {
      EXPECT_EQ(period->width(), 320);
      EXPECT_EQ(period->x(), 0);
    } else {
      // With room of 320 or less, the fixed width and the whole width could not be told apart.
      EXPECT_GT(room->width(), 320);
      EXPECT_EQ(period->width(), room->width());
    }
  }
}

TEST(StatisticsTabsWiring, TheRevenueChartCountsInEurosInItsOwnSteps) {
  StatisticsDashboardViewModel dashboard([] { return kNow; });
  FinanceTab finance(&dashboard);
  finance.resize(1000, 1600);
  Invoice paid;
  paid.id = 7;
  paid.status = QStringLiteral("paid");
  paid.totalCents = 1234500;  // 12.345,00 €: quarter steps of 5.000 €
  paid.createdAt = kNow.addDays(-3);
  dashboard.setInvoices({paid});
  finance.refresh();
  auto* revenue = finance.findChild<BarChartView*>(QStringLiteral("statistics-revenue"));
  ASSERT_NE(revenue, nullptr);
  const QList<QAbstractAxis*> axes = revenue->chartView()->chart()->axes(Qt::Vertical);
  ASSERT_EQ(axes.size(), 1);
  auto* euros = qobject_cast<QCategoryAxis*>(axes.first());
  ASSERT_NE(euros, nullptr);
  // Labels change from full figures to thousands at 10.000 €: 5.000 € is written out, 10.000 €
  // becomes 10 Tsd. €.
  EXPECT_EQ(euros->categoriesLabels(),
            (QStringList{"0 €", "5.000 €", "10 Tsd. €", "15 Tsd. €"}));
  // The axis ends at the first step above the bar: 12.345 lies between 10.000 and 15.000. It also
  // shows that the axis counts euros, not cents.
  EXPECT_EQ(euros->max(), 15000);
}

TEST(SmallBusinessCardPaint, TheBarTurnsRedWithTheWarning) {
  // One amount on each side of the warning, so that a bar which is red regardless would fail as
  // well.
  for (const auto& [used, red] : {std::pair{qint64(2450000), true}, std::pair{qint64(1000000), false}}) {
    SmallBusinessCard card;
    card.resize(600, 130);
    card.setUsage(YearRevenue{used, 2026});
    EXPECT_EQ(financeTabShowsBadge(card.state()), red);
    QImage image(card.size(), QImage::Format_ARGB32_Premultiplied);
    // Black cannot pass for the warning red, so a bar that is not painted at all fails the first
    // case.
    image.fill(Qt::black);
    card.render(&image);
    // Just inside the start of the bar.
    const QColor bar = image.pixelColor(24, 88);
    EXPECT_EQ(bar == QColor(0xC3, 0x4A, 0x36), red) << bar.name().toStdString();
  }
}

TEST(StatisticsTabsWiring, TheFinanceBarsNameTheirValueUnderThePointer) {
  StatisticsDashboardViewModel dashboard([] { return kNow; });
  FinanceTab finance(&dashboard);
  finance.resize(1000, 1600);
  QList<Invoice> invoices;
  for (const int id : {1, 2, 3}) {
    Invoice paid;
    paid.id = id;
    paid.status = QStringLiteral("paid");
    // Three times 400,05 € gives 1.200,15 €, which shows that the tooltip keeps the cents.
    paid.totalCents = 40005;
    // Twelve days before 31 May is 19 May. Payment on 29 May makes ten days, which belongs to the
    // bar for 8 to 14 days.
    paid.createdAt = kNow.addDays(-12);
    paid.notes = QStringLiteral("{\"manual_payment_received_on\":\"2026-05-29\"}");  // ten days later
    invoices << paid;
  }
  dashboard.setInvoices(invoices);
  finance.refresh();
  auto* revenue = finance.findChild<BarChartView*>(QStringLiteral("statistics-revenue"));
  auto* durations = finance.findChild<BarChartView*>(QStringLiteral("statistics-payment-durations"));
  ASSERT_NE(revenue, nullptr);
  ASSERT_NE(durations, nullptr);
  const struct {
    BarChartView* chart;
    int bar;
    const char* tooltip;
  } cases[] = {
      {durations, 0, "0-7 Tage: 0 Rechnungen"},
      {durations, 1, "8-14 Tage: 3 Rechnungen"},
      {revenue, int(revenue->entries().size()) - 1, "1.200,15 €"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.chart->barTooltip(c.bar), QString::fromUtf8(c.tooltip)) << c.tooltip;
  // A chart without a text of its own names the bar's label and count.
  BarChartView plain;
  plain.setEntries({{QStringLiteral("30-39"), 4, Qt::blue}});
  EXPECT_EQ(plain.barTooltip(0), QStringLiteral("30-39: 4"));
}

TEST(StatisticsTabsWiring, TheReceivablesLegendPutsEachAmountAtTheRowsEnd) {
  StatisticsDashboardViewModel dashboard([] { return kNow; });
  FinanceTab finance(&dashboard);
  finance.resize(1000, 1600);
  Invoice recent;
  recent.id = 1;
  recent.status = QStringLiteral("open");
  recent.totalCents = 12345;
  recent.createdAt = kNow.addDays(-5);
  // The copy keeps the open status. At 45 days of age it falls into the last row, while the first
  // invoice at 5 days stays in the row up to 30 days.
  Invoice old = recent;
  old.id = 2;
  old.totalCents = 500000;
  old.createdAt = kNow.addDays(-45);
  dashboard.setInvoices({recent, old});
  finance.refresh();
  finance.show();
  auto* ring = finance.findChild<RingChartWithLegend*>(QStringLiteral("statistics-receivables"));
  ASSERT_NE(ring, nullptr);
  const QList<LegendRow*> rows = ring->legendRows();
  // Stops the test here on another row count, since the loop reads the three expected amounts by
  // the same index.
  ASSERT_EQ(rows.size(), 3);
  const QStringList amounts{QStringLiteral("0,00 €"), QStringLiteral("123,45 €"), QStringLiteral("5.000,00 €")};
  for (int i = 0; i < rows.size(); ++i) {
    // The amount stands in the trailing text, not behind a colon as in countLegend. A row with
    // 0,00 € stays listed, also unlike there.
    EXPECT_FALSE(rows[i]->text().contains(QLatin1Char(':'))) << rows[i]->text().toStdString();
    EXPECT_EQ(rows[i]->trailingText(), amounts[i]) << i;
  }
  EXPECT_EQ(rows[1]->text(), QStringLiteral("Offen bis 30 Tage"));
}

}  // namespace
}  // namespace tolvane::statistics
