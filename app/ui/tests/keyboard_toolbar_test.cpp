// The on-screen keyboard's bar: moving between text inputs along the focus
// chain, the focused field's name, "Fertig" and the main action.
#include "UiTestSupport.h"
#include "ui/buttons/Buttons.h"
#include "ui/fields/FieldIcons.h"
#include "ui/fields/FormTextField.h"
#include "ui/keyboard/KeyboardToolbar.h"
#include "ui/text/ThemedText.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace tolvane;
using namespace tolvane::ui;
using namespace tolvane::ui::testing;

namespace {

// The window is declared before the layout pointer because the layout installs itself on the
// finished window. Widgets passed to add() become children of that window, which deletes them, and
// the order of the add() calls is the focus order.
struct FormFixture : ::testing::Test {
  QWidget window;
  QVBoxLayout* col = new QVBoxLayout(&window);
  template <class W>
  W* add(W* w) {
    col->addWidget(w);
    return w;
  }
  // Call this after adding the widgets and before checking focus: hasFocus() is true only in the
  // active window, and activation arrives through the event loop.
  void show() {
    window.resize(420, 500);
    window.show();
    QApplication::setActiveWindow(&window);
    drainEvents();
  }
};

// Push buttons can take the focus too, so a plain step along the chain from the first input would
// stop at button A.
TEST_F(FormFixture, NextSkipsTheButtonsAndWrapsAtTheEnd) {
  auto* first = add(new QLineEdit());
  add(new QPushButton(QStringLiteral("A")));
  add(new QPushButton(QStringLiteral("B")));
  add(new QPushButton(QStringLiteral("C")));
  auto* second = add(new QLineEdit());
  show();
  first->setFocus();
  drainEvents();
  focusAdjacentTextField(true);
  EXPECT_TRUE(second->hasFocus());
  focusAdjacentTextField(true);  // the chain wraps
  EXPECT_TRUE(first->hasFocus());
  focusAdjacentTextField(false);
  EXPECT_TRUE(second->hasFocus());
}

TEST_F(FormFixture, WithoutAnotherTextInputTheFocusStays) {
  auto* only = add(new QLineEdit());
  add(new QPushButton(QStringLiteral("Speichern")));
  auto* hidden = add(new QLineEdit());
  // A child hidden explicitly stays hidden when its window is shown, so this input is in the chain
  // but is no target for the focus.
  hidden->hide();
  show();
  only->setFocus();
  drainEvents();
  focusAdjacentTextField(true);
  EXPECT_TRUE(only->hasFocus());
  focusAdjacentTextField(false);
  EXPECT_TRUE(only->hasFocus());
}

TEST_F(FormFixture, TheLabelNamesTheFocusedField) {
  TextController name;
  FormTextFieldParams fp;
  fp.label = QStringLiteral("Nachname");
  fp.controller = &name;
  auto* field = add(new FormTextField(fp));
  auto* search = add(new QLineEdit());
  search->setPlaceholderText(QStringLiteral("Suchen"));
  auto* blank = add(new QLineEdit());
  blank->setPlaceholderText(QStringLiteral("   "));
  auto* bar = add(new KeyboardToolbar());
  show();
  EXPECT_EQ(bar->height(), KeyboardToolbar::kHeight);
  EXPECT_NE(bar->findChild<QWidget*>(QStringLiteral("keyboard_bar_previous")), nullptr);
  EXPECT_NE(bar->findChild<QWidget*>(QStringLiteral("keyboard_bar_next")), nullptr);
  EXPECT_NE(bar->findChild<QWidget*>(QStringLiteral("keyboard_bar_done")), nullptr);
  EXPECT_EQ(bar->label()->objectName(), QStringLiteral("keyboard_bar_label"));

  // The inner input holds the focus, yet the name comes from the label given to the FormTextField
  // around it; the plain QLineEdit below is named by its placeholder.
  field->input()->setFocus();
  drainEvents();
  EXPECT_EQ(focusedFieldLabel(), std::optional<QString>(QStringLiteral("Nachname")));
  EXPECT_EQ(bar->label()->text(), QStringLiteral("Nachname"));
  EXPECT_TRUE(bar->label()->isVisible());
  maybeSaveImage(renderWidget(window), QStringLiteral("keyboard_toolbar"));

  search->setFocus();
  drainEvents();
  EXPECT_EQ(bar->label()->text(), QStringLiteral("Suchen"));  // rebuilt on the focus change

  // Three spaces as placeholder count as no name: the result is nullopt, not a blank string, and
  // the bar hides its label.
  blank->setFocus();
  drainEvents();
  EXPECT_EQ(focusedFieldLabel(), std::nullopt);
  EXPECT_FALSE(bar->label()->isVisible());

  // A label longer than two lines of the bar ends in an ellipsis.
  search->setPlaceholderText(QStringLiteral("Nach Name, Geburtsdatum, Versichertennummer, Telefonnummer, Anschrift "
                                            "oder einer Notiz des Patienten suchen"));
  // The placeholder was changed while the blank input had the focus, so this focus change is what
  // brings the new text into the bar.
  search->setFocus();
  drainEvents();
  // Applies pending layout work at once, so that isCut() and height() are read from settled
  // geometry.
  window.layout()->activate();
  EXPECT_TRUE(bar->label()->isVisible());
  EXPECT_EQ(bar->label()->options().maxLines, std::optional<int>(2));
  EXPECT_TRUE(bar->label()->isCut());
  EXPECT_LE(bar->label()->height(), KeyboardToolbar::kHeight);
  maybeSaveImage(renderWidget(window), QStringLiteral("keyboard_toolbar_long_label"));
}

TEST_F(FormFixture, DoneDropsTheFocusAndKeepsTheText) {
  auto* input = add(new QLineEdit());
  auto* bar = add(new KeyboardToolbar());
  show();
  input->setFocus();
  input->setText(QStringLiteral("Berg"));
  drainEvents();
  bar->done();
  drainEvents();
  EXPECT_FALSE(input->hasFocus());
  EXPECT_EQ(input->text(), QStringLiteral("Berg"));
}

// Each incomplete set is a copy of the full one with a single part removed, so the absence of the
// button can be put down to that part alone.
TEST(KeyboardToolbarTest, TheMainActionNeedsLabelIconAndAction) {
  KeyboardToolbarParams all;
  all.actionLabel = QStringLiteral("Speichern");
  all.actionIcon = fieldicons::check;
  all.action = [] {};
  KeyboardToolbar full(all);
  EXPECT_NE(full.actionButton(), nullptr);
  KeyboardToolbarParams noIcon = all;
  noIcon.actionIcon.reset();
  EXPECT_EQ(KeyboardToolbar(noIcon).actionButton(), nullptr);
  KeyboardToolbarParams noAction = all;
  noAction.action = nullptr;
  EXPECT_EQ(KeyboardToolbar(noAction).actionButton(), nullptr);
  KeyboardToolbarParams noLabel = all;
  noLabel.actionLabel.reset();
  EXPECT_EQ(KeyboardToolbar(noLabel).actionButton(), nullptr);
  EXPECT_EQ(KeyboardToolbar().background(), primaryColor(nullptr));
}

}  // namespace
