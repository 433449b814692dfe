#include "daylist/DayHeaderWidget.h"

#include "core/tests/EventDrain.h"

#include <QAction>
#include <QEnterEvent>
#include <QMenu>

#include <gtest/gtest.h>

namespace tolvane {
namespace {

// Wednesday 5 March 2025, noon.
const DateTime kMenuNow = DateTime::local(2025, 3, 5, 12);

void enter(QWidget* widget) {
  QEnterEvent event(QPointF(5, 5), widget->mapToGlobal(QPointF(5, 5)), widget->mapToGlobal(QPointF(5, 5)));
  QCoreApplication::sendEvent(widget, &event);
}

void leave(QWidget* widget) {
  QEvent event(QEvent::Leave);
  QCoreApplication::sendEvent(widget, &event);
}

// A shown header whose menu the pointer opened by hovering, and then went
// onto an entry of: the menu, or null when it did not open.
QMenu* hoverOntoMenuEntry(DayHeaderWidget& head) {
  head.resize(head.sizeHint());
  head.show();
  enter(&head);
  testing::drainPostedEvents();
  QMenu* menu = head.menu();
  if (!menu || menu->actions().isEmpty()) return nullptr;
  leave(&head);  // onto the menu below
  enter(menu);
  menu->setActiveAction(menu->actions().front());  // an entry under the pointer
  return menu;
}

DayHeader todaysHeader() {
  DayHeader header;
  header.date = kMenuNow.dateOnly();
  return header;
}

// The pointer goes from the header onto an entry of the menu it opened by
// hovering, and from there away from both: the close timer runs and closes it.
TEST(DayHeaderWidgetMenu, AHoverOpenedMenuClosesWhenThePointerLeavesTheMenu) {
  DayHeaderWidget head(todaysHeader(), [] { return kMenuNow; });
  QMenu* menu = hoverOntoMenuEntry(head);
  ASSERT_NE(menu, nullptr);
  EXPECT_FALSE(head.menuState().closeDeadline().has_value());

  leave(menu);
  const std::optional<qint64> deadline = head.menuState().closeDeadline();
  ASSERT_TRUE(deadline.has_value());
  head.menuState().tick(*deadline);
  EXPECT_FALSE(head.menuState().menuOpen());
  EXPECT_EQ(head.menu(), nullptr);
}

// Back from the menu onto the header within the delay keeps it open.
TEST(DayHeaderWidgetMenu, APointerBackOnTheHeaderKeepsTheMenuOpen) {
  DayHeaderWidget head(todaysHeader(), [] { return kMenuNow; });
  QMenu* menu = hoverOntoMenuEntry(head);
  ASSERT_NE(menu, nullptr);
  leave(menu);
  const std::optional<qint64> deadline = head.menuState().closeDeadline();
  ASSERT_TRUE(deadline.has_value());
  enter(&head);
  head.menuState().tick(*deadline);
  EXPECT_TRUE(head.menuState().menuOpen());
  EXPECT_EQ(head.menu(), menu);
}

}  // namespace
}  // namespace tolvane
