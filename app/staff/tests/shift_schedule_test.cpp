// The roster page's state holder against the local backend: unsaved
// changes, the free text, and the save that asks about stranded
// appointments before it replaces every shift row of the therapist.

#include "HandoverFixture.h"

#include "staff/ShiftSchedule.h"
#include "ui/Launch.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/TextController.h"
#include "ui/theme/Theme.h"

#include <gtest/gtest.h>

namespace tolvane::stafftest {
namespace {

using namespace tolvane::staff;

class ShiftScheduleTest : public HandoverTest {
 protected:
  // Reads the rows from the backend rather than from the view model, so the counts in the tests
  // show what was really stored.
  QList<Json> shiftsOf(qint64 therapist) {
    QList<Json> out;
    for (const Json& r : backendRows(QStringLiteral("therapist_shifts")))
      if (r["therapist_id"].get<qint64>() == therapist) out << r;
    return out;
  }
};

TEST_F(ShiftScheduleTest, TheSaveAsksAboutStrandedAppointmentsThenReplacesAllShiftRows) {
  const Therapist t = storedTherapist(QStringLiteral("Tina"), QStringLiteral("Muster"));
  const auto shiftOn = [&](int day, int from, int to) {
    TherapistShift s;
    s.therapistId = *t.id;
    s.officeId = office();
    s.date = DateTime::local(2025, 3, day);
    s.startTime = {from, 0};
    s.endTime = {to, 0};
    return s;
  };
  // Yesterday and today (the page's today is 2025-03-05).
  ASSERT_TRUE(await(children().replaceChildren(*t.id, QList<TherapistShift>{shiftOn(4, 8, 12), shiftOn(5, 8, 12)})));
  Shared<TherapistWithDetails> record;
  // The save travels through the shared list before it reaches the record. The view model below
  // starts from this record, so the test waits until both shifts are in it; the null check covers
  // the time before the therapist is listed.
  ASSERT_TRUE(runUntil([&] {
    record = listed(*t.id);
    return record && record->shifts.size() == 2;
  }));
  // Friday the 7th is booked; the roster has no shift that day.
  window << booked(*t.id, DateTime::local(2025, 3, 7, 9, 0), DateTime::local(2025, 3, 7, 10, 0));
  auto detail = viewModelOf(t);
  ShiftScheduleViewModel roster(detail->shiftScheduleSources(), *record, locator);
  roster.setContext(&host);
  EXPECT_FALSE(roster.hasUnsavedChanges());
  // The last planned day is the 5th, so the proposal is the 6th.
  EXPECT_EQ(roster.defaultNewShiftDate(), QDate(2025, 3, 6));
  roster.freeText()->setText(QStringLiteral("6.3. 8-12"));
  EXPECT_TRUE(roster.hasUnsavedChanges());  // typed, not yet applied
  roster.applyFreeText(roster.freeText()->text());
  EXPECT_EQ(roster.sortedDates(), (QList<QDate>{{2025, 3, 4}, {2025, 3, 5}, {2025, 3, 6}}));
  EXPECT_TRUE(roster.hasUnsavedChanges());  // the roster changed

  prompts->action = AppointmentConflictAction::abort;
  // Aborting at the question makes the save return false before anything is written: the backend
  // still has its two rows, while the roster in the page has three days.
  EXPECT_FALSE(await(roster.save()));
  EXPECT_EQ(prompts->asked, 1);
  EXPECT_EQ(shiftsOf(*t.id).size(), 2);

  // With the conflict ignored the save goes through, although the appointment on the 7th still has
  // no shift. Three rows remain, for the 4th, 5th and 6th. Had the new rows been added to the old
  // ones there would be five.
  prompts->action = AppointmentConflictAction::ignore;
  EXPECT_TRUE(await(roster.save()));
  EXPECT_EQ(toasts->last(), QStringLiteral("Dienstplan aktualisiert."));
  // The past day is sent again with the others.
  EXPECT_EQ(shiftsOf(*t.id).size(), 3);
}

TEST_F(ShiftScheduleTest, TheRosterPageListsItsDaysAndClosesWithoutAskingWhenNothingChanged) {
  if (!qgetenv("TOLVANE_SCREEN_IMAGE_DIR").isEmpty()) ui::applyTheme(*qApp);
  const Therapist t = storedTherapist(QStringLiteral("Tina"), QStringLiteral("Muster"), 3);
  TherapistShift s;
  s.therapistId = *t.id;
  s.officeId = office();
  s.date = DateTime::local(2025, 3, 6);
  s.startTime = {8, 0};
  s.endTime = {12, 30};
  ASSERT_TRUE(await(children().replaceChildren(*t.id, QList<TherapistShift>{s})));
  Shared<TherapistWithDetails> record;
  ASSERT_TRUE(runUntil([&] {
    record = listed(*t.id);
    return record && record->shifts.size() == 1;
  }));
  auto detail = viewModelOf(t);
  host.show();
  // The dialog has to stay open while the following lines look at it, so its task is launched and
  // not awaited. Awaiting it here would hold the test until somebody closed the dialog.
  ui::launch(showShiftSchedule(&host, detail->shiftScheduleSources(), *record, locator), &host);
  testing::drainEvents();
  auto* dialog = host.findChild<ui::AppDialog*>(QStringLiteral("shift_schedule"));
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->params().title, QStringLiteral("Dienstplan – Tina Muster"));
  // The entry's object name carries the day as an ISO date, which lets the test find a single row
  // of the roster.
  EXPECT_NE(dialog->findChild<QWidget*>(QStringLiteral("roster_entry_2025-03-06")), nullptr);
  if (const QByteArray dir = qgetenv("TOLVANE_SCREEN_IMAGE_DIR"); !dir.isEmpty())
    host.grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/therapist-roster.png"));
  // The dialog may be deleted once it closes. The guarded pointer lets the wait below accept
  // either end, deleted or merely closed, without touching a dead object.
  QPointer<ui::AppDialog> open(dialog);
  dialog->cancel();
  // No changes were made, so cancelling needs no answer from a prompt. A question here would keep
  // the dialog open and the wait would fail.
  EXPECT_TRUE(runUntil([&] { return !open || open->isClosed(); }));
}

}  // namespace
}  // namespace tolvane::stafftest
