// The invoice editor's page and its parts, wired to the view model: the add
// row's keys, the suggestion list, the locked fee row, the buttons'
// enabling, the address dialog, what building the page starts, and the
// sheets as pictures (TOLVANE_SCREEN_IMAGE_DIR).

#include "InvoiceEditorTestSupport.h"

#include "billing/editor/InvoiceEditorDialogs.h"
#include "billing/editor/InvoiceEditorPage.h"
#include "ui/cards/PatientHeaderCard.h"
#include "billing/editor/InvoiceLineItemsEditor.h"
#include "ui/buttons/Buttons.h"
#include "ui/feedback/Dialog.h"
#include "ui/theme/Fonts.h"
#include "ui/theme/Theme.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QKeyEvent>
#include <QTimer>
#include <QRawFont>
#include <QToolButton>

#include "shell/WindowCaptionBar.h"
#include "../../ui/tests/support/UiInput.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

using namespace editortest;

// Keys as a person types them: press and release, to the widget itself.
void keyClick(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {}) {
  // sendEvent delivers at once and does not take ownership, so the events can live on the stack
  // and their effects are visible as soon as the call returns.
  QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
  QApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
  QApplication::sendEvent(target, &release);
}
// The key code is the upper-case character, as Qt numbers its letter keys, while the text keeps
// the case given: 'm' is sent as Qt::Key_M with the text "m". No Shift is sent for capitals.
void keyClicks(QWidget* target, const QString& text) {
  for (const QChar c : text) keyClick(target, c.toUpper().unicode(), Qt::NoModifier, QString(c));
}

// One call of the add action as the editor made it, with the price in cents. The defaulted
// comparison lets whole lists of calls be compared in one EXPECT_EQ.
struct Added {
  QString description;
  qint64 quantity;
  qint64 price;
  bool operator==(const Added&) const = default;
};

// Runs the line editor alone in a window, without page or view model. Its actions write into
// lists, so a test can tell what was asked for and also that nothing was asked for.
class LineItemsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InvoiceLineItemsActions actions;
    actions.add = [this](const QString& d, qint64 q, qint64 p) { added << Added{d, q, p}; };
    actions.addServiceBlock = [this](qint64 id) { blocks << id; };
    actions.remove = [this](int i) { removed << i; };
    editor = new InvoiceLineItemsEditor(actions, &host);
    host.resize(800, 400);
    host.show();
    host.activateWindow();
    // A widget's hasFocus() is true only in the active window, so the activation is awaited before
    // a test checks where the focus went. The outcome is not asserted here; without activation the
    // focus checks in the tests fail.
    runUntil([&] { return host.isActiveWindow(); }, 2000);
  }
  // Feeds the editor as a first sheet with its add area. The offset is the number of the first row
  // given: with 5, the rows' buttons are named from _5 on and report 5, 6 and so on.
  void input(QList<InvoiceEditorLine> lines, QList<InvoiceItemSuggestion> suggestions = {}, int offset = 0) {
    InvoiceLineItemsInput in;
    in.lines = std::move(lines);
    in.offset = offset;
    in.suggestions = std::move(suggestions);
    in.showsAddArea = true;
    in.isFirstPage = true;
    editor->setInput(in);
  }
  // Lets the events that startAdding() may have posted run first and sets the focus afterwards, so
  // that a test starts with the description focused.
  void adding() {
    editor->startAdding();
    QCoreApplication::processEvents();
    editor->descriptionField()->setFocus();
  }
  QWidget host;
  // Owned by host as its Qt parent, so the fixture does not delete it.
  InvoiceLineItemsEditor* editor = nullptr;
  QList<Added> added;
  QList<qint64> blocks;
  QList<int> removed;
};

TEST_F(LineItemsTest, TabAndEnterWalkTheAddRowAndTakeThePosition) {
  input({});
  adding();
  keyClicks(editor->descriptionField(), QStringLiteral("Massage"));
  keyClick(editor->descriptionField(), Qt::Key_Tab);
  EXPECT_TRUE(editor->quantityField()->hasFocus());
  // With the content selected, the typed 2 replaces it; otherwise the digit would be joined to
  // what already stands there.
  editor->quantityField()->selectAll();
  keyClicks(editor->quantityField(), QStringLiteral("2"));
  keyClick(editor->quantityField(), Qt::Key_Return);
  EXPECT_TRUE(editor->priceField()->hasFocus());
  keyClicks(editor->priceField(), QStringLiteral("12,5x"));  // letters cannot be typed
  EXPECT_EQ(editor->priceField()->text(), QStringLiteral("12,5"));
  // Shift+Tab keeps its usual meaning and takes nothing.
  keyClick(editor->priceField(), Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_TRUE(added.isEmpty());
  // Shift+Tab may have moved the focus away, so it is put back before Enter is tried.
  editor->priceField()->setFocus();
  keyClick(editor->priceField(), Qt::Key_Return);
  // "12,5" is read as 12,50, which makes 1250 cents.
  EXPECT_EQ(added, (QList<Added>{{"Massage", 2, 1250}}));
  // The row stays open for the next position, with the fields reset.
  EXPECT_TRUE(editor->isAdding());
  EXPECT_EQ(editor->quantityField()->text(), QStringLiteral("1"));
  EXPECT_TRUE(editor->priceField()->text().isEmpty());
  EXPECT_TRUE(runUntil([&] { return editor->descriptionField()->hasFocus(); }));
  // Tab in the price field takes a position too; an empty quantity is 1.
  keyClicks(editor->descriptionField(), QStringLiteral("Fango"));
  // Nothing is typed as the price either, so both defaults are tested at once: quantity 1 and
  // price 0.
  editor->quantityField()->clear();
  editor->priceField()->setFocus();
  keyClick(editor->priceField(), Qt::Key_Tab);
  EXPECT_EQ(added.last(), (Added{"Fango", 1, 0}));
}

TEST_F(LineItemsTest, EnterWithoutSuggestionMovesOnAndANegativePriceShowsAsTyped) {
  // The one suggestion does not match the text typed below, so Enter has nothing to choose and
  // moves to the quantity instead of adding a position.
  input({}, {{"Massage", 1800, {}}});
  adding();
  keyClicks(editor->descriptionField(), QStringLiteral("Wärme"));
  keyClick(editor->descriptionField(), Qt::Key_Return);
  EXPECT_TRUE(editor->quantityField()->hasFocus());
  EXPECT_TRUE(added.isEmpty());
  // setText() puts the values in directly, without the key handling that the test above goes
  // through.
  editor->quantityField()->setText(QStringLiteral("3"));
  editor->priceField()->setText(QStringLiteral("-5,00"));
  // The amount as it is stored: a credit stays negative.
  EXPECT_EQ(editor->liveAmountText(), QStringLiteral("-15,00"));
  // The argument decides whether the row stays open after a position is taken: false closes it, as
  // the check on isAdding() shows. The amount above is 3 times -500 cents, so -1500 cents.
  editor->commit(false);
  EXPECT_EQ(added, (QList<Added>{{"Wärme", 3, -500}}));
  EXPECT_FALSE(editor->isAdding());
  // An empty text takes nothing.
  adding();
  // The count stays at 1 because the reopened row has no description; asking for the row to stay
  // open does not change that.
  editor->commit(true);
  EXPECT_EQ(added.size(), 1);
}

TEST_F(LineItemsTest, SuggestionsAreAtMostEightAndTakeTheCommonQuantity) {
  // Twelve entries contain "mass" regardless of case: these two and the ten made in the loop. That
  // is more than the limit of eight, and the first has the match in the middle of the word, so a
  // search by prefix would miss it.
  QList<InvoiceItemSuggestion> suggestions{{"Bindegewebsmassage", 2200, {}}, {"Block Massage", 0, 9}};
  for (int i = 0; i < 10; ++i) suggestions << InvoiceItemSuggestion{QStringLiteral("Massage %1").arg(i), 1800, {}};
  // The quantities are 1, 2, 2, 3, 3. Both 2 and 3 occur twice, so the rule for ties is what
  // decides.
  input({line("A", 1, 1), line("B", 2, 1), line("C", 2, 1), line("D", 3, 1), line("E", 3, 1)}, suggestions);
  adding();
  keyClicks(editor->descriptionField(), QStringLiteral("mass"));
  EXPECT_EQ(editor->completer()->completionModel()->rowCount(), 8);
  // With suggestions showing, Enter takes one and adds the position straight away, without the way
  // through quantity and price.
  keyClick(editor->descriptionField(), Qt::Key_Return);
  // The first option, with the most frequent quantity (the tie 2/3 goes to 3).
  EXPECT_EQ(added, (QList<Added>{{"Bindegewebsmassage", 3, 2200}}));
  // The emptied row starts with the common quantity again, not with 1 as it does when there are no
  // lines.
  EXPECT_EQ(editor->quantityField()->text(), QStringLiteral("3"));
  // This suggestion carries the id 9 as its third value, so it goes to addServiceBlock with that
  // id rather than to add with a price.
  editor->chooseSuggestion(suggestions[1]);
  EXPECT_EQ(blocks, QList<qint64>{9});
}

TEST_F(LineItemsTest, AClickOnThePriceWhileTheSuggestionsShowClosesThemAndTypesThere) {
  // The fixture puts the editor in no layout, so it is sized by hand; the click further down needs
  // the price field at a real place in the window.
  editor->resize(host.size());
  input({}, {{"Krankengymnastik", 2500, {}}});
  adding();
  keyClicks(editor->descriptionField(), QStringLiteral("Krankengymnastik"));
  // Without an open list the click would prove nothing, so the test stops here if it does not
  // show.
  ASSERT_TRUE(editor->completer()->popup()->isVisible());
  // The press goes to the window as the window system hands it over.
  ui::testing::tapInWindow(editor->priceField());
  EXPECT_FALSE(editor->completer()->popup()->isVisible());
  ASSERT_TRUE(runUntil([&] { return editor->priceField()->hasFocus(); }));
  // The keys go to whatever has the focus, not to the price field by name, so text that went
  // astray would be noticed.
  keyClicks(QApplication::focusWidget(), QStringLiteral("45,00"));
  EXPECT_EQ(editor->descriptionField()->text(), QStringLiteral("Krankengymnastik"));
  EXPECT_EQ(editor->priceField()->text(), QStringLiteral("45,00"));
  // Closing the list by a click elsewhere must not count as choosing from it: the text stays and
  // no position is added.
  EXPECT_TRUE(added.isEmpty());
}

TEST_F(LineItemsTest, ABookedFeeRowHasALockAndNoButtons) {
  // The fee's name is given in lower case with spaces around it and must still be recognised.
  // Offset 5 makes the two rows number 5 and number 6.
  input({line("Massage", 1, 1800), line(" mahngebühr ", 1, 500)}, {}, 5);
  EXPECT_NE(editor->findChild<ui::IconActionButton*>(QStringLiteral("invoice_item_edit_5")), nullptr);
  ui::IconActionButton* remove = editor->findChild<ui::IconActionButton*>(QStringLiteral("invoice_item_remove_5"));
  ASSERT_NE(remove, nullptr);
  remove->click();
  // The action gets the row's number in the whole invoice, 5, not its place on this sheet, which
  // is 0.
  EXPECT_EQ(removed, QList<int>{5});
  EXPECT_EQ(editor->findChild<ui::IconActionButton*>(QStringLiteral("invoice_item_remove_6")), nullptr);
  EXPECT_EQ(editor->findChild<ui::IconActionButton*>(QStringLiteral("invoice_item_edit_6")), nullptr);
  EXPECT_NE(editor->findChild<QLabel*>(QStringLiteral("invoice_item_lock_6")), nullptr);
}

TEST_F(LineItemsTest, AnEmptyFirstSheetSaysSoAboveTheAddButton) {
  input({});
  EXPECT_NE(editor->findChild<QLabel*>(QStringLiteral("invoice_items_empty")), nullptr);
  editor->startAdding();
  // Widgets given to deleteLater() stay findable until their deferred delete is delivered, and
  // processEvents() does not reliably do that here. It is sent explicitly so that a label on its
  // way out is not found below.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(editor->findChild<QLabel*>(QStringLiteral("invoice_items_empty")), nullptr);
  EXPECT_TRUE(editor->descriptionField()->isVisibleTo(editor));
}

// Tests the dialog's check as a plain function, without a widget. Each refused row has one wrong
// field, so the table says nothing about which refusal wins when several are wrong.
TEST(InvoiceItemDialogForm, Checks) {
  struct Case {
    const char* description;
    const char* quantity;
    const char* price;
    // Set when the input is to be accepted; empty when it is to be refused, and then the refusal
    // text is what gets compared.
    std::optional<InvoiceItemDialogResult> result;
    const char* refusal;
  };
  // The accepted rows show that the description is trimmed and that an empty price means 0. A
  // quantity of 0 and one that is no number get the same refusal.
  const Case cases[] = {
      {" Massage ", "2", "12,50", InvoiceItemDialogResult{"Massage", 2, 1250}, ""},
      {"Massage", "1", "", InvoiceItemDialogResult{"Massage", 1, 0}, ""},
      {"  ", "1", "", std::nullopt, "Bitte eine Beschreibung eingeben."},
      {"Massage", "0", "", std::nullopt, "Mindestens 1"},
      {"Massage", "zwei", "", std::nullopt, "Mindestens 1"},
      {"Massage", "1", "zwölf", std::nullopt, "Ungültiger Betrag"},
  };
  for (const Case& c : cases) {
    // The table's strings are UTF-8 and contain umlauts, so they are converted as such.
    const Result<InvoiceItemDialogResult> r = invoiceItemDialogResult(
        QString::fromUtf8(c.description), QString::fromUtf8(c.quantity), QString::fromUtf8(c.price));
    if (c.result) {
      // Asserted, not expected, because the next line reads the value and a refused result has
      // none.
      ASSERT_TRUE(r) << c.description;
      EXPECT_EQ(*r, *c.result);
    } else {
      ASSERT_FALSE(r) << c.description;
      EXPECT_EQ(r.error().text, QString::fromUtf8(c.refusal));
    }
  }
  // The count's reader trims, and gives 0 both for text that is no number and for a null string,
  // so a caller cannot tell these from a typed 0.
  EXPECT_EQ(treatmentCountOf(QStringLiteral(" 12 ")), 12);
  EXPECT_EQ(treatmentCountOf(QStringLiteral("zwölf")), 0);
  EXPECT_EQ(treatmentCountOf(QString()), 0);
}

// ---- the page

class InvoiceEditorPageTest : public EditorPageTest {
 protected:
  // The theme is applied before a page exists, and only when pictures are wanted; an ordinary run
  // does without it.
  void SetUp() override {
    if (!qgetenv("TOLVANE_SCREEN_IMAGE_DIR").isEmpty()) ui::applyTheme(*qApp);
    EditorPageTest::SetUp();
    world.patients << patient(7);
    host.resize(1100, 1400);
  }
  // Opens a page filling the host, which owns it, and returns it once loading is over and the
  // model is active. The wait uses EXPECT because gtest's ASSERT needs a function returning void;
  // a test therefore goes on after a failed wait.
  InvoiceEditorPage* open(shell::InvoiceEditorRouteArgs args) {
    auto* page = new InvoiceEditorPage(locator, std::move(args), world.sources(), &host);
    page->resize(host.size());
    host.show();
    page->show();
    EXPECT_TRUE(runUntil([&] { return !page->model().state().isLoading && page->model().isActive(); }));
    QCoreApplication::processEvents();
    return page;
  }
  // Waits for a dialog that is not closed, looking below every top-level window, and returns null
  // when none turns up. Closed dialogs may still exist as objects, so they are passed over. If
  // several are open, the last one found is returned.
  ui::AppDialog* openDialog() {
    ui::AppDialog* found = nullptr;
    runUntil([&] {
      for (QWidget* w : QApplication::topLevelWidgets())
        for (ui::AppDialog* d : w->findChildren<ui::AppDialog*>())
          if (!d->isClosed()) found = d;
      return found != nullptr;
    });
    return found;
  }
  // A manual invoice's editor with the one position "Massage" (18,00 €),
  // in `page`, and that position's dialog opened by its edit button; none
  // when the sheet or the button is missing.
  ui::AppDialog* openMassagePositionDialog(InvoiceEditorPage*& page) {
    shell::InvoiceEditorRouteArgs a;
    a.manualPatientId = 7;
    page = open(a);
    // Without an index, setLine() adds a position. The events are processed next so that the sheet
    // shows its row before the edit button is looked up.
    page->model().setLine(QStringLiteral("Massage"), 1, 1800, std::nullopt);
    QCoreApplication::processEvents();
    EXPECT_EQ(page->sheets().size(), 1);
    if (page->sheets().size() != 1) return nullptr;
    auto* edit = page->sheets()[0]->findChild<ui::IconActionButton*>(QStringLiteral("invoice_item_edit_0"));
    EXPECT_NE(edit, nullptr);
    if (!edit) return nullptr;
    ui::testing::tapInWindow(edit);
    return openDialog();
  }
};

TEST_F(InvoiceEditorPageTest, TheCreateButtonNeedsAPosition) {
  shell::InvoiceEditorRouteArgs a;
  a.manualPatientId = 7;
  InvoiceEditorPage* page = open(a);
  // The manual invoice starts without a position; adding one below is the single change that
  // enables the button.
  EXPECT_FALSE(page->createButton()->isEnabled());
  // Without prescription neither its button nor the closing is offered.
  EXPECT_FALSE(page->prescriptionButton()->isVisibleTo(page));
  EXPECT_FALSE(page->closeWithoutInvoiceButton()->isVisibleTo(page));
  page->model().setLine(QStringLiteral("Massage"), 1, 1800, std::nullopt);
  QCoreApplication::processEvents();
  EXPECT_TRUE(page->createButton()->isEnabled());
  EXPECT_EQ(page->createButton()->text(), QStringLiteral("Rechnung final erstellen"));
  ASSERT_EQ(page->sheets().size(), 1);
  EXPECT_NE(page->sheets()[0]->findChild<ui::IconActionButton*>(QStringLiteral("invoice_item_remove_0")), nullptr);
}

// Positions that are all at 0,00 € cannot be issued: the create button
// says so at once instead of asking "Rechnung wirklich erstellen?" first,
// and nothing is written; a price again leads to the question's warnings.
TEST_F(InvoiceEditorPageTest, AllPositionsAtNothingAreRefusedBeforeTheQuestion) {
  shell::InvoiceEditorRouteArgs a;
  a.manualPatientId = 7;
  InvoiceEditorPage* page = open(a);
  page->model().setLine(QStringLiteral("Massage"), 1, 0, std::nullopt);
  page->model().setLine(QStringLiteral("Fango"), 2, 0, std::nullopt);
  QCoreApplication::processEvents();
  // The enabling depends on there being a position, not on its price, so the refusal has to come
  // from the click.
  ASSERT_TRUE(page->createButton()->isEnabled());
  // Messages from opening the page are dropped, so the comparison below sees what the click alone
  // caused.
  toasts->shown.clear();
  page->createButton()->click();
  ASSERT_TRUE(runUntil([&] { return !toasts->shown.isEmpty(); }));
  // A question that was queued along with the message would open now, so the search for open
  // dialogs comes after this.
  QCoreApplication::processEvents();
  for (QWidget* w : QApplication::topLevelWidgets())
    for (ui::AppDialog* d : w->findChildren<ui::AppDialog*>())
      EXPECT_TRUE(d->isClosed()) << d->params().title.toStdString();
  EXPECT_EQ(toasts->shown, QStringList{QStringLiteral("Alle Positionen stehen auf 0,00 €. Bitte die Preise der "
                                                      "Behandlungen ergänzen. Die Rechnung wurde nicht versendet.")});
  EXPECT_TRUE(world.drafts.isEmpty());
  EXPECT_TRUE(world.issued.isEmpty());
}

// Qt's warnings while a test runs (a size that cannot be, a bad layout).
QStringList* qtWarnings = nullptr;
// Qt takes a plain function as its message handler, which cannot capture anything, so the list is
// reached through the global pointer. While that is null, messages are dropped.
void keepQtWarning(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (qtWarnings && type != QtDebugMsg && type != QtInfoMsg) qtWarnings->append(text);
}

// The sheet's printed blocks have a size before anything is printed in
// them: opening, filling and resizing the page asks Qt for no negative one
// ("QWidget::setMinimumSize: (invoice_qr_box/QWidget) Negative sizes").
TEST_F(InvoiceEditorPageTest, TheSheetsBlocksNeverAskForANegativeSize) {
  QStringList warnings;
  // The pointer refers to a local list, so it and the handler have to be reset before the test
  // returns. An ASSERT between here and the reset would leave early with both still in place,
  // which is why the steps between use none.
  qtWarnings = &warnings;
  const QtMessageHandler previous = qInstallMessageHandler(keepQtWarning);
  shell::InvoiceEditorRouteArgs a;
  a.manualPatientId = 7;
  InvoiceEditorPage* page = open(a);
  // The widths go down and up again while the sheet is empty, then again with a position, and the
  // position is finally removed, so the blocks are laid out filled and unfilled.
  for (const int width : {1100, 722, 480, 1400}) {
    host.resize(width, 1400);
    page->resize(width, 1400);
    testing::drainEvents();
  }
  page->model().setLine(QStringLiteral("Massage"), 1, 1800, std::nullopt);
  for (const int width : {900, 1300}) {
    host.resize(width, 1400);
    page->resize(width, 1400);
    testing::drainEvents();
  }
  page->model().removeLine(0);
  testing::drainEvents();
  qInstallMessageHandler(previous);
  qtWarnings = nullptr;
  // Warnings about other things are ignored; this test is about sizes alone.
  QStringList sizes;
  for (const QString& w : warnings)
    if (w.contains(QStringLiteral("Negative size"))) sizes << w;
  EXPECT_TRUE(sizes.isEmpty()) << sizes.join('\n').toStdString();
  ASSERT_FALSE(page->sheets().isEmpty());
  for (const QWidget* block : page->sheets().last()->findChildren<QWidget*>(QStringLiteral("invoice_qr_box")))
    EXPECT_GE(block->minimumHeight(), 0);
}

TEST_F(InvoiceEditorPageTest, KeysTypedAsThePositionDialogOpensLandInItsText) {
  InvoiceEditorPage* page = nullptr;
  ui::AppDialog* dialog = openMassagePositionDialog(page);
  ASSERT_NE(dialog, nullptr);
  auto* description = dialog->findChild<QLineEdit*>(QStringLiteral("item_dialog_description"));
  ASSERT_NE(description, nullptr);
  // Typed at once, before anything else is clicked: to whatever has the focus.
  ASSERT_NE(QApplication::focusWidget(), nullptr);
  // The dialog has to open with the cursor behind the existing text and nothing selected:
  // otherwise " 30" would replace "Massage" or land in front of it.
  keyClicks(QApplication::focusWidget(), QStringLiteral(" 30"));
  EXPECT_EQ(description->text(), QStringLiteral("Massage 30"));
  // Enter in the field takes the changed position.
  keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_TRUE(runUntil([&] { return dialog->isClosed(); }));
  // Still one position: the dialog changed the existing one and did not add a second.
  ASSERT_EQ(page->model().state().items.size(), 1);
  EXPECT_EQ(page->model().state().items[0].description, QStringLiteral("Massage 30"));
}

TEST_F(InvoiceEditorPageTest, ThePositionDialogSaysUnderEachFieldWhatIsWrongAndTheCountTakesDigitsOnly) {
  InvoiceEditorPage* page = nullptr;
  ui::AppDialog* dialog = openMassagePositionDialog(page);
  ASSERT_NE(dialog, nullptr);
  auto* description = dialog->findChild<QLineEdit*>(QStringLiteral("item_dialog_description"));
  auto* quantity = dialog->findChild<QLineEdit*>(QStringLiteral("item_dialog_quantity"));
  auto* price = dialog->findChild<QLineEdit*>(QStringLiteral("item_dialog_price"));
  ASSERT_TRUE(description && quantity && price);
  // Letters do not reach the count; a sign and the decimal mark reach the price.
  quantity->clear();
  keyClicks(quantity, QStringLiteral("x2y"));
  EXPECT_EQ(quantity->text(), QStringLiteral("2"));
  price->clear();
  keyClicks(price, QStringLiteral("-3,5a"));
  EXPECT_EQ(price->text(), QStringLiteral("-3,5"));
  // Gives an empty string both when the label is missing and when it is hidden, so "no message"
  // reads the same in either case.
  const auto message = [&](const char* name) -> QString {
    auto* label = dialog->findChild<QLabel*>(QString::fromLatin1(name));
    return label && label->isVisibleTo(dialog) ? label->text() : QString();
  };
  // All three fields are made wrong at once, so that each has to show its own message in the same
  // try. setText() gets the values in without typing.
  description->setText(QStringLiteral("  "));
  quantity->setText(QStringLiteral("0"));
  price->setText(QStringLiteral(","));
  dialog->confirm();
  QCoreApplication::processEvents();
  // A refused confirmation leaves the dialog open with its messages.
  EXPECT_FALSE(dialog->isClosed());
  EXPECT_EQ(message("item_dialog_description_error"), QStringLiteral("Bitte eine Beschreibung eingeben."));
  EXPECT_EQ(message("item_dialog_quantity_error"), QStringLiteral("Mindestens 1"));
  EXPECT_EQ(message("item_dialog_price_error"), QStringLiteral("Ungültiger Betrag"));
  // A mended field loses its message at the next try; the others keep theirs.
  description->setText(QStringLiteral("Fango"));
  dialog->confirm();
  QCoreApplication::processEvents();
  EXPECT_EQ(message("item_dialog_description_error"), QString());
  EXPECT_EQ(message("item_dialog_quantity_error"), QStringLiteral("Mindestens 1"));
  // The quantity and price are mended together. A price of "-3" is allowed and becomes -300 cents,
  // so a position may be a credit.
  quantity->setText(QStringLiteral("3"));
  price->setText(QStringLiteral("-3"));
  dialog->confirm();
  EXPECT_TRUE(runUntil([&] { return dialog->isClosed(); }));
  ASSERT_EQ(page->model().state().items.size(), 1);
  EXPECT_EQ(page->model().state().items[0].description, QStringLiteral("Fango"));
  EXPECT_EQ(page->model().state().items[0].quantity, 3);
  EXPECT_EQ(page->model().state().items[0].unitPriceCents, -300);
}

// The window's caption controls lie over the top-right corner: the top
// row's last button ends left of them, or a click on it would minimise,
// maximise or close the window.
TEST_F(InvoiceEditorPageTest, TheTopRowEndsLeftOfTheWindowsCaptionControls) {
  shell::InvoiceEditorRouteArgs a;
  a.manualPatientId = 7;
  InvoiceEditorPage* page = open(a);
  QCoreApplication::processEvents();
  // The button's position is relative to its parent, so it is mapped to the host to be comparable
  // with the controls' area.
  const QRect create(page->createButton()->mapTo(&host, QPoint(0, 0)), page->createButton()->size());
  const shell::CaptionBarStyle caption = shell::CaptionBarStyle::forWidget(page);
  // The controls are taken as a strip of the style's width and height, flush with the right edge
  // and starting at the top.
  const QRect controls(host.width() - caption.width(), 0, caption.width(), caption.height);
  EXPECT_FALSE(create.intersects(controls)) << "\"Rechnung final erstellen\" ends at x " << create.right();
}

TEST_F(InvoiceEditorPageTest, AnIssuedInvoiceOffersNothingToChange) {
  Invoice issued;
  issued.id = 9;
  // This links the invoice to the prescription the page is opened for; the test hands over the
  // prescription's id, not the invoice's 9.
  issued.prescriptionId = 40;
  issued.patientId = 7;
  issued.status = QStringLiteral("issued");
  issued.publicInvoiceNumber = QStringLiteral("R2503-0001");
  world.invoices << issued;
  // Stored positions are filed under the invoice's id, 9.
  world.items.insert(9, {storedItem(1, "Krankengymnastik", 6, 2800)});
  InvoiceEditorPage* page = open(forPrescription(40));
  EXPECT_FALSE(page->createButton()->isVisibleTo(page));
  EXPECT_FALSE(page->closeWithoutInvoiceButton()->isVisibleTo(page));
  EXPECT_TRUE(page->findChild<QLabel*>(QStringLiteral("invoice_read_only"))->isVisibleTo(page));
  ASSERT_FALSE(page->sheets().isEmpty());
  EXPECT_EQ(page->sheets()[0]->findChild<ui::IconActionButton*>(QStringLiteral("invoice_item_remove_0")), nullptr);
  EXPECT_EQ(page->sheets()[0]->findChild<ui::IconActionButton*>(QStringLiteral("invoice_recipient_edit")), nullptr);
  // Showing stored content must not count as a change by the user.
  EXPECT_FALSE(page->model().isDirty());
}

// The sheet's small buttons are the kit's outlined icon buttons in the
// secondary colour (they were bare tool buttons with "✎", "✕", "+" and "#"
// in Qt's look), each glyph in its icon font, each still leading to its
// dialog.
TEST_F(InvoiceEditorPageTest, TheSheetsSmallButtonsAreTheKitsIconButtons) {
  // Without the application's fonts, the glyph check below would test some substitute font and not
  // the icon font.
  ASSERT_FALSE(ui::loadApplicationFonts().isEmpty());
  InvoiceEditorPage* page = open(forPrescription(40));
  page->model().setLine(QStringLiteral("Massage"), 1, 1800, std::nullopt);
  QCoreApplication::processEvents();
  ASSERT_FALSE(page->sheets().isEmpty());
  InvoiceSheet* sheet = page->sheets()[0];
  EXPECT_TRUE(sheet->findChildren<QToolButton*>().isEmpty());
  struct Case {
    const char* name;
    const char* dialogTitle;  // empty: acts at once
  };
  const Case cases[] = {
      {"invoice_recipient_edit", "Rechnungsadresse ändern"},
      {"invoice_date_add", "Datum wählen"},
      {"invoice_service_count_add", "Anzahl der Behandlungen"},
      {"invoice_date_remove_0", ""},
      {"invoice_item_edit_0", "Posten bearbeiten"},
      {"invoice_item_remove_0", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Looked up afresh in each round from the current first sheet, because a sheet may have been
    // rebuilt since the last round.
    auto* button = page->sheets()[0]->findChild<ui::IconActionButton*>(QString::fromUtf8(c.name));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->params().outlined);
    EXPECT_EQ(button->params().color, ui::secondaryColor(button));
    // Asks the font itself for the glyph: a button whose code point is missing there would still
    // exist and pass the checks above.
    const QRawFont font = QRawFont::fromFont(ui::iconFont(button->params().icon.style, 24));
    EXPECT_TRUE(font.supportsCharacter(button->params().icon.codePoint));
    // Buttons that act at once are inspected but not clicked, so the date and the position that
    // other rows need stay in place.
    if (!*c.dialogTitle) continue;
    button->click();
    ui::AppDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->params().title, QString::fromUtf8(c.dialogTitle));
    // Closed and awaited before the next round; otherwise openDialog() could return this dialog
    // for the next button.
    dialog->closeWith(false);
    runUntil([&] { return dialog->isClosed(); });
  }
}

TEST_F(InvoiceEditorPageTest, TheAddressDialogClearsAnAddressEqualToThePatients) {
  shell::InvoiceEditorRouteArgs a;
  a.manualPatientId = 7;
  InvoiceEditorPage* page = open(a);
  // Changes the name alone and confirms; the other fields keep what the dialog opened with. An
  // ASSERT in here leaves just the lambda, and the test goes on.
  const auto answer = [&](const QString& name) {
    page->editRecipient();
    ui::AppDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QLineEdit*>(QStringLiteral("recipient_name"))->setText(name);
    dialog->confirm();
    runUntil([&] { return dialog->isClosed(); });
  };
  answer(QStringLiteral("Firma Holz"));
  ASSERT_TRUE(page->model().state().recipientOverride);
  EXPECT_EQ(page->model().state().recipientOverride->name, QStringLiteral("Firma Holz"));
  // The street was not typed, so it shows that the dialog starts from the patient's own address.
  EXPECT_EQ(page->model().state().recipientOverride->street, QStringLiteral("Lindenweg 3"));
  // With the patient's own name back, every field equals the patient's address again, and the
  // override is dropped rather than stored as a copy.
  answer(QStringLiteral("Eva Roth"));
  EXPECT_FALSE(page->model().state().recipientOverride);
}

TEST_F(InvoiceEditorPageTest, ThePatientsHeaderAndThePrescriptionsPicture) {
  // A surname ending in z takes a bare apostrophe in the heading, without an s, which the check on
  // shownName() relies on.
  world.patients = {patient(7, "Hans", "Schulz")};
  world.prescription->prescription.edit().scanImagePath = QStringLiteral("rx/40/scan.jpg");
  InvoiceEditorPage* page = open(forPrescription(40));
  auto* header = qobject_cast<ui::PatientHeaderCard*>(page->headerCard());
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->shownName(), QStringLiteral("Hans Schulz' Rechnung"));
  auto* chip = header->findChild<QLabel*>(QStringLiteral("invoice_header_chip"));
  ASSERT_NE(chip, nullptr);
  EXPECT_EQ(chip->text(), QStringLiteral("Abrechenbar"));
  // The picture opens the patient's page.
  EXPECT_TRUE(header->photoTappable());
  // Without an assigned therapist there is no chip to tap.
  EXPECT_EQ(header->findChild<QWidget*>(QStringLiteral("patientHeaderTherapist")), nullptr);
  // The scan is shown below the sheets; here the storage cannot be reached,
  // so its place holds the placeholder.
  ASSERT_TRUE(page->scanCard()->isVisibleTo(page));
  auto* image = page->scanCard()->findChild<QLabel*>(QStringLiteral("invoice_scan_image"));
  ASSERT_NE(image, nullptr);
  // The placeholder arrives after the attempt to load, so it is awaited.
  EXPECT_TRUE(runUntil([&] { return !image->text().isEmpty(); }));
  // The place keeps its height of 220 even without a picture.
  EXPECT_EQ(image->height(), 220);
  // A prescription without a scan has no picture card.
  world.prescription->prescription.edit().scanImagePath.reset();
  // The world is changed before a second page is opened, since the scan path comes in with the
  // page's loading; the first page stays as it was.
  InvoiceEditorPage* plain = open(forPrescription(40));
  EXPECT_FALSE(plain->scanCard()->isVisibleTo(plain));
}

TEST_F(InvoiceEditorPageTest, TheAssignedTherapistIsTappable) {
  world.patients = {patient(7, "Hans", "Schulz")};
  Therapist t;
  t.id = 3;
  t.firstName = QStringLiteral("Lena");
  t.lastName = QStringLiteral("Berg");
  // Set before the page opens, so that the header is built with a therapist from the start.
  world.patientTherapist = std::make_shared<const Therapist>(t);
  InvoiceEditorPage* page = open(forPrescription(40));
  auto* header = qobject_cast<ui::PatientHeaderCard*>(page->headerCard());
  ASSERT_NE(header, nullptr);
  auto* chip = header->findChild<QWidget*>(QStringLiteral("patientHeaderTherapist"));
  ASSERT_NE(chip, nullptr);
  // The pointing hand is taken as the sign that the chip can be tapped; no tap is made here.
  EXPECT_EQ(chip->cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(InvoiceEditorPageTest, TheSheetsAsPictures) {
  Office office;
  office.id = 1;
  world.office = office;
  const Treatment kg = treatment(1, "Krankengymnastik", 2800);
  world.prescription->treatments = {kg};
  // Twenty treatments are prescribed under the treatment's id 1, while twelve appointments are
  // done, so the prescription is not used up.
  world.prescription->treatmentCounts = {{1, 20}};
  for (int i = 0; i < 12; ++i)
    world.appointments << appointment(100 + i, day(2025, 2, 3 + i), "done", 40, world.patients[0], {kg});
  InvoiceEditorPage* page = open(forPrescription(40));
  // Together with the fee below, this adds nine positions to the one that comes from the
  // prescription's treatment, which makes ten.
  for (int i = 0; i < 8; ++i) page->model().setLine(QStringLiteral("Position %1").arg(i + 1), 1, 1000 + i, std::nullopt);
  page->model().setLine(QStringLiteral("Mahngebühr"), 1, 500, std::nullopt);
  QCoreApplication::processEvents();
  // Ten positions; the doctor and a long date line leave five on the first sheet.
  ASSERT_EQ(page->sheets().size(), 2);
  EXPECT_NE(page->sheets()[0]->findChild<PrintedBlockView*>(QStringLiteral("invoice_footer")), nullptr);
  EXPECT_NE(page->sheets()[1]->findChild<PrintedBlockView*>(QStringLiteral("invoice_footer")), nullptr);
  // The total and the payment box only on the last sheet.
  EXPECT_FALSE(page->sheets()[0]->findChild<PrintedBlockView*>(QStringLiteral("invoice_totals"))->isVisibleTo(page));
  // Both sheets contain a totals block, and the first one's is hidden, so visibility is compared
  // and not mere existence.
  EXPECT_TRUE(page->sheets()[1]->findChild<PrintedBlockView*>(QStringLiteral("invoice_totals"))->isVisibleTo(page));
  // The sample account gives no payable code.
  EXPECT_EQ(page->sheets()[1]->findChild<QLabel*>(QStringLiteral("invoice_qr_image"))->text(),
            QStringLiteral("Bankverbindung fehlt"));
  // Pictures are written only when the variable names a directory; the checks above run either
  // way. The sheets are numbered from 1 in the file names, and the whole page is saved after them.
  if (const QByteArray dir = qgetenv("TOLVANE_SCREEN_IMAGE_DIR"); !dir.isEmpty()) {
    for (int i = 0; i < page->sheets().size(); ++i)
      page->sheets()[i]->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/invoice-editor-sheet-%1.png").arg(i + 1));
    page->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/invoice-editor-page.png"));
  }
}

}  // namespace
}  // namespace tolvane
