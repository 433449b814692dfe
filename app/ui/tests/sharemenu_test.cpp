#include "UiTestSupport.h"
#include "ui/feedback/ShareMenu.h"
#include "ui/theme/Motion.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>

using namespace tolvane::ui;
using namespace tolvane::ui::testing;

namespace {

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

TEST(ShareMenuTest, PanelWidthAndPlace) {
  EXPECT_EQ(shareMenuPanelWidth(200), 168);
  EXPECT_EQ(shareMenuPanelWidth(1000), 300);
  EXPECT_EQ(shareMenuPanelWidth(20), 0);
  const QRect button(500, 400, 200, 48);
  const QRect panel = shareMenuPanelGeometry(button, QSize(300, 150));
  EXPECT_EQ(panel.right(), button.right());
  EXPECT_EQ(panel.bottom(), button.top() - 8);
}

class ShareMenuButtonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window.resize(1000, 700);
    window.show();
    QApplication::setActiveWindow(&window);
  }
  void TearDown() override { drainEvents(); }
  QWidget window;
};

TEST_F(ShareMenuButtonTest, ADisabledEntryCountsButDoesNothing) {
  int sent = 0;
  ShareMenu menu(QStringLiteral("Brief"),
                 {ShareMenuAction::email([&] { ++sent; }, QStringLiteral("An den Patienten"), QStringLiteral("Per E-Mail senden"),
                                         QStringLiteral("Keine E-Mail-Adresse hinterlegt.")),
                  ShareMenuAction::download([] {})});
  EXPECT_FALSE(menu.disabled());
  EXPECT_FALSE(menu.allActions()[0].enabled());
  auto* button = new ShareMenuButton(menu, false, &window);
  button->setGeometry(600, 600, 250, 48);
  button->show();
  button->press();
  ASSERT_TRUE(button->isPanelOpen());
  EXPECT_EQ(button->panel()->width(), 300);
  EXPECT_EQ(button->panel()->geometry().bottom(), 600 - 8);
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
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(focus, &esc);
  EXPECT_FALSE(button->isPanelOpen());
}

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
  QApplication::sendEvent(elsewhere, &pressOutside);
  EXPECT_FALSE(button->isPanelOpen());
  button->press();
  delete button;
  EXPECT_EQ(ShareMenuButton::openCount(), 0);
}


TEST(ShareMenuTest, PanelHeightLeavesRoomAboveTheButton) {
  EXPECT_EQ(shareMenuPanelHeight(200, 600), 200);
  EXPECT_EQ(shareMenuPanelHeight(700, 600), 584);  // the content scrolls
  EXPECT_EQ(shareMenuPanelHeight(200, 10), 0);
}

TEST_F(ShareMenuButtonTest, TheChevronTurnsHalfWhileOpen) {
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

}  // namespace
