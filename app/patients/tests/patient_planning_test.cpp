// From a patient into planning, against the local backend and the real
// encrypted database: the quick prescription with its treatments, and where
// `openPatientWizard` leads with and without an active prescription.
#include "patients/planning/PatientPlanning.h"

#include "patients/detail/PatientDetailPage.h"

#include "PatientPageTestSupport.h"
#include "PracticeRepositoryTest.h"
#include "shell/routing/RouteArgs.h"

#include "ui/Launch.h"
#include "ui/buttons/Buttons.h"
#include "ui/feedback/Dialog.h"
#include "ui/fields/SelectField.h"
#include "ui/text/ThemedText.h"
#include "ui/theme/Fonts.h"

#include <QLineEdit>
#include <QWidget>

namespace tolvane::patients {
namespace {

using tolvane::testing::await;
using tolvane::testing::runUntil;

// The insurance decides the suggested count: "law" gives 6 and "private" gives 10. The assigned
// therapist decides the suggested type where the dialog offers it, and the type choice appears in
// the cases whose team has more than the physiotherapist.
TEST(QuickPrescriptionChoicesTest, CountTypeAndTheTypeChoiceFollowPatientAndTeam) {
  const Therapist physio = wizardtest::therapist(1, "physiotherapist");
  const Therapist sport = wizardtest::therapist(2, "sport_therapist");
  const Therapist healer = wizardtest::therapist(3, "heilpraktiker");
  Patient statutory;
  statutory.insuranceType = QStringLiteral("law");
  Patient privat;
  privat.insuranceType = QStringLiteral("private");
  struct Case {
    const char* name;
    Patient patient;
    // A plain pointer to one of the therapists above, or null for a patient without one. It owns
    // nothing, so those locals have to outlive the cases.
    const Therapist* assigned;
    QList<Therapist> team;
    QString count;
    AppointmentType type;
    bool choice;
  };
  // In the last case the assigned therapist's own kind is not what gets suggested: the default
  // falls back to physiotherapie, the first type offered, and the count stays at 6 because the
  // patient is statutory.
  const QList<Case> cases = {
      {"statutory, physiotherapy only", statutory, nullptr, {physio}, "6", AppointmentType::physiotherapie, false},
      {"private", privat, nullptr, {physio}, "10", AppointmentType::physiotherapie, false},
      {"assigned sport therapist", privat, &sport, {physio, sport}, "10", AppointmentType::sporttherapie, true},
      {"assigned Heilpraktiker: the first offered", statutory, &healer, {physio, sport, healer}, "6",
       AppointmentType::physiotherapie, true},
  };
  for (const Case& c : cases) {
    const QuickPrescriptionChoices choices = quickPrescriptionChoices(c.patient, c.assigned, c.team);
    EXPECT_EQ(choices.defaultCount, c.count) << c.name;
    EXPECT_EQ(choices.defaultType, c.type) << c.name;
    EXPECT_EQ(choices.showsTypeChoice, c.choice) << c.name;
  }
  // Outer blanks are dropped before parsing. A word and an empty text give no number at all
  // instead of 0, so the caller can tell that nothing usable was typed.
  EXPECT_EQ(parseQuickPrescriptionCount(QStringLiteral(" 12 ")), 12);
  EXPECT_EQ(parseQuickPrescriptionCount(QStringLiteral("zwölf")), std::nullopt);
  EXPECT_EQ(parseQuickPrescriptionCount(QString()), std::nullopt);
}

TEST(QuickPrescriptionDialogTest, ShowsItsTextsAndTheTypeChoiceAndAnswersCreateWithTheTypedCount) {
  ui::loadApplicationFonts();
  QWidget window;
  window.resize(900, 700);
  window.show();
  QuickPrescriptionChoices choices;
  choices.defaultCount = QStringLiteral("10");
  choices.offeredTypes = {AppointmentType::physiotherapie, AppointmentType::sporttherapie};
  choices.showsTypeChoice = true;
  std::optional<QuickPrescriptionAnswer> answer;
  // The question is a coroutine that goes on while the test lets events run, so the answer arrives
  // later through this callback. It writes into the local variable by reference, and the test
  // waits for it further down before it reads anything.
  ui::launch(askQuickPrescription(&window, choices), &window,
             [&answer](QuickPrescriptionAnswer a) { answer = a; });
  // The dialog is created as a child of the window. The assertion stops the test here if none
  // appears, because the lookups below dereference the pointer.
  ASSERT_TRUE(runUntil([&] { return window.findChild<ui::AppDialog*>() != nullptr; }));
  tolvane::testing::drainEvents();
  auto* dialog = window.findChild<ui::AppDialog*>();
  QStringList texts;
  for (auto* t : dialog->findChildren<ui::ThemedText*>()) texts << t->text();
  EXPECT_TRUE(texts.contains(QStringLiteral("Rezept erstellen?")));
  auto* type = dialog->findChild<ui::SelectFieldBase*>(QStringLiteral("quick-prescription-type"));
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(type->options().label, QStringLiteral("Rezepttyp"));
  // The index counts within offeredTypes: 0 is physiotherapie and 1 is sporttherapie. Choosing 1
  // moves away from the first entry, so the type in the answer has to come from this choice.
  type->choose(1);
  tolvane::testing::drainEvents();
  EXPECT_EQ(type->shownText(), QStringLiteral("Sporttherapie"));
  // The picture is written only when the environment variable names a folder; the checks don't
  // depend on it.
  if (const QByteArray shots = qgetenv("TOLVANE_SCREENSHOTS"); !shots.isEmpty())
    window.grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/quick_prescription.png"));
  // The typed count replaces the suggested 10, and its blanks have to be gone in the answer, which
  // must be exactly 12.
  for (auto* line : dialog->findChildren<QLineEdit*>()) line->setText(QStringLiteral(" 12 "));
  // The button is found by its label and its callback is run directly, so neither mouse position
  // nor focus matters. The title has the same words with a question mark, but it is a text and not
  // a button.
  for (auto* b : dialog->findChildren<ui::AppButton*>())
    if (b->params().label == QStringLiteral("Rezept erstellen")) b->params().onPressed();
  ASSERT_TRUE(runUntil([&] { return answer.has_value(); }));
  EXPECT_EQ(answer->outcome, QuickPrescriptionOutcome::create);
  EXPECT_EQ(answer->type, AppointmentType::sporttherapie);
  EXPECT_EQ(answer->count, 12);
}

// Runs the planning steps against stored rows while everything that would open a page, ask or show
// a message is recorded in the fields below. The tests then compare these records with what the
// backend holds.
class PatientPlanningTest : public repotest::PracticeRepositoryTest {
 protected:
  // The base class goes first because office() and entities() are used right after it. Keeping the
  // returned row instead of the local one gives eva the id that every later lookup needs, and
  // "law" is what makes her suggested count 6.
  void SetUp() override {
    PracticeRepositoryTest::SetUp();
    Patient p;
    p.firstName = QStringLiteral("Eva");
    p.lastName = QStringLiteral("Roth");
    p.officeId = office();
    p.insuranceType = QStringLiteral("law");
    eva.patient = await(entities().add(p)).value();
  }

  // The steps hold pointers to the fixture's host and locator and closures over `this`, so they
  // must not outlive the test. Each call gives a new set that writes into the same records, which
  // lets one test run several flows and count the results.
  PlanningSteps steps() {
    PlanningSteps s;
    s.context = &host;
    s.locator = &locator;
    s.openRoute = [this](const shell::RouteObject& r) { opened << r; };
    // The parameters are taken by value because a coroutine copies them into its own frame;
    // references could dangle once it suspends. The captured `this` lives in the closure and not
    // in the frame, so the closure has to stay alive until the coroutine ends.
    s.askTreatments = [this](QString title, QList<Treatment> candidates) -> QCoro::Task<QList<Treatment>> {
      questions << title;
      // A non-empty answer picks the first candidate and an empty one picks none. Picking needs at
      // least one candidate, since first() must not be called on an empty list.
      co_return answer.isEmpty() ? QList<Treatment>() : QList<Treatment>{candidates.first()};
    };
    s.refuse = [this](const QString& t) { toasts->shown.push_back(t); };
    return s;
  }

  // Stores a prescription of 6 appointments dated today for Eva and returns the stored row with
  // its id. With the flag set, it also links the treatment kg, and that link is what lets the
  // wizard flow go on without asking for treatments.
  Prescription addPrescription(bool withTreatment) {
    Prescription rx;
    rx.patientId = eva.patient.id;
    rx.officeId = office();
    rx.therapyType = QStringLiteral("physiotherapie");
    rx.numberOfAppointments = 6;
    rx.date = DateTime::today();
    Prescription stored = await(entities().add(rx)).value();
    if (withTreatment)
      await(joins().syncAssociations<PrescriptionTreatment, Prescription, Treatment>(*stored.id, {*kg.id}));
    return stored;
  }

  // Reads the backend and not the local copy, so the tests see what was really written. A row
  // without a patient_id yields null here and never equals Eva's id.
  QList<Json> prescriptionRows() {
    QList<Json> out;
    for (const Json& r : backendRows(QStringLiteral("prescription")))
      if (r.value("patient_id", Json()) == Json(*eva.patient.id)) out << r;
    return out;
  }

  QWidget host;
  PatientWithDetails eva;
  QList<shell::RouteObject> opened;
  QStringList questions;
  // Just empty or not empty counts; the word itself is never compared with anything.
  QString answer = QStringLiteral("first");
};

TEST_F(PatientPlanningTest, AQuickPrescriptionStoresTheBareRowWithItsTreatmentsAndOpensTheFinder) {
  // No number and the number 0 are refused alike, with the same message each time. The check of
  // the backend afterwards shows that the refusal comes before any write.
  await(createQuickPrescription(steps(), eva, std::nullopt, AppointmentType::physiotherapie));
  await(createQuickPrescription(steps(), eva, 0, AppointmentType::physiotherapie));
  EXPECT_EQ(toasts->shown, (std::vector<QString>{QStringLiteral("Bitte Anzahl Termine angeben."),
                                                  QStringLiteral("Bitte Anzahl Termine angeben.")}));
  EXPECT_TRUE(prescriptionRows().isEmpty());

  await(createQuickPrescription(steps(), eva, 12, AppointmentType::physiotherapie));
  const QList<Json> rows = prescriptionRows();
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0]["number_of_appointments"], 12);
  EXPECT_EQ(rows[0]["therapy_type"], "physiotherapie");
  // Only what the quick way knows is filled in. The form type stays null, while the category and
  // the co-payment status are set; the status is expected to be what coPaymentStatusOf gives for
  // the same patient.
  EXPECT_TRUE(rows[0]["form_type"].is_null());
  EXPECT_EQ(rows[0]["prescription_category"], "initial");
  EXPECT_EQ(rows[0]["co_payment_status"], coPaymentStatusOf(eva.patient).toStdString());
  // Asked exactly once, and the title names the therapy type the prescription was created with.
  // The two refused attempts above must not have asked either, or the list would be longer.
  ASSERT_EQ(questions, (QStringList{QStringLiteral("Welche Behandlungen stehen auf dem Physiotherapie-Rezept?")}));
  // One treatment was picked, so exactly one link may exist. Its count takes over the 12
  // appointments of the prescription.
  int links = 0;
  for (const Json& link : backendRows(QStringLiteral("prescription_treatment")))
    if (link["prescription_id"] == rows[0]["id"]) {
      ++links;
      EXPECT_EQ(link["count"], 12);
    }
  EXPECT_EQ(links, 1);
  ASSERT_EQ(opened.size(), 1);
  // argsAs gives a null pointer when the route carries another kind of arguments, so this check
  // also tells which page was opened.
  const auto* finder = opened[0].argsAs<shell::AddAppointmentFinderRouteArgs>();
  ASSERT_NE(finder, nullptr);
  EXPECT_EQ(finder->selectedPrescription->id, rows[0]["id"].get<qint64>());
  // The finder needs no prescription step, since the row just stored is handed over as the
  // selected one, with the id the backend gave it.
  EXPECT_TRUE(finder->prescriptionStepSkipped);
  EXPECT_TRUE(finder->prescriptionJustCreated);
}

TEST_F(PatientPlanningTest, AppointmentsWithoutPrescriptionStoreNothing) {
  // The asking function is replaced by one that answers at once, so no dialog opens. The choices
  // it receives still come from the real rules: Eva is insured by "law", hence the 6.
  await(offerQuickPrescription(steps(), eva, [](QPointer<QWidget>, QuickPrescriptionChoices c) {
    EXPECT_EQ(c.defaultCount, QStringLiteral("6"));
    // The inner lambda captures nothing and gets the choices as a parameter. That way the
    // coroutine's frame owns its copy, and nothing depends on the temporary closure, which is gone
    // after the call.
    return [](QuickPrescriptionChoices) -> QCoro::Task<QuickPrescriptionAnswer> {
      QuickPrescriptionAnswer a;
      a.outcome = QuickPrescriptionOutcome::withoutPrescription;
      co_return a;
    }(c);
  }));
  EXPECT_TRUE(prescriptionRows().isEmpty());
  ASSERT_EQ(opened.size(), 1);
  const auto* finder = opened[0].argsAs<shell::AddAppointmentFinderRouteArgs>();
  ASSERT_NE(finder, nullptr);
  // The finder still learns who the appointments are for; only the prescription stays null.
  EXPECT_EQ(finder->selectedPatient->id, eva.patient.id);
  EXPECT_EQ(finder->selectedPrescription, nullptr);
}

// Three runs in one test, each adding one route, so the indices 0, 1 and 2 belong to the three
// situations in this order. The prescription is added only after the first run, which needs a
// patient without one.
TEST_F(PatientPlanningTest, OpenPatientWizardLeadsByWhatThePatientHas) {
  PatientWizardOptions fromSlot;
  // 9 * 3600 = 32400 seconds are added to the day two days from now. The exact value matters only
  // because the same one must arrive on the prescription page.
  fromSlot.preSelectedStart = DateTime::today().addDays(2).addSeconds(9 * 3600);
  fromSlot.preSelectedTherapistId = tina.id;

  // No active prescription: the prescription page in its fallback.
  await(openPatientWizard(steps(), eva, fromSlot));
  ASSERT_EQ(opened.size(), 1);
  const auto* page = opened[0].argsAs<shell::PrescriptionDetailRouteArgs>();
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(page->showAppointmentsWithoutPrescriptionFallback);
  EXPECT_EQ(page->fallbackPreSelectedStart, fromSlot.preSelectedStart);
  EXPECT_EQ(page->fallbackPreSelectedTherapistId, tina.id);

  // A prescription with treatments: the finder, without asking.
  const Prescription rx = addPrescription(true);
  // Awaiting the write doesn't promise that the local table has the row yet. Without this wait the
  // next call could still find no prescription and lead to the fallback page again.
  ASSERT_TRUE(runUntil([&] {
    return !locator.get<db::PrescriptionDao>()->findAll().isEmpty();
  }));
  await(openPatientWizard(steps(), eva, fromSlot));
  ASSERT_EQ(opened.size(), 2);
  const auto* finder = opened[1].argsAs<shell::AddAppointmentFinderRouteArgs>();
  ASSERT_NE(finder, nullptr);
  EXPECT_EQ(finder->selectedPrescription->id, rx.id);
  // The slot's start is not handed to the finder in this field, although the options carry one.
  EXPECT_EQ(finder->preSelectedStart, std::nullopt);
  EXPECT_TRUE(finder->prescriptionStepSkipped);
  // The prescription already has its treatment, so the question for treatments must not have come
  // up in either run so far.
  EXPECT_TRUE(questions.isEmpty());

  // Without a slot: the wizard for this patient with the active prescription.
  await(openPatientWizard(steps(), eva));
  ASSERT_EQ(opened.size(), 3);
  const auto* wizard = opened[2].argsAs<shell::PatientWizardRouteArgs>();
  ASSERT_NE(wizard, nullptr);
  EXPECT_EQ(wizard->patient->id, eva.patient.id);
  // The list is optional in the route, so its presence is checked before its size.
  ASSERT_TRUE(wizard->activePrescriptions);
  ASSERT_EQ(wizard->activePrescriptions->size(), 1);
  EXPECT_EQ(wizard->activePrescriptions->at(0).id, rx.id);
}

// The patient page's "Terminplaner" plans through openPatientWizard: the
// wizard gets the patient's active prescription, not every one of its list.
TEST_F(PatientPlanningTest, ThePatientPagesPlannerHandsTheWizardTheActivePrescriptionOnly) {
  const Prescription older = addPrescription(true);
  Prescription younger = addPrescription(true);
  // Both prescriptions start out dated today; this one is moved to tomorrow and written back. It
  // is the one that must be missing from the wizard's list.
  younger.date = DateTime::today().addDays(1);
  ASSERT_TRUE(await(entities().update(younger)));
  // Both rows have to be in the local table before the page plans, or a single prescription in the
  // wizard would prove nothing.
  ASSERT_TRUE(runUntil([&] { return locator.get<db::PrescriptionDao>()->findAll().size() == 2; }));
  pagetest::PageFeeds feeds;
  PatientDetailArgs args;
  args.patient = std::make_shared<const PatientWithDetails>(eva);
  PatientDetailPageHooks hooks;
  // The page's routes land in the same list that the planning steps of the other tests use.
  hooks.pushRoute = [this](const shell::RouteObject& r) { opened << r; };
  PatientDetailPage page(locator, feeds.sources(), std::move(args), nullptr, hooks);
  page.resize(1280, 800);
  page.show();
  pagetest::settlePage();
  // What the page itself lists: both.
  QList<Shared<PrescriptionWithDetails>> listed;
  // The feed is filled by hand with both prescriptions. Since the page knows two and the wizard
  // gets one, the shorter list can't be the page's own list passed on.
  for (const Prescription& rx : {older, younger}) {
    auto item = std::make_shared<PrescriptionWithDetails>();
    item->prescription = rx;
    listed << item;
  }
  feeds.prescriptions.add(PrescriptionItems(listed));
  pagetest::settlePage();
  // Pressing the action starts a flow that reads data first, so the route is waited for instead of
  // being expected right away.
  ASSERT_TRUE(page.pressAction(QStringLiteral("Terminplaner")));
  ASSERT_TRUE(runUntil([&] { return !opened.isEmpty(); }));
  const auto* wizard = opened.last().argsAs<shell::PatientWizardRouteArgs>();
  ASSERT_NE(wizard, nullptr);
  ASSERT_TRUE(wizard->activePrescriptions);
  ASSERT_EQ(wizard->activePrescriptions->size(), 1);
  EXPECT_EQ(wizard->activePrescriptions->at(0).id, older.id);
}

}  // namespace
}  // namespace tolvane::patients
