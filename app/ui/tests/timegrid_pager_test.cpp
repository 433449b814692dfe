#include "UiTestSupport.h"
#include "ui/theme/Motion.h"
#include "ui/timegrid/WeekTimeGrid.h"

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <map>
#include <memory>

using namespace tolvane;
using namespace tolvane::ui;
using namespace tolvane::ui::testing;

namespace {

class PagerDayStore : public DayNotifierSource {
 public:
  DayChangeNotifier& dayNotifier(const QDate& day) override {
    auto& slot = notifiers_[dayKey(day)];
    if (!slot) slot = std::make_unique<DayChangeNotifier>();
    return *slot;
  }

 private:
  std::map<int, std::unique_ptr<DayChangeNotifier>> notifiers_;
};

// A body with a tall scroll area whose bar follows the shared position.
QWidget* scrollingBody(const TimeGridBodyContext& c) {
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addSpacing(int(c.headerRoom));
  auto* area = new QScrollArea;
  auto* content = new QWidget;
  content->setFixedSize(int(c.width), int(c.bodyHeight));
  area->setWidget(content);
  column->addWidget(area);
  c.verticalScroll->attach(area->verticalScrollBar());
  if (c.headerRow) c.headerRow->setParent(body);
  return body;
}

class PagerTest : public ::testing::Test {
 protected:
  void TearDown() override { setReduceMotionOverride(false); }

  TimeGridParams weekParams() {
    TimeGridParams p;
    p.eventStore = &store;
    p.daysPerPage = 7;
    p.rangeStart = QDate(2026, 1, 7);
    p.initialDate = QDate(2026, 1, 23);
    p.startHour = 7;
    p.endHour = 20;
    p.pixelsPerMinute = 1;
    p.timeColumnWidth = 56;
    p.headerHeight = 48;
    p.dayHeadBuilder = [this](const QDate& day) -> QWidget* {
      ++headBuilds[day];
      auto* label = new QLabel(day.toString(QStringLiteral("dd.MM.")));
      label->setFixedHeight(30);
      return label;
    };
    p.onPageChanged = [this](const QDate& first) { changes.append(first); };
    p.bodyFactory = [this](const TimeGridBodyContext& c) {
      contexts.append(c);
      return scrollingBody(c);
    };
    return p;
  }

  PagerDayStore store;
  std::map<QDate, int> headBuilds;
  QList<QDate> changes;
  QList<TimeGridBodyContext> contexts;
};

}  // namespace

TEST_F(PagerTest, OpensOnThePageOfTheInitialDateAndBuildsOnlyNeighbours) {
  WeekTimeGrid grid(weekParams());
  EXPECT_EQ(grid.range().alignedStart, QDate(2026, 1, 5));
  EXPECT_EQ(grid.currentPage(), 2);
  EXPECT_EQ(grid.currentPageDate(), QDate(2026, 1, 19));
  EXPECT_EQ(grid.builtPages(), (QList<int>{1, 2, 3}));
  EXPECT_EQ(grid.page(2)->days().first(), QDate(2026, 1, 19));
  EXPECT_EQ(grid.page(2)->days().size(), 7);

  // Five years of one-day pages: still three.
  setReduceMotionOverride(true);
  TimeGridParams days = weekParams();
  days.daysPerPage = 1;
  WeekTimeGrid dayGrid(days);
  EXPECT_GT(dayGrid.range().pageCount, 1800);
  dayGrid.goToPage(1000);
  EXPECT_EQ(dayGrid.builtPages(), (QList<int>{999, 1000, 1001}));
  EXPECT_EQ(changes.last(), dayGrid.range().alignedStart.addDays(1000));
  dayGrid.goToPage(0);
  EXPECT_EQ(dayGrid.builtPages(), (QList<int>{0, 1}));
  dayGrid.goToDate(QDate(2026, 1, 24));  // a Saturday
  EXPECT_TRUE(dayGrid.page(dayGrid.currentPage())->days().isEmpty() == false);
  TimeGridParams workdays = days;
  workdays.showWeekends = false;
  dayGrid.setParams(workdays);
  dayGrid.resize(400, 300);
  dayGrid.show();
  drainEvents();
  TimeGridPage* saturday = dayGrid.page(dayGrid.currentPage());
  EXPECT_EQ(saturday->pageDate(), QDate(2026, 1, 24));
  EXPECT_TRUE(saturday->days().isEmpty());
  EXPECT_EQ(saturday->columnWidth(), 0);
}

TEST_F(PagerTest, InitialDatesOutsideTheRangeOpenTheEndPages) {
  TimeGridParams before = weekParams();
  before.initialDate = QDate(2025, 12, 1);
  before.rangeEnd = QDate(2026, 3, 1);
  EXPECT_EQ(WeekTimeGrid(before).currentPage(), 0);
  TimeGridParams after = before;
  after.initialDate = QDate(2026, 6, 1);
  WeekTimeGrid late(after);
  EXPECT_EQ(late.currentPage(), late.range().pageCount - 1);
  EXPECT_EQ(late.currentPageDate(), QDate(2026, 2, 23));
  TimeGridParams workweek = weekParams();
  workweek.showWeekends = false;
  WeekTimeGrid five(workweek);
  EXPECT_EQ(five.page(2)->days(),
            (QList<QDate>{QDate(2026, 1, 19), QDate(2026, 1, 20), QDate(2026, 1, 21), QDate(2026, 1, 22),
                          QDate(2026, 1, 23)}));
}

TEST_F(PagerTest, PagesSlideAndReportTheirFirstDay) {
  WeekTimeGrid grid(weekParams());
  grid.resize(756, 500);
  grid.show();
  drainEvents();
  grid.nextPage();
  EXPECT_TRUE(grid.isSliding());
  EXPECT_EQ(changes, QList<QDate>{QDate(2026, 1, 26)});
  EXPECT_EQ(grid.currentPageDate(), QDate(2026, 1, 26));

  setReduceMotionOverride(true);
  grid.goToPage(2);
  EXPECT_FALSE(grid.isSliding());
  EXPECT_EQ(grid.builtPages(), (QList<int>{1, 2, 3}));

  // A horizontal wheel notch turns a page; the preview's paging turns none.
  QWheelEvent right(QPointF(100, 100), grid.mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(-120, 0), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(&grid, &right);
  EXPECT_EQ(grid.currentPage(), 3);
  TimeGridParams fixed = weekParams();
  fixed.userPaging = false;
  grid.setParams(fixed);
  QApplication::sendEvent(&grid, &right);
  EXPECT_EQ(grid.currentPage(), 3);
}

TEST_F(PagerTest, ANewRangeKeepsTheShownWeekWithoutSliding) {
  WeekTimeGrid grid(weekParams());
  grid.resize(756, 500);
  grid.show();
  drainEvents();
  TimeGridParams earlier = weekParams();
  earlier.rangeStart = QDate(2025, 12, 3);  // aligned Monday 1 December
  grid.setParams(earlier);
  EXPECT_EQ(grid.currentPage(), 7);
  EXPECT_EQ(grid.currentPageDate(), QDate(2026, 1, 19));
  EXPECT_FALSE(grid.isSliding());
  EXPECT_EQ(grid.builtPages(), (QList<int>{6, 7, 8}));
  EXPECT_EQ(changes, QList<QDate>{QDate(2026, 1, 19)});

  // Another day of the same week: the aligned range is the same, nothing moves.
  TimeGridParams sameWeek = earlier;
  sameWeek.rangeStart = QDate(2025, 12, 5);
  grid.setParams(sameWeek);
  EXPECT_EQ(grid.currentPage(), 7);
  EXPECT_EQ(changes.size(), 1);
}

TEST_F(PagerTest, OneScrollPositionForAllPagesAndAScaleChangeJumpsBack) {
  TimeGridParams params = weekParams();
  params.initialScrollOffset = 120;
  WeekTimeGrid grid(params);
  grid.resize(756, 400);
  grid.show();
  drainEvents();
  QList<QScrollBar*> bars = grid.verticalScroll().positions();
  ASSERT_FALSE(bars.isEmpty());
  EXPECT_EQ(bars.first()->value(), 120);
  bars.first()->setValue(300);
  for (QScrollBar* bar : grid.verticalScroll().positions()) EXPECT_EQ(bar->value(), 300);

  // A page built later opens at the shared position.
  setReduceMotionOverride(true);
  grid.nextPage();
  drainEvents();
  for (QScrollBar* bar : grid.verticalScroll().positions()) EXPECT_EQ(bar->value(), 300);

  params.scale = 2;
  params.initialScrollOffset = 5000;  // beyond the end: clamped
  grid.setParams(params);
  drainEvents();
  bars = grid.verticalScroll().positions();
  ASSERT_FALSE(bars.isEmpty());
  for (QScrollBar* bar : bars) EXPECT_EQ(bar->value(), bar->maximum());
}

TEST_F(PagerTest, HeaderHeightMeasuredOnceAndDayHeadsRebuiltAlone) {
  WeekTimeGrid grid(weekParams());
  grid.resize(756, 500);
  grid.show();
  drainEvents();
  TimeGridPage* page = grid.page(2);
  ASSERT_TRUE(page);
  ASSERT_EQ(grid.headerHeight(), std::optional<double>(30));
  const int builds = page->bodyBuilds();
  EXPECT_EQ(contexts.last().measuredHeaderHeight, std::optional<double>(30));
  EXPECT_DOUBLE_EQ(contexts.last().headerRoom, 30);
  EXPECT_DOUBLE_EQ(contexts.last().bodyHeight, 13 * 60);
  EXPECT_DOUBLE_EQ(contexts.last().width, 756);

  grid.reportHeaderHeight(30);
  grid.reportHeaderHeight(30);
  drainEvents();
  EXPECT_EQ(page->bodyBuilds(), builds);
  grid.reportHeaderHeight(34);
  drainEvents();
  EXPECT_EQ(page->bodyBuilds(), builds + 1);

  // Without a week label the day heads share the full width.
  EXPECT_EQ(page->dayHead(0)->parentWidget()->width(), 756 / 7);

  const std::map<QDate, int> before = headBuilds;
  store.dayNotifier(QDate(2026, 1, 21)).notify();
  EXPECT_EQ(headBuilds[QDate(2026, 1, 21)], before.at(QDate(2026, 1, 21)) + 1);
  for (const auto& [day, count] : before)
    if (day != QDate(2026, 1, 21)) EXPECT_EQ(headBuilds[day], count) << day.toString().toStdString();
  EXPECT_EQ(page->bodyBuilds(), builds + 1);
}

TEST_F(PagerTest, AWeekLabelTakesTheTimeColumnAndTheBodyLeavesRoomForTheDivider) {
  TimeGridParams params = weekParams();
  params.weekLabelBuilder = [](const QDate& day) -> QWidget* { return new QLabel(day.toString(Qt::ISODate)); };
  WeekTimeGrid grid(params);
  grid.resize(756, 500);
  grid.show();
  drainEvents();
  TimeGridPage* page = grid.page(2);
  EXPECT_DOUBLE_EQ(page->columnWidth(), 100);
  const QWidget* first = page->dayHead(0)->parentWidget();
  EXPECT_EQ(first->geometry(), QRect(56, 0, 100, 48));
  EXPECT_EQ(page->dayHead(6)->parentWidget()->geometry(), QRect(656, 0, 100, 48));
  EXPECT_FALSE(contexts.last().measuredHeaderHeight);
  EXPECT_DOUBLE_EQ(contexts.last().headerRoom, 49);
  EXPECT_FALSE(grid.headerHeight());
}
