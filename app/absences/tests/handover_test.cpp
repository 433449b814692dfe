// An absence's hand-over: which appointments it strands, who takes them
// automatically, what does not fit a chosen colleague, the questions' texts,
// and the flow with scripted answers against a recorded backend call.

#include "absences/AbsenceService.h"
#include "appointments/TherapistSchedule.h"
#include "appointments/tests/TestRows.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>

namespace tolvane {
namespace {

using namespace testrows;

// Wednesday 4 March 2026; "now" is Monday 2 March, 08:00.
DateTime handoverNow() { return at(2026, 3, 2, 8); }
// A time on the Wednesday of the tests. The whole day lies after `handoverNow`, so an appointment
// built with it is never dropped for being over.
DateTime wed(int h, int m = 0) { return at(2026, 3, 4, h, m); }

Treatment handoverTreatment(qint64 id) {
  Treatment t;
  t.id = id;
  t.name = QStringLiteral("T%1").arg(id);
  return t;
}

// Builds a therapist on the shared weekday schedule, which supplies the working hours. A null
// `gender` leaves the gender unset; the treatments are given by id and are compared with those of
// the appointments.
TherapistWithDetails handoverPerson(qint64 id, const char* first, const char* roles, const char* gender,
                            QList<qint64> treatments) {
  TherapistWithDetails s = weekdaySchedule(id);
  s.therapist.firstName = QString::fromUtf8(first);
  s.therapist.lastName = QStringLiteral("Muster");
  s.therapist.roles = QString::fromUtf8(roles);
  if (gender) s.therapist.gender = QString::fromUtf8(gender);
  for (qint64 t : treatments) s.treatments.append(handoverTreatment(t));
  return s;
}

// Builds an appointment with a patient attached. The defaults give a planned appointment whose
// patient has no wish for a gender and which lists no treatments, so a test names only what its
// case depends on.
AppointmentWithDetails handoverBooked(qint64 id, qint64 therapistId, const DateTime& start, const DateTime& end,
                              QList<qint64> treatments = {}, std::optional<QString> preferredGender = {},
                              const QString& status = QStringLiteral("planned")) {
  AppointmentWithDetails item;
  item.appointment = appointment(id, start, end, status, therapistId);
  auto patient = std::make_shared<Patient>();
  patient->preferredTherapistGender = preferredGender;
  item.patient = patient;
  for (qint64 t : treatments) item.treatments.append(handoverTreatment(t));
  return item;
}

// Copies every item into a shared constant object of its own. Changes made to the source list
// afterwards do not reach the result, so a test must finish its setup before converting.
template <class T>
SharedList<T> sharedItems(const QList<T>& items) {
  QList<Shared<T>> out;
  for (const T& t : items) out.append(std::make_shared<const T>(t));
  return SharedList<T>(out);
}

// Tina (physiotherapist) is absent. Paul (physio, male, treatment 1),
// Rita (physio, female, treatments 1 and 2), Sven (sport only), Inge
// (physio, inactive); all work Monday to Friday 08:00–17:00.
struct HandoverTeam {
  // The order matters: the automatic choice takes the first colleague who fits, so Paul comes
  // before Rita wherever both qualify. Sven has both treatments but another role, and Inge fits in
  // everything except being active. If either turned up as an automatic target, exactly one check
  // would have failed.
  TherapistWithDetails tina = handoverPerson(1, "Tina", "physiotherapist", "female", {1, 2});
  TherapistWithDetails paul = handoverPerson(2, "Paul", "physiotherapist", "male", {1});
  TherapistWithDetails rita = handoverPerson(3, "Rita", "physiotherapist", "female", {1, 2});
  TherapistWithDetails sven = handoverPerson(4, "Sven", "sport_therapist", "male", {1, 2});
  TherapistWithDetails inge = handoverPerson(5, "Inge", "physiotherapist", "female", {1, 2});
  HandoverTeam() { inge.therapist.active = false; }
  TherapistItems items() const { return sharedItems<TherapistWithDetails>({tina, paul, rita, sven, inge}); }
};

// Gives the id of the planned target, or nothing when the appointment has none, so a case can
// expect "nobody" in the same way as a colleague.
std::optional<qint64> targetOf(const HandoverPlan& plan, qint64 appointmentId) {
  const auto it = plan.targets.constFind(appointmentId);
  return it == plan.targets.constEnd() ? std::nullopt : it->id;
}

// Each row from the fourth to the sixth breaks one condition for therapist 1's absence: the
// therapist, the status, or lying in the future. The rest are told apart by the period asked for.
TEST(HandoverPlanning, AnAbsenceCoversTheAppointmentsOfItsPeriodFromTheWholeWindow) {
  const QList<AppointmentWithDetails> window = {
      handoverBooked(1, 1, wed(9), wed(10)),
      handoverBooked(2, 1, wed(13), wed(14)),
      handoverBooked(3, 1, at(2026, 3, 5, 9), at(2026, 3, 5, 10)),
      handoverBooked(4, 2, wed(9), wed(10)),                                                  // another therapist
      handoverBooked(5, 1, wed(11), wed(12), {}, {}, QStringLiteral("canceledByOffice")),     // cancelled
      handoverBooked(6, 1, at(2026, 3, 2, 7), at(2026, 3, 2, 7, 30)),                         // already over
      handoverBooked(7, 1, at(2026, 9, 16, 9), at(2026, 9, 16, 10)),                          // months ahead
  };
  // A blocker of the same therapist within the period, at 15:00. Its id 8 is in none of the
  // expected lists, since a blocker has nobody to hand over.
  AppointmentWithDetails freeSlot = handoverBooked(8, 1, wed(15), wed(16));
  freeSlot.appointment.edit().blocker = true;
  QList<AppointmentWithDetails> all = window;
  all.append(freeSlot);
  // Keeps the order of the items, so the comparisons below check the order as well as the
  // selection.
  auto ids = [](const QList<AppointmentWithDetails>& items) {
    QList<qint64> out;
    for (const auto& i : items) out.append(*i.appointment->id);
    return out;
  };
  const AppointmentItems list = sharedItems(all);
  // An end at 00:00 covers that whole day; an end at 12:00 only what starts before.
  EXPECT_EQ(ids(appointmentsInPeriod(list, 1, at(2026, 3, 4), at(2026, 3, 4, 0, 0), handoverNow())), (QList<qint64>{1, 2}));
  // Appointment 1 starts at 09:00 and counts, appointment 2 starts at 13:00 and does not.
  // Appointment 5 would start in time at 11:00 but is cancelled.
  EXPECT_EQ(ids(appointmentsInPeriod(list, 1, at(2026, 3, 4), wed(12), handoverNow())), (QList<qint64>{1}));
  // The period begins on Monday at midnight, before "now" at 08:00. Appointment 6 ended at 07:30
  // and is left out although it lies within the period.
  EXPECT_EQ(ids(appointmentsInPeriod(list, 1, at(2026, 3, 2), at(2026, 3, 6, 0, 0), handoverNow())), (QList<qint64>{1, 2, 3}));
  EXPECT_EQ(ids(appointmentsInPeriod(list, 1, at(2026, 9, 14), at(2026, 9, 18, 23, 59), handoverNow())), (QList<qint64>{7}));
}

// A target must pass every condition at once: role, all treatments of the appointment, the
// patient's wish, working hours and a free slot. Each case makes one or two of them decisive.
TEST(HandoverPlanning, TargetsShareTheRoleTreatmentsGenderAndAreFree) {
  HandoverTeam team;
  // Paul is booked at 11:00.
  const QList<AppointmentWithDetails> others = {handoverBooked(50, 2, wed(11), wed(12))};
  struct Case {
    const char* what;
    AppointmentWithDetails item;
    std::optional<qint64> target;
  };
  // Paul lacks treatment 2, so two treatments lead to Rita. In the last row no one is left: Paul
  // is male but lacks treatment 2, Rita has both but is female, and Sven would suit in both
  // respects but has another role. The 18:00 row fails because work ends at 17:00.
  const Case cases[] = {
      {"first free colleague of the role", handoverBooked(10, 1, wed(9), wed(10), {1}), 2},
      {"both treatments only with Rita", handoverBooked(11, 1, wed(9), wed(10), {1, 2}), 3},
      {"a patient who prefers a woman", handoverBooked(12, 1, wed(9), wed(10), {1}, QStringLiteral("female")), 3},
      {"the wish read as a gender, not as text", handoverBooked(13, 1, wed(9), wed(10), {1}, QStringLiteral(" Weiblich")), 3},
      {"Paul is booked", handoverBooked(14, 1, wed(11), wed(12), {1}), 3},
      {"outside everybody's hours", handoverBooked(15, 1, wed(18), wed(19), {1}), std::nullopt},
      {"a male wish and two treatments", handoverBooked(16, 1, wed(9), wed(10), {1, 2}, QStringLiteral("male")), std::nullopt},
  };
  for (const Case& c : cases) {
    // The window also contains the appointment to be moved, as it would in the loaded calendar. It
    // is booked with Tina and must not make a colleague look busy.
    QList<AppointmentWithDetails> window = others;
    window.append(c.item);
    const HandoverPlan plan = planHandover({c.item}, 1, team.items(), sharedItems(window), SchedulingMode::fixed);
    EXPECT_EQ(targetOf(plan, *c.item.appointment->id), c.target) << c.what;
    // The appointment must land in exactly one of the two lists, neither lost nor counted twice.
    EXPECT_EQ(plan.assigned.size() + plan.unassigned.size(), 1) << c.what;
  }
}

// Appointments are placed in list order, and each placement makes the colleague busy for the next.
// Paul takes 10 from 09:00 to 10:00. 11 starts at 09:30 and overlaps it, so it goes to Rita. 12
// overlaps both and stays unassigned.
TEST(HandoverPlanning, AColleagueTakesOnlyOneOfTwoAppointmentsAtTheSameTime) {
  HandoverTeam team;
  const QList<AppointmentWithDetails> affected = {handoverBooked(10, 1, wed(9), wed(10), {1}),
                                                  handoverBooked(11, 1, wed(9, 30), wed(10, 30), {1}),
                                                  handoverBooked(12, 1, wed(9), wed(10), {1})};
  const HandoverPlan plan = planHandover(affected, 1, team.items(), sharedItems(affected), SchedulingMode::fixed);
  EXPECT_EQ(targetOf(plan, 10), 2);
  EXPECT_EQ(targetOf(plan, 11), 3);
  EXPECT_EQ(targetOf(plan, 12), std::nullopt);
  ASSERT_EQ(plan.unassigned.size(), 1);
  EXPECT_EQ(plan.unassigned[0].appointment->id, 12);
}

// Sven is chosen by hand, so his different role is no misfit. Only his hours, absences and
// existing bookings count. Appointments 10 and 11 overlap each other but both move to him, and
// such an overlap is not reported.
TEST(HandoverPlanning, MisfitsOfAChosenColleagueIgnoreTheMovedAppointments) {
  HandoverTeam team;
  team.sven.absences = {absence(wed(14), wed(15))};
  const QList<AppointmentWithDetails> unassigned = {handoverBooked(10, 1, wed(9), wed(10)),
                                                    handoverBooked(11, 1, wed(9, 30), wed(10, 30)),  // overlaps the first
                                                    handoverBooked(12, 1, wed(14), wed(15)),          // Sven is absent
                                                    handoverBooked(13, 1, wed(18), wed(19)),          // after his hours
                                                    handoverBooked(14, 1, wed(11), wed(12))};         // Sven is booked
  QList<AppointmentWithDetails> window = unassigned;
  // Half an hour of overlap is enough: this booking ends at 11:30 and still makes appointment 14,
  // from 11:00 to 12:00, a misfit.
  window.append(handoverBooked(60, 4, wed(11), wed(11, 30)));
  HandoverPlan plan;
  // Only the unassigned list is filled. With no planned targets, nothing else is about to move to
  // Sven and take up his time.
  plan.unassigned = unassigned;
  const QList<AppointmentWithDetails> misfits =
      appointmentsNotFitting(unassigned, 4, plan, team.items(), sharedItems(window), SchedulingMode::fixed);
  QList<qint64> ids;
  for (const auto& m : misfits) ids.append(*m.appointment->id);
  EXPECT_EQ(ids, (QList<qint64>{12, 13, 14}));
  // For an id that is not among the therapists the result is empty, not the full list. A caller
  // cannot read an empty result as proof that the colleague exists.
  EXPECT_TRUE(appointmentsNotFitting(unassigned, 99, plan, team.items(), sharedItems(window), SchedulingMode::fixed).isEmpty());
}

// The total in the first sentence is the sum of both lists, 2 + 2 = 4 in the mixed plan. A
// paragraph appears only for a list that has entries, so the plan with one unassigned appointment
// has no sentence about automatic transfers.
TEST(HandoverTexts, SingularAndPluralForms) {
  Therapist tina = therapist(1, QStringLiteral("Tina"), QStringLiteral("Muster"));
  HandoverPlan one;
  one.unassigned = {handoverBooked(10, 1, wed(9), wed(10))};
  EXPECT_EQ(handoverChoiceText(tina, one),
            QStringLiteral("Tina Muster hat 1 zukünftige Termin in diesem Zeitraum.\n\n"
                           "1 kann nicht automatisch übertragen werden (kein freier Therapeut mit gleicher Rolle) — "
                           "du wählst anschließend, wer ihn übernimmt.\n\n"
                           "Mit „Ignorieren“ wird die Änderung trotzdem gespeichert und die Termine bleiben unverändert."));
  EXPECT_EQ(handoverTransferLabel(one), QStringLiteral("An andere übergeben"));
  HandoverPlan mixed;
  mixed.assigned = {handoverBooked(10, 1, wed(9), wed(10)), handoverBooked(11, 1, wed(10), wed(11))};
  mixed.unassigned = {handoverBooked(12, 1, wed(9), wed(10)), handoverBooked(13, 1, wed(10), wed(11))};
  EXPECT_EQ(handoverChoiceText(tina, mixed),
            QStringLiteral("Tina Muster hat 4 zukünftige Termine in diesem Zeitraum.\n\n"
                           "2 können automatisch an Therapeuten mit gleicher Rolle übertragen werden.\n\n"
                           "2 können nicht automatisch übertragen werden (kein freier Therapeut mit gleicher Rolle) — "
                           "du wählst anschließend, wer sie übernimmt.\n\n"
                           "Mit „Ignorieren“ wird die Änderung trotzdem gespeichert und die Termine bleiben unverändert."));
  // The label depends on whether anything can be transferred automatically: with assigned
  // appointments it says "übertragen", without them "übergeben".
  EXPECT_EQ(handoverTransferLabel(mixed), QStringLiteral("An andere übertragen"));
  EXPECT_EQ(transferTherapistText(tina, 1),
            QStringLiteral("Für 1 Termin gibt es keinen freien Therapeuten mit gleicher Rolle wie Tina Muster. "
                           "Bitte wähle, wer die Termine übernimmt."));
  EXPECT_EQ(transferTherapistText(tina, 3).left(12), QStringLiteral("Für 3 Termin"));
  EXPECT_TRUE(transferTherapistText(tina, 3).startsWith(QStringLiteral("Für 3 Termine gibt")));
  const Therapist paul = therapist(2, QStringLiteral("Paul"), QStringLiteral("Berg"));
  // The second number is the total handed over. It is left out of the text for a single misfit and
  // shown as "2 von 3" for several.
  EXPECT_EQ(handoverMisfitText(paul, 1, 3),
            QStringLiteral("Ein Termin liegt bei Paul Berg außerhalb der Arbeitszeit, in einer Abwesenheit, in einem "
                           "Meeting oder auf einem bestehenden Termin. Trotzdem übergeben?"));
  EXPECT_TRUE(handoverMisfitText(paul, 2, 3).startsWith(QStringLiteral("2 von 3 Terminen liegen bei Paul Berg außerhalb")));
}

// ---- the flow with scripted answers

struct ScriptedPrompts : HandoverPrompts {
  // Left empty, it plays a dialog closed without an answer.
  std::optional<AppointmentConflictAction> action;
  std::optional<qint64> colleague;  // picks the candidate with this id
  bool acceptMisfits = false;
  // Logs every question with its counts in the order asked, so a test can check both which
  // questions came and which did not.
  QStringList asked;
  QStringList errors;
  QList<Therapist> offered;

  // None of the answers suspends, so the flow runs straight through without a dialog or a user.
  QCoro::Task<std::optional<AppointmentConflictAction>> chooseAction(Therapist, HandoverPlan plan) override {
    asked << QStringLiteral("choice %1/%2").arg(plan.assigned.size()).arg(plan.unassigned.size());
    co_return action;
  }
  QCoro::Task<std::optional<Therapist>> chooseColleague(Therapist, int count, QList<Therapist> candidates) override {
    asked << QStringLiteral("colleague %1").arg(count);
    offered = candidates;
    // Both sides are optionals, and two empty ones compare equal. Leaving `colleague` unset plays
    // a cancelled picker as long as every candidate has an id, which the flow's filter provides.
    for (const Therapist& t : candidates)
      if (t.id == colleague) co_return t;
    co_return std::nullopt;
  }
  QCoro::Task<bool> confirmMisfits(Therapist, int misfits, int handedOver) override {
    asked << QStringLiteral("misfits %1/%2").arg(misfits).arg(handedOver);
    co_return acceptMisfits;
  }
  void showError(const QString& text) override { errors << text; }
  // The owner of the dialogs counts as present throughout, so the flow is never cut short for that
  // reason.
  bool mounted() const override { return true; }
};

// Runs the real service on sources held by the fixture. Loading, planning, questions and the write
// all take their normal path; only the data, the clock, the answers and the backend call are
// supplied here.
class HandoverFlow : public ::testing::Test {
 protected:
  HandoverTeam team;
  QList<AppointmentWithDetails> window;
  QList<Json> calls;
  bool refuse = false;

  // The sources capture the fixture and read `window`, `team` and `refuse` when they are called. A
  // test may therefore change them between two runs, and each new service sees the current values.
  AbsenceService service() {
    AbsenceService::Sources s;
    s.appointments = [this] { return Stream<AppointmentItems>::value(sharedItems(window)); };
    s.therapists = [this] { return Stream<TherapistItems>::value(team.items()); };
    s.now = [] { return handoverNow(); };
    s.rpc = [this](QString name, Json params) -> QCoro::Task<Json> {
      // EXPECT and not ASSERT, because ASSERT leaves with a plain `return`, which a coroutine does
      // not allow.
      EXPECT_EQ(name, QStringLiteral("hand_over_appointments"));
      // Recorded before the refusal below, so `calls` also counts a call that failed.
      calls.append(params);
      if (refuse) throw std::runtime_error("409 overlapping");
      co_return Json{{"absence_id", 77}};
    };
    return AbsenceService(std::move(s));
  }
  HandoverOutcome run(ScriptedPrompts& prompts, std::optional<TherapistAbsence> absence = std::nullopt) {
    // The service is a local that outlives both waits. Its sources are lambdas, one of them a
    // coroutine that uses its captures while running, so the service must not go before the tasks
    // are done.
    AbsenceService svc = service();
    // The end at midnight covers all of Wednesday. The affected appointments are loaded first and
    // passed on, as the flow itself does not look them up.
    const QList<AppointmentWithDetails> affected =
        QCoro::waitFor(svc.affectedAppointments(1, at(2026, 3, 4), at(2026, 3, 4, 0, 0)));
    return QCoro::waitFor(handOverAppointmentsForAbsence(svc, prompts, affected, team.tina.therapist, absence));
  }
  // Covers the same Wednesday as the period in `run`, here with the explicit end 23:59 that the
  // form produces.
  static TherapistAbsence vacation() {
    TherapistAbsence a;
    a.therapistId = 1;
    a.startDate = at(2026, 3, 4);
    a.endDate = at(2026, 3, 4, 23, 59);
    a.reason = QStringLiteral("Urlaub");
    return a;
  }
};

// The only appointment is on Thursday, outside the absence. `proceed` together with no call means
// that the flow has not saved the absence and leaves that to its caller.
TEST_F(HandoverFlow, WithoutAffectedAppointmentsNothingIsAsked) {
  window = {handoverBooked(10, 1, at(2026, 3, 5, 9), at(2026, 3, 5, 10))};
  ScriptedPrompts prompts;
  EXPECT_EQ(run(prompts, vacation()), HandoverOutcome::proceed);
  EXPECT_TRUE(prompts.asked.isEmpty());
  EXPECT_TRUE(calls.isEmpty());
}

// Abort and a dismissed dialog both stop, so the absence is not saved either. Ignore lets the
// caller go on and leaves the appointments as they are. "choice 1/0" says that Paul could have
// taken the one appointment.
TEST_F(HandoverFlow, AbortAndIgnoreWriteNothing) {
  window = {handoverBooked(10, 1, wed(9), wed(10), {1})};
  for (auto [action, outcome] : {std::pair{std::optional(AppointmentConflictAction::abort), HandoverOutcome::stop},
                                 std::pair{std::optional<AppointmentConflictAction>(), HandoverOutcome::stop},
                                 std::pair{std::optional(AppointmentConflictAction::ignore), HandoverOutcome::proceed}}) {
    ScriptedPrompts prompts;
    prompts.action = action;
    EXPECT_EQ(run(prompts, vacation()), outcome);
    EXPECT_EQ(prompts.asked, QStringList{QStringLiteral("choice 1/0")});
  }
  // `calls` is not cleared between the rounds, so this one check covers all three answers.
  EXPECT_TRUE(calls.isEmpty());
}

// Cancelling takes every affected appointment, including the one at 18:00 that no colleague could
// take by plan. The absence travels in the same call, and `absenceSaved` tells the caller not to
// save it a second time.
TEST_F(HandoverFlow, CancelAllCancelsByTheOfficeWithTheAbsenceInOneCall) {
  window = {handoverBooked(10, 1, wed(9), wed(10)), handoverBooked(11, 1, wed(18), wed(19))};
  ScriptedPrompts prompts;
  prompts.action = AppointmentConflictAction::cancelAll;
  EXPECT_EQ(run(prompts, vacation()), HandoverOutcome::absenceSaved);
  ASSERT_EQ(calls.size(), 1);
  EXPECT_EQ(calls[0]["p_cancel_ids"], Json::array({10, 11}));
  EXPECT_TRUE(calls[0]["p_transfers"].empty());
  EXPECT_EQ(calls[0]["p_absence"]["therapist_id"], 1);
}

TEST_F(HandoverFlow, TransferMovesPlannedTargetsAndTheRestToTheChosenColleague) {
  // At 09:00 Paul is free and becomes the planned target. 18:00 is outside everybody's hours, so
  // the second appointment is left for the chosen colleague.
  window = {handoverBooked(10, 1, wed(9), wed(10), {1}), handoverBooked(11, 1, wed(18), wed(19), {1})};
  ScriptedPrompts prompts;
  prompts.action = AppointmentConflictAction::transfer;
  prompts.colleague = 4;  // Sven: 18:00 is after his hours
  prompts.acceptMisfits = true;
  // No absence is passed here, so the call carries a null one and the outcome is `proceed`, not
  // `absenceSaved`, although the transfers were written.
  EXPECT_EQ(run(prompts), HandoverOutcome::proceed);
  // The last two questions concern only the appointment left over. Its count is 1 and its misfits
  // are 1 of 1; the one already planned for Paul is not included.
  EXPECT_EQ(prompts.asked, (QStringList{QStringLiteral("choice 1/1"), QStringLiteral("colleague 1"),
                                        QStringLiteral("misfits 1/1")}));
  // Candidates: active colleagues with an id, whatever their role.
  QList<qint64> offered;
  for (const Therapist& t : prompts.offered) offered.append(*t.id);
  // Tina, who is absent, and Inge, who is inactive, are missing. Sven is offered despite his other
  // role.
  EXPECT_EQ(offered, (QList<qint64>{2, 3, 4}));
  ASSERT_EQ(calls.size(), 1);
  // One call carries both kinds of transfer, the planned one first and then the one for the chosen
  // colleague.
  EXPECT_EQ(calls[0]["p_transfers"], Json::array({Json{{"appointment_id", 10}, {"therapist_id", 2}},
                                                  Json{{"appointment_id", 11}, {"therapist_id", 4}}}));
  EXPECT_TRUE(calls[0]["p_absence"].is_null());
}

// Four ways for the flow to end in `stop`. The order of the blocks matters: the first two expect
// that no call was recorded, and the third records one.
TEST_F(HandoverFlow, RefusedMisfitsNoColleagueAndAFailedWriteStop) {
  window = {handoverBooked(11, 1, wed(18), wed(19))};
  {
    // `acceptMisfits` keeps its default false. Paul's day ends at 17:00, so the question about
    // misfits comes up and is refused before anything is written.
    ScriptedPrompts prompts;
    prompts.action = AppointmentConflictAction::transfer;
    prompts.colleague = 2;
    EXPECT_EQ(run(prompts, vacation()), HandoverOutcome::stop);
    EXPECT_EQ(prompts.asked.last(), QStringLiteral("misfits 1/1"));
    EXPECT_TRUE(calls.isEmpty());
  }
  {
    ScriptedPrompts prompts;
    prompts.action = AppointmentConflictAction::transfer;  // the picker cancelled
    EXPECT_EQ(run(prompts, vacation()), HandoverOutcome::stop);
    EXPECT_TRUE(calls.isEmpty());
  }
  {
    // The exception from the backend call does not leave the flow. It becomes one error message
    // and `stop`, so the caller does not save the absence after a failed transfer.
    refuse = true;
    ScriptedPrompts prompts;
    prompts.action = AppointmentConflictAction::transfer;
    prompts.colleague = 2;
    prompts.acceptMisfits = true;
    EXPECT_EQ(run(prompts, vacation()), HandoverOutcome::stop);
    EXPECT_EQ(prompts.errors, QStringList{QStringLiteral("Termine konnten nicht übertragen werden.")});
  }
  {
    // Each remaining colleague drops out for a different reason: inactive, deleted, or without an
    // id. Inge is inactive from the start, so no candidate is left and the flow reports an error
    // instead of opening an empty picker.
    team.paul.therapist.active = false;
    team.rita.therapist.deleted = true;
    team.sven.therapist.id.reset();
    ScriptedPrompts prompts;
    prompts.action = AppointmentConflictAction::transfer;
    EXPECT_EQ(run(prompts, vacation()), HandoverOutcome::stop);
    EXPECT_EQ(prompts.errors, QStringList{QStringLiteral("Kein anderer Therapeut für die Übergabe vorhanden.")});
  }
}

}  // namespace
}  // namespace tolvane
