// The new-patient wizard's step rules and its view model, driven headless:
// the steps per case, completeness, navigation, the entries with their count
// fields, the practice's options, the preselected therapist in either order
// of arrival, the first-name suggestion and the address lookup.
#include "patients/wizard/PatientWizardViewModel.h"
#include "patients/wizard/WizardStepRules.h"

#include "WizardTestSupport.h"
#include "core/ServiceLocator.h"
#include "patients/FirstNameDirectory.h"
#include "ui/fields/InputSyntax.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <gtest/gtest.h>

namespace tolvane::patients {
namespace {

using S = PatientWizardStep;
using FormType = PrescriptionFormType;
using wizardtest::therapist;
using wizardtest::treatment;

// The inputs are given by position, so a change to the order of the fields in WizardStepInputs
// would silently change the meaning of every row. The lists are compared whole, which checks the
// order of the steps too. An empty list is a valid result, when nothing is left to ask.
TEST(WizardStepRules, VisibleStepsPerCase) {
  const struct {
    const char* name;
    WizardStepInputs in;
    QList<S> steps;
  } cases[] = {
      {"new patient, no preselection",
       {false, true, false, true, true, false, false, false},
       {S::name, S::contact, S::prescriptionForm, S::prescriptions, S::therapists, S::availability}},
      {"new patient with the treatment flag",
       {false, true, false, false, true, true, false, false},
       {S::name, S::contact, S::prescriptions, S::treatments, S::therapists, S::availability}},
      {"existing patient without active prescriptions",
       {true, true, false, false, true, true, false, false},
       {S::noActivePrescription, S::prescriptions, S::treatments, S::therapists, S::availability}},
      {"existing patient from a calendar slot",
       {true, true, false, false, true, false, true, true},
       {S::noActivePrescription, S::prescriptions}},
      {"start without therapist still asks for the therapist",
       {true, false, false, false, false, false, true, false},
       {S::therapists}},
      {"without prescription",
       {true, true, true, false, false, true, false, false},
       {S::availability}},
      {"without prescription from a slot: nothing left",
       {true, true, true, false, false, true, true, true},
       {}},
  };
  for (const auto& c : cases) EXPECT_EQ(visibleSteps(c.in), c.steps) << c.name;
}

// Follows the narrowing of the choices: the practice limits the form types, the insurance types
// limit them further, and the number that remains decides whether the form question is asked at
// all.
TEST(WizardStepRules, OfferedFormAndInsuranceTypes) {
  EXPECT_EQ(formTypesForPractice(true).size(), 8);
  EXPECT_EQ(formTypesForPractice(false), (QList<FormType>{FormType::private_, FormType::professionalAssociation, FormType::other, FormType::bundeswehr}));
  // A type already in use stays on offer even if the practice would not offer it. It comes first,
  // so four types become five.
  EXPECT_EQ(formTypesForPractice(false, FormType::dentist),
            (QList<FormType>{FormType::dentist, FormType::private_, FormType::professionalAssociation, FormType::other, FormType::bundeswehr}));
  // Without statutory billing and without private insurance three types
  // remain, and the form question is left out.
  const QList<FormType> three = allowedFormTypes(false, {InsuranceType::selfPayer, InsuranceType::other});
  // Private insurance is not among the types passed in, so the private form goes as well: four
  // types less one leaves three.
  EXPECT_EQ(three, (QList<FormType>{FormType::professionalAssociation, FormType::other, FormType::bundeswehr}));
  // Three types are too few for the question and four are enough. The two calls after that show
  // that either flag, when false, removes the step even with eight types.
  EXPECT_FALSE(showsPrescriptionFormStep(true, three.size(), true));
  EXPECT_TRUE(showsPrescriptionFormStep(true, 4, true));
  EXPECT_FALSE(showsPrescriptionFormStep(false, 8, true));
  EXPECT_FALSE(showsPrescriptionFormStep(true, 8, false));

  using I = InsuranceType;
  // The first flag governs the statutory type and the second the private one; the other three
  // types stay in both cases.
  EXPECT_EQ(insuranceTypesFor(false, true), (QList<I>{I::private_, I::professionalAssociation, I::selfPayer, I::other}));
  EXPECT_EQ(insuranceTypesFor(true, false), (QList<I>{I::law, I::professionalAssociation, I::selfPayer, I::other}));
  EXPECT_EQ(insuranceTypesFor(false, false, I::law).first(), I::law);  // the current type stays
}

// At least one of the two contact details is needed, and each one given has to be valid by itself:
// a good phone number does not make up for a broken email. Blanks around a value are ignored, and
// a value of blanks alone counts as not given.
TEST(WizardStepRules, ContactAndCounts) {
  const struct {
    const char* email;
    const char* phone;
    bool complete;
  } contacts[] = {{"eva.example.org", "0170 1234", false},
                  {"", "0170 1234", true},
                  {"  ", "  ", false},
                  {" eva@example.org ", "", true},
                  {"", "abc-def", false},  // the phone rule of every form
                  {"juergen@", "", false},
                  {"eva@example.org", "abc-def", false},  // each one given must be one
                  {"juergen@", "0170 1234", false},
                  {"eva@example.org", "0170 1234", true}};
  for (const auto& c : contacts) {
    EXPECT_EQ(isContactComplete(QString::fromUtf8(c.email), QString::fromUtf8(c.phone)), c.complete) << c.email;
    // What the contact step says while it is not complete.
    EXPECT_EQ(contactStepMessage(QString::fromUtf8(c.email), QString::fromUtf8(c.phone)).has_value(), !c.complete)
        << c.email;
  }
  EXPECT_EQ(contactStepMessage(QStringLiteral("  "), QStringLiteral("  ")),
            QStringLiteral("Bitte E-Mail oder Telefonnummer angeben."));
  // A broken email gets the message of the shared email rule, not the general one that asks for a
  // contact detail.
  EXPECT_EQ(contactStepMessage(QStringLiteral("juergen@"), QString()), ui::emailSyntaxMessage(QStringLiteral("juergen@")));
  const struct {
    const char* text;
    bool valid;
  } counts[] = {{"0", false}, {"abc", false}, {"", false}, {" 6 ", true}, {"-2", false}, {"12", true}, {"1.5", false}};
  // A count is a whole number from 1 upwards, with blanks around it allowed: " 6 " is taken, while
  // "0", "-2" and "1.5" are refused.
  for (const auto& c : counts) EXPECT_EQ(isValidAppointmentCount(QString::fromUtf8(c.text)), c.valid) << c.text;
  EXPECT_FALSE(parseAppointmentCount(QStringLiteral("zehn")));
}

// Starts without a view model: each test makes its own and hands it therapists, practice row and
// look-up answers by hand, in the order it wants to check. Nothing arrives by itself, so a test
// that leaves out the practice row runs with the state before its arrival.
class WizardViewModelTest : public ::testing::Test {
 protected:
  WizardViewModelTest() {
    locator.registerSingleton<ui::ToastService>(toasts);
  }

  // Each call gives a separate view model on the same locator, toast recorder and name directory,
  // so a test can hold two and compare them. Toasts of all of them end up in the one recorder.
  std::unique_ptr<PatientWizardViewModel> make(PatientWizardInputs in = {}) {
    return std::make_unique<PatientWizardViewModel>(locator, std::move(in), names);
  }

  // Both values are optional, as in the row itself: leaving out the scope is not the same as
  // passing an empty one.
  static Office practice(std::optional<bool> gkv, std::optional<QString> scope = std::nullopt) {
    Office o;
    o.id = 1;
    o.gkvEnabled = gkv;
    o.insuranceScope = scope;
    return o;
  }

  // A patient in the inputs makes the wizard treat the case as an existing patient. The insurance
  // type is passed as stored text such as "law" or "private", so the view model has to translate
  // it.
  static PatientWithDetails patient(std::optional<QString> insurance = std::nullopt) {
    PatientWithDetails p;
    p.patient.id = 40;
    p.patient.firstName = QStringLiteral("Eva");
    p.patient.lastName = QStringLiteral("Roth");
    p.patient.insuranceType = insurance;
    return p;
  }

  // A prescription the patient already has. Its treatments are passed in because an entry that
  // brings its own does not have to be asked for them.
  static PrescriptionWithDetails active(qint64 id, const char* therapy, QList<Treatment> treatments) {
    PrescriptionWithDetails rx;
    rx.prescription.edit().id = id;
    rx.prescription.edit().therapyType = QString::fromUtf8(therapy);
    rx.prescription.edit().numberOfAppointments = 8;
    rx.treatments = std::move(treatments);
    return rx;
  }

  ServiceLocator locator;
  std::shared_ptr<wizardtest::RecordingToasts> toasts = std::make_shared<wizardtest::RecordingToasts>();
  // The first list is male and the second female. "Andrea" is in both to check which one wins, and
  // "Hans" and "Hanno" share their first letters to check the completion.
  FirstNameDirectory names{{QStringLiteral("Hans"), QStringLiteral("Andrea"), QStringLiteral("Hanno")},
                           {QStringLiteral("Maria"), QStringLiteral("Andrea"), QStringLiteral("Zuri")}};
};

// The last word becomes the last name and the words before it the first name, with extra blanks
// dropped: "  Zuri   Maria Schmidt " splits into "Zuri Maria" and "Schmidt". A single word is
// taken as the last name, so the step still waits for a first name.
TEST_F(WizardViewModelTest, TheSearchTextFillsTheNameFields) {
  PatientWizardInputs three;
  three.initialName = QStringLiteral("  Zuri   Maria Schmidt ");
  auto vm = make(three);
  EXPECT_EQ(vm->text(WizardField::firstName), QStringLiteral("Zuri Maria"));
  EXPECT_EQ(vm->text(WizardField::lastName), QStringLiteral("Schmidt"));
  EXPECT_EQ(vm->title(), TitleType::frau);  // "Zuri" is a female first name
  PatientWizardInputs one;
  one.initialName = QStringLiteral("Schmidt");
  auto single = make(one);
  EXPECT_EQ(single->text(WizardField::firstName), QString());
  EXPECT_EQ(single->text(WizardField::lastName), QStringLiteral("Schmidt"));
  EXPECT_EQ(single->state().step, S::name);
  EXPECT_FALSE(single->canProceed());
  // A first name of blanks alone counts as empty.
  single->setText(WizardField::firstName, QStringLiteral("  "));
  EXPECT_FALSE(single->canProceed());
  single->setText(WizardField::firstName, QStringLiteral("Eva"));
  EXPECT_TRUE(single->canProceed());
  EXPECT_FALSE(single->canGoBack());
}

// The name step holds the address and insurance fields: leaving it checks
// them with the rules and messages of the patient page.
TEST_F(WizardViewModelTest, TheNameStepIsLeftOnlyWithPersonalDataTheRulesTake) {
  struct Case {
    WizardField field;
    const char* text;
    bool statutory;
    const char* message;  // none: on to the contact step
  };
  // The check digit decides the insurance cases. For A12345678 the letter counts as 01, the digits
  // are weighted 1, 2, 1, 2 and so on, and the digit sums of the products add up to 40. The
  // remainder by ten is 0, so the number ending in 0 passes and the one ending in 9 is refused.
  const QList<Case> cases = {
      {WizardField::zip, "7O17X", false, "Bitte eine gültige Postleitzahl eingeben (5 Ziffern)."},
      {WizardField::insuranceNumber, "A123456789", true,
       "Die Versichertennummer ist ungültig: ein Buchstabe und neun Ziffern, die letzte ist die Prüfziffer."},
      {WizardField::insuranceNumber, "A123456789", false, nullptr},  // not statutory: the insurer's own number
      {WizardField::insuranceNumber, "A123456780", true, nullptr},
      {WizardField::zip, "10115", false, nullptr},
  };
  for (const Case& c : cases) {
    // The recorder belongs to the fixture and outlives each view model, so without this a message
    // from one case would be counted in the next.
    toasts->shown.clear();
    auto vm = make();
    vm->setText(WizardField::firstName, QStringLiteral("Eva"));
    vm->setText(WizardField::lastName, QStringLiteral("Roth"));
    // Set before next(), since the same number is checked only for statutory patients.
    if (c.statutory) vm->setWizardInsuranceType(InsuranceType::law);
    vm->setText(c.field, QString::fromUtf8(c.text));
    ASSERT_EQ(vm->state().step, S::name);
    vm->next();
    if (c.message) {
      EXPECT_EQ(vm->state().step, S::name) << c.text;
      // Compares the whole list, so a second message for the same mistake would fail as well.
      EXPECT_EQ(toasts->shown, std::vector<QString>{QString::fromUtf8(c.message)}) << c.text;
    } else {
      EXPECT_EQ(vm->state().step, S::contact) << c.text;
      EXPECT_TRUE(toasts->shown.empty()) << c.text;
    }
  }
}

// Each change of the first name renews the suggestion, and a name found in neither list takes the
// earlier one back. Once the user has chosen a title, typing no longer changes title or gender.
TEST_F(WizardViewModelTest, TheFirstNameSuggestsTitleAndGenderUntilTheUserChooses) {
  auto vm = make();
  vm->setText(WizardField::firstName, QStringLiteral("Andrea"));  // in both lists: male
  EXPECT_EQ(vm->title(), TitleType::herr);
  EXPECT_EQ(vm->gender(), GenderType::male);
  vm->setText(WizardField::firstName, QStringLiteral("Maria"));
  EXPECT_EQ(vm->gender(), GenderType::female);
  vm->setText(WizardField::firstName, QStringLiteral("Xaver"));
  EXPECT_FALSE(vm->title());
  EXPECT_FALSE(vm->gender());
  vm->setText(WizardField::firstName, QStringLiteral("Ha"));
  // "Hans" and "Hanno" both begin with "Ha"; the completion is the one listed first.
  EXPECT_EQ(vm->firstNameCompletion(), QStringLiteral("Hans"));
  vm->chooseTitle(TitleType::dr);
  // The gender was already cleared by "Ha", which is in neither list. It stays empty after
  // "Maria", so choosing a title stops the suggestion for the gender too, not just for the title.
  vm->setText(WizardField::firstName, QStringLiteral("Maria"));
  EXPECT_EQ(vm->title(), TitleType::dr);
  EXPECT_FALSE(vm->gender());
}

// What the step pages draw is the state: each change reaches the page once,
// a repeated value not at all, and the state's text names typed values
// without showing them.
TEST_F(WizardViewModelTest, WhatTheStepsDrawIsPublishedOncePerChange) {
  auto vm = make();
  int told = 0;
  QObject::connect(vm.get(), &ui::ViewModelBase::changed, [&] { ++told; });
  struct Step {
    const char* name;
    std::function<void(PatientWizardViewModel&)> act;
    // How many change signals the action may send. The first name sets title and gender along with
    // itself and still has to send one, so the three must be published together.
    int tells;
  };
  // All steps act on the same view model in this order, so a repeated value is compared with what
  // the step before it left behind.
  const std::vector<Step> steps = {
      {"a last name", [](PatientWizardViewModel& m) { m.setText(WizardField::lastName, QStringLiteral("Roth")); }, 1},
      {"the same last name", [](PatientWizardViewModel& m) { m.setText(WizardField::lastName, QStringLiteral("Roth")); }, 0},
      {"a first name with its title", [](PatientWizardViewModel& m) { m.setText(WizardField::firstName, QStringLiteral("Maria")); }, 1},
      {"more fields", [](PatientWizardViewModel& m) { m.toggleMoreFields(); }, 1},
      {"a birth date", [](PatientWizardViewModel& m) { m.setWizardBirthDate(DateTime::local(1980, 4, 2)); }, 1},
      {"the same birth date", [](PatientWizardViewModel& m) { m.setWizardBirthDate(DateTime::local(1980, 4, 2)); }, 0},
      {"a form type", [](PatientWizardViewModel& m) { m.chooseFormType(PrescriptionFormType::private_); }, 1},
      {"a count", [](PatientWizardViewModel& m) { m.setCountText(7, QStringLiteral("12")); }, 1},
      {"the same count", [](PatientWizardViewModel& m) { m.setCountText(7, QStringLiteral("12")); }, 0},
  };
  for (const Step& step : steps) {
    // Reset before each action, so the count belongs to that action alone.
    told = 0;
    step.act(*vm);
    EXPECT_EQ(told, step.tells) << step.name;
  }
  EXPECT_EQ(vm->state().title, TitleType::frau);
  EXPECT_TRUE(vm->moreFields());
  EXPECT_EQ(vm->state().countFields.value(7), QStringLiteral("12"));
  // The state is printed when a comparison in these tests fails, so personal data must not reach
  // its text: the birth date appears as "<set>", and neither the last name nor the year may be
  // found.
  const QString text = vm->state().toString();
  EXPECT_TRUE(text.contains("PatientWizardViewState(")) << text.toStdString();
  EXPECT_TRUE(text.contains("moreFields: true"));
  EXPECT_TRUE(text.contains("birthDate: <set>"));
  EXPECT_FALSE(text.contains("Roth"));
  EXPECT_FALSE(text.contains("1980"));
}

// Each row replaces the result of the one before it, so the three cases can follow one another on
// the same view model.
TEST_F(WizardViewModelTest, ThePracticeRowDecidesTheInsuranceTypes) {
  auto vm = make();
  vm->onPracticeRow(practice(false));
  EXPECT_FALSE(vm->state().insuranceTypes.contains(InsuranceType::law));
  EXPECT_FALSE(vm->state().gkvEnabled);
  // The scope narrows the types even with statutory billing on: the private type goes while the
  // statutory one comes back.
  vm->onPracticeRow(practice(true, QStringLiteral("statutory_only")));
  EXPECT_FALSE(vm->state().insuranceTypes.contains(InsuranceType::private_));
  EXPECT_TRUE(vm->state().insuranceTypes.contains(InsuranceType::law));
  // An empty answer counts as arrived and falls back to defaults, with statutory billing on and
  // all five insurance types. Steps that wait for the row are therefore not held up when there is
  // none.
  vm->onPracticeRow(std::nullopt);
  EXPECT_TRUE(vm->state().gkvEnabled);
  EXPECT_EQ(vm->state().insuranceTypes.size(), 5);
  EXPECT_TRUE(vm->practiceRowArrived());
}

// A new entry takes a therapy type that the team covers and no entry uses yet. With a
// physiotherapist and a sport therapist the second entry becomes sport therapy.
TEST_F(WizardViewModelTest, ANewEntryGetsAFreeTherapyTypeAndItsCountFieldIsSyncedOnNavigation) {
  auto vm = make();
  vm->receiveTherapists({therapist(1, "physiotherapist"), therapist(2, "sport_therapist")});
  ASSERT_EQ(vm->state().prescriptions.size(), 1);
  vm->addPrescription();
  ASSERT_EQ(vm->state().prescriptions.size(), 2);
  EXPECT_EQ(vm->state().prescriptions.at(0).therapyType, AppointmentType::physiotherapie);
  EXPECT_EQ(vm->state().prescriptions.at(1).therapyType, AppointmentType::sporttherapie);
  // Keys count up from 1 as entries are added, and they identify an entry where its position could
  // change.
  EXPECT_EQ(vm->state().prescriptions.at(1).key, 2);

  auto physio = make();
  physio->receiveTherapists({therapist(1, "physiotherapist")});
  physio->addPrescription();
  // The team covers physiotherapy only, so no free type is left and the new entry repeats the one
  // in use.
  EXPECT_EQ(physio->state().prescriptions.at(1).therapyType, AppointmentType::physiotherapie);
}

// The text of the count field and the count of the entry are two values. The field follows the
// typing and the defaults at once, while the entry takes the text over when the user moves to
// another step.
TEST_F(WizardViewModelTest, AStatutoryPatientsCountFieldShowsSixWhileTheEntryKeepsTenUntilSynced) {
  PatientWizardInputs in;
  in.patient = patient(QStringLiteral("law"));
  auto vm = make(in);
  vm->onPracticeRow(practice(true));
  vm->receiveTherapists({therapist(1, "physiotherapist")});
  ASSERT_EQ(vm->steps().first(), S::noActivePrescription);
  const int key = vm->state().prescriptions.at(0).key;
  // Statutory insurance makes the field start at 6, but the entry still holds its own 10, because
  // nothing has been written back yet.
  EXPECT_EQ(vm->countFieldFor(key), QStringLiteral("6"));
  EXPECT_EQ(vm->state().prescriptions.at(0).appointmentCount, QStringLiteral("10"));
  EXPECT_EQ(vm->nextButtonLabel(), QStringLiteral("Neues Rezept erstellen"));
  EXPECT_TRUE(vm->canSkipPrescription());
  // Moving on writes the field's text into the entry, which turns its 10 into 6.
  vm->next();
  EXPECT_EQ(vm->state().step, S::prescriptions);
  EXPECT_EQ(vm->state().prescriptions.at(0).appointmentCount, QStringLiteral("6"));
  vm->setCountText(key, QStringLiteral("0"));
  EXPECT_FALSE(vm->canProceed());
  // Blanks are accepted while typing and dropped on writing back: back() below leaves "12" in the
  // entry. This also shows that going back syncs, not just going on.
  vm->setCountText(key, QStringLiteral(" 12 "));
  EXPECT_TRUE(vm->canProceed());
  vm->back();
  EXPECT_EQ(vm->state().step, S::noActivePrescription);
  EXPECT_EQ(vm->state().prescriptions.at(0).appointmentCount, QStringLiteral("12"));
}

TEST_F(WizardViewModelTest, TheFormQuestionIsNeverSkippedOnceInTheList) {
  auto vm = make();
  vm->setText(WizardField::firstName, QStringLiteral("Eva"));
  vm->setText(WizardField::lastName, QStringLiteral("Roth"));
  // Meets the contact step, so that the second next() below can leave it.
  vm->setText(WizardField::phone, QStringLiteral("0170 1234567"));
  vm->onPracticeRow(practice(true));
  vm->receiveTherapists({therapist(1, "physiotherapist")});
  vm->next();
  vm->next();
  EXPECT_EQ(vm->state().step, S::prescriptionForm);
  EXPECT_FALSE(vm->canProceed());
  // A blocked next() changes nothing: without a chosen form type the wizard stays on the question.
  vm->next();
  EXPECT_EQ(vm->state().step, S::prescriptionForm);
  vm->chooseFormType(FormType::private_);
  vm->next();
  EXPECT_EQ(vm->state().step, S::prescriptions);
  // Drops the prescription steps from the list. The current step is one of them, so the wizard
  // also has to move to a step that is still there, which is availability.
  vm->continueWithoutPrescription();
  EXPECT_TRUE(vm->state().withoutPrescription);
  EXPECT_EQ(vm->state().steps, (QList<S>{S::name, S::contact, S::availability}));
  EXPECT_EQ(vm->state().step, S::availability);
  EXPECT_TRUE(vm->isLastStep());
}

// Therapists and practice row arrive in either order: the result is the same.
TEST_F(WizardViewModelTest, ASportTherapistsSlotReplacesAnotherKindsPrescriptionWhateverArrivesFirst) {
  // Runs the same case with the two answers in the given order. The slot belongs to sport
  // therapist 2, while the patient's active prescription 70 is for physiotherapy, so the two do
  // not fit together.
  const auto run = [this](bool therapistsFirst) {
    PatientWizardInputs in;
    in.patient = patient(QStringLiteral("private"));
    in.activePrescriptions = {active(70, "physiotherapie", {treatment(5, "KG")})};
    // A fixed day far ahead keeps the slot in the future whenever the tests run.
    in.preSelectedStart = DateTime::local(2099, 3, 2, 10);
    in.preSelectedTherapistId = 2;
    auto vm = make(in);
    const QList<Therapist> team = {therapist(1, "physiotherapist"), therapist(2, "sport_therapist")};
    if (therapistsFirst) {
      vm->receiveTherapists(team);
      vm->onPracticeRow(practice(true));
    } else {
      vm->onPracticeRow(practice(true));
      vm->receiveTherapists(team);
    }
    vm->receiveTherapists(team);  // a second emission changes nothing
    return vm;
  };
  auto a = run(true);
  auto b = run(false);
  // Compares the complete states, so a value that depends on the order of arrival fails here even
  // if no check below names it.
  EXPECT_EQ(a->state(), b->state()) << a->state().toString().toStdString() << "\n"
                                    << b->state().toString().toStdString();
  ASSERT_EQ(a->state().prescriptions.size(), 1);
  const PatientWizardPrescription& entry = a->state().prescriptions.first();
  EXPECT_EQ(entry.therapyType, AppointmentType::sporttherapie);
  // No existing id means the entry is a new prescription and no longer stands for number 70.
  EXPECT_FALSE(entry.existingId);
  EXPECT_FALSE(a->hasCountField(1));  // the dropped entry's field is released
  EXPECT_TRUE(a->droppedTherapyTypes().contains(AppointmentType::physiotherapie));
  // The slot already settles therapist and time, so those steps are missing. The new entry has no
  // treatments yet, so that step remains.
  EXPECT_EQ(a->state().steps, (QList<S>{S::prescriptions, S::treatments}));
  EXPECT_EQ(a->state().step, S::prescriptions);
}

// The counterpart to the sport therapist's slot: therapist 1 fits prescription 70, which brings
// its own treatments, and the slot gives therapist and time. The entry is kept and the list of
// steps is empty, so code that reads the steps must cope with there being none.
TEST_F(WizardViewModelTest, AMatchingPrescriptionWithTreatmentsLeavesNoStep) {
  for (const bool therapistsFirst : {true, false}) {
    PatientWizardInputs in;
    in.patient = patient(QStringLiteral("private"));
    in.activePrescriptions = {active(70, "physiotherapie", {treatment(5, "KG")})};
    in.preSelectedStart = DateTime::local(2099, 3, 2, 10);
    in.preSelectedTherapistId = 1;
    auto vm = make(in);
    if (therapistsFirst) vm->receiveTherapists({therapist(1, "physiotherapist")});
    vm->onPracticeRow(practice(true));
    if (!therapistsFirst) vm->receiveTherapists({therapist(1, "physiotherapist")});
    EXPECT_TRUE(vm->state().steps.isEmpty()) << vm->state().toString().toStdString();
    EXPECT_EQ(vm->state().prescriptions.size(), 1);
    EXPECT_TRUE(vm->therapistsArrived() && vm->practiceRowArrived());
  }
}

TEST_F(WizardViewModelTest, TheFirstLocalityFillsZipAndCityAndFocusesTheStreetAfterTheFrame) {
  auto vm = make();
  int focused = 0;
  vm->setFocusStreet([&focused] { ++focused; });
  // Two places share the postal code; the first one in the answer is taken.
  vm->onLocalities({{QStringLiteral("61350"), QStringLiteral("Bad Homburg")},
                    {QStringLiteral("61350"), QStringLiteral("Ober-Erlenbach")}});
  EXPECT_EQ(vm->text(WizardField::zip), QStringLiteral("61350"));
  EXPECT_EQ(vm->text(WizardField::city), QStringLiteral("Bad Homburg"));
  // The focus callback waits for the event loop, so it has not run when onLocalities() returns. It
  // runs once when the events are processed.
  EXPECT_EQ(focused, 0);
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  EXPECT_EQ(focused, 1);
  // An empty answer must not wipe the city that is already there.
  vm->onLocalities({});
  EXPECT_EQ(vm->text(WizardField::city), QStringLiteral("Bad Homburg"));
  // A repeated street is kept once, at its first place, so three answers become two suggestions in
  // the order they came.
  vm->onStreetSuggestions({{QStringLiteral("Lindenweg")}, {QStringLiteral("Ahornweg")}, {QStringLiteral("Lindenweg")}});
  EXPECT_EQ(vm->streetSuggestions(),
            (QList<ui::StreetSuggestion>{{QStringLiteral("Lindenweg")}, {QStringLiteral("Ahornweg")}}));
}

TEST_F(WizardViewModelTest, StateTextFormNamesItsFields) {
  auto vm = make();
  const QString text = vm->state().toString();
  EXPECT_TRUE(text.startsWith(QStringLiteral("PatientWizardState(step: ")));
  EXPECT_TRUE(text.contains(QStringLiteral("allTherapists: ")));
  PatientWizardPrescription p;
  p.key = 3;
  // An empty optional is written as "null", so an entry without an existing prescription can be
  // told apart in the text.
  EXPECT_TRUE(p.toString().startsWith(QStringLiteral("PatientWizardPrescription(key: 3, existingId: null")));
}

}  // namespace
}  // namespace tolvane::patients

namespace tolvane::patients {
namespace {

// A count nobody typed follows the insurance behind the form type, while a typed one is left alone
// through every change.
TEST_F(WizardViewModelTest, AFormTypeSetsUntouchedCountsByItsInsuranceAndKeepsTypedOnes) {
  auto vm = make();
  vm->onPracticeRow(practice(true));
  vm->receiveTherapists({therapist(1, "physiotherapist"), therapist(2, "sport_therapist")});
  vm->addPrescription();
  ASSERT_EQ(vm->state().prescriptions.size(), 2);
  const int first = vm->state().prescriptions[0].key, second = vm->state().prescriptions[1].key;
  // Asks for the first entry's field without typing into it, so that an untouched field is there
  // when the form type changes. It goes to 6 for statutory and back to 10 for private.
  vm->countFieldFor(first);
  vm->setCountText(second, QStringLiteral("8"));
  // Applies to all entries and sets the insurance type as well, which in turn decides the default
  // count.
  vm->setPrescriptionFormType(FormType::statutory);
  EXPECT_EQ(vm->state().insuranceType, InsuranceType::law);
  EXPECT_EQ(vm->countFieldFor(first), QStringLiteral("6"));
  EXPECT_EQ(vm->countFieldFor(second), QStringLiteral("8"));
  EXPECT_EQ(vm->state().prescriptions[1].formType, FormType::statutory);
  vm->setPrescriptionFormType(FormType::private_);
  EXPECT_EQ(vm->countFieldFor(first), QStringLiteral("10"));
  EXPECT_EQ(vm->countFieldFor(second), QStringLiteral("8"));
}

// Treatments and therapists are chosen for one therapy type, so a change of type empties both
// lists of the entry.
TEST_F(WizardViewModelTest, ATypeChangeClearsTheEntryAndTheLastEntryCannotBeRemoved) {
  auto vm = make();
  vm->onPracticeRow(practice(true));
  const Therapist physio = therapist(1, "physiotherapist"), sport = therapist(2, "sport_therapist");
  vm->receiveTherapists({physio, sport});
  vm->onTreatments({treatment(5, "Krankengymnastik")});
  const int key = vm->state().prescriptions[0].key;
  vm->toggleWizardTreatment(key, treatment(5, "Krankengymnastik"));
  vm->toggleWizardTherapist(key, physio);
  vm->setWizardPrescriptionType(key, AppointmentType::sporttherapie);
  EXPECT_EQ(vm->state().prescriptions[0].therapyType, AppointmentType::sporttherapie);
  EXPECT_TRUE(vm->state().prescriptions[0].treatments().isEmpty());
  EXPECT_TRUE(vm->state().prescriptions[0].therapists.isEmpty());
  // Does nothing while this is the only entry, so the list of prescriptions is never emptied this
  // way.
  vm->removeWizardPrescription(key);
  EXPECT_EQ(vm->state().prescriptions.size(), 1);
  vm->addPrescription();
  vm->removeWizardPrescription(key);
  ASSERT_EQ(vm->state().prescriptions.size(), 1);
  // The entry left over is the added one under its own key. The removed entry's count field goes
  // with it, so no text stays behind for a key that is no longer in the list.
  EXPECT_NE(vm->state().prescriptions[0].key, key);
  EXPECT_FALSE(vm->hasCountField(key));
}

// What an entry offers depends on its therapy type, on the search text and on what is already
// chosen in it.
TEST_F(WizardViewModelTest, SelectableTreatmentsAndTherapistsOfAnEntry) {
  auto vm = make();
  vm->onPracticeRow(practice(true));
  Treatment kg = treatment(5, "Krankengymnastik");
  kg.shortName = QStringLiteral("KG");
  Treatment mt = treatment(6, "Manuelle Therapie");
  Treatment first = treatment(7, "Erstbefund");
  // Not offered for the entry even though its therapy type would not rule it out.
  first.initialConsultation = true;
  Treatment sportOnly = treatment(8, "Gerätetraining");
  sportOnly.therapyType = QStringLiteral("sporttherapie");
  // Handed in with "Manuelle Therapie" first, while the check below expects "Krankengymnastik"
  // first, so the view model has to sort by name.
  vm->onTreatments({mt, kg, first, sportOnly});
  const Therapist a = therapist(1, "physiotherapist"), b = therapist(2, ""), s = therapist(3, "sport_therapist");
  vm->receiveTherapists({a, b, s});
  const int key = vm->state().prescriptions[0].key;
  // Hides the fixture's name directory of the same name within this test.
  const auto names = [](const QList<Treatment>& list) {
    QStringList out;
    for (const Treatment& t : list) out << t.name;
    return out;
  };
  // Returns a copy of the entry as it is at the call, so each use sees the changes made since the
  // last one.
  const auto entry = [&] { return vm->state().prescriptions[0]; };
  EXPECT_EQ(names(vm->selectableTreatments(entry())), (QStringList{"Krankengymnastik", "Manuelle Therapie"}));
  vm->toggleWizardTreatment(key, mt);
  // Only the short name can match: "Krankengymnastik" does not contain "kg". The case of the
  // letters makes no difference.
  vm->setText(WizardField::treatmentSearch, QStringLiteral("kg"));
  // "kg" keeps KG; the chosen one stays visible while searching.
  EXPECT_EQ(names(vm->selectableTreatments(entry())), (QStringList{"Krankengymnastik", "Manuelle Therapie"}));
  // A second toggle takes the choice back. The search is still set, so the treatment now drops out
  // of the list.
  vm->toggleWizardTreatment(key, mt);
  EXPECT_EQ(names(vm->selectableTreatments(entry())), (QStringList{"Krankengymnastik"}));

  const auto ids = [](const QList<Therapist>& list) {
    QList<qint64> out;
    // Reads the optional id without a check; the therapists in this test all have one.
    for (const Therapist& t : list) out << *t.id;
    return out;
  };
  // Therapist 2 has no specialty and is offered for both therapy types: here beside the
  // physiotherapist, and further down beside the sport therapist.
  EXPECT_EQ(ids(vm->selectableTherapists(entry())), (QList<qint64>{1, 2}));
  vm->toggleWizardTherapist(key, b);
  vm->toggleWizardTherapist(key, a);
  // Chosen therapists keep the order in which they were picked, not the order of the team.
  EXPECT_EQ(ids(entry().therapists), (QList<qint64>{2, 1}));
  vm->setWizardPrescriptionType(key, AppointmentType::sporttherapie);
  // The search text is not tied to the entry and survives the change of type. Left at "kg", it
  // would hide "Gerätetraining".
  vm->setText(WizardField::treatmentSearch, QString());
  EXPECT_EQ(ids(vm->selectableTherapists(entry())), (QList<qint64>{2, 3}));
  EXPECT_EQ(names(vm->selectableTreatments(entry())), (QStringList{"Gerätetraining"}));
}

TEST_F(WizardViewModelTest, AChosenStreetEmptiesTheSuggestionsAndFocusesTheHouseNumber) {
  auto vm = make();
  vm->onStreetSuggestions({ui::StreetSuggestion{QStringLiteral("Lindenallee")},
                           ui::StreetSuggestion{QStringLiteral("Lindenweg")}});
  int focused = 0;
  vm->setFocusHouseNumber([&focused] { ++focused; });
  vm->chooseStreetSuggestion(QStringLiteral("Lindenweg"));
  EXPECT_EQ(vm->text(WizardField::street), QStringLiteral("Lindenweg"));
  EXPECT_TRUE(vm->streetSuggestions().isEmpty());
  // The focus moves within the call itself, with no event processing in between, unlike the street
  // focus after a locality answer.
  EXPECT_EQ(focused, 1);
}

}  // namespace
}  // namespace tolvane::patients
