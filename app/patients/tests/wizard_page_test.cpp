// The wizard page offscreen: its texts per case, the action bar and its
// enabling, Enter, the question of a step without a registered page, a
// registered step page, the immediate finish, and the page while it saves
// (on the local backend).
#include "patients/wizard/PatientWizardPage.h"

#include "../../data/tests/RepositoryFixture.h"
#include "WizardTestSupport.h"
#include "model/EnumInfo.h"
#include "patients/FirstNameDirectory.h"
#include "patients/detail/PatientDetailRules.h"
#include "shell/WindowCaptionBar.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/Toast.h"
#include "shell/routing/Navigator.h"
#include "shell/routing/RoutePages.h"
#include "shell/routing/RouteTable.h"
#include "ui/buttons/Buttons.h"
#include "ui/keyboard/ShortcutRegistry.h"
#include "ui/routes/Routes.h"
#include "ui/text/ThemedText.h"
#include "ui/theme/Motion.h"
#include "ui/tests/support/Screenshots.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace tolvane::patients {
namespace {

using tolvane::testing::runUntil;
using wizardtest::therapist;

// Returns the first button with this label that is not hidden, or null. Buttons that were hidden
// but still exist under the page are passed over, so null also covers a button that was merely put
// away.
ui::AppButton* wizardButton(QWidget* page, const QString& label) {
  for (auto* b : page->findChildren<ui::AppButton*>())
    if (b->params().label == label && !b->isHidden()) return b;
  return nullptr;
}

// Takes the first themed text below the step page as its question. The result is empty when there
// is no page or no such text, so a comparison fails without a crash.
QString wizardQuestion(QWidget* stepPage) {
  auto* text = stepPage ? stepPage->findChild<ui::ThemedText*>() : nullptr;
  return text ? text->text() : QString();
}

// Opens the page with nothing but a toast service and a first-name source registered. Practice row
// and therapists are not loaded here: a test that needs them hands them to the page's model. Tests
// that store something use WizardPageSavingTest.
class WizardPageTest : public ::testing::Test {
 protected:
  WizardPageTest() {
    // The frame alone: no step pages, whatever the run registered before.
    for (int step = 0; step <= int(PatientWizardStep::availability); ++step)
      registerPatientWizardStepPage(PatientWizardStep(step), {});
    // With reduced motion a step change leaves no old page behind that is still fading out, so a
    // test can search the page right after it.
    ui::setReduceMotionOverride(true);
    locator.registerSingleton<ui::ToastService>(toasts);
    locator.registerSingleton<ui::FirstNameSource>(std::make_shared<FirstNameDirectory>(
        QStringList{QStringLiteral("Hans")}, QStringList{QStringLiteral("Eva")}));
  }
  // The override applies to the whole process and would otherwise reach the tests that run after
  // this one.
  ~WizardPageTest() override { ui::setReduceMotionOverride(std::nullopt); }

  // The page has no parent, so the returned pointer is its sole owner. It is shown at a fixed size
  // because the tests look at its focus, its geometry and its picture.
  std::unique_ptr<PatientWizardPage> open(shell::PatientWizardRouteArgs args = {}) {
    auto page = std::make_unique<PatientWizardPage>(locator, args);
    page->resize(900, 640);
    page->show();
    return page;
  }

  static Office practice() {
    Office o;
    o.id = 1;
    o.gkvEnabled = true;
    return o;
  }

  ServiceLocator locator;
  std::shared_ptr<wizardtest::RecordingToasts> toasts = std::make_shared<wizardtest::RecordingToasts>();
};

// The first flag stands for an existing patient and the second for a preselected slot. They choose
// between creating and preparing, and between planning appointments and making the one
// appointment.
TEST(WizardPageTexts, CaseTextsAndProgress) {
  EXPECT_EQ(wizardCaseTexts(false, false).finishLabel, QStringLiteral("Erstellen und Termine planen"));
  EXPECT_EQ(wizardCaseTexts(false, true).finishLabel, QStringLiteral("Patient und Termin erstellen"));
  EXPECT_EQ(wizardCaseTexts(false, true).savingLabel, QStringLiteral("Wird erstellt …"));
  EXPECT_EQ(wizardCaseTexts(true, false).headerTitle, QStringLiteral("Termine vorbereiten"));
  EXPECT_EQ(wizardCaseTexts(true, false).progressLabel, QStringLiteral("Termine planen"));
  EXPECT_EQ(wizardCaseTexts(true, true).headerTitle, QStringLiteral("Termin erstellen"));
  EXPECT_EQ(wizardCaseTexts(true, true).savingLabel, QStringLiteral("Wird übernommen …"));
  // The step index counts from zero: index 1 of 4 gives 2 / 4 = 0.5, and -1, no step, gives 0.
  // With no steps at all the progress is full, which also keeps the count of zero out of the
  // division.
  EXPECT_DOUBLE_EQ(wizardProgress(-1, 0), 1.0);
  EXPECT_DOUBLE_EQ(wizardProgress(1, 4), 0.5);
  EXPECT_DOUBLE_EQ(wizardProgress(-1, 4), 0.0);
}

// The window's caption controls lie over its top-right corner; the header's
// "Abbrechen" stays clear of them.
TEST_F(WizardPageTest, AbbrechenStaysClearOfTheWindowsCaptionControls) {
  auto page = open();
  page->resize(1280, 720);
  // Lets the layout take up the new size. Before that the button's position would belong to the
  // old one.
  QCoreApplication::processEvents();
  const shell::CaptionBarStyle caption = shell::CaptionBarStyle::forWidget(page.get());
  // The strip kept free is the drag area plus the three caption buttons, measured from the right
  // edge of the page.
  const int captionWidth = caption.dragWidth + 3 * caption.buttonWidth;
  const QRect captionArea(page->width() - captionWidth, 0, captionWidth, caption.height);
  ui::AppButton* cancel = wizardButton(page.get(), QStringLiteral("Abbrechen"));
  ASSERT_TRUE(cancel);
  const QRect shown(cancel->mapTo(page.get(), QPoint(0, 0)), cancel->size());
  EXPECT_FALSE(shown.intersects(captionArea)) << shown.x() << "," << shown.y() << " " << shown.width();
  // An empty rectangle intersects nothing, so without this check a button that was never laid out
  // would pass the one above.
  EXPECT_GT(shown.width(), 0);
}

// A toast of the wizard stands above its footer's buttons, not over them.
TEST_F(WizardPageTest, AToastStandsAboveTheFootersButtons) {
  // The page sits inside a window of its own here, because the toast's overlay is looked up on the
  // window and not on the page.
  QWidget window;
  window.resize(1280, 800);
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* page = new PatientWizardPage(locator, {}, &window);
  layout->addWidget(page);
  window.show();
  QCoreApplication::processEvents();
  ui::AppButton* weiter = wizardButton(page, QStringLiteral("Weiter"));
  ASSERT_TRUE(weiter);
  // The real service is called directly, as this check needs an overlay with a geometry and not a
  // record of the message.
  ui::AppToastService real;
  real.showInfo(page, QStringLiteral("Patient gespeichert."));
  // Handling one round of events can post new ones, such as the layout of the overlay, so a single
  // round might be too early.
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  ui::ToastOverlay* overlay = ui::ToastOverlay::existing(&window);
  ASSERT_TRUE(overlay);
  // The button lies deep inside the page, so its corner is mapped to the window before the two are
  // compared.
  const QRect button(weiter->mapTo(&window, QPoint(0, 0)), weiter->size());
  EXPECT_LE(overlay->geometry().bottom(), button.top()) << "the toast ends at y " << overlay->geometry().bottom()
                                                         << ", the button starts at " << button.top();
  overlay->hide();
}

TEST_F(WizardPageTest, ANewPatientStartsAtTheNameWithWeiterDisabledUntilBothNamesAreThere) {
  auto page = open();
  EXPECT_EQ(page->headerTitle(), QStringLiteral("Patient erstellen"));
  EXPECT_EQ(page->stepPage()->objectName(), QStringLiteral("patient-wizard-PatientWizardStep.name"));
  EXPECT_EQ(wizardQuestion(page->stepPage()), QStringLiteral("Wie heißt der Patient?"));
  EXPECT_EQ(page->actionLabels(), (QStringList{QStringLiteral("Zur Patientenmaske"), QStringLiteral("Weiter")}));
  ASSERT_TRUE(wizardButton(page.get(), QStringLiteral("Weiter")));
  EXPECT_FALSE(wizardButton(page.get(), QStringLiteral("Weiter"))->isEnabled());
  EXPECT_FALSE(page->handleEnter());  // an incomplete step leaves Enter alone
  page->model().setText(WizardField::firstName, QStringLiteral("Eva"));
  page->model().setText(WizardField::lastName, QStringLiteral("Roth"));
  // The button follows the model at once. No events are processed between the second name and this
  // check.
  EXPECT_TRUE(wizardButton(page.get(), QStringLiteral("Weiter"))->isEnabled());
  tolvane::testing::keepScreenshot(page.get(), "wizard_name_step.png");

  // Enter typed into a text field is the field's.
  page->activateWindow();
  // Qt gives the keyboard focus to a widget of the active window, so the page has to be active
  // before the field can take it.
  QApplication::setActiveWindow(page.get());
  ASSERT_TRUE(runUntil([&page] { return ui::isContextOnCurrentRoute(page.get()); }));
  // The plain question page has no input of its own, so a field is added to it by hand.
  auto* field = new QLineEdit(page->stepPage());
  field->show();
  field->setFocus();
  ASSERT_TRUE(runUntil([] { return ui::isEditableTextFocused(); }));
  // The step is complete by now, so it is the focused field alone that keeps Enter from moving on.
  // The unchanged step below confirms it.
  EXPECT_FALSE(page->handleEnter());
  EXPECT_EQ(page->model().state().step, PatientWizardStep::name);
  page->setFocus();
  ASSERT_TRUE(runUntil([] { return !ui::isEditableTextFocused(); }));
  // The same key moves on as soon as the focus has left the field.
  EXPECT_TRUE(page->handleEnter());
  EXPECT_EQ(page->model().state().step, PatientWizardStep::contact);
  EXPECT_TRUE(wizardButton(page.get(), QStringLiteral("Zurück")));
  EXPECT_EQ(wizardQuestion(page->stepPage()), QStringLiteral("Wie erreichst du den Patienten?"));
}

TEST_F(WizardPageTest, AnExistingPatientWithoutPrescriptionIsOfferedANewOneOrNone) {
  // No active prescriptions are passed along, which is what leads to the step asking for a new one
  // or none.
  shell::PatientWizardRouteArgs args;
  Patient p;
  p.id = 7;
  p.firstName = QStringLiteral("Eva");
  p.lastName = QStringLiteral("Roth");
  p.insuranceType = QStringLiteral("private");
  args.patient = std::make_shared<const Patient>(p);
  auto page = open(args);
  // This fixture registers nothing that could load the practice or its therapists, so both are
  // handed in before the step is checked.
  page->model().onPracticeRow(practice());
  page->model().receiveTherapists({therapist(1, "physiotherapist")});
  EXPECT_EQ(page->headerTitle(), QStringLiteral("Termine vorbereiten"));
  EXPECT_EQ(page->model().state().step, PatientWizardStep::noActivePrescription);
  // There is no "Weiter" on this step. The two answers stand in the action bar themselves, with
  // the way to the patient form between them.
  EXPECT_EQ(page->actionLabels(), (QStringList{QStringLiteral("Ohne Rezept"), QStringLiteral("Zur Patientenmaske"),
                                               QStringLiteral("Neues Rezept erstellen")}));
  EXPECT_EQ(wizardQuestion(page->stepPage()), QStringLiteral("Kein aktives Rezept gefunden"));
  tolvane::testing::keepScreenshot(page.get(), "wizard_no_active_prescription.png");
}

TEST_F(WizardPageTest, AStepChangeCrossFadesInAQuarterSecondAndJumpsUnderReduceMotion) {
  // Undoes the fixture's setting, so that this page really fades. The destructor clears the
  // override whatever its value is by then.
  ui::setReduceMotionOverride(false);
  auto page = open();
  page->model().setText(WizardField::firstName, QStringLiteral("Eva"));
  page->model().setText(WizardField::lastName, QStringLiteral("Roth"));
  page->model().next();
  const QString nameId = QStringLiteral("patient-wizard-PatientWizardStep.name");
  // stepPage already returns the contact step here. The name step is still a child of the page and
  // can be found by its object name until its fade has ended.
  QWidget* leaving = page->findChild<QWidget*>(nameId);
  ASSERT_TRUE(leaving);  // still drawn while it fades out
  const auto incoming = page->stepPage()->findChildren<QPropertyAnimation*>();
  const auto outgoing = leaving->findChildren<QPropertyAnimation*>();
  ASSERT_EQ(incoming.size(), 1);
  ASSERT_EQ(outgoing.size(), 1);
  // Compared with the theme's own duration for 250 and not with the bare number, so that a rule
  // applied there to all durations holds here too.
  EXPECT_EQ(incoming.first()->duration(), ui::motionDuration(250));
  // Both fades are set to their end by hand, so the test does not wait for real time to pass.
  outgoing.first()->setCurrentTime(outgoing.first()->duration());
  incoming.first()->setCurrentTime(incoming.first()->duration());
  // No events are processed after the fade's end, so the leaving page must be out of the widget
  // tree at that moment. Scheduling its deletion would not be enough.
  EXPECT_FALSE(page->findChild<QWidget*>(nameId));
  EXPECT_EQ(page->stepPage()->objectName(), QStringLiteral("patient-wizard-PatientWizardStep.contact"));

  // The page stays open across this change, so the setting has to be read at each step change and
  // not once at the start.
  ui::setReduceMotionOverride(true);
  page->model().back();
  EXPECT_TRUE(page->stepPage()->findChildren<QPropertyAnimation*>().isEmpty());
  EXPECT_FALSE(page->findChild<QWidget*>(QStringLiteral("patient-wizard-PatientWizardStep.contact")));
}

TEST_F(WizardPageTest, ALocalityMovesTheFocusToTheStepPagesStreetField) {
  // The page finds the street field by its object name. A registered step page that names it
  // differently would not get the focus.
  registerPatientWizardStepPage(PatientWizardStep::name, [](PatientWizardViewModel&, QWidget* parent) {
    auto* w = new QWidget(parent);
    auto* layout = new QVBoxLayout(w);
    auto* street = new QLineEdit(w);
    street->setObjectName(QString::fromLatin1(kWizardStreetFieldName));
    layout->addWidget(street);
    return w;
  });
  auto page = open();
  // The registration is shared by all pages, and the open one has already built its step. Removing
  // it this early means that a failing check below cannot leave it behind for other tests.
  registerPatientWizardStepPage(PatientWizardStep::name, {});
  page->activateWindow();
  QApplication::setActiveWindow(page.get());
  // One locality for the zip code is clear enough to fill in the city, and the street is the next
  // field to type in.
  page->model().onLocalities({{QStringLiteral("61350"), QStringLiteral("Bad Homburg")}});
  auto* street = page->findChild<QLineEdit*>(QString::fromLatin1(kWizardStreetFieldName));
  ASSERT_TRUE(street);
  // Waits for the focus, which need not have arrived when onLocalities returns.
  ASSERT_TRUE(runUntil([street] { return street->hasFocus(); }));
  EXPECT_EQ(page->model().text(WizardField::city), QStringLiteral("Bad Homburg"));
}

TEST_F(WizardPageTest, ARegisteredStepPageTakesThePlaceOfTheQuestion) {
  registerPatientWizardStepPage(PatientWizardStep::name, [](PatientWizardViewModel&, QWidget* parent) {
    auto* w = new QWidget(parent);
    // A mark by which the widget from the factory can be told from the page's own question.
    w->setProperty("fromRegistry", true);
    return w;
  });
  auto page = open();
  registerPatientWizardStepPage(PatientWizardStep::name, {});
  EXPECT_TRUE(page->stepPage()->property("fromRegistry").toBool());
  // The factory gives its widget no name, so the page has to set it. The fade test above finds its
  // steps by these names.
  EXPECT_EQ(page->stepPage()->objectName(), QStringLiteral("patient-wizard-PatientWizardStep.name"));
  // Removing the registration leaves the open page as it is. A page opened afterwards shows the
  // plain question again.
  auto later = open();
  EXPECT_FALSE(later->stepPage()->property("fromRegistry").toBool());
}

// The page on the local backend with a signed-in user, for the tests that store something or leave
// the page through a navigator. It differs from WizardPageTest in that step pages registered
// earlier in the run are not removed.
class WizardPageSavingTest : public tolvane::testing::RepositoryTest {
 protected:
  void SetUp() override {
    signIn();
    wire();
    ui::setReduceMotionOverride(true);
    locator.registerSingleton<ui::ToastService>(toasts);
    locator.registerSingleton<ui::FirstNameSource>(std::make_shared<FirstNameDirectory>(
        QStringList{QStringLiteral("Hans")}, QStringList{QStringLiteral("Eva")}));
    // The tests pass currentOffice on to the page's model, so the practice has to be loaded before
    // they begin.
    ASSERT_TRUE(testing::await(offices().loadOffice()));
  }
  void TearDown() override { ui::setReduceMotionOverride(std::nullopt); }
  std::shared_ptr<wizardtest::RecordingToasts> toasts = std::make_shared<wizardtest::RecordingToasts>();
};

TEST_F(WizardPageSavingTest, WhileSavingOnlyTheDisabledPrimaryButtonRemainsAndTheFinishRunsOnce) {
  shell::PatientWizardRouteArgs args;
  // The name fills both name fields, so the first step is complete without typing.
  args.initialName = QStringLiteral("Eva Roth");
  PatientWizardPage page(locator, args);
  page.resize(900, 640);
  page.show();
  PatientWizardViewModel& vm = page.model();
  vm.onPracticeRow(offices().currentOffice());
  vm.receiveTherapists({});
  vm.setText(WizardField::phone, QStringLiteral("0170 1234567"));
  vm.next();
  vm.next();
  vm.chooseFormType(PrescriptionFormType::private_);
  vm.next();
  // Without a prescription the form step is the last one, and the finish below has just the
  // patient to store.
  vm.continueWithoutPrescription();
  ASSERT_TRUE(vm.isLastStep());
  EXPECT_EQ(page.actionLabels(), (QStringList{QStringLiteral("Zurück"), QStringLiteral("Zur Patientenmaske"),
                                              QStringLiteral("Erstellen und Termine planen")}));
  // Nothing is awaited between the two calls, so the second meets the first while it is still
  // running.
  page.finish();
  page.finish();  // joins the running one
  EXPECT_TRUE(page.finishRunning());
  EXPECT_TRUE(vm.state().saving);
  EXPECT_FALSE(page.mayLeave());
  // The refusal has to reach the navigator's question as well, or the back arrow could remove the
  // page in the middle of the saving.
  EXPECT_FALSE(ui::askPopCheck(&page));
  // Enter may report itself as handled while the page saves. What must not happen is that it is
  // handled and the saving has stopped.
  EXPECT_FALSE(page.handleEnter() && !vm.state().saving);
  EXPECT_EQ(page.actionLabels(),
            (QStringList{QStringLiteral("Zur Patientenmaske"), QStringLiteral("Wird erstellt …")}));
  EXPECT_FALSE(wizardButton(&page, QStringLiteral("Wird erstellt …"))->isEnabled());
  EXPECT_FALSE(wizardButton(&page, QStringLiteral("Zur Patientenmaske"))->isEnabled());
  EXPECT_FALSE(wizardButton(&page, QStringLiteral("Abbrechen"))->isEnabled());
  tolvane::testing::keepScreenshot(&page, "wizard_saving.png");
  // The page lives on this test's stack, so the running finish has to end before the test does.
  ASSERT_TRUE(runUntil([&page] { return !page.finishRunning(); }));
  // A single row shows that the second call did not start a finish of its own.
  EXPECT_EQ(backendRows(QStringLiteral("patient")).size(), 1u);
  EXPECT_TRUE(page.mayLeave());
}

// A patient from a calendar slot whose prescription fits and has its
// treatments: no step is left, and the wizard finishes by itself once, after
// the frame, when therapists and practice row are there.
TEST_F(WizardPageSavingTest, NoStepLeftFinishesOnceByItself) {
  Patient p;
  p.firstName = QStringLiteral("Eva");
  p.lastName = QStringLiteral("Roth");
  p.officeId = office();
  p.insuranceType = QStringLiteral("private");
  // Each stored copy carries the id that the next row refers to: the patient's for the
  // prescription, and then those of the prescription and the treatment for their link.
  const Patient stored = testing::await(entities().add(p)).value();
  Treatment kg;
  kg.name = QStringLiteral("KG");
  kg.officeId = office();
  kg = testing::await(entities().add(kg)).value();
  Prescription rx;
  rx.patientId = stored.id;
  rx.officeId = office();
  rx.therapyType = QStringLiteral("physiotherapie");
  rx.numberOfAppointments = 6;
  rx = testing::await(entities().add(rx)).value();
  testing::await(joins().syncAssociations<PrescriptionTreatment, Prescription, Treatment>(*rx.id, {*kg.id}));

  shell::PatientWizardRouteArgs args;
  args.patient = std::make_shared<const Patient>(stored);
  args.activePrescriptions = QList<Prescription>{rx};
  // No clock is set on this page's model, so a date far ahead keeps the slot in the future
  // whenever the test runs.
  args.preSelectedStart = DateTime::local(2099, 3, 2, 10);
  args.preSelectedTherapistId = 1;
  PatientWizardPage page(locator, args);
  page.resize(900, 640);
  page.show();
  PatientWizardViewModel& vm = page.model();
  EXPECT_TRUE(vm.state().steps.isEmpty());
  // Without steps there is still a step page, an empty one, so callers need not expect null.
  EXPECT_EQ(page.stepPage()->objectName(), QStringLiteral("patient-wizard-empty"));
  vm.onPracticeRow(offices().currentOffice());
  EXPECT_FALSE(page.autoFinishChecked());  // the therapists are not there yet
  vm.receiveTherapists({therapist(1, "physiotherapist")});
  EXPECT_TRUE(page.autoFinishChecked());
  EXPECT_FALSE(page.finishRunning());  // after the frame
  // The therapists arriving a second time before the finish has begun must not schedule another
  // one. The row counts at the end would show it.
  vm.receiveTherapists({therapist(1, "physiotherapist")});
  ASSERT_TRUE(runUntil([&vm] { return vm.creationDone(); }));
  // The creation is done before the page's own finish ends. The page is local, so the test waits
  // for that second end too.
  ASSERT_TRUE(runUntil([&page] { return !page.finishRunning(); }));
  // The list contains the prescription that was there before, although nothing was added. The
  // table below still has its one row.
  EXPECT_EQ(vm.createdPrescriptions().size(), 1);
  EXPECT_EQ(backendRows(QStringLiteral("prescription")).size(), 1u);
  EXPECT_EQ(backendRows(QStringLiteral("patient")).size(), 1u);
}

// "Zur Patientenmaske": a new patient's typed name goes to the patient page,
// which replaces the wizard; an existing patient whose page is open goes
// back to it. The handler of Enter goes with the page.
// Escape and the back arrow end in the navigator's pop: with something
// typed it asks first, and only "Verwerfen" drops the input.
TEST_F(WizardPageSavingTest, LeavingWithTypedInputAsksBeforeItIsDiscarded) {
  shell::RouteTable table([this]() -> const AuthClient* { return &client.auth(); });
  shell::Navigator navigator(table, {});
  // A page underneath gives the pop something to return to, so a depth of 1 means that the wizard
  // has gone.
  auto base = navigator.pushPage(new QWidget, QStringLiteral("Base"));
  // Null when no modal widget is open, and also when the topmost one is something other than a
  // dialog of this kind.
  const auto question = [] { return qobject_cast<ui::AppDialog*>(ui::topModalWidget()); };
  struct Case {
    const char* what;
    std::function<void(PatientWizardViewModel&)> input;  // none: nothing typed
  };
  const QList<Case> cases = {
      {"a typed phone number", [](PatientWizardViewModel& vm) { vm.setText(WizardField::phone, QStringLiteral("0170 1234567")); }},
      {"a changed last name", [](PatientWizardViewModel& vm) { vm.setText(WizardField::lastName, QStringLiteral("Rothe")); }},
      {"a birth date", [](PatientWizardViewModel& vm) { vm.setWizardBirthDate(DateTime::local(1980, 4, 2)); }},
  };
  for (const Case& c : cases) {
    shell::PatientWizardRouteArgs args;
    // A name brought along from the search does not count as typed input. Changing it does, as the
    // case with the last name shows.
    args.initialName = QStringLiteral("Eva Roth");
    auto* wizard = new PatientWizardPage(locator, args);
    auto pushed = navigator.pushPage(wizard, QString::fromLatin1(shell::PatientWizardRoute::kName));
    ASSERT_EQ(navigator.depth(), 2) << c.what;
    c.input(wizard->model());
    // False means that the page has not gone yet. The question is open instead, and its answer
    // decides later.
    EXPECT_FALSE(navigator.maybePop()) << c.what;
    ASSERT_TRUE(runUntil([&] { return question() != nullptr; })) << c.what;
    EXPECT_EQ(question()->params().title, QStringLiteral("Änderungen verwerfen?"));
    question()->cancel();
    ASSERT_TRUE(runUntil([&] { return question() == nullptr; })) << c.what;
    EXPECT_EQ(navigator.depth(), 2) << c.what << ": kept after Abbrechen";
    // Cancelling once does not wear the guard out: the next pop asks again.
    EXPECT_FALSE(navigator.maybePop());
    ASSERT_TRUE(runUntil([&] { return question() != nullptr; })) << c.what;
    question()->confirm();
    // Confirming completes the pop by itself. The test does not call maybePop another time.
    ASSERT_TRUE(runUntil([&] { return navigator.depth() == 1; })) << c.what << ": gone after Verwerfen";
  }
  // Opened from the search and left untouched: it goes without a question.
  shell::PatientWizardRouteArgs args;
  args.initialName = QStringLiteral("Eva Roth");
  auto pushed = navigator.pushPage(new PatientWizardPage(locator, args), QString::fromLatin1(shell::PatientWizardRoute::kName));
  EXPECT_TRUE(navigator.maybePop());
  EXPECT_EQ(navigator.depth(), 1);
  EXPECT_EQ(question(), nullptr);
}

// The window's close asks like the back arrow while something is typed:
// "Abbrechen" keeps the window and the input, "Verwerfen" closes it; left
// untouched, the window closes at once.
TEST_F(WizardPageSavingTest, ClosingTheWindowAsksWhileSomethingIsTyped) {
  const auto question = [] { return qobject_cast<ui::AppDialog*>(ui::topModalWidget()); };
  QWidget window;
  window.resize(900, 640);
  shell::PatientWizardRouteArgs args;
  args.initialName = QStringLiteral("Eva Roth");
  // The wizard is a child here, so the close event goes to the window around it. The page has to
  // step in there and cannot rely on a close event of its own.
  auto* wizard = new PatientWizardPage(locator, args, &window);
  wizard->setGeometry(window.rect());
  window.show();
  QApplication::processEvents();
  // A closed widget is hidden and not deleted unless it was told to be, so the same window can be
  // shown again for the second part.
  EXPECT_TRUE(window.close()) << "nothing typed";
  window.show();
  QApplication::processEvents();

  wizard->model().setText(WizardField::phone, QStringLiteral("0170 1234567"));
  // close returns false when the event was refused. Unlike after the pop above, the question is
  // expected to be open right away, without waiting.
  EXPECT_FALSE(window.close());
  EXPECT_TRUE(window.isVisible());
  ASSERT_NE(question(), nullptr);
  EXPECT_EQ(question()->params().title, QStringLiteral("Änderungen verwerfen?"));
  EXPECT_EQ(question()->params().confirmLabel, QStringLiteral("Verwerfen"));
  question()->cancel();
  ASSERT_TRUE(runUntil([&] { return question() == nullptr; }));
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(wizard->model().text(WizardField::phone), QStringLiteral("0170 1234567"));

  // After "Abbrechen" the input is still there, so closing asks once more.
  EXPECT_FALSE(window.close());
  ASSERT_NE(question(), nullptr);
  // The answer closes the window by itself. The first close was refused, and nobody repeats it
  // here.
  question()->confirm();
  EXPECT_FALSE(window.isVisible()) << "Verwerfen closes the window";
  ASSERT_TRUE(runUntil([&] { return question() == nullptr; }));
}

TEST_F(WizardPageSavingTest, TheWayToTheFullPatientFormInItsTwoModes) {
  shell::RouteTable table([this]() -> const AuthClient* { return &client.auth(); });
  // A bare widget takes the place of the patient page, so the route can be pushed without building
  // the real one.
  shell::registerRoutePage(QString::fromLatin1(shell::PatientDetailRoute::kName),
                           [](const shell::RoutePageRequest& r) { return new QWidget(r.parent); });
  // Scopes of other parts may exist already, so the counts below are compared with this one and
  // not with zero.
  const int scopesBefore = ui::ShortcutRegistry::instance().scopeCount();
  {
    shell::Navigator navigator(table, {});
    auto base = navigator.pushPage(new QWidget, QStringLiteral("Base"));
    shell::PatientWizardRouteArgs args;
    // Three words, so the name has to be put together again from the two name fields without
    // losing one.
    args.initialName = QStringLiteral("Zuri Maria Schmidt");
    auto* wizard = new PatientWizardPage(locator, args);
    auto pushed = navigator.pushPage(wizard, QString::fromLatin1(shell::PatientWizardRoute::kName));
    EXPECT_EQ(ui::ShortcutRegistry::instance().scopeCount(), scopesBefore + 1);
    ASSERT_EQ(navigator.depth(), 2);
    wizard->exitToFullForm();
    ASSERT_TRUE(runUntil([&navigator] {
      return navigator.topRoute() && navigator.topRoute()->name == QLatin1String("PatientDetailRoute");
    }));
    // Still two pages: the patient page took the wizard's place and was not put on top of it.
    EXPECT_EQ(navigator.depth(), 2);  // the wizard is gone
    const auto* detail = navigator.topRoute()->argsAs<shell::PatientDetailRouteArgs>();
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->initialSearchName, QStringLiteral("Zuri Maria Schmidt"));
    EXPECT_FALSE(detail->patientWithDetails);
  }
  QCoreApplication::processEvents();
  // processEvents does not deliver the deletions that deleteLater posted, so they are sent
  // explicitly. The wizard's shortcut scope is gone once the wizard itself has been deleted.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(ui::ShortcutRegistry::instance().scopeCount(), scopesBefore);
  {
    Patient p;
    p.id = 5;
    p.firstName = QStringLiteral("Eva");
    p.lastName = QStringLiteral("Roth");
    PatientWithDetails eva;
    eva.patient = p;
    shell::Navigator navigator(table, {});
    auto base = navigator.pushPage(new QWidget, QStringLiteral("Base"));
    shell::PatientDetailRouteArgs open;
    // The open patient page and the wizard below carry the same patient, id 5. That is what makes
    // going back the right way out here.
    open.patientWithDetails = std::make_shared<const PatientWithDetails>(eva);
    auto detail = navigator.push(shell::PatientDetailRoute(open));
    ASSERT_EQ(navigator.depth(), 2);
    shell::PatientWizardRouteArgs args;
    args.patient = std::make_shared<const Patient>(p);
    auto* wizard = new PatientWizardPage(locator, args);
    auto pushed = navigator.pushPage(wizard, QString::fromLatin1(shell::PatientWizardRoute::kName));
    ASSERT_EQ(navigator.depth(), 3);
    wizard->exitToFullForm();
    // From three pages to two: the wizard is popped, and no second page for the same patient is
    // pushed.
    ASSERT_TRUE(runUntil([&navigator] { return navigator.depth() == 2; }));
    EXPECT_EQ(navigator.topRoute()->name, QStringLiteral("PatientDetailRoute"));
  }
  shell::registerRoutePage(QString::fromLatin1(shell::PatientDetailRoute::kName), {});
}

// Leaving a new patient's wizard for the full form, opened for a calendar
// slot: everything typed goes along, and the slot.
TEST_F(WizardPageSavingTest, TheFullPatientFormGetsEverythingTypedAndTheSlot) {
  shell::RouteTable table([this]() -> const AuthClient* { return &client.auth(); });
  shell::registerRoutePage(QString::fromLatin1(shell::PatientDetailRoute::kName),
                           [](const shell::RoutePageRequest& r) { return new QWidget(r.parent); });
  {
    shell::Navigator navigator(table, {});
    auto base = navigator.pushPage(new QWidget, QStringLiteral("Base"));
    shell::PatientWizardRouteArgs args;
    args.preSelectedStart = DateTime::local(2026, 5, 4, 9, 30);
    // No therapist with this id has to exist: the number is passed through and comes out unchanged
    // at the end.
    args.preSelectedTherapistId = 3;
    auto* wizard = new PatientWizardPage(locator, args);
    auto pushed = navigator.pushPage(wizard, QString::fromLatin1(shell::PatientWizardRoute::kName));
    PatientWizardViewModel& vm = wizard->model();
    // The names are typed this time and not brought along, so the route must carry them among the
    // handed-over values.
    vm.setText(WizardField::firstName, QStringLiteral("Zuri Maria"));
    vm.setText(WizardField::lastName, QStringLiteral("Schmidt"));
    vm.chooseTitle(TitleType::drMed);
    vm.chooseGender(GenderType::female);
    vm.setWizardBirthDate(DateTime::local(1980, 4, 2));
    vm.setText(WizardField::street, QStringLiteral("Lindenweg"));
    vm.setText(WizardField::houseNumber, QStringLiteral("3a"));
    vm.setText(WizardField::zip, QStringLiteral("10115"));
    vm.setText(WizardField::city, QStringLiteral("Berlin"));
    vm.setText(WizardField::phone, QStringLiteral("0170 1234567"));
    wizard->exitToFullForm();
    ASSERT_TRUE(runUntil([&navigator] {
      return navigator.topRoute() && navigator.topRoute()->name == QLatin1String("PatientDetailRoute");
    }));
    const auto* detail = navigator.topRoute()->argsAs<shell::PatientDetailRouteArgs>();
    ASSERT_TRUE(detail);
    ASSERT_TRUE(detail->prefilledScanData);
    // A copy, because takeWizardHandOver removes what it reads and the route's arguments are
    // const.
    Json values = detail->prefilledScanData->value;
    const WizardHandOver handed = takeWizardHandOver(values);
    // Nothing may be left over. A value that the wizard writes but the reading side does not know
    // would remain here and be lost to the form.
    EXPECT_TRUE(values.empty()) << values.dump();
    ASSERT_TRUE(handed.patient);
    const Patient& p = *handed.patient;
    EXPECT_EQ(p.firstName, QStringLiteral("Zuri Maria"));
    EXPECT_EQ(p.lastName, QStringLiteral("Schmidt"));
    // Title and gender are held as stored text in the patient, so they are turned back into their
    // types before the comparison.
    EXPECT_EQ(titleTypeFromStored(p.title), TitleType::drMed);
    EXPECT_EQ(genderTypeFromStored(p.gender), GenderType::female);
    ASSERT_TRUE(p.birthDate);
    EXPECT_EQ(p.birthDate->dateOnly(), DateTime::local(1980, 4, 2).dateOnly());
    EXPECT_EQ(p.street, QStringLiteral("Lindenweg"));
    EXPECT_EQ(p.houseNumber, QStringLiteral("3a"));
    EXPECT_EQ(p.zip, QStringLiteral("10115"));
    EXPECT_EQ(p.city, QStringLiteral("Berlin"));
    EXPECT_EQ(p.phoneNumber, QStringLiteral("0170 1234567"));
    ASSERT_TRUE(handed.slotStart);
    // Compared as instants, so the slot matches even if the value came back in another time zone's
    // notation.
    EXPECT_EQ(handed.slotStart->millisecondsSinceEpoch(), DateTime::local(2026, 5, 4, 9, 30).millisecondsSinceEpoch());
    EXPECT_EQ(handed.slotTherapistId, 3);
  }
  shell::registerRoutePage(QString::fromLatin1(shell::PatientDetailRoute::kName), {});
}

}  // namespace
}  // namespace tolvane::patients
