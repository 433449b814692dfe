// The absence form and the hand-over's questions: the period composed from
// dates and optional times, the messages in their order, the pickers'
// range, the hand-over dialogs' texts and answers.

#include "absences/AbsencePeriodPicker.h"
#include "absences/HandoverDialogs.h"
#include "absences/tests/AbsenceDialogHost.h"
#include "ui/feedback/Dialog.h"
#include "core/tests/EventDrain.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QCoro/QCoroTask>

namespace tolvane {
namespace {

using absencetest::AbsenceDialogsTest;
using absencetest::absenceTherapist;
using tolvane::testing::drainPostedEvents;

// Builds a state from the four picker fields alone. It starts from the initial state of a new
// form, so the reason is already `other` and a case built here gets past the reason check unless
// it clears the reason itself. All four fields are then overwritten, so an argument left out means
// an empty field and no default survives.
AbsencePeriodState dates(std::optional<QDate> start, std::optional<QDate> end, std::optional<QTime> startTime = {},
                         std::optional<QTime> endTime = {}) {
  AbsencePeriodState s = AbsencePeriodState::initial(std::nullopt, std::nullopt);
  s.startDate = start;
  s.endDate = end;
  s.startTime = startTime;
  s.endTime = endTime;
  return s;
}

// An empty start time counts as 00:00 and an empty end time as 23:59. One date picked twice is
// therefore a valid whole day and does not fail the rule that the start lies before the end.
TEST(AbsenceForm, APeriodWithoutTimesRunsFromMidnightTo2359) {
  const AbsencePeriodState s = dates(QDate(2026, 3, 10), QDate(2026, 3, 10));
  EXPECT_EQ(s.start(), DateTime::local(2026, 3, 10, 0, 0));
  EXPECT_EQ(s.end(), DateTime::local(2026, 3, 10, 23, 59));
  EXPECT_TRUE(s.valid());
}

// Checks which single message the form gives for each state. Both dates missing has its own text,
// separate from the texts for one missing date, and the start and end are compared only when both
// dates are there.
TEST(AbsenceForm, MessagesInTheirOrder) {
  const QDate d(2026, 3, 10);
  // With two equal dates and no times the state is valid, so once the reason is cleared the
  // message can only come from the missing reason.
  AbsencePeriodState noReason = dates(d, d);
  noReason.reason.reset();
  struct Case {
    const char* what;
    AbsencePeriodState state;
    std::optional<QString> message;
  };
  // Equal times are refused as well: 10:00 to 10:00 is no period. Without times, the end on the
  // day before compares 10 March 00:00 with 9 March 23:59. The valid row runs from 10 March 08:00
  // to 12 March 23:59, which shows that one time may be given without the other.
  const Case cases[] = {
      {"no reason", noReason, QStringLiteral("Bitte einen Grund auswählen.")},
      {"a new form", dates(std::nullopt, std::nullopt), QStringLiteral("Bitte Start- und Enddatum wählen.")},
      {"no start", dates(std::nullopt, d), QStringLiteral("Bitte ein Startdatum wählen.")},
      {"no end", dates(d, std::nullopt), QStringLiteral("Bitte ein Enddatum wählen.")},
      {"12:00 to 08:00", dates(d, d, QTime(12, 0), QTime(8, 0)), QStringLiteral("Start muss vor dem Ende liegen.")},
      {"10:00 to 10:00", dates(d, d, QTime(10, 0), QTime(10, 0)), QStringLiteral("Start muss vor dem Ende liegen.")},
      {"end before start", dates(d, d.addDays(-1)), QStringLiteral("Start muss vor dem Ende liegen.")},
      {"valid", dates(d, d.addDays(2), QTime(8, 0)), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(absenceEditorValidationMessage(c.state), c.message) << c.what;
}

// An edited absence shows its stored times as they are, even 00:00 and 23:59, which an empty field
// would also stand for. The stored reason is matched without regard to case or surrounding blanks,
// so " URLAUB " becomes `vacation`.
TEST(AbsenceForm, ANewFormStartsWithSonstigesAndAnEditedOneShowsItsTimes) {
  const AbsencePeriodState fresh = AbsencePeriodState::initial(std::nullopt, std::nullopt);
  EXPECT_EQ(fresh.reason, AbsenceReason::other);
  const AbsencePeriodState edited = AbsencePeriodState::initial(
      std::make_pair(DateTime::local(2026, 3, 10, 0, 0), DateTime::local(2026, 3, 12, 23, 59)), QStringLiteral(" URLAUB "));
  EXPECT_EQ(edited.reason, AbsenceReason::vacation);
  EXPECT_EQ(edited.startTime, QTime(0, 0));
  EXPECT_EQ(edited.endTime, QTime(23, 59));
  // Stored reasons read back; unknown ones as "Sonstiges".
  EXPECT_EQ(absenceReasonFromStored(QStringLiteral("kein grund angegeben")), AbsenceReason::other);
  // A null string takes the same fallback as an unknown text, so reading a stored reason always
  // yields a value the form can show.
  EXPECT_EQ(absenceReasonFromStored(QString()), AbsenceReason::other);
  EXPECT_EQ(storedName(AbsenceReason::other), QStringLiteral("Sonstiges"));
  EXPECT_EQ(storedName(AbsenceReason::trainingUnpaid), QStringLiteral("Fortbildung unbezahlt"));
}

// The first date is fixed, the last one is the end of the fifth year after today's: 2026 gives 31
// December 2031. The opening date must lie within first and last, so it is clamped.
TEST(AbsenceForm, PickersRunFrom2020ToFiveYearsAheadAndStartInside) {
  // The date is handed in and not read from the clock, which keeps the expected years below fixed.
  const QDate today(2026, 6, 15);
  const DatePickerRange fresh = startDatePickerRange(dates(std::nullopt, std::nullopt), today);
  EXPECT_EQ(fresh.initial, today);
  EXPECT_EQ(fresh.first, QDate(2020, 1, 1));
  EXPECT_EQ(fresh.last, QDate(2031, 12, 31));
  // The end picker without a start allows 2020 and opens at today.
  const DatePickerRange endOnly = endDatePickerRange(dates(std::nullopt, std::nullopt), today);
  EXPECT_EQ(endOnly.initial, today);
  EXPECT_EQ(endOnly.first, QDate(2020, 1, 1));
  // With a start it opens there and allows nothing earlier.
  const DatePickerRange afterStart = endDatePickerRange(dates(QDate(2026, 7, 1), std::nullopt), today);
  EXPECT_EQ(afterStart.initial, QDate(2026, 7, 1));
  EXPECT_EQ(afterStart.first, QDate(2026, 7, 1));
  // An end before the start, and stored dates outside the range, open at the nearest allowed date.
  EXPECT_EQ(endDatePickerRange(dates(QDate(2026, 7, 1), QDate(2026, 6, 1)), today).initial, QDate(2026, 7, 1));
  EXPECT_EQ(startDatePickerRange(dates(QDate(2018, 2, 1), std::nullopt), today).initial, QDate(2020, 1, 1));
  EXPECT_EQ(startDatePickerRange(dates(QDate(2035, 2, 1), std::nullopt), today).initial, QDate(2031, 12, 31));
}

// Runs the three hand-over dialogs as coroutines on the host widget. Each part starts the
// coroutine, finds the open dialog, acts on it through its own methods, drains the posted events
// and then reads the answer.
TEST_F(AbsenceDialogsTest, TheHandOverQuestionsAnswerTheirChoice) {
  const Therapist tina = absenceTherapist(1, "Tina");
  HandoverPlan plan;
  AppointmentWithDetails item;
  item.appointment.edit().id = 10;
  // The plan holds one unassigned appointment and no assigned one. That decides the confirm label
  // below, "An andere übergeben"; a plan with assigned appointments is labelled "An andere
  // übertragen".
  plan.unassigned = {item};
  struct Case {
    const char* what;
    std::function<void(ui::AppDialog*)> act;
    std::optional<AppointmentConflictAction> answer;
  };
  // Abort is an answer of its own, while a dialog closed without a value gives an empty one. The
  // caller can tell the two apart.
  const Case cases[] = {
      {"transfer", [](ui::AppDialog* d) { d->confirm(); }, AppointmentConflictAction::transfer},
      {"abort", [](ui::AppDialog* d) { d->cancel(); }, AppointmentConflictAction::abort},
      {"dismissed", [](ui::AppDialog* d) { d->closeWith(std::nullopt); }, std::nullopt},
  };
  for (const Case& c : cases) {
    // The outer optional says whether the coroutine has finished, the inner one is the answer. A
    // dismissed dialog leaves the outer one filled and the inner one empty.
    std::optional<std::optional<AppointmentConflictAction>> result;
    // The lambda is called on the spot, so its closure is gone after this statement. Everything
    // the coroutine needs is passed as a parameter, because parameters are kept in the coroutine's
    // frame and captures would dangle. `run` is the started task, not the lambda.
    auto run = [](QWidget* h, HandoverPlan p, Therapist t,
                  std::optional<std::optional<AppointmentConflictAction>>* out) -> QCoro::Task<void> {
      *out = co_await showHandoverChoiceDialog(h, p, t);
    }(&host, plan, tina, &result);
    // The search skips closed dialogs, so one left under the host by an earlier case is not taken
    // for this one.
    ui::AppDialog* d = open();
    ASSERT_NE(d, nullptr) << c.what;
    EXPECT_EQ(d->params().title, QStringLiteral("Termine betroffen"));
    EXPECT_EQ(d->params().confirmLabel, QStringLiteral("An andere übergeben"));
    EXPECT_EQ(d->params().extraLabel, QStringLiteral("Ignorieren"));
    EXPECT_EQ(d->params().secondExtraLabel, QStringLiteral("Alle absagen"));
    // Converted to a std::string because comparing two `const char*` would compare addresses, not
    // text.
    if (std::string(c.what) == "transfer") snapshot("handover-choice.png");
    c.act(d);
    // Posted events run before the result is read, so that a coroutine resumed through the event
    // loop has written it.
    drainPostedEvents();
    ASSERT_TRUE(result.has_value()) << c.what;
    EXPECT_EQ(*result, c.answer) << c.what;
  }

  // The colleague: the first preselected, a tap chooses another.
  std::optional<std::optional<Therapist>> chosen;
  // (The list is built outside the coroutine: GCC 12 refuses a braced list
  // there, "array used as initializer".)
  const QList<Therapist> colleagues{absenceTherapist(2, "Paul", 12), absenceTherapist(4, "Rita", 5)};
  // The count of 3 is passed separately from the list of two colleagues. It is the number of
  // appointments and appears in the dialog's text.
  auto pick = [](QWidget* h, Therapist t, QList<Therapist> others,
                 std::optional<std::optional<Therapist>>* out) -> QCoro::Task<void> {
    *out = co_await showTransferTherapistDialog(h, t, 3, others);
  }(&host, tina, colleagues, &chosen);
  ui::AppDialog* d = open();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->params().title, QStringLiteral("Termine übergeben an…"));
  auto* list = d->findChild<TransferTherapistList*>();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->selected()->id, 2);
  EXPECT_TRUE(list->text()->text().startsWith(QStringLiteral("Für 3 Termine gibt es")));
  // The argument is a position in the list, not an id: 1 is the second colleague, Rita, whose id
  // is 4.
  list->select(1);
  snapshot("handover-colleague.png");
  d->confirm();
  drainPostedEvents();
  ASSERT_TRUE(chosen.has_value() && chosen->has_value());
  EXPECT_EQ((*chosen)->id, 4);

  // Stays empty until the coroutine has finished. The comparison with true at the end therefore
  // also fails if no answer came.
  std::optional<bool> go;
  auto ask = [](QWidget* h, Therapist t, std::optional<bool>* out) -> QCoro::Task<void> {
    *out = co_await showHandoverMisfitDialog(h, t, 1, 3);
  }(&host, absenceTherapist(2, "Paul"), &go);
  d = open();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->params().title, QStringLiteral("Termine passen nicht"));
  // With one misfit of three the text uses the singular and leaves out the total.
  EXPECT_TRUE(d->params().message.startsWith(QStringLiteral("Ein Termin liegt bei Paul Muster")));
  snapshot("handover-misfit.png");
  d->confirm();
  drainPostedEvents();
  EXPECT_EQ(go, true);
}

}  // namespace
}  // namespace tolvane
