/*
 * Tests the share menu from its data to the open panel. A ShareMenu gathers actions into sections
 * and decides label, icon and whether it is disabled; a ShareMenuButton runs a single action
 * directly or opens a panel with one entry for each. Pure functions give the panel's width and
 * place. The widget tests share a fixture with an active window, since the panel takes the
 * keyboard focus and gives it back on closing. Open panels are also counted across buttons, so
 * that one call can close them together.
 */
#include "UiInput.h"
#include "UiTestSupport.h"
#include "ui/feedback/ShareMenu.h"
#include "ui/text/ThemedText.h"
#include "ui/theme/Motion.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>

using namespace tolvane::ui;
using namespace tolvane::ui::testing;

namespace {

// With one action the button takes over that action's label and icon, and a press runs it without
// opening a panel.
TEST(ShareMenuTest, OneActionRunsDirectlyWithItsLabelAndIcon) {
  int printed = 0;
  ShareMenu menu(QStringLiteral("Rechnung"), {ShareMenuAction::print([&] { ++printed; }, QStringLiteral("A4"))});
  EXPECT_TRUE(menu.isSingleAction());
  EXPECT_EQ(menu.shownLabel(), QStringLiteral("Drucken"));
  EXPECT_EQ(menu.shownIcon(), icons::print);
  EXPECT_FALSE(menu.disabled());
  ShareMenuButton button(menu);
  button.press();
  EXPECT_EQ(printed, 1);
  EXPECT_FALSE(button.isPanelOpen());
  ASSERT_TRUE(menu.printAction());
}

// Three ways to a disabled menu: nothing left after empty sections are dropped, the busy flag, and
// a reason for the lock passed last. The first falls back to the general label and icon, while
// busy replaces the label although two actions exist.
TEST(ShareMenuTest, EmptySectionsAndBusyDisable) {
  ShareMenu empty(QStringLiteral("Brief"), {}, QList<ShareMenuSection>{{QStringLiteral("A"), {}}, {QStringLiteral("B"), {}}});
  EXPECT_TRUE(empty.sections().isEmpty());
  EXPECT_TRUE(empty.disabled());
  EXPECT_EQ(empty.shownLabel(), QStringLiteral("Senden / Drucken"));
  EXPECT_EQ(empty.shownIcon(), icons::share);
  ShareMenu busy(QStringLiteral("Brief"), {ShareMenuAction::download([] {}), ShareMenuAction::email([] {})}, std::nullopt,
                 std::nullopt, true);
  EXPECT_TRUE(busy.disabled());
  EXPECT_EQ(busy.shownLabel(), QString::fromUtf8("Wird erstellt …"));
  // The menu holds a download and an email, so there is no print action to find.
  EXPECT_FALSE(busy.printAction());
  ShareMenu locked(QStringLiteral("Brief"), {ShareMenuAction::download([] {})}, std::nullopt, std::nullopt, false,
                   QStringLiteral("Nur Admins"));
  EXPECT_TRUE(locked.disabled());
  // Sections keep their order; the one default section takes the name.
  ShareMenu named(QStringLiteral("Rezeptliste"), {ShareMenuAction::download([] {}), ShareMenuAction::email([] {})});
  ASSERT_EQ(named.sections().size(), 1);
  EXPECT_EQ(named.sections()[0].title, QStringLiteral("Rezeptliste"));
  EXPECT_EQ(named.allActions().size(), 2);
}

// The width is the given one less 32, held between 0 and 300: 200 gives 168, 1000 stops at 300,
// and 20 would give -12 and becomes 0.
TEST(ShareMenuTest, PanelWidth) {
  EXPECT_EQ(shareMenuPanelWidth(200), 168);
  EXPECT_EQ(shareMenuPanelWidth(1000), 300);
  EXPECT_EQ(shareMenuPanelWidth(20), 0);
}

// The panel keeps 8 to the bounds and prefers the side above the button. QRect counts its bottom
// row as inside, so above means 600 - 8 - 150 + 1 = 443, and below a button at 20 it means 20 + 48
// - 1 + 8 = 75. If neither side has room, the larger one is taken and the height cut: with the
// button at 100, from 155 to 692 leaves 537.
TEST(ShareMenuTest, ThePanelOpensInsideItsBounds) {
  const QRect window(0, 0, 1000, 700);
  struct Case {
    const char* what;
    QRect bounds;
    // The button may reach past the bounds, as in the right edge case: it ends at 1020, so the
    // panel is moved left to 1000 - 8 - 300 = 692.
    QRect button;
    int wanted;
    int width;
    QRect panel;
  };
  const Case cases[] = {
      {"room above: 8 above, right edges aligned", window, {600, 600, 250, 48}, 150, 300, {550, 443, 300, 150}},
      {"a button at the top opens below", window, {600, 20, 250, 48}, 150, 300, {550, 75, 300, 150}},
      {"too high for both sides: below, the content scrolls", window, {600, 100, 250, 48}, 900, 300, {550, 155, 300, 537}},
      {"too high for both sides: above, the content scrolls", window, {600, 600, 250, 48}, 900, 300, {550, 8, 300, 585}},
      {"a button at the left edge", window, {0, 600, 100, 48}, 150, 300, {8, 443, 300, 150}},
      {"a button at the right edge", window, {900, 600, 120, 48}, 150, 300, {692, 443, 300, 150}},
      {"the screen ends above the window's top", {0, 200, 1000, 500}, {600, 220, 250, 48}, 150, 300, {550, 275, 300, 150}},
      {"the screen ends before the window's bottom", {0, 0, 1000, 400}, {600, 300, 250, 48}, 150, 300, {550, 143, 300, 150}},
      {"bounds narrower than the panel", {0, 0, 200, 700}, {50, 600, 100, 48}, 150, 300, {8, 443, 184, 150}},
  };
  for (const Case& c : cases) {
    const QRect panel = shareMenuPanelPlacement(c.button, c.wanted, c.width, c.bounds);
    EXPECT_EQ(panel, c.panel) << c.what;
    // Checked apart from the exact place, so a wrong expected rectangle in the table would be
    // noticed as well.
    EXPECT_TRUE(c.bounds.adjusted(8, 8, -8, -8).contains(panel)) << c.what;
    EXPECT_FALSE(panel.intersects(c.button)) << c.what;
  }
}

// Gives each test a fresh window that is shown and active.
class ShareMenuButtonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window.resize(1000, 700);
    window.show();
    // QApplication::focusWidget is null while no window of the application is active, and the
    // focus checks below rely on it.
    QApplication::setActiveWindow(&window);
  }
  // Runs before the members are destroyed, so pending events are handled while the window still
  // exists.
  void TearDown() override { drainEvents(); }
  QWidget window;
};

// The last argument of the email action is the reason why it cannot be used. The entry still
// counts as a second action, so the press opens the panel instead of running the download at once.
TEST_F(ShareMenuButtonTest, ADisabledEntryCountsButDoesNothing) {
  int sent = 0;
  ShareMenu menu(QStringLiteral("Brief"),
                 {ShareMenuAction::email([&] { ++sent; }, QStringLiteral("An den Patienten"), QStringLiteral("Per E-Mail senden"),
                                         QStringLiteral("Keine E-Mail-Adresse hinterlegt.")),
                  ShareMenuAction::download([] {})});
  EXPECT_FALSE(menu.disabled());
  EXPECT_FALSE(menu.allActions()[0].enabled());
  auto* button = new ShareMenuButton(menu, false, &window);
  // Inside the offscreen screen (800 × 600), which bounds the panel too.
  button->setGeometry(400, 450, 250, 48);
  button->show();
  button->press();
  ASSERT_TRUE(button->isPanelOpen());
  EXPECT_EQ(button->panel()->width(), 300);
  // QRect::bottom is the last row inside the panel, which is why it equals the button's top less
  // 8.
  EXPECT_EQ(button->panel()->geometry().bottom(), 450 - 8);
  EXPECT_EQ(button->panel()->geometry().right(), button->geometry().right());
  // The first tile is disabled: the focus stays on the panel.
  EXPECT_EQ(QApplication::focusWidget(), button->panel());
  maybeSaveImage(window.grab().toImage(), QStringLiteral("share_menu_open"));
  // A second press closes it.
  button->press();
  EXPECT_FALSE(button->isPanelOpen());
  EXPECT_EQ(sent, 0);
}

TEST_F(ShareMenuButtonTest, ThePanelKeepsItsLightSurfaceOnADarkWindow) {
  // A dark page (the window colour of its palette) must not show through
  // behind the panel's dark ink.
  QPalette dark = window.palette();
  // Child widgets inherit the window's palette, so a panel that does not paint its own background
  // would show this colour.
  dark.setColor(QPalette::Window, QColor(0x05, 0x5D, 0x55));
  window.setPalette(dark);
  ShareMenu menu(QStringLiteral("Brief"), {ShareMenuAction::download([] {}), ShareMenuAction::email([] {})});
  auto* button = new ShareMenuButton(menu, false, &window);
  button->setGeometry(600, 600, 250, 48);
  button->show();
  button->press();
  ASSERT_TRUE(button->isPanelOpen());
  drainEvents();
  const QImage panel = button->panel()->grab().toImage();
  // Inside the frame, above the first section's title.
  EXPECT_EQ(panel.pixelColor(panel.width() / 2, 9).rgb(), primaryContainerOf(button->panel()).rgb());
  maybeSaveImage(window.grab().toImage(), QStringLiteral("share_menu_on_dark"));
  button->hidePanel();
}

TEST_F(ShareMenuButtonTest, TheFirstEnabledTileTakesTheFocusAndEscapeCloses) {
  ShareMenu menu(QStringLiteral("Brief"), {ShareMenuAction::download([] {}), ShareMenuAction::email([] {})});
  auto* button = new ShareMenuButton(menu, false, &window);
  button->setGeometry(100, 600, 250, 48);
  button->show();
  button->press();
  ASSERT_TRUE(button->isPanelOpen());
  QWidget* focus = QApplication::focusWidget();
  ASSERT_NE(focus, nullptr);
  EXPECT_TRUE(button->panel()->isAncestorOf(focus));
  // Sent to the focused entry, not to the panel: the key has to find its way from there to the
  // code that closes it.
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(focus, &esc);
  EXPECT_FALSE(button->isPanelOpen());
}

// openCount and closeAllShareMenus are not bound to one button, so the set of open menus is
// shared. The test closes the panel from there, by a press elsewhere and by deleting the button,
// and the count must fall back to 0.
TEST_F(ShareMenuButtonTest, TheLockClosesAnOpenPanelAndItOpensAgain) {
  ShareMenu menu(QStringLiteral("Brief"), {ShareMenuAction::download([] {}), ShareMenuAction::email([] {})});
  auto* button = new ShareMenuButton(menu, false, &window);
  button->setGeometry(100, 600, 250, 48);
  button->show();
  button->press();
  EXPECT_EQ(ShareMenuButton::openCount(), 1);
  closeAllShareMenus();
  EXPECT_FALSE(button->isPanelOpen());
  EXPECT_EQ(ShareMenuButton::openCount(), 0);
  button->press();
  EXPECT_TRUE(button->isPanelOpen());
  // An outside press closes it, and a destroyed button leaves the set.
  auto* elsewhere = new QWidget(&window);
  elsewhere->setGeometry(0, 0, 50, 50);
  elsewhere->show();
  QMouseEvent pressOutside(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                           Qt::NoModifier);
  // The event goes to a widget that knows nothing of the menu, so the menu has to notice the press
  // by itself.
  QApplication::sendEvent(elsewhere, &pressOutside);
  EXPECT_FALSE(button->isPanelOpen());
  // Opened again so that the button is deleted with its panel open, the case in which a stale
  // entry could stay in the set.
  button->press();
  delete button;
  EXPECT_EQ(ShareMenuButton::openCount(), 0);
}


TEST_F(ShareMenuButtonTest, TheChevronTurnsHalfWhileOpen) {
  // The override outlives the test, so the last line has to take it back. The checks in between
  // are EXPECT and not ASSERT, which would return early and leave it set for later tests.
  setReduceMotionOverride(true);  // the turn jumps to its end
  ShareMenu menu(QStringLiteral("Brief"), {ShareMenuAction::download([] {}), ShareMenuAction::email([] {})});
  auto* button = new ShareMenuButton(menu, false, &window);
  button->setGeometry(100, 600, 250, 48);
  button->show();
  EXPECT_EQ(button->chevronAngle(), 0);
  button->press();
  EXPECT_EQ(button->chevronAngle(), 180);
  button->press();
  EXPECT_EQ(button->chevronAngle(), 0);
  setReduceMotionOverride(std::nullopt);
}

// The three entries of an invoice's menu and what ran.
struct ThreeEntries {
  // Each action appends its own label here, so the list tells which ones ran, how often and in
  // what order.
  QStringList ran;
  ShareMenu menu() {
    // The actions capture this, so the struct has to outlive the menu and must not be moved. The
    // order given here, email, download, print, is the order the arrow keys follow.
    return ShareMenu(QStringLiteral("Rechnung"),
                     {ShareMenuAction::email([this] { ran << QStringLiteral("Erneut senden"); }, QStringLiteral("An den Patienten"),
                                             QStringLiteral("Erneut senden")),
                      ShareMenuAction::download([this] { ran << QStringLiteral("Herunterladen"); }),
                      ShareMenuAction::print([this] { ran << QStringLiteral("Drucken"); }, QStringLiteral("Rechnung ausdrucken"))});
  }
};

// The entry of the open panel whose label reads `label`.
// A widget of the window that takes the focus (a page's field, say).
QWidget* focusableAt(QWidget& window, const QRect& place) {
  // The window owns the widget. It needs a focus policy to be a possible stop for Tab.
  auto* w = new QWidget(&window);
  w->setFocusPolicy(Qt::StrongFocus);
  w->setGeometry(place);
  w->show();
  return w;
}

QWidget* entryOf(const ShareMenuButton& button, const QString& label) {
  // A closed menu has no panel. A null result therefore means either that or no entry with this
  // label, and callers that go on to use the entry check it or have the panel open.
  if (!button.panel()) return nullptr;
  for (ThemedText* text : button.panel()->findChildren<ThemedText*>())
    if (text->text() == label) return text->parentWidget();
  return nullptr;
}

// Goes through five combinations of entry and button place, with the panel above the button at 450
// and below it at 10. Every round makes its own entries and button, so what ran can be compared
// with a single label.
TEST_F(ShareMenuButtonTest, AClickOnAnEntryRunsItAndClosesThePanel) {
  // Press and release go through the window, as a real mouse's do: a press
  // the entry left to its parents reached the window behind the panel and
  // closed the menu before the release.
  struct Case {
    const char* label;
    QRect button;  // the panel opens above it, or below it at the top
  };
  const Case cases[] = {
      {"Erneut senden", {400, 450, 250, 48}}, {"Herunterladen", {400, 450, 250, 48}}, {"Drucken", {400, 450, 250, 48}},
      {"Drucken", {400, 10, 250, 48}},        {"Erneut senden", {20, 10, 250, 48}},
  };
  for (const Case& c : cases) {
    ThreeEntries entries;
    auto* button = new ShareMenuButton(entries.menu(), false, &window);
    button->setGeometry(c.button);
    button->show();
    // Opens by a tap, not by press(), so the events of the opening click must not count as a press
    // outside and close the panel again.
    tapInWindow(button);
    ASSERT_TRUE(button->isPanelOpen()) << c.label;
    // Lets the layout settle before the geometry is read and the entries are looked up.
    drainEvents();
    const QRect panel = button->panel()->geometry();
    EXPECT_TRUE(window.rect().contains(panel)) << c.label;
    EXPECT_FALSE(panel.intersects(button->geometry())) << c.label;
    if (c.button.top() < panel.top()) maybeSaveImage(window.grab().toImage(), QStringLiteral("share_menu_below"));
    QWidget* entry = entryOf(*button, QString::fromUtf8(c.label));
    ASSERT_NE(entry, nullptr) << c.label;
    // A press on the panel's frame (beside the entries) leaves it open.
    tapInWindow(button->panel(), QPoint(2, button->panel()->height() / 2));
    ASSERT_TRUE(button->isPanelOpen()) << c.label;
    tapInWindow(entry);
    EXPECT_EQ(entries.ran, QStringList{QString::fromUtf8(c.label)}) << c.label;
    EXPECT_FALSE(button->isPanelOpen()) << c.label;
    // Deleted before entries goes out of scope, since the menu's actions point to it.
    delete button;
    drainEvents();
  }
}

// The focus is the menu's current entry. With three entries, Down three times goes 1, 2, 3 and
// back to 1, and Up from the first goes to the third. Tab and Shift+Tab follow the same ring.
TEST_F(ShareMenuButtonTest, TheArrowKeysAndTabMoveTheCurrentEntry) {
  struct Case {
    const char* what;
    QList<int> keys;  // pressed on the current entry before Return
    const char* chosen;
  };
  const Case cases[] = {
      {"Return takes the first entry", {}, "Erneut senden"},
      {"Down moves to the second", {Qt::Key_Down}, "Herunterladen"},
      {"Down twice to the third", {Qt::Key_Down, Qt::Key_Down}, "Drucken"},
      {"Down past the last wraps to the first", {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down}, "Erneut senden"},
      {"Up from the first wraps to the last", {Qt::Key_Up}, "Drucken"},
      {"Down then Up comes back", {Qt::Key_Down, Qt::Key_Up}, "Erneut senden"},
      {"Tab stays inside the menu", {Qt::Key_Tab, Qt::Key_Tab}, "Drucken"},
      {"Tab past the last wraps to the first", {Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Tab}, "Erneut senden"},
      {"Shift+Tab goes back", {Qt::Key_Backtab}, "Drucken"},
  };
  // Something focusable on the page behind, which Tab must not reach.
  focusableAt(window, QRect(0, 0, 50, 50));
  for (const Case& c : cases) {
    ThreeEntries entries;
    auto* button = new ShareMenuButton(entries.menu(), false, &window);
    button->setGeometry(400, 10, 250, 48);
    button->show();
    button->press();
    ASSERT_TRUE(button->isPanelOpen()) << c.what;
    for (int key : c.keys) {
      // Looked up before each key, because the last key moved the focus to another entry.
      QWidget* current = QApplication::focusWidget();
      ASSERT_NE(current, nullptr) << c.what;
      ASSERT_TRUE(button->panel()->isAncestorOf(current)) << c.what;
      pressKey(current, key);
    }
    QWidget* current = QApplication::focusWidget();
    ASSERT_NE(current, nullptr) << c.what;
    // Compares the widget before Return is pressed: afterwards the panel is closed and entryOf
    // finds nothing.
    EXPECT_EQ(current, entryOf(*button, QString::fromUtf8(c.chosen))) << c.what;
    pressKey(current, Qt::Key_Return);
    EXPECT_EQ(entries.ran, QStringList{QString::fromUtf8(c.chosen)}) << c.what;
    EXPECT_FALSE(button->isPanelOpen()) << c.what;
    delete button;
    drainEvents();
  }
}


// The panel takes the focus while it is open; closed, it gives it back to
// the widget that had it (a dialog's card, whose Escape closes the dialog),
// not to the next widget of the window, whichever way it closes.
TEST_F(ShareMenuButtonTest, TheFocusGoesBackWhereItStoodWhenThePanelCloses) {
  enum class Way { escape, returnKey, click, buttonAgain };
  const struct {
    const char* what;
    Way way;
  } cases[] = {{"Escape", Way::escape},
               {"Return on an entry", Way::returnKey},
               {"a click on an entry", Way::click},
               {"the button pressed again", Way::buttonAgain}};
  // Made once for the whole loop, so the same widget has to get its focus back in every round.
  QWidget* owner = focusableAt(window, QRect(0, 0, 50, 50));
  for (const auto& c : cases) {
    ThreeEntries entries;
    auto* button = new ShareMenuButton(entries.menu(), false, &window);
    button->setGeometry(400, 450, 250, 48);
    button->show();
    // Made after the panel's button: next in the window's focus chain.
    QWidget* after = focusableAt(window, QRect(60, 0, 50, 50));
    owner->setFocus(Qt::OtherFocusReason);
    // Without this the final check could fail for a reason that has nothing to do with the menu.
    ASSERT_EQ(QApplication::focusWidget(), owner) << c.what;
    button->press();
    ASSERT_TRUE(button->isPanelOpen()) << c.what;
    QWidget* current = QApplication::focusWidget();
    ASSERT_NE(current, nullptr) << c.what;
    ASSERT_TRUE(button->panel()->isAncestorOf(current)) << c.what;
    switch (c.way) {
      case Way::escape: pressKey(current, Qt::Key_Escape); break;
      case Way::returnKey: pressKey(current, Qt::Key_Return); break;
      case Way::click: tapInWindow(entryOf(*button, QStringLiteral("Drucken"))); break;
      // Calling press() sends no mouse event, so the click itself cannot move the focus and hide
      // what closing does.
      case Way::buttonAgain: button->press(); break;
    }
    ASSERT_FALSE(button->isPanelOpen()) << c.what;
    drainEvents();
    EXPECT_EQ(QApplication::focusWidget(), owner) << c.what;
    // Both go before the next round, so that its own button and follower are again neighbours in
    // the focus chain.
    delete after;
    delete button;
    drainEvents();
  }
}

}  // namespace
