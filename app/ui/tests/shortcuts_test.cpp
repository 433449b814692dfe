/*
 * Drives the shared ShortcutRegistry with synthetic key presses and checks which callbacks ran and
 * whether the press still reached the focused page. Each test registers bindings by constructing a
 * ShortcutScope, or a widget that brings its own shortcut, on a widget inside one shown window.
 * The registry outlives a test, so state left in it would leak into the next one: scopes have to
 * go with their widgets, and the suppression check is reset after each test.
 */
#include "ui/keyboard/ShortcutRegistry.h"
#include "ui/layout/Layout.h"
#include "ui/routes/Routes.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace tolvane::ui;

namespace {

// A widget that counts the presses it sees: a "later handler".
class KeySink : public QWidget {
 public:
  using QWidget::QWidget;
  // Stays 0 while a shortcut consumes the press, so tests read this to tell "handled by a binding"
  // from "went on to the page".
  int presses = 0;

 protected:
  // Accepting ends the delivery here. A press that no binding took therefore counts once and does
  // not travel on to the parent window.
  void keyPressEvent(QKeyEvent* e) override {
    ++presses;
    e->accept();
  }
};

class ShortcutRegistryTest : public ::testing::Test {
 protected:
  // Presses go to the focus widget, so the window must be active and the page focused before a
  // test starts. The events are processed first so that activation can arrive, and a failed
  // assertion here keeps the test body from running.
  void SetUp() override {
    window.resize(400, 300);
    auto* layout = new QVBoxLayout(&window);
    page = new KeySink(&window);
    page->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(page);
    window.show();
    QApplication::setActiveWindow(&window);
    page->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(window.isActiveWindow());
  }
  // The suppression check may capture a test's locals by reference, so it must not stay in the
  // registry after the test.
  void TearDown() override { ShortcutRegistry::instance().setShortcutsSuppressed({}); }

  // Sends the press to the focus widget, as the platform would.
  bool press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier, bool repeat = false, quint64 ts = 1) {
    QKeyEvent e(QEvent::KeyPress, key, mods, QString(), repeat);
    e.setTimestamp(ts);
    // Without a focus widget the press goes to the window, so it is still sent.
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
    QApplication::sendEvent(target, &e);
    // True also when KeySink accepted the press, so the result alone does not show that a shortcut
    // ran.
    return e.isAccepted();
  }

  // By default a binding stays silent while editable text has the focus; `inText` lets it through.
  static ShortcutBinding binding(QList<ShortcutActivator> activators, std::function<bool()> cb, bool inText = false) {
    ShortcutBinding b;
    b.activators = std::move(activators);
    b.callback = std::move(cb);
    b.allowedInTextFields = inText;
    return b;
  }

  // Owns the page and whatever the tests parent below it; all of that is destroyed with the
  // fixture, after TearDown.
  QWidget window;
  KeySink* page = nullptr;
};

// The focus stays on the page throughout, so the dialog's scope wins by being newer and not by
// holding the focus.
TEST_F(ShortcutRegistryTest, TheNewestScopeWinsAndTheEventIsConsumed) {
  int editor = 0, dialog = 0;
  auto* editorScope = new ShortcutScope(page, {binding(primaryModifierActivators(Qt::Key_S), [&] {
                                          ++editor;
                                          return true;
                                        })});
  auto* dialogBox = new QWidget(&window);
  // A child added to a window that is already shown stays hidden until it is shown itself.
  dialogBox->show();
  new ShortcutScope(dialogBox, {binding(primaryModifierActivators(Qt::Key_S), [&] {
                      ++dialog;
                      return true;
                    })});
  press(Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(dialog, 1);
  EXPECT_EQ(editor, 0);
  EXPECT_EQ(page->presses, 0);  // consumed: no later handler saw it
  // One call to primaryModifierActivators covers both Ctrl and Meta.
  press(Qt::Key_S, Qt::MetaModifier);
  EXPECT_EQ(dialog, 2);
  // Exact modifiers: Ctrl+Shift+S is no Ctrl+S; the keypad flag is ignored.
  press(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(dialog, 2);
  press(Qt::Key_S, Qt::ControlModifier | Qt::KeypadModifier);
  EXPECT_EQ(dialog, 3);
  // The scope stops answering once its widget is gone, so the same keys fall back to the older
  // editor scope.
  delete dialogBox;
  press(Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(editor, 1);
  delete editorScope;
}

// The same focused field is tried editable and then read-only; only the editable state holds back
// the binding that is not allowed in text.
TEST_F(ShortcutRegistryTest, TextFieldsOnlyLetAllowedBindingsThrough) {
  auto* field = new QLineEdit(page);
  field->show();
  int enter = 0, save = 0;
  // The comma counts the call and then answers true, which marks the press as handled.
  new ShortcutScope(page, {binding(enterActivators(), [&] { return ++enter, true; }),
                           binding(primaryModifierActivators(Qt::Key_S), [&] { return ++save, true; }, true)});
  field->setFocus();
  QApplication::processEvents();
  ASSERT_TRUE(isEditableTextFocused());
  press(Qt::Key_Return);
  EXPECT_EQ(enter, 0);
  press(Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(save, 1);
  // The field keeps the focus but no longer counts as editable, so the Enter binding that was
  // silent before now runs.
  field->setReadOnly(true);
  EXPECT_FALSE(isEditableTextFocused());
  press(Qt::Key_Enter, Qt::KeypadModifier);  // numpad Enter
  EXPECT_EQ(enter, 1);
}

TEST_F(ShortcutRegistryTest, AHeldKeyActsOnceAndItsRepeatsAreConsumed) {
  int runs = 0;
  new ShortcutScope(page, {binding(primaryModifierActivators(Qt::Key_S), [&] { return ++runs, true; })});
  // One press at 10 and two repeats at 11 and 12: the callback runs once, yet the record moves on
  // to 12, because the repeats are consumed as well.
  press(Qt::Key_S, Qt::ControlModifier, false, 10);
  press(Qt::Key_S, Qt::ControlModifier, true, 11);
  press(Qt::Key_S, Qt::ControlModifier, true, 12);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(page->presses, 0);
  ASSERT_TRUE(ShortcutRegistry::instance().lastConsumedKeyEvent());
  EXPECT_EQ(ShortcutRegistry::instance().lastConsumedKeyEvent()->timestamp, 12u);
  EXPECT_TRUE(ShortcutRegistry::instance().lastConsumedKeyEvent()->autoRepeat);
  // A release never matches.
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_S, Qt::ControlModifier);
  // Handed straight to the registry, without going through event delivery.
  EXPECT_FALSE(ShortcutRegistry::instance().handleKeyEvent(release));
}

// Bindings are tried in their order within a scope, newest scope first. Each false passes the
// press on: "first", "second", then "older", whose true ends the search before the page sees the
// key.
TEST_F(ShortcutRegistryTest, ACallbackAnsweringFalseLetsTheNextBindingAndOlderScopesTry) {
  QStringList calls;
  new ShortcutScope(page, {binding({{Qt::Key_F}}, [&] { return calls << "older", true; })});
  auto* inner = new QWidget(page);
  inner->show();
  new ShortcutScope(inner, {binding({{Qt::Key_F}}, [&] { return calls << "first", false; }),
                            binding({{Qt::Key_F}}, [&] { return calls << "second", false; })});
  press(Qt::Key_F);
  EXPECT_EQ(calls, QStringList({"first", "second", "older"}));
  EXPECT_EQ(page->presses, 0);
  calls.clear();
  auto* refuse = new QWidget(page);
  refuse->show();
  new ShortcutScope(refuse, {binding({{Qt::Key_G}}, [&] { return calls << "no", false; })});
  press(Qt::Key_G);
  EXPECT_EQ(page->presses, 1);  // nothing handled it: it went on
}

TEST_F(ShortcutRegistryTest, ScopesInAHiddenTabOrUnderAModalStaySilent) {
  auto* tabs = new QStackedWidget(page);
  auto* visibleTab = new QWidget();
  auto* hiddenTab = new QWidget();
  // The first widget added to a QStackedWidget becomes the current one, so the second tab stays
  // hidden.
  tabs->addWidget(visibleTab);
  tabs->addWidget(hiddenTab);
  tabs->show();
  int hidden = 0, covered = 0;
  new ShortcutScope(hiddenTab, {binding({{Qt::Key_H}}, [&] { return ++hidden, true; })});
  press(Qt::Key_H);
  EXPECT_EQ(hidden, 0);
  EXPECT_FALSE(isContextOnCurrentRoute(hiddenTab));
  EXPECT_TRUE(isContextOnCurrentRoute(visibleTab));

  new ShortcutScope(visibleTab, {binding({{Qt::Key_C}}, [&] { return ++covered, true; })});
  auto* overlay = new QWidget(&window);
  overlay->show();
  // From here the overlay is the current context and the visible tab beneath it is not, until the
  // overlay is removed again.
  pushModalOverlay(overlay);
  press(Qt::Key_C);
  EXPECT_EQ(covered, 0);
  EXPECT_FALSE(isContextOnCurrentRoute(visibleTab));
  EXPECT_TRUE(isContextOnCurrentRoute(overlay));
  removeModalOverlay(overlay);
  press(Qt::Key_C);
  // One and not two: the press under the overlay was dropped, not kept for later.
  EXPECT_EQ(covered, 1);
}

TEST_F(ShortcutRegistryTest, SuppressionSilencesEveryBinding) {
  int runs = 0;
  new ShortcutScope(page, {binding({{Qt::Key_F9}}, [&] { return ++runs, true; })});
  bool locked = true;
  // The check is asked at each press, so flipping `locked` takes effect without registering
  // anything again.
  ShortcutRegistry::instance().setShortcutsSuppressed([&] { return locked; });
  press(Qt::Key_F9);
  EXPECT_EQ(runs, 0);
  locked = false;
  press(Qt::Key_F9);
  EXPECT_EQ(runs, 1);
}

TEST_F(ShortcutRegistryTest, TheFilterLeavesWithTheLastScopeAndReturnsWithTheNext) {
  ShortcutRegistry& r = ShortcutRegistry::instance();
  // Holds only if the earlier tests left no scope behind in the shared registry.
  ASSERT_EQ(r.scopeCount(), 0);
  EXPECT_FALSE(r.isFilterInstalled());
  // A scope without bindings still counts and keeps the filter installed.
  auto* a = new ShortcutScope(page, {});
  auto* b = new ShortcutScope(page, {});
  EXPECT_TRUE(r.isFilterInstalled());
  delete a;
  EXPECT_TRUE(r.isFilterInstalled());
  delete b;
  EXPECT_FALSE(r.isFilterInstalled());
  int runs = 0;
  auto* c = new ShortcutScope(page, {binding({{Qt::Key_X}}, [&] { return ++runs, true; })});
  EXPECT_TRUE(r.isFilterInstalled());
  press(Qt::Key_X);
  EXPECT_EQ(runs, 1);
  delete c;
}

TEST_F(ShortcutRegistryTest, NewItemShortcutBindsCtrlNOnlyWithAnAction) {
  int outer = 0, created = 0;
  // Allowed in text fields too, so it could also answer the last press below. That `outer` stays
  // at 1 there proves that the newer shortcut consumed the key.
  new ShortcutScope(page, {binding(primaryModifierActivators(Qt::Key_N), [&] { return ++outer, true; }, true)});
  // With an empty action no shortcut is bound, and Ctrl+N reaches the outer scope instead of being
  // swallowed.
  auto* without = new NewItemShortcut({}, new QWidget(), page);
  without->show();
  EXPECT_FALSE(without->hasShortcut());
  press(Qt::Key_N, Qt::ControlModifier);
  EXPECT_EQ(outer, 1);
  auto* with = new NewItemShortcut([&] { ++created; }, new QLineEdit(), page);
  with->show();
  with->child()->setFocus();
  QApplication::processEvents();
  press(Qt::Key_N, Qt::ControlModifier);  // also from the text field
  EXPECT_EQ(created, 1);
  EXPECT_EQ(outer, 1);
}

}  // namespace
