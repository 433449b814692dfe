// The working-hours editor: the rhythm, the free-text week with its
// questions and warnings (and typed into its field), adding windows, and
// the save that asks before dropping weeks and closes only once stored.

#include "core/tests/TaskWait.h"
#include "core/tests/EventDrain.h"
#include "staff/WorkingHoursEditor.h"
#include "ui/fields/FieldDecor.h"
#include "ui/fields/FormTextField.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace tolvane::staff {
namespace {

using testing::await;

// Takes start hour and minute, then end hour and minute.
TimeWindow editorSpan(int sh, int sm, int eh, int em) { return TimeWindow{TimeOfDay{sh, sm}, TimeOfDay{eh, em}}; }

// Opens editors whose saving, questions, warnings and closing end in the lists and counters below
// instead of in dialogs or a store. The editors hold `this`, so they must not outlive the fixture;
// the tests keep them as locals.
class WorkingHoursEditorTest : public ::testing::Test {
 protected:
  // May be called more than once in a test. Each call gives a fresh editor, but the records are
  // shared and keep growing, so later checks have to count what earlier editors left behind.
  std::unique_ptr<WorkingHoursEditor> open(WorkingHoursPlan plan, int weeks = 1) {
    WorkingHoursEditorParams p;
    p.fullName = QStringLiteral("Tina Muster");
    p.rotationWeeks = weeks;
    p.plan = plan;
    // Records the plan and the week count before it answers, so a save that is told it failed is
    // recorded as well.
    p.save = [this](WorkingHoursPlan saved, int count) -> QCoro::Task<bool> {
      savedPlans << saved;
      savedCounts << count;
      co_return saveResult;
    };
    p.logInput = [this](QString source, QString input) { logged << source + QLatin1Char('=') + input; };
    p.now = [] { return DateTime::local(2025, 3, 5, 12, 0); };
    auto e = std::make_unique<WorkingHoursEditor>(std::move(p));
    // The hooks are replaced after construction and before any test acts on the editor. Title and
    // text are joined with a bar so that a test can compare both or cut out the title alone.
    e->hooks().ask = [this](QString title, QString text, QString) -> QCoro::Task<bool> {
      questions << title + QLatin1Char('|') + text;
      co_return answer;
    };
    e->hooks().warn = [this](QString t) { warnings << t; };
    e->hooks().close = [this] { ++closed; };
    return e;
  }

  QList<WorkingHoursPlan> savedPlans;
  QList<int> savedCounts;
  // What the save callback reports back; false plays a store that refuses.
  bool saveResult = true;
  QStringList logged, questions, warnings;
  // The reply to each question; a test may flip it between two calls on the same editor.
  bool answer = true;
  int closed = 0;
};

TEST_F(WorkingHoursEditorTest, FreeTextReplacesTheWeekAfterAskingForDaysThatLoseTheirTimes) {
  WorkingHoursPlan plan;
  // The first index is the week and the second the day, both from 0 with Monday as day 0, so 5 is
  // Saturday.
  plan[0][5] << editorSpan(9, 0, 12, 0);  // Saturday
  auto e = open(plan);
  const QString text = QStringLiteral("Mo-Do 9-12 und 13-18 Uhr, Fr 9-12 Uhr");

  // First pass with a refusal: the text names no Saturday, so the question lists that day, and
  // saying no must leave the plan untouched.
  answer = false;
  await(e->submitFreeText(text));
  ASSERT_EQ(questions.size(), 1);
  EXPECT_EQ(questions[0], QStringLiteral("Wochenplan ersetzen?|Der Freitext ersetzt die ganze Woche. Ohne Zeiten "
                                         "bleiben dann: Samstag."));
  EXPECT_EQ(e->plan(), plan);
  EXPECT_FALSE(e->hasChanges());

  // The same text again, now confirmed. Monday to Thursday are days 0 to 3 and get two windows,
  // Friday gets the morning only, and the old Saturday window disappears.
  answer = true;
  await(e->submitFreeText(text));
  for (int d = 0; d < 4; ++d) EXPECT_EQ(e->plan()[0][d], (PlanDay{editorSpan(9, 0, 12, 0), editorSpan(13, 0, 18, 0)})) << d;
  EXPECT_EQ(e->plan()[0][4], PlanDay{editorSpan(9, 0, 12, 0)});
  EXPECT_TRUE(e->plan()[0][5].isEmpty());
  EXPECT_TRUE(e->plan()[0][6].isEmpty());
  EXPECT_TRUE(e->hasChanges());
  EXPECT_TRUE(warnings.isEmpty());
  // The raw text is logged together with the name of its source, here as source=text.
  EXPECT_EQ(logged.value(0), QStringLiteral("working_hours=") + text);
}

// The week typed into the free-text field, as a person does it: a press on
// what the empty field shows (its label), the keys, Enter.
TEST_F(WorkingHoursEditorTest, TheWeekTypedIntoTheFreeTextFieldReachesThePlan) {
  QWidget window;  // outlives the editor, which leaves it when it goes
  auto e = open(WorkingHoursPlan{});
  auto* column = new QVBoxLayout(&window);
  column->addWidget(e.get());
  window.resize(1100, 700);
  window.show();
  // Keyboard focus belongs to the active window, so the window is shown and activated before the
  // click that should move the focus.
  QApplication::setActiveWindow(&window);
  tolvane::testing::drainPostedEvents();
  auto* field = e->findChild<ui::FormTextField*>(QStringLiteral("freeText"));
  ASSERT_NE(field, nullptr);
  ASSERT_NE(field->label(), nullptr);
  // The press goes to the label and not to the line edit. The point is given in the label's own
  // coordinates and mapped to the screen for the global position.
  const QPointF onLabel = field->label()->rect().center();
  QMouseEvent press(QEvent::MouseButtonPress, onLabel, field->label()->mapToGlobal(onLabel), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(field->label(), &press);
  QMouseEvent release(QEvent::MouseButtonRelease, onLabel, field->label()->mapToGlobal(onLabel), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(field->label(), &release);
  // The keys below go to whichever widget has the focus, so the test stops here if the click did
  // not bring it to the line edit.
  ASSERT_EQ(QApplication::focusWidget(), field->lineEdit());
  for (const QChar c : QStringLiteral("Mo-Fr 8-18 Uhr")) {
    // Key code 0 stands for no particular key; the line edit inserts the text the event carries.
    QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(QApplication::focusWidget(), &key);
  }
  EXPECT_EQ(field->text(), QStringLiteral("Mo-Fr 8-18 Uhr"));
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(QApplication::focusWidget(), &enter);
  // Enter gives the test no task to await, so the queued events are run before the plan is read.
  tolvane::testing::drainPostedEvents();
  for (int d = 0; d < 5; ++d) EXPECT_EQ(e->plan()[0][d], PlanDay{editorSpan(8, 0, 18, 0)}) << d;
  EXPECT_TRUE(e->plan()[0][5].isEmpty());
  EXPECT_TRUE(e->hasChanges());
}

TEST_F(WorkingHoursEditorTest, FreeTextOverMidnightEndsAtTheDaysEndAndWarns) {
  auto e = open({});
  await(e->submitFreeText(QStringLiteral("Mo 22-2")));
  EXPECT_TRUE(questions.isEmpty());  // no day loses times
  // The end of 2 o'clock lies before the start of 22 and so on the next day. A window cannot leave
  // its day, and this one is cut at 23:59.
  EXPECT_EQ(e->plan()[0][0], PlanDay{editorSpan(22, 0, 23, 59)});
  EXPECT_EQ(warnings, QStringList{QStringLiteral("Zeiten über Mitternacht enden im Plan um 23:59 — bitte prüfen.")});
}

TEST_F(WorkingHoursEditorTest, UnreadableFreeTextChangesNothing) {
  auto e = open({});
  await(e->submitFreeText(QStringLiteral("irgendwann mal")));
  EXPECT_EQ(warnings, QStringList{QStringLiteral("Der Text konnte nicht als Arbeitszeiten erkannt werden.")});
  // An unreadable text must not count as an empty week, which would clear the plan.
  EXPECT_FALSE(e->hasChanges());
}

TEST_F(WorkingHoursEditorTest, HoursOutsideTheDayAreRefusedWithAMessage) {
  WorkingHoursPlan plan;
  // The plan starts with Monday hours so that a refused text which still replaced or cleared the
  // week would show.
  plan[0][0] << editorSpan(8, 0, 12, 0);
  struct Case {
    const char* text;
    const char* warning;
  };
  // A range is quoted whole even if just one end is wrong, as in 8-26. The third text has two
  // faults, a minute of 61 and an open start at 25, and both go into one message with plural
  // wording.
  const QList<Case> cases = {
      {"Mo-Fr 25-30 Uhr", "Diese Uhrzeit gibt es nicht: „25-30“. Stunden gehen von 0 bis 24, Minuten bis 59."},
      {"Mo-Fr 8-26 Uhr", "Diese Uhrzeit gibt es nicht: „8-26“. Stunden gehen von 0 bis 24, Minuten bis 59."},
      {"Mo 9:61-12, Di ab 25 Uhr",
       "Diese Uhrzeiten gibt es nicht: „9:61-12“, „25“. Stunden gehen von 0 bis 24, Minuten bis 59."},
  };
  for (const Case& c : cases) {
    warnings.clear();
    auto e = open(plan);
    await(e->submitFreeText(QString::fromUtf8(c.text)));
    EXPECT_EQ(warnings, QStringList{QString::fromUtf8(c.warning)}) << c.text;
    // The text is refused before the question about lost times is reached. This list is not
    // cleared between the cases, so it has to stay empty through all of them.
    EXPECT_TRUE(questions.isEmpty()) << c.text;
    EXPECT_EQ(e->plan(), plan) << c.text << ": the plan stays as it was";
    EXPECT_FALSE(e->hasChanges()) << c.text;
  }
  // The day's end is 24: such a week is taken.
  auto e = open({});
  // Hour 24 is allowed, but the plan stores it as 23:59, the last minute it uses for a day.
  await(e->submitFreeText(QStringLiteral("Mo-Fr 16-24 Uhr")));
  for (int d = 0; d < 5; ++d) EXPECT_EQ(e->plan()[0][d], PlanDay{editorSpan(16, 0, 23, 59)}) << d;
  EXPECT_TRUE(e->plan()[0][5].isEmpty());
}

TEST_F(WorkingHoursEditorTest, FreeTextFillsTheChosenWeekOfARotation) {
  auto e = open({}, 2);
  // Weeks count from 0, so this aims the free text at the second week; the first one must stay
  // empty.
  e->chooseTargetWeek(1);
  await(e->submitFreeText(QStringLiteral("Di 8-12")));
  EXPECT_TRUE(e->plan()[0][1].isEmpty());
  EXPECT_EQ(e->plan()[1][1], PlanDay{editorSpan(8, 0, 12, 0)});
  // Back to one week: the free-text week falls back to the first.
  e->chooseRhythm(0);
  // Week index 1 no longer exists in a rhythm of one week, so a target left there would point at a
  // week that is not in use.
  EXPECT_EQ(e->targetWeek(), 0);
}

TEST_F(WorkingHoursEditorTest, TouchingWindowsAreAddedAndOverlappingOnesRefused) {
  WorkingHoursPlan plan;
  plan[0][0] << editorSpan(9, 0, 12, 0);
  auto e = open(plan);
  // Starting at 12:00, exactly where the other window ends, is no overlap. The next try from 11:00
  // to 13:30 cuts into both existing windows.
  EXPECT_TRUE(e->addWindowTo(0, 0, editorSpan(12, 0, 13, 0)));
  EXPECT_FALSE(e->addWindowTo(0, 0, editorSpan(11, 0, 13, 30)));
  EXPECT_EQ(warnings, QStringList{QStringLiteral("Die Arbeitszeit überschneidet sich mit einer bestehenden.")});
  EXPECT_EQ(e->plan()[0][0], (PlanDay{editorSpan(9, 0, 12, 0), editorSpan(12, 0, 13, 0)}));
  // Index 1 is the window added above. With it gone the plan equals the opened one and counts as
  // unchanged, so earlier edits alone do not make a change.
  e->removeWindow(0, 0, 1);
  EXPECT_FALSE(e->hasChanges());
}

TEST_F(WorkingHoursEditorTest, ShorteningTheRotationAsksOnlyWhenDroppedWeeksHoldTimes) {
  WorkingHoursPlan plan;
  plan[0][0] << editorSpan(8, 0, 12, 0);
  plan[1][1] << editorSpan(8, 0, 12, 0);
  auto e = open(plan, 3);
  // The rhythm is chosen by index: 0 is one week, 1 is two weeks, which is why a count of 2 is
  // stored below.
  e->chooseRhythm(1);
  EXPECT_TRUE(await(e->save()));
  EXPECT_TRUE(questions.isEmpty());  // week 3 is empty
  ASSERT_EQ(savedCounts, QList<int>{2});
  EXPECT_EQ(closed, 1);

  // The second editor opens with the same plan plus times in the third week, which a rhythm of two
  // weeks would drop.
  plan[2][2] << editorSpan(8, 0, 12, 0);
  auto f = open(plan, 3);
  f->chooseRhythm(1);
  answer = false;
  EXPECT_FALSE(await(f->save()));
  EXPECT_EQ(questions.value(0).section(QLatin1Char('|'), 0, 0), QStringLiteral("Rotation verkürzen?"));
  // The one entry comes from the first editor, so the declined save did not reach the callback.
  EXPECT_EQ(savedCounts.size(), 1);  // nothing stored
  answer = true;
  // The same editor can save again after a refusal.
  EXPECT_TRUE(await(f->save()));
  ASSERT_EQ(savedPlans.size(), 2);
  // The first index picks the second stored plan, the next two its second week and Tuesday: the
  // kept weeks pass unchanged.
  EXPECT_EQ(savedPlans[1][1][1], PlanDay{editorSpan(8, 0, 12, 0)});
  EXPECT_TRUE(savedPlans[1][2][2].isEmpty());  // week 3 dropped
}

TEST_F(WorkingHoursEditorTest, AFailedSaveKeepsTheEditorOpenWithItsPlan) {
  auto e = open({});
  e->addWindowTo(0, 2, editorSpan(8, 0, 12, 0));
  saveResult = false;
  EXPECT_FALSE(await(e->save()));
  EXPECT_EQ(closed, 0);
  // The saving state has to end after a failure too, and with the plan still in place the user can
  // try once more.
  EXPECT_FALSE(e->isSaving());
  EXPECT_EQ(e->plan()[0][2], PlanDay{editorSpan(8, 0, 12, 0)});
}

TEST(WorkingHoursEditorTexts, RhythmNotesWeekHeadingsAndMidnightTokens) {
  EXPECT_EQ(rhythmNote(1), QStringLiteral("Gleich jede Woche"));
  EXPECT_EQ(rhythmNote(2), QStringLiteral("Zwei Wochenpläne im Wechsel (A/B)"));
  EXPECT_EQ(rhythmNote(3), QStringLiteral("Drei Wochenpläne im Wechsel (A/B/C)"));
  // The arguments are week index, number of weeks and index of the current week. A single week
  // gets neither a number nor the mark for the current week.
  EXPECT_EQ(editorWeekHeading(0, 1, 0), QStringLiteral("Wochenplan"));
  EXPECT_EQ(editorWeekHeading(0, 2, 0), QStringLiteral("Woche 1 · aktuelle Woche"));
  EXPECT_EQ(editorWeekHeading(1, 2, 0), QStringLiteral("Woche 2"));
  // The times need the § mark in front to count as a range. Here the end 02:00 lies before the
  // start 22:00, so the range crosses midnight.
  EXPECT_TRUE(namesRangeOverMidnight(QString::fromUtf8("#mo §22:00-02:00 #mo")));
  EXPECT_FALSE(namesRangeOverMidnight(QString::fromUtf8("#mo §09:00-12:00 #mo")));
  EXPECT_FALSE(namesRangeOverMidnight(QStringLiteral("22:00-02:00")));  // not a range token
}

}  // namespace
}  // namespace tolvane::staff
