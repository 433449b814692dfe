/*
 * Checks the nine-week calendar from its date arithmetic up to the shown widget. The date
 * functions turn a day into the Monday of its week, the Mondays of later columns and the labels.
 * The scroll tests give the sync bare controllers with scroll bars, register them by column with
 * setColumn and then call hookPass, after which a move of one bar reaches the others through one
 * shared offset. The last test repeats this with the real view, where the scroll bars of two
 * columns must move together.
 */
#include "calendar/views/NineWeeksView.h"

#include "appointments/tests/TestRows.h"
#include "ui/theme/Fonts.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <memory>

namespace tolvane {
namespace {

using namespace testrows;

TEST(NineWeeks, ColumnsAndLabels) {
  const QDate wednesday(2025, 3, 5);
  const QDate first = nineWeeksFirstMonday(wednesday);
  EXPECT_EQ(first, QDate(2025, 3, 3));
  EXPECT_EQ(nineWeeksColumnMonday(first, 8), QDate(2025, 4, 28));  // 56 days on
  EXPECT_EQ(nineWeeksLabel(first, false), QStringLiteral("3.3. – 7.3."));
  EXPECT_EQ(nineWeeksLabel(first, true), QStringLiteral("3.3. – 9.3."));
  // The Monday to Friday label runs over the end of the year: 29 December plus four days is 2
  // January, and no year is written.
  EXPECT_EQ(nineWeeksLabel(QDate(2025, 12, 29), false), QStringLiteral("29.12. – 2.1."));
  EXPECT_EQ(nineWeeksLabelHelp(first, false),
            QStringLiteral("Woche vom Montag, der 3. März bis Freitag, der 7. März. Die Ansicht „9 Wochen“ stellt "
                           "mehrere Wochen eines Therapeuten nebeneinander — gut, um Serien über längere Zeit zu "
                           "planen."));
}

// A column: its controller with one scroll bar of the given range.
struct Column {
  ui::SharedScrollController controller;
  // Declared after the controller and therefore destroyed before it, so the controller outlives
  // the bar attached to it.
  QScrollBar bar{Qt::Vertical};
  explicit Column(int maximum) {
    bar.setRange(0, maximum);
    controller.attach(&bar);
  }
};

TEST(NineWeeksScroll, OneColumnMovesTheOthersAndLateColumnsStartThere) {
  NineWeeksScrollSync sync;
  auto a = std::make_unique<Column>(1000);
  auto b = std::make_unique<Column>(1000);
  auto shortColumn = std::make_unique<Column>(200);
  sync.setColumn(0, &a->controller);
  sync.setColumn(1, &b->controller);
  sync.setColumn(2, &shortColumn->controller);
  sync.hookPass();
  EXPECT_EQ(sync.hookedCount(), 3);

  a->bar.setValue(300);
  EXPECT_DOUBLE_EQ(sync.sharedOffset(), 300);
  EXPECT_EQ(b->bar.value(), 300);
  EXPECT_EQ(shortColumn->bar.value(), 200);  // held at its own end
  EXPECT_FALSE(sync.syncing());

  // A column built later starts at the shared offset.
  auto late = std::make_unique<Column>(1000);
  sync.setColumn(5, &late->controller);
  sync.hookPass();
  EXPECT_EQ(late->bar.value(), 300);
  EXPECT_EQ(sync.hookedCount(), 4);

  // A column that goes away is forgotten on the next pass.
  sync.setColumn(1, nullptr);
  b.reset();
  sync.hookPass();
  EXPECT_EQ(sync.hookedCount(), 3);
  late->bar.setValue(450);
  EXPECT_EQ(a->bar.value(), 450);
}

TEST(NineWeeksScroll, HalfAPixelIsLeftAlone) {
  NineWeeksScrollSync sync;
  Column a(1000);
  Column near(1000);
  Column off(1000);
  sync.setColumn(0, &a.controller);
  sync.hookPass();
  a.bar.setValue(100);
  // Both columns are moved before they are registered, so these jumps cannot change the shared
  // offset of 100. On the pass that takes them in, a difference of 0.4 is tolerated and one of 0.7
  // is pulled back to 100.
  near.controller.jumpTo(100.4);
  off.controller.jumpTo(100.7);
  sync.setColumn(1, &near.controller);
  sync.setColumn(2, &off.controller);
  sync.hookPass();
  EXPECT_DOUBLE_EQ(near.controller.offset(), 100.4);
  EXPECT_DOUBLE_EQ(off.controller.offset(), 100);
  EXPECT_DOUBLE_EQ(a.controller.offset(), 100);  // the jumps made no echo
}

TEST(NineWeeksView, ScrollingOneColumnMovesTheOthers) {
  ui::loadApplicationFonts();
  AppointmentEventStore store;
  CalendarViewInputs inputs;
  inputs.store = &store;
  inputs.selectedDate = at(2025, 3, 5);
  inputs.earliestDate = at(2024, 9, 1);
  inputs.openingHour = 7;
  inputs.closingHour = 20;
  inputs.appointmentDurationMinutes = 15;  // tall hours, so there is something to scroll
  inputs.now = [] { return at(2025, 3, 5, 6, 0); };
  inputs.schedules = {weekdaySchedule(1), weekdaySchedule(2)};
  NineWeeksView view(inputs);
  view.resize(1600, 800);
  view.show();
  QApplication::processEvents();
  QApplication::processEvents();
  EXPECT_EQ(view.weekLabel(0), QStringLiteral("3.3. – 7.3."));
  EXPECT_EQ(view.column(0)->inputs().schedules.size(), 1);  // only the first therapist
  EXPECT_EQ(view.column(0)->inputs().compact, true);
  EXPECT_EQ(view.row()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

  QScrollBar* first = nullptr;
  QScrollBar* second = nullptr;
  // A grid may have several scroll positions. A bar whose maximum is 0 cannot move, so setting a
  // value on it would test nothing.
  for (QScrollBar* bar : view.column(0)->grid()->verticalScroll().positions())
    if (bar->maximum() > 0) first = bar;
  for (QScrollBar* bar : view.column(1)->grid()->verticalScroll().positions())
    if (bar->maximum() > 0) second = bar;
  ASSERT_TRUE(first && second);
  first->setValue(250);
  EXPECT_EQ(second->value(), 250);
  EXPECT_DOUBLE_EQ(view.sync().sharedOffset(), 250);
}

}  // namespace
}  // namespace tolvane
