// The floating-footer page and the data table row.
#include "UiTestSupport.h"
#include "ui/buttons/Buttons.h"
#include "ui/feedback/PointMenus.h"
#include "ui/fields/TherapistChip.h"
#include "ui/page/ListTableRow.h"
#include "ui/page/FloatingFooterPage.h"
#include "ui/scopes/Scopes.h"
#include "ui/theme/Motion.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QGraphicsOpacityEffect>
#include <QMenu>
#include <QMouseEvent>
#include <gtest/gtest.h>

using namespace tolvane::ui;
using namespace tolvane::ui::testing;

namespace {

// These tests put the floating-footer page and the table row into real windows and compare their
// geometry, visibility and reactions with numbers worked out by hand. fixedBox gives a footer of
// known size, textCell a plain cell, and MenuRow a shown row whose menu entries record what ran.
// Sizes are set first, then the window is shown and events are drained, and only then is the
// layout read. Clicks and long presses are delivered directly to the widgets, without a real
// pointer.
QWidget* fixedBox(int w, int h) {
  auto* box = new QWidget();
  box->setFixedSize(w, h);
  return box;
}

TEST(FloatingHeaderPageTest, AShortListKeepsTheFooterBelowIt) {
  QWidget window;
  window.resize(800, 600);
  auto* content = new QWidget();
  content->setMinimumHeight(200);
  auto* footer = fixedBox(300, 48);
  // No side padding is passed here, and the page falls back to 16; the next test passes 24 and
  // finds the card at x = 24.
  auto* page = new FloatingHeaderPage(content, footer, std::nullopt, false, &window);
  page->resize(800, 600);
  window.show();
  drainEvents();
  EXPECT_FALSE(page->overflowing());
  EXPECT_EQ(page->bottomPadding(), 0);
  EXPECT_EQ(page->sidePadding(), 16);
  EXPECT_GT(page->cardLook().corners.bottomLeft, 0);
  // QRect::bottom() is y + height - 1, so the + 1 gives the first row below the content: the
  // footer touches the list without a gap.
  EXPECT_EQ(footer->y(), content->geometry().bottom() + 1);
  EXPECT_EQ(footer->x(), 16);
  // The card wraps list and footer and ends 16 below the footer, rather than filling the 600 of
  // the page.
  EXPECT_EQ(page->card()->height(), footer->geometry().bottom() + 1 + 16);
  // The lookup starts at the content, so it succeeds only if the page has placed the content
  // beneath its scope.
  const FloatingHeaderPageScope* scope = nearestScope<FloatingHeaderPageScope>(content);
  ASSERT_TRUE(scope);
  EXPECT_FALSE(scope->value());  // the scope says not overflowing
}

TEST(FloatingHeaderPageTest, ALongListFloatsTheFooterOverItsCorner) {
  QWidget window;
  window.resize(800, 600);
  auto* content = new QWidget();
  // 2000 is far more than the 600 of the page, so the card is held at 600 - 16 = 584 and loses its
  // lower left rounding.
  content->setMinimumHeight(2000);
  auto* footer = fixedBox(300, 48);
  auto* page = new FloatingHeaderPage(content, footer, 24, false, &window);
  page->resize(800, 600);
  window.show();
  drainEvents();
  ASSERT_TRUE(page->overflowing());
  EXPECT_EQ(page->bottomPadding(), 16);
  EXPECT_EQ(page->cardLook().corners.bottomLeft, 0);
  EXPECT_EQ(page->card()->height(), 600 - 16);
  EXPECT_EQ(page->card()->x(), 24);
  const QRect card = page->card()->rect();
  EXPECT_EQ(footer->geometry().right(), card.right() - 16);
  // Both sides use bottom(), so no + 1 is needed: a card 584 high ends at 583 and the footer at
  // 567, in the card's own coordinates.
  EXPECT_EQ(footer->geometry().bottom(), card.bottom() - 16);

  // Shrinking the list below the lower limit brings the footer back.
  content->setMinimumHeight(100);
  drainEvents();
  EXPECT_FALSE(page->overflowing());
}

ListTableCell textCell(QString text, double flex = 1) {
  ListTableCell c;
  c.text = std::move(text);
  c.flex = flex;
  return c;
}

// Three cells show in a width of 400, with two gaps of 8 between them, which leaves 384, or 128
// each. The name needs 200, so the other two share 184 and get 92 each.
TEST(ListTableRowTest, CellsTakeTheirWidthsAndNarrowWindowsHideCells) {
  QWidget window;
  window.resize(899, 400);
  ListTableRowParams p;
  // With both paddings at 0 the full 400 of the row goes to cells and gaps, which keeps the
  // expected numbers simple.
  p.outerPadding = 0;
  p.innerPadding = 0;
  ListTableCell name = textCell(QStringLiteral("Anna Berg"));
  name.minWidth = 200;
  ListTableCell wide = textCell(QStringLiteral("Kasse"));
  wide.minScreenWidth = 900;
  p.cells = {name, textCell(QStringLiteral("12.03.")), textCell(QStringLiteral("offen")), wide};
  auto* row = new ListTableRow(p, &window);
  // The row is 400 wide in a window of 899: a cell's minScreenWidth is measured against the
  // window, not the row.
  row->resize(400, 52);
  window.show();
  drainEvents();
  EXPECT_EQ(row->visibleCells(), (QList<int>{0, 1, 2}));
  // A hidden cell keeps its widget and its index, so cellWidget(3) stays valid while
  // visibleCells() leaves 3 out.
  EXPECT_FALSE(row->cellWidget(3)->isVisible());
  EXPECT_EQ(row->cellWidget(0)->width(), 200);
  EXPECT_EQ(row->cellWidget(1)->width(), 92);
  EXPECT_EQ(row->cellWidget(2)->width(), 92);
  EXPECT_EQ(row->cellWidget(2)->x(), 200 + 8 + 92 + 8);

  // One more pixel reaches the 900 the last cell asks for. Only the window is resized, so the row
  // must notice a change that leaves its own size alone.
  window.resize(900, 400);
  drainEvents();
  EXPECT_EQ(row->visibleCells(), (QList<int>{0, 1, 2, 3}));
  EXPECT_TRUE(row->cellWidget(3)->isVisible());
}

// The icon is faded by an opacity effect instead of being hidden. An effect changes painting only,
// so the button keeps its place and its clicks at opacity 0.
TEST(ListTableRowTest, AHoverIconIsInvisibleButStillTakesTaps) {
  QWidget window;
  int pressed = 0;
  ListTableCell action;
  action.deleteButton = true;
  action.onPressed = [&] { ++pressed; };
  ListTableRowParams p;
  p.cells = {textCell(QStringLiteral("Befund")), action};
  p.outerPadding = 0;
  p.innerPadding = 0;
  auto* row = new ListTableRow(p, &window);
  // At a height of 52 the button of 40 sits at y = (52 - 40) / 2 = 6, and at a width of 400 its x
  // is 400 - 48 + 4 = 356.
  row->resize(400, 52);
  auto* icon = dynamic_cast<IconActionButton*>(row->cellWidget(1));
  ASSERT_NE(icon, nullptr);
  auto* fade = qobject_cast<QGraphicsOpacityEffect*>(icon->graphicsEffect());
  ASSERT_NE(fade, nullptr);
  EXPECT_EQ(fade->opacity(), 0);  // not hovered yet
  window.show();
  drainEvents();
  // A 48 wide cell at the end, the 40 wide button centred in it.
  EXPECT_EQ(icon->geometry(), QRect(400 - 48 + 4, 6, 40, 40));
  // The row is not hovered yet, so this click goes to a button that is fully transparent.
  icon->click();
  EXPECT_EQ(pressed, 1);
  row->setHovered(true);
  EXPECT_EQ(fade->opacity(), 1);
  row->setHovered(false);
  EXPECT_EQ(fade->opacity(), 0);
}

// The cell still gets its holder widget, and only the chip inside it is null. Both are decided in
// the row's constructor, so the test needs neither a window nor an event drain.
TEST(ListTableRowTest, ATherapistCellWithoutTherapistShowsNothing) {
  ListTableCell therapist;
  therapist.therapistCell = true;
  ListTableRowParams p;
  p.cells = {textCell(QStringLiteral("Anna Berg")), therapist};
  ListTableRow row(p);
  auto* chip = row.cellWidget(1)->findChild<OptionalTherapistChip*>();
  ASSERT_NE(chip, nullptr);
  EXPECT_EQ(chip->chip(), nullptr);
}

// The menu handlers capture this, so a MenuRow must stay where it was built and not be copied. The
// row is a child of window and is deleted with it.
struct MenuRow {
  QWidget window;
  ListTableRow* row;
  QStringList ran;
  MenuRow() {
    ListTableRowParams p;
    p.cells = {textCell(QStringLiteral("Anna Berg"))};
    p.menuEntries = {{icons::copy, QStringLiteral("Kopieren"), [this] { ran.append("copy"); }, true},
                     {icons::deleteIcon, QStringLiteral("Löschen"), [this] { ran.append("delete"); }, true}};
    row = new ListTableRow(p, &window);
    window.resize(600, 300);
    // The offset of 10, 50 makes row coordinates differ from window coordinates, so a position
    // mapped from the wrong widget shows up in the tests.
    row->setGeometry(10, 50, 500, 52);
    window.show();
    drainEvents();
  }
  // This body runs before the members are destroyed, so menus close while window and ran still
  // exist. It also leaves no open menu behind for a later test that expects exactly one.
  ~MenuRow() {
    closeAllContextMenus();
    drainEvents();
  }
};

TEST(ListTableRowTest, ARightClickOpensTheMenuAtThePointerAndRunsTheChoice) {
  MenuRow m;
  QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(120, 20), m.row->mapToGlobal(QPoint(120, 20)));
  // sendEvent returns once the event is handled, so the menu has to open without blocking;
  // otherwise the test could not go on to trigger an entry.
  QApplication::sendEvent(m.row, &click);
  ASSERT_EQ(openContextMenus().size(), 1);
  QMenu* menu = openContextMenus()[0];
  EXPECT_EQ(menu->pos(), m.row->mapToGlobal(QPoint(120, 20)));
  menu->actions()[1]->trigger();
  menu->close();
  // The result is read after the menu has closed and events have run, so a choice carried out late
  // is counted too.
  drainEvents();
  EXPECT_EQ(m.ran, QStringList{QStringLiteral("delete")});
}

TEST(ListTableRowTest, ALongPressOpensAtTheLastPressOrTheTopLeftCorner) {
  MenuRow m;
  m.row->longPress();  // no press yet: the top left corner
  ASSERT_EQ(openContextMenus().size(), 1);
  EXPECT_EQ(openContextMenus()[0]->pos(), m.row->mapToGlobal(QPoint(0, 0)));
  // Closing without a choice must run nothing. The drain that follows lets this menu go before the
  // next one is counted.
  openContextMenus()[0]->close();
  drainEvents();
  EXPECT_TRUE(m.ran.isEmpty());

  QMouseEvent press(QEvent::MouseButtonPress, QPointF(40, 30), m.row->mapToGlobal(QPointF(40, 30)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  // The row remembers where this press landed, and longPress(), which takes no position, opens the
  // menu there.
  QApplication::sendEvent(m.row, &press);
  m.row->longPress();
  ASSERT_EQ(openContextMenus().size(), 1);
  EXPECT_EQ(openContextMenus()[0]->pos(), m.row->mapToGlobal(QPoint(40, 30)));
  openContextMenus()[0]->actions()[0]->trigger();
  openContextMenus()[0]->close();
  drainEvents();
  EXPECT_EQ(m.ran, QStringList{QStringLiteral("copy")});
}

}  // namespace
