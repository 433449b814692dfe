// Date, choice-menu and therapist fields: the date rules headless, and the
// fields' picker, focus and reopen wiring.
#include "UiInput.h"
#include "UiTestSupport.h"
#include "ui/feedback/Dialog.h"
#include "ui/fields/FieldDecor.h"
#include "ui/fields/PickFields.h"
#include "ui/fields/TherapistChip.h"
#include "ui/theme/Motion.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QKeyEvent>
#include <QSpinBox>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace tolvane;
using namespace tolvane::ui;
using namespace tolvane::ui::testing;

namespace {

// Tests the date rules as plain functions that are handed their day, then drives the date and
// therapist fields in real windows. DateFixture pins today, records the dates a field reports and
// finds the body of the open picker. The field tests open a picker or list, act on its entry,
// calendar or rows, and drain the event loop before they look, because focus changes and closing
// may settle only there. What they compare is the text shown, the value held and the calls the
// caller received.
QDate pickDay(int y, int m, int day) { return QDate(y, m, day); }

// Types the text into the focused entry key by key, as the keyboard does.
void typeDateText(QWidget* entry, const QString& text) {
  for (const QChar c : text) {
    // Sending key events makes the line edit treat the text as user input, so it replaces a
    // selection and emits textEdited, which setText does not. The event goes straight to the given
    // widget, whether or not it has the focus.
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(entry, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(entry, &release);
  }
}

TEST(DateRulesTest, AgeAcrossALeapDay) {
  // 2024 minus 2000 is 24, less one because 28 February comes before the birthday. On the 29th
  // itself and on 1 March the full 24 count.
  EXPECT_EQ(ageInYears(pickDay(2000, 2, 29), pickDay(2024, 2, 28)), 23);
  EXPECT_EQ(ageInYears(pickDay(2000, 2, 29), pickDay(2024, 3, 1)), 24);
  EXPECT_EQ(ageInYears(pickDay(2000, 2, 29), pickDay(2024, 2, 29)), 24);
  EXPECT_EQ(ageLabel(pickDay(2000, 2, 29), pickDay(2024, 3, 1)), QStringLiteral(" (24 Jahre)"));
  // The singular is for exactly one year; zero takes the plural again.
  EXPECT_EQ(ageLabel(pickDay(2023, 3, 1), pickDay(2024, 3, 1)), QStringLiteral(" (1 Jahr)"));
  EXPECT_EQ(ageLabel(pickDay(2024, 3, 1), pickDay(2024, 3, 1)), QStringLiteral(" (0 Jahre)"));
  EXPECT_EQ(ageLabel(pickDay(2024, 3, 2), pickDay(2024, 3, 1)), QString());  // in the future: no suffix
}

TEST(DateRulesTest, ShownTextAndParsing) {
  const QDate today = pickDay(2024, 3, 1);
  EXPECT_EQ(dateFieldText(std::nullopt, true, true, today), QStringLiteral("-"));
  EXPECT_EQ(dateFieldText(pickDay(2000, 2, 29), true, true, today), QStringLiteral("29.02.2000 (24 Jahre)"));
  // Only the second argument differs from the line above, and with false the age is left out.
  EXPECT_EQ(dateFieldText(pickDay(2000, 2, 29), false, true, today), QStringLiteral("29.02.2000"));
  // A date after today gets no age, even with both flags set.
  EXPECT_EQ(dateFieldText(pickDay(2025, 1, 5), true, true, today), QStringLiteral("05.01.2025"));
  EXPECT_EQ(parseGermanDate(QStringLiteral("05.01.2025")), pickDay(2025, 1, 5));
  EXPECT_EQ(parseGermanDate(QStringLiteral("5.1.2025")), pickDay(2025, 1, 5));
  // The shape is right but February has no 31st, so the result is empty and does not roll over
  // into March.
  EXPECT_FALSE(parseGermanDate(QStringLiteral("31.02.2025")).has_value());
  EXPECT_FALSE(parseGermanDate(QStringLiteral("2025-01-05")).has_value());
  // Day and month decide and the year is ignored: 1990 matches a today in 2024.
  EXPECT_TRUE(isBirthdayToday(pickDay(1990, 3, 1), today));
  EXPECT_FALSE(isBirthdayToday(pickDay(1990, 3, 2), today));
}

TEST(DateRulesTest, WhyATypedDateIsRefused) {
  // Both limits belong to the range: the table accepts 01.01.1900 and 01.03.2024 and refuses the
  // day before the one and the day after the other.
  const QDate first = pickDay(1900, 1, 1), last = pickDay(2024, 3, 1);
  const struct {
    const char* text;
    // Empty means the text is accepted.
    std::optional<QString> error;
  } cases[] = {
      {"15.03.1980", std::nullopt},
      {" 5.3.1980 ", std::nullopt},
      {"01.03.2024", std::nullopt},  // the last day itself
      {"01.01.1900", std::nullopt},
      {"", QStringLiteral("Bitte ein Datum eingeben.")},
      {"31.02.2020", QStringLiteral("Diesen Tag gibt es nicht.")},
      {"29.02.2023", QStringLiteral("Diesen Tag gibt es nicht.")},
      {"00.01.2020", QStringLiteral("Diesen Tag gibt es nicht.")},
      {"15.03.80", QStringLiteral("Bitte das Datum als TT.MM.JJJJ eingeben.")},
      {"1980-03-15", QStringLiteral("Bitte das Datum als TT.MM.JJJJ eingeben.")},
      {"morgen", QStringLiteral("Bitte das Datum als TT.MM.JJJJ eingeben.")},
      {"02.03.2024", QStringLiteral("Das Datum darf nicht nach dem 01.03.2024 liegen.")},
      {"31.12.1899", QStringLiteral("Das Datum darf nicht vor dem 01.01.1900 liegen.")},
  };
  // The rows tell apart no text, a wrong shape, a day that does not exist and a day out of range.
  // "15.03.80" gets the format message for its two-digit year, while "29.02.2023" has the right
  // shape but falls in a year without a leap day. The row's text is printed on failure to show
  // which one broke.
  for (const auto& c : cases) EXPECT_EQ(dateEntryError(QString::fromUtf8(c.text), first, last), c.error) << c.text;
}

TEST(DateRulesTest, PickerInitialDate) {
  const QDate today = pickDay(2024, 3, 1);
  EXPECT_EQ(pickerInitialDate(std::nullopt, std::nullopt, false, today), today);
  // With no value, birth-date mode starts well in the past: 12775 days before 01.03.2024 is
  // 10.03.1989.
  EXPECT_EQ(pickerInitialDate(std::nullopt, std::nullopt, true, today), today.addDays(-12775));
  EXPECT_EQ(pickerInitialDate(pickDay(2030, 1, 1), std::nullopt, false, today), today);  // after the last date
  // A given last date replaces today as the upper limit, so 2030 is pulled back to the end of 2026
  // and not to today.
  EXPECT_EQ(pickerInitialDate(pickDay(2030, 1, 1), pickDay(2026, 12, 31), false, today), pickDay(2026, 12, 31));
  // The lower limit works the same way: 1850 is lifted to 01.01.1900, while 1950 in the next line
  // lies inside the range and stays.
  EXPECT_EQ(pickerInitialDate(pickDay(1850, 6, 1), std::nullopt, true, today), pickDay(1900, 1, 1));
  EXPECT_EQ(pickerInitialDate(pickDay(1950, 6, 1), std::nullopt, true, today), pickDay(1950, 6, 1));
}

TEST(DateRulesTest, WhichFocusOpensThePicker) {
  EXPECT_TRUE(focusOpensPicker(Qt::OtherFocusReason, true, false, false));
  EXPECT_TRUE(focusOpensPicker(Qt::MouseFocusReason, true, false, false));
  // Moving through the form with Tab or Backtab, or coming back to the window, must not throw a
  // dialog in the user's way; a click or focus set by code does open it.
  EXPECT_FALSE(focusOpensPicker(Qt::TabFocusReason, true, false, false));
  EXPECT_FALSE(focusOpensPicker(Qt::BacktabFocusReason, true, false, false));
  EXPECT_FALSE(focusOpensPicker(Qt::ActiveWindowFocusReason, true, false, false));
  // From here each line flips one of the three flags against the opening case, so each flag is
  // shown to block the picker by itself.
  EXPECT_FALSE(focusOpensPicker(Qt::OtherFocusReason, false, false, false));
  EXPECT_FALSE(focusOpensPicker(Qt::OtherFocusReason, true, true, false));
  EXPECT_FALSE(focusOpensPicker(Qt::OtherFocusReason, true, false, true));
}

struct DateFixture {
  QWidget window;
  DateField* field = nullptr;
  QLineEdit* before = nullptr;
  // Every date the field hands to its caller, in order. An empty list proves that nothing was
  // reported, a size of one that nothing was reported twice.
  QList<QDate> changes;
  explicit DateFixture(DateFieldParams p) {
    // Set before the field is built, so that its texts and limits are worked out from the pinned
    // day from the start.
    setTodayOverride(pickDay(2024, 3, 1));
    // Replaces any onChanged set by the test, in the fixture's own copy of the parameters. The
    // lambda holds this, so the fixture must stay where it was built.
    p.onChanged = [this](QDate v) { changes << v; };
    auto* col = new QVBoxLayout(&window);
    before = new QLineEdit();
    col->addWidget(before);
    field = new DateField(p);
    col->addWidget(field);
    window.resize(500, 600);
    window.show();
    QApplication::setActiveWindow(&window);
    drainEvents();
  }
  ~DateFixture() {
    // A test may end with the picker still open; it is closed without a date before the window
    // goes. The field is checked first because one test deletes it.
    if (field && field->openPicker()) field->openPicker()->closeWith(std::nullopt);
    drainEvents();
    setTodayOverride(std::nullopt);
  }
  DatePickerBody* body() const {
    // Looked up afresh on each call, and null while no picker is open.
    return field->openPicker() ? field->openPicker()->findChild<DatePickerBody*>() : nullptr;
  }
};

TEST(DateFieldTest, AFocusedFieldCanBeDeleted) {
  // A form rebuilt after a pick deletes the field while its box has the focus.
  DateFixture f(DateFieldParams{});
  // Tab focus leaves the picker shut, so the box holds the focus with no dialog in play.
  f.field->box()->setFocus(Qt::TabFocusReason);
  drainEvents();
  ASSERT_TRUE(f.field->box()->hasFocus());
  delete f.field;
  // The fixture's destructor reads this pointer and would otherwise reach into the deleted field.
  f.field = nullptr;
  drainEvents();
}

TEST(DateFieldTest, ThePickerOpensOnTheClampedDateAndTheSameDateAgainChangesNothing) {
  DateFieldParams p;
  p.label = QStringLiteral("Gültig bis");
  p.value = pickDay(2030, 5, 5);
  p.lastDate = pickDay(2026, 12, 31);
  DateFixture f(p);
  // The field shows the value it was given, beyond the last date. Only the picker's starting day
  // is clamped.
  EXPECT_EQ(f.field->box()->valueText(), QStringLiteral("05.05.2030"));
  AppDialog* picker = f.field->pickDate();
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(f.field->pickDate(), picker);  // no second picker
  ASSERT_NE(f.body(), nullptr);
  EXPECT_EQ(f.body()->selectedDate(), pickDay(2026, 12, 31));
  EXPECT_EQ(f.body()->calendar()->minimumDate(), pickDay(1900, 1, 1));
  EXPECT_EQ(f.body()->calendar()->maximumDate(), pickDay(2026, 12, 31));
  EXPECT_EQ(f.body()->calendar()->locale(), QLocale(QLocale::German, QLocale::Germany));
  EXPECT_EQ(f.body()->entry()->text(), QStringLiteral("31.12.2026"));
  picker->confirm();
  drainEvents();
  // Confirming without touching anything still reports a date, because the clamped 31.12.2026
  // differs from the 05.05.2030 held so far.
  EXPECT_EQ(f.changes, QList<QDate>{pickDay(2026, 12, 31)});
  EXPECT_FALSE(f.field->picking());
  EXPECT_TRUE(f.field->box()->hasFocus());  // back in the form
  EXPECT_EQ(f.field->openPicker(), nullptr);  // no reopening on the returned focus

  f.field->setValue(pickDay(2026, 12, 31));  // the caller takes it
  picker = f.field->pickDate();
  ASSERT_NE(picker, nullptr);
  picker->confirm();
  drainEvents();
  EXPECT_EQ(f.changes.size(), 1);  // the same date again: no call
}

TEST(DateFieldTest, BeforeNineteenHundredOpensOnTheFirstDateAndTheTextEntryDrivesTheCalendar) {
  DateFieldParams p;
  p.label = QStringLiteral("Geburtsdatum");
  // Lies before the first date the picker allows, 01.01.1900.
  p.value = pickDay(1850, 1, 1);
  p.birthDateMode = true;
  DateFixture f(p);
  ASSERT_NE(f.field->pickDate(), nullptr);
  DatePickerBody* body = f.body();
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->selectedDate(), pickDay(1900, 1, 1));
  drainEvents();
  // Birth dates too open for typing: the entry has the keyboard, its date
  // selected, and no year box of the grid takes what is typed.
  EXPECT_EQ(QApplication::focusWidget(), body->entry());
  EXPECT_EQ(body->entry()->selectedText(), QStringLiteral("01.01.1900"));
  // The object name is the one Qt gives the year box inside QCalendarWidget. If it is not found
  // the check passes, since then there is nothing to take the keys.
  auto* year = body->calendar()->findChild<QSpinBox*>(QStringLiteral("qt_calendar_yearedit"));
  EXPECT_TRUE(!year || !year->isVisible());
  body->entry()->setText(QStringLiteral("29.02.2000"));
  // setText does not emit textEdited, so the signal is sent by hand to stand for typing. Without
  // it the calendar would not hear of the new text.
  Q_EMIT body->entry()->textEdited(body->entry()->text());
  EXPECT_TRUE(body->entryValid());
  EXPECT_EQ(body->calendar()->selectedDate(), pickDay(2000, 2, 29));
  body->entry()->setText(QStringLiteral("01.01.2030"));  // after today
  Q_EMIT body->entry()->textEdited(body->entry()->text());
  EXPECT_FALSE(body->entryValid());
  // The calendar had already followed the typed 29.02.2000, yet cancelling must report none of it.
  f.field->openPicker()->cancel();
  drainEvents();
  EXPECT_TRUE(f.changes.isEmpty());
  EXPECT_FALSE(f.field->picking());
}

// What the field shows after "OK" is what it holds and what its caller got:
// a date typed (taken with the button or with Enter) and a day clicked in
// the grid alike.
TEST(DateFieldTest, TheTakenDateIsShownHeldAndHandedOn) {
  enum class Take { okButton, enterInEntry, gridClick };
  for (const Take take : {Take::okButton, Take::enterInEntry, Take::gridClick}) {
    DateFieldParams p;
    p.label = QStringLiteral("Geburtsdatum");
    p.birthDateMode = true;
    // A new fixture for each way of taking the date, so every round starts with an empty field and
    // an empty list of changes.
    DateFixture f(p);
    EXPECT_EQ(f.field->box()->valueText(), QString());
    ASSERT_NE(f.field->pickDate(), nullptr);
    drainEvents();
    DatePickerBody* body = f.body();
    ASSERT_NE(body, nullptr);
    if (take == Take::gridClick) {
      // A day chosen in the grid after the entry was typed in: the entry
      // follows the grid, and the grid's day is taken.
      body->entry()->setText(QStringLiteral("15.03.1980"));
      Q_EMIT body->entry()->textEdited(body->entry()->text());
      // Stands for the click: changing the selection makes the calendar emit its signal, and the
      // entry must drop the typed 15.03.1980 for the new day.
      body->calendar()->setSelectedDate(pickDay(1981, 4, 2));
      EXPECT_EQ(body->entry()->text(), QStringLiteral("02.04.1981"));
      f.field->openPicker()->confirm();
    } else {
      // Typed at once after the picker opened: the keys go where the
      // keyboard is, which is the entry.
      ASSERT_NE(QApplication::focusWidget(), nullptr);
      // The keys go to whatever has the focus, not to the entry by name, so the text check below
      // also proves where the keyboard was. An exact match means that typing replaced the date
      // already in the entry.
      typeDateText(QApplication::focusWidget(), QStringLiteral("15.03.1980"));
      EXPECT_EQ(body->entry()->text(), QStringLiteral("15.03.1980")) << int(take);
      if (take == Take::enterInEntry) pressKey(QApplication::focusWidget(), Qt::Key_Return);
      else f.field->openPicker()->confirm();
    }
    drainEvents();
    const QDate expected = take == Take::gridClick ? pickDay(1981, 4, 2) : pickDay(1980, 3, 15);
    EXPECT_EQ(f.field->openPicker(), nullptr) << int(take);
    EXPECT_EQ(f.changes, QList<QDate>{expected}) << int(take);
    // The field has taken the date itself; the test never calls setValue.
    EXPECT_EQ(f.field->params().value, expected) << int(take);
    EXPECT_EQ(f.field->box()->valueText(), expected.toString(QStringLiteral("dd.MM.yyyy"))) << int(take);
  }
}

TEST(DateFieldTest, AnImpossibleDateIsRefusedWithAMessageAndNothingIsStored) {
  DateFieldParams p;
  p.label = QStringLiteral("Geburtsdatum");
  p.birthDateMode = true;
  p.value = pickDay(1970, 1, 1);
  DateFixture f(p);
  ASSERT_NE(f.field->pickDate(), nullptr);
  drainEvents();
  DatePickerBody* body = f.body();
  ASSERT_NE(body, nullptr);
  body->entry()->setFocus(Qt::OtherFocusReason);
  // Selected so that typing replaces the 01.01.1970 already there and is not added to it.
  body->entry()->selectAll();
  typeDateText(body->entry(), QStringLiteral("31.02.2020"));
  EXPECT_FALSE(body->entryValid());
  // isHidden asks for the label's own state, whatever its parents do, so it still tells the two
  // cases apart if the dialog is not on screen.
  EXPECT_TRUE(body->messageLabel()->isHidden());  // no message while typing
  // Trying to take the date is what brings up the message; the picker stays open and the field
  // keeps its old value.
  pressKey(body->entry(), Qt::Key_Return);
  drainEvents();
  ASSERT_NE(f.field->openPicker(), nullptr);  // still open
  EXPECT_FALSE(body->messageLabel()->isHidden());
  EXPECT_EQ(body->messageLabel()->text(), QStringLiteral("Diesen Tag gibt es nicht."));
  f.field->openPicker()->confirm();  // the button alike
  drainEvents();
  ASSERT_NE(f.field->openPicker(), nullptr);
  EXPECT_TRUE(f.changes.isEmpty());
  EXPECT_EQ(f.field->box()->valueText(), QStringLiteral("01.01.1970"));
  // Mended, the message goes as the date becomes one, and OK takes it.
  body->entry()->selectAll();
  typeDateText(body->entry(), QStringLiteral("28.02.2020"));
  EXPECT_TRUE(body->messageLabel()->isHidden());
  f.field->openPicker()->confirm();
  drainEvents();
  EXPECT_EQ(f.field->openPicker(), nullptr);
  EXPECT_EQ(f.changes, QList<QDate>{pickDay(2020, 2, 28)});
  EXPECT_EQ(f.field->box()->valueText(), QStringLiteral("28.02.2020"));
}

TEST(DateFieldTest, TabDoesNotOpenThePickerFocusByCodeDoes) {
  DateFieldParams p;
  p.label = QStringLiteral("Unfalltag");
  DateFixture f(p);
  f.before->setFocus(Qt::OtherFocusReason);
  drainEvents();
  f.field->box()->setFocus(Qt::TabFocusReason);
  drainEvents();
  EXPECT_EQ(f.field->openPicker(), nullptr);
  // The focus has to leave the box first: setting it on a widget that already has it sends no
  // focus event, and the second half would test nothing.
  f.before->setFocus(Qt::OtherFocusReason);
  drainEvents();
  f.field->box()->setFocus(Qt::OtherFocusReason);
  drainEvents();
  ASSERT_NE(f.field->openPicker(), nullptr);
  EXPECT_EQ(f.body()->selectedDate(), pickDay(2024, 3, 1));  // today
}

TEST(DateFieldTest, RequiredWithoutValueIsMissingAndDisplayShowsAgeAndBirthday) {
  DateFieldParams p;
  p.label = QStringLiteral("Geburtsdatum");
  p.required = true;
  DateFixture edit(p);
  EXPECT_TRUE(edit.field->missing());
  // The error look is there from the start, with no validation run: required and empty is enough.
  EXPECT_EQ(edit.field->box()->look().underline.enabled, errorColor(edit.field));
  EXPECT_EQ(edit.field->box()->look().underline.enabledWidth, 2);
  p.displayMode = true;
  p.birthDateMode = true;
  // Exactly 24 years before the pinned day, so one value gives both the age and the birthday
  // badge.
  p.value = pickDay(2000, 3, 1);
  // The fixture takes the parameters by value, so p does not carry the first fixture's onChanged
  // over to this one.
  DateFixture display(p);
  ASSERT_NE(display.field->valueLabel(), nullptr);
  EXPECT_EQ(display.field->valueLabel()->text(), QStringLiteral("01.03.2000 (24 Jahre)"));
  EXPECT_NE(display.field->birthdayBadge(), nullptr);
}

Therapist therapist(qint64 id, const char* first, const char* last) {
  Therapist t;
  t.id = id;
  t.firstName = QString::fromUtf8(first);
  t.lastName = QString::fromUtf8(last);
  // Keeps the colour index between 0 and 9 for ids from zero up: id 12 would get 2.
  t.color = id % 10;
  return t;
}

TEST(TherapistFieldTest, ReadOnlyNeverOpensEvenWhenAskedOnStart) {
  QWidget window;
  auto* col = new QVBoxLayout(&window);
  int opened = 0;
  TherapistFieldParams p;
  p.therapists = {therapist(1, "Lena", "Vogt")};
  p.displayMode = true;
  // Asks for both display mode and opening at once. Display mode must win, so neither the hook nor
  // a direct openList call has any effect.
  p.openOnStart = true;
  p.onOpenedOnStart = [&] { ++opened; };
  auto* field = new TherapistField(p);
  col->addWidget(field);
  window.resize(400, 300);
  window.show();
  drainEvents();
  EXPECT_EQ(opened, 0);
  EXPECT_EQ(field->openList(), nullptr);
  ASSERT_NE(field->valueLabel(), nullptr);
  EXPECT_EQ(field->valueLabel()->text(), QStringLiteral("-"));
}

TEST(TherapistFieldTest, OpenOnStartCallsTheHookFirstAndAChoiceIsReported) {
  QWidget window;
  auto* col = new QVBoxLayout(&window);
  QStringList events;
  // Declared ahead of the hook, which captures it by reference and dereferences it. The hook may
  // therefore run only after the constructor has returned and the pointer is set.
  TherapistField* field = nullptr;
  TherapistFieldParams p;
  p.therapists = {therapist(1, "Lena", "Vogt"), therapist(2, "Jonas", "Berg")};
  p.openOnStart = true;
  // Writes down whether the list already existed when the hook ran, so a wrong order shows up as a
  // different text.
  p.onOpenedOnStart = [&] { events << (field->list() ? "hook after open" : "hook"); };
  p.onChanged = [&](const Therapist& t) { events << therapistFullName(t); };
  field = new TherapistField(p);
  col->addWidget(field);
  col->addStretch(1);
  window.resize(400, 600);
  window.show();
  drainEvents();
  ASSERT_NE(field->list(), nullptr);
  EXPECT_EQ(events, QStringList{QStringLiteral("hook")});
  // The panel's geometry is relative to the list and the field's to the window. The comparisons
  // below hold only while the list starts at the window's top left corner.
  EXPECT_EQ(field->list()->parentWidget(), &window);
  const QRect panel = field->list()->panel()->geometry();
  EXPECT_EQ(panel.left(), field->geometry().left());
  // QRect::bottom() is the last row inside the rectangle, so 1 is added to reach the edge and 4
  // for the gap. A field with top 10 and height 50 has bottom 59, which puts the panel at 64.
  EXPECT_EQ(panel.top(), field->geometry().bottom() + 1 + 4);
  EXPECT_EQ(panel.width(), field->width());
  EXPECT_LE(panel.height(), 400);
  ASSERT_EQ(field->list()->rows().size(), 2);
  // Rows count from zero, so this picks Jonas Berg.
  field->list()->choose(1);
  drainEvents();
  EXPECT_EQ(events.last(), QStringLiteral("Jonas Berg"));
  EXPECT_EQ(field->list(), nullptr);
  // Unlike the date field, this one reports the choice without taking it; the caller has to hand
  // it back with setTherapist.
  EXPECT_EQ(field->shownText(), QString());  // until the caller sets it
  field->setTherapist(p.therapists[1]);
  EXPECT_EQ(field->box()->valueText(), QStringLiteral("Jonas Berg"));
}

TEST(TherapistFieldTest, AFieldNotLaidOutDoesNotOpen) {
  TherapistFieldParams p;
  p.therapists = {therapist(1, "Lena", "Vogt")};
  TherapistField field(p);  // never shown
  // Without a layout there is no position to hang the list on, so the call gives null although
  // there is a therapist to choose.
  EXPECT_EQ(field.openList(), nullptr);
}

}  // namespace
