// Absences entered in the calendar against the local backend: who may
// enter one for whom, a request without hand-over, a manager's absence
// saved at once or with its hand-over in one call, and the refusal in a
// colleague's column.

#include "CalendarWritesFixture.h"

#include "absences/AbsenceService.h"
#include "calendar/CalendarAbsences.h"
#include "data/repositories/ChildRepositories.h"

#include <gtest/gtest.h>

namespace tolvane::calendartest {
namespace {

// Stands in for the hand-over dialogs: it notes what was asked and answers a choice with
// cancelling all appointments. The text "choice N" carries the number of affected appointments,
// assigned and unassigned together, so a test can check the size of the plan as well as the fact
// that a question came.
struct CancelAllPrompts : HandoverPrompts {
  QStringList asked;
  QCoro::Task<std::optional<AppointmentConflictAction>> chooseAction(Therapist, HandoverPlan plan) override {
    asked << QStringLiteral("choice %1").arg(plan.assigned.size() + plan.unassigned.size());
    co_return AppointmentConflictAction::cancelAll;
  }
  QCoro::Task<std::optional<Therapist>> chooseColleague(Therapist, int, QList<Therapist>) override {
    asked << QStringLiteral("colleague");
    co_return std::nullopt;
  }
  QCoro::Task<bool> confirmMisfits(Therapist, int, int) override { co_return false; }
  void showError(const QString& text) override { asked << text; }
  bool mounted() const override { return true; }
};

class AbsenceEntryTest : public CalendarWritesTest {
 protected:
  // The base set-up has to run first, since the sources are taken from its locator and the hooks
  // belong to its page.
  void SetUp() override {
    CalendarWritesTest::SetUp();
    AbsenceService::Sources s = AbsenceService::sourcesFrom(locator);
    // The window is read when the service asks for it, so a test can fill it after the set-up, as
    // long as it does so before submitting the absence.
    s.appointments = [this] { return Stream<AppointmentItems>::value(window); };
    s.therapists = [this] {
      TherapistWithDetails schedule;
      schedule.therapist = therapist;
      return Stream<TherapistItems>::value(TherapistItems(shareEach(QList<TherapistWithDetails>{schedule})));
    };
    s.now = [this] { return clock; };
    locator.registerSingleton<AbsenceService>(std::make_shared<AbsenceService>(std::move(s)));
    page->absences().hooks().handoverPrompts = [this] { return prompts; };
  }
  // A page that follows the device's access (a therapist unlocked by PIN).
  std::unique_ptr<CalendarViewModel> pageActingAs(std::optional<qint64> therapistId) {
    // Only the clock, notifiers and access are given; the writes go through the shared locator and
    // so reach the same backend as the fixture's own page.
    CalendarViewModel::Sources s;
    s.now = [this] { return clock; };
    s.notifiers = notifiers;
    access::ActiveAccess a;
    a.type = therapistId ? access::ActiveAccessType::therapist : access::ActiveAccessType::authenticatedUser;
    a.therapistId = therapistId;
    s.access = Stream<access::ActiveAccess>::value(a);
    auto p = std::make_unique<CalendarViewModel>(s, locator);
    p->setContext(&host);
    p->absences().hooks().handoverPrompts = [this] { return prompts; };
    // The access comes through a stream, so pending events run before the page is handed out and a
    // test doesn't submit under the wrong rights.
    testing::drainEvents();
    return p;
  }
  // Reads the rows of the backend, not the local copy, so a test sees what was really saved there.
  QList<Json> absences() {
    QList<Json> out;
    for (const Json& r : backendRows(QStringLiteral("therapist_absence"))) out.append(r);
    return out;
  }
  AppointmentItems window;
  std::shared_ptr<CancelAllPrompts> prompts = std::make_shared<CancelAllPrompts>();
};

TEST_F(AbsenceEntryTest, AManagersAbsenceWithoutAppointmentsIsSavedAtOnce) {
  await(page->absences().submitAbsence(therapist, at(0, 0), at(23, 59), QString()));
  EXPECT_TRUE(prompts->asked.isEmpty());
  ASSERT_EQ(absences().size(), 1) << toasts->texts().join(QLatin1Char('|')).toStdString();
  // A null status marks an absence that needs no approval; a therapist's own request is stored as
  // "requested" instead.
  EXPECT_TRUE(absences()[0]["status"].is_null());
  EXPECT_EQ(toasts->texts().last(), QStringLiteral("Abwesenheit erstellt."));
}

TEST_F(AbsenceEntryTest, AManagersAbsenceOverABookingCancelsItWithTheAbsenceInOneCall) {
  const Appointment booked = stored(at(14), QStringLiteral("planned"));
  window = AppointmentItems(shareEach(QList<AppointmentWithDetails>{itemOf(booked)}));
  // The absence runs from 13:00 to midnight on 6 March and covers the booking at 14:00, so the
  // plan holds one appointment and the prompt is noted as "choice 1".
  await(page->absences().submitAbsence(therapist, at(13), DateTime::local(2025, 3, 6, 0, 0), QStringLiteral("Urlaub")));
  EXPECT_EQ(prompts->asked, QStringList{QStringLiteral("choice 1")});
  EXPECT_EQ(backendStatus(*booked.id), QStringLiteral("canceledByOffice"));
  ASSERT_EQ(absences().size(), 1);
  EXPECT_EQ(absences()[0]["therapist_id"].get<qint64>(), *therapist.id);
  EXPECT_EQ(toasts->texts().last(), QStringLiteral("Abwesenheit erstellt."));
  // The cancellation is mirrored locally.
  EXPECT_TRUE(runUntil([&] { return local(*booked.id).status == QStringLiteral("canceledByOffice"); }));
  // The local tables follow the backend with a delay, hence the wait instead of a direct
  // comparison.
  EXPECT_TRUE(runUntil([&] { return locator.get<ChildTableRepository>()->getAll<TherapistAbsence>().size() == 1; }));
}

TEST_F(AbsenceEntryTest, ATherapistInTheirOwnColumnAsksWithoutHandOver) {
  actAs(QStringLiteral("therapist"));
  const Appointment booked = stored(at(14), QStringLiteral("planned"));
  window = AppointmentItems(shareEach(QList<AppointmentWithDetails>{itemOf(booked)}));
  auto own = pageActingAs(therapist.id);
  // The booking at 14:00 lies inside the requested 13:00 to 18:00, yet it stays planned: a request
  // touches no appointments and so asks nothing.
  await(own->absences().submitAbsence(therapist, at(13), at(18), QStringLiteral("Urlaub")));
  EXPECT_TRUE(prompts->asked.isEmpty());
  EXPECT_EQ(backendStatus(*booked.id), QStringLiteral("planned"));
  ASSERT_EQ(absences().size(), 1);
  EXPECT_EQ(fromStd(absences()[0]["status"].get<std::string>()), QStringLiteral("requested"));
  EXPECT_EQ(toasts->texts().last(), QStringLiteral("Abwesenheit beantragt — Admin oder Empfang übernimmt den Antrag."));
}

TEST_F(AbsenceEntryTest, AColleaguesColumnIsRefusedWithoutTheRight) {
  actAs(QStringLiteral("therapist"));
  // An id 1000 higher belongs to somebody else, so the fixture's therapist is a colleague to this
  // page.
  auto other = pageActingAs(*therapist.id + 1000);
  await(other->absences().enterAbsenceAtSlot(at(9), at(10), therapist));
  EXPECT_EQ(toasts->texts().last(),
            QStringLiteral("Abwesenheiten für Kollegen anlegen — dafür fehlt dieser Rolle das Recht."));
  // Submitting directly skips the step at the slot, so this shows that the right is checked here
  // too and no row is written.
  await(other->absences().submitAbsence(therapist, at(9), at(10), QString()));
  EXPECT_TRUE(absences().isEmpty());
}

}  // namespace
}  // namespace tolvane::calendartest
