// The finder's state record and the decisions between the engine and the
// state: therapist choice, double appointments, the growing horizon, the
// planner store's updates and the duration choices.
#include "planning/finder/AddAppointmentState.h"
#include "planning/finder/FinderPlanning.h"

#include <gtest/gtest.h>

#include <functional>

namespace tolvane {
namespace {

// Every fixture time lies in March 2026, so a test names only day, hour and minute. Day keys such
// as 20260309 further down depend on this month.
DateTime planningAt(int d, int h, int mi = 0) { return DateTime::local(2026, 3, d, h, mi); }
// Both ends take the same day, so this helper cannot build a range that runs past midnight.
TimeRange planningRange(int d, int h1, int m1, int h2, int m2) { return TimeRange{planningAt(d, h1, m1), planningAt(d, h2, m2)}; }
// The id is optional because the choice of a therapist for a tapped range is also tested with one
// that has none.
Therapist planningTherapist(std::optional<qint64> id, const char* name) {
  Therapist t;
  t.id = id;
  t.firstName = QString::fromUtf8(name);
  t.active = true;
  return t;
}

// Each call builds a new object. Two calls with the same id therefore give prescriptions that
// agree by id but differ as pointers, and the ordering test below relies on exactly that
// difference.
SharedPrescription planningRx(qint64 id, const char* kind, bool activated = false) {
  auto p = std::make_shared<PrescriptionWithDetails>();
  p->prescription.edit().id = id;
  p->prescription.edit().therapyType = QString::fromLatin1(kind);
  if (activated) p->prescription.edit().activatedAt = planningAt(1, 8);
  return p;
}

// Only the prescription is set; amount, duration, therapists and treatments keep the defaults of
// the record. That is enough for order and keys, which go by prescription.
FinderPlan planningPlan(const SharedPrescription& p) {
  FinderPlan plan;
  plan.prescription = p;
  return plan;
}

// A prescription without an id shows up as 0, which no fixture uses, so it would stand out in a
// failed comparison. The list must hold no null pointers, since each entry is dereferenced.
QList<qint64> idsOf(const QList<SharedPrescription>& list) {
  QList<qint64> ids;
  for (const SharedPrescription& p : list) ids << p->prescription->id.value_or(0);
  return ids;
}

// Two steps are checked in sequence: which open prescriptions are shown at all, and how the
// selected one and the existing plans then change that order. The second step takes the result of
// the first as its input.
TEST(FinderPlans, WhichOpenPrescriptionsArePlannedAndInWhichOrder) {
  const auto kg1 = planningRx(1, "physiotherapie");
  const auto kg2 = planningRx(2, "physiotherapie");
  const auto kg3 = planningRx(3, "physiotherapie", true);
  const auto ergo = planningRx(4, "sporttherapie");
  const QList<SharedPrescription> open{kg1, kg2, kg3, ergo};
  // The first of each kind and every activated one.
  const QList<SharedPrescription> shown = shownOpenPrescriptions(open);
  // Id 2 drops out because id 1 already stands for physiotherapie and 2 is not activated. Id 3 is
  // of the same kind but stays through its activation, and 4 is the first of its own kind.
  EXPECT_EQ(idsOf(shown), (QList<qint64>{1, 3, 4}));

  // Every row starts from the shown order 1, 3, 4. The selected prescription comes first, and a
  // planned one that is not shown replaces an unplanned one of its kind, so each expected list
  // keeps three entries.
  const struct {
    const char* what;
    SharedPrescription selected;
    QList<FinderPlan> plans;
    QList<qint64> order;
  } cases[] = {
      {"nothing selected", nullptr, {}, {1, 3, 4}},
      {"a shown one selected goes first", ergo, {}, {4, 1, 3}},
      // kg2 is not shown: the first shown of its kind gives way once.
      {"a hidden one selected", kg2, {}, {2, 3, 4}},
      // A plan of kg2 (no longer shown) takes the place of the unplanned kg1.
      {"a planned hidden one stays", ergo, {planningPlan(kg2)}, {4, 2, 3}},
      // kg1 keeps its place; the unplanned kg3 gives its own to the planned kg2.
      {"a planned shown one keeps its place", ergo, {planningPlan(kg2), planningPlan(kg1)}, {4, 1, 2}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(idsOf(planPrescriptionsInOrder(open, shown, c.selected, c.plans)), c.order) << c.what;

  // The selected one as freshly loaded.
  const auto staleErgo = planningRx(4, "sporttherapie");
  // This compares pointers, not ids. Though the selected object is another copy of id 4, the
  // result must hold the one from the open list, so that later steps work on the list's own data.
  EXPECT_EQ(planPrescriptionsInOrder(open, shown, staleErgo, {}).first(), ergo);

  const QList<FinderPlan> plans{planningPlan(kg1), planningPlan(ergo)};
  // The plan is looked up by prescription id: 4 belongs to the second plan, hence index 1.
  EXPECT_EQ(activePlanIndexOf(plans, 4), 1);
  // An id that no plan has falls back to 0. A result of 0 is therefore no proof that the first
  // plan matched.
  EXPECT_EQ(activePlanIndexOf(plans, 9), 0);
  // Keys go by prescription id, so a reloaded object with id 4 makes no difference. Order and
  // length do count: swapping the two plans or dropping one is reported as a difference.
  EXPECT_FALSE(planKeysDiffer(plans, {planningPlan(kg1), planningPlan(staleErgo)}));
  EXPECT_TRUE(planKeysDiffer(plans, {planningPlan(ergo), planningPlan(kg1)}));
  EXPECT_TRUE(planKeysDiffer(plans, {planningPlan(kg1)}));
}

TEST(FinderRun, TheEarliestSuggestionIsConfirmedAtOnceOnlyWhenEverythingAllows) {
  // The earliest range stands last on purpose. An implementation that simply took the first entry
  // would return the 25th and fail.
  const QList<TimeRange> suggestions{planningRange(25, 9, 0, 10, 0), planningRange(24, 14, 0, 15, 0),
                                     planningRange(24, 8, 0, 9, 0)};
  // This is the base on which each case makes its change: confirming is wanted and nothing speaks
  // against it.
  AutoConfirmFacts open;
  open.autoConfirm = true;
  const struct {
    const char* what;
    // Each case is written as a change to the base facts, so a row shows just the one or two facts
    // that decide it.
    std::function<void(AutoConfirmFacts&)> change;
    bool confirms;
  } cases[] = {
      {"plain", [](AutoConfirmFacts&) {}, true},
      {"no longer wanted", [](AutoConfirmFacts& f) { f.autoConfirm = false; }, false},
      {"something confirmed", [](AutoConfirmFacts& f) { f.anyConfirmed = true; }, false},
      {"request without its slots", [](AutoConfirmFacts& f) { f.requestText = true; }, false},
      {"request with its slots", [](AutoConfirmFacts& f) { f.requestText = f.availableSlots = true; }, true},
      {"preselected therapist not chosen", [](AutoConfirmFacts& f) { f.preselectedTherapistId = 3; }, false},
      {"preselected therapist chosen",
       [](AutoConfirmFacts& f) { f.preselectedTherapistId = f.selectedTherapistId = 3; }, true},
      {"another therapist chosen", [](AutoConfirmFacts& f) {
         // The therapist asked for is 3 but 4 is chosen. Having some therapist chosen is not
         // enough; the two ids must agree.
         f.preselectedTherapistId = 3;
         f.selectedTherapistId = 4;
       }, false},
  };
  for (const auto& c : cases) {
    // The copy keeps a change made by one case from leaking into the next.
    AutoConfirmFacts facts = open;
    c.change(facts);
    const std::optional<TimeRange> chosen = autoConfirmedSuggestion(facts, suggestions);
    EXPECT_EQ(chosen.has_value(), c.confirms) << c.what;
    // The 24th at 08:00 wins over the 24th at 14:00 and the 25th at 09:00, so the day is compared
    // before the hour.
    if (chosen) EXPECT_EQ(*chosen, planningRange(24, 8, 0, 9, 0)) << c.what;
  }
  // With no suggestions the answer is empty even though all the facts allow confirming.
  EXPECT_FALSE(autoConfirmedSuggestion(open, {}));
}

TEST(FinderRun, TheActiveRunTakesItsRangesAndNamesTheirTherapists) {
  const Therapist first = planningTherapist(1, "Ina");
  const Therapist own = planningTherapist(2, "Sven");
  auto rx = std::make_shared<const PrescriptionWithDetails>();
  auto rxWithId = std::make_shared<PrescriptionWithDetails>();
  rxWithId->prescription.edit().id = 7;
  Appointment booked;
  booked.start = planningAt(23, 9);
  booked.end = planningAt(23, 10);
  // The two slots share a therapist and differ in their prescription: the first has id 7, the one
  // the run is for, the second has none. Only that separates an own slot from a merely occupied
  // time.
  const QList<ConfirmedSlot> confirmed{{planningRange(24, 9, 0, 10, 0), std::make_shared<const Therapist>(own), rxWithId},
                                       {planningRange(24, 11, 0, 12, 0), std::make_shared<const Therapist>(own), nullptr}};
  const QList<TimeRange> suggestions{planningRange(25, 9, 0, 10, 0)};
  // The fourth argument is the therapist credited with the suggestions, the last one the
  // prescription id of the active plan.
  const ActiveRunRanges r = activeRunRanges({booked}, confirmed, suggestions, first, 7);
  // The order is fixed: booked appointments, then all confirmed slots of whatever plan, then the
  // suggestions. A foreign slot has to be in here too, or a second plan could be placed on top of
  // it.
  EXPECT_EQ(r.taken, (QList<TimeRange>{TimeRange{booked.start, booked.end}, confirmed[0].range, confirmed[1].range,
                                       suggestions[0]}));
  EXPECT_EQ(r.activeConfirmed, QList<TimeRange>{confirmed[0].range});
  // A suggestion carries no therapist of its own and gets the one passed in, Ina, while a
  // confirmed slot keeps the one it was confirmed with, Sven.
  EXPECT_EQ(r.therapistOfRange.value(suggestions[0]).id, first.id);
  EXPECT_EQ(r.therapistOfRange.value(confirmed[0].range).id, own.id);
  EXPECT_FALSE(r.therapistOfRange.contains(confirmed[1].range));  // another plan's slot
}

// The expected strings pin field names, order and formatting. Adding, renaming or moving a field
// in the state's text form means changing them together with it.
TEST(FinderState, TextFormNamesEveryFieldInOrder) {
  // A default state is used, so the text also records the defaults: an empty string prints as
  // nothing, an unset optional as null and an empty list as [].
  const QString text = AddAppointmentState{}.toString();
  EXPECT_TRUE(text.startsWith(QStringLiteral("AddAppointmentState(filterText: , loading: false, patients: [], "
                                             "selectedPatient: null, therapists: [], ")))
      << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("slotLength: 20, showWeeks: 20, availabilityCommited: false, "
                                           "openingHour: 7, closingHour: 18")));
  // The piece begins with closingHour again, overlapping the check before it, which proves that
  // requestText follows directly with no field in between.
  EXPECT_TRUE(text.contains(QStringLiteral("closingHour: 18, requestText: , wishHints: [], zoom: 1.0, "
                                           "seriesPanelDismissed: false, saving: false, schedulingMode: SchedulingMode.fixed, "
                                           "practiceZip: null, weekendsShown: false, singleTherapist: false, "
                                           "treatments: [], ")))
      << text.toStdString();
  EXPECT_TRUE(text.endsWith(QStringLiteral("activePlanIndex: 0, pairAppointments: true, planOrder: [])")));
  EXPECT_EQ(AppointmentsAmount{4}.toString(), QStringLiteral("AppointmentsAmount(4)"));
  EXPECT_TRUE(FinderPlan{}.toString().startsWith(QStringLiteral("FinderPlan(prescription: null, selectedTherapists: [], ")));
}

// Optional fields are wrapped twice when passed to copyWith. An absent outer value means the
// caller did not mention the field, while a present outer value holding an empty inner one means
// it shall be cleared.
TEST(FinderState, CopyTellsNotGivenFromClearAndResetsThePatientFilter) {
  AddAppointmentState s;
  s.filterText = QStringLiteral("Ber");
  s.selectedDuration = 30;
  s.selectedAmount = AppointmentsAmount{3};
  s.availableSlots = QList<TimeRange>{planningRange(9, 8, 0, 9, 0)};
  // Only loading is named here, so duration 30, amount 3 and the slots must survive, but the
  // filter text does not: unless it is given again, a copy comes out with an empty one.
  const AddAppointmentState kept = s.copyWith({.loading = true});
  EXPECT_EQ(kept.selectedDuration, 30);
  EXPECT_EQ(kept.selectedAmount, AppointmentsAmount{3});
  EXPECT_TRUE(kept.availableSlots.has_value());
  EXPECT_TRUE(kept.filterText.isEmpty());
  EXPECT_TRUE(kept.loading);
  // Designated initializers have to follow the order in which the fields are declared. The
  // explicit inner types matter as well, because a bare std::nullopt would leave the outer
  // optional empty and so mean not given.
  const AddAppointmentState cleared = s.copyWith({.selectedAmount = std::optional<AppointmentsAmount>{},
                                                  .selectedDuration = std::optional<int>{},
                                                  .availableSlots = std::optional<QList<TimeRange>>{}});
  EXPECT_EQ(cleared.selectedDuration, std::nullopt);
  EXPECT_EQ(cleared.selectedAmount, std::nullopt);
  EXPECT_FALSE(cleared.availableSlots.has_value());
}

TEST(FinderState, EntitiesCompareByIdentityAndValuesByValue) {
  AddAppointmentState a;
  a.selectedTherapists = {planningTherapist(1, "Ina")};
  // QList copies share their data until one is written to, and the equality of therapist lists
  // builds on that.
  AddAppointmentState b = a;
  EXPECT_EQ(a, b);  // a copy shares the list
  // The same id and name in a list built anew still count as a change. Code that reloads
  // therapists must expect the state to compare as different.
  b.selectedTherapists = {planningTherapist(1, "Ina")};
  EXPECT_FALSE(a == b);  // read afresh: another list
  // Both states are copied from a, so their therapist lists stay shared and only the suggestions
  // can decide the comparison. Two separately built lists with equal ranges are equal.
  AddAppointmentState c = a;
  c.suggestions = {planningRange(9, 8, 0, 9, 0)};
  AddAppointmentState d = a;
  d.suggestions = {planningRange(9, 8, 0, 9, 0)};
  EXPECT_EQ(c, d);
}

TEST(FinderState, AmountsAreClampedToOneHundred) {
  // Zero does not become the smallest amount but no amount at all, whereas 150 is cut to 100.
  EXPECT_EQ(AppointmentsAmount::clamped(0), std::nullopt);
  EXPECT_EQ(AppointmentsAmount::clamped(150), AppointmentsAmount{100});
  EXPECT_EQ(AppointmentsAmount::clamped(7), AppointmentsAmount{7});
  // The offered amounts run from 1 to 100 and so match the upper bound of the clamping.
  const QList<AppointmentsAmount> all = AppointmentsAmount::all();
  ASSERT_EQ(all.size(), 100);
  EXPECT_EQ(all.first().value, 1);
  EXPECT_EQ(all.last().value, 100);
}

// A frequency is split into two numbers, the weeks between rounds and the appointments in a week.
// Every three weeks gives 3 and 1, three times a week gives 1 and 3; in no row are both above one.
TEST(FinderPlanning, FrequencyGivesWeeklyInputs) {
  struct Case {
    AppointmentFrequency f;
    int interval, perWeek;
  };
  for (const Case& c : QList<Case>{{AppointmentFrequency::everyTwoWeeks, 2, 1},
                                   {AppointmentFrequency::everyThreeWeeks, 3, 1},
                                   {AppointmentFrequency::weeklyOnce, 1, 1},
                                   {AppointmentFrequency::weeklyThrice, 1, 3},
                                   {AppointmentFrequency::weeklyFiveTimes, 1, 5}}) {
    EXPECT_EQ(weekIntervalOf(c.f), c.interval);
    EXPECT_EQ(perWeekCountOf(c.f), c.perWeek);
  }
}

TEST(FinderPlanning, HorizonGrowsOnlyForARunOverTheCurrentHorizon) {
  // Growing needs all of it together: a horizon below the limit, none given by the caller, a run
  // that covered the current horizon, and a last number still larger than the one before it, here
  // 5 against 2.
  EXPECT_TRUE(shouldLoadMoreWeeks(20, false, 20, 2, 5));
  // At 100 weeks there is still room for a further step; at 120 there is none, even with nothing
  // reached.
  EXPECT_TRUE(shouldLoadMoreWeeks(100, false, 100, 0, 1));
  EXPECT_FALSE(shouldLoadMoreWeeks(120, false, 120, 0, 1));  // the last step
  EXPECT_FALSE(shouldLoadMoreWeeks(20, true, 20, 0, 1));     // the caller gave the horizon
  EXPECT_FALSE(shouldLoadMoreWeeks(40, false, 20, 0, 1));    // a run with a weeks argument
  // 5 against 5 leaves nothing to look for, so the horizon stays although every other condition
  // would let it grow.
  EXPECT_FALSE(shouldLoadMoreWeeks(20, false, 20, 5, 5));
}

TEST(FinderPlanning, EachTherapistKeepsOnlyTimeTheEarlierOnesDoNotHave) {
  const RangesByTherapist ranges = {{1, {planningRange(9, 8, 0, 12, 0)}}, {2, {planningRange(9, 10, 0, 14, 0)}}};
  // The order of the id list sets the priority. Therapist 1 keeps 08:00 to 12:00 whole, and
  // therapist 2 loses the shared 10:00 to 12:00 and keeps 12:00 to 14:00.
  const RangesByTherapist out = exclusiveRangesPerTherapist({1, 2, 3}, ranges);
  EXPECT_EQ(out.value(1), QList<TimeRange>{planningRange(9, 8, 0, 12, 0)});
  EXPECT_EQ(out.value(2), QList<TimeRange>{planningRange(9, 12, 0, 14, 0)});
  // Therapist 3 is in the list but has no ranges in the input, which must give an empty result and
  // not a failure.
  EXPECT_TRUE(out.value(3).isEmpty());
}

TEST(FinderPlanning, TherapistOfATappedRange) {
  const Therapist a = planningTherapist(1, "A");
  const Therapist b = planningTherapist(2, "B");
  // Half an hour from 10:00; the free and blocked times in the cases are to be read against it.
  const TimeRange tap = planningRange(9, 10, 0, 10, 30);
  struct Case {
    const char* name;
    QList<Therapist> therapists;
    RangesByTherapist available, blocked;
    std::optional<qint64> expected;
  };
  // The choice falls in stages: someone free at that time, then someone not blocked, then the
  // first of the list. In the third case B's block ends at 10:15 and covers only half of the tap,
  // yet it counts, so A is returned as the first.
  const QList<Case> cases = {
      {"only B is free there", {a, b}, {{2, {planningRange(9, 9, 0, 12, 0)}}}, {}, 2},
      {"nobody free, A blocked", {a, b}, {}, {{1, {planningRange(9, 10, 0, 11, 0)}}}, 2},
      {"both blocked", {a, b}, {}, {{1, {planningRange(9, 10, 0, 11, 0)}}, {2, {planningRange(9, 9, 0, 10, 15)}}}, 1},
      {"a therapist without id only as the last resort", {planningTherapist(std::nullopt, "X"), b}, {}, {{2, {tap}}}, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<Therapist> picked = pickTherapistForRange(tap, c.therapists, c.available, c.blocked);
    // The picked therapist may have no id, as in the last case. Whether somebody was found is
    // therefore a separate question from which id was found, and it must be settled before the
    // value is read.
    ASSERT_TRUE(picked.has_value()) << c.name;
    EXPECT_EQ(picked->id, c.expected) << c.name;
  }
  // Only an empty list of therapists leads to no answer here; being blocked did not prevent one
  // above.
  EXPECT_FALSE(pickTherapistForRange(tap, {}, {}, {}).has_value());
}

TEST(FinderPlanning, DoubleAppointmentGoesRightAfterElseRightBeforeWithTheSameTherapist) {
  const Therapist a = planningTherapist(1, "A");
  const Therapist b = planningTherapist(2, "B");
  const TimeRange active = planningRange(10, 10, 0, 10, 30);
  // The pairing input holds just a pointer to this table, so the table has to live as long as the
  // input is used.
  const QHash<TimeRange, Therapist> lookup = {{active, a}};
  PairingInput in;
  // Both therapists are free around 10:00. That A is still chosen shows that the therapist of the
  // active range decides, not the larger free time.
  in.available = {{1, {planningRange(10, 9, 0, 12, 0)}}, {2, {planningRange(10, 8, 0, 18, 0)}}};
  in.durationMinutes = 30;
  in.therapistOfRange = &lookup;
  in.count = 1;
  // The active range itself is among the taken ones, so a paired slot cannot land on top of it.
  in.taken = {active};
  in.therapists = {a, b};
  in.activeRanges = {active};
  QList<PlacedSlot> placed = pairWithActivePlan(in);
  ASSERT_EQ(placed.size(), 1);
  // The active range ends at 10:30, and the 30 minutes are put directly behind it without a gap.
  EXPECT_EQ(placed[0].range, planningRange(10, 10, 30, 11, 0));
  EXPECT_EQ(placed[0].therapist.id, 1);

  in.taken << planningRange(10, 10, 30, 11, 0);  // after is taken: before
  placed = pairWithActivePlan(in);
  ASSERT_EQ(placed.size(), 1);
  // With 10:30 to 11:00 gone, the slot moves to the 30 minutes ending at 10:00, which A's free
  // time from 09:00 still covers.
  EXPECT_EQ(placed[0].range, planningRange(10, 9, 30, 10, 0));

  // A is not free around it; B stands for no active range and its free
  // time lies on the active range's day.
  in.available = {{2, {planningRange(10, 8, 0, 18, 0)}}};
  // Free time with another therapist is no substitute on this day: rather than pairing with B, the
  // result stays empty.
  EXPECT_TRUE(pairWithActivePlan(in).isEmpty());

  in.count = 0;  // the plan is covered by its confirmed slots
  EXPECT_TRUE(pairWithActivePlan(in).isEmpty());
}

TEST(FinderPlanning, WithoutPairingAProposalMovesWithinTheFreeTimeOfItsDay) {
  const Therapist a = planningTherapist(1, "A");
  // The 30 minute proposal at 09:00 collides with the range taken until 09:40. It is moved to
  // 09:45 and not to the first free minute, so starts are not simply the end of the taken time.
  const QList<PlacedSlot> placed = placeWithoutOverlap({{1, {planningRange(10, 9, 0, 12, 0)}}}, 30, 2,
                                                       {planningRange(10, 9, 0, 9, 40)}, {planningRange(10, 9, 0, 9, 30)}, {a});
  ASSERT_EQ(placed.size(), 1);
  EXPECT_EQ(placed[0].range, planningRange(10, 9, 45, 10, 15));
}

TEST(FinderPlanning, DurationChoicesAreSortedWithoutRepeats) {
  // Both results share 15, 20, 30, 60, 90, 120, 150 and 180. This one adds 40, 80 and 100,
  // multiples of the 20 passed in, and the 45; 60 is a multiple too but appears once. The second
  // call adds only its 75.
  EXPECT_EQ(durationChoices(20, 45, std::nullopt),
            (QList<int>{15, 20, 30, 40, 45, 60, 80, 90, 100, 120, 150, 180}));
  EXPECT_EQ(durationChoices(30, std::nullopt, 75), (QList<int>{15, 20, 30, 60, 75, 90, 120, 150, 180}));
}

TEST(FinderPlanning, PlannerStoreTellsOnlyTheDaysThatChanged) {
  PlannerEventStore store;
  // Events last one hour and differ by day, hour and type alone, so an event built again with the
  // same arguments stands for the same entry.
  const auto event = [](int day, int hour, CalendarEntryType type) {
    return plannerEventOf(CalendarEntry{type, planningRange(day, hour, 0, hour + 1, 0), 1, 5});
  };
  syncPlannerStore(store, {event(9, 8, CalendarEntryType::appointmentSuggestion),
                           event(10, 8, CalendarEntryType::patientAvailable),
                           event(11, 8, CalendarEntryType::therapistBlocked)});
  // A day key is the date written as one number, year, month, day, and the keys come in ascending
  // order.
  EXPECT_EQ(store.dayKeys(), (QList<int>{20260309, 20260310, 20260311}));

  QList<int> told;
  // Listening starts after the first fill, so that fill is not recorded. Day 12 has no events yet,
  // but its notifier can already be connected to and must fire when the first event arrives.
  for (int d : {9, 10, 11, 12}) {
    QObject::connect(&store.dayNotifier(QDate(2026, 3, d)), &ui::DayChangeNotifier::changed,
                     [&told, d] { told << d; });
  }
  int storeTold = 0;
  QObject::connect(&store, &CalendarEventStoreBase::changed, [&storeTold] { ++storeTold; });
  // Days 9 and 11 get the events they already had, day 10 has its event moved from 08:00 to 09:00,
  // and day 12 is new.
  syncPlannerStore(store, {event(9, 8, CalendarEntryType::appointmentSuggestion),
                           event(10, 9, CalendarEntryType::patientAvailable),
                           event(11, 8, CalendarEntryType::therapistBlocked),
                           event(12, 8, CalendarEntryType::patientAvailable)});
  // A day may be told more than once and in any order; the test fixes only which days are told, so
  // the list is sorted and stripped of repeats first.
  std::sort(told.begin(), told.end());
  told.erase(std::unique(told.begin(), told.end()), told.end());
  EXPECT_EQ(told, (QList<int>{10, 12}));
  // At least one signal of the whole store is required; how many it sends for one sync is left
  // open.
  EXPECT_GE(storeTold, 1);
  EXPECT_EQ(store.size(), 4);

  told.clear();
  // Adding nothing must stay silent, or views would redraw without cause.
  addAll(store, {});
  EXPECT_TRUE(told.isEmpty());
}

TEST(FinderPlanning, PlannerEventsAreCutToTheVisibleHours) {
  const CalendarEntry early{CalendarEntryType::therapistBlocked, planningRange(9, 0, 0, 8, 0), 1, std::nullopt};
  // Midnight to 08:00 loses the part before opening at 7 and keeps the hour from 07:00.
  EXPECT_EQ(clipToVisibleHours(early, 7, 18)->range, planningRange(9, 7, 0, 8, 0));
  const CalendarEntry night{CalendarEntryType::therapistBlocked, planningRange(9, 18, 0, 23, 0), 1, std::nullopt};
  // The block begins exactly at closing time, so nothing of it is visible and no entry is left,
  // not one of zero length.
  EXPECT_FALSE(clipToVisibleHours(night, 7, 18).has_value());
}

}  // namespace
}  // namespace tolvane

namespace tolvane {
namespace {

// The day store's own cases, with the planner's payload.
class PlannerStoreDays : public ::testing::Test {
 protected:
  // Two calls with the same day and hour give equal events, which the removal tests use to name an
  // event they did not keep.
  PlannerEvent eventAt(int day, int hour) {
    return plannerEventOf(CalendarEntry{CalendarEntryType::patientAvailable,
                                        TimeRange{DateTime::local(2026, 3, day, hour), DateTime::local(2026, 3, day, hour + 1)},
                                        1, 7});
  }
  // To be called after the store is filled, as otherwise the filling itself would already be
  // recorded.
  void listenTo(int day) {
    QObject::connect(&store.dayNotifier(QDate(2026, 3, day)), &ui::DayChangeNotifier::changed, [this, day] { told << day; });
  }
  PlannerEventStore store;
  QList<int> told;
};

TEST_F(PlannerStoreDays, ReplacingWithNothingTellsEveryDayThatHadEvents) {
  store.replaceAll({eventAt(9, 8), eventAt(10, 8), eventAt(11, 8)});
  for (int d : {9, 10, 11}) listenTo(d);
  // The new list names no day at all, so the days to tell can only come from the old content.
  // Without that, views would keep showing events that are gone.
  store.replaceAll({});
  std::sort(told.begin(), told.end());
  EXPECT_EQ(told, (QList<int>{9, 10, 11}));
  EXPECT_TRUE(store.dayKeys().isEmpty());
}

TEST_F(PlannerStoreDays, ADaysListIsOrderedByStartAndTheWholeListKeepsItsOrder) {
  // The later event goes in first, so that sorting by start and keeping the given order lead to
  // different results.
  store.replaceAll({eventAt(9, 14), eventAt(9, 9)});
  const QList<PlannerEvent> day = store.eventsOnDay(QDate(2026, 3, 9), false);
  ASSERT_EQ(day.size(), 2);
  EXPECT_EQ(day[0].start.hour(), 9);
  EXPECT_EQ(store.allEvents()[0].start.hour(), 14);
}

TEST_F(PlannerStoreDays, RemovingAnUnknownEventTellsNobody) {
  store.replaceAll({eventAt(9, 8)});
  listenTo(9);
  // Day 9 exists and has a listener, but nothing starts there at 10:00. A matching day alone must
  // neither remove nor tell anything.
  store.removeEvent(eventAt(9, 10));
  EXPECT_TRUE(told.isEmpty());
  EXPECT_EQ(store.size(), 1);
}

TEST_F(PlannerStoreDays, RemovingTheOnlyEventOfADayDropsTheDay) {
  store.replaceAll({eventAt(9, 8), eventAt(10, 8)});
  listenTo(9);
  // The event passed in is built anew, so the store has to find it by its content and not by
  // identity.
  store.removeEvent(eventAt(9, 8));
  // Unlike in the sync test there is no sorting or merging here: one removal tells its day exactly
  // once.
  EXPECT_EQ(told, QList<int>{9});
  EXPECT_EQ(store.dayKeys(), QList<int>{20260310});
}


// ---- a run's inputs and the planner's entries

SharedPrescription planningPrescription(qint64 id) {
  PrescriptionWithDetails p;
  p.prescription.edit().id = id;
  return std::make_shared<const PrescriptionWithDetails>(p);
}

TEST(FinderRunInputs, TheRhythmTheAmountAndWhichConfirmedTimesArePlansOwn) {
  const SharedPrescription first = planningPrescription(1);
  const SharedPrescription second = planningPrescription(2);
  auto ina = std::make_shared<const Therapist>(planningTherapist(5, "Ina"));
  // The first slot has a therapist and belongs to prescription 1, the plan the run is for. The
  // second has no therapist and belongs to prescription 2.
  const QList<ConfirmedSlot> confirmed = {{planningRange(9, 8, 0, 8, 30), ina, first},
                                          {planningRange(10, 9, 0, 9, 30), nullptr, second}};
  using F = AppointmentFrequency;
  struct Case {
    const char* name;
    std::optional<int> amount;
    std::optional<F> frequency;
    // This flag decides whether prescriptions are compared at all. With a single plan the slot of
    // prescription 2 also counts as its own.
    bool severalPlans;
    std::optional<int> perWeek;
    int interval;
    QList<ConfirmedRange> own;
    QList<TimeRange> elsewhere;
  };
  const ConfirmedRange inasTime{planningRange(9, 8, 0, 8, 30), 5};
  // The slot has no therapist, so its range is passed on without a therapist id instead of being
  // dropped.
  const ConfirmedRange secondsTime{planningRange(10, 9, 0, 9, 30), std::nullopt};
  const Case cases[] = {
      {"twice a week, one plan: every confirmed time is its own", 6, F::weeklyTwice, false, 2, 1,
       {inasTime, secondsTime}, {}},
      {"every two weeks", 6, F::everyTwoWeeks, false, 1, 2, {inasTime, secondsTime}, {}},
      {"a single appointment has no rhythm", 1, F::weeklyThrice, false, std::nullopt, 1, {inasTime, secondsTime}, {}},
      {"no frequency", 4, std::nullopt, false, std::nullopt, 1, {inasTime, secondsTime}, {}},
      {"several plans: the others' times are taken", 6, F::weeklyOnce, true, 1, 1, {inasTime},
       {planningRange(10, 9, 0, 9, 30)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<AppointmentsAmount> amount =
        c.amount ? std::optional<AppointmentsAmount>(AppointmentsAmount{*c.amount}) : std::nullopt;
    const FinderRunInputs in =
        finderRunInputs(amount, c.frequency, 30, 1, {planningTherapist(5, "Ina")}, confirmed, c.severalPlans);
    // The amount goes through unreduced: 6 stays 6 although one or two times are already
    // confirmed.
    EXPECT_EQ(in.wanted, c.amount);
    // An amount of 1 overrides the frequency: three times a week gives no weekly count and the
    // interval falls back to 1, just as with no frequency.
    EXPECT_EQ(in.perWeek, c.perWeek);
    EXPECT_EQ(in.weekInterval, c.interval);
    EXPECT_EQ(in.duration, std::optional<int>(30));
    EXPECT_EQ(in.planKey, std::optional<qint64>(1));
    EXPECT_EQ(in.confirmed, c.own);
    EXPECT_EQ(in.confirmedElsewhere, c.elsewhere);
    ASSERT_EQ(in.therapists.size(), 1);
  }
}

TEST(FinderRunInputs, TheShownHoursWidenToThePatientsAppointments) {
  const auto booked = [](int h1, int m1, int h2, int m2) {
    Appointment a;
    a.start = planningAt(9, h1, m1);
    a.end = planningAt(9, h2, m2);
    return a;
  };
  struct Case {
    const char* name;
    QList<Appointment> appointments;
    std::pair<int, int> hours;
  };
  const Case cases[] = {
      {"none", {}, {7, 18}},
      {"inside", {booked(9, 0, 10, 0)}, {7, 18}},
      {"earlier", {booked(6, 30, 7, 0)}, {6, 18}},
      {"an end on the hour", {booked(17, 0, 19, 0)}, {7, 19}},
      {"an end past the hour takes that hour", {booked(18, 0, 19, 15)}, {7, 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The hours only ever widen. A start at 06:30 is rounded down to 6 and an end at 19:15 up to
    // 20, while 19:00 sharp stays 19 and 09:00 to 10:00 leaves 7 to 18 alone.
    EXPECT_EQ(hoursAround(7, 18, c.appointments), c.hours);
  }
}

TEST(FinderPlannerEntries, TheActivePlansNewTimesAndAFurtherPlansEntriesCarryTheirPlan) {
  using T = CalendarEntryType;
  const TimeRange own = planningRange(9, 8, 0, 8, 30);
  const TimeRange other = planningRange(9, 9, 0, 9, 30);
  const QList<ConfirmedSlot> confirmed = {{own, nullptr, planningPrescription(2)}};
  const QList<CalendarEntry> active = {{T::patientNew, own, 5, std::nullopt}, {T::patientNew, other, 5, std::nullopt},
                                       {T::patientAvailable, other, 5, std::nullopt}};
  // The new entry whose range equals the confirmed slot takes over that slot's prescription 2. The
  // other new entry has no such slot and stays without a plan, and the free time is not touched.
  EXPECT_EQ(activePlanEntries(active, confirmed),
            (QList<CalendarEntry>{{T::patientNew, own, 5, 2}, {T::patientNew, other, 5, std::nullopt},
                                  {T::patientAvailable, other, 5, std::nullopt}}));

  // The run's own suggestion and the slot finally placed are kept apart by an hour, so the result
  // shows which of them became what.
  const TimeRange proposed = planningRange(10, 8, 0, 8, 30);
  const TimeRange placed = planningRange(10, 9, 0, 9, 30);
  const QList<CalendarEntry> run = {{T::patientAvailable, other, 5, std::nullopt},
                                    {T::therapistBlocked, other, 6, std::nullopt},
                                    {T::patientOld, own, 5, std::nullopt},
                                    {T::patientNew, own, 5, std::nullopt},
                                    {T::appointmentSuggestion, proposed, 5, std::nullopt}};
  // The run's suggestion turns into free time of plan 3, and the placed slot becomes the
  // suggestion, with therapist 6 from the slot rather than 5 from the run. The patientOld entry is
  // left out, and the plain free and blocked times carry no plan.
  EXPECT_EQ(furtherPlanEntries(run, 3, {PlacedSlot{placed, planningTherapist(6, "Sven")}}),
            (QList<CalendarEntry>{{T::patientAvailable, other, 5, std::nullopt},
                                  {T::therapistBlocked, other, 6, std::nullopt},
                                  {T::patientNew, own, 5, 3},
                                  {T::patientAvailable, proposed, 5, 3},
                                  {T::appointmentSuggestion, placed, 6, 3}}));
}


TEST(FinderRunInputs, AFurtherPlanAsksForWhatItsAmountStillWantsAtItsLength) {
  const SharedPrescription mine = planningPrescription(2);
  const SharedPrescription other = planningPrescription(3);
  const QList<ConfirmedSlot> confirmed = {{planningRange(9, 8, 0, 8, 30), nullptr, mine},
                                          {planningRange(9, 9, 0, 9, 30), nullptr, other}};
  struct Case {
    const char* name;
    std::optional<int> amount;
    std::optional<int> planDuration;
    std::optional<int> activeDuration;
    // Amount 4 less the one confirmed time of this plan gives 3. Without an amount the count is
    // -1, so a reader has to test for less than one and not for zero.
    int count;
    int minutes;
  };
  const Case cases[] = {
      {"its own length; only its own confirmed times count", 4, 45, 30, 3, 45},
      {"else the active plan's length", 4, std::nullopt, 30, 3, 30},
      {"else an hour", 4, std::nullopt, std::nullopt, 3, 60},
      {"no amount wants nothing more", std::nullopt, 45, 30, -1, 45},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FinderPlan plan;
    plan.prescription = mine;
    if (c.amount) plan.selectedAmount = AppointmentsAmount{*c.amount};
    plan.selectedDuration = c.planDuration;
    const PairingInput in = furtherPlanDemand(plan, confirmed, c.activeDuration);
    // The slot at 09:00 belongs to prescription 3 and must not appear, or this plan would ask for
    // one appointment too few.
    EXPECT_EQ(in.confirmedStarts, QList<DateTime>{planningAt(9, 8, 0)});
    EXPECT_EQ(in.count, c.count);
    // The length is taken from the plan, then from the active plan, then 60 minutes: 45, 30 and 60
    // in the first three cases.
    EXPECT_EQ(in.durationMinutes, c.minutes);
  }
}

}  // namespace
}  // namespace tolvane
