// The page frame's keys through the kit's shortcut registry: the main
// action by its icon, the print entry of the menu, the tab digits.

#include "shell/page/PageFrameRules.h"
#include "ui/page/PageTabs.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace tolvane::shell {
namespace {

// Sends key presses through the whole path: pageShortcuts turns a PageFrameConfig into bindings, a
// ShortcutScope on the window holds them, and events sent to a focused text field show what ran
// and whether the press was consumed. SetUp has to leave the field focused in an active window,
// because the keys are tested in the typing situation. A callback not run and a press not consumed
// are separate results, and the tests check both.
class PageShortcutsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window.resize(400, 300);
    auto* layout = new QVBoxLayout(&window);
    field = new QLineEdit(&window);
    layout->addWidget(field);
    window.show();
    // Activation comes before setFocus, since a widget becomes the application's focus widget
    // through its active window.
    QApplication::setActiveWindow(&window);
    field->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(window.isActiveWindow());
  }

  // Sends the press to the focused text field, as the platform would;
  // true when something consumed it.
  bool press(int key, Qt::KeyboardModifiers mods) {
    QKeyEvent e(QEvent::KeyPress, key, mods, QString());
    // A new timestamp for each press keeps two presses of the same key apart when the registry is
    // asked about this event.
    e.setTimestamp(++timestamp);
    QApplication::sendEvent(field, &e);
    // The registry is asked instead of the event's accepted flag, which the line edit could also
    // set by handling the key itself.
    return ui::ShortcutRegistry::instance().isLastConsumed(e);
  }

  void bind(const PageFrameConfig& config, std::function<ui::PageTabController*()> tabs = {}) {
    // This replaces the pointer and not the old scope. A test that binds again deletes the earlier
    // scope first, or its bindings would stay active.
    scope = new ui::ShortcutScope(&window, pageShortcuts(config, std::move(tabs)));
  }

  static PageMenu printMenu(int* prints) {
    // The mail entry stands first and does nothing, so a count in prints shows that the print
    // entry was found and not simply the first one. The counter is captured as a pointer and must
    // outlive the menu.
    PageMenuEntry mail{ui::icons::mail, QStringLiteral("Per E-Mail senden"), {}, [] {}, {}, false};
    PageMenuEntry print{ui::icons::print, QStringLiteral("Drucken"), {}, [prints] { ++*prints; }, {}, true};
    return PageMenu{QStringLiteral("Senden / Drucken"), ui::icons::share, {{QStringLiteral("Bericht"), {mail, print}}}};
  }

  QWidget window;
  QLineEdit* field = nullptr;
  ui::ShortcutScope* scope = nullptr;
  quint64 timestamp = 0;
};

TEST_F(PageShortcutsTest, SaveRunsTheMainActionWithControlAndMetaAlsoWhileTyping) {
  int saves = 0;
  PageFrameConfig config;
  config.primaryLabel = QStringLiteral("Speichern");
  config.primaryIcon = ui::icons::save;
  config.onPrimary = [&] { ++saves; };
  bind(config);
  // Without a focused text field the presses below would prove nothing about typing.
  ASSERT_TRUE(ui::isEditableTextFocused());
  EXPECT_TRUE(press(Qt::Key_S, Qt::ControlModifier));
  EXPECT_TRUE(press(Qt::Key_S, Qt::MetaModifier));
  EXPECT_EQ(saves, 2);
  // With a save icon and no page menu there is nothing bound to P or N, so these presses pass
  // through.
  EXPECT_FALSE(press(Qt::Key_P, Qt::ControlModifier));
  EXPECT_FALSE(press(Qt::Key_N, Qt::ControlModifier));
}

TEST_F(PageShortcutsTest, ABlockedMainActionConsumesItsKeyAndRunsNothing) {
  int saves = 0;
  PageFrameConfig config;
  config.primaryIcon = ui::icons::save;
  config.onPrimary = [&] { ++saves; };
  config.primaryBlockedReason = QStringLiteral("Bitte zuerst ein Datum wählen.");
  bind(config);
  EXPECT_TRUE(press(Qt::Key_S, Qt::ControlModifier));
  EXPECT_EQ(saves, 0);
  // Without a callback the key is consumed as well.
  config.primaryBlockedReason.reset();
  config.onPrimary = {};
  // Swaps the bindings inside the existing scope, so the first configuration cannot answer the
  // key.
  scope->setBindings(pageShortcuts(config, {}));
  EXPECT_TRUE(press(Qt::Key_S, Qt::ControlModifier));
}

TEST_F(PageShortcutsTest, BindingsPerIconMenuAndSelection) {
  struct Case {
    const char* name;
    std::optional<ui::IconGlyph> icon;
    bool menu;
    bool menuBlocked;
    bool selecting;
    int mainRuns;   // after Ctrl+key of the icon (if any) and Ctrl+P
    int printRuns;
    int bindings;
    bool menuBusy;  // a document of the menu is being made
  };
  // A main action with the print icon takes P from the menu: one binding, one main run, no print
  // run. A blocked or busy menu keeps its binding, so P is consumed with no print run while S
  // still works. Selection mode leaves no binding at all.
  const Case cases[] = {
      {"save and a print entry", ui::icons::save, true, false, false, 1, 1, 2, false},
      {"print as main icon: one P binding, the main one", ui::icons::print, true, false, false, 1, 0, 1, false},
      {"rounded print glyph is print", ui::IconGlyph{0xE8AD, ui::IconStyle::rounded}, true, false, false, 1, 0, 1,
       false},
      {"add maps to N", pageicons::add, false, false, false, 1, 0, 1, false},
      {"other icon: no main key", ui::icons::arrowForward, true, false, false, 0, 1, 1, false},
      {"blocked menu: P consumed, nothing runs", ui::icons::save, true, true, false, 1, 0, 2, false},
      {"busy menu: P consumed, nothing runs", ui::icons::save, true, false, false, 1, 0, 2, true},
      {"selection: neither key", ui::icons::save, true, false, true, 0, 0, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int mainRuns = 0, prints = 0;
    PageFrameConfig config;
    config.primaryIcon = c.icon;
    config.onPrimary = [&] { ++mainRuns; };
    if (c.menu) {
      config.pageMenu = printMenu(&prints);
      if (c.menuBlocked) config.pageMenu->blockingText = QStringLiteral("Erst speichern.");
      config.pageMenu->busy = c.menuBusy;
    }
    if (c.selecting)
      config.selectionActions = SelectionActions{QStringLiteral("Auswahl aufheben (2)"), [] {}, {}, std::nullopt};
    const auto bindings = pageShortcuts(config, {});
    EXPECT_EQ(bindings.size(), c.bindings);
    for (const auto& b : bindings) {
      EXPECT_TRUE(b.allowedInTextFields);
      // One activator for Control and one for Meta.
      EXPECT_EQ(b.activators.size(), 2);
    }
    // Null in the first round, where delete does nothing; later it removes the previous case's
    // bindings before the new ones are made.
    delete scope;
    bind(config);
    // P is left out because it is pressed below for each case; pressing it here too would run a
    // print main action twice.
    if (const auto key = actionKeyForIcon(c.icon); key && *key != Qt::Key_P) {
      EXPECT_EQ(press(*key, Qt::ControlModifier), !c.selecting);
    }
    EXPECT_EQ(press(Qt::Key_P, Qt::ControlModifier), c.bindings > 0 && (c.menu || c.icon == ui::icons::print));
    EXPECT_EQ(mainRuns, c.mainRuns);
    EXPECT_EQ(prints, c.printRuns);
  }
}

TEST_F(PageShortcutsTest, PrintComesFirstThenMainThenDigits) {
  int prints = 0;
  PageFrameConfig config;
  config.primaryIcon = ui::icons::save;
  config.pageMenu = printMenu(&prints);
  QWidget a, b;
  config.pageTabs = {{QStringLiteral("Eins")}, {QStringLiteral("Zwei")}};
  config.tabViews = {&a, &b};
  // The getter is empty, yet the digits are listed: the list is built from the tabs and views in
  // the config, and the controller is not needed for it.
  const auto bindings = pageShortcuts(config, {});
  ASSERT_EQ(bindings.size(), 4);
  EXPECT_EQ(bindings[0].activators, ui::primaryModifierActivators(Qt::Key_P));
  EXPECT_EQ(bindings[1].activators, ui::primaryModifierActivators(Qt::Key_S));
  EXPECT_EQ(bindings[2].activators, ui::primaryModifierActivators(Qt::Key_1));
  EXPECT_EQ(bindings[3].activators, ui::primaryModifierActivators(Qt::Key_2));
}

TEST_F(PageShortcutsTest, DigitsReachTheFirstNineOfElevenTabs) {
  PageFrameConfig config;
  QList<QWidget*> views;
  for (int i = 0; i < 11; ++i) {
    config.pageTabs << PageTab{QStringLiteral("Tab %1").arg(i + 1)};
    views << new QWidget(&window);
  }
  config.tabViews = views;
  ui::PageTabController controller(11, 0);
  bind(config, [&] { return &controller; });
  EXPECT_EQ(scope->bindings().size(), 9);
  for (int digit = 1; digit <= 9; ++digit) {
    SCOPED_TRACE(digit);
    EXPECT_TRUE(press(Qt::Key_0 + digit, Qt::ControlModifier));
    // Ends the running tab move, so that the index read next is the target. Digit 1 gives index 0
    // and digit 9 gives index 8.
    controller.finishMove();
    EXPECT_EQ(controller.index(), digit - 1);
  }
  EXPECT_FALSE(press(Qt::Key_0, Qt::ControlModifier));
  EXPECT_EQ(controller.index(), 8);
}

TEST_F(PageShortcutsTest, DigitsAreNotHandledWithoutATabController) {
  PageFrameConfig config;
  QWidget a, b;
  config.pageTabs = {{QStringLiteral("Eins")}, {QStringLiteral("Zwei")}};
  config.tabViews = {&a, &b};
  // The digit bindings exist, but a null controller leaves the press unconsumed, unlike a blocked
  // main action, which swallows its key.
  bind(config, [] { return nullptr; });
  EXPECT_FALSE(press(Qt::Key_1, Qt::ControlModifier));
  // Without tab views there is no tab mode and no digit.
  config.tabViews.clear();
  EXPECT_TRUE(pageShortcuts(config, {}).isEmpty());
}

}  // namespace
}  // namespace tolvane::shell
