// Saving a therapist's week plan from the detail page's state holder
// against the local backend: the anchor it stores, the weeks it drops, the
// booked appointments it asks about first, and what a refusal leaves.

#include "HandoverFixture.h"

#include "absences/AbsenceService.h"
#include "staff/TherapistDetailViewModel.h"

#include <gtest/gtest.h>

namespace tolvane::stafftest {
namespace {

using namespace tolvane::staff;

class WorkingHoursSaveTest : public HandoverTest {
 protected:
  QList<Json> hoursOf(qint64 therapist) {
    QList<Json> out;
    for (const Json& r : backendRows(QStringLiteral("therapist_working_hours")))
      if (r["therapist_id"].get<qint64>() == therapist) out << r;
    return out;
  }
  static WorkingHoursPlan weekdaysNineToTwelve() {
    WorkingHoursPlan plan;
    for (int d = 0; d < 5; ++d) plan[0][size_t(d)] = {staff::TimeWindow{{9, 0}, {12, 0}}};
    return plan;
  }
};

TEST_F(WorkingHoursSaveTest, ARotationGetsThisWeeksMondayAsAnchorAndOnlyItsWeeksAreStored) {
  const Therapist t = storedTherapist(QStringLiteral("Tina"), QStringLiteral("Muster"));
  auto viewModel = viewModelOf(t);
  WorkingHoursPlan plan = weekdaysNineToTwelve();
  plan[1][2] = {staff::TimeWindow{{13, 0}, {18, 0}}};
  plan[2][0] = {staff::TimeWindow{{7, 0}, {8, 0}}};  // week 3 is dropped with a 2-week rhythm
  EXPECT_TRUE(await(viewModel->saveWorkingHours(plan, 2)));
  EXPECT_EQ(toasts->last(), QStringLiteral("Arbeitszeiten aktualisiert."));
  const QList<Json> rows = hoursOf(*t.id);
  EXPECT_EQ(rows.size(), 6);
  for (const Json& r : rows) EXPECT_LT(r["week_index"].get<qint64>(), 2);
  EXPECT_EQ(backendTherapist(*t.id)["rotation_weeks"], 2);
  EXPECT_EQ(backendTherapist(*t.id)["rotation_anchor_date"], "2025-03-03");  // today is Wednesday 2025-03-05
  // The local copy follows: the page shows the new plan.
  EXPECT_TRUE(runUntil([&] { return viewModel->state().therapist->workingHours.size() == 6; }));

  // Back to one week: the anchor goes, the rows of week 2 too.
  EXPECT_TRUE(await(viewModel->saveWorkingHours(plan, 1)));
  EXPECT_EQ(hoursOf(*t.id).size(), 5);
  EXPECT_EQ(backendTherapist(*t.id)["rotation_weeks"], 1);
  EXPECT_TRUE(backendTherapist(*t.id)["rotation_anchor_date"].is_null());
}

TEST_F(WorkingHoursSaveTest, BookedAppointmentsOutsideTheNewPlanAreAskedAboutFirst) {
  const Therapist t = storedTherapist(QStringLiteral("Tina"), QStringLiteral("Muster"));
  // Thursday 6 March, 08:30–09:30: the new plan starts at nine.
  window << booked(*t.id, DateTime::local(2025, 3, 6, 8, 30), DateTime::local(2025, 3, 6, 9, 30));
  auto viewModel = viewModelOf(t);

  prompts->action = AppointmentConflictAction::abort;
  EXPECT_FALSE(await(viewModel->saveWorkingHours(weekdaysNineToTwelve(), 1)));
  EXPECT_EQ(prompts->asked, 1);
  EXPECT_TRUE(hoursOf(*t.id).isEmpty());

  prompts->action = AppointmentConflictAction::ignore;
  EXPECT_TRUE(await(viewModel->saveWorkingHours(weekdaysNineToTwelve(), 1)));
  EXPECT_EQ(prompts->asked, 2);
  EXPECT_EQ(hoursOf(*t.id).size(), 5);
}

TEST_F(WorkingHoursSaveTest, WithoutAWayToAskTheSaveStopsInsteadOfSkippingTheCheck) {
  const Therapist t = storedTherapist(QStringLiteral("Tina"), QStringLiteral("Muster"));
  window << booked(*t.id, DateTime::local(2025, 3, 6, 8, 30), DateTime::local(2025, 3, 6, 9, 30));
  withPrompts = false;
  auto viewModel = viewModelOf(t);
  EXPECT_FALSE(await(viewModel->saveWorkingHours(weekdaysNineToTwelve(), 1)));
  EXPECT_TRUE(hoursOf(*t.id).isEmpty());
  // An appointment inside the plan needs no question.
  window.clear();
  window << booked(*t.id, DateTime::local(2025, 3, 6, 9, 0), DateTime::local(2025, 3, 6, 12, 0));
  auto second = viewModelOf(t);
  EXPECT_TRUE(await(second->saveWorkingHours(weekdaysNineToTwelve(), 1)));
  EXPECT_EQ(hoursOf(*t.id).size(), 5);
}

}  // namespace
}  // namespace tolvane::stafftest
