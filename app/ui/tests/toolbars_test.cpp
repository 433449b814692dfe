// Search toolbars, picker fields, value rows and the field pair: widths,
// shortcuts and the shown texts.
#include "UiTestSupport.h"
#include "ui/buttons/Buttons.h"
#include "ui/fields/AppSearchField.h"
#include "ui/fields/ValueFields.h"
#include "ui/keyboard/ShortcutRegistry.h"
#include "ui/layout/SearchToolbars.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace tolvane;
using namespace tolvane::ui;
using namespace tolvane::ui::testing;

namespace {

// Hands the key straight to the registry, past the focused widget, and returns whether a shortcut
// took it.
bool pressCtrlN() {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_N, Qt::ControlModifier);
  return ShortcutRegistry::instance().handleKeyEvent(press);
}

struct WindowFixture : ::testing::Test {
  QWidget window;
  // The initialiser uses window, which therefore has to be declared before it. Widgets added to
  // this layout become children of the window, which deletes them.
  QVBoxLayout* col = new QVBoxLayout(&window);
  void showAt(int width) {
    window.resize(width, 400);
    window.show();
    // A widget only gets the keyboard focus in the active window, which the tests that call
    // setFocus rely on.
    QApplication::setActiveWindow(&window);
    drainEvents();
  }
};

TEST_F(WindowFixture, SearchAddRowWithoutCreateHasNoButtonAndNoShortcut) {
  TextController search;
  SearchAddRowParams p;
  p.searchController = &search;
  auto* row = new SearchAddRow(p);
  col->addWidget(row);
  showAt(600);
  // Without an onCreate handler the button is not built at all and Ctrl+N is left unhandled, so
  // the key stays free for others.
  EXPECT_EQ(row->createButton(), nullptr);
  EXPECT_FALSE(pressCtrlN());
}

TEST_F(WindowFixture, SearchAddRowCreatesByButtonAndCtrlNWhileTyping) {
  TextController search;
  int created = 0;
  SearchAddRowParams p;
  p.heroTag = QStringLiteral("patient_null");
  p.createLabel = QStringLiteral("Patient erstellen");
  p.onCreate = [&] { ++created; };
  p.searchController = &search;
  auto* row = new SearchAddRow(p);
  col->addWidget(row);
  showAt(600);
  ASSERT_NE(row->createButton(), nullptr);
  EXPECT_EQ(row->createButton()->property(kHeroTagProperty).toString(), QStringLiteral("patient_null"));
  // The cursor is in the search text now; the shortcut must work there too and not be kept back as
  // typing.
  row->searchField()->lineEdit()->setFocus();
  drainEvents();
  EXPECT_TRUE(pressCtrlN());
  EXPECT_EQ(created, 1);
  maybeSaveImage(renderWidget(window), QStringLiteral("search_add_row"));
}

TEST_F(WindowFixture, SearchAddBarLabelsItsButtonAbove700) {
  TextController search;
  int created = 0;
  SearchAddBarParams p;
  p.heroTag = QStringLiteral("therapist_null");
  p.createLabel = QStringLiteral("Therapeut erstellen");
  p.onCreate = [&] { ++created; };
  p.searchController = &search;
  auto* bar = new SearchAddBar(p);
  col->addWidget(bar);
  // 700 still belongs to the narrow form with an icon only; the label comes at 701.
  showAt(700);
  EXPECT_FALSE(bar->createLabelled());
  EXPECT_NE(qobject_cast<IconActionButton*>(bar->createButton()), nullptr);
  window.resize(701, 400);
  drainEvents();
  EXPECT_TRUE(bar->createLabelled());
  // The button is another object of another class after the resize, so createButton() has to be
  // asked again; a pointer kept from before would be stale.
  auto* link = qobject_cast<AppButton*>(bar->createButton());
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->kind(), ButtonKind::textLink);
  // The rebuilt button must carry the tag as well.
  EXPECT_EQ(bar->createButton()->property(kHeroTagProperty).toString(), QStringLiteral("therapist_null"));
  // Exactly one creation after the rebuild: the shortcut is still registered, and not twice.
  EXPECT_TRUE(pressCtrlN());
  EXPECT_EQ(created, 1);
  maybeSaveImage(renderWidget(window), QStringLiteral("search_add_bar"));
}

TEST_F(WindowFixture, SearchAddBarWithoutCreate) {
  TextController search;
  SearchAddBarParams p;
  p.searchController = &search;
  auto* bar = new SearchAddBar(p);
  col->addWidget(bar);
  // Wide enough for the labelled form, so the missing button is due to the missing handler alone.
  showAt(900);
  EXPECT_EQ(bar->createButton(), nullptr);
  EXPECT_FALSE(pressCtrlN());
}

TEST(FlexBlockTest, MarginsByWindowWidth) {
  // The upper limits belong to the smaller margin: up to 500 it is 16, up to 800 it is 64, above
  // that 128.
  EXPECT_EQ(flexBlockMargin(500), 16);
  EXPECT_EQ(flexBlockMargin(501), 64);
  EXPECT_EQ(flexBlockMargin(800), 64);
  EXPECT_EQ(flexBlockMargin(801), 128);
  QWidget window;
  auto* col = new QVBoxLayout(&window);
  auto* block = new FlexBlock(new QLabel(QStringLiteral("x")));
  col->addWidget(block);
  // The same block goes through the widths one after the other, so it must recompute its margins
  // on a resize and not only when it is built.
  for (auto [width, margin] : {std::pair{500, 16}, std::pair{501, 64}, std::pair{801, 128}}) {
    window.resize(width, 200);
    window.show();
    drainEvents();
    EXPECT_EQ(block->contentsMargins().left(), margin) << width;
    EXPECT_EQ(block->contentsMargins().right(), margin) << width;
  }
}

struct Item {
  QString name;
  // Needed to compare the optional<Item> values in the picker test.
  bool operator==(const Item&) const = default;
};

TEST(ValueFieldsTest, SearchSelectFieldShowsADashForNothingAlsoReadOnly) {
  EXPECT_EQ(searchSelectFieldText({}), QStringLiteral("-"));
  EXPECT_EQ(searchSelectFieldText({QStringLiteral("KG"), QStringLiteral("MT")}), QStringLiteral("KG, MT"));
  // The two modes are built from different parts: read-only has a plain label and no box, editable
  // has the box. The dash for an empty choice has to appear in both.
  for (bool readOnly : {false, true}) {
    SearchSelectFieldParams<Item> p;
    p.label = QStringLiteral("Behandlungen");
    p.items = {{"KG"}, {"MT"}};
    p.displayLabel = [](const Item& i) { return i.name; };
    p.itemLabel = p.displayLabel;
    p.readOnly = readOnly;
    SearchSelectField<Item> field(p);
    EXPECT_EQ(field.fieldText(), QStringLiteral("-"));
    if (readOnly) {
      ASSERT_NE(field.valueLabel(), nullptr);
      EXPECT_EQ(field.valueLabel()->text(), QStringLiteral("-"));
      EXPECT_EQ(field.box(), nullptr);
    } else {
      EXPECT_EQ(field.box()->text(), QStringLiteral("-"));
    }
  }
}

TEST(ValueFieldsTest, PickerFieldLabelRestsWithoutValueAndFloatsWithOne) {
  PickerFieldParams<Item> p;
  p.label = QStringLiteral("Berufsgenossenschaft");
  p.items = {{"BG Holz und Metall"}};
  p.itemLabel = [](const Item& i) { return i.name; };
  PickerField<Item> empty(p);
  EXPECT_FALSE(empty.box()->labelFloats());
  // Only the alpha is compared: at rest the label has the container's text colour at 0.85, and
  // once it floats the full colour.
  EXPECT_EQ(empty.box()->labelColor().alphaF(), withOpacity(onPrimaryContainerOf(&empty), 0.85).alphaF());
  p.value = Item{"BG Holz und Metall"};
  PickerField<Item> filled(p);
  EXPECT_TRUE(filled.box()->labelFloats());
  EXPECT_EQ(filled.box()->labelColor(), onPrimaryContainerOf(&filled));
  p.readOnly = true;
  // The value set for the field before has to go, or the read-only field would show it instead of
  // the dash.
  p.value.reset();
  PickerField<Item> readOnly(p);
  EXPECT_EQ(readOnly.valueLabel()->text(), QStringLiteral("-"));
}

TEST(ValueFieldsTest, PickerFieldTapOpensTheDialogAndPassesTheChoice) {
  QWidget window;
  window.resize(800, 600);
  // The outer optional tells whether onChanged ran at all, the inner one holds the choice, where
  // empty would mean none.
  std::optional<std::optional<Item>> changed;
  PickerFieldParams<Item> p;
  p.label = QStringLiteral("Berufsgenossenschaft");
  p.items = {{"BG Holz und Metall"}, {"BG Verkehr"}};
  p.itemLabel = [](const Item& i) { return i.name; };
  p.noneLabel = QStringLiteral("Keine Berufsgenossenschaft");
  p.onChanged = [&](const std::optional<Item>& i) { changed = i; };
  auto* field = new PickerField<Item>(p, &window);
  window.show();
  // tap() returns with the dialog open, so the test can look up its body in the window and choose
  // in it directly.
  field->tap();
  auto* body = window.findChild<InsurerPickerBody*>();
  ASSERT_NE(body, nullptr);
  // The index counts the items from zero, so 1 is "BG Verkehr"; the entry for none is not part of
  // that count.
  body->choose({InsurerChoice::Kind::item, 1});
  ASSERT_TRUE(changed.has_value());
  EXPECT_EQ(*changed, std::optional<Item>(Item{"BG Verkehr"}));
}

TEST(ValueFieldsTest, MultilineFieldOneLineOrSeveral) {
  TextController text;
  MultilineLabeledFieldParams p;
  p.controller = &text;
  p.label = QStringLiteral("Praxisname");
  MultilineLabeledField single(p);
  EXPECT_NE(single.lineEdit(), nullptr);
  EXPECT_EQ(single.plainEdit(), nullptr);
  // A type given by the caller wins. Without one, the number of lines decides: one line gives no
  // hint, several give the multi-line keyboard.
  EXPECT_EQ(multilineKeyboardType(std::nullopt, 1), Qt::InputMethodHints(Qt::ImhNone));
  EXPECT_EQ(multilineKeyboardType(std::nullopt, 8), Qt::InputMethodHints(Qt::ImhMultiLine));
  EXPECT_EQ(multilineKeyboardType(Qt::ImhDigitsOnly, 1), Qt::InputMethodHints(Qt::ImhDigitsOnly));

  TextController info;
  p.controller = &info;
  p.label = QStringLiteral("Infotext");
  p.hint = QStringLiteral("Hinweis, den der Bogen ohne Eingabe zeigt");
  p.minLines = 2;
  p.maxLines = 8;
  QStringList changes;
  p.onChanged = [&](const QString& t) { changes << t; };
  MultilineLabeledField multi(p);
  ASSERT_NE(multi.plainEdit(), nullptr);
  EXPECT_EQ(multi.plainEdit()->placeholderText(), *p.hint);
  // The edit inserts the event's text, so the key code can stay 0 for a letter.
  QKeyEvent a(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("a"));
  QApplication::sendEvent(multi.plainEdit(), &a);
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
  QApplication::sendEvent(multi.plainEdit(), &enter);
  // Return arrives as "\r" but must reach the controller, and the last onChanged call, as a single
  // "\n".
  EXPECT_EQ(info.text(), QStringLiteral("a\n"));
  EXPECT_EQ(changes.last(), QStringLiteral("a\n"));

  EXPECT_EQ(multilineFieldColors(true).restingUnderline, withOpacity(Qt::white, 0.38));
  EXPECT_EQ(multilineFieldColors(false).label, withOpacity(Qt::black, 0.60));
}

TEST(ValueFieldsTest, DisplayValueRowBlankShowsThePromptAndHandsOverTheFocus) {
  QWidget window;
  auto* col = new QVBoxLayout(&window);
  auto* input = new QLineEdit(QStringLiteral("0171 234567"));
  auto* other = new QLineEdit();
  int edits = 0;
  DisplayValueRowParams p;
  p.label = QStringLiteral("Telefonnummer");
  // Blanks only count as no value, so the row shows its prompt and can be tapped.
  p.value = QStringLiteral("   ");
  p.onEdit = [&] { ++edits; };
  p.focus = input;
  p.selectAll = true;
  auto* row = new DisplayValueRow(p);
  col->addWidget(row);
  col->addWidget(input);
  col->addWidget(other);
  window.show();
  QApplication::setActiveWindow(&window);
  drainEvents();
  EXPECT_TRUE(row->showsPrompt());
  EXPECT_EQ(row->cursor().shape(), Qt::PointingHandCursor);
  other->setFocus();
  row->tap();
  EXPECT_EQ(edits, 1);
  // onEdit has run at once, but the focus waits, since the edit may first have to bring the input
  // up.
  EXPECT_TRUE(row->focusPending());  // 80 ms later, once the input is built
  EXPECT_FALSE(input->hasFocus());
  // Called by hand, so the test does not have to wait for the delay.
  row->focusDelayElapsed();
  EXPECT_TRUE(input->hasFocus());
  EXPECT_EQ(input->selectedText(), QStringLiteral("0171 234567"));

  input->deselect();
  // The focus goes elsewhere before the input is hidden, so hiding it cannot move the focus and
  // blur the check.
  other->setFocus();
  input->hide();
  row->focusDelayElapsed();  // hidden: no focus, no selection with selectAll
  EXPECT_TRUE(other->hasFocus());
  EXPECT_TRUE(input->selectedText().isEmpty());

  p.value = QStringLiteral("Ja");
  DisplayValueRow filled(p);
  EXPECT_FALSE(filled.showsPrompt());
  EXPECT_EQ(filled.valueLabel()->text(), QStringLiteral("Ja"));
  // A row with a value is not a way into editing: the tap must leave the count at 1.
  filled.tap();
  EXPECT_EQ(edits, 1);
}

}  // namespace
