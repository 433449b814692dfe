// The inputs of examination fields as real widgets: digits only in number
// inputs, the yes/no toggle's taps, the chips' custom value editor and the
// AI-filled colour.

#include "examinations/form/ExaminationInputs.h"
#include "examinations/form/ExaminationFormRules.h"

#include "ui/buttons/Buttons.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace tolvane::examinations {
namespace {

// The filter must work on three routes: single characters, a paste, and typing behind a value set
// from outside. The inner QLineEdit is driven directly, so the text passes through the widget's
// own change handling.
TEST(ExaminationInputs, ANumberInputKeepsOnlyDigitsTypedOrPasted) {
  QStringList changes;
  ExaminationTextInputParams p;
  p.number = true;
  p.onChange = [&](const QString& t) { changes << t; };
  ExaminationTextInput input(p);
  auto* line = qobject_cast<QLineEdit*>(input.editor());
  ASSERT_TRUE(line);
  // One insertion per character: 3 stays, the comma goes, 5 gives 35, the minus goes, 1 gives 351.
  for (const QChar c : QStringLiteral("3,5-1")) line->insert(QString(c));  // as typed
  EXPECT_EQ(input.text(), QStringLiteral("351"));
  EXPECT_EQ(changes.last(), QStringLiteral("351"));
  // A paste arrives as one piece at the cursor behind 351; of "+2.7 e" only 2 and 7 remain, giving
  // 35127.
  QApplication::clipboard()->setText(QStringLiteral("+2.7 e"));
  line->paste();
  EXPECT_EQ(input.text(), QStringLiteral("35127"));
  EXPECT_EQ(changes.last(), QStringLiteral("35127"));
  // Intermediate reports count too: a change sent before the filtering would fail here even if the
  // final text were right.
  for (const QString& t : changes) EXPECT_EQ(t, examinationDigitsOnly(t));

  // A value the row gives keeps its comma; only what is typed is filtered.
  input.setText(QStringLiteral("3,5"));
  EXPECT_EQ(input.text(), QStringLiteral("3,5"));
  // The cursor goes to the end without marking text, so the insertion appends and replaces
  // nothing.
  line->end(false);
  line->insert(QStringLiteral(".7"));
  EXPECT_EQ(input.text(), QStringLiteral("3,57"));
  EXPECT_EQ(changes.last(), QStringLiteral("3,57"));
}

// The rule behind the widget's filter, as a pure function of the text before and after one edit.
TEST(ExaminationInputs, ANumberEditKeepsOnlyTheDigitsItPutIn) {
  struct Case {
    const char* before;
    const char* after;
    const char* kept;
  };
  // Characters that were there before survive, new ones only if they are digits. "12" to "1x9y2"
  // puts in x9y, of which 9 stays: 192. "3,5" to "35" only removes the comma, so the result is
  // taken as it is.
  const Case cases[] = {{"", "12", "12"},        {"12", "1a2", "12"},     {"3,5", "3,5-", "3,5"},
                        {"3,5", "3,59", "3,59"}, {"3,5", "35", "35"},     {"12", "", ""},
                        {"1", "1,1,", "11"},     {"7", "+7", "7"},        {"12", "1x9y2", "192"}};
  for (const Case& c : cases)
    EXPECT_EQ(examinationNumberEdit(QString::fromUtf8(c.before), QString::fromUtf8(c.after)), QString::fromUtf8(c.kept))
        << c.before << " -> " << c.after;
}

// The mark is a border on the text input but a fill on the chip. Accepting removes it from the
// input; the test only requires some other colour then.
TEST(ExaminationInputs, AnAiFilledInputHasTheAmberBorderUntilAccepted) {
  ExaminationTextInputParams p;
  p.aiFilled = true;
  ExaminationTextInput input(p);
  EXPECT_EQ(input.borderColor(), QColor(0xA6, 0x54, 0x00));
  input.setAiFilled(false);
  EXPECT_NE(input.borderColor(), QColor(0xA6, 0x54, 0x00));
  ExaminationChoiceChip chip({QStringLiteral("Schmerz"), true, true, false, false, {}});
  EXPECT_EQ(chip.objectName(), QStringLiteral("examination-chip-Schmerz"));
  EXPECT_EQ(chip.fillColor(), aiFilledColor());
}

// Tapping the half that is already chosen clears the answer, tapping the other one replaces it.
TEST(ExaminationInputs, TheYesNoToggleSetsAndClears) {
  struct Case {
    Json value;
    bool tapYes;
    std::optional<bool> result;
  };
  // The text "ja" is not the boolean true: yes is not shown as selected, and a tap on no reports
  // false.
  const Case cases[] = {{nullptr, true, true}, {true, true, std::nullopt}, {true, false, false}, {"ja", false, false}};
  for (const Case& c : cases) {
    // The outer optional tells whether the callback ran at all, the inner one what it reported; a
    // cleared answer is a set outer with an empty inner.
    std::optional<std::optional<bool>> got;
    ExaminationYesNoToggle toggle(c.value, [&](std::optional<bool> v) { got = v; }, false);
    EXPECT_EQ(toggle.yes()->params().selected, c.value == Json(true));
    (c.tapYes ? toggle.yes() : toggle.no())->click();
    ASSERT_TRUE(got) << c.value.dump();
    EXPECT_EQ(*got, c.result) << c.value.dump();
  }
}

// A select field wired as its row wires it: the chips report, the test
// keeps the value.
struct SelectRow {
  // "links" and "rechts", used below, are not among these, which makes them custom values.
  QStringList options{QStringLiteral("o. B."), QStringLiteral("Schmerz")};
  Json value;
  int changes = 0;
  std::unique_ptr<ExaminationChoiceChips> chips;

  // The callbacks capture this, so a row must stay where it was built; moving it would leave them
  // pointing at the old object.
  explicit SelectRow(Json initial) : value(std::move(initial)) {
    ExaminationChoiceChipsParams p;
    p.options = options;
    // Reads the current value at every call, whereas customValues below is computed once from the
    // initial value.
    p.isSelected = [this](const QString& o) { return value == Json(toStd(o)); };
    p.onTap = [this](const QString& o) {
      value = selectAfterTap(value, o);
      ++changes;
    };
    p.customValues = selectCustomValues(options, value);
    // The edited value is ignored: a select holds a single value, so the new text simply replaces
    // it.
    p.onCustom = [this](const std::optional<QString>&, const std::optional<QString>& text) {
      value = selectAfterCustom(text);
      ++changes;
    };
    chips = std::make_unique<ExaminationChoiceChips>(p);
  }
  // Look widgets up again after a click: this call carries out pending deletions, so a pointer
  // from an earlier find may dangle.
  template <class W>
  W* find(const QString& name) const {
    // The group replaces its content after a click; the old one goes on
    // the next turn of the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return chips->findChild<W*>(name);
  }
  // Selecting everything first makes the insertion replace the old text. A failed ASSERT leaves
  // only this helper, not the test that called it.
  void type(const QString& text) {
    ExaminationTextInput* input = chips->editorInput();
    ASSERT_TRUE(input);
    auto* line = qobject_cast<QLineEdit*>(input->editor());
    line->selectAll();
    line->insert(text);
  }
};

// Blank text means two things: while editing a value it clears it, while adding one it changes
// nothing.
TEST(ExaminationInputs, ACustomSelectValueIsEditedClearedOrLeftAlone) {
  {
    SelectRow row("links");
    auto* custom = row.find<ExaminationChoiceChip>(QStringLiteral("examination-custom-links"));
    ASSERT_TRUE(custom);
    EXPECT_TRUE(custom->params().selected);
    custom->click();
    ASSERT_TRUE(row.chips->editorOpen());
    EXPECT_EQ(row.chips->editorInput()->text(), QStringLiteral("links"));
    EXPECT_EQ(row.find<QWidget>(QStringLiteral("examination-custom-add")), nullptr);  // hidden while editing
    row.chips->commit();  // unchanged
    EXPECT_EQ(row.changes, 0);
    EXPECT_FALSE(row.chips->editorOpen());
  }
  {
    SelectRow row("links");
    row.chips->openEditor(QStringLiteral("links"));
    row.type(QStringLiteral("  "));
    row.find<ui::IconActionButton>(QStringLiteral("examination-custom-submit"))->click();
    EXPECT_EQ(row.value, Json(nullptr));  // emptied: the value is gone
    EXPECT_EQ(row.changes, 1);
  }
  {
    SelectRow row(nullptr);
    row.find<ui::AppButton>(QStringLiteral("examination-custom-add"))->click();
    ASSERT_TRUE(row.chips->editorOpen());
    // No edited value marks the editor as adding a new one.
    EXPECT_EQ(row.chips->editedValue(), std::nullopt);
    row.chips->commit();  // nothing typed while adding
    EXPECT_EQ(row.changes, 0);
    row.chips->openEditor(std::nullopt);
    row.type(QStringLiteral(" rechts "));
    row.chips->commit();
    // The blanks around the typed text are trimmed before it is stored.
    EXPECT_EQ(row.value, Json("rechts"));
  }
  {
    SelectRow row(nullptr);
    row.chips->openEditor(std::nullopt);
    row.type(QStringLiteral("verworfen"));
    row.chips->cancel();
    EXPECT_EQ(row.changes, 0);
    EXPECT_FALSE(row.chips->editorOpen());
    // After a cancel the ordinary options must still respond to a tap.
    row.find<ExaminationChoiceChip>(QStringLiteral("examination-chip-Schmerz"))->click();
    EXPECT_EQ(row.value, Json("Schmerz"));
  }
}

}  // namespace
}  // namespace tolvane::examinations
