/*
 * Drives a WeekTimeGrid from outside, through setParams, page calls and hand-made mouse and wheel
 * events, then reads back its pages, scroll bars and callbacks. The fixture supplies the
 * parameters, and its factories log what the grid asks for: day heads per date, reported first
 * days and body contexts. Tests that need a layout resize and show the grid and drain events
 * before they look. Later tests swap in bodies that paint, that rebuild the grid from their own
 * click or that refuse an update, to pin down which widgets survive setParams and when replaced
 * ones are deleted.
 */
#include "UiTestSupport.h"
#include "ui/theme/Motion.h"
#include "ui/timegrid/NowLineOverlay.h"
#include "ui/timegrid/TimeGridPainters.h"
#include "ui/timegrid/WeekTimeGrid.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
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

// Makes a notifier the first time a day is asked for and hands the same one back afterwards, so a
// test that calls notify() reaches whatever the grid subscribed to for that day.
class PagerDayStore : public DayNotifierSource {
 public:
  DayChangeNotifier& dayNotifier(const QDate& day) override {
    auto& slot = notifiers_[dayKey(day)];
    if (!slot) slot = std::make_unique<DayChangeNotifier>();
    return *slot;
  }

 private:
  // Held through unique_ptr so that a reference handed out stays good however many days are added
  // later.
  std::map<int, std::unique_ptr<DayChangeNotifier>> notifiers_;
};

// A body with a tall scroll area whose bar follows the shared position.
QWidget* scrollingBody(const TimeGridBodyContext& c) {
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // Keeps the strip at the top free for the header row, which is a child of the body but not part
  // of this layout.
  column->addSpacing(int(c.headerRoom));
  auto* area = new QScrollArea;
  auto* content = new QWidget;
  // A scroll area leaves its widget's size alone by default, so the bar's range is what bodyHeight
  // exceeds the viewport by: 780 px of hours in a grid 400 px high always leaves something to
  // scroll.
  content->setFixedSize(int(c.width), int(c.bodyHeight));
  area->setWidget(content);
  column->addWidget(area);
  c.verticalScroll->attach(area->verticalScrollBar());
  // The row is optional in the context. Where there is one, the body becomes its parent and so its
  // owner.
  if (c.headerRow) c.headerRow->setParent(body);
  return body;
}

// Owns the store and the logs that the parameters point to. A grid is a local of the test body, so
// it is destroyed before these members and its callbacks never outlive them.
class PagerTest : public ::testing::Test {
 protected:
  // The override outlives a single test, so a test that turned animation off must not leave it off
  // for the next one, which may expect a slide.
  void TearDown() override { setReduceMotionOverride(false); }

  // A Wednesday start and a Friday initial date, so that the alignment to Mondays shows: the range
  // begins on 5 January and the 23rd falls on page 2, 19 to 25 January. The hours give 13 * 60 =
  // 780 px, and a grid 756 px wide leaves (756 - 56) / 7 = 100 px a day beside the time column.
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
      // Counted per date, so a test can tell one rebuilt head from a whole rebuilt row.
      ++headBuilds[day];
      auto* label = new QLabel(day.toString(QStringLiteral("dd.MM.")));
      // A fixed height makes the measured header height predictable: 30, which differs from the 48
      // of headerHeight.
      label->setFixedHeight(30);
      return label;
    };
    p.onPageChanged = [this](const QDate& first) { changes.append(first); };
    p.bodyFactory = [this](const TimeGridBodyContext& c) {
      // Logged before the body is built. A body that is merely updated adds no entry, so last() is
      // the context of the latest build.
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
  // A jump across many pages drops the old neighbours as well: what stays built is the target and
  // one page on either side.
  dayGrid.goToPage(1000);
  EXPECT_EQ(dayGrid.builtPages(), (QList<int>{999, 1000, 1001}));
  EXPECT_EQ(changes.last(), dayGrid.range().alignedStart.addDays(1000));
  dayGrid.goToPage(0);
  // The first page has no page before it, so two are built instead of three.
  EXPECT_EQ(dayGrid.builtPages(), (QList<int>{0, 1}));
  dayGrid.goToDate(QDate(2026, 1, 24));  // a Saturday
  EXPECT_TRUE(dayGrid.page(dayGrid.currentPage())->days().isEmpty() == false);
  TimeGridParams workdays = days;
  workdays.showWeekends = false;
  // Hiding weekends does not renumber one-day pages. The Saturday keeps its page and date but has
  // no days to show.
  dayGrid.setParams(workdays);
  dayGrid.resize(400, 300);
  dayGrid.show();
  drainEvents();
  TimeGridPage* saturday = dayGrid.page(dayGrid.currentPage());
  EXPECT_EQ(saturday->pageDate(), QDate(2026, 1, 24));
  EXPECT_TRUE(saturday->days().isEmpty());
  // With no days there is nothing to divide the width by, and the column width has to come out as
  // 0 rather than as infinity.
  EXPECT_EQ(saturday->columnWidth(), 0);
}

TEST_F(PagerTest, InitialDatesOutsideTheRangeOpenTheEndPages) {
  TimeGridParams before = weekParams();
  before.initialDate = QDate(2025, 12, 1);
  // 1 March 2026 is a Sunday, so the last page is the week of 23 February: seven weeks after 5
  // January, index 7 of 8 pages.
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
  // A week without its weekend is still one page with the same index; it just lists five days.
  EXPECT_EQ(five.page(2)->days(),
            (QList<QDate>{QDate(2026, 1, 19), QDate(2026, 1, 20), QDate(2026, 1, 21), QDate(2026, 1, 22),
                          QDate(2026, 1, 23)}));
}

TEST_F(PagerTest, PagesSlideAndReportTheirFirstDay) {
  WeekTimeGrid grid(weekParams());
  grid.resize(756, 500);
  grid.show();
  drainEvents();
  // With animation on, the new page counts as current and is reported as soon as the slide starts,
  // not when it ends.
  grid.goToPage(grid.currentPage() + 1);
  EXPECT_TRUE(grid.isSliding());
  EXPECT_EQ(changes, QList<QDate>{QDate(2026, 1, 26)});
  EXPECT_EQ(grid.currentPageDate(), QDate(2026, 1, 26));

  // From here on pages change at once, so the checks below need no waiting for an animation.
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
  // Switches off the user's paging. The same wheel event as before is sent again, and the page
  // stays at 3.
  fixed.userPaging = false;
  grid.setParams(fixed);
  QApplication::sendEvent(&grid, &right);
  EXPECT_EQ(grid.currentPage(), 3);
}

// At a width of 756 px a quarter is 189 px, so the drags of 50 px and 300 px used here lie clearly
// on either side of the threshold.
TEST_F(PagerTest, ADragFurtherThanAQuarterTurnsThePage) {
  setReduceMotionOverride(true);
  WeekTimeGrid grid(weekParams());
  grid.resize(756, 500);
  grid.show();
  drainEvents();
  auto drag = [&grid](int fromX, int toX) {
    const QPointF from(fromX, 200), to(toX, 200);
    QMouseEvent press(QEvent::MouseButtonPress, from, grid.mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // A move names no button of its own, but the left one must be listed as held or it would not
    // be a drag.
    QMouseEvent move(QEvent::MouseMove, to, grid.mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, to, grid.mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&grid, &press);
    QApplication::sendEvent(&grid, &move);
    QApplication::sendEvent(&grid, &release);
  };
  drag(400, 350);  // 50 px: back to where it was
  EXPECT_EQ(grid.currentPage(), 2);
  EXPECT_TRUE(changes.isEmpty());
  drag(500, 200);  // 300 px to the left: the next week
  EXPECT_EQ(grid.currentPage(), 3);
  // 300 px to the right turns back to the week before.
  drag(100, 400);
  EXPECT_EQ(grid.currentPage(), 2);
  // Two entries for three drags: the one that fell short reported nothing.
  EXPECT_EQ(changes, (QList<QDate>{QDate(2026, 1, 26), QDate(2026, 1, 19)}));
  // After the turn the page sits exactly over the grid, with no rest of the drag left in its
  // position.
  EXPECT_EQ(grid.page(2)->geometry(), QRect(0, 0, 756, 500));
}

TEST_F(PagerTest, ANewRangeKeepsTheShownWeekWithoutSliding) {
  WeekTimeGrid grid(weekParams());
  grid.resize(756, 500);
  grid.show();
  drainEvents();
  TimeGridParams earlier = weekParams();
  earlier.rangeStart = QDate(2025, 12, 3);  // aligned Monday 1 December
  grid.setParams(earlier);
  // The same week has a new number, since 1 December to 19 January is 49 days or 7 pages. Keeping
  // the old index 2 would have shown the week of 15 December.
  EXPECT_EQ(grid.currentPage(), 7);
  EXPECT_EQ(grid.currentPageDate(), QDate(2026, 1, 19));
  EXPECT_FALSE(grid.isSliding());
  EXPECT_EQ(grid.builtPages(), (QList<int>{6, 7, 8}));
  // The new index is reported although the date shown is the same one as before.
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
  // Guards first() below and keeps the loops over the bars from passing on an empty list.
  ASSERT_FALSE(bars.isEmpty());
  EXPECT_EQ(bars.first()->value(), 120);
  // Moving one bar by hand moves the shared position and with it the bars of the neighbouring
  // pages.
  bars.first()->setValue(300);
  for (QScrollBar* bar : grid.verticalScroll().positions()) EXPECT_EQ(bar->value(), 300);

  // A page built later opens at the shared position.
  setReduceMotionOverride(true);
  grid.goToPage(grid.currentPage() + 1);
  drainEvents();
  for (QScrollBar* bar : grid.verticalScroll().positions()) EXPECT_EQ(bar->value(), 300);

  // A changed scale makes the grid jump to initialScrollOffset, where a new page alone kept the
  // position at 300.
  params.scale = 2;
  params.initialScrollOffset = 5000;  // beyond the end: clamped
  grid.setParams(params);
  drainEvents();
  // Asked for again, because setParams may have replaced bodies and their bars along with them.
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
  // Without a week label the header takes its height from the day heads, the 30 px that the
  // fixture gives its labels, and not from params.headerHeight.
  ASSERT_EQ(grid.headerHeight(), std::optional<double>(30));
  // Read after the measuring has settled, so the counts below show just what the reports cause.
  const int builds = page->bodyBuilds();
  EXPECT_EQ(contexts.last().measuredHeaderHeight, std::optional<double>(30));
  EXPECT_DOUBLE_EQ(contexts.last().headerRoom, 30);
  EXPECT_DOUBLE_EQ(contexts.last().bodyHeight, 13 * 60);
  EXPECT_DOUBLE_EQ(contexts.last().width, 756);

  // A height that is already known must not build the body again; otherwise a header that reports
  // on every layout would keep rebuilding it.
  grid.reportHeaderHeight(30);
  grid.reportHeaderHeight(30);
  drainEvents();
  EXPECT_EQ(page->bodyBuilds(), builds);
  grid.reportHeaderHeight(34);
  drainEvents();
  EXPECT_EQ(page->bodyBuilds(), builds + 1);

  // Without a week label the day heads share the full width.
  EXPECT_EQ(page->dayHead(0)->parentWidget()->width(), 756 / 7);

  // A copy, since headBuilds goes on counting while the notifier runs.
  const std::map<QDate, int> before = headBuilds;
  // No events are drained afterwards: the head is rebuilt within notify() itself, and the body and
  // the other heads keep their counts.
  store.dayNotifier(QDate(2026, 1, 21)).notify();
  EXPECT_EQ(headBuilds[QDate(2026, 1, 21)], before.at(QDate(2026, 1, 21)) + 1);
  for (const auto& [day, count] : before)
    if (day != QDate(2026, 1, 21)) {
      EXPECT_EQ(headBuilds[day], count) << day.toString().toStdString();
    }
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
  // The label takes the 56 px of the time column, which leaves 700 px for seven days. The last
  // head therefore starts at 56 + 6 * 100 = 656.
  EXPECT_DOUBLE_EQ(page->columnWidth(), 100);
  const QWidget* first = page->dayHead(0)->parentWidget();
  EXPECT_EQ(first->geometry(), QRect(56, 0, 100, 48));
  EXPECT_EQ(page->dayHead(6)->parentWidget()->geometry(), QRect(656, 0, 100, 48));
  EXPECT_FALSE(contexts.last().measuredHeaderHeight);
  // The fixed header height of 48 plus 1 px for the divider. Nothing is measured in this mode, so
  // both optional heights stay empty.
  EXPECT_DOUBLE_EQ(contexts.last().headerRoom, 49);
  EXPECT_FALSE(grid.headerHeight());
}

namespace {

// The kind of body the calendar gives: the grid behind, the separators over
// it and the now line, under the header row.
class PaintedBody : public QWidget {
 public:
  PaintedBody(const TimeGridBodyContext& c, std::function<DateTime()> clock) : context_(c) {
    // Uses the header row without a null check, so this body must be given a context that has one.
    c.headerRow->setParent(this);
    c.headerRow->move(0, 0);
    const TimeGridParams& p = *c.params;
    auto* now = new NowLineOverlay({c.days, p.startHour, p.endHour, p.pixelsPerMinute, p.timeColumnWidth,
                                    p.nowLineColor.value_or(QColor(0x06, 0x67, 0x5F)), std::move(clock)},
                                   this);
    // Starts below the header and covers the hours exactly, so the overlay's y = 0 is the start
    // hour.
    now->setGeometry(0, int(c.headerRoom), int(c.width), int(c.bodyHeight));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const TimeGridParams& params = *context_.params;
    const int columns = int(context_.days.size());
    // Drawn before the translation, in the last pixel row of the header room: y = 48 when the room
    // is 49.
    p.fillRect(QRectF(0, context_.headerRoom - 1, width(), 1), kTimeGridLineColor);
    // From here y counts from the start hour, as the painters expect.
    p.translate(0, context_.headerRoom);
    const QSizeF area(width(), context_.bodyHeight);
    TimeGridPainter{params.timeColumnWidth, context_.columnWidth, columns, params.pixelsPerMinute * 60,
                    params.endHour - params.startHour, QColor(0xEE, 0xEE, 0xEE), 2}
        .paint(p, area);
    // A tile across a day line: the separator is drawn over it.
    p.fillRect(QRectF(params.timeColumnWidth + 2.5 * context_.columnWidth, 120, context_.columnWidth, 90),
               QColor(0x08, 0x81, 0x77));
    // Comes after the tile on purpose, since a later fill would cover the line. A single column
    // has no days to separate.
    if (columns >= 2) DaySeparatorPainter{params.timeColumnWidth, context_.columnWidth, columns}.paint(p, area);
  }

 private:
  TimeGridBodyContext context_;
};

}  // namespace

TEST_F(PagerTest, APaintedPageLinesItsColumnsUpWithTheDayHeads) {
  TimeGridParams params = weekParams();
  // Half a pixel per minute makes an hour 30 px, so the grid's height of 49 + 13 * 30 fits the
  // header and the whole day without scrolling.
  params.pixelsPerMinute = 0.5;
  params.weekLabelBuilder = [](const QDate& day) -> QWidget* {
    auto* label = new QLabel(QStringLiteral("KW %1").arg(day.weekNumber()));
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("color: black; background: #DDEEEE"));
    return label;
  };
  params.dayHeadBuilder = [](const QDate& day) -> QWidget* {
    auto* label = new QLabel(day.toString(QStringLiteral("dd.MM.")));
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("color: black; background: #EEEEDD"));
    return label;
  };
  params.bodyFactory = [](const TimeGridBodyContext& c) {
    // A fixed clock inside the shown week puts the now line at (9 - 7) * 60 * 0.5 = 60 px,
    // whatever the real time is.
    return new PaintedBody(c, [] { return DateTime::local(2026, 1, 21, 9, 0); });
  };
  WeekTimeGrid grid(params);
  grid.resize(756, 49 + 13 * 30);
  grid.show();
  drainEvents();
  const QImage image = renderWidget(grid, Qt::white);
  maybeSaveImage(image, QStringLiteral("timegrid_page"));
  TimeGridPage* page = grid.page(2);
  for (int i = 0; i < 7; ++i) {
    const int x = page->dayHead(i)->parentWidget()->geometry().left();
    EXPECT_EQ(x, 56 + 100 * i);
    // Row 45 is also the half-hour line between 30 and 60, so the day line has to win over the
    // sub-line here.
    EXPECT_EQ(image.pixelColor(x, 49 + 45), kTimeGridLineColor) << i;  // its day line, between hour lines
  }
  EXPECT_EQ(image.pixelColor(300, 48), kTimeGridLineColor);  // the divider under the header
  EXPECT_EQ(image.pixelColor(2, 2), QColor(0xDD, 0xEE, 0xEE));  // the week label's cell
  EXPECT_EQ(image.pixelColor(58, 2), QColor(0xEE, 0xEE, 0xDD));  // the first day head
  EXPECT_EQ(image.pixelColor(300, 49 + 30), kTimeGridLineColor);  // the first hour line
  // The third hour starts at 60 as well, so this shows the overlay lying above the painted hour
  // line.
  EXPECT_EQ(image.pixelColor(300, 49 + 60), QColor(0x06, 0x67, 0x5F));  // now at 9:00
  // The tile covers x 306 to 406 and y 120 to 210 below the header. It hides the hour line at 150,
  // while the day line at 356 shows through it.
  EXPECT_EQ(image.pixelColor(330, 49 + 150), QColor(0x08, 0x81, 0x77));  // the tile
  EXPECT_EQ(image.pixelColor(356, 49 + 150), kTimeGridLineColor);        // a separator over it
}

namespace {

// A body whose click rebuilds the grid, as a day head's click that selects
// its day does, and that still works on itself afterwards.
class RebuildingClick : public QWidget {
 public:
  explicit RebuildingClick(std::function<void()> rebuild) : rebuild_(std::move(rebuild)) {}
  int clicks = 0;

 protected:
  void mouseReleaseEvent(QMouseEvent*) override {
    rebuild_();
    // Writes to the object after the rebuild, which is valid only if the grid has put off deleting
    // this widget.
    ++clicks;
  }

 private:
  std::function<void()> rebuild_;
};

}  // namespace

TEST_F(PagerTest, ReplacedPagesAreHiddenAndDeletedAfterTheEventThatReplacedThem) {
  // The factory needs the grid that is built from these very params, so it captures this pointer
  // by reference and reads it at the click, once it has been set.
  WeekTimeGrid* target = nullptr;
  TimeGridParams params = weekParams();
  params.bodyFactory = [&target](const TimeGridBodyContext&) -> QWidget* {
    return new RebuildingClick([&target] { target->setParams(target->params()); });
  };
  auto grid = std::make_unique<WeekTimeGrid>(params);
  target = grid.get();
  grid->resize(700, 400);
  grid->show();
  drainEvents();
  // A QPointer turns null when its object is deleted, so the test can ask whether the page is
  // alive without touching freed memory.
  const QPointer<TimeGridPage> before(grid->page(grid->currentPage()));
  ASSERT_TRUE(before);
  const QPointer<RebuildingClick> body(dynamic_cast<RebuildingClick*>(before->body()));
  ASSERT_TRUE(body);

  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(body.data(), &release);
  ASSERT_TRUE(body);
  EXPECT_EQ(body->clicks, 1);
  EXPECT_TRUE(before->isHidden());
  EXPECT_NE(grid->page(grid->currentPage()), before.data());
  EXPECT_EQ(grid->builtPages().size(), 3);
  // Carries out the pending deleteLater() calls, which stands in for the return to the event loop.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(before);

  // A grid that goes while replaced pages still wait takes them along first.
  const QPointer<TimeGridPage> waiting(grid->page(grid->currentPage()));
  grid->setParams(grid->params());
  ASSERT_TRUE(waiting);
  // Destroyed without running posted events in between, so the waiting page has to go with the
  // grid itself.
  grid.reset();
  EXPECT_FALSE(waiting);
}

// New hours over the same days, as the schedules and the practice's row
// bring them at the start: the pages and their heads stay, a body that
// cannot take the hours is built anew in its page (also from its own
// click), and the pager still turns to the page of every week. Other days
// still make other pages.
TEST_F(PagerTest, NewHoursOverTheSameDaysKeepThePagesAndTheirHeads) {
  setReduceMotionOverride(true);
  WeekTimeGrid* target = nullptr;
  TimeGridParams params = weekParams();
  params.dayHeadUpdater = [](QWidget*, const QDate&) { return true; };
  // Like the calendar's body: new inputs only for the same geometry.
  params.bodyUpdater = [](QWidget* body, const TimeGridBodyContext& c) {
    // False means the body cannot take the new context and has to be built anew. The property
    // holds the height it was built for, so any change of hours or scale that alters the height
    // ends here.
    return body->property("builtForHeight").toDouble() == c.bodyHeight;
  };
  params.bodyFactory = [this, &target](const TimeGridBodyContext& c) -> QWidget* {
    contexts.append(c);
    auto* body = new RebuildingClick([&target] {
      TimeGridParams later = target->params();
      later.endHour += 1;
      target->setParams(later);
    });
    body->setProperty("builtForHeight", c.bodyHeight);
    return body;
  };
  auto grid = std::make_unique<WeekTimeGrid>(params);
  target = grid.get();
  grid->resize(756, 500);
  grid->show();
  drainEvents();
  const QList<int> pages = grid->builtPages();
  // Tracked by QPointer: a page deleted on the way would read as null instead of matching a new
  // page at a reused address.
  QList<QPointer<TimeGridPage>> before;
  for (int index : pages) before.append(grid->page(index));
  TimeGridPage* shown = grid->page(grid->currentPage());
  const int builds = shown->bodyBuilds();
  const std::map<QDate, int> heads = headBuilds;

  TimeGridParams later = params;
  later.startHour = 8;
  later.endHour = 19;
  later.pixelsPerMinute = 1.5;
  // 08:00 to 19:00 at 1.5 px a minute is 990 px instead of 780, so the updater refuses and the
  // body is rebuilt, while pages and heads are the same objects.
  grid->setParams(later);
  EXPECT_EQ(grid->builtPages(), pages);
  for (qsizetype i = 0; i < pages.size(); ++i) EXPECT_EQ(grid->page(pages[i]), before[i].data()) << pages[i];
  EXPECT_EQ(headBuilds, heads);
  EXPECT_EQ(shown->bodyBuilds(), builds + 1);
  EXPECT_DOUBLE_EQ(contexts.last().bodyHeight, 11 * 60 * 1.5);

  // The body's own click gives new hours: it outlives its handler, hidden,
  // and goes after it; the page shows the body built for them.
  const QPointer<RebuildingClick> clicked(dynamic_cast<RebuildingClick*>(shown->body()));
  ASSERT_TRUE(clicked);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  // The click moves endHour from 19 to 20, giving 12 hours or 1080 px, and so replaces the very
  // body that is handling the event.
  QApplication::sendEvent(clicked.data(), &release);
  ASSERT_TRUE(clicked);
  EXPECT_EQ(clicked->clicks, 1);
  EXPECT_TRUE(clicked->isHidden());
  EXPECT_EQ(grid->page(grid->currentPage()), shown);
  EXPECT_NE(shown->body(), clicked.data());
  EXPECT_DOUBLE_EQ(contexts.last().bodyHeight, 12 * 60 * 1.5);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(clicked);

  // A week on and back: each page shows its own days under the new hours.
  const int current = grid->currentPage();
  grid->goToPage(current + 1);
  drainEvents();
  TimeGridPage* next = grid->page(grid->currentPage());
  ASSERT_TRUE(next);
  EXPECT_EQ(next->days().first(), shown->days().first().addDays(7));
  ASSERT_TRUE(next->body());
  EXPECT_DOUBLE_EQ(contexts.last().bodyHeight, 12 * 60 * 1.5);
  // The latest body was built for the page turned to, with that page's own days and not those of
  // the week before.
  EXPECT_EQ(contexts.last().days, next->days());
  grid->goToPage(current);
  drainEvents();
  // One page away is still within the built neighbours, so the same page object comes back.
  EXPECT_EQ(grid->page(grid->currentPage()), shown);

  // Without the weekend the days change: new pages.
  TimeGridParams workdays = grid->params();
  workdays.showWeekends = false;
  grid->setParams(workdays);
  // The old pointer is just compared, not followed, as its page may already be waiting for
  // deletion.
  EXPECT_NE(grid->page(grid->currentPage()), shown);
  EXPECT_EQ(grid->page(grid->currentPage())->days().size(), 5);
}

// A body built anew for new hours leaves the pages' shared scroll position
// at once: the replaced body, alive until its deletion, neither holds nor
// moves the position the new one shows.
TEST_F(PagerTest, ABodyReplacedForNewHoursLeavesTheSharedScrollPosition) {
  TimeGridParams params = weekParams();
  params.initialScrollOffset = 200;
  params.bodyUpdater = [](QWidget* body, const TimeGridBodyContext& c) {
    return body->property("builtForHeight").toDouble() == c.bodyHeight;
  };
  params.bodyFactory = [this](const TimeGridBodyContext& c) {
    contexts.append(c);
    QWidget* body = scrollingBody(c);
    body->setProperty("builtForHeight", c.bodyHeight);
    return body;
  };
  WeekTimeGrid grid(params);
  grid.resize(756, 400);
  grid.show();
  drainEvents();
  // Looks the bar up afresh on each call, so it finds the bar of whichever body the current page
  // has by then.
  auto barOf = [&grid] { return grid.page(grid.currentPage())->body()->findChild<QScrollArea*>()->verticalScrollBar(); };
  const QPointer<QScrollBar> old(barOf());
  ASSERT_TRUE(grid.verticalScroll().positions().contains(old.data()));
  EXPECT_EQ(old->value(), 200);

  TimeGridParams later = params;
  // One more hour makes 840 px instead of 780, which the updater refuses.
  later.endHour = 21;
  grid.setParams(later);
  // Runs ordinary events but leaves the deferred deletion pending, so the old and the new body
  // exist side by side for the checks below.
  QCoreApplication::processEvents();
  ASSERT_TRUE(old);  // the replaced body waits for its deletion
  QScrollBar* shown = barOf();
  ASSERT_NE(shown, old.data());
  EXPECT_FALSE(grid.verticalScroll().positions().contains(old.data()));
  EXPECT_EQ(shown->value(), 200);
  // Forces the old bar's value to 0. If it were still attached, that would pull the shared
  // position and the new bar to 0 too.
  old->setMaximum(0);  // as the old body goes
  EXPECT_EQ(grid.verticalScroll().offset(), 200);
  EXPECT_EQ(shown->value(), 200);
  grid.verticalScroll().jumpTo(300);
  EXPECT_EQ(shown->value(), 300);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(old);
}

// A new scale over kept bodies that took their new heights moves the
// shared position at once: no frame shows the new scale at the old place.
TEST_F(PagerTest, ANewScaleOverKeptBodiesJumpsBeforeTheNextFrame) {
  TimeGridParams params = weekParams();
  params.initialScrollOffset = 100;
  params.bodyUpdater = [](QWidget* body, const TimeGridBodyContext& c) {
    // Takes the new height in place and accepts the update, so body and bar survive the change of
    // scale.
    body->findChild<QScrollArea*>()->widget()->setFixedSize(int(c.width), int(c.bodyHeight));
    return true;
  };
  WeekTimeGrid grid(params);
  grid.resize(756, 400);
  grid.show();
  drainEvents();
  QScrollBar* bar = grid.page(grid.currentPage())->body()->findChild<QScrollArea*>()->verticalScrollBar();
  ASSERT_EQ(bar->value(), 100);
  TimeGridParams zoomed = params;
  zoomed.scale = 2;
  zoomed.pixelsPerMinute = 2;
  zoomed.initialScrollOffset = 250;
  grid.setParams(zoomed);
  EXPECT_EQ(grid.page(grid.currentPage())->body()->findChild<QScrollArea*>()->verticalScrollBar(), bar);
  // Checked before any events run: the jump has to happen inside setParams.
  EXPECT_EQ(bar->value(), 250);
  drainEvents();
  // Nothing queued by setParams moves the bar again afterwards.
  EXPECT_EQ(bar->value(), 250);
}
