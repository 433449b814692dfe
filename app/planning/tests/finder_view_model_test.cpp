// The appointment finder's state holder over the real local tables: plans
// per prescription, the therapist and amount derivations, the computation
// with its planner store, the request text's timers, the availability
// write through the local backend, and overlapping runs.
#include "../../ui/tests/support/RecordingRoute.h"
#include "core/Log.h"
#include "data/sync/ConnectivityWatch.h"
#include "mails/AppointmentMails.h"
#include "mails/AppointmentMails.h"
#include "planning/finder/AddAppointmentViewModel.h"
#include "planning/finder/FinderPage.h"
#include "planning/finder/FinderPlanning.h"
#include "planning/finder/FinderTexts.h"
#include "planning/finder/SwitchPrescriptionDialog.h"
#include "planning/waitlist/PatientAttentionService.h"
#include "planning/waitlist/WaitlistEntryPage.h"
#include "planning/waitlist/WaitlistPage.h"
#include "planning/waitlist/WaitlistSlotPicker.h"
#include "rest/Functions.h"
#include "shell/ProcessState.h"
#include "shell/ProcessState.h"
#include "shell/WindowCaptionBar.h"
#include "shell/routing/Navigator.h"
#include "shell/routing/RouteTable.h"
#include "ui/KitServices.h"
#include "ui/buttons/Buttons.h"
#include "ui/cards/SettingCards.h"
#include "ui/components/AnchoredPanel.h"
#include "ui/drag/DragAutoScroll.h"
#include "ui/drag/HoldRecognizer.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/OfflineBanner.h"
#include "ui/fields/Choices.h"
#include "ui/fields/FieldDecor.h"
#include "ui/fields/FormTextField.h"
#include "ui/fields/MultiChoiceField.h"
#include "ui/fields/SelectField.h"
#include "ui/theme/Colours.h"
#include "ui/theme/Theme.h"

#include "absences/HolidayService.h"
#include "planning/AppointmentWishService.h"
#include "shell/PreferenceStore.h"
#include "ui/feedback/Toast.h"

#include "PlanningToasts.h"

#include "../../data/tests/RepositoryFixture.h"
#include "../../data/tests/ReadModelRows.h"
#include "data/repositories/StreamCombiner.h"
#include "db/TableDaos.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>

#include "shell/page/PageFrame.h"
#include "ui/images/Avatars.h"
#include "ui/cards/Cards.h"
#include "ui/theme/Motion.h"
#include "ui/buttons/Buttons.h"
#include <QToolButton>

#include <coroutine>
#include <utility>
#include "../../data/tests/RequestRecorder.h"

#include <QComboBox>
#include <QScopeGuard>
#include <QVariantAnimation>

#include <gtest/gtest.h>

namespace tolvane {
namespace {

using testing::await;
using testing::runUntil;

// Monday 23 March 2026: the 20 weeks ahead hold the change to summer time.
DateTime kNow() { return DateTime::local(2026, 3, 23, 7, 0); }
// The year is fixed to that of kNow(), so a caller gives just month and day. With "now" at Monday
// 23 March 07:00, localTimeAt(3, 24, 9) is Tuesday of the first week shown and localTimeAt(4, 1,
// 11) is Wednesday of the second.
DateTime localTimeAt(int month, int day, int hour, int minute = 0) { return DateTime::local(2026, month, day, hour, minute); }

using Toasts = testing::PlanningToasts;

// The dialog open over `root` after the events so far, or null.
ui::AppDialog* openDialogOver(QWidget& root) {
  // Events are drained first because the dialogs here are opened by coroutines and queued work;
  // without this the search could run before the dialog exists and return null.
  testing::drainEvents();
  for (ui::AppDialog* d : root.findChildren<ui::AppDialog*>()) {
    // A closed dialog can remain a child of `root` until Qt gets round to deleting it, so being
    // found is not enough and closed ones are passed over. The first open one in child order is
    // returned.
    if (!d->isClosed()) return d;
  }
  return nullptr;
}

// A timer that fires only when the test says so.
class ManualTimer : public FinderTimer {
 public:
  // Starting keeps the interval for the test to read and arms the callback, but no clock runs. A
  // second start replaces both, which is how a restarted debounce looks to the test.
  void start(std::chrono::milliseconds interval, std::function<void()> onTimeout) override {
    this->interval = interval;
    callback = std::move(onTimeout);
    active = true;
  }
  // Stopping just clears the flag; interval and callback stay readable. fire() refuses to run a
  // stopped timer, so a callback that was called off cannot run by mistake.
  void stop() override { active = false; }
  bool isActive() const override { return active; }
  void fire() {
    ASSERT_TRUE(active);
    // The flag is cleared before the callback runs, so the callback may start the same timer again
    // and find it active afterwards. Clearing it later would wipe out that restart.
    active = false;
    callback();
  }
  std::chrono::milliseconds interval{0};
  std::function<void()> callback;
  bool active = false;
};

// Holds a coroutine until the test opens it.
struct Gate {
  // Handle of the coroutine that last suspended here. The gate does not own the frame; it merely
  // resumes it, so whatever the coroutine refers to must still be alive when open() is called.
  std::coroutine_handle<> waiting;
  bool isOpen = false;
  // Once the gate is open an await no longer suspends, so later loads through the same gate go
  // straight on.
  bool await_ready() const noexcept { return isOpen; }
  void await_suspend(std::coroutine_handle<> h) noexcept { waiting = h; }
  void await_resume() const noexcept {}
  void open() {
    // The flag is set before resuming, because the resumed coroutine runs inside this call and may
    // reach the gate again. Emptying the handle with exchange means a second open() finds nothing
    // to resume.
    isOpen = true;
    if (auto h = std::exchange(waiting, {})) h.resume();
  }
};

// There is no co_await or co_return in the body, so this is a plain function: the 503 is thrown at
// the call itself, before a task exists. A text that needs the AI therefore fails the same way in
// every test that uses this fixture.
QCoro::Task<FunctionResponse> noAi(QString, Json) { throw FunctionException(503, FunctionData{}); }
// Completes without waiting whatever duration it is given, so pauses the AI client makes between
// attempts cost the tests no time.
QCoro::Task<void> noPause(std::chrono::milliseconds) { co_return; }

class FinderTest : public testing::RepositoryTest {
 protected:
  // Order matters here. Sign-in and wiring come first, the services are registered before
  // finderServicesFrom() looks into the locator, and the office is loaded before setOffice() reads
  // it. The patient comes last because the row needs the office id, and it goes through
  // entities().add() so that it gets a backend id.
  void SetUp() override {
    signIn();
    wire();
    locator.registerSingleton<ui::ToastService>(toasts);
    locator.registerSingleton<PrescriptionRepository>(std::make_shared<PrescriptionRepository>(
        entities(), joins(), combiner, *locator.get<db::PrescriptionDao>(), *locator.get<db::AppointmentDao>()));
    locator.registerSingleton<TherapistRepository>(std::make_shared<TherapistRepository>(
        entities(), joins(), children(), combiner, *locator.get<db::TherapistDao>()));
    locator.registerSingleton<AppointmentFinderService>(std::make_shared<AppointmentFinderService>(holidays));
    locator.registerSingleton<shell::PreferenceStore>(
        std::make_shared<shell::PreferenceStore>(dir.filePath(QStringLiteral("prefs.ini"))));
    ASSERT_TRUE(await(offices().loadOffice()));
    // The empty change still writes the three base values of setOffice(): postcode 10115, slots of
    // 30 minutes and the half-hour preset. Tests count on them for lengths and units.
    setOffice([](Office&) {});
    Patient p;
    p.firstName = QStringLiteral("Eva");
    p.lastName = QStringLiteral("Roth");
    p.officeId = office();
    patient.patient = await(entities().add(p)).value();
  }

  void setOffice(const std::function<void(Office&)>& change) {
    // Starts from the office as currently loaded, sets the three base values and then applies
    // `change`, so a caller's change can override the base. The result goes to the local table
    // alone; the backend's row is left as it was.
    Office o = offices().currentOffice().value();
    o.zip = QStringLiteral("10115");
    o.slotLength = 30;
    o.appointmentDurationPreset = QStringLiteral("always_half_hour");
    change(o);
    db::officeDao(*database).insertOrReplace(o);
  }

  // A physiotherapist working Monday to Friday from `from` to `to`.
  Therapist addTherapist(qint64 id, const char* name, int from = 8, int to = 18,
                         const QString& roles = QStringLiteral("physiotherapist"), bool active = true) {
    // Writes the therapist and the working hours into the local tables only. A test whose
    // appointments must reach the backend first creates the therapist there and passes that id in,
    // as FinderCreationTest does.
    Therapist t = testing::therapistRow(id, QString::fromUtf8(name));
    t.officeId = office();
    t.roles = roles;
    t.active = active;
    db::therapistDao(*database).insertOrReplace(t);
    // Weekdays count from 0 for Monday, so 0 to 4 is Monday to Friday and 5 is Saturday. The row
    // id is the therapist's id times ten plus the weekday: therapist 1 gets 10 to 14, therapist 2
    // gets 20 to 24, with no clash between them.
    for (int w = 0; w < 5; ++w) {
      TherapistWorkingHours h;
      h.id = id * 10 + w;
      h.therapistId = id;
      h.weekday = w;
      h.startTime = {from, 0};
      h.endTime = {to, 0};
      h.officeId = office();
      h.createdAt = kNow();
      db::therapistWorkingHoursDao(*database).insertOrReplace(h);
    }
    return t;
  }

  PrescriptionWithDetails addPrescription(const DateTime& date, const char* type = "physiotherapie",
                                          std::optional<qint64> count = 10) {
    // The prescription is stored through entities().add(), and the returned copy carries the id it
    // was given. Of the details only the prescription is filled in: no appointments or therapist
    // come with it, and a test that needs booked appointments sets them itself.
    Prescription rx;
    rx.patientId = *patient.patient.id;
    rx.officeId = office();
    rx.date = date;
    rx.therapyType = QString::fromUtf8(type);
    rx.numberOfAppointments = count;
    PrescriptionWithDetails p;
    p.prescription = await(entities().add(rx)).value();
    return p;
  }

  FinderServices services() {
    // Takes the real services from the locator and replaces just the parts a test must control:
    // the clock, the timers, the reading of request texts and the input log. Repositories and
    // tables stay real, so changes to the database reach the view model through the usual watches.
    FinderServices f = finderServicesFrom(locator);
    f.now = [] { return kNow(); };
    // The view model owns each timer it asks for; the fixture keeps a plain pointer so the test
    // can fire it. Those pointers end with the view model, which is why tests that open a second
    // one clear `timers` first.
    f.timers = [this] {
      auto t = std::make_unique<ManualTimer>();
      timers << t.get();
      return std::unique_ptr<FinderTimer>(std::move(t));
    };
    // Request texts are read by the fixture's own wish service, which pairs the real text parser
    // with an AI client that fails at once.
    f.resolveWish = [this](QString text, int weeks) { return wishes.resolve(std::move(text), weeks); };
    // Source and text are joined with a bar, so a logged request reads "appointment_finder|Mo-Fr
    // 8-18 Uhr" and one list comparison checks both parts and the number of calls.
    f.logInput = [this](QString source, QString input) { logged << source + QLatin1Char('|') + input; };
    return f;
  }

  std::unique_ptr<AddAppointmentViewModel> open(FinderOpening opening = {}, std::optional<FinderServices> f = {}) {
    // When the opening has no patient id, the whole patient object is replaced, including a
    // therapist or an availability already set on it. A test that wants those sets
    // `opening.patient` first and then changes the copy.
    if (!opening.patient.patient.id) opening.patient = patient;
    auto viewModel = std::make_unique<AddAppointmentViewModel>(f ? *f : services(), opening, locator);
    settle(*viewModel);
    return viewModel;
  }

  // Until the deliveries are in and the last started run has finished. A
  // table watch holds the changes right after its first run for its quiet
  // window, so each round also waits past one.
  void settle(AddAppointmentViewModel& viewModel) {
    // A round drains events, waits 120 ms and drains again; the loop ends after a round in which
    // the number of finished runs did not change. Starting from -1 guarantees at least one round,
    // and the limit of 50 rounds keeps a view model that computes endlessly from hanging the test,
    // at about six seconds of waiting.
    testing::drainEvents();
    int seen = -1;
    for (int i = 0; i < 50 && seen != viewModel.finishedRuns(); ++i) {
      seen = viewModel.finishedRuns();
      testing::drainEvents();
      runUntil([] { return false; }, 120);
      testing::drainEvents();
    }
  }

  // Until the therapist list has arrived and the runs it started are done.
  void ready(AddAppointmentViewModel& viewModel) {
    // An assertion in a helper leaves the helper but not the calling test. If the list does not
    // arrive the test is marked failed and goes on without the settle.
    ASSERT_TRUE(runUntil([&] { return !viewModel.state().therapists.isEmpty(); }));
    settle(viewModel);
  }

  std::optional<qint64> therapistChosenAtOpening(bool secondActive, bool single, std::optional<qint64> preselected);

  // The index follows the order in which the view model asks for its timers: the debounce first,
  // the input log second. After a second view model is opened without clearing `timers`, both
  // helpers would still point at the first one's timers.
  ManualTimer& debounceOf() { return *timers[0]; }
  ManualTimer& inputLogOf() { return *timers[1]; }

  // Collects the planner's events of one kind over the days that the store holds. Events without a
  // payload have no kind and are left out.
  QList<PlannerEvent> eventsOf(AddAppointmentViewModel& viewModel, CalendarEntryType type) {
    QList<PlannerEvent> out;
    for (int key : viewModel.plannerStore().dayKeys()) {
      // Day keys are dates written as one number: 20260324 gives 20260324 / 10000 = 2026, then
      // 202603 % 100 = 3 for the month, and 20260324 % 100 = 24 for the day.
      for (const PlannerEvent& e : viewModel.plannerStore().eventsOnDay(QDate(key / 10000, key / 100 % 100, key % 100), false)) {
        if (e.payload && e.payload->type == type) out << e;
      }
    }
    return out;
  }

  std::shared_ptr<Toasts> toasts = std::make_shared<Toasts>();
  StreamCombiner combiner;
  HolidayService holidays;
  AvailabilityTextParser parser;
  // Built from the failing call, the fixed clock and the pause that takes no time, so nothing
  // leaves the process.
  AiAvailabilityClient ai{&noAi, [] { return kNow(); }, &noPause};
  // Declared after `parser` and `ai` because its initialiser uses both, and members are built in
  // the order of declaration. Moving it up would hand it objects that do not exist yet.
  AppointmentWishService wishes{parser, ai, [] { return kNow(); }};
  // Plain pointers in order of creation, owned by the view models.
  QList<ManualTimer*> timers;
  QStringList logged;
  PatientWithDetails patient;
};

// Two prescriptions of different kinds give two plans, ordered by date: 1 March before 10 March.
// After the user swaps them, a new delivery from the table has to update the plans without sorting
// them back.
TEST_F(FinderTest, TwoKindsGiveTwoPlansAndAMovedOrderSurvivesADelivery) {
  addTherapist(1, "Ina");
  addTherapist(2, "Sven", 8, 18, QStringLiteral("sport_therapist"));
  const auto physio = addPrescription(localTimeAt(3, 1, 9));
  const auto sport = addPrescription(localTimeAt(3, 10, 9), "sporttherapie");
  auto viewModel = open();
  ASSERT_TRUE(runUntil([&] { return viewModel->state().plans.size() == 2; }));
  EXPECT_EQ(viewModel->state().plans[0].key(), physio.prescription->id);
  EXPECT_EQ(viewModel->state().activePlanIndex, 0);
  EXPECT_EQ(prescriptionIdOf(viewModel->state().selectedPrescription), physio.prescription->id);

  // The call names the plan by index and by prescription id and moves it one place up. The
  // selected prescription then is the one of the plan now in first place, so the order and the
  // selection change together.
  viewModel->movePlan(1, sport.prescription->id, -1);
  EXPECT_EQ(viewModel->state().plans[0].key(), sport.prescription->id);
  EXPECT_EQ(prescriptionIdOf(viewModel->state().selectedPrescription), sport.prescription->id);
  EXPECT_EQ(viewModel->state().planOrder, (QList<qint64>{*sport.prescription->id, *physio.prescription->id}));

  // A changed row written to the table sets off a new delivery. The doctor's name seen on plan 1
  // proves that the delivery has arrived; only then does the check that the sport plan is still
  // first mean anything, since by date the physiotherapy would lead.
  Prescription changed = physio.prescription;
  changed.doctor = QStringLiteral("Dr. Neu");
  db::prescriptionDao(*database).insertOrReplace(changed);
  ASSERT_TRUE(runUntil([&] { return viewModel->state().plans.size() == 2 && viewModel->state().plans[1].prescription->prescription->doctor; }));
  EXPECT_EQ(viewModel->state().plans[0].key(), sport.prescription->id);
}

// Two prescriptions of the same kind give a single plan at first. Setting `activatedAt` on the
// later one brings a second plan, so activation, not the date alone, decides whether a further
// prescription of a kind is planned.
TEST_F(FinderTest, OnlyTheFirstOfAKindOrAnActivatedOneGetsAPlan) {
  addTherapist(1, "Ina");
  addPrescription(localTimeAt(3, 1, 9));
  auto later = addPrescription(localTimeAt(3, 5, 9));
  auto viewModel = open();
  ASSERT_TRUE(runUntil([&] { return viewModel->state().plans.size() == 1; }));
  Prescription activated = later.prescription;
  activated.activatedAt = localTimeAt(3, 6, 9);
  db::prescriptionDao(*database).insertOrReplace(activated);
  ASSERT_TRUE(runUntil([&] { return viewModel->state().plans.size() == 2; }));
}

// Both prescriptions are physiotherapy, and the earlier one would normally get the kind's plan.
// The one handed in by the route takes that place instead of adding a second plan, so exactly one
// plan with the given id remains.
TEST_F(FinderTest, TheRoutesPrescriptionTakesThePlaceOfTheEarliestOfItsKind) {
  addTherapist(1, "Ina");
  addPrescription(localTimeAt(3, 1, 9));
  const auto given = addPrescription(localTimeAt(3, 5, 9));
  FinderOpening opening;
  opening.prescription = std::make_shared<const PrescriptionWithDetails>(given);
  auto viewModel = open(opening);
  ASSERT_TRUE(runUntil([&] { return !viewModel->state().plans.isEmpty(); }));
  settle(*viewModel);
  ASSERT_EQ(viewModel->state().plans.size(), 1);
  EXPECT_EQ(viewModel->state().plans[0].key(), given.prescription->id);
}

// Two physiotherapists (the second active or not) or the practice's only one.
std::optional<qint64> FinderTest::therapistChosenAtOpening(bool secondActive, bool single,
                                                           std::optional<qint64> preselected) {
  // With two therapists the first is also the patient's own, which gives the choice something to
  // fall back on. With a single one the patient has no therapist at all, so a selection can come
  // from nowhere but the delivered list.
  const Therapist ina = addTherapist(1, "Ina");
  if (!single) addTherapist(2, "Olaf", 8, 18, QStringLiteral("physiotherapist"), secondActive);
  FinderOpening opening;
  opening.patient = patient;
  if (!single) opening.patient.therapist = std::make_shared<const Therapist>(ina);
  opening.preselectedTherapistId = preselected;
  auto viewModel = open(opening);
  ready(*viewModel);
  if (!viewModel->state().selectedTherapist) return std::nullopt;
  return viewModel->state().selectedTherapist->id;
}

// Therapist 2 is asked for but inactive, so the choice falls back to the patient's own therapist
// 1. The next test has the same setup with therapist 2 active and expects 2.
TEST_F(FinderTest, AnInactivePreselectedTherapistIsNotTaken) {
  EXPECT_EQ(therapistChosenAtOpening(false, false, 2), 1);
}

TEST_F(FinderTest, AnActivePreselectedTherapistIsTaken) { EXPECT_EQ(therapistChosenAtOpening(true, false, 2), 2); }

TEST_F(FinderTest, ThePracticesOnlyTherapistIsSelectedOnceTheListArrives) {
  EXPECT_EQ(therapistChosenAtOpening(true, true, std::nullopt), 1);
}

// Ten units are prescribed and the booked appointment used two, so eight are open. With two units
// each that makes 8 / 2 = 4 appointments of 2 x 30 = 60 minutes. With a setting of five the
// expected length is 120 minutes and not 150, which is four slots of 30, and two such appointments
// cover the eight units.
TEST_F(FinderTest, AmountAndDurationFollowThePracticesDefaultUnits) {
  struct Case {
    int defaultUnits;
    int amount, duration;
  };
  for (const Case& c : QList<Case>{{2, 4, 60}, {5, 2, 120}}) {
    addTherapist(1, "Ina");
    setOffice([&](Office& o) { o.defaultUnitsPerAppointmentSetting = c.defaultUnits; });
    const auto rx = addPrescription(localTimeAt(3, 1, 9), "physiotherapie", 10);
    // The id contains the case's setting, 902 and 905, so the rows of the two rounds do not
    // replace each other.
    Appointment booked = testing::appointmentRow(900 + c.defaultUnits, *patient.patient.id, -30, rx.prescription->id);
    booked.officeId = office();
    booked.units = 2;
    db::appointmentDao(*database).insertOrReplace(booked);
    PrescriptionWithDetails given = rx;
    // The opening carries the booked appointment itself, so the first derivation already knows the
    // used units and need not wait for the table's delivery.
    given.appointments = {booked};
    FinderOpening opening;
    opening.prescription = std::make_shared<const PrescriptionWithDetails>(given);
    // Drops the pointers into the previous round's view model, which no longer exists, so that the
    // helpers reach the timers of the one opened next.
    timers.clear();
    auto viewModel = open(opening);
    ASSERT_TRUE(runUntil([&] { return viewModel->state().selectedAmount == AppointmentsAmount{c.amount}; }))
        << c.defaultUnits << " " << viewModel->state().selectedAmount.value_or(AppointmentsAmount{0}).value;
    EXPECT_EQ(viewModel->state().selectedDuration, c.duration);
    // The view model goes before its prescription is deleted, so it does not react to the
    // deletion. With the row gone, the next round again has one prescription and so one plan.
    viewModel.reset();
    db::prescriptionDao(*database).deleteById(*rx.prescription->id);
  }
}

// The patient has given no availability, so there is nothing to propose from. The week must still
// be drawn: the therapist's blocked time and the patient's existing appointment are there without
// any suggestion.
TEST_F(FinderTest, WithoutAvailabilityNothingIsProposedButTheWeekStillShows) {
  addTherapist(1, "Ina");
  Appointment own = testing::appointmentRow(50, *patient.patient.id, 0, std::nullopt, 1);
  own.officeId = office();
  own.start = localTimeAt(3, 24, 6, 30);
  own.end = localTimeAt(3, 24, 19, 15);
  db::appointmentDao(*database).insertOrReplace(own);
  FinderOpening opening;
  opening.patient = patient;
  opening.patient.therapist = std::make_shared<const Therapist>(testing::therapistRow(1, QStringLiteral("Ina")));
  auto viewModel = open(opening);
  settle(*viewModel);
  EXPECT_TRUE(viewModel->state().suggestions.isEmpty());
  EXPECT_FALSE(eventsOf(*viewModel, CalendarEntryType::therapistBlocked).isEmpty());
  EXPECT_EQ(eventsOf(*viewModel, CalendarEntryType::patientOld).size(), 1);
  // The appointment from 06:30 to 19:15 widens the visible hours.
  EXPECT_EQ(viewModel->state().openingHour, 6);
  EXPECT_EQ(viewModel->state().closingHour, 20);
}

// Typing is read on a short debounce and a local reading is previewed at once when it fires. A
// text that the local parser leaves to the AI is not read on typing at all, so no debounce runs
// for it until the user commits.
TEST_F(FinderTest, TypingResolvesAfterTheDebounceAndTextsForTheAiWaitForTheCommit) {
  addTherapist(1, "Ina");
  FinderOpening opening;
  opening.patient = patient;
  opening.patient.therapist = std::make_shared<const Therapist>(testing::therapistRow(1, QStringLiteral("Ina")));
  auto viewModel = open(opening);
  ready(*viewModel);
  viewModel->setAmount(AppointmentsAmount{3});
  viewModel->setRequestText(QStringLiteral("Montag vormittags"));
  ASSERT_TRUE(debounceOf().isActive());
  EXPECT_EQ(debounceOf().interval, std::chrono::milliseconds(350));
  EXPECT_EQ(inputLogOf().interval, std::chrono::milliseconds(3000));
  // Nothing has been read yet: the slots come from the debounce and not from the keystroke. Firing
  // the timer by hand below replaces the 350 ms wait.
  EXPECT_FALSE(viewModel->state().availableSlots.has_value());
  debounceOf().fire();
  ASSERT_TRUE(runUntil([&] { return viewModel->state().availableSlots.has_value(); }));
  settle(*viewModel);
  // A preview is not a commit. The slots and suggestions are there, yet the text has not been
  // stored at the patient.
  EXPECT_FALSE(viewModel->state().availabilityCommited);
  ASSERT_FALSE(viewModel->state().suggestions.isEmpty());
  // Weekday 1 is Monday, the day the text asks for.
  EXPECT_EQ(viewModel->state().suggestions.first().start.weekday(), 1);

  viewModel->setRequestText(QStringLiteral("nicht im August"));
  // The new text also calls off a debounce that is still pending, otherwise the timer would
  // resolve a text which only the commit may send on. The input log runs on, since it records what
  // was typed however it is read.
  EXPECT_FALSE(debounceOf().isActive());
  EXPECT_TRUE(inputLogOf().isActive());
}

// Committing stores the text at the patient and resolves it in one call. Awaiting the task covers
// both, so the state and the local row can be checked straight after without waiting for a
// delivery.
TEST_F(FinderTest, CommitStoresTheAvailabilityAtThePatientAndResolvesIt) {
  addTherapist(1, "Ina");
  FinderOpening opening;
  opening.patient = patient;
  opening.patient.therapist = std::make_shared<const Therapist>(testing::therapistRow(1, QStringLiteral("Ina")));
  auto viewModel = open(opening);
  viewModel->setRequestText(QStringLiteral("Mo-Fr 8-18 Uhr"));
  await(viewModel->commitAvailability());
  EXPECT_TRUE(viewModel->state().availabilityCommited);
  EXPECT_FALSE(viewModel->state().loading);
  ASSERT_TRUE(viewModel->state().availableSlots.has_value());
  EXPECT_EQ(viewModel->state().selectedPatient->availability, QStringLiteral("Mo-Fr 8-18 Uhr"));
  const QList<Patient> local = db::patientDao(*database).findByIdsIncludingDeleted({*patient.patient.id});
  ASSERT_EQ(local.size(), 1);
  EXPECT_EQ(local[0].availability, QStringLiteral("Mo-Fr 8-18 Uhr"));
  // One entry, although the typing had also started the input log's timer: the commit logs the
  // text and the timer adds no second line.
  EXPECT_EQ(logged, QStringList{QStringLiteral("appointment_finder|Mo-Fr 8-18 Uhr")});
  EXPECT_TRUE(toasts->shown.isEmpty());
}

// The id has no row at the backend, so the write is refused. The finder then tells the user and
// keeps the old availability in its state, but resolves the typed text all the same, so that
// planning can go on.
TEST_F(FinderTest, AFailedAvailabilityWriteShowsTheToastAndStillResolves) {
  addTherapist(1, "Ina");
  FinderOpening opening;
  opening.patient = patient;
  opening.patient.patient.id = 987654;  // no such row at the backend
  opening.patient.therapist = std::make_shared<const Therapist>(testing::therapistRow(1, QStringLiteral("Ina")));
  auto viewModel = open(opening);
  viewModel->setRequestText(QStringLiteral("Mo-Fr 8-18 Uhr"));
  await(viewModel->commitAvailability());
  EXPECT_TRUE(toasts->shown.contains(
      QStringLiteral("Fehler beim Aktualisieren der Verfügbarkeit. Bitte versuche es erneut.")));
  EXPECT_EQ(viewModel->state().selectedPatient->availability, std::nullopt);
  EXPECT_TRUE(viewModel->state().availableSlots.has_value());
  EXPECT_FALSE(viewModel->state().loading);
}

// The input log normally waits three seconds after the last change. Disposing before that must
// write the pending text and stop the timer; destroying the view model afterwards must not write
// it a second time.
TEST_F(FinderTest, ClosingWithinThreeSecondsStillLogsTheTextOnce) {
  addTherapist(1, "Ina");
  auto viewModel = open();
  viewModel->setRequestText(QStringLiteral("Dienstag nachmittags"));
  ASSERT_TRUE(inputLogOf().isActive());
  viewModel->dispose();
  EXPECT_EQ(logged, QStringList{QStringLiteral("appointment_finder|Dienstag nachmittags")});
  EXPECT_FALSE(inputLogOf().isActive());
  viewModel.reset();
  EXPECT_EQ(logged.size(), 1);
}

// One free hour each Monday cannot hold 100 appointments within the first 20 weeks, so the finder
// keeps widening on its own until the limit of 120. It then settles for what fits, which is more
// than 50 but need not be 100.
TEST_F(FinderTest, TheHorizonGrowsInStepsOfTwentyWeeksUpToOneHundredTwenty) {
  addTherapist(1, "Ina");
  FinderOpening opening;
  opening.patient = patient;
  opening.patient.patient.availability = QStringLiteral("Mo 8-9 Uhr");
  opening.patient.therapist = std::make_shared<const Therapist>(testing::therapistRow(1, QStringLiteral("Ina")));
  auto viewModel = open(opening);
  ready(*viewModel);
  viewModel->setAmount(AppointmentsAmount{100});
  ASSERT_TRUE(runUntil([&] { return viewModel->state().showWeeks == 120 && !viewModel->state().loading; }));
  settle(*viewModel);
  EXPECT_EQ(viewModel->state().showWeeks, 120);
  EXPECT_GT(viewModel->state().suggestions.size(), 100 / 2);

  // A number of weeks given at the opening is a fixed choice. The same shortage of free time
  // leaves it at 20, where the first finder went up to 120.
  opening.initialShowWeeks = 20;
  timers.clear();
  auto given = open(opening);
  given->setAmount(AppointmentsAmount{100});
  settle(*given);
  EXPECT_EQ(given->state().showWeeks, 20);
}

// A load in progress makes further presses count for nothing. Fifty presses in one turn of the
// event loop widen by a single step, from 20 to 40 weeks, instead of queuing fifty steps.
TEST_F(FinderTest, PressesOfMoreWeeksDuringALoadAreDropped) {
  addTherapist(1, "Ina");
  FinderOpening opening;
  opening.patient = patient;
  opening.patient.patient.availability = QStringLiteral("Mo 8-9 Uhr");
  // A fixed start keeps the finder from widening by itself, so any growth seen below comes from
  // the presses.
  opening.initialShowWeeks = 20;
  auto viewModel = open(opening);
  ready(*viewModel);
  settle(*viewModel);
  const int before = viewModel->state().showWeeks;
  // A held key: many presses while the first load runs.
  for (int i = 0; i < 50; ++i) viewModel->requestMoreWeeks();
  settle(*viewModel);
  EXPECT_EQ(viewModel->state().showWeeks, before + 20);
  EXPECT_FALSE(viewModel->state().loading);
  // Once it has ended, the next press widens again.
  viewModel->requestMoreWeeks();
  settle(*viewModel);
  EXPECT_EQ(viewModel->state().showWeeks, before + 40);
}

// Both therapists could take the patient, and the patient's own starts at 8. The confirmed slot at
// Monday 10:00 with therapist 2 shows that the preselected one is used, because 10:00 is when that
// therapist's day begins.
TEST_F(FinderTest, AutoConfirmationTakesTheEarliestSuggestionOfThePreselectedTherapistOnce) {
  addTherapist(1, "Ina");
  addTherapist(2, "Olaf", 10, 18);
  FinderOpening opening;
  opening.patient = patient;
  opening.patient.patient.availability = QStringLiteral("Mo-Fr 8-18 Uhr");
  opening.patient.therapist = std::make_shared<const Therapist>(testing::therapistRow(1, QStringLiteral("Ina")));
  opening.preselectedTherapistId = 2;
  opening.autoConfirmFirstSuggestion = true;
  opening.initialShowWeeks = 4;
  auto viewModel = open(opening);
  ASSERT_TRUE(runUntil([&] { return !viewModel->state().confirmedSlots.isEmpty(); }));
  // Settling after the first confirmation gives later runs the chance to confirm again; the list
  // still has one slot, so the automatic choice is made once.
  settle(*viewModel);
  ASSERT_EQ(viewModel->state().confirmedSlots.size(), 1);
  EXPECT_EQ(viewModel->state().confirmedSlots[0].therapist->id, 2);
  EXPECT_EQ(viewModel->state().confirmedSlots[0].range.start, localTimeAt(3, 23, 10));
}

// The working hours overlap from 12 to 14. The first therapist's time is used as far as it goes,
// so proposals start before 14, and the second one's free time is drawn from 14 on, where the
// first has gone home. The shared two hours thus appear once.
TEST_F(FinderTest, TwoTherapistsProposeFromTheFirstAndShowTheSecondsOwnFreeTime) {
  addTherapist(1, "Ina", 8, 14);
  addTherapist(2, "Olaf", 12, 18);
  FinderOpening opening;
  opening.patient = patient;
  opening.patient.patient.availability = QStringLiteral("Mo-Fr 8-18 Uhr");
  opening.initialShowWeeks = 2;
  auto viewModel = open(opening);
  ready(*viewModel);
  viewModel->setAmount(AppointmentsAmount{3});
  viewModel->setTherapists({testing::therapistRow(1, QStringLiteral("Ina")), testing::therapistRow(2, QStringLiteral("Olaf"))});
  settle(*viewModel);
  ASSERT_FALSE(viewModel->state().suggestions.isEmpty());
  // Comparing the start hour is enough, because the first therapist stops at 14:00 and a proposal
  // of hers cannot begin at 14 or later.
  for (const TimeRange& r : viewModel->state().suggestions) EXPECT_LT(r.start.hour(), 14);
  for (const PlannerEvent& e : eventsOf(*viewModel, CalendarEntryType::patientAvailable)) {
    if (e.payload->therapistId == 2) {
      EXPECT_GE(e.start.hour(), 14);
    }
  }
  // A tap in the second therapist's own time books with her.
  EXPECT_EQ(viewModel->therapistForSlot(TimeRange{localTimeAt(3, 24, 15), localTimeAt(3, 24, 15, 30)})->id, 2);
}

// One therapist with both roles can give two treatments in a row. Each plan has two appointments,
// so two suggestions for the active plan should bring two for the other, directly before or after
// them.
TEST_F(FinderTest, AFurtherPlanIsPairedRightAfterTheActiveSuggestions) {
  addTherapist(1, "Ina", 8, 18, QStringLiteral("physiotherapist,sport_therapist"));
  const auto physio = addPrescription(localTimeAt(3, 1, 9), "physiotherapie", 2);
  const auto sport = addPrescription(localTimeAt(3, 2, 9), "sporttherapie", 2);
  FinderOpening opening;
  opening.prescription = std::make_shared<const PrescriptionWithDetails>(physio);
  opening.patient = patient;
  opening.patient.patient.availability = QStringLiteral("Mo-Fr 8-18 Uhr");
  opening.patient.therapist = std::make_shared<const Therapist>(testing::therapistRow(1, QStringLiteral("Ina")));
  opening.initialShowWeeks = 4;
  auto viewModel = open(opening);
  ready(*viewModel);
  ASSERT_TRUE(runUntil([&] { return viewModel->state().plans.size() == 2; }));
  settle(*viewModel);
  // A copy, not a reference: the confirmations further down change the view model's state while
  // the test still reads the first set of paired suggestions.
  const AddAppointmentState s = viewModel->state();
  ASSERT_EQ(s.pairedSuggestions.size(), 2);
  for (const ConfirmedSlot& p : s.pairedSuggestions) {
    EXPECT_EQ(prescriptionIdOf(p.prescription), sport.prescription->id);
    // Adjacent means the two ranges share an edge, on either side: 09:00 to 09:30 pairs with 09:30
    // to 10:00 and also with 08:30 to 09:00. A gap between them would make the patient wait.
    EXPECT_TRUE(std::any_of(s.suggestions.begin(), s.suggestions.end(),
                            [&](const TimeRange& a) { return a.end == p.range.start || p.range.end == a.start; }));
  }
  // A covered further plan gets none.
  viewModel->confirmSlot(s.pairedSuggestions[0].range, sport.prescription->id);
  viewModel->confirmSlot(s.pairedSuggestions[1].range, sport.prescription->id);
  settle(*viewModel);
  EXPECT_TRUE(viewModel->state().pairedSuggestions.isEmpty());
}

// A change applies to the active plan, so a card has to activate its own plan before changing
// anything. The amounts 4 and 6 come from the prescriptions, and setting 3 on the sport plan must
// leave the physiotherapy plan at 4.
TEST_F(FinderTest, AChangeOnAnotherPlansCardFirstMakesThatPlanActive) {
  addTherapist(1, "Ina", 8, 18, QStringLiteral("physiotherapist,sport_therapist"));
  const auto physio = addPrescription(localTimeAt(3, 1, 9), "physiotherapie", 4);
  const auto sport = addPrescription(localTimeAt(3, 2, 9), "sporttherapie", 6);
  FinderOpening opening;
  opening.prescription = std::make_shared<const PrescriptionWithDetails>(physio);
  auto viewModel = open(opening);
  ready(*viewModel);
  ASSERT_TRUE(runUntil([&] { return viewModel->state().plans.size() == 2; }));
  viewModel->activatePlan(1, sport.prescription->id);
  viewModel->setAmount(AppointmentsAmount{3});
  EXPECT_EQ(prescriptionIdOf(viewModel->state().selectedPrescription), sport.prescription->id);
  EXPECT_EQ(viewModel->state().selectedAmount, AppointmentsAmount{3});
  EXPECT_EQ(viewModel->state().plans[0].selectedAmount, AppointmentsAmount{4});  // the physiotherapy plan as it was
  // Switching back shows that each plan keeps its own values: the sport plan still has the 3
  // chosen for it, and the selection shows the 4 of the physiotherapy plan again.
  viewModel->activatePlan(0, physio.prescription->id);
  EXPECT_EQ(viewModel->state().plans[1].selectedAmount, AppointmentsAmount{3});
  EXPECT_EQ(viewModel->state().selectedAmount, AppointmentsAmount{4});
  // An unknown plan changes nothing.
  const AddAppointmentState before = viewModel->state();
  // Index 7 does not exist. Comparing the whole state with the copy taken before proves that the
  // call is dropped without touching the plans, the index or the selection.
  viewModel->activatePlan(7, std::nullopt);
  EXPECT_EQ(viewModel->state(), before);
}

// The frequency is stored per patient, with the patient's id in the key, and is read when the
// finder opens. A frequency found in the text replaces it and is stored too. Once the user has
// chosen by hand, later texts no longer change it.
TEST_F(FinderTest, TheStoredFrequencyOpensTheFinderAndAChoiceByHandOutranksTheText) {
  addTherapist(1, "Ina");
  locator.get<shell::PreferenceStore>()->setText(QStringLiteral("add_appt_frequency_%1").arg(*patient.patient.id),
                                                 QStringLiteral("weeklyThrice"));
  auto viewModel = open();
  EXPECT_EQ(viewModel->state().selectedFrequency, AppointmentFrequency::weeklyThrice);
  viewModel->setRequestText(QStringLiteral("2x pro Woche"));
  EXPECT_EQ(viewModel->state().selectedFrequency, AppointmentFrequency::weeklyTwice);
  EXPECT_EQ(locator.get<shell::PreferenceStore>()->text(QStringLiteral("add_appt_frequency_%1").arg(*patient.patient.id)),
            QStringLiteral("weeklyTwice"));
  viewModel->setFrequency(AppointmentFrequency::everyTwoWeeks);
  viewModel->setRequestText(QStringLiteral("3x pro Woche"));
  EXPECT_EQ(viewModel->state().selectedFrequency, AppointmentFrequency::everyTwoWeeks);
}

// Choosing the present length again leaves the state alone but must still start a computation, so
// the finished runs are counted. A test of the state alone could not tell a repeated run from an
// ignored choice.
TEST_F(FinderTest, ChoosingTheSameDurationEmitsNothingButComputesAgain) {
  addTherapist(1, "Ina");
  FinderOpening opening;
  opening.patient = patient;
  opening.patient.therapist = std::make_shared<const Therapist>(testing::therapistRow(1, QStringLiteral("Ina")));
  auto viewModel = open(opening);
  ready(*viewModel);
  await(viewModel->selectDuration(45));
  settle(*viewModel);
  EXPECT_EQ(viewModel->state().selectedDuration, 45);
  const AddAppointmentState before = viewModel->state();
  // Counted only after settling, so that runs still under way from the first choice are not taken
  // for the one the second choice starts.
  const int runs = viewModel->finishedRuns();
  await(viewModel->selectDuration(45));
  EXPECT_EQ(viewModel->state().selectedDuration, 45);
  settle(*viewModel);
  EXPECT_GT(viewModel->finishedRuns(), runs);
  EXPECT_EQ(viewModel->state().plans, before.plans);
  EXPECT_EQ(viewModel->state().activePlanIndex, before.activePlanIndex);
  EXPECT_EQ(viewModel->durationChoicesFor(0), (QList<int>{15, 20, 30, 45, 60, 90, 120, 150, 180}));
}

// The therapists' appointments of the first run arrive only when the gate opens.
TEST_F(FinderTest, AStaleRunThatFinishesLastDoesNotOverwriteTheNewerResult) {
  // Two runs overlap, and the one started first is made to finish last. Its result is out of date
  // by then and has to be discarded, otherwise proposals of 90 minutes would replace the 45 the
  // user sees as chosen.
  addTherapist(1, "Ina");
  FinderOpening opening;
  opening.patient = patient;
  opening.patient.patient.availability = QStringLiteral("Mo-Fr 8-18 Uhr");
  opening.patient.therapist = std::make_shared<const Therapist>(testing::therapistRow(1, QStringLiteral("Ina")));
  opening.initialShowWeeks = 2;

  Gate gate;
  bool hold = true;
  FinderServices f = services();
  // The original loader is copied before the field is overwritten. The new lambda holds that copy
  // by value, so it calls the real loader and not itself.
  const auto plain = f.therapistAppointments;
  // Reopened with a loader whose next call waits for the gate.
  f.therapistAppointments = [&, plain](qint64 id, DateTime from, DateTime to) -> QCoro::Task<QList<Appointment>> {
    // The flag is read and cleared before the wait, so one call is held for each time the test
    // sets it. Calls that come in meanwhile pass straight to the real loader, which is what lets
    // the fast run overtake.
    const bool wait = hold;
    hold = false;
    if (wait) co_await gate;
    co_return co_await plain(id, from, to);
  };
  timers.clear();
  auto raced = open(opening, f);
  ready(*raced);
  raced->setAmount(AppointmentsAmount{3});
  settle(*raced);
  hold = true;
  raced->setDuration(90);  // the slow run: its therapist load waits
  // Lets the slow run get as far as its load and stop at the gate before the fast one starts.
  // Without this the two would not truly overlap.
  testing::drainEvents();
  raced->setDuration(45);  // the fast run
  settle(*raced);
  const QList<TimeRange> newest = raced->state().suggestions;
  ASSERT_FALSE(newest.isEmpty());
  // The length is compared in microseconds: 45 x 60 x 1000 x 1000 = 2,700,000,000. That is more
  // than a 32-bit int can hold, hence the LL on the first factor.
  EXPECT_EQ(newest.first().end.microsecondsSinceEpoch() - newest.first().start.microsecondsSinceEpoch(),
            45LL * 60 * 1000 * 1000);
  // A coroutine must still be held here; if none were, opening the gate would do nothing and the
  // comparison after it would pass without proof.
  ASSERT_TRUE(gate.waiting);
  gate.open();
  testing::drainEvents();
  EXPECT_EQ(raced->state().suggestions, newest);
}


// ---- the selection and its creation

TEST_F(FinderTest, TakingOverTwiceAppendsTwiceAndARemovalTakesOnlyTheFirstMatch) {
  // Take-over adds the current proposals to the selection and does not look for ranges already in
  // it. With proposals a and b, two take-overs give a, b, a, b; removing a then takes the first
  // match and leaves b, a, b.
  addTherapist(1, "Ina");
  FinderOpening opening;
  opening.patient.patient = patient.patient;
  opening.patient.patient.availability = QStringLiteral("Mo-Fr 8-18 Uhr");
  opening.initialShowWeeks = 2;
  FinderServices f = services();
  // The patient's appointments are the load that gets held here, so a computation started by a
  // take-over stops early and cannot publish new proposals.
  const auto plain = f.patientAppointments;
  Gate gate;
  bool hold = false;
  // Once held, the next computation waits: none finishes between the take-overs.
  f.patientAppointments = [&, plain](qint64 id, DateTime from, DateTime to) -> QCoro::Task<QList<Appointment>> {
    const bool wait = hold;
    hold = false;
    if (wait) co_await gate;
    co_return co_await plain(id, from, to);
  };
  auto viewModel = open(opening, f);
  ready(*viewModel);
  viewModel->setAmount(AppointmentsAmount{2});
  settle(*viewModel);
  const QList<TimeRange> proposals = viewModel->state().suggestions;
  ASSERT_EQ(proposals.size(), 2);
  // Set just before the take-overs. The proposals stay as they were between the two calls, so the
  // second appends the same ranges again; a finished computation in between would have changed
  // them.
  hold = true;
  ASSERT_TRUE(viewModel->takeOverProposals());
  ASSERT_TRUE(viewModel->takeOverProposals());
  QList<TimeRange> taken;
  for (const ConfirmedSlot& c : viewModel->state().confirmedSlots) taken << c.range;
  EXPECT_EQ(taken, proposals + proposals);
  viewModel->removeConfirmedSlot(proposals[0]);
  taken.clear();
  for (const ConfirmedSlot& c : viewModel->state().confirmedSlots) taken << c.range;
  EXPECT_EQ(taken, (QList<TimeRange>{proposals[1], proposals[0], proposals[1]}));
  // The view model is disposed before the gate opens, so the held computation comes back to a
  // closed finder. Opening the gate and draining lets the coroutine end while the gate, the flag
  // and the view model still exist.
  viewModel->dispose();
  gate.open();
  testing::drainEvents();
}

// A slot dragged elsewhere is given to whoever is free at the new time. At 09:00 that is therapist
// 1, who works from 8 to 14; at 16:00 it is therapist 2, who works from 12 to 18. Where nobody is
// free the move is refused.
TEST_F(FinderTest, AMovedSlotGoesToTheTherapistWhoIsFreeThereOrStaysPut) {
  addTherapist(1, "Ina", 8, 14);
  addTherapist(2, "Olaf", 12, 18);
  FinderOpening opening;
  opening.patient.patient = patient.patient;
  opening.patient.patient.availability = QStringLiteral("Mo-Fr 8-18 Uhr");
  opening.initialShowWeeks = 2;
  auto viewModel = open(opening);
  ready(*viewModel);
  viewModel->setTherapists({testing::therapistRow(1, QStringLiteral("Ina")), testing::therapistRow(2, QStringLiteral("Olaf"))});
  settle(*viewModel);
  const TimeRange morning{localTimeAt(3, 24, 9), localTimeAt(3, 24, 9, 30)};
  viewModel->confirmSlot(morning);
  settle(*viewModel);
  ASSERT_EQ(viewModel->state().confirmedSlots.at(0).therapist->id, 1);
  const TimeRange afternoon{localTimeAt(3, 24, 16), localTimeAt(3, 24, 16, 30)};
  viewModel->moveConfirmedSlot(morning, afternoon);
  ASSERT_EQ(viewModel->state().confirmedSlots.size(), 1);
  EXPECT_EQ(viewModel->state().confirmedSlots[0].range, afternoon);
  EXPECT_EQ(viewModel->state().confirmedSlots[0].therapist->id, 2);
  settle(*viewModel);
  // Nobody works at night: the slot stays where it was.
  viewModel->moveConfirmedSlot(afternoon, TimeRange{localTimeAt(3, 24, 21), localTimeAt(3, 24, 21, 30)});
  // The refusal leaves the old range in place; the slot is neither lost nor left without a
  // therapist.
  EXPECT_EQ(viewModel->state().confirmedSlots[0].range, afternoon);
  // An unknown old range adds the new one.
  viewModel->moveConfirmedSlot(TimeRange{localTimeAt(3, 25, 9), localTimeAt(3, 25, 9, 30)}, TimeRange{localTimeAt(3, 25, 10), localTimeAt(3, 25, 10, 30)});
  // Moving from a range that is not selected cannot replace anything, so the target is added
  // beside the existing slot.
  EXPECT_EQ(viewModel->state().confirmedSlots.size(), 2);
}

// One half hour can be blocked for several reasons at a time, and the tests fix which one is told.
// Monday 06:00 lies outside the working hours as well, but it is before "now" at 07:00, so the
// reason given is the past.
TEST_F(FinderTest, BlockReasonsOfATherapist) {
  addTherapist(1, "Ina", 8, 14);
  // This therapist gets no rows of working hours, which is a different answer from being asked
  // outside them: at the same 15:00 therapist 1 is outside the hours and therapist 3 has none.
  Therapist idle = testing::therapistRow(3, QStringLiteral("Udo"));
  idle.officeId = office();
  idle.roles = QStringLiteral("physiotherapist");
  db::therapistDao(*database).insertOrReplace(idle);
  Appointment booked;
  booked.id = 900;
  booked.officeId = office();
  booked.therapistId = 1;
  // Someone else's appointment: the time is taken for the therapist, while the patient being
  // planned has nothing there.
  booked.patientId = 4711;
  booked.start = localTimeAt(3, 24, 10);
  booked.end = localTimeAt(3, 24, 11);
  booked.status = QStringLiteral("planned");
  db::appointmentDao(*database).insertOrReplace(booked);
  FinderOpening opening;
  opening.patient.patient = patient.patient;
  opening.initialShowWeeks = 2;
  auto viewModel = open(opening);
  ready(*viewModel);
  settle(*viewModel);
  const auto reason = [&](qint64 therapist, const DateTime& start) {
    return viewModel->therapistBlockReason(std::nullopt, therapist, TimeRange{start, start.addSeconds(1800)});
  };
  EXPECT_EQ(reason(1, localTimeAt(3, 23, 6)), TherapistBlockReason::past);
  // 10:30 falls into the booked hour from 10 to 11, and both are within the working day, so the
  // appointment is the reason given.
  EXPECT_EQ(reason(1, localTimeAt(3, 24, 10, 30)), TherapistBlockReason::appointment);
  EXPECT_EQ(reason(1, localTimeAt(3, 24, 15)), TherapistBlockReason::outsideWorkingHours);
  EXPECT_EQ(reason(3, localTimeAt(3, 24, 15)), TherapistBlockReason::noWorkingHours);
}

// A stored zoom is used only if it is one of the fixed levels: 1.1 is not, so the zoom stays at
// 1.0, while 1.5 is taken. Zooming in from 1.5 gives 2.0 and stores it as "2".
TEST_F(FinderTest, AStoredZoomOpensOnlyWhenItIsALevel) {
  auto& prefs = *locator.get<shell::PreferenceStore>();
  prefs.setText(QStringLiteral("finder_week_zoom"), QStringLiteral("1.1"));
  auto viewModel = open();
  viewModel->loadFinderZoom();
  EXPECT_DOUBLE_EQ(viewModel->zoom(), 1.0);
  prefs.setText(QStringLiteral("finder_week_zoom"), QStringLiteral("1.5"));
  viewModel->loadFinderZoom();
  EXPECT_DOUBLE_EQ(viewModel->zoom(), 1.5);
  viewModel->zoomIn();
  EXPECT_DOUBLE_EQ(viewModel->zoom(), 2.0);
  EXPECT_EQ(prefs.text(QStringLiteral("finder_week_zoom")), QStringLiteral("2"));
  // The user's choice wins over a later read.
  prefs.setText(QStringLiteral("finder_week_zoom"), QStringLiteral("0.75"));
  viewModel->loadFinderZoom();
  // After a choice by the user, a stored value is no longer applied, even a valid level such as
  // 0.75. A read that completes late can therefore not undo what the user has just done.
  EXPECT_DOUBLE_EQ(viewModel->zoom(), 2.0);
}

// What the page reads of the finder beside the plans lives in its state:
// each change tells the page once, a repeated one not at all.
TEST_F(FinderTest, ThePageFlagsAreStateAndTellThePageOnceEach) {
  addTherapist(1, "Ina");
  auto viewModel = open();
  ready(*viewModel);
  settle(*viewModel);
  // Counts how often the view model tells of a change. It is reset before each case, so every case
  // is measured by itself.
  int told = 0;
  QObject::connect(viewModel.get(), &ui::ViewModelBase::changed, [&told] { ++told; });
  struct Case {
    const char* name;
    std::function<void()> act;
    std::function<bool(const AddAppointmentState&)> holds;
    int tells;
  };
  // The cases run in order on one view model and come in pairs: the second of a pair repeats the
  // first and expects no signal, which holds only because the first has already set that value.
  // Reordering them would change what is tested.
  const Case cases[] = {
      {"zoom in", [&] { viewModel->zoomIn(); }, [](const AddAppointmentState& s) { return s.zoom > 1.0; }, 1},
      {"the same zoom again", [&] { viewModel->setZoom(viewModel->zoom()); }, [](const AddAppointmentState&) { return true; }, 0},
      {"closing the series panel", [&] { viewModel->dismissSeriesPanel(); },
       [](const AddAppointmentState& s) { return s.seriesPanelDismissed; }, 1},
      {"closing it again", [&] { viewModel->dismissSeriesPanel(); }, [](const AddAppointmentState&) { return true; }, 0},
      {"typing the request", [&] { viewModel->setRequestText(QStringLiteral("bei Ina")); },
       [](const AddAppointmentState& s) { return s.requestText == QStringLiteral("bei Ina"); }, 1},
      {"the same text again", [&] { viewModel->setRequestText(QStringLiteral("bei Ina")); },
       [](const AddAppointmentState&) { return true; }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    told = 0;
    c.act();
    EXPECT_TRUE(c.holds(viewModel->state())) << viewModel->state().toString().toStdString();
    EXPECT_EQ(told, c.tells);
  }
  EXPECT_EQ(viewModel->requestText(), QStringLiteral("bei Ina"));
  EXPECT_EQ(viewModel->wishHintLines(), viewModel->state().wishHints);
}

// What the page reads of the practice and the therapists' time is state:
// the postcode and the way of planning, the weekends once the one therapist
// works on a Saturday.
TEST_F(FinderTest, ThePracticeAndTheTherapistsTimeTheWeeksShowAreState) {
  // Weekends are switched on in the practice, yet they are not shown at first because the only
  // therapist works Monday to Friday. Both conditions have to be met, so the Saturday hours
  // written below bring the weekends in.
  setOffice([](Office& o) { o.showWeekends = true; });
  const Therapist ina = addTherapist(1, "Ina");
  auto viewModel = open();
  ready(*viewModel);
  settle(*viewModel);
  EXPECT_EQ(viewModel->state().practiceZip, std::optional<QString>(QStringLiteral("10115")));
  EXPECT_EQ(viewModel->state().schedulingMode, SchedulingMode::fixed);
  EXPECT_TRUE(viewModel->state().singleTherapist);
  EXPECT_FALSE(viewModel->state().weekendsShown) << "Monday to Friday only";

  TherapistWorkingHours saturday;
  // 99 lies outside the ids 10 to 14 that addTherapist() gave the weekday rows, so the Saturday is
  // added and replaces none of them.
  saturday.id = 99;
  saturday.therapistId = *ina.id;
  saturday.weekday = 5;
  saturday.startTime = {9, 0};
  saturday.endTime = {12, 0};
  saturday.officeId = office();
  saturday.createdAt = kNow();
  db::therapistWorkingHoursDao(*database).insertOrReplace(saturday);
  // The new row reaches the state through the table's watch; the finder is not reopened.
  ASSERT_TRUE(runUntil([&] { return viewModel->state().weekendsShown; }));
  EXPECT_EQ(viewModel->weekendsShown(), viewModel->state().weekendsShown);
}

// The finder's own timers are the state holder's: the page's lifecycle
// check sees them run while a typed request waits, and none after dispose.
TEST_F(FinderTest, TheDebounceAndTheInputLogAreTheStateHoldersTimers) {
  addTherapist(1, "Ina");
  FinderServices f = services();
  // Real Qt timers in place of the manual ones, because the lifecycle check looks for running
  // timer objects and a ManualTimer is not one.
  f.timers = qtFinderTimers();
  auto viewModel = open({}, f);
  ready(*viewModel);
  QWidget page;
  // The lifecycle check is given a page widget, so the view model is attached to a bare one
  // through the "viewModel" property. No finder page is needed for it.
  page.setProperty("viewModel", QVariant::fromValue<QObject*>(viewModel.get()));
  EXPECT_EQ(viewModel->timers().size(), 2);
  EXPECT_EQ(tolvane::testing::activeTimers(&page), QStringList());
  viewModel->setRequestText(QStringLiteral("montags ab 17 Uhr"));
  QStringList running = tolvane::testing::activeTimers(&page);
  // Sorted, so the comparison does not depend on the order in which the timers are found.
  running.sort();
  EXPECT_EQ(running, (QStringList{QStringLiteral("tolvane::ui::ViewModelBase/finderDebounce"),
                                  QStringLiteral("tolvane::ui::ViewModelBase/finderInputLog")}));
  viewModel->dispose();
  EXPECT_EQ(tolvane::testing::activeTimers(&page), QStringList());
}

// Adds what a creation needs at the backend: a therapist and a treatment that exist there, and a
// prescription for ten. The therapist is mirrored into the local table under the backend's id,
// since the finder plans from the local rows while the backend checks the booking against its own.
class FinderCreationTest : public FinderTest {
 protected:
  void SetUp() override {
    FinderTest::SetUp();
    ina = insertBackend(QStringLiteral("therapist"), Json{{"first_name", "Ina"}, {"last_name", "Berg"}});
    addTherapist(ina, "Ina");
    rx = addPrescription(localTimeAt(3, 20, 9), "physiotherapie", 10);
    treatment = insertBackend(QStringLiteral("treatment"),
                              Json{{"name", "Krankengymnastik"}, {"short_name", "KG"}, {"duration", 30}, {"price_cents", 2500}});
  }

  // Opens the finder for the prescription and leaves it ready to create: one treatment chosen and
  // two half hours confirmed, on 24 and 26 March at 09:00. The treatment's id is a parameter so
  // that a test can pass one the backend will refuse.
  std::unique_ptr<AddAppointmentViewModel> openWith(qint64 treatmentId, std::optional<qint64> waitlistEntry = {}) {
    FinderOpening opening;
    opening.patient.patient = patient.patient;
    opening.prescription = std::make_shared<const PrescriptionWithDetails>(rx);
    opening.initialShowWeeks = 2;
    opening.waitlistEntryId = waitlistEntry;
    auto viewModel = open(opening);
    ready(*viewModel);
    Treatment t;
    t.id = treatmentId;
    t.name = QStringLiteral("Krankengymnastik");
    viewModel->toggleTreatment(t, true);
    viewModel->confirmSlot(TimeRange{localTimeAt(3, 24, 9), localTimeAt(3, 24, 9, 30)});
    viewModel->confirmSlot(TimeRange{localTimeAt(3, 26, 9), localTimeAt(3, 26, 9, 30)});
    settle(*viewModel);
    return viewModel;
  }

  // The patient's entry, free on weekdays from 8 to 18.
  WaitlistEntry addWeekdayEntry(const QString& urgency = {}) {
    // Stored through entities().add(), so the returned entry has its backend id. The urgency is
    // set only when given; otherwise the entry keeps its default.
    WaitlistEntry e;
    e.officeId = office();
    e.patientId = *patient.patient.id;
    e.createdAt = kNow();
    e.availabilityText = QStringLiteral("Mo-Fr 8-18 Uhr");
    if (!urgency.isEmpty()) e.urgency = urgency;
    return await(entities().add(e)).value();
  }

  // The waitlist's matching over the fixture's real sources, on the test's clock.
  std::shared_ptr<PatientAttentionService> attentionService() {
    PatientAttentionSources sources = patientAttentionSourcesFrom(locator);
    sources.now = [] { return kNow(); };
    // The service's minute timer is switched off, so the matches are worked out anew because data
    // has changed and not because time has passed.
    sources.minuteTimer = false;
    return std::make_shared<PatientAttentionService>(sources, parser, holidays);
  }

  // The finder page for the patient's prescription, once its therapists are in.
  std::unique_ptr<FinderPage> openPage() {
    shell::AddAppointmentFinderRouteArgs args;
    args.selectedPatient = std::make_shared<const Patient>(patient.patient);
    args.selectedPrescription = std::make_shared<const Prescription>(rx.prescription);
    args.initialShowWeeks = 2;
    args.prescriptionStepSkipped = true;
    auto page = std::make_unique<FinderPage>(locator, args, nullptr, services());
    page->resize(1280, 900);
    page->show();
    // A null page tells the caller that the therapists did not arrive. Callers assert on the
    // pointer, as a helper that returns a value cannot use the fatal assertions itself.
    if (!runUntil([&] { return page->viewModel() && !page->viewModel()->state().therapists.isEmpty(); })) return nullptr;
    return page;
  }

  // Waits for the whole creation, including any taking back, so the backend can be read right
  // after. The context has no widget and uses the fixture's locator and clock.
  bool create(AddAppointmentViewModel& viewModel) {
    return await(viewModel.createAppointments(BookingContext{nullptr, &locator, [] { return kNow(); }, {}}));
  }

  // The patient's appointments at the backend without the deleted ones. Deleting sets a flag and
  // leaves the row, so a creation that was taken back still has rows there which must not be
  // counted.
  QList<Json> liveBackendAppointments() {
    QList<Json> out;
    for (const Json& row : backendRows(QStringLiteral("appointment"))) {
      if (row.value("patient_id", Json()) == Json(*patient.patient.id) && !row.value("deleted", false)) out << row;
    }
    return out;
  }

  qint64 ina = 0;
  qint64 treatment = 0;
  PrescriptionWithDetails rx;
};

// One creation writes several things: two appointments, one treatment link for each, the therapist
// at the patient, and the removal of the waitlist entry it came from. The test checks all of them
// at the backend and not in the view model's state.
TEST_F(FinderCreationTest, TheSelectionIsWrittenWithItsTreatmentsAndTheWaitlistEntryGoes) {
  const qint64 entry = insertBackend(QStringLiteral("waitlist_entries"),
                                     Json{{"patient_id", *patient.patient.id}, {"urgency", "normal"}, {"duration_days", 14}});
  auto viewModel = openWith(treatment, entry);
  ASSERT_TRUE(create(*viewModel));
  const QList<Json> rows = liveBackendAppointments();
  ASSERT_EQ(rows.size(), 2);
  int links = 0;
  for (const Json& link : backendRows(QStringLiteral("appointment_treatment"))) {
    if (link.value("treatment_id", Json()) == Json(treatment)) ++links;
  }
  EXPECT_EQ(links, 2);
  for (const Json& row : rows) {
    // Half an hour at a slot length of 30 minutes is one unit.
    EXPECT_EQ(row.value("units", Json()), Json(1));
    EXPECT_EQ(row.value("prescription_id", Json()), Json(*rx.prescription->id));
  }
  EXPECT_EQ(backendRow(QStringLiteral("patient"), *patient.patient.id).value("therapist_id", Json()), Json(ina));
  // The entry is marked as deleted and stays in the table, so the flag is checked and not the
  // absence of the row.
  EXPECT_EQ(backendRow(QStringLiteral("waitlist_entries"), entry).value("deleted", false), true);
  EXPECT_TRUE(toasts->shown.contains(QStringLiteral("2 Termine erstellt.")));
  EXPECT_TRUE(toasts->shown.contains(QStringLiteral("Warteeintrag gelöscht.")));
  EXPECT_FALSE(viewModel->saving());
}

// The treatment belongs to another practice, so its link is refused after the appointments have
// been written. They are then taken back, at the backend and in the local table, so the user is
// not left with appointments that lack their treatment.
TEST_F(FinderCreationTest, ARefusedTreatmentLinkTakesTheAppointmentsBack) {
  const auto other = fx.createPractice(QStringLiteral("admin@praxis-b.test"), QStringLiteral("passwort-b-123"));
  const qint64 foreign = insertBackend(QStringLiteral("treatment"), Json{{"name", "Fremd"}, {"duration", 30},
                                                                          {"price_cents", 100}, {"office_id", other.officeId}});
  auto viewModel = openWith(foreign);
  EXPECT_FALSE(create(*viewModel));
  EXPECT_TRUE(liveBackendAppointments().isEmpty());
  EXPECT_TRUE(db::appointmentDao(*database)
                  .activeOfPatientBetween(*patient.patient.id, localTimeAt(3, 23, 0), localTimeAt(3, 30, 0))
                  .isEmpty());
  EXPECT_TRUE(toasts->shown.contains(QStringLiteral("Termine konnten nicht erstellt werden.")));
  // The selection survives the failure, so the user can try again without choosing the times anew,
  // and the saving flag is cleared so that the page can be used again.
  EXPECT_EQ(viewModel->state().confirmedSlots.size(), 2);
  EXPECT_FALSE(viewModel->saving());
}

// Two safeguards in turn. An overlap already known locally is caught before anything is sent and
// is named with its time and therapist. One known only to the backend is refused there, and the
// message can just say that some period is taken.
TEST_F(FinderCreationTest, AnAppointmentBookedMeanwhileStopsTheCreation) {
  auto viewModel = openWith(treatment);
  // Another client's appointment, already in the local copy.
  Appointment other;
  other.id = 901;
  other.officeId = office();
  other.therapistId = ina;
  other.patientId = 4711;
  // 09:15 to 10:00 overlaps the second confirmed slot, 09:00 to 09:30 on 26 March. The first one,
  // on the 24th, is free, but neither is created.
  other.start = localTimeAt(3, 26, 9, 15);
  other.end = localTimeAt(3, 26, 10);
  other.status = QStringLiteral("planned");
  other.type = QStringLiteral("physiotherapie");
  db::appointmentDao(*database).insertOrReplace(other);
  EXPECT_FALSE(create(*viewModel));
  EXPECT_TRUE(toasts->shown.contains(
      QStringLiteral("26.03.2026, 09:00–09:30 ist bei Ina Berg schon belegt. Bitte einen anderen Zeitraum wählen.")));
  EXPECT_TRUE(liveBackendAppointments().isEmpty());
  // The local row goes, so the check on this side finds the time free again and the second half of
  // the test reaches the backend's own rule.
  db::appointmentDao(*database).deleteByIds({901});

  // Not yet in the local copy: the backend's overlap rule refuses the batch.
  insertBackend(QStringLiteral("appointment"),
                Json{{"therapist_id", ina}, {"start", localTimeAt(3, 26, 9, 15).toUtc().toIso8601String().toStdString()},
                     {"end", localTimeAt(3, 26, 10).toUtc().toIso8601String().toStdString()}, {"status", "planned"},
                     {"type", "physiotherapie"}});
  EXPECT_FALSE(create(*viewModel));
  EXPECT_TRUE(toasts->shown.contains(QStringLiteral(
      "Termine konnten nicht erstellt werden — mindestens ein Zeitraum ist beim Therapeuten bereits belegt.")));
  EXPECT_TRUE(liveBackendAppointments().isEmpty());
}

// The check against the local calendar only guards the user from a double
// booking; when that read fails the selection still goes to the backend,
// whose overlap rule has the last word.
TEST_F(FinderCreationTest, AFailedOccupancyReadIsLoggedAndTheCreationGoesOn) {
  // The view model is opened and settled before the table is damaged, so the failing read is the
  // one made during the creation.
  auto viewModel = openWith(treatment);
  LogCapture logs;
  // The check's statement cannot run on a table without its therapist column.
  database->database().exec(QStringLiteral("ALTER TABLE appointment RENAME COLUMN therapistId TO therapistIdAway"));
  const bool created = create(*viewModel);
  // The column gets its name back before any expectation runs, and the result is kept in a
  // variable until then. The checks afterwards thus work on a whole table.
  database->database().exec(QStringLiteral("ALTER TABLE appointment RENAME COLUMN therapistIdAway TO therapistId"));
  EXPECT_TRUE(created);
  EXPECT_TRUE(logs.contains(QStringLiteral("⚠️ Belegungsprüfung fehlgeschlagen: ")));
  EXPECT_EQ(liveBackendAppointments().size(), 2);
  EXPECT_TRUE(toasts->shown.contains(QStringLiteral("2 Termine erstellt.")));
  EXPECT_FALSE(viewModel->saving());
}


// Sends press and release straight to the widget, without the window system, so the click is
// handled by the time the function returns. The release carries no held buttons, since by then the
// left one is up.
void clickIn(QWidget* widget, QPointF pos) {
  QMouseEvent press(QEvent::MouseButtonPress, pos, widget->mapToGlobal(pos), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(widget, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, pos, widget->mapToGlobal(pos), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QCoreApplication::sendEvent(widget, &release);
}

TEST_F(FinderCreationTest, ThePageTakesARequestToCreatedAppointmentsWithTheirTreatments) {
  Treatment kg;
  // The local treatment takes the id of the backend's row. The page offers treatments from the
  // local table, but the links are written against the backend, so the two ids have to agree.
  kg.id = treatment;
  kg.officeId = office();
  kg.name = QStringLiteral("Krankengymnastik");
  kg.shortName = QStringLiteral("KG");
  kg.duration = 30;
  kg.priceCents = 2500;
  kg.therapyType = QStringLiteral("physiotherapie");
  db::treatmentDao(*database).insertOrReplace(kg);
  const std::unique_ptr<FinderPage> shownPage = openPage();
  ASSERT_TRUE(shownPage);
  FinderPage& page = *shownPage;
  AddAppointmentViewModel& viewModel = *page.viewModel();
  settle(viewModel);
  viewModel.setAmount(AppointmentsAmount{2});
  // Setting the text by code does not make a line edit emit textEdited, which Qt reserves for
  // input by the user. The two signals are therefore emitted by hand: one for the typing, one for
  // the Enter key that commits it.
  page.requestField()->setText(QStringLiteral("Mo-Fr 8-12 Uhr"));
  Q_EMIT page.requestField()->textEdited(page.requestField()->text());
  Q_EMIT page.requestField()->returnPressed();
  ASSERT_TRUE(runUntil([&] { return viewModel.state().availableSlots && viewModel.state().suggestions.size() == 2; }));
  settle(viewModel);
  ui::MultiChoiceField* treatments = nullptr;
  ASSERT_TRUE(runUntil([&] {
    treatments = page.findChild<ui::MultiChoiceField*>(QStringLiteral("finder_treatments"));
    return treatments && !treatments->params().options.isEmpty();
  }));
  EXPECT_EQ(treatments->text(), QStringLiteral("Behandlungen"));
  ui::AnchoredPanelLayer* list = treatments->openList();
  ASSERT_NE(list, nullptr);
  list->findChild<ui::CheckListMenu*>()->toggle(0);
  ASSERT_EQ(viewModel.state().selectedTreatments.size(), 1);
  // The card is built anew with the choice; the list stays open for more.
  testing::drainEvents();
  EXPECT_TRUE(list->isVisible());
  // The choice builds the card anew, and the old card can exist until it is deleted. The last
  // match is the new field, which shows the short name of the chosen treatment.
  EXPECT_EQ(page.findChildren<ui::MultiChoiceField*>(QStringLiteral("finder_treatments")).last()->text(),
            QStringLiteral("KG"));
  list->close();

  // A click into Thursday 26 March at 11:00 in the first week.
  FinderWeekSection* week = page.weeks()->sections().at(0);
  // The columns count from Monday, so index 3 is Thursday.
  const auto columns = week->columns();
  const auto& thursday = columns.at(3);
  // Minutes since the opening hour times the pixels per minute: with an opening hour of 8, 11:00
  // is 180 minutes below the column's top. The extra pixel puts the click just inside the half
  // hour instead of on its border.
  const double y = thursday.rect.top() + (11 - viewModel.state().openingHour) * 60 * thursday.column.pixelsPerMinute + 1;
  clickIn(week, QPointF(thursday.rect.center().x(), y));
  ASSERT_EQ(viewModel.state().confirmedSlots.size(), 1);
  EXPECT_EQ(viewModel.state().confirmedSlots[0].range.start, localTimeAt(3, 26, 11));
  EXPECT_EQ(page.primaryButton()->text(), QStringLiteral("Termine erstellen"));
  settle(viewModel);
  ASSERT_EQ(viewModel.state().suggestions.size(), 1);  // one more for the amount of two
  // Takes over the one remaining proposal, which with the clicked slot makes the two that were
  // asked for.
  page.secondaryButton()->click();
  settle(viewModel);
  EXPECT_EQ(viewModel.state().confirmedSlots.size(), 2);
  if (const QByteArray shots = qgetenv("TOLVANE_SCREENSHOTS"); !shots.isEmpty())
    page.grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/finder_page.png"));

  page.primaryButton()->click();
  // Waits for the rows and for the end of saving. The appointments are there before their
  // treatments are linked, so counting the links on the rows alone could come too early.
  ASSERT_TRUE(runUntil([&] { return liveBackendAppointments().size() == 2 && !viewModel.saving(); }));
  int links = 0;
  for (const Json& link : backendRows(QStringLiteral("appointment_treatment"))) {
    if (link.value("treatment_id", Json()) == Json(treatment)) ++links;
  }
  EXPECT_EQ(links, 2);
  EXPECT_TRUE(toasts->shown.contains(QStringLiteral("2 Termine erstellt.")));
}


// While the committed request is being resolved the field's frame shows
// the busy cue: a gradient through three colours turning every 3 seconds;
// once resolved the frame is plain again.
TEST_F(FinderCreationTest, TheRequestFieldShowsTheBusyCueWhileTheRequestIsResolved) {
  ui::setReduceMotionOverride(false);
  // The override applies to the whole program. The guard resets it even if a failed assertion
  // leaves the test early, so the following tests run with the normal setting.
  const auto restore = qScopeGuard([] { ui::setReduceMotionOverride(std::nullopt); });
  const std::unique_ptr<FinderPage> shownPage = openPage();
  ASSERT_TRUE(shownPage);
  FinderPage& page = *shownPage;
  AddAppointmentViewModel& viewModel = *page.viewModel();
  settle(viewModel);
  RequestBusyFrame* frame = page.requestFrame();
  ASSERT_NE(frame, nullptr);
  EXPECT_FALSE(frame->isBusy());
  EXPECT_EQ(RequestBusyFrame::colours(),
            (QList<QColor>{QColor(0x18, 0x65, 0x84), QColor(0x62, 0x6F, 0xA6), QColor(0xCF, 0x74, 0x9E)}));
  EXPECT_EQ(frame->cycle()->duration(), 3000);
  // A loop count of -1 lets a Qt animation repeat until it is stopped, as needed for work of
  // unknown length.
  EXPECT_EQ(frame->cycle()->loopCount(), -1);

  page.requestField()->setText(QStringLiteral("Mo-Fr 8-12 Uhr"));
  Q_EMIT page.requestField()->textEdited(page.requestField()->text());
  Q_EMIT page.requestField()->returnPressed();
  // Checked without running events first: the handler for Enter has set the loading flag by the
  // time the signal returns, so the cue starts with the key press.
  ASSERT_TRUE(viewModel.state().loading);
  EXPECT_TRUE(frame->isBusy());
  EXPECT_EQ(frame->cycle()->state(), QAbstractAnimation::Running);
  ASSERT_TRUE(runUntil([&] { return !viewModel.state().loading; }));
  EXPECT_FALSE(frame->isBusy());
  EXPECT_EQ(frame->cycle()->state(), QAbstractAnimation::Stopped);
}

// After the finder created appointments for a patient with an e-mail
// address, the overview the backend held opens for review in the window,
// once the finder has gone; the communication entry's mark is left alone.
TEST_F(FinderCreationTest, TheHeldOverviewOfTheCreatedAppointmentsOpensForReviewAfterThePageLeaves) {
  patient.patient.email = QStringLiteral("eva@example.org");
  ASSERT_TRUE(await(entities().update(patient.patient)));
  ASSERT_TRUE(await(offices().isMessagingEnabled()));
  // Puts the mark into a known state, so that finding it still false at the end shows that this
  // flow did not set it.
  mailApprovalAttention().emit(false);
  QList<std::pair<qint64, PendingMailMode>> opened;
  const shell::HeldMailOpener before = shell::heldMailOpener();
  // The opener is shared by the program and is replaced here by one that just notes the mail's id
  // and mode. No review window opens, and the test sees exactly what would have been opened.
  shell::heldMailOpener() = [&opened](QWidget*, qint64 id, PendingMailMode mode) { opened.append({id, mode}); };

  const std::unique_ptr<FinderPage> shownPage = openPage();
  ASSERT_TRUE(shownPage);
  FinderPage& page = *shownPage;
  AddAppointmentViewModel& viewModel = *page.viewModel();
  settle(viewModel);
  // The backend holds overviews of appointments after the real now only.
  viewModel.confirmSlot(TimeRange{DateTime::local(2099, 3, 24, 9), DateTime::local(2099, 3, 24, 9, 30)});
  viewModel.confirmSlot(TimeRange{DateTime::local(2099, 3, 26, 9), DateTime::local(2099, 3, 26, 9, 30)});
  settle(viewModel);
  ASSERT_EQ(viewModel.state().confirmedSlots.size(), 2);

  page.primaryButton()->click();
  const bool reviewed = runUntil([&] { return !opened.isEmpty(); });
  // Put back before the result is judged, because the replacement refers to the local list, which
  // ends with the test.
  shell::heldMailOpener() = before;
  ASSERT_TRUE(reviewed);
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened.first().second, PendingMailMode::newAppointments);
  // Stays empty when no held overview is found, and an empty value does not equal the opened id,
  // so a missing row fails the comparison below.
  std::optional<qint64> heldId;
  for (const Json& r : openedBackendRows(QStringLiteral("sent_email")))
    if (r["metadata"].is_object() && r["metadata"].value("hold_kind", "") == std::string("new_appointments"))
      heldId = r.value("id", qint64{0});
  EXPECT_EQ(std::optional<qint64>(opened.first().first), heldId);
  EXPECT_FALSE(mailApprovalAttention().state());
  EXPECT_EQ(liveBackendAppointments().size(), 2);
}

// Without an e-mail address nothing is asked for and nothing waits.
TEST_F(FinderCreationTest, APatientWithoutEmailLeavesNoPendingOverview) {
  // The fixture's patient is stored without an e-mail address, so the plain creation is enough for
  // this case.
  auto viewModel = openWith(treatment);
  ASSERT_TRUE(create(*viewModel));
  EXPECT_EQ(viewModel->pendingNewAppointmentsMail(), nullptr);
}

TEST_F(FinderCreationTest, TheWaitlistMarksAFreeSlotAsksBeforeBookingAndDeletesAnEntry) {
  const WaitlistEntry entry = addWeekdayEntry(QStringLiteral("high"));
  auto attention = attentionService();
  ASSERT_TRUE(runUntil([&] { return attention->matched().contains(*entry.id); }));
  // "Now" is Monday 07:00, the therapist starts at 8 and the entry is free from 8, so the first
  // common time is 08:00 on the same day.
  EXPECT_EQ(attention->nextFreeSlot(entry), (WaitlistSlot{ina, localTimeAt(3, 23, 8)}));
  // The calendar's badge gets the current set (the sink outlives this body).
  auto forwarded = std::make_shared<int>(-1);
  attention->forwardTo([forwarded](const QSet<qint64>& matched) { *forwarded = int(matched.size()); });
  EXPECT_TRUE(runUntil([&] { return *forwarded == 1; }));
  // Registered before the page is built, so the page finds this service with its fixed clock in
  // the locator.
  locator.registerSingleton<PatientAttentionService>(attention);

  QWidget host;
  host.resize(1000, 600);
  auto* page = new WaitlistPage(locator, &host, [] { return kNow(); });
  page->resize(1000, 600);
  host.show();
  // The rows need three deliveries that arrive separately: the entries, the patients for the
  // names, and the matches for the status pill. Waiting for the entries alone would let the checks
  // see a half-filled row.
  ASSERT_TRUE(runUntil([&] {
    return page->viewModel().state().entries.size() == 1 && !page->viewModel().state().patients.isEmpty() &&
           page->viewModel().state().matchedEntryIds.contains(*entry.id);
  }));
  testing::drainEvents();
  QStringList texts;
  for (QLabel* label : page->findChildren<QLabel*>()) texts << label->text();
  for (ui::Pill* chip : page->findChildren<ui::Pill*>(QStringLiteral("waitlist_status"))) {
    texts << chip->params().label;
    EXPECT_EQ(chip->params().tooltip,
              std::optional<QString>(QStringLiteral("Es gibt aktuell eine freie Lücke, die zur Verfügbarkeit passt.")));
  }
  EXPECT_TRUE(texts.contains(QStringLiteral("Termin frei")));
  // The row's edit and delete buttons are icon buttons named by their tooltips.
  for (const char* name : {"waitlist_edit", "waitlist_delete"}) {
    const auto* button = page->findChild<ui::IconActionButton*>(QString::fromLatin1(name));
    ASSERT_NE(button, nullptr) << name;
  }
  if (const QByteArray shots = qgetenv("TOLVANE_SCREENSHOTS"); !shots.isEmpty())
    host.grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/waitlist_page.png"));

  const auto openDialog = [&] { return openDialogOver(host); };
  // A click on the row's name (drawn with its red dot as rich text) is a tap
  // on the row as anywhere else on it.
  QWidget* row = page->findChild<QWidget*>(QStringLiteral("waitlist_row"));
  ASSERT_NE(row, nullptr);
  QLabel* name = nullptr;
  for (QLabel* label : row->findChildren<QLabel*>())
    if (label->text().contains(QStringLiteral("Eva Roth"))) name = label;
  ASSERT_NE(name, nullptr);
  // The click goes to the innermost widget at that point, as a real one would, with the position
  // converted to its coordinates. Sending it to the row directly would not notice a label that
  // swallows the click.
  const QPoint onName = name->mapTo(row, name->rect().center());
  QWidget* under = row->childAt(onName);
  clickIn(under ? under : row, QPointF(under ? under->mapFrom(row, onName) : onName));
  ui::AppDialog* tapped = openDialog();
  ASSERT_NE(tapped, nullptr) << "a click on the name opened nothing";
  EXPECT_EQ(tapped->params().title, QStringLiteral("Termin erstellen?"));
  tapped->cancel();
  testing::drainEvents();

  // The returned task is kept in a variable because the flow is suspended until the dialog is
  // answered. The same goes for the removal further down.
  auto tap = page->tapRow(page->viewModel().state().entries[0]);
  ui::AppDialog* question = openDialog();
  ASSERT_NE(question, nullptr);
  EXPECT_EQ(question->params().message, QStringLiteral("Eva Roth bekommt einen Termin am 23.03.2026 um 8 Uhr bei Ina Berg."));
  question->cancel();
  testing::drainEvents();

  auto removal = page->deleteEntry(page->viewModel().state().entries[0]);
  ui::AppDialog* confirm = openDialog();
  ASSERT_NE(confirm, nullptr);
  EXPECT_EQ(confirm->params().title, QStringLiteral("Warteeintrag löschen"));
  confirm->confirm();
  // The toast comes after the backend has answered, so once it is seen the deleted flag can be
  // read without another wait.
  ASSERT_TRUE(runUntil([&] { return toasts->shown.contains(QStringLiteral("Warteeintrag gelöscht.")); }));
  EXPECT_EQ(backendRow(QStringLiteral("waitlist_entries"), *entry.id).value("deleted", false), true);
  ASSERT_TRUE(runUntil([&] { return page->viewModel().state().entries.isEmpty(); }));
}


// The booking closes the pages above the navigator's first one, the
// waitlist among them, while its flow still runs: the entry goes all the
// same, with its toast in the window, and nothing reads the closed page.
TEST_F(FinderCreationTest, BookingTheFreeSlotClosesTheWaitlistAndRemovesItsEntry) {
  // The entry is put into the local table as well, so that its removal can be checked there and
  // not just at the backend.
  const WaitlistEntry entry = addWeekdayEntry();
  db::waitlistEntryDao(*database).insertOrReplace(entry);
  auto attention = attentionService();
  ASSERT_TRUE(runUntil([&] { return attention->matched().contains(*entry.id); }));
  locator.registerSingleton<PatientAttentionService>(attention);

  shell::RouteTable table([this]() -> const AuthClient* { return &client.auth(); });
  shell::Navigator navigator(table, {});
  navigator.resize(1000, 600);
  // A base page lies under the waitlist, because the booking closes the pages above the first one.
  // The depth of 1 at the end is this page.
  auto base = navigator.pushPage(new QWidget, QStringLiteral("Base"));
  // A QPointer turns null when the page is deleted, so the test can ask whether the page is gone
  // without touching freed memory.
  QPointer<WaitlistPage> page = new WaitlistPage(locator, nullptr, [] { return kNow(); });
  auto shown = navigator.pushPage(page, QString::fromLatin1(shell::WaitlistRoute::kName));
  navigator.show();
  ASSERT_TRUE(runUntil([&] {
    return page->viewModel().state().entries.size() == 1 && !page->viewModel().state().patients.isEmpty() &&
           page->viewModel().state().matchedEntryIds.contains(*entry.id);
  }));

  auto tap = page->tapRow(page->viewModel().state().entries[0]);
  ui::AppDialog* question = openDialogOver(navigator);
  ASSERT_NE(question, nullptr);
  question->confirm();
  ASSERT_TRUE(runUntil([&] { return toasts->shown.contains(QStringLiteral("Warteeintrag gelöscht.")); }));
  EXPECT_EQ(liveBackendAppointments().size(), 1);
  EXPECT_EQ(backendRow(QStringLiteral("waitlist_entries"), *entry.id).value("deleted", false), true);
  EXPECT_TRUE(db::waitlistEntryDao(*database).findAll().isEmpty());
  EXPECT_EQ(navigator.depth(), 1);
  // Popped pages are deleted by the event loop, so events must run before the pointer is expected
  // to be null.
  testing::drainEvents();
  EXPECT_TRUE(page.isNull()) << "the booking closed the waitlist";
}

// A patient without a prescription: the booking of the free slot and the
// finder of a waiting entry both go the patients area's way of planning
// (which opens the prescription page first), carrying the slot, the wish,
// the entry and the weeks; nothing is booked from the waitlist itself.
TEST_F(FinderCreationTest, TheWaitlistPlansAPatientWithoutPrescriptionThroughThePatientsPlanning) {
  Patient p;
  p.firstName = QStringLiteral("Paul");
  p.lastName = QStringLiteral("Weiß");
  p.officeId = office();
  const Patient paul = await(entities().add(p)).value();
  // Both entries belong to the same patient and differ in the wish and the preferred therapist.
  // The weekday one has a free slot at once. The Sunday one cannot match, since the only therapist
  // works Monday to Friday.
  const auto entryOf = [&](const QString& availability, std::optional<qint64> preferred) {
    WaitlistEntry e;
    e.officeId = office();
    e.patientId = *paul.id;
    e.createdAt = kNow();
    e.availabilityText = availability;
    e.preferredTherapistId = preferred;
    return await(entities().add(e)).value();
  };
  const WaitlistEntry free = entryOf(QStringLiteral("Mo-Fr 8-18 Uhr"), std::nullopt);
  const WaitlistEntry waiting = entryOf(QStringLiteral("sonntags 8-9 Uhr"), ina);
  auto attention = attentionService();
  ASSERT_TRUE(runUntil([&] { return attention->matched().contains(*free.id); }));
  locator.registerSingleton<PatientAttentionService>(attention);

  struct Planned {
    std::optional<qint64> patientId;
    shell::PatientPlanningRequest request;
  };
  QList<Planned> planned;
  const shell::PatientPlanningOpener before = shell::patientPlanningOpener();
  // Replaces the program-wide way into the patients area with one that notes the request. The
  // guard below restores it however the test ends, before the list it refers to is gone.
  shell::patientPlanningOpener() = [&planned](QWidget*, const PatientWithDetails& patient,
                                              const shell::PatientPlanningRequest& request) {
    planned.append({patient.patient.id, request});
  };
  const auto restore = qScopeGuard([&before] { shell::patientPlanningOpener() = before; });

  QWidget host;
  host.resize(1000, 600);
  auto* page = new WaitlistPage(locator, &host, [] { return kNow(); });
  page->resize(1000, 600);
  host.show();
  ASSERT_TRUE(runUntil([&] {
    const WaitlistState& st = page->viewModel().state();
    return st.entries.size() == 2 && st.patients.size() == 2 && st.matchedEntryIds.contains(*free.id);
  }));
  const auto entryWithId = [&](qint64 id) {
    for (const WaitlistEntry& e : page->viewModel().state().entries)
      if (e.id == id) return e;
    return WaitlistEntry{};
  };

  auto tap = page->tapRow(entryWithId(*free.id));
  ui::AppDialog* question = openDialogOver(host);
  ASSERT_NE(question, nullptr);
  question->confirm();
  ASSERT_TRUE(runUntil([&] { return planned.size() == 1; }));
  EXPECT_EQ(planned[0].patientId, paul.id);
  // The entry with a free slot passes on that slot and its therapist, so the planning can start
  // from the very time the user confirmed. It needs no number of weeks, which is why that field is
  // empty.
  EXPECT_EQ(planned[0].request.preSelectedStart, std::optional<DateTime>(localTimeAt(3, 23, 8)));
  EXPECT_EQ(planned[0].request.preSelectedTherapistId, std::optional<qint64>(ina));
  EXPECT_EQ(planned[0].request.initialAvailability, std::optional<QString>(QStringLiteral("Mo-Fr 8-18 Uhr")));
  EXPECT_EQ(planned[0].request.waitlistEntryId, free.id);
  EXPECT_EQ(planned[0].request.waitlistWeeks, std::nullopt);

  auto open = page->tapRow(entryWithId(*waiting.id));
  // No dialog is answered here: without a free slot there is nothing to confirm, and the tap leads
  // straight to the planning.
  ASSERT_TRUE(runUntil([&] { return planned.size() == 2; }));
  EXPECT_EQ(planned[1].patientId, paul.id);
  EXPECT_EQ(planned[1].request.preSelectedStart, std::nullopt);
  EXPECT_EQ(planned[1].request.preSelectedTherapistId, std::optional<qint64>(ina));
  EXPECT_EQ(planned[1].request.initialAvailability, std::optional<QString>(QStringLiteral("sonntags 8-9 Uhr")));
  EXPECT_EQ(planned[1].request.waitlistEntryId, waiting.id);
  EXPECT_EQ(planned[1].request.waitlistWeeks, std::optional<int>(2));  // valid 14 days: past this Sunday

  testing::drainEvents();
  for (const Json& row : backendRows(QStringLiteral("appointment")))
    EXPECT_NE(row.value("patient_id", Json()), Json(*paul.id)) << "the waitlist booked without a prescription";
}

// Chosen times are only in the page: the way back asks before they go,
// and an empty choice leaves at once.
TEST_F(FinderCreationTest, LeavingWithChosenTimesAsksFirst) {
  shell::RouteTable table([this]() -> const AuthClient* { return &client.auth(); });
  shell::Navigator navigator(table, {});
  navigator.resize(1280, 900);
  auto base = navigator.pushPage(new QWidget, QStringLiteral("Base"));
  shell::AddAppointmentFinderRouteArgs args;
  args.selectedPatient = std::make_shared<const Patient>(patient.patient);
  args.initialShowWeeks = 2;
  // Used twice, once for leaving with a chosen time and once without. It returns a QPointer
  // because the page is deleted when it is left, and the caller still holds the variable then.
  const auto openFinder = [&] {
    QPointer<FinderPage> page = new FinderPage(locator, args, nullptr, services());
    auto shown = navigator.pushPage(page, QString::fromLatin1(shell::AddAppointmentFinderRoute::kName));
    (void)shown;
    EXPECT_TRUE(runUntil([&] { return page && page->viewModel() && !page->viewModel()->state().therapists.isEmpty(); }));
    return page;
  };
  // More than one back button can exist under the page, so the one visible in the navigator is
  // taken. That is the one a user could click.
  const auto back = [&](FinderPage* page) {
    for (ui::BackIconButton* b : page->findChildren<ui::BackIconButton*>())
      if (b->isVisibleTo(&navigator)) return b;
    return static_cast<ui::BackIconButton*>(nullptr);
  };
  navigator.show();

  QPointer<FinderPage> page = openFinder();
  ASSERT_TRUE(page);
  settle(*page->viewModel());
  page->viewModel()->confirmSlot(TimeRange{localTimeAt(3, 24, 9), localTimeAt(3, 24, 9, 30)});
  ASSERT_EQ(page->viewModel()->state().confirmedSlots.size(), 1);
  ASSERT_NE(back(page), nullptr);
  back(page)->click();
  testing::drainEvents();
  ui::AppDialog* question = openDialogOver(navigator);
  ASSERT_NE(question, nullptr);
  EXPECT_EQ(question->params().title, QStringLiteral("Änderungen verwerfen?"));
  // The page is still on the stack while the question is open, so the choice is not lost before
  // the answer.
  EXPECT_EQ(navigator.depth(), 2);
  question->cancel();
  testing::drainEvents();
  EXPECT_EQ(navigator.depth(), 2) << "Abbrechen keeps the page and its choice";
  ASSERT_TRUE(page);
  EXPECT_EQ(page->viewModel()->state().confirmedSlots.size(), 1);
  back(page)->click();
  testing::drainEvents();
  question = openDialogOver(navigator);
  ASSERT_NE(question, nullptr);
  question->confirm();  // "Verwerfen"
  // Leaving happens after the dialog's answer has come back to the waiting flow, so the depth is
  // waited for and not read at once.
  ASSERT_TRUE(runUntil([&] { return navigator.depth() == 1; }));
  testing::drainEvents();
  EXPECT_TRUE(liveBackendAppointments().isEmpty());

  page = openFinder();
  ASSERT_TRUE(page);
  settle(*page->viewModel());
  back(page)->click();
  testing::drainEvents();
  EXPECT_EQ(navigator.depth(), 1) << "nothing chosen: back leaves without a question";
}

// The match reads the practice's stored appointments as they change: the
// therapist's booked morning moves the entry's free slot past it, and once
// that appointment is deleted the morning is free again.
TEST_F(FinderCreationTest, TheWaitlistsFreeSlotFollowsTheTherapistsStoredAppointments) {
  const WaitlistEntry entry = addWeekdayEntry();
  auto attention = attentionService();
  const WaitlistSlot morning{ina, localTimeAt(3, 23, 8)};
  ASSERT_TRUE(runUntil([&] { return attention->nextFreeSlot(entry) == std::optional(morning); }));

  // Fills the therapist's Monday from 8 to 12 in the local table alone; the service has to notice
  // it through its watch.
  Appointment booked = testing::appointmentRow(7001, *patient.patient.id, 0, std::nullopt, ina);
  booked.officeId = office();
  booked.start = localTimeAt(3, 23, 8);
  booked.end = localTimeAt(3, 23, 12);
  db::appointmentDao(*database).insertOrReplace(booked);
  ASSERT_TRUE(runUntil([&] {
    const std::optional<WaitlistSlot> slot = attention->nextFreeSlot(entry);
    // Waits for any slot other than the 08:00 one. Where it has moved to is checked afterwards, so
    // a wrong new slot shows up as a clear failure and not as a timeout.
    return slot && slot->start != morning.start;
  }));
  const std::optional<WaitlistSlot> later = attention->nextFreeSlot(entry);
  // The end of a booking is free again, so a slot at exactly 12:00 is allowed; the check is "not
  // before" and not "after".
  EXPECT_FALSE(later->start.isBefore(booked.end)) << later->start.toIso8601String().toStdString();

  // Deleted by flag, the way a synchronised deletion arrives: the row stays in the table, and the
  // match has to ignore it.
  booked.deleted = true;
  db::appointmentDao(*database).insertOrReplace(booked);
  EXPECT_TRUE(runUntil([&] { return attention->nextFreeSlot(entry) == std::optional(morning); }));
  EXPECT_TRUE(attention->matched().contains(*entry.id));
}

// The page fills the window, whose caption controls lie over its top-right
// corner: its button stays clear of them, in a small window too.
// It has the title bar with the way back that the other pages have, and
// kit buttons only.
// The planner covers the page it came from: its back arrow leads back
// through the page's pop check (confirmed slots ask first), not only Escape.
TEST_F(FinderTest, ThePlannerHasTheBackArrowThatAsksThePage) {
  shell::AddAppointmentFinderRouteArgs args;
  args.selectedPatient = std::make_shared<const Patient>(patient.patient);
  args.initialShowWeeks = 1;
  // Stands in for the window's route and counts how it is asked to leave. A pop can be questioned
  // by the page, while a forced close cannot, so the two are counted apart.
  ui::testing::RecordingRoute route;
  route.resize(1280, 900);
  auto* page = new FinderPage(locator, args, &route, services());
  page->setGeometry(route.rect());
  route.show();
  testing::drainEvents();
  ui::BackIconButton* back = nullptr;
  for (ui::BackIconButton* b : page->findChildren<ui::BackIconButton*>())
    if (b->isVisibleTo(&route)) back = b;
  ASSERT_NE(back, nullptr) << "no back arrow";
  back->click();
  EXPECT_EQ(route.popped, 1);
  EXPECT_EQ(route.closed, 0) << "a forced close would skip the question about confirmed slots";
}

// A row shows the patient's picture (here the initials) and the name in
// the practice's order, and follows a change of that order.
TEST_F(FinderTest, TheWaitlistShowsThePatientWithAvatarInThePracticesNameOrder) {
  WaitlistEntry e;
  e.officeId = office();
  e.patientId = *patient.patient.id;
  e.createdAt = kNow();
  e.availabilityText = QStringLiteral("Mo ab 16 Uhr");
  ASSERT_TRUE(await(entities().add(e)));
  // The name order is a setting of the whole program, so it is put back for the tests that follow.
  const auto restore = qScopeGuard([] { shell::lastNameFirst().emit(false); });
  shell::lastNameFirst().emit(false);
  QWidget host;
  host.resize(1000, 600);
  auto* page = new WaitlistPage(locator, &host, [] { return kNow(); });
  page->setGeometry(host.rect());
  host.show();
  ASSERT_TRUE(runUntil([&] {
    return page->viewModel().state().entries.size() == 1 && !page->viewModel().state().patients.isEmpty();
  }));
  // The rows are built anew when the order changes. Running the pending deletions first makes sure
  // that the label found belongs to the new row and not to the one on its way out.
  const auto shownName = [&] {
    testing::drainEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const auto* label = page->findChild<QLabel*>(QStringLiteral("waitlist_patient"));
    return label ? label->text() : QString();
  };
  EXPECT_EQ(shownName(), QStringLiteral("Eva Roth"));
  EXPECT_NE(page->findChild<ui::PatientAvatar*>(QStringLiteral("waitlist_avatar")), nullptr);
  shell::lastNameFirst().emit(true);
  EXPECT_EQ(shownName(), QStringLiteral("Roth, Eva"));
}

TEST_F(FinderTest, TheWaitlistHasThePagesTitleBarWithTheWayBack) {
  QWidget host;
  host.resize(1600, 1000);
  auto* page = new WaitlistPage(locator, &host, [] { return kNow(); });
  page->setGeometry(host.rect());
  host.show();
  testing::drainEvents();
  EXPECT_NE(page->findChild<shell::PageFrame*>(), nullptr);
  EXPECT_NE(page->findChild<ui::BackIconButton*>(), nullptr) << "no back button";
  // findChildren also returns subclasses, so a single button derived from QPushButton would fail
  // here. The kit's buttons are of other types.
  EXPECT_TRUE(page->findChildren<QPushButton*>().isEmpty()) << "default Qt buttons on the page";
}

TEST_F(FinderTest, TheWaitlistsButtonLeavesTheWindowsCaptionControlsFree) {
  for (const QSize size : {QSize(1280, 720), QSize(1600, 1000)}) {
    QWidget host;
    host.resize(size);
    auto* page = new WaitlistPage(locator, &host, [] { return kNow(); });
    page->setGeometry(host.rect());
    host.show();
    testing::drainEvents();
    QWidget* create = nullptr;
    for (ui::AppButton* b : page->findChildren<ui::AppButton*>())
      if (b->params().label == QStringLiteral("Warteeintrag erstellen")) create = b;
    ASSERT_NE(create, nullptr);
    const shell::CaptionBarStyle caption = shell::CaptionBarStyle::forWidget(page);
    // The area of the caption controls, laid against the top-right corner of the window. The
    // button's rectangle is converted to the same coordinates, so the two can be compared
    // directly.
    const QRect controls(host.width() - caption.width(), 0, caption.width(), caption.height);
    const QRect button(create->mapTo(&host, QPoint(0, 0)), create->size());
    EXPECT_FALSE(button.intersects(controls)) << size.width() << "x" << size.height();
    // Not overlapping is not enough: a button pushed out of the window would also stay clear of
    // the controls.
    EXPECT_TRUE(host.rect().contains(button));
  }
}

TEST_F(FinderTest, WaitlistEntriesAreAddedChangedAndSoftDeletedOnlyInTheOwnPractice) {
  WaitlistEntry e;
  e.officeId = office();
  e.patientId = *patient.patient.id;
  e.availabilityText = QStringLiteral("Mo ab 16 Uhr");
  const WaitlistEntry stored = await(entities().add(e)).value();
  ASSERT_TRUE(stored.id);
  WaitlistEntry changed = stored;
  changed.note = QStringLiteral("ruft zurück");
  EXPECT_TRUE(await(entities().update(changed)));
  EXPECT_TRUE(await(entities().softDelete<WaitlistEntry>(*stored.id)));
  EXPECT_EQ(backendRow(QStringLiteral("waitlist_entries"), *stored.id).value("deleted", false), true);

  const auto other = fx.createPractice(QStringLiteral("admin@praxis-b.test"), QStringLiteral("passwort-b-123"));
  const qint64 theirs = insertBackend(QStringLiteral("patient"), Json{{"office_id", other.officeId}});
  const qint64 foreign = insertBackend(QStringLiteral("waitlist_entries"),
                                       Json{{"patient_id", theirs}, {"office_id", other.officeId}, {"duration_days", 14}});
  // The entry belongs to another practice, so the deletion is refused. The row is then read from
  // the backend to show that it was really left alone.
  EXPECT_FALSE(await(entities().softDelete<WaitlistEntry>(foreign)));
  EXPECT_EQ(backendRow(QStringLiteral("waitlist_entries"), foreign).value("deleted", false), false);
}

// Three prescriptions give two plans: the second physiotherapy has none, as its kind is already
// planned. It is what the first card can switch to, while the sport card has no alternative and so
// shows no switch button.
TEST_F(FinderTest, PlanCardsMoveAndSwitchTheirPrescriptions) {
  addTherapist(1, "Ina");
  addTherapist(2, "Sven", 8, 18, QStringLiteral("sport_therapist"));
  const auto physio = addPrescription(localTimeAt(3, 1, 9));
  const auto sport = addPrescription(localTimeAt(3, 10, 9), "sporttherapie");
  const auto otherPhysio = addPrescription(localTimeAt(3, 12, 9));
  shell::AddAppointmentFinderRouteArgs args;
  args.selectedPatient = std::make_shared<const Patient>(patient.patient);
  args.initialShowWeeks = 1;
  FinderPage page(locator, args, nullptr, services());
  page.resize(1280, 900);
  page.show();
  ASSERT_TRUE(runUntil([&] { return page.viewModel() && page.viewModel()->state().plans.size() == 2; }));
  AddAppointmentViewModel& viewModel = *page.viewModel();
  settle(viewModel);
  testing::drainEvents();
  // Counts only what is visible on the page, because cards from an earlier build may still exist,
  // hidden, until they are deleted.
  const auto visible = [&](const char* name) {
    int n = 0;
    for (QWidget* w : page.findChildren<QWidget*>(QString::fromLatin1(name))) {
      if (w->isVisibleTo(&page)) ++n;
    }
    return n;
  };
  // The first card can go later and switch to the other physiotherapy
  // prescription; the second can only go earlier.
  EXPECT_EQ(visible("plan_move_later"), 1);
  EXPECT_EQ(visible("plan_move_earlier"), 1);
  EXPECT_EQ(visible("plan_switch"), 1);
  // One count of open appointments for each of the two plan cards; the third prescription has no
  // card.
  EXPECT_EQ(visible("plan_open_count"), 3 - 1);
  // The choices for a card leave out its own prescription and other kinds, so of the three only
  // the second physiotherapy remains. The dialog below lists two options because it also shows the
  // card's own.
  const QList<SharedPrescription> choices =
      prescriptionsForPlanCard(viewModel.loadedPrescriptions(), viewModel.state().plans, physio);
  ASSERT_EQ(choices.size(), 1);
  EXPECT_EQ(choices[0]->prescription->id, otherPhysio.prescription->id);
  EXPECT_EQ(switchPrescriptionTooltip(physio, 1), QStringLiteral("Anderes Physiotherapie-Rezept planen (1 weitere mit offenen Terminen)"));

  ui::IconActionButton* switchButton = nullptr;
  for (auto* b : page.findChildren<ui::IconActionButton*>(QStringLiteral("plan_switch"))) {
    if (b->isVisibleTo(&page)) switchButton = b;
  }
  ASSERT_NE(switchButton, nullptr);
  switchButton->click();
  ui::AppDialog* dialog = openDialogOver(page);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->params().title, QStringLiteral("Physiotherapie-Rezept wechseln"));
  const QList<PrescriptionOption*> options = dialog->findChildren<PrescriptionOption*>();
  ASSERT_EQ(options.size(), 2);
  EXPECT_TRUE(options[0]->isOwn());
  options[0]->tap();  // the card's own prescription cannot be chosen
  EXPECT_FALSE(dialog->isClosed());
  options[1]->tap();
  EXPECT_TRUE(dialog->isClosed());
  // The new prescription takes the old one's place at index 0, so switching does not change the
  // order of the cards.
  ASSERT_TRUE(runUntil([&] { return viewModel.state().plans[0].key() == otherPhysio.prescription->id; }));

  viewModel.movePlan(0, otherPhysio.prescription->id, +1);
  EXPECT_EQ(viewModel.state().plans[0].key(), sport.prescription->id);
}

// The length chosen for the active plan is among the lengths another
// plan's card offers, beside that plan's own.
TEST_F(FinderTest, AnotherPlansCardOffersTheActivePlansLength) {
  addTherapist(1, "Ina");
  addTherapist(2, "Sven", 8, 18, QStringLiteral("sport_therapist"));
  addPrescription(localTimeAt(3, 1, 9));
  addPrescription(localTimeAt(3, 10, 9), "sporttherapie");
  shell::AddAppointmentFinderRouteArgs args;
  args.selectedPatient = std::make_shared<const Patient>(patient.patient);
  args.initialShowWeeks = 1;
  FinderPage page(locator, args, nullptr, services());
  page.resize(1280, 900);
  page.show();
  ASSERT_TRUE(runUntil([&] { return page.viewModel() && page.viewModel()->state().plans.size() == 2; }));
  AddAppointmentViewModel& viewModel = *page.viewModel();
  settle(viewModel);
  ASSERT_EQ(viewModel.state().activePlanIndex, 0);
  // 45 is set on the active plan only. The other plan's card has to take it into its list, so that
  // the user can give both plans the same length.
  viewModel.setDuration(45);
  settle(viewModel);
  testing::drainEvents();
  // The cards built before this choice go at the next turn of the loop.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QList<QWidget*> cards;
  for (QWidget* card : page.findChildren<QWidget*>(QStringLiteral("plan_card")))
    if (card->isVisibleTo(&page)) cards << card;
  ASSERT_EQ(cards.size(), 2);
  // The order in which children are found says nothing about where they stand, so the cards are
  // sorted by their height on the page. After that index 0 is the active plan's card and index 1
  // the other.
  std::sort(cards.begin(), cards.end(), [&](QWidget* a, QWidget* b) {
    return a->mapTo(&page, QPoint()).y() < b->mapTo(&page, QPoint()).y();
  });
  const auto offered = [](QWidget* card) {
    QList<int> minutes;
    const auto* box = card->findChild<QComboBox*>(QStringLiteral("plan_duration"));
    if (!box) return minutes;
    // The box's first item is skipped, so the list holds just the lengths that can be chosen.
    for (int i = 1; i < box->count(); ++i) minutes << box->itemData(i).toInt();
    return minutes;
  };
  EXPECT_TRUE(offered(cards[0]).contains(45));
  EXPECT_TRUE(offered(cards[1]).contains(45)) << "the other plan's card leaves out the active plan's length";
}

// A plan card's five choice fields stand in rows by the card's width, all
// equally wide: one, two, four or five to a row.
TEST_F(FinderTest, APlanCardsFieldsStandInRowsByTheCardsWidth) {
  addTherapist(1, "Ina");
  addTherapist(2, "Sven");
  addPrescription(localTimeAt(3, 1, 9));
  shell::AddAppointmentFinderRouteArgs args;
  args.selectedPatient = std::make_shared<const Patient>(patient.patient);
  args.initialShowWeeks = 1;
  FinderPage page(locator, args, nullptr, services());
  page.resize(1280, 900);
  page.show();
  ASSERT_TRUE(runUntil([&] { return page.viewModel() && page.viewModel()->state().plans.size() == 1; }));
  settle(*page.viewModel());
  // The widths are chosen to give different numbers of fields to a row. The expected number is
  // worked out from the width the layout really got and not from the page's width, because margins
  // and other columns take some of it.
  for (const int pageWidth : {700, 1000, 1400}) {
    page.resize(pageWidth, 900);
    testing::drainEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QWidget* card = nullptr;
    for (QWidget* c : page.findChildren<QWidget*>(QStringLiteral("plan_card")))
      if (c->isVisibleTo(&page)) card = c;
    ASSERT_NE(card, nullptr);
    // The fields are the last item of the card's layout, and this test relies on it. Anything
    // added below the fields would have to be added to this lookup too.
    QLayout* fieldsLayout = card->layout()->itemAt(card->layout()->count() - 1)->layout();
    ASSERT_NE(fieldsLayout, nullptr);
    QList<QWidget*> fields;
    for (int i = 0; i < fieldsLayout->count(); ++i)
      if (QWidget* w = fieldsLayout->itemAt(i)->widget()) fields << w;
    ASSERT_EQ(fields.size(), 5);  // therapists, frequency, treatments, length, amount
    const int expected = planCardFieldsPerRow(fieldsLayout->geometry().width());
    int firstRow = 0;
    for (QWidget* w : fields) {
      // Fields at the same height as the first one are in the first row. A card wide enough for
      // more than five still has only five, hence the min() below.
      if (w->y() == fields[0]->y()) ++firstRow;
      EXPECT_EQ(w->width(), fields[0]->width()) << pageWidth;
    }
    EXPECT_EQ(firstRow, std::min(expected, 5)) << "page " << pageWidth << ", card fields " << fieldsLayout->geometry().width();
  }
}

// A card offers the treatments its prescription's billing allows: for a
// professional-association case those with a BG number, otherwise all but
// the ones that have only a BG number.
TEST_F(FinderTest, APlanCardOffersTheTreatmentsItsPrescriptionsBillingAllows) {
  addTherapist(1, "Ina");
  // Three treatments cover the combinations that matter: one with just the ordinary number, one
  // with just the BG number, and one with neither. The last is offered in the ordinary case but
  // not in the professional-association case.
  const auto addTreatment = [&](qint64 id, const char* name, std::optional<QString> gkv, std::optional<QString> bg) {
    Treatment t;
    t.id = id;
    t.officeId = office();
    t.name = QString::fromUtf8(name);
    t.duration = 30;
    t.priceCents = 2500;
    t.therapyType = QStringLiteral("physiotherapie");
    t.positionNumber = gkv;
    t.bgPositionNumber = bg;
    db::treatmentDao(*database).insertOrReplace(t);
  };
  addTreatment(501, "Krankengymnastik", QStringLiteral("X0501"), std::nullopt);
  addTreatment(502, "BG-Krankengymnastik", std::nullopt, QStringLiteral("8001"));
  addTreatment(503, "Wärmepackung", std::nullopt, std::nullopt);
  struct Case {
    const char* formType;
    QStringList offered;
  };
  const Case cases[] = {
      {"statutory", {QStringLiteral("Krankengymnastik"), QStringLiteral("Wärmepackung")}},
      {"professionalAssociation", {QStringLiteral("BG-Krankengymnastik")}},
  };
  for (const Case& c : cases) {
    // Each case gets a patient of its own, so the prescription of the first case does not turn up
    // as a plan in the second.
    Patient p;
    p.firstName = QStringLiteral("Lea");
    p.lastName = QString::fromUtf8(c.formType);
    p.officeId = office();
    const Patient lea = await(entities().add(p)).value();
    Prescription rx;
    rx.patientId = *lea.id;
    rx.officeId = office();
    rx.date = localTimeAt(3, 1, 9);
    rx.therapyType = QStringLiteral("physiotherapie");
    rx.numberOfAppointments = 10;
    rx.formType = QString::fromUtf8(c.formType);
    const Prescription stored = await(entities().add(rx)).value();
    shell::AddAppointmentFinderRouteArgs args;
    args.selectedPatient = std::make_shared<const Patient>(lea);
    args.selectedPrescription = std::make_shared<const Prescription>(stored);
    args.initialShowWeeks = 1;
    FinderPage page(locator, args, nullptr, services());
    page.resize(1280, 900);
    page.show();
    ui::MultiChoiceField* field = nullptr;
    ASSERT_TRUE(runUntil([&] {
      testing::drainEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      field = page.findChild<ui::MultiChoiceField*>(QStringLiteral("finder_treatments"));
      return field && field->params().options.size() > 0 && page.viewModel() &&
             !page.viewModel()->state().treatments.isEmpty();
    })) << c.formType;
    QStringList offered;
    for (const QVariant& option : field->params().options) {
      const QString label = field->params().optionLabel(option);
      // The longer name has to be tried first: "BG-Krankengymnastik" also ends with
      // "Krankengymnastik", so in the other order the BG treatment would be counted as the plain
      // one.
      for (const char* name : {"BG-Krankengymnastik", "Krankengymnastik", "Wärmepackung"}) {
        if (label.endsWith(QString::fromUtf8(name))) {
          offered << QString::fromUtf8(name);
          break;
        }
      }
    }
    offered.sort();
    EXPECT_EQ(offered, c.offered) << c.formType;
  }
}

const QPointingDevice& fingerDevice() {
  // Static, because the events keep a pointer to their device and the reference returned has to
  // stay valid after the call. The type and pointer kind are what make the widgets treat the
  // events as a finger.
  static QPointingDevice device(QStringLiteral("finder test touch screen"), 4712, QInputDevice::DeviceType::TouchScreen,
                                QPointingDevice::PointerType::Finger, QInputDevice::Capability::Position, 1, 0);
  return device;
}

// A press, move or release at the global point, sent to `widget` as the
// grabbing widget gets it.
void pointerAt(QWidget* widget, QEvent::Type type, QPointF global, bool touch = false) {
  const QPointingDevice* device = touch ? &fingerDevice() : QPointingDevice::primaryPointingDevice();
  // Follows Qt's convention: press and release name the button that changed, while a move names
  // none and only reports the held ones. On release no button is held any more.
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
  // The local position is worked out from the global one and may lie outside the widget. That is
  // what happens in a real drag: the widget that got the press keeps receiving the moves, even
  // over the next week.
  const QPointF local = widget->mapFromGlobal(global);
  QMouseEvent event(type, local, local, global, button, buttons, Qt::NoModifier, device);
  QCoreApplication::sendEvent(widget, &event);
}

TEST_F(FinderCreationTest, ASelectedTimeMovesIntoTheNextWeekByMouseAndAfterAHoldByFinger) {
  shell::AddAppointmentFinderRouteArgs args;
  args.selectedPatient = std::make_shared<const Patient>(patient.patient);
  args.selectedPrescription = std::make_shared<const Prescription>(rx.prescription);
  args.initialShowWeeks = 2;
  FinderPage page(locator, args, nullptr, services());
  page.resize(1280, 900);
  page.show();
  ASSERT_TRUE(runUntil([&] { return page.viewModel() && !page.viewModel()->state().therapists.isEmpty(); }));
  AddAppointmentViewModel& viewModel = *page.viewModel();
  settle(viewModel);
  viewModel.confirmSlot(TimeRange{localTimeAt(3, 24, 9), localTimeAt(3, 24, 9, 30)});
  settle(viewModel);
  testing::drainEvents();
  ASSERT_GE(page.weeks()->sections().size(), 2);
  FinderWeekSection* first = page.weeks()->sections()[0];
  FinderWeekSection* second = page.weeks()->sections()[1];
  const int opening = viewModel.state().openingHour;
  // The global point `minutes` after `hour` in column `day` of a week.
  const auto point = [&](FinderWeekSection* week, int day, int hour, int minutes) {
    // The same conversion as for a click in the week: minutes since the opening hour times pixels
    // per minute, turned into a global point. It is computed at each call, so a week that has been
    // scrolled is still hit.
    const auto column = week->columns().at(day);
    const double y = column.rect.top() + ((hour - opening) * 60 + minutes) * column.column.pixelsPerMinute;
    return week->mapToGlobal(QPointF(column.rect.center().x(), y));
  };

  // Grabbed 15 minutes into the block, dropped with its top at Thursday
  // 2 April 10:00 in the second week.
  const QPointF grab = point(first, 1, 9, 15);
  pointerAt(first, QEvent::MouseMove, grab);
  EXPECT_EQ(first->cursor().shape(), Qt::OpenHandCursor);
  pointerAt(first, QEvent::MouseButtonPress, grab);
  // A move of 12 pixels is enough to turn the press into a drag, so from here on the planner
  // reports an active drag.
  pointerAt(first, QEvent::MouseMove, grab + QPointF(0, 12));
  EXPECT_TRUE(plannerDragActive().state());
  // The pointer is at 10:16 and holds the block 15 minutes below its top, so the top is at 10:01
  // and the preview snaps to 10:00. The odd minute keeps the point off the exact border, where
  // rounding of pixels could tip it either way.
  pointerAt(first, QEvent::MouseMove, point(second, 3, 10, 16));
  EXPECT_EQ(second->previewColumn(), 3);
  EXPECT_EQ(second->previewStart(), localTimeAt(4, 2, 10));
  // Only the week under the pointer shows a preview, even though the first week still receives the
  // events.
  EXPECT_EQ(first->previewColumn(), std::nullopt);
  ASSERT_NE(page.weeks()->dragChip(), nullptr);
  EXPECT_TRUE(page.weeks()->dragChip()->isVisible());
  if (const QByteArray shots = qgetenv("TOLVANE_SCREENSHOTS"); !shots.isEmpty())
    page.grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/finder_drag_next_week.png"));
  pointerAt(first, QEvent::MouseButtonRelease, point(second, 3, 10, 16));
  EXPECT_FALSE(plannerDragActive().state());
  EXPECT_FALSE(page.weeks()->dragChip()->isVisible());
  settle(viewModel);
  ASSERT_EQ(viewModel.state().confirmedSlots.size(), 1);
  EXPECT_EQ(viewModel.state().confirmedSlots[0].range.start, localTimeAt(4, 2, 10));
  testing::drainEvents();

  // A finger that moves before the hold is no drag.
  const QPointF held = point(second, 3, 10, 15);
  pointerAt(second, QEvent::MouseButtonPress, held, true);
  EXPECT_TRUE(second->hold().holdTimer().isActive());
  pointerAt(second, QEvent::MouseMove, held + QPointF(0, 40), true);
  // Moving 40 pixels before the hold is over means the user is scrolling. The hold timer is
  // stopped, so it cannot start a drag in the middle of the scroll.
  EXPECT_FALSE(second->hold().holdTimer().isActive());
  EXPECT_FALSE(plannerDragActive().state());
  pointerAt(second, QEvent::MouseButtonRelease, held + QPointF(0, 40), true);
  EXPECT_EQ(viewModel.state().confirmedSlots.size(), 1);

  // After the hold it drags: to Wednesday 11:00, the weeks scrolling along
  // near the bottom edge.
  pointerAt(second, QEvent::MouseButtonPress, held, true);
  // Fires the hold at once instead of waiting for it. The accessor gives a const timer, hence the
  // cast; calling the signal by name runs what is connected to it.
  QMetaObject::invokeMethod(const_cast<QTimer*>(&second->hold().holdTimer()), "timeout");
  EXPECT_TRUE(plannerDragActive().state());
  const QPointF bottom = page.autoScroll()->mapToGlobal(QPointF(10, page.autoScroll()->height() - 4));
  pointerAt(second, QEvent::MouseMove, bottom, true);
  // The scroll helper is told the pointer's height directly, four pixels above its lower edge. A
  // speed above zero means that the weeks run downwards.
  page.autoScroll()->pointerMoved(page.autoScroll()->height() - 4);
  EXPECT_GT(page.autoScroll()->speed(), 0);
  pointerAt(second, QEvent::MouseMove, point(second, 2, 11, 16), true);
  pointerAt(second, QEvent::MouseButtonRelease, point(second, 2, 11, 16), true);
  // The release has to stop the scrolling too, otherwise the weeks would run on with no finger on
  // the screen.
  EXPECT_EQ(page.autoScroll()->speed(), 0);
  settle(viewModel);
  ASSERT_EQ(viewModel.state().confirmedSlots.size(), 1);
  // 11:16 less the 15 minutes of the grab is 11:01, which snaps to 11:00; column 2 of the second
  // week is Wednesday 1 April.
  EXPECT_EQ(viewModel.state().confirmedSlots[0].range.start, localTimeAt(4, 1, 11));
}

// While a selected time is dragged, the drop bar's zone under the pointer
// lights up in its colour and the other stays dark; dropping on "Löschen"
// removes the time and both zones go dark again.
TEST_F(FinderCreationTest, TheDropZoneUnderADraggedTimeLightsUp) {
  ui::setReduceMotionOverride(true);  // the fades jump to their end
  const auto restore = qScopeGuard([] { ui::setReduceMotionOverride(std::nullopt); });
  shell::AddAppointmentFinderRouteArgs args;
  args.selectedPatient = std::make_shared<const Patient>(patient.patient);
  args.selectedPrescription = std::make_shared<const Prescription>(rx.prescription);
  args.initialShowWeeks = 2;
  FinderPage page(locator, args, nullptr, services());
  page.resize(1280, 900);
  page.show();
  ASSERT_TRUE(runUntil([&] { return page.viewModel() && !page.viewModel()->state().therapists.isEmpty(); }));
  AddAppointmentViewModel& viewModel = *page.viewModel();
  settle(viewModel);
  viewModel.confirmSlot(TimeRange{localTimeAt(3, 24, 9), localTimeAt(3, 24, 9, 30)});
  settle(viewModel);
  testing::drainEvents();
  FinderWeekSection* first = page.weeks()->sections()[0];
  const auto column = first->columns().at(1);
  // 15 minutes into the half-hour block that starts at 09:00, so the press takes hold of its
  // middle.
  const double y = column.rect.top() + ((9 - viewModel.state().openingHour) * 60 + 15) * column.column.pixelsPerMinute;
  const QPointF grab = first->mapToGlobal(QPointF(column.rect.center().x(), y));
  SlotDropZone* cancel = page.cancelZone();
  SlotDropZone* remove = page.deleteZone();
  ASSERT_NE(cancel, nullptr);
  ASSERT_NE(remove, nullptr);
  const QColor idle(0, 0, 0, 175);
  EXPECT_EQ(remove->fill(), idle);

  pointerAt(first, QEvent::MouseMove, grab);
  pointerAt(first, QEvent::MouseButtonPress, grab);
  pointerAt(first, QEvent::MouseMove, grab + QPointF(0, 12));
  ASSERT_TRUE(plannerDragActive().state());
  // The drop bar appears with the drag, so events are run to have it laid out before the centres
  // of its zones are computed.
  testing::drainEvents();
  const auto centreOf = [](QWidget* w) { return QPointF(w->mapToGlobal(w->rect().center())); };
  pointerAt(first, QEvent::MouseMove, centreOf(remove));
  EXPECT_TRUE(remove->isHovered());
  EXPECT_FALSE(cancel->isHovered());
  // The lit zone has the theme's error colour at its own opacity, built here the same way, so the
  // comparison holds in whichever theme the test runs.
  QColor lit = ui::errorColor(&page);
  lit.setAlpha(230);
  EXPECT_EQ(remove->fill(), lit);
  EXPECT_EQ(cancel->fill(), idle);
  if (const QByteArray shots = qgetenv("TOLVANE_SCREENSHOTS"); !shots.isEmpty())
    page.grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/finder_drop_zone_lit.png"));
  // Moving from one zone to the other has to switch the first one off; both lit at once would
  // leave it open what a drop does.
  pointerAt(first, QEvent::MouseMove, centreOf(cancel));
  EXPECT_FALSE(remove->isHovered());
  EXPECT_TRUE(cancel->isHovered());
  pointerAt(first, QEvent::MouseMove, centreOf(remove));
  pointerAt(first, QEvent::MouseButtonRelease, centreOf(remove));
  EXPECT_FALSE(plannerDragActive().state());
  EXPECT_FALSE(remove->isHovered());
  EXPECT_EQ(remove->fill(), idle);
  settle(viewModel);
  EXPECT_TRUE(viewModel.state().confirmedSlots.isEmpty());
}

TEST(FinderWeekViewTest, OnlyTheWeeksWhosePictureChangedAskToBePaintedAgain) {
  PlannerEventStore store;
  const auto event = [](int month, int day, int hour) {
    PlannerEvent e;
    e.date = DateTime::local(2026, month, day);
    e.start = DateTime::local(2026, month, day, hour);
    e.end = e.start.addSeconds(1800);
    e.payload = PlannerEventInfo{1, CalendarEntryType::appointmentSuggestion, std::nullopt};
    return e;
  };
  // One event in each of the two weeks shown: 24 March in the first, 31 March in the second.
  store.replaceAll({event(3, 24, 9), event(3, 31, 9)});
  FinderWeekInputs inputs;
  inputs.store = &store;
  inputs.today = QDate(2026, 3, 23);
  FinderWeekView view;
  view.setInputs(inputs, 2, inputs.today, {});
  ASSERT_EQ(view.sections().size(), 2);
  // The same inputs a second time give the baseline: a week compares with what it last showed, so
  // nothing has changed and neither section needs painting.
  view.setInputs(inputs, 2, inputs.today, {});
  EXPECT_FALSE(view.sections()[0]->changedByLastInputs());
  EXPECT_FALSE(view.sections()[1]->changedByLastInputs());
  // The whole store is replaced, but the first week's event has the same content as before. Only
  // the second week differs, so the comparison goes by what a week shows and not by the fact that
  // the store was written.
  store.replaceAll({event(3, 24, 9), event(4, 1, 10)});
  view.setInputs(inputs, 2, inputs.today, {});
  EXPECT_FALSE(view.sections()[0]->changedByLastInputs());
  EXPECT_TRUE(view.sections()[1]->changedByLastInputs());
  // The opening hour shifts the picture of a week even though its events are the same, so the
  // unchanged first week has to be painted again too.
  inputs.openingHour = 6;
  view.setInputs(inputs, 2, inputs.today, {});
  EXPECT_TRUE(view.sections()[0]->changedByLastInputs());
}

// ---- the waitlist entry page

// A connectivity probe that never answers by itself: the tests set the state.
struct SilentProbe : ConnectivityProbe {
  // Answers at once with an empty set of connections, and the stream below emits nothing because
  // nobody adds to its controller. The state then changes only through setOnline().
  QCoro::Task<ConnectionKinds> check() override { co_return ConnectionKinds{}; }
  Stream<ConnectionKinds> changes() override { return events.stream(); }
  StreamController<ConnectionKinds> events;
};

// Two therapists exist at the backend and in the local table under the same ids, so that a text
// can name one while the other is chosen by hand. The pages opened are children of `host`, and
// `closed` counts how often one asked to be closed.
class WaitlistEntryTest : public FinderTest {
 protected:
  void SetUp() override {
    FinderTest::SetUp();
    eva = insertBackend(QStringLiteral("therapist"), Json{{"first_name", "Eva"}, {"last_name", "Berg"}});
    addTherapist(eva, "Eva");
    ben = insertBackend(QStringLiteral("therapist"), Json{{"first_name", "Ben"}, {"last_name", "Berg"}});
    addTherapist(ben, "Ben");
  }

  // Changes the patient's local row only, which is where the entry page takes the suggested
  // availability from.
  void setAvailability(const QString& text) {
    Patient p = patient.patient;
    p.availability = text;
    db::patientDao(*database).insertOrReplace(p);
  }

  // Creates the entry at the backend, lets the test change it before that, and copies the stored
  // result with its id into the local table so that the page can open it. The creation day of 20
  // March differs from "now", which shows what is counted from it.
  WaitlistEntry storeEntry(const std::function<void(WaitlistEntry&)>& change) {
    WaitlistEntry e;
    e.officeId = office();
    e.patientId = *patient.patient.id;
    e.createdAt = localTimeAt(3, 20, 10);
    e.availabilityText = QStringLiteral("Mo ab 16 Uhr");
    change(e);
    WaitlistEntry stored = await(entities().add(e)).value();
    db::waitlistEntryDao(*database).insertOrReplace(stored);
    return stored;
  }

  // The page shown once (its load starts then) and loaded.
  WaitlistEntryView* openPage(std::optional<qint64> patientId, std::optional<qint64> entryId) {
    host.resize(900, 900);
    auto* view = new WaitlistEntryView(locator, patientId, entryId, &host, [] { return kNow(); });
    view->resize(900, 900);
    // The view does not close itself but calls this hook, so a test can tell a page that stayed
    // open after a failure from one that finished.
    view->onClose = [this] { ++closed; };
    host.show();
    view->show();
    EXPECT_TRUE(runUntil([&] { return view->model().isLoaded(); }));
    testing::drainEvents();
    return view;
  }

  qint64 eva = 0;
  qint64 ben = 0;
  // A member of this class and so destroyed before the base fixture's members, together with the
  // pages under it that use the locator and the database.
  QWidget host;
  int closed = 0;
};

// The page fills the frameless window, whose caption controls lie over its
// top-right corner: "Speichern" ends left of them.
TEST_F(WaitlistEntryTest, SaveEndsLeftOfTheWindowsCaptionControls) {
  WaitlistEntryView* view = openPage(*patient.patient.id, std::nullopt);
  host.resize(1280, 720);
  // The view is resized together with the window, because the place of the button and that of the
  // controls both depend on the width.
  view->setGeometry(host.rect());
  testing::drainEvents();
  auto* save = view->findChild<QWidget*>(QStringLiteral("waitlist_entry_save"));
  ASSERT_NE(save, nullptr);
  const shell::CaptionBarStyle caption = shell::CaptionBarStyle::forWidget(view);
  const QRect controls(host.width() - caption.width(), 0, caption.width(), caption.height);
  const QRect button(save->mapTo(&host, QPoint(0, 0)), save->size());
  EXPECT_FALSE(button.intersects(controls)) << "\"Speichern\" ends at x " << button.right();
}

// The page's cards are teal: "Verfügbarkeit", "Notiz", the urgency chips
// and "Gültig für" with its value read on them (they stood in dark teal).
TEST_F(WaitlistEntryTest, TheFormsTextsReadOnItsTealCards) {
  ui::applyTheme(*qApp);  // the program's colours, which the cards are drawn in
  WaitlistEntryView* view = openPage(*patient.patient.id, std::nullopt);
  host.resize(1280, 900);
  view->setGeometry(host.rect());
  testing::drainEvents();
  auto* availability = view->findChild<ui::FormTextField*>(QStringLiteral("waitlist_entry_availability"));
  auto* note = view->findChild<ui::FormTextField*>(QStringLiteral("waitlist_entry_note"));
  auto* high = view->findChild<ui::ChoiceChip*>(QStringLiteral("waitlist_urgency_high"));
  auto* validity = view->findChild<ui::SelectFieldBase*>(QStringLiteral("waitlist_entry_validity"));
  ASSERT_TRUE(availability && note && high && validity);
  // The card's own colour, beside the availability field's label.
  const QImage image = host.grab().toImage();
  const QWidget* label = availability->label();
  // A point 40 pixels to the right of the label, at half its height, where the card's own surface
  // shows. Sampling the grabbed picture gives the colour as drawn, whatever style it came from.
  const QPoint besideLabel = label->mapTo(&host, QPoint(label->width() + 40, label->height() / 2));
  const QColor card = image.pixelColor(besideLabel);
  const std::pair<const char*, QColor> texts[] = {
      {"Verfügbarkeit", availability->labelColor()}, {"Notiz", note->labelColor()},
      {"Hoch", high->textColor()},                   {"Gültig für", validity->look().label},
      {"7 Tage", validity->look().text},
  };
  for (const auto& [name, colour] : texts)
    EXPECT_GE(ui::contrastRatio(colour, card), 3.0) << name << " " << colour.name().toStdString() << " on "
                                                     << card.name().toStdString();
}

// The page writes, so it says when the backend cannot be reached: its bar
// shows while the device is offline and goes when it is back.
TEST_F(WaitlistEntryTest, OfflineThePageShowsItsBar) {
  auto connectivity = std::make_shared<ConnectivityService>(std::make_shared<SilentProbe>());
  ui::KitServices kit = ui::installedKitServices();
  kit.connectivity = connectivity;
  // The changed services are installed before the page is built, so the page's banner watches this
  // connectivity. The scope takes them back at the end of the test.
  ui::KitServicesScope scope(kit);
  WaitlistEntryView* view = openPage(*patient.patient.id, std::nullopt);
  ASSERT_NE(view->offlineBanner(), nullptr);
  EXPECT_FALSE(view->offlineBanner()->isVisible());
  connectivity->setOnline(false);
  testing::drainEvents();
  EXPECT_TRUE(view->offlineBanner()->isVisible());
  EXPECT_EQ(view->offlineBanner()->mapTo(view, QPoint(0, 0)), QPoint(0, 0)) << "across the page's top";
  connectivity->setOnline(true);
  testing::drainEvents();
  EXPECT_FALSE(view->offlineBanner()->isVisible());
}

// A new entry starts from the patient's stored availability. The name in it selects the therapist,
// but this is the starting point and not an edit, so the page has no unsaved changes.
TEST_F(WaitlistEntryTest, ANewEntryTakesTheStoredAvailabilityAndTheTherapistItNames) {
  setAvailability(QStringLiteral("Mo-Fr ab 16 Uhr bei Eva"));
  WaitlistEntryView* view = openPage(*patient.patient.id, std::nullopt);
  WaitlistEntryViewModel& m = view->model();
  EXPECT_EQ(m.availabilityController().text(), QStringLiteral("Mo-Fr ab 16 Uhr bei Eva"));
  EXPECT_EQ(m.state().preferredTherapistId, eva);
  EXPECT_FALSE(m.hasUnsavedChanges());
  EXPECT_EQ(m.state().validityDays, 7);
  EXPECT_EQ(m.therapistHint(), QStringLiteral("Wunschtherapeut: Eva Berg"));
  // The preview reads the text without the therapist, in Eva's hours.
  EXPECT_EQ(m.previewText().trimmed(), QStringLiteral("Mo-Fr ab 16 Uhr"));
  // The preview covers the hours of the chosen therapist, who works from 8 to 18, instead of the
  // general range.
  EXPECT_EQ(view->picker()->firstHour(), 8);
  EXPECT_EQ(view->picker()->lastHour(), 18);
  EXPECT_FALSE(view->picker()->store().allEvents().isEmpty());
  for (const auto& e : view->picker()->store().allEvents()) EXPECT_EQ(e.start.hour(), 16);
  if (const QByteArray shots = qgetenv("TOLVANE_SCREENSHOTS"); !shots.isEmpty())
    host.grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/waitlist_entry_new.png"));

  // Removing the name takes the text's choice back.
  m.availabilityController().setText(QStringLiteral("Mo-Fr ab 16 Uhr"));
  // The therapist came from the text, so it goes when the name does. Now the text differs from
  // what was loaded, and the page has something to save.
  EXPECT_EQ(m.state().preferredTherapistId, std::nullopt);
  EXPECT_TRUE(m.hasUnsavedChanges());
}

// A therapist picked by hand outranks a name in the text. The page does not overrule the user but
// shows a hint that the two differ.
TEST_F(WaitlistEntryTest, AHandChoiceStaysWhenTheTextNamesAnother) {
  WaitlistEntryView* view = openPage(*patient.patient.id, std::nullopt);
  WaitlistEntryViewModel& m = view->model();
  m.setPreferredTherapist(ben);
  m.availabilityController().setText(QStringLiteral("Di ab 9 bei Eva"));
  EXPECT_EQ(m.state().preferredTherapistId, ben);
  EXPECT_EQ(m.therapistHint(), QStringLiteral("Im Text: Eva Berg — gewählt ist Ben Berg"));
  EXPECT_EQ(view->findChild<QLabel*>(QStringLiteral("waitlist_entry_hint"))->text(), *m.therapistHint());
  // "Egal" is a choice too: the text no longer picks.
  m.setPreferredTherapist(std::nullopt);
  m.availabilityController().setText(QStringLiteral("Di ab 10 bei Eva"));
  EXPECT_EQ(m.state().preferredTherapistId, std::nullopt);
}

// The entry was stored with 30 days, more than the page offers, so it opens with 14. Its therapist
// counts as chosen by hand, so a name in the text will not replace it.
TEST_F(WaitlistEntryTest, AStoredEntryOpensClampedAndBlanksInTheNoteChangeNothing) {
  const WaitlistEntry stored = storeEntry([&](WaitlistEntry& e) {
    e.durationDays = 30;
    e.urgency = QStringLiteral("high");
    e.preferredTherapistId = ben;
  });
  WaitlistEntryView* view = openPage(std::nullopt, stored.id);
  WaitlistEntryViewModel& m = view->model();
  EXPECT_EQ(m.state().validityDays, 14);
  EXPECT_EQ(m.state().urgency, QStringLiteral("high"));
  EXPECT_EQ(m.state().preferredTherapistId, ben);
  EXPECT_TRUE(m.state().therapistChosenByHand);
  ASSERT_TRUE(m.state().patient);
  EXPECT_EQ(m.state().patient->id, patient.patient.id);
  // The validity is counted from the day the entry was made.
  EXPECT_EQ(view->picker()->input().reference, stored.createdAt);
  m.noteController().setText(QStringLiteral("   "));
  // The note is compared without surrounding blanks, so three spaces equal the empty note that was
  // stored.
  EXPECT_FALSE(m.hasUnsavedChanges());
  m.setValidityDays(14);
  // 14 is the value the page opened with, so choosing it is no change, although the stored row
  // says 30.
  EXPECT_FALSE(m.hasUnsavedChanges());
  m.setUrgency(QStringLiteral("normal"));
  EXPECT_TRUE(m.hasUnsavedChanges());
  if (const QByteArray shots = qgetenv("TOLVANE_SCREENSHOTS"); !shots.isEmpty())
    host.grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/waitlist_entry_edit.png"));
}

// Texts are trimmed before they are written. The second half edits the same entry and checks that
// its creation time stays: the validity is counted from that day, and a new one would quietly
// prolong it.
TEST_F(WaitlistEntryTest, SavingWritesTheTrimmedEntryAndAnEditKeepsItsCreationDay) {
  WaitlistEntryView* view = openPage(*patient.patient.id, std::nullopt);
  WaitlistEntryViewModel& m = view->model();
  m.availabilityController().setText(QStringLiteral("  Mi und Fr ab 17 Uhr  "));
  m.noteController().setText(QStringLiteral(" ruft an "));
  m.setValidityDays(10);
  await(view->saveAction());
  EXPECT_EQ(closed, 1);
  EXPECT_TRUE(toasts->shown.contains(QStringLiteral("Warteeintrag erstellt.")));
  EXPECT_TRUE(logged.isEmpty());  // the page logs through the service, none registered here
  Json row;
  for (const Json& r : backendRows(QStringLiteral("waitlist_entries"))) {
    if (r.value("patient_id", Json()) == Json(*patient.patient.id)) row = r;
  }
  ASSERT_FALSE(row.is_null());
  // The texts go out encrypted: read them from the local copy.
  const QList<WaitlistEntry> local = db::waitlistEntryDao(*database).findAll();
  ASSERT_EQ(local.size(), 1);
  EXPECT_EQ(local[0].availabilityText, QStringLiteral("Mi und Fr ab 17 Uhr"));
  EXPECT_EQ(local[0].note, QStringLiteral("ruft an"));
  EXPECT_EQ(row.value("duration_days", 0), 10);
  // The length comes from the practice's preset, which the fixture sets to half an hour.
  EXPECT_EQ(row.value("appointment_minutes", 0), 30);
  EXPECT_EQ(row.value("urgency", std::string()), "normal");
  const qint64 id = row.value("id", qint64(0));

  WaitlistEntryView* edit = openPage(std::nullopt, id);
  const DateTime created = edit->model().state().entry->createdAt;
  edit->model().setUrgency(QStringLiteral("high"));
  await(edit->saveAction());
  EXPECT_EQ(closed, 2);
  EXPECT_TRUE(toasts->shown.contains(QStringLiteral("Gespeichert.")));
  const Json after = backendRow(QStringLiteral("waitlist_entries"), id);
  EXPECT_EQ(after.value("urgency", std::string()), "high");
  // Compared as points in time and not as text, since the backend may write the same moment in
  // another form.
  EXPECT_EQ(DateTime::parse(QString::fromStdString(after.value("created_at", std::string()))), created);
}

TEST_F(WaitlistEntryTest, DeletingAsksAndRemovesTheEntry) {
  const WaitlistEntry stored = storeEntry([](WaitlistEntry&) {});
  WaitlistEntryView* view = openPage(std::nullopt, stored.id);
  // The task is held while the question is open; the deletion goes on when the dialog is
  // confirmed.
  auto removal = view->deleteAction();
  ui::AppDialog* question = openDialogOver(host);
  ASSERT_NE(question, nullptr);
  EXPECT_EQ(question->params().title, QStringLiteral("Warteeintrag löschen?"));
  EXPECT_EQ(question->params().message, QStringLiteral("Der Warteeintrag von Eva Roth wird gelöscht."));
  question->confirm();
  ASSERT_TRUE(runUntil([&] { return closed == 1; }));
  EXPECT_TRUE(toasts->shown.contains(QStringLiteral("Warteeintrag gelöscht.")));
  EXPECT_EQ(backendRow(QStringLiteral("waitlist_entries"), *stored.id).value("deleted", false), true);
}

TEST_F(WaitlistEntryTest, ThePageLoadsOnlyWhenShownAndASinglePracticeTherapistGetsNoSelect) {
  // Leaves one therapist in the practice, so there is nobody to choose between: the page shows no
  // select, and a name in the text sets neither a preference nor a hint.
  db::therapistDao(*database).deleteByIds({ben});
  WaitlistEntryView unshown(locator, *patient.patient.id, std::nullopt, nullptr, [] { return kNow(); });
  testing::drainEvents();
  EXPECT_TRUE(unshown.model().state().isLoading);
  EXPECT_FALSE(unshown.model().isLoaded());
  // A page that is built but not shown must not work in the background, so besides not loading it
  // has no timers.
  EXPECT_TRUE(unshown.model().timers().isEmpty());

  setAvailability(QStringLiteral("Mo-Fr ab 16 Uhr bei Eva"));
  WaitlistEntryView* view = openPage(*patient.patient.id, std::nullopt);
  EXPECT_TRUE(view->model().hasSingleTherapist());
  EXPECT_EQ(view->model().state().preferredTherapistId, std::nullopt);
  EXPECT_EQ(view->model().therapistHint(), std::nullopt);
  EXPECT_EQ(view->findChild<QWidget*>(QStringLiteral("waitlist_entry_therapist")), nullptr);
  EXPECT_NE(view->findChild<QWidget*>(QStringLiteral("waitlist_entry_validity")), nullptr);
}

TEST_F(WaitlistEntryTest, AFailingSaveIsToldOnThePageAndLeavesItOpen) {
  WaitlistEntryView* view = openPage(*patient.patient.id, std::nullopt);
  view->model().availabilityController().setText(QStringLiteral("Mo ab 9"));
  // Without a practice row the save throws before it writes.
  db::officeDao(*database).deleteByIds({office()});
  await(view->saveAction());
  EXPECT_TRUE(toasts->shown.contains(QStringLiteral("Speichern fehlgeschlagen.")));
  EXPECT_FALSE(view->model().state().isSaving);
  // The page stays open with the text still marked as unsaved, so the user can try again and loses
  // nothing.
  EXPECT_EQ(closed, 0);
  EXPECT_TRUE(view->model().hasUnsavedChanges());
  EXPECT_TRUE(db::waitlistEntryDao(*database).findAll().isEmpty());
}

// Ctrl+V into the page's multi-line fields after text was typed: a
// clipboard that offers nothing (empty, or its owner names no format)
// changes nothing, and one that offers markdown first gives its plain
// text, not a table in the field.
TEST_F(WaitlistEntryTest, PastingIntoTheMultiLineFieldsTakesOnlyPlainText) {
  WaitlistEntryView* view = openPage(*patient.patient.id, std::nullopt);
  struct Field {
    const char* name;
    ui::TextController* controller;
  };
  for (const Field& f : {Field{"waitlist_entry_availability", &view->model().availabilityController()},
                         Field{"waitlist_entry_note", &view->model().noteController()}}) {
    SCOPED_TRACE(f.name);
    auto* field = view->findChild<ui::FormTextField*>(QString::fromLatin1(f.name));
    ASSERT_NE(field, nullptr);
    auto* edit = qobject_cast<QPlainTextEdit*>(field->input());
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    const QString typed = QStringLiteral("Montags und Mittwochs ab 17 Uhr, freitags nicht vor 9 Uhr ").repeated(8);
    // Typed as key events and not set as a text, so the input takes its usual path and the
    // controller has to follow each character.
    for (QChar c : typed) {
      QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
      QCoreApplication::sendEvent(edit, &press);
    }
    const auto paste = [edit] {
      // The text of the event is the control character that Ctrl+V produces on a keyboard, so the
      // field sees the same event as from a real key press.
      QKeyEvent key(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier, QStringLiteral("\x16"));
      QCoreApplication::sendEvent(edit, &key);
      testing::drainEvents();
    };
    // Data without any format, as from a clipboard whose owner offers nothing. The clipboard takes
    // ownership of the object, so it is not deleted here; the same holds for the one below.
    QApplication::clipboard()->setMimeData(new QMimeData);
    paste();
    EXPECT_EQ(edit->toPlainText(), typed);
    EXPECT_EQ(f.controller->text(), typed);

    auto* markdown = new QMimeData;
    markdown->setData(QStringLiteral("text/markdown"), QByteArray("| Mo | Di |\n|---|---|\n| 9 | 10 |\n"));
    markdown->setText(QStringLiteral("| Mo | Di |"));
    QApplication::clipboard()->setMimeData(markdown);
    paste();
    // The plain text is added at the end, where the cursor stands after the typing, and the
    // markdown version is ignored.
    EXPECT_EQ(edit->toPlainText(), typed + QStringLiteral("| Mo | Di |"));
    EXPECT_EQ(f.controller->text(), edit->toPlainText());
  }
}

TEST(WaitlistEntryRules, TherapistChoicesLabelsAndPreviewHours) {
  Therapist active = testing::therapistRow(1, QStringLiteral("Eva"));
  active.active = true;
  Therapist inactive = testing::therapistRow(2, QStringLiteral("Ben"));
  inactive.active = false;
  const QList<Therapist> both{active, inactive};
  // An inactive therapist is not offered, unless the entry already names that one: with 2 chosen
  // the list also has 2. Otherwise the page could not show the stored choice.
  EXPECT_EQ(waitlistTherapistChoices(both, std::nullopt), (QList<std::optional<qint64>>{std::nullopt, 1}));
  EXPECT_EQ(waitlistTherapistChoices(both, 2), (QList<std::optional<qint64>>{std::nullopt, 1, 2}));
  EXPECT_EQ(waitlistTherapistChoiceLabel(std::nullopt, both), QStringLiteral("Egal"));
  // An id that belongs to nobody in the list is shown like no preference at all.
  EXPECT_EQ(waitlistTherapistChoiceLabel(9, both), QStringLiteral("Egal"));
  EXPECT_EQ(validityDaysLabel(1), QStringLiteral("1 Tag"));
  EXPECT_EQ(validityDaysLabel(14), QStringLiteral("14 Tage"));
  EXPECT_EQ(waitlistAppointmentMinutes(std::nullopt), 30);
  EXPECT_EQ(waitlistAppointmentMinutes(QStringLiteral("always_hour")), 60);

  TherapistWish wish;
  wish.namedTherapist = active;
  // The chosen id 7 is not in the list, so there is no name for it and the hint falls back to a
  // general wording.
  EXPECT_EQ(waitlistTherapistHint(wish, 7, both), QStringLiteral("Im Text: Eva Berg — gewählt ist ein anderer Therapeut"));

  struct Case {
    TimeOfDay start, end;
    PreviewHours hours;
  };
  // The preview runs over whole hours around the working time: 07:30 to 16:00 gives 7 to 16, and
  // 18:15 is rounded up to 19. It covers at least two hours, so 10 to 11 becomes 10 to 12.
  for (const Case& c : {Case{{7, 30}, {16, 0}, {7, 16}}, Case{{9, 0}, {18, 15}, {9, 19}}, Case{{10, 0}, {11, 0}, {10, 12}}}) {
    TherapistWithDetails t;
    t.therapist = active;
    TherapistWorkingHours h;
    h.weekday = 2;
    h.startTime = c.start;
    h.endTime = c.end;
    t.workingHours << h;
    EXPECT_EQ(waitlistPreviewHours({t}), c.hours);
    EXPECT_FALSE(waitlistPreviewShowsWeekends({t}, QDate(2026, 3, 23)));
    // Weekday 5 is Saturday, and work on it is what brings the weekend into the preview.
    t.workingHours[0].weekday = 5;
    EXPECT_TRUE(waitlistPreviewShowsWeekends({t}, QDate(2026, 3, 23)));
  }
  EXPECT_EQ(waitlistPreviewHours({}), (PreviewHours{8, 20}));
}

// Reading a text is the costly part, so it is done again only when something changes that affects
// the result. The count of computations shows this, where the events alone would look the same
// either way.
TEST(WaitlistSlotPickerTest, RecomputesOnlyWhenTheTextDaysHoursOrReferenceChange) {
  WaitlistSlotPicker picker([] { return kNow(); });
  EXPECT_EQ(picker.firstHour(), 8);
  EXPECT_EQ(picker.lastHour(), 20);
  EXPECT_EQ(picker.store().size(), 0);
  WaitlistSlotPickerInput input;
  input.text = QStringLiteral("Mo-Fr 9-12");
  picker.setInput(input);
  EXPECT_EQ(picker.computations(), 1);
  EXPECT_EQ(picker.store().size(), 5);  // Monday to Friday of the 7 days from Monday
  input.colour = QColor(Qt::red);
  input.showWeekends = false;
  picker.setInput(input);
  // The colour and the weekend columns affect only how the events are drawn, so the count stays at
  // 1.
  EXPECT_EQ(picker.computations(), 1);
  input.days = 1;
  picker.setInput(input);
  EXPECT_EQ(picker.computations(), 2);
  // With one day counted from Monday, only that Monday is left of the five.
  EXPECT_EQ(picker.store().size(), 1);
  input.firstHour = 6;
  input.lastHour = 7;
  input.text = QStringLiteral("immer");
  picker.setInput(input);
  // 6 to 7 is less than the least span of two hours, so the last hour becomes 8. Hours and text
  // were changed together and count as one computation, the third.
  EXPECT_EQ(picker.lastHour(), 8);
  input.reference = localTimeAt(3, 20, 10);
  picker.setInput(input);
  // The days are counted from the reference, so moving it to 20 March shifts the period and makes
  // the fourth computation.
  EXPECT_EQ(picker.computations(), 4);
}

}  // namespace
}  // namespace tolvane
