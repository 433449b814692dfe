// A therapist's absences from the therapist page's state holder against the
// local backend: requests and effective absences, the take-over, edits,
// withdrawals, and the question about booked appointments an absence strands.

#include "HandoverFixture.h"

#include <gtest/gtest.h>

namespace tolvane::stafftest {
namespace {

using namespace tolvane::staff;

// Gives each test a stored therapist with one booked appointment, which absences spanning 10 March
// collide with. Tests run as administrator unless they call actAs.
class AbsencesTest : public HandoverTest {
 protected:
  void SetUp() override {
    // Has to run first: storing the therapist needs the database and the office it sets up.
    HandoverTest::SetUp();
    therapist = storedTherapist(QStringLiteral("Tina"), QStringLiteral("Muster"));
    // Monday 10 March, 10:00–10:30.
    window << booked(*therapist.id, DateTime::local(2025, 3, 10, 10, 0), DateTime::local(2025, 3, 10, 10, 30));
  }
  // Writes straight through the repository, past the view model, so no question is asked and no
  // toast appears. Leaving the status unset makes the absence effective.
  TherapistAbsence stored(bool request, DateTime start, DateTime end) {
    TherapistAbsence a;
    a.therapistId = *therapist.id;
    a.officeId = office();
    a.createdAt = DateTime::now();
    a.startDate = start;
    a.endDate = end;
    a.reason = QStringLiteral("Urlaub");
    if (request) a.status = kAbsenceRequested;
    return await(children().add(a)).value();
  }
  // The absences as the page sees them once the local copy has `count`.
  QList<TherapistAbsence> shown(TherapistDetailViewModel& viewModel, int count) {
    QList<TherapistAbsence> live;
    runUntil([&] {
      // The condition is evaluated repeatedly, so each attempt starts from an empty list. Deleted
      // rows can stay in the state with their flag set and are left out of the count.
      live.clear();
      for (const TherapistAbsence& a : viewModel.state().therapist->absences)
        if (!a.deleted) live << a;
      return live.size() == count;
    });
    return live;
  }
  static DateTime day(int d, int h = 0, int m = 0) { return DateTime::local(2025, 3, d, h, m); }

  Therapist therapist;
};

TEST_F(AbsencesTest, ATherapistsOwnEntryIsARequestWithoutTheAppointmentQuestion) {
  // Comes before the view model is built, so it starts with the therapist as the acting person.
  actAs(QStringLiteral("therapist"), *therapist.id);
  auto viewModel = viewModelOf(therapist);
  // The span covers the appointment on the 10th, yet nothing is asked because this is only a
  // request. The blank reason is stored as "Sonstiges".
  await(viewModel->createAbsence(day(10), day(14, 23, 59), QStringLiteral("  ")));
  EXPECT_EQ(prompts->asked, 0);
  EXPECT_EQ(toasts->last(), QStringLiteral("Abwesenheit beantragt — Admin oder Empfang übernimmt den Antrag."));
  const QList<TherapistAbsence> rows = shown(*viewModel, 1);
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].status, kAbsenceRequested);
  EXPECT_EQ(rows[0].reason, QStringLiteral("Sonstiges"));

  // The therapist edits the request and withdraws it.
  TherapistAbsence edited = rows[0];
  edited.endDate = day(12, 23, 59);
  await(viewModel->updateAbsence(edited));
  EXPECT_EQ(toasts->last(), QStringLiteral("Abwesenheit aktualisiert."));
  await(viewModel->deleteAbsence(edited));
  EXPECT_EQ(toasts->last(), QStringLiteral("Antrag zurückgezogen."));
  EXPECT_TRUE(shown(*viewModel, 0).isEmpty());
}

TEST_F(AbsencesTest, ATherapistCannotChangeAnEffectiveAbsenceNorEnterOneForAColleague) {
  const TherapistAbsence effective = stored(false, day(20), day(21, 23, 59));
  const Therapist colleague = storedTherapist(QStringLiteral("Zuri"), QStringLiteral("Berg"));
  // The acting person is another therapist than the one whose page is open, so creating, moving
  // and deleting must all be refused.
  actAs(QStringLiteral("therapist"), *colleague.id);
  auto viewModel = viewModelOf(therapist);
  await(viewModel->createAbsence(day(10), day(14, 23, 59), QStringLiteral("Urlaub")));
  TherapistAbsence moved = effective;
  moved.endDate = day(25, 23, 59);
  await(viewModel->updateAbsence(moved));
  await(viewModel->deleteAbsence(effective));
  // The refusals are silent: no success and no error toast.
  EXPECT_TRUE(toasts->shown.isEmpty());
  // Exactly one row proves two things at once: the new absence was not written and the existing
  // one was not deleted.
  const QList<TherapistAbsence> rows = shown(*viewModel, 1);
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].endDate, effective.endDate);
}

TEST_F(AbsencesTest, AManagersAbsenceAsksAboutTheAppointmentsItStrandsFirst) {
  auto viewModel = viewModelOf(therapist);
  // The answer has to be in place before the call, which asks while it runs.
  prompts->action = AppointmentConflictAction::abort;
  await(viewModel->createAbsence(day(10), day(14, 23, 59), QStringLiteral("Urlaub")));
  EXPECT_EQ(prompts->asked, 1);
  // Checked in the backend rather than in the page's state, so a row that was written but not yet
  // shown would be noticed.
  EXPECT_TRUE(backendRows(QStringLiteral("therapist_absence")).empty());

  prompts->action = AppointmentConflictAction::ignore;
  await(viewModel->createAbsence(day(10), day(14, 23, 59), QStringLiteral("Urlaub")));
  EXPECT_EQ(toasts->last(), QStringLiteral("Abwesenheit erstellt."));
  const QList<TherapistAbsence> rows = shown(*viewModel, 1);
  ASSERT_EQ(rows.size(), 1);
  // A manager's entry takes effect at once and so has no status, unlike the therapist's own entry
  // above.
  EXPECT_FALSE(rows[0].status.has_value());
}

TEST_F(AbsencesTest, TakingOverARequestAsksFirstAndAnAbortWritesNothing) {
  const TherapistAbsence request = stored(true, day(10), day(14, 23, 59));
  auto viewModel = viewModelOf(therapist);
  prompts->action = AppointmentConflictAction::abort;
  await(viewModel->takeOverAbsenceRequest(request));
  EXPECT_EQ(prompts->asked, 1);
  // After the abort the request is still open and can be taken over again below.
  EXPECT_EQ(backendRow(QStringLiteral("therapist_absence"), *request.id)["status"], "requested");

  prompts->action = AppointmentConflictAction::ignore;
  await(viewModel->takeOverAbsenceRequest(request));
  EXPECT_EQ(toasts->last(), QStringLiteral("Abwesenheit übernommen."));
  // Taking over keeps the same row and clears its status, which turns the request into an
  // effective absence.
  EXPECT_TRUE(backendRow(QStringLiteral("therapist_absence"), *request.id)["status"].is_null());
}

TEST_F(AbsencesTest, MovingAnEffectiveAbsenceOntoBookedAppointmentsAsksAgain) {
  const TherapistAbsence effective = stored(false, day(20), day(21, 23, 59));
  auto viewModel = viewModelOf(therapist);
  // Called only to wait until the view model has the stored row; the result is not needed.
  shown(*viewModel, 1);
  TherapistAbsence moved = effective;
  // The absence now runs from the 10th to the 21st and so covers the appointment, which the
  // original span from the 20th did not.
  moved.startDate = day(10);
  prompts->action = AppointmentConflictAction::abort;
  await(viewModel->updateAbsence(moved));
  EXPECT_EQ(prompts->asked, 1);
  // The stored start is still the 20th, so the aborted move left no trace.
  EXPECT_EQ(shown(*viewModel, 1).value(0).startDate, effective.startDate);
  // The reason alone changes without a question.
  TherapistAbsence renamed = effective;
  renamed.reason = QStringLiteral("Krankheit");
  await(viewModel->updateAbsence(renamed));
  // The count is unchanged. The scripted answer is still abort, so another question would have
  // stopped this update as it did the move.
  EXPECT_EQ(prompts->asked, 1);
  EXPECT_EQ(toasts->last(), QStringLiteral("Abwesenheit aktualisiert."));
  // Deleting it as a manager.
  await(viewModel->deleteAbsence(effective));
  EXPECT_EQ(toasts->last(), QStringLiteral("Abwesenheit gelöscht."));
}

}  // namespace
}  // namespace tolvane::stafftest
