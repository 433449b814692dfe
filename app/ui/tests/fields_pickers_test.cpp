// The pick dialogs: filtering, identity toggling and handing over the
// selection, the insurer dialog's rows, and the outer theme.
#include "UiTestSupport.h"
#include "ui/feedback/Dialog.h"
#include "ui/fields/Choices.h"
#include "ui/fields/PickerDialogs.h"
#include "ui/scopes/Scopes.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace tolvane;
using namespace tolvane::ui;
using namespace tolvane::ui::testing;

namespace {

// The defaulted equality compares both fields, so the two rows with code "KG" are unequal as
// values. They count as one item in the dialog because of the identity function the test passes,
// which looks at the code alone.
struct Treatment {
  QString code;
  QString name;
  bool operator==(const Treatment&) const = default;
};

// Equality covers all three fields; the tests use it to compare the insurer that came back with
// the one in the list.
struct Insurer {
  QString name;
  QString ik;
  QString place;
  bool operator==(const Insurer&) const = default;
};

// The window is shown and its events drained before a test body runs, because Qt reports a child
// as visible only while its ancestors are shown; the checks on the empty label rely on that.
struct PickerFixture : ::testing::Test {
  QWidget window;
  PickerFixture() {
    window.resize(800, 700);
    window.show();
    drainEvents();
  }
  // Searches the dialog's children recursively and returns null if there is no body of the
  // requested type, so a test that names the wrong body type gets null rather than a bad cast.
  template <class Body>
  Body* bodyOf(AppDialog* d) {
    return d->findChild<Body*>();
  }
};

TEST_F(PickerFixture, SearchPickerFiltersTogglesByIdentityAndHandsOverOnlyOnConfirm) {
  const QList<Treatment> items{{"KG", "Krankengymnastik"}, {"MT", "Manuelle Therapie"}, {"KG", "KG (Gerät)"},
                               {"FANGO", "Fangopackung"}};
  // The optional tells "not confirmed yet" apart from "confirmed with an empty selection", which a
  // plain list could not.
  std::optional<QList<Treatment>> confirmed;
  SearchPickerParams<Treatment> p;
  p.title = QStringLiteral("Behandlungen");
  p.items = items;
  p.selected = {items[1]};
  p.label = [](const Treatment& t) { return t.name; };
  p.searchTexts = [](const Treatment& t) { return QStringList{t.code}; };
  // Makes items 0 and 2 the same item, since both have the code "KG" although their names differ.
  p.identity = [](const Treatment& t) { return QVariant(t.code); };
  p.onConfirm = [&](const QList<Treatment>& s) { confirmed = s; };
  AppDialog* dialog = openSearchPicker(&window, p);
  drainEvents();
  auto* body = bodyOf<SearchPickerBody>(dialog);
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(dialog->params().title, QStringLiteral("Behandlungen"));
  EXPECT_EQ(body->shownItems(), (QList<int>{0, 1, 2, 3}));
  EXPECT_TRUE(body->isChecked(1));

  body->toggle(0);  // "KG": both KG rows are the same item
  EXPECT_TRUE(body->isChecked(0));
  EXPECT_TRUE(body->isChecked(2));
  // Unchecking through the other row clears both, which shows that the check mark belongs to the
  // identity and not to the row that was toggled.
  body->toggle(2);
  EXPECT_FALSE(body->isChecked(0));
  EXPECT_FALSE(body->isChecked(2));
  // The selection is now items 1 and 3: item 1 was preselected, and the KG pair was switched on
  // and off again.
  body->toggle(3);

  // Read after the toggles, so that the difference below counts just the search changes.
  const int rebuilds = body->rebuildCount();
  body->searchController()->setText(QStringLiteral("  FANGO "));
  EXPECT_EQ(body->shownItems(), QList<int>{3});  // code found through the extra text
  body->searchController()->setText(QStringLiteral("fango"));  // same query: no rebuild
  // Two texts were set but one rebuild is expected: "  FANGO " and "fango" come down to the same
  // query once blanks and case are dropped.
  EXPECT_EQ(body->rebuildCount(), rebuilds + 1);
  body->searchController()->setText(QStringLiteral("thera"));
  // The result holds indices into the full item list, not positions among the visible rows:
  // "thera" finds "Manuelle Therapie", which is item 1.
  EXPECT_EQ(body->shownItems(), QList<int>{1});
  body->searchController()->setText(QStringLiteral("xyz"));
  EXPECT_TRUE(body->shownItems().isEmpty());
  EXPECT_TRUE(body->emptyLabel()->isVisible());
  EXPECT_EQ(body->emptyLabel()->text(), QStringLiteral("Keine Treffer."));
  EXPECT_FALSE(confirmed.has_value());  // nothing leaves the dialog before "Übernehmen"

  // Clears the filter so that the image shows the full list again.
  body->searchController()->setText(QString());
  drainEvents();
  maybeSaveImage(renderWidget(window), QStringLiteral("search_picker_dialog"));
  EXPECT_EQ(dialog->buttonFor(DialogButtonRole::confirm) != nullptr, true);
  dialog->confirm();
  // Stops the test here if the callback did not run, because reading an empty optional on the next
  // line would be undefined.
  ASSERT_TRUE(confirmed.has_value());
  EXPECT_EQ(*confirmed, (QList<Treatment>{items[1], items[3]}));
}

// Two items are checked before cancelling, so there is a selection that could be handed over. The
// events are drained before the flag is read, so that a queued callback would be noticed too.
TEST_F(PickerFixture, SearchPickerCancelHandsNothingOver) {
  bool called = false;
  // Neither extra search texts nor an identity function are set; the picker has to manage with the
  // label alone.
  SearchPickerParams<QString> p;
  p.title = QStringLiteral("Leitsymptomatik");
  p.items = {QStringLiteral("a"), QStringLiteral("b")};
  p.label = [](const QString& s) { return s; };
  p.onConfirm = [&](const QList<QString>&) { called = true; };
  AppDialog* dialog = openSearchPicker(&window, p);
  auto* body = bodyOf<SearchPickerBody>(dialog);
  body->toggle(0);
  body->toggle(1);
  EXPECT_TRUE(body->isChecked(0));  // identity by equality without an identity function
  dialog->cancel();
  drainEvents();
  EXPECT_FALSE(called);
}

struct InsurerFixture : PickerFixture {
  QList<Insurer> items{{"BG Holz und Metall", "120390022", "Mainz"},
                       {"Berufsgenossenschaft Nahrungsmittel und Gastgewerbe", "150390021", "Mannheim"},
                       {"Unfallkasse Baden-Württemberg", "190390011", "Stuttgart"}};
  // Two levels: the outer optional says whether the callback ran at all, the inner one is empty
  // when the "none" row was chosen.
  std::optional<std::optional<Insurer>> chosen;
  // Opens the dialog with the given current and last used insurer and drains the events, so that
  // the rows can be read on return. It does not reset the chosen value, which stays from an
  // earlier dialog in the same test.
  AppDialog* open(std::optional<Insurer> current, std::optional<Insurer> lastUsed) {
    InsurerPickerParams<Insurer> p;
    p.title = QStringLiteral("Berufsgenossenschaft");
    p.items = items;
    p.current = current;
    p.label = [](const Insurer& i) { return i.name; };
    p.searchTexts = [](const Insurer& i) { return QStringList{i.ik, i.place}; };
    p.noneLabel = QStringLiteral("Keine Berufsgenossenschaft");
    p.lastUsed = lastUsed;
    p.lastUsedCaption = QStringLiteral("Letzte BG des Patienten");
    // Assigning an empty insurer still fills the outer optional, so choosing "none" is recorded as
    // a call.
    p.onSelected = [this](const std::optional<Insurer>& i) { chosen = i; };
    AppDialog* d = accidentInsurerPickerDialog(&window, p);
    drainEvents();
    return d;
  }
};

TEST_F(InsurerFixture, EmptyQueryShowsLastUsedNoneAndAll) {
  AppDialog* dialog = open(std::nullopt, items[2]);
  auto* body = bodyOf<InsurerPickerBody>(dialog);
  ASSERT_NE(body, nullptr);
  EXPECT_FALSE(dialog->params().showConfirm);
  const QList<QWidget*> rows = body->rows();
  // One last used row, one "none" row and the three insurers, in that order.
  ASSERT_EQ(rows.size(), 5);
  EXPECT_EQ(rows[0]->objectName(), QStringLiteral("single_select_suggestion"));
  EXPECT_EQ(rows[1]->objectName(), QStringLiteral("single_select_none"));
  auto* none = qobject_cast<PickerOptionRow*>(rows[1]);
  ASSERT_NE(none, nullptr);
  EXPECT_TRUE(none->isCurrent());  // marked: there is no value
  EXPECT_FALSE(qobject_cast<PickerLastUsedRow*>(rows[0])->isCurrent());
  EXPECT_EQ(qobject_cast<PickerOptionRow*>(rows[2])->text(), QStringLiteral("BG Holz und Metall"));
  maybeSaveImage(renderWidget(window), QStringLiteral("insurer_picker_dialog"));
}

// The query filters the last used row and the "none" row by their own texts, just like the items,
// so each of them can vanish or remain independently.
TEST_F(InsurerFixture, TokenSearchFiltersItemsLastUsedAndNone) {
  // The same insurer is current and last used, so the last used row has to carry the mark while
  // the "none" row loses it.
  AppDialog* dialog = open(items[0], items[0]);
  auto* body = bodyOf<InsurerPickerBody>(dialog);
  EXPECT_TRUE(qobject_cast<PickerLastUsedRow*>(body->rows()[0])->isCurrent());
  EXPECT_FALSE(qobject_cast<PickerOptionRow*>(body->rows()[1])->isCurrent());
  // The first word lacks the joining "s" and the second is found in the place, so item 1 alone
  // matches both. The last used insurer sits in Mainz and the "none" label contains no place, so
  // both rows go.
  body->searchController()->setText(QStringLiteral("berufgenossenschaft mannheim"));
  EXPECT_EQ(body->shownItems(), QList<int>{1});
  EXPECT_FALSE(body->showsLastUsed());
  EXPECT_FALSE(body->showsNone());
  body->searchController()->setText(QStringLiteral("Metall"));
  EXPECT_TRUE(body->showsLastUsed());
  EXPECT_EQ(body->shownItems(), QList<int>{0});
  // Found in the label "Keine Berufsgenossenschaft" and in none of the insurers' texts.
  body->searchController()->setText(QStringLiteral("keine"));
  EXPECT_TRUE(body->showsNone());
  EXPECT_TRUE(body->shownItems().isEmpty());
  body->searchController()->setText(QStringLiteral("zzz"));
  EXPECT_TRUE(body->rows().isEmpty());
  EXPECT_TRUE(body->emptyLabel()->isVisible());
}

TEST_F(InsurerFixture, ATapChoosesAndClosesAtOnce) {
  AppDialog* dialog = open(items[0], std::nullopt);
  QPointer<AppDialog> guard(dialog);
  auto* body = bodyOf<InsurerPickerBody>(dialog);
  body->choose({InsurerChoice::Kind::item, 2});
  EXPECT_TRUE(dialog->isClosed());
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(*chosen, std::optional<Insurer>(items[2]));

  dialog = open(items[0], std::nullopt);
  // There is no item behind this choice, hence the index -1. The outer optional is already filled
  // by the first tap, so the dereference below is valid and the inner value has to have become
  // empty.
  bodyOf<InsurerPickerBody>(dialog)->choose({InsurerChoice::Kind::none, -1});
  EXPECT_TRUE(dialog->isClosed());
  EXPECT_EQ(*chosen, std::nullopt);
}

// The form carries two themes at once. Their primary colours differ (0x204060 outside, white
// inside), so the colour found in the dialog tells which theme it took, although it is opened from
// a widget inside the form.
TEST_F(InsurerFixture, DialogsOpenedInsideTheFormUseTheOuterTheme) {
  Theme outer = appTheme();
  outer.colors.primary = QColor(0x20, 0x40, 0x60);
  Theme paper = appTheme();
  paper.colors.primary = QColor(0xFF, 0xFF, 0xFF);
  auto* form = new QWidget(&window);
  new OuterThemeScope(form, outer);
  new ThemeScope(form, paper);
  auto* inner = new QWidget(form);
  InsurerPickerParams<Insurer> p;
  p.title = QStringLiteral("Berufsgenossenschaft");
  p.items = items;
  p.label = [](const Insurer& i) { return i.name; };
  p.noneLabel = QStringLiteral("Keine Berufsgenossenschaft");
  AppDialog* dialog = accidentInsurerPickerDialog(inner, p);
  auto* body = bodyOf<InsurerPickerBody>(dialog);
  EXPECT_EQ(primaryColor(body->rows()[0]), outer.colors.primary);
  EXPECT_EQ(dialog->params().backgroundColor, std::optional<QColor>(outer.colors.primary));
}

}  // namespace
