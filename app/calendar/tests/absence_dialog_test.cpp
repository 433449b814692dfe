// The calendar's absence dialog: who may enter an absence for whom, its
// title, the period and reason it answers.

#include "calendar/dialogs/AbsenceDialog.h"
#include "absences/AbsencePeriodPicker.h"
#include "absences/tests/AbsenceDialogHost.h"
#include "ui/buttons/Buttons.h"
#include "ui/fields/SelectField.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QCoro/QCoroTask>

namespace tolvane {
namespace {

using absencetest::AbsenceDialogsTest;
using absencetest::absenceTherapist;
using tolvane::testing::drainPostedEvents;

// The rights pair a flag with an own therapist id. With the flag set, Tina (id 3) may be entered
// by anyone; without it the id has to be hers, so 4 and a missing id are both refused.
TEST_F(AbsenceDialogsTest, TheCalendarsDialogAnswersThePeriodAndReason) {
  const AbsenceRights manager{true, std::nullopt};
  const AbsenceRights own{false, 3};
  const Therapist tina = absenceTherapist(3, "Tina", 4);
  EXPECT_TRUE(mayEnterAbsenceFor(manager, tina));
  EXPECT_TRUE(mayEnterAbsenceFor(own, tina));
  EXPECT_FALSE(mayEnterAbsenceFor(AbsenceRights{false, 4}, tina));
  EXPECT_FALSE(mayEnterAbsenceFor(AbsenceRights{false, std::nullopt}, tina));
  EXPECT_EQ(absenceDialogTitle(manager, tina), QStringLiteral("Abwesenheit für Tina Muster"));
  EXPECT_EQ(absenceDialogTitle(own, tina), QStringLiteral("Abwesenheit beantragen"));

  // The outer optional stays empty for as long as the dialog is unanswered, and the inner one is
  // the answer itself. An empty outer value after the click on save therefore proves that the
  // dialog is still waiting.
  std::optional<std::optional<AbsenceEntry>> result;
  // The lambda captures nothing and takes all it needs as parameters, because those are kept in
  // the coroutine's frame, while the lambda object itself is gone at the end of this statement.
  auto run = [](QWidget* h, Therapist t, std::optional<std::optional<AbsenceEntry>>* out) -> QCoro::Task<void> {
    *out = co_await showAbsenceDialog(h, DateTime::local(2026, 3, 4, 9, 30), DateTime::local(2026, 3, 4, 10, 15), t,
                                      QStringLiteral("Abwesenheit für Tina Muster"));
  }(&host, tina, &result);
  ui::AppDialog* d = open();
  ASSERT_NE(d, nullptr);
  auto* form = d->findChild<AbsencePeriodPicker*>();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->reasonField()->shownText(), QStringLiteral("Sonstiges"));
  EXPECT_EQ(form->startDateButton()->text(), QStringLiteral("04.03.2026"));
  EXPECT_EQ(form->startTimeButton()->text(), QStringLiteral("09:30"));
  EXPECT_EQ(form->endTimeButton()->text(), QStringLiteral("10:15"));
  EXPECT_TRUE(form->messageLabel()->text().isEmpty());
  snapshot("absence-dialog.png");
  // A start after the end is answered by the message and no save.
  AbsencePeriodState late = form->state();
  // 11:00 lies after the end at 10:15 on the same day, so this state is invalid.
  late.startTime = QTime(11, 0);
  form->setState(late);
  EXPECT_EQ(form->messageLabel()->text(), QStringLiteral("Start muss vor dem Ende liegen."));
  snapshot("absence-dialog-invalid.png");
  form->saveButton()->click();
  drainPostedEvents();
  EXPECT_FALSE(result.has_value());
  // Without a start time the absence begins at midnight, 00:00 before 10:15, which makes the same
  // state valid again.
  late.startTime.reset();
  late.reason = AbsenceReason::vacation;
  form->setState(late);
  form->saveButton()->click();
  drainPostedEvents();
  ASSERT_TRUE(result.has_value());
  ASSERT_TRUE(result->has_value());
  EXPECT_EQ((*result)->start, DateTime::local(2026, 3, 4, 0, 0));
  EXPECT_EQ((*result)->end, DateTime::local(2026, 3, 4, 10, 15));
  EXPECT_EQ((*result)->reason, QStringLiteral("Urlaub"));
}

}  // namespace
}  // namespace tolvane
