// The form text field: its rules headless (validation, suggestions, line
// breaks, taps on read-only values) and the widget's wiring of them.
#include "UiTestSupport.h"
#include "UiInput.h"
#include "ui/feedback/ContactMenus.h"
#include "ui/fields/FieldDecor.h"
#include "ui/fields/FormTextField.h"
#include "ui/fields/InputSyntax.h"
#include "ui/fields/LabeledTextField.h"
#include "ui/theme/Colours.h"
#include "ui/theme/Motion.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace tolvane::ui;
using namespace tolvane::ui::testing;

namespace {

// These literals are the exact texts the tests below compare with, both in the return value of
// validateFieldText and in the widget's message label. A changed wording in the rules has to be
// changed here too.
const QString kRequired = QStringLiteral("Pflichtfeld");
const QString kBadEmail = QStringLiteral("Bitte eine gültige E-Mail-Adresse eingeben.");
const QString kBadPhone = QStringLiteral("Bitte eine gültige Telefonnummer eingeben.");

TEST(FieldValidationTest, TableOfCases) {
  // One row of the table: an expected value of nullopt means the text passes, anything else is the
  // message of the first rule that fails.
  struct Case {
    const char* text;
    FieldRules rules;
    std::optional<QString> expected;
  };
  // The four members are filled by position: required, e-mail, phone, the caller's validator. A
  // member inserted between them would shift the meaning of each braced list in this file.
  const FieldRules required{true, false, false, {}};
  const FieldRules optional{};
  const FieldRules email{false, true, false, {}};
  const FieldRules phone{false, false, true, {}};
  const FieldRules both{false, true, true, {}};
  // The phone rows probe the minimum length. In "+49 123" even the shortest prefix "+4" leaves
  // only "9 123", five characters, so it fails, just as "012345" does with five characters after
  // its 0.
  const std::vector<Case> cases = {
      {"   ", required, kRequired},
      {"   ", optional, std::nullopt},
      {"", email, std::nullopt},  // empty and optional: no kind rule applies
      {"anna@praxis.de", email, std::nullopt},
      {"  anna@praxis.de  ", email, std::nullopt},  // trimmed first
      {"anna@praxis", email, kBadEmail},
      {"anna @praxis.de", email, kBadEmail},
      {"anna@@praxis.de", email, kBadEmail},
      {"anna@pra@xis.de", email, kBadEmail},
      {"anna@praxis.", email, kBadEmail},
      {"+49 30 1234567", phone, std::nullopt},
      {"+4930123456", phone, std::nullopt},
      {"030 123 45-67", phone, std::nullopt},
      {"(030) 1234", phone, kBadPhone},  // no "+digits" or "0" prefix
      {"012345", phone, kBadPhone},       // five characters after the 0
      {"0123456", phone, std::nullopt},   // six
      {"+49 123", phone, kBadPhone},
      {"+49 12345", phone, std::nullopt},  // "+4", then six of "9 12345"
      {"0301234abc", phone, kBadPhone},
      {"Praxis", both, kBadEmail},  // the e-mail rule speaks first
  };
  // EXPECT rather than ASSERT lets the loop run on after a failing row, and the streamed text
  // tells which row it was.
  for (const Case& c : cases)
    EXPECT_EQ(validateFieldText(c.rules, QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST(FieldValidationTest, TheCallersValidatorGetsTheUntrimmedTextLast) {
  QString seen;
  // The lambda copies its argument into `seen`, so a `seen` that is still empty proves that the
  // validator was not called. Both built-in rules have to pass before it gets its turn.
  FieldRules rules{true, true, false, [&](const QString& t) -> std::optional<QString> {
                     seen = t;
                     return QStringLiteral("eigene Regel");
                   }};
  EXPECT_EQ(validateFieldText(rules, QStringLiteral("  ")), kRequired);
  EXPECT_TRUE(seen.isEmpty());
  EXPECT_EQ(validateFieldText(rules, QStringLiteral("x")), kBadEmail);
  EXPECT_TRUE(seen.isEmpty());
  // The e-mail rule passes because it trims for itself, yet the validator is handed the blanks at
  // both ends. A validator that compares or measures the text must therefore trim it on its own.
  EXPECT_EQ(validateFieldText(rules, QStringLiteral(" a@b.de ")), QStringLiteral("eigene Regel"));
  EXPECT_EQ(seen, QStringLiteral(" a@b.de "));
}

TEST(FieldValidationTest, OnePhoneAndOneEmailMessageForEveryForm) {
  // Stored as optionals, so that they can stand beside nullopt in the table and be compared
  // directly with what the message functions return.
  const std::optional<QString> badPhone = QStringLiteral("Bitte eine gültige Telefonnummer eingeben.");
  const std::optional<QString> badEmail = QStringLiteral("Bitte eine gültige E-Mail-Adresse eingeben.");
  // Each text goes through both kinds of check, so a good phone number shows up as a bad e-mail
  // address and the other way round. "+49 (30) 123-456" passes because its brackets come after a
  // valid prefix, whereas "(030) 1234" in the table above starts with one.
  const struct {
    const char* text;
    std::optional<QString> phone;
    std::optional<QString> email;
  } cases[] = {
      {"", std::nullopt, std::nullopt},  // empty: the form's own rule decides
      {"   ", std::nullopt, std::nullopt},
      {"030 ABC xyz", badPhone, badEmail},
      {"abc-def", badPhone, badEmail},
      {"0176 abc", badPhone, badEmail},
      {"juergen@", badPhone, badEmail},
      {" 030 1234567 ", std::nullopt, badEmail},
      {"+49 (30) 123-456", std::nullopt, badEmail},
      {" juergen@praxis.de ", badPhone, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(phoneSyntaxMessage(QString::fromUtf8(c.text)), c.phone) << c.text;
    EXPECT_EQ(emailSyntaxMessage(QString::fromUtf8(c.text)), c.email) << c.text;
    // The fields of a contact kind say the same.
    if (!QString::fromUtf8(c.text).trimmed().isEmpty()) {
      // Form fields must give the same message as the two free functions, so that no form words
      // the same mistake differently. Blank texts are left out here because the kind rules don't
      // apply to them.
      EXPECT_EQ(validateFieldText({false, false, true, {}}, QString::fromUtf8(c.text)), c.phone) << c.text;
      EXPECT_EQ(validateFieldText({false, true, false, {}}, QString::fromUtf8(c.text)), c.email) << c.text;
    }
  }
}

TEST(FieldValidationTest, EmailSyntaxIsAsciiOnlyForWhiteSpace) {
  // A letter outside ASCII, such as the "ü", is accepted before the @, while a tab inside the
  // address is refused like the blank in the earlier table.
  EXPECT_TRUE(isValidEmailSyntax(QStringLiteral("müller@praxis-ost.de")));
  EXPECT_FALSE(isValidEmailSyntax(QStringLiteral("a\t@b.de")));
  EXPECT_FALSE(isValidPhoneSyntax(QStringLiteral("٠٣٠١٢٣٤٥٦٧")));  // Arabic-Indic digits are no \d here
}

TEST(FieldRulesTest, MarkedEmptyOnlyWithLiveMarking) {
  // The first argument switches live marking on. Text of nothing but blanks counts as empty, in
  // line with the required rule, and without live marking even a null string stays unmarked.
  EXPECT_TRUE(isMarkedEmpty(true, QStringLiteral("  ")));
  EXPECT_FALSE(isMarkedEmpty(true, QStringLiteral(" a")));
  EXPECT_FALSE(isMarkedEmpty(false, QString()));
}

TEST(FieldRulesTest, LineBreaks) {
  // Two different treatments: withoutLineBreaks drops the characters and joins the words,
  // collapseLineBreaks puts one space for each run. "\r\n\n" is a single run, and a lone "\r" is a
  // break as well.
  EXPECT_EQ(withoutLineBreaks(QStringLiteral("Haupt\r\nstraße\n")), QStringLiteral("Hauptstraße"));
  EXPECT_EQ(collapseLineBreaks(QStringLiteral("Anna\r\n\nBerg\rOst")), QStringLiteral("Anna Berg Ost"));
  // No result means that the text held no break and nothing has to be written back.
  EXPECT_FALSE(normalizeSingleLine(QStringLiteral("Anna Berg"), {3, 3}).has_value());
  // The text has 4 + 4 + 4 = 12 characters. Its four break characters become one space, which
  // leaves 9, so the selection end 12 comes down to 9 while the start 2 still fits and stays.
  const auto n = normalizeSingleLine(QStringLiteral("Anna\r\n\r\nBerg"), {2, 12});
  ASSERT_TRUE(n.has_value());
  EXPECT_EQ(n->text, QStringLiteral("Anna Berg"));
  EXPECT_EQ(n->selection, (TextRange{2, 9}));  // clamped to the new length
}

TEST(SuggestionStateTest, PrefixMatchIgnoringCaseInTheGivenOrder) {
  const QStringList all = {QStringLiteral("AOK Nordost"), QStringLiteral("Barmer"), QStringLiteral("aok Bayern"),
                           QStringLiteral("DAK-Gesundheit")};
  // Matches come back in the order of the input list and with their own spelling, not sorted and
  // not in the case that was typed. An empty query matches nothing, which is why a focused empty
  // field opens no list.
  EXPECT_EQ(filterSuggestions(all, QStringLiteral("Ao")), (QStringList{all[0], all[2]}));
  EXPECT_TRUE(filterSuggestions(all, QStringLiteral("ak")).isEmpty());  // "DAK" only contains it
  EXPECT_TRUE(filterSuggestions(all, QString()).isEmpty());
}

TEST(SuggestionStateTest, KeysWrapChooseAndClose) {
  // The key rules work without a widget: handleKey moves the highlight and reports an outcome, and
  // acting on `choose` or `close` is left to the caller.
  SuggestionState s;
  EXPECT_EQ(s.handleKey(Qt::Key_Down), SuggestionState::KeyOutcome::passOn);  // nothing open
  // refresh filters the full list by the typed text and returns true when there is something to
  // show. All three names begin with "an" here, so the highlight can run from 0 to 2.
  ASSERT_TRUE(s.refresh({QStringLiteral("Anna"), QStringLiteral("Anton"), QStringLiteral("Ansgar")}, QStringLiteral("an")));
  EXPECT_EQ(s.highlighted(), 0);
  EXPECT_EQ(s.handleKey(Qt::Key_Up), SuggestionState::KeyOutcome::moved);
  EXPECT_EQ(s.highlighted(), 2);  // from the first to the last
  EXPECT_EQ(s.handleKey(Qt::Key_Down), SuggestionState::KeyOutcome::moved);
  EXPECT_EQ(s.highlighted(), 0);  // from the last to the first
  // Moves the highlight from 0 to 1, "Anton". The two `choose` outcomes that follow don't alter
  // it, so the entry can still be read afterwards.
  s.handleKey(Qt::Key_Down);
  EXPECT_EQ(s.handleKey(Qt::Key_Return), SuggestionState::KeyOutcome::choose);
  EXPECT_EQ(s.handleKey(Qt::Key_Enter), SuggestionState::KeyOutcome::choose);  // numpad
  EXPECT_EQ(s.highlightedEntry(), QStringLiteral("Anton"));
  EXPECT_EQ(s.handleKey(Qt::Key_A), SuggestionState::KeyOutcome::passOn);
  // Escape only reports `close` and leaves entries and highlight in place, as the next Down shows
  // by moving from 1 to 2.
  EXPECT_EQ(s.handleKey(Qt::Key_Escape), SuggestionState::KeyOutcome::close);
  // A shorter list keeps the highlight in range.
  s.handleKey(Qt::Key_Down);
  ASSERT_EQ(s.highlighted(), 2);
  // With one entry left, the old highlight 2 would point past the end, so it has to come back to 0
  // before highlightedEntry reads it.
  ASSERT_TRUE(s.refresh({QStringLiteral("Anna")}, QStringLiteral("a")));
  EXPECT_EQ(s.highlightedEntry(), QStringLiteral("Anna"));
  s.clear();
  EXPECT_FALSE(s.highlightedEntry().has_value());
}

TEST(DisplayGesturesTest, FirstMatchingRowWins) {
  using K = ContactKind;
  using T = DisplayTap;
  // The arguments are whether the value is empty, its contact kind and whether the field has an
  // onTap. The result holds the single tap's action, whether a double tap edits, and a flag that
  // is set in the listed rows where a single tap does something.
  EXPECT_EQ(displayGestures(false, K::phone, false), (DisplayGestures{T::phoneMenu, false, true}));
  EXPECT_EQ(displayGestures(false, K::email, true), (DisplayGestures{T::emailMenu, true, true}));
  EXPECT_EQ(displayGestures(false, K::address, true), (DisplayGestures{T::mapSearch, true, true}));
  // An empty value beats the contact kind: there is no number to call, so a single tap starts
  // editing and no double tap is needed. Without an onTap the same empty field reacts to nothing.
  EXPECT_EQ(displayGestures(true, K::phone, true), (DisplayGestures{T::startEditing, false, true}));
  // A plain value keeps the single tap free for selecting text, which fits displayValueSelectable
  // being true for this kind and false for a phone number.
  EXPECT_EQ(displayGestures(false, K::none, true), (DisplayGestures{T::nothing, true, false}));
  EXPECT_EQ(displayGestures(true, K::email, false), DisplayGestures{});
  EXPECT_EQ(displayGestures(false, K::none, false), DisplayGestures{});
  EXPECT_EQ(displayText(QString(), false), QStringLiteral("-"));
  // The second argument says whether line breaks may stay. With false a run of them turns into one
  // space, with true the text is shown as it is.
  EXPECT_EQ(displayText(QStringLiteral("a\n\nb"), false), QStringLiteral("a b"));
  EXPECT_EQ(displayText(QStringLiteral("a\nb"), true), QStringLiteral("a\nb"));
  EXPECT_FALSE(displayValueSelectable(K::phone));
  EXPECT_TRUE(displayValueSelectable(K::none));
}

TEST(DisplayGesturesTest, ASingleTapWaitsOutTheDoubleClickInterval) {
  // The first argument says whether a double tap has a meaning of its own, the second is the
  // interval in milliseconds. Times are passed in, so the test needs no clock and no waiting.
  TapSequence waits(true, 400);
  EXPECT_EQ(waits.tapped(1000), TapSequence::Action::none);
  // The limit is inclusive: for a tap at 1000 the interval ends at 1400, so 1399 is still too
  // early and 1400 delivers the tap.
  EXPECT_EQ(waits.intervalElapsed(1399), TapSequence::Action::none);
  EXPECT_EQ(waits.intervalElapsed(1400), TapSequence::Action::tap);
  EXPECT_EQ(waits.tapped(2000), TapSequence::Action::none);
  // 250 ms after the first tap lies within the 400, so both count as one double tap. The timer
  // started by the first tap may still fire later and must then find nothing pending.
  EXPECT_EQ(waits.tapped(2250), TapSequence::Action::doubleTap);
  EXPECT_EQ(waits.intervalElapsed(2400), TapSequence::Action::none);  // the double tap used it up
  EXPECT_EQ(waits.tapped(3000), TapSequence::Action::none);
  // 500 ms have passed since the tap at 3000, so this one starts a new wait and the older tap is
  // not delivered late.
  EXPECT_EQ(waits.tapped(3500), TapSequence::Action::none);  // too late: a new first tap
  // Where a double tap means nothing there is no reason to wait, so each tap is reported at once,
  // even two that are 10 ms apart.
  TapSequence immediate(false, 400);
  EXPECT_EQ(immediate.tapped(0), TapSequence::Action::tap);
  EXPECT_EQ(immediate.tapped(10), TapSequence::Action::tap);
}

TEST(SuggestionListTest, GeometryFollowsTheField) {
  // The top is 100 + 50 plus a gap of 8, which makes 158. The wanted height of 500 is capped at
  // 200, and the width is taken from the field.
  EXPECT_EQ(suggestionListGeometry(QRect(20, 100, 240, 50), 500), QRect(20, 158, 240, 200));
  // A field 80 wide still gets a list of 120, the minimum, and a height below the cap is kept. A
  // field without any width, as in the next check, falls back to 300.
  EXPECT_EQ(suggestionListGeometry(QRect(20, 100, 80, 50), 96), QRect(20, 158, 120, 96));
  EXPECT_EQ(suggestionListGeometry(QRect(20, 100, 0, 0), 96).width(), 300);
}

TEST(SuggestionListTest, TheListStandsAboveWhereBelowItWouldLieOverAnotherField) {
  const QRect window(0, 0, 600, 500);
  const QRect field(20, 200, 240, 50);
  const QRect below(20, 262, 240, 50);  // the next field of the form
  // Below the field the list would start at 200 + 50 + 8 = 258 and be 56 high, so it would run
  // into the next field, which begins at 262.
  const QRect under = suggestionListGeometry(field, 56);
  // Above the field the list ends 8 px short of it: its top is 200 - 8 - 56 = 136.
  const QRect over(20, 200 - 8 - 56, 240, 56);
  struct Case {
    const char* what;
    QRect field;
    QList<QRect> inputs;
    QRect expected;
  };
  // The list moves up only if that helps. In "no room above" its top would be 40 - 8 - 56 = -24,
  // outside the window, and in "a field above too" it would cover the field at 140. Both rows
  // therefore keep the place below.
  const Case cases[] = {
      {"nothing below", field, {}, under},
      {"a field below, room above", field, {below}, over},
      {"a field beside, not under the list", field, {QRect(300, 262, 240, 50)}, under},
      {"no room above", QRect(20, 40, 240, 50), {QRect(20, 102, 240, 50)},
       suggestionListGeometry(QRect(20, 40, 240, 50), 56)},
      {"a field above too", field, {below, QRect(20, 140, 240, 50)}, under},
  };
  for (const Case& c : cases)
    EXPECT_EQ(suggestionListGeometry(c.field, 56, window, c.inputs), c.expected) << c.what;
}

// The first-name field's suggestion over the last-name field: a click meant
// for "Nachname" reaches it and leaves what was typed as typed.
TEST(FormTextFieldSuggestionsTest, AClickOnTheFieldBelowReachesItAndKeepsWhatWasTyped) {
  // Without motion the list's visibility can be checked right after the events are drained. The
  // override isn't bound to this window, so it is taken back at the end of the test.
  setReduceMotionOverride(true);
  QWidget window;
  auto* col = new QVBoxLayout(&window);
  auto* heading = new QLabel(QStringLiteral("Wie heißt der Patient?"));
  // Gives the first field enough room above it. With less, the list would fall back to its place
  // below and lie over "Nachname", as in the "no room above" row.
  heading->setMinimumHeight(90);
  col->addWidget(heading);
  TextController first;
  FormTextFieldParams fp;
  fp.label = QStringLiteral("Vorname");
  fp.controller = &first;
  fp.suggestions = {QStringLiteral("Annegret")};
  auto* firstField = new FormTextField(fp);
  col->addWidget(firstField);
  FormTextFieldParams lp;
  lp.label = QStringLiteral("Nachname");
  auto* lastField = new FormTextField(lp);
  col->addWidget(lastField);
  col->addStretch(1);
  window.resize(400, 400);
  window.show();
  // Qt gives keyboard focus only within the active window, so without this line the hasFocus
  // checks further down would fail.
  QApplication::setActiveWindow(&window);
  firstField->input()->setFocus(Qt::OtherFocusReason);
  drainEvents();
  // One key event for each character, with key code 0 and the character as text, which is what
  // QLineEdit inserts. The suggestions are thus refreshed step by step as with real typing.
  for (QChar c : QStringLiteral("Anne")) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(firstField->lineEdit(), &press);
  }
  drainEvents();
  SuggestionList* list = firstField->suggestionList();
  ASSERT_TRUE(list && list->isVisible());
  // The list is a child of the window, so the last field's rectangle is mapped into window
  // coordinates before the two are compared.
  EXPECT_FALSE(list->geometry().intersects(QRect(lastField->mapTo(&window, QPoint()), lastField->size())))
      << "the list lies over \"Nachname\"";

  tolvane::ui::testing::tapInWindow(lastField->lineEdit());
  drainEvents();
  // "Annegret" here would mean that the click had landed on the suggestion row instead of the
  // field below.
  EXPECT_EQ(first.text(), QStringLiteral("Anne"));
  EXPECT_TRUE(lastField->lineEdit()->hasFocus());
  EXPECT_FALSE(list->isVisible());
  setReduceMotionOverride(false);
}

// A window with a suggestion field and a second field to take the focus.
struct SuggestionFixture {
  QWidget window;
  TextController controller;
  // Collects the callbacks in the order they arrive, each with its name in front, so one list
  // comparison checks the order, the values and that nothing else was called.
  QStringList events;
  // The layout makes both inputs children of the window, which deletes them. The fixture must not
  // delete them itself.
  FormTextField* field = nullptr;
  QLineEdit* other = nullptr;
  // By default two entries begin with "a" in different case, with one that doesn't match between
  // them, so filtering, case and order all show in one keystroke.
  explicit SuggestionFixture(QStringList suggestions = {QStringLiteral("AOK Nordost"), QStringLiteral("Barmer"),
                                                         QStringLiteral("aok Bayern")}) {
    setReduceMotionOverride(true);
    auto* col = new QVBoxLayout(&window);
    FormTextFieldParams p;
    p.label = QStringLiteral("Krankenkasse bzw. Kostenträger");
    p.controller = &controller;
    p.suggestions = std::move(suggestions);
    // The callbacks capture `this`, so the fixture has to stay where it was built. Its QWidget
    // member rules out copying.
    p.onSuggestionSelected = [this](const QString& s) { events << QStringLiteral("selected:") + s; };
    p.onChanged = [this](const QString& s) { events << QStringLiteral("changed:") + s; };
    p.onSubmitted = [this](const QString& s) { events << QStringLiteral("submitted:") + s; };
    field = new FormTextField(p);
    col->addWidget(field);
    other = new QLineEdit();
    col->addWidget(other);
    window.resize(400, 300);
    window.show();
    QApplication::setActiveWindow(&window);
    field->input()->setFocus(Qt::OtherFocusReason);
    drainEvents();
  }
  // Done in the destructor, so that the override is also taken back when a failed ASSERT leaves
  // the test early.
  ~SuggestionFixture() { setReduceMotionOverride(false); }
  void type(const QString& text) {
    for (QChar c : text) {
      QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
      QApplication::sendEvent(field->lineEdit(), &press);
    }
    drainEvents();
  }
  // Sends a key without text, so nothing can be inserted by it. It serves for the arrows, Escape
  // and the two Enter keys, the numpad one with its modifier.
  void key(int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, k, m);
    QApplication::sendEvent(field->lineEdit(), &press);
    drainEvents();
  }
  // A field without a list counts as closed, so tests can ask before anything has been typed.
  bool listOpen() const { return field->suggestionList() && field->suggestionList()->isVisible(); }
};

TEST(FormTextFieldSuggestionsTest, TypingOpensThePrefixMatchesAndEnterChoosesSelectedBeforeChanged) {
  SuggestionFixture f;
  EXPECT_FALSE(f.listOpen());  // focused and empty: nothing
  f.type(QStringLiteral("a"));
  ASSERT_TRUE(f.listOpen());
  EXPECT_EQ(f.field->suggestionList()->entries(), (QStringList{QStringLiteral("AOK Nordost"), QStringLiteral("aok Bayern")}));
  EXPECT_EQ(f.field->suggestionList()->parentWidget(), &f.window);  // a child of the window, no popup
  // QRect::bottom() is the last row inside the rectangle, so + 1 gives the first row below the
  // field, and 8 is the same gap as in the geometry tests.
  EXPECT_EQ(f.field->suggestionList()->geometry().top(), f.field->geometry().bottom() + 1 + 8);
  // Typing "a" has already recorded a "changed:a", which would spoil the exact comparison below.
  f.events.clear();
  f.key(Qt::Key_Up);  // wraps to the last
  f.key(Qt::Key_Enter, Qt::KeypadModifier);
  // Enter on an open list chooses and does nothing more: there is no "submitted" entry. A handler
  // for the selection runs before the one for the changed text, so it can't count on onChanged
  // having run.
  EXPECT_EQ(f.events, (QStringList{QStringLiteral("selected:aok Bayern"), QStringLiteral("changed:aok Bayern")}));
  EXPECT_EQ(f.controller.text(), QStringLiteral("aok Bayern"));
  EXPECT_EQ(f.field->lineEdit()->text(), QStringLiteral("aok Bayern"));
  EXPECT_FALSE(f.listOpen());
  EXPECT_FALSE(f.field->input()->hasFocus());  // given up in the queued call
}

TEST(FormTextFieldSuggestionsTest, AFieldTakenOutOfTheWindowHidesItsListInsteadOfFollowingIt) {
  // As when the page of an open list leaves the window with its route.
  SuggestionFixture f;
  f.type(QStringLiteral("a"));
  ASSERT_TRUE(f.listOpen());
  // Fetched before the move, because the check is about the list that was open in the first
  // window.
  SuggestionList* list = f.field->suggestionList();
  QWidget elsewhere;
  // `elsewhere` now owns the field. It is declared after the fixture and so destroyed before it,
  // which deletes the field while its controller still exists.
  f.field->setParent(&elsewhere);
  // New entries make the list place itself by its field again. The field no longer stands in the
  // list's window, so there is no position to follow and the list has to hide.
  list->setEntries({QStringLiteral("AOK Nordost")}, 0);
  EXPECT_FALSE(list->isVisible());
}

TEST(FormTextFieldSuggestionsTest, EscapeClosesOtherKeysReachTheInputAndSubmitWithoutListSubmits) {
  SuggestionFixture f;
  f.type(QStringLiteral("b"));
  ASSERT_TRUE(f.listOpen());
  f.key(Qt::Key_Escape);
  EXPECT_FALSE(f.listOpen());
  // Escape gives up the list but not the focus, so typing simply goes on.
  EXPECT_TRUE(f.field->input()->hasFocus());
  f.type(QStringLiteral("x"));  // "bx": no match
  EXPECT_EQ(f.controller.text(), QStringLiteral("bx"));
  EXPECT_FALSE(f.listOpen());
  f.events.clear();
  f.key(Qt::Key_Return);
  // Return depends on the list: with an open one it chooses the highlighted entry, without one it
  // submits the text as typed.
  EXPECT_EQ(f.events, QStringList{QStringLiteral("submitted:bx")});
}

TEST(FormTextFieldSuggestionsTest, ClickingARowChoosesIt) {
  SuggestionFixture f;
  f.type(QStringLiteral("ba"));
  ASSERT_TRUE(f.listOpen());
  SuggestionList* list = f.field->suggestionList();
  // rowRect is in the list's own coordinates, which fits sending the events straight to the list.
  // The global position is passed along with them, as a real mouse event would have it.
  const QPoint row = list->rowRect(0).center();
  QMouseEvent press(QEvent::MouseButtonPress, row, list->mapToGlobal(row), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, row, list->mapToGlobal(row), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(list, &press);
  QApplication::sendEvent(list, &release);
  drainEvents();
  EXPECT_EQ(f.controller.text(), QStringLiteral("Barmer"));
  EXPECT_FALSE(f.listOpen());
}

// Stands for whatever lies under the field. It doesn't call the base class, whose handler would
// ignore the press and pass it on to the parent.
class PressCounter : public QWidget {
 public:
  int presses = 0;

 protected:
  void mousePressEvent(QMouseEvent*) override { ++presses; }
};

TEST(FormTextFieldSuggestionsTest, AnOutsidePressClosesTakesTheFocusAndStillArrives) {
  SuggestionFixture f;
  auto* below = new PressCounter();
  f.window.layout()->addWidget(below);
  // A bare QWidget has no size hint of its own, so the layout needs a minimum height to give it
  // room.
  below->setMinimumHeight(40);
  drainEvents();
  f.type(QStringLiteral("a"));
  ASSERT_TRUE(f.listOpen());
  const QPoint at(5, below->height() - 5);
  QMouseEvent press(QEvent::MouseButtonPress, at, below->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  // The press is sent to another widget, not to the field, so the field has to notice it in
  // passing and must not consume it. PressCounter doesn't take focus on a click, so the field also
  // has to give up its focus by itself.
  QApplication::sendEvent(below, &press);
  drainEvents();
  EXPECT_FALSE(f.listOpen());
  EXPECT_FALSE(f.field->input()->hasFocus());
  EXPECT_EQ(below->presses, 1);  // the press reached what lies below
}

TEST(FormTextFieldSuggestionsTest, FocusLossClosesOnlyAfterTheDelay) {
  SuggestionFixture f;
  f.type(QStringLiteral("a"));
  ASSERT_TRUE(f.listOpen());
  f.other->setFocus(Qt::OtherFocusReason);
  drainEvents();
  EXPECT_TRUE(f.listOpen());  // a click on a row may still arrive
  // Called directly in place of the timer, which spares the test the real delay.
  f.field->focusLossDelayElapsed();
  EXPECT_FALSE(f.listOpen());
}

TEST(FormTextFieldLineBreaksTest, TypedAndPastedBreaksAreRemoved) {
  // Without suggestions no list can open and take a key for itself.
  SuggestionFixture f(QStringList{});
  f.type(QStringLiteral("Anna"));
  // Key code 0 with "\n" as its text is a typed character, not the Return key, so it tests the
  // filtering of input instead of the submit path.
  QKeyEvent enterChar(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("\n"));
  QApplication::sendEvent(f.field->lineEdit(), &enterChar);
  // Pasted after "Anna", this has a break at its start and one in the middle. Input by the user
  // loses breaks without a space in their place, so "AnnaBergOst" is expected.
  QApplication::clipboard()->setText(QStringLiteral("\r\nBerg\nOst"));
  f.field->lineEdit()->paste();
  drainEvents();
  EXPECT_EQ(f.field->lineEdit()->text(), QStringLiteral("AnnaBergOst"));
  EXPECT_EQ(f.controller.text(), QStringLiteral("AnnaBergOst"));
}

TEST(FormTextFieldLineBreaksTest, TextSetByCodeHasEachRunTurnedIntoOneSpaceAfterTheFrame) {
  SuggestionFixture f(QStringList{});
  // Text set by code is cleaned up in a queued call, so the controller may still be given a
  // selection and a composing range for the long text first. After the cleanup the selection {2,
  // 12} is clamped to {2, 9}, and the composing range is dropped.
  f.controller.setText(QStringLiteral("Anna\r\n\r\nBerg"));
  f.controller.setSelection({2, 12});
  f.controller.setComposing({0, 4});
  drainEvents();
  EXPECT_EQ(f.controller.text(), QStringLiteral("Anna Berg"));
  EXPECT_EQ(f.controller.selection(), (TextRange{2, 9}));
  EXPECT_EQ(f.controller.composing(), TextRange{});
  EXPECT_EQ(f.field->lineEdit()->text(), QStringLiteral("Anna Berg"));
}

TEST(FormTextFieldTest, MarkEmptyLiveAndFormValidation) {
  QWidget form;
  auto* col = new QVBoxLayout(&form);
  TextController name(QStringLiteral("Anna"));
  FormTextFieldParams np;
  np.label = QStringLiteral("Vorname");
  np.controller = &name;
  np.required = true;
  np.markEmptyLive = true;
  auto* nameField = new FormTextField(np);
  col->addWidget(nameField);
  FormTextFieldParams ep;
  ep.label = QStringLiteral("E-Mail");
  // No controller is passed here, so the text starts from initialText and is later changed through
  // the field's own controller().
  ep.initialText = QStringLiteral("anna@");
  ep.contactKind = ContactKind::email;
  auto* mailField = new FormTextField(ep);
  col->addWidget(mailField);
  ASSERT_NE(nameField->label()->star(), nullptr);
  EXPECT_EQ(mailField->label()->star(), nullptr);
  EXPECT_FALSE(nameField->markedEmpty());
  // Blanks only: with markEmptyLive the label turns to the error colour and the underline grows to
  // 2 px without any call to validate.
  name.setText(QStringLiteral("  "));
  EXPECT_TRUE(nameField->markedEmpty());  // at once, not after the frame
  EXPECT_EQ(nameField->labelColor(), errorColor(nameField));
  EXPECT_EQ(nameField->currentUnderline().width, 2);

  // The form finds the fields below the given widget by itself, so they have to be in the widget
  // tree before it is asked to validate.
  FieldForm f(&form);
  EXPECT_EQ(f.fields().size(), 2);
  EXPECT_FALSE(f.validate());
  EXPECT_EQ(nameField->message(), kRequired);
  EXPECT_EQ(mailField->message(), kBadEmail);  // every field, not just the first
  // isHidden is used because this form is never shown: isVisible would be false for the label
  // whether it has a message or not.
  EXPECT_FALSE(mailField->messageLabel()->isHidden());
  EXPECT_EQ(mailField->messageLabel()->text(), kBadEmail);
  name.setText(QStringLiteral("Anna"));
  mailField->controller()->setText(QStringLiteral("anna@praxis.de"));
  // A second run that succeeds has to clear the messages of the first, so the label is hidden
  // again.
  EXPECT_TRUE(f.validate());
  EXPECT_TRUE(mailField->messageLabel()->isHidden());
}

// "Pflichtfeld" reads on the field's surface: the error's red on a white
// card, a lighter red on the dark teal, where the red stood at 1.4 : 1.
// A page filled with the surface colour, its fields in a column.
struct SurfacePage {
  // Declared before `column`, whose initialiser takes the address of the page and installs the
  // layout on it. The page owns that layout.
  QWidget page;
  QVBoxLayout* column;
  explicit SurfacePage(const QColor& surface) : column(new QVBoxLayout(&page)) {
    // Without this a child page wouldn't paint its palette's Window colour, and the pixel checks
    // compare against exactly that colour.
    page.setAutoFillBackground(true);
    QPalette palette = page.palette();
    palette.setColor(QPalette::Window, surface);
    page.setPalette(palette);
  }
};

// The two surfaces fields stand on: a white card with the kit's ink, and
// the teal page with white text.
struct FieldSurface {
  const char* name;
  // Without a value the field keeps its default text colour. The teal surface passes white, which
  // also has to steer the colours of label, message and underline.
  std::optional<QColor> textColor;
  QColor surface;
};
QList<FieldSurface> fieldSurfaces() {
  return {{"on a white card", std::nullopt, QColor(Qt::white)}, {"on the teal page", QColor(Qt::white), primaryColor(nullptr)}};
}

TEST(FormTextFieldTest, TheRequiredMessageReadsOnTheFieldsSurface) {
  for (const FieldSurface& c : fieldSurfaces()) {
    SCOPED_TRACE(c.name);
    SurfacePage surface(c.surface);
    QWidget& page = surface.page;
    QVBoxLayout* col = surface.column;
    FormTextFieldParams p;
    p.label = QStringLiteral("Vorname");
    p.required = true;
    p.textColor = c.textColor;
    auto* field = new FormTextField(p);
    col->addWidget(field);
    page.resize(400, 140);
    page.show();
    FieldForm form(&page);
    EXPECT_FALSE(form.validate());
    ASSERT_EQ(field->message(), kRequired);
    // The message label has only just appeared, so the layout has to settle before the page is
    // grabbed and the label's place is read.
    drainEvents();
    const QImage image = page.grab().toImage();
    // The label's rectangle in page coordinates, so that it can serve as pixel positions in the
    // grabbed image. This holds at a scale factor of 1.
    const QRect box(field->messageLabel()->mapTo(&page, QPoint(0, 0)), field->messageLabel()->size());
    // The edges of the letters are blended with the surface, so most pixels say little about the
    // text colour. The highest contrast in the box comes from the full strokes.
    double best = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
      for (int x = box.left(); x <= box.right(); ++x)
        best = std::max(best, contrastRatio(image.pixelColor(x, y), c.surface));
    EXPECT_GE(best, 4.5);
    EXPECT_GE(contrastRatio(field->labelColor(), c.surface), 4.5);
  }
}

// The field's frame is drawn at rest too, not only with the focus: the
// painted field shows its 1 px line under the input, and 2 px once focused,
// on a white card and on a teal surface (light text) alike, where it stands
// out from it.
TEST(FormTextFieldTest, TheUnderlineIsPaintedAtRestAndFocused) {
  for (const FieldSurface& c : fieldSurfaces()) {
    SCOPED_TRACE(c.name);
    SurfacePage surface(c.surface);
    QWidget& page = surface.page;
    QVBoxLayout* col = surface.column;
    // This first field is only there to take the focus, so that the second one can be painted at
    // rest.
    FormTextFieldParams other;
    other.label = QStringLiteral("Vorname");
    other.textColor = c.textColor;
    auto* first = new FormTextField(other);
    col->addWidget(first);
    FormTextFieldParams p;
    p.label = QStringLiteral("Nachname");
    p.textColor = c.textColor;
    auto* field = new FormTextField(p);
    col->addWidget(field);
    page.resize(400, 200);
    page.show();
    QApplication::setActiveWindow(&page);
    first->lineEdit()->setFocus(Qt::OtherFocusReason);
    drainEvents();
    // The rows of the field that are a line across the middle of its width
    // (the label stands at the left), and the line's colour.
    QColor drawn;
    // Grabs the page afresh on each call, counts the line rows and leaves the colour of the last
    // one in `drawn`. `drawn` is therefore valid only after a call that found a row.
    const auto lineRows = [&] {
      const QImage image = page.grab().toImage();
      const QRect box = field->geometry();
      int rows = 0;
      for (int y = box.top(); y <= box.bottom(); ++y) {
        int hits = 0;
        // Looks at the middle half of the width only. In a field 300 wide that is 75 up to 224,
        // 150 columns, of which 300 / 2 - 2 = 148 must differ from the surface. Text or a cursor
        // won't fill a row like that.
        for (int x = box.left() + box.width() / 4; x < box.left() + 3 * box.width() / 4; ++x)
          if (image.pixelColor(x, y).rgb() != c.surface.rgb()) ++hits;
        if (hits >= box.width() / 2 - 2) {
          ++rows;
          drawn = image.pixelColor(box.center().x(), y);
        }
      }
      return rows;
    };
    // If focus had reached this field already, the checks for the resting line would measure the
    // focused one.
    ASSERT_FALSE(field->lineEdit()->hasFocus());
    EXPECT_EQ(field->currentUnderline().width, 1);
    EXPECT_EQ(lineRows(), 1) << "no frame at rest";
    EXPECT_GE(contrastRatio(drawn, c.surface), 2.0) << drawn.name().toStdString();
    field->lineEdit()->setFocus(Qt::MouseFocusReason);
    drainEvents();
    ASSERT_TRUE(field->lineEdit()->hasFocus());
    EXPECT_EQ(field->currentUnderline().width, 2);
    EXPECT_EQ(lineRows(), 2);
  }
}

struct DisplayFixture {
  QWidget window;
  FormTextField* field = nullptr;
  // Links the field wants to open end up here, so no test starts a phone, mail or map program.
  QList<QUrl> opened;
  int taps = 0;
  DisplayFixture(FormTextFieldParams p) {
    // The opener is set for the whole process and captures this fixture, so the destructor has to
    // replace it before the fixture is gone.
    setUrlOpener([this](const QUrl& u) { opened << u; });
    p.displayMode = true;
    auto* col = new QVBoxLayout(&window);
    field = new FormTextField(p);
    col->addWidget(field);
    window.resize(400, 200);
    window.show();
    drainEvents();
  }
  ~DisplayFixture() {
    // A menu that stayed open would carry over into the next test. The events are drained after
    // closing it, while the window still exists.
    if (field->lastMenu()) field->lastMenu()->close();
    drainEvents();
    setUrlOpener({});
  }
};

TEST(FormTextFieldDisplayTest, EmptyWithoutOnTapShowsADashAndReactsToNothing) {
  FormTextFieldParams p;
  p.label = QStringLiteral("Telefon");
  p.contactKind = ContactKind::phone;
  DisplayFixture f(p);
  ASSERT_NE(f.field->valueLabel(), nullptr);
  EXPECT_EQ(f.field->valueLabel()->text(), QStringLiteral("-"));
  EXPECT_EQ(f.field->gestures(), DisplayGestures{});
  // Times are passed in by hand, and the interval is reported long after the tap, so a tap that
  // was merely waiting would show itself here.
  f.field->displayTapped(0);
  f.field->displayIntervalElapsed(1000);
  EXPECT_EQ(f.field->lastMenu(), nullptr);
  EXPECT_TRUE(f.opened.isEmpty());
  EXPECT_EQ(f.field->cursor().shape(), Qt::ArrowCursor);
}

TEST(FormTextFieldDisplayTest, EmptyWithOnTapOffersHinzufuegenAndStartsEditing) {
  int taps = 0;
  // The callback needs the field, but the field is only built from the parameters that hold the
  // callback. The pointer is filled in after the fixture exists and before the first tap.
  FormTextField* fieldPtr = nullptr;
  FormTextFieldParams p;
  p.label = QStringLiteral("Notiz");
  p.onTap = [&] {
    ++taps;
    // Leaving display mode from within the tap replaces the add row with the real input, which is
    // then expected to have the focus.
    fieldPtr->setDisplayMode(false);
  };
  DisplayFixture f(p);
  fieldPtr = f.field;
  ASSERT_NE(f.field->addRow(), nullptr);
  EXPECT_EQ(f.field->valueLabel(), nullptr);
  QApplication::setActiveWindow(&f.window);
  f.field->displayTapped(0);  // nothing to tell apart: at once
  drainEvents();
  EXPECT_EQ(taps, 1);
  ASSERT_NE(f.field->input(), nullptr);
  EXPECT_TRUE(f.field->input()->hasFocus());
}

TEST(FormTextFieldDisplayTest, PhoneTapWaitsAndADoubleTapOnlyEdits) {
  int taps = 0;
  FormTextFieldParams p;
  p.label = QStringLiteral("Telefon");
  p.initialText = QStringLiteral("+49 30 1234567");
  p.contactKind = ContactKind::phone;
  p.onTap = [&] { ++taps; };
  DisplayFixture f(p);
  EXPECT_EQ(f.field->valueLabel()->textInteractionFlags(), Qt::NoTextInteraction);  // plain text
  // Two taps 200 ms apart make one double tap: onTap runs once and the menu of the first tap must
  // not appear.
  f.field->displayTapped(1000);
  f.field->displayTapped(1200);
  EXPECT_EQ(taps, 1);
  EXPECT_EQ(f.field->lastMenu(), nullptr);
  // The menu opens where the last press was. The point is in window coordinates, as the comparison
  // with the menu's position below shows.
  f.field->setLastPress(QPoint(30, 40));
  f.field->displayTapped(5000);
  EXPECT_EQ(f.field->lastMenu(), nullptr);
  // Uses the same system interval as the field and lands exactly on its end, which is already
  // enough to deliver the tap.
  f.field->displayIntervalElapsed(5000 + QApplication::doubleClickInterval());
  QMenu* menu = f.field->lastMenu();
  ASSERT_NE(menu, nullptr);
  QStringList labels;
  for (QAction* a : menu->actions()) labels << a->text();
  // The order matters beyond the look, because the actions are triggered by index right after
  // this.
  EXPECT_EQ(labels, (QStringList{QStringLiteral("Kopieren"), QStringLiteral("Anrufen"), QStringLiteral("Whatsapp")}));
  EXPECT_EQ(menu->pos(), f.window.mapToGlobal(QPoint(30, 40)));
  menu->actions()[1]->trigger();
  menu->actions()[2]->trigger();
  ASSERT_EQ(f.opened.size(), 2);
  // The call link keeps the blanks of the number, while the chat link is built without them: "+49
  // 30 1234567" ends up as "+49301234567".
  EXPECT_EQ(f.opened[0], phoneCallUrl(QStringLiteral("+49 30 1234567")));
  EXPECT_EQ(f.opened[0].toString(), QStringLiteral("tel:+49 30 1234567"));
  EXPECT_TRUE(f.opened[1].toString().endsWith(QStringLiteral("/+49301234567")));
  EXPECT_EQ(taps, 1);
}

TEST(FormTextFieldDisplayTest, EmailMenuWithAndWithoutWriting) {
  FormTextFieldParams p;
  p.label = QStringLiteral("E-Mail");
  p.initialText = QStringLiteral("anna@praxis.de");
  p.contactKind = ContactKind::email;
  int written = 0;
  p.onWriteEmail = [&] { ++written; };
  DisplayFixture f(p);
  f.field->displayTapped(0);  // no onTap: nothing to wait for
  QMenu* menu = f.field->lastMenu();
  ASSERT_NE(menu, nullptr);
  QStringList labels;
  for (QAction* a : menu->actions()) labels << a->text();
  EXPECT_EQ(labels, (QStringList{QStringLiteral("Kopieren"), QStringLiteral("E-Mail schreiben"),
                                 QStringLiteral("Externes E-Mail-Programm")}));
  menu->actions()[1]->trigger();
  menu->actions()[2]->trigger();
  // Writing goes to the callback and opens no link, so the mailto address of the external program
  // is the only URL recorded.
  EXPECT_EQ(written, 1);
  ASSERT_EQ(f.opened.size(), 1);
  EXPECT_EQ(f.opened[0].toString(), QStringLiteral("mailto:anna@praxis.de"));
}

TEST(FormTextFieldDisplayTest, AddressOpensTheMapSearchWithTheValueAsQuery) {
  FormTextFieldParams p;
  p.label = QStringLiteral("Adresse");
  // The "&" is the point of this value: left unencoded it would end the query parameter after
  // "Hauptstraße 5 ", and the comparison below would fail.
  p.initialText = QStringLiteral("Hauptstraße 5 & 7, 10115 Berlin");
  p.contactKind = ContactKind::address;
  DisplayFixture f(p);
  f.field->displayTapped(0);
  ASSERT_EQ(f.opened.size(), 1);
  const QUrl url = f.opened[0];
  EXPECT_TRUE(url.path().endsWith(QStringLiteral("/maps/search/")));
  const QUrlQuery q(url);
  EXPECT_EQ(q.queryItemValue(QStringLiteral("api")), QStringLiteral("1"));
  EXPECT_EQ(q.queryItemValue(QStringLiteral("query"), QUrl::FullyDecoded), p.initialText);
}

TEST(FormTextFieldDisplayTest, OtherValuesAreSelectableAndEditOnDoubleTap) {
  int taps = 0;
  FormTextFieldParams p;
  p.label = QStringLiteral("Nachname");
  p.initialText = QStringLiteral("Berg\nOst");
  p.onTap = [&] { ++taps; };
  DisplayFixture f(p);
  EXPECT_EQ(f.field->valueLabel()->text(), QStringLiteral("Berg Ost"));
  EXPECT_TRUE(f.field->valueLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
  f.field->displayTapped(0);
  // Long after the interval the single tap still does nothing, because a plain value leaves it to
  // text selection.
  f.field->displayIntervalElapsed(10000);
  EXPECT_EQ(taps, 0);  // a single tap only selects
  // Far enough from the tap at 0 to count as a new first tap. The next one follows 100 ms later
  // and completes the double tap.
  f.field->displayTapped(20000);
  f.field->displayTapped(20100);
  EXPECT_EQ(taps, 1);
}

TEST(LabeledTextFieldTest, TrailingElementTable) {
  using L = LabeledTrailing;
  // The arguments are password field, text hidden, clear button wanted, empty-state mode and text
  // empty. The password toggle comes first and wins over all the rest.
  EXPECT_EQ(labeledTrailing(true, true, true, true, true), L::showPassword);
  EXPECT_EQ(labeledTrailing(true, false, false, false, false), L::hidePassword);
  EXPECT_EQ(labeledTrailing(false, true, false, true, true), L::none);
  // In empty-state mode an empty field offers the action and a filled one the clear button.
  // Outside that mode an empty field has no button, as there is nothing to clear.
  EXPECT_EQ(labeledTrailing(false, true, true, true, true), L::emptyStateAction);
  EXPECT_EQ(labeledTrailing(false, true, true, true, false), L::clear);
  EXPECT_EQ(labeledTrailing(false, true, true, false, true), L::none);
  EXPECT_EQ(labeledTrailing(false, true, true, false, false), L::clear);
}

TEST(LabeledTextFieldTest, TheTrailingButtonFollowsTheControllerAndActs) {
  TextController c;
  int filterTaps = 0;
  QStringList changed;
  LabeledTextFieldParams p;
  p.hint = QStringLiteral("Suchen");
  p.controller = &c;
  p.clearButton = true;
  p.emptyStateActionMode = true;
  p.emptyStateAction = [&] { ++filterTaps; };
  p.onChanged = [&](const QString& t) { changed << t; };
  // The field is built on the stack after the controller it uses, so it is destroyed first.
  LabeledTextField field(p);
  EXPECT_EQ(field.trailing(), LabeledTrailing::emptyStateAction);
  // What the button does follows from the current state: here it runs the empty-state action,
  // after one typed letter the same call clears the text.
  field.pressTrailing();
  EXPECT_EQ(filterTaps, 1);
  QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("B"));
  QApplication::sendEvent(field.lineEdit(), &key);
  EXPECT_EQ(c.text(), QStringLiteral("B"));
  EXPECT_EQ(changed, QStringList{QStringLiteral("B")});
  EXPECT_EQ(field.trailing(), LabeledTrailing::clear);
  field.pressTrailing();
  EXPECT_TRUE(c.text().isEmpty());
  EXPECT_TRUE(field.lineEdit()->text().isEmpty());
  EXPECT_EQ(field.trailing(), LabeledTrailing::emptyStateAction);
  // Text set from outside reaches the line edit at once, without draining events first.
  c.setText(QStringLiteral("von außen"));
  EXPECT_EQ(field.lineEdit()->text(), QStringLiteral("von außen"));
}

TEST(LabeledTextFieldTest, ThePasswordToggleShowsAndHides) {
  TextController c(QStringLiteral("geheim"));
  LabeledTextFieldParams p;
  p.controller = &c;
  p.password = true;
  LabeledTextField field(p);
  EXPECT_EQ(field.lineEdit()->echoMode(), QLineEdit::Password);
  // The button names what a press will do, not the present state: hidden text offers to show it,
  // visible text offers to hide it.
  EXPECT_EQ(field.trailing(), LabeledTrailing::showPassword);
  field.pressTrailing();
  drainEvents();
  EXPECT_EQ(field.lineEdit()->echoMode(), QLineEdit::Normal);
  EXPECT_EQ(field.trailing(), LabeledTrailing::hidePassword);
}

}  // namespace
