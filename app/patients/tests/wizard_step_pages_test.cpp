// The wizard's step pages offscreen: the name step's further fields, the
// entries of the prescription step with "Entfernen" only for several, and
// the chips of the treatment and therapist steps. Set TOLVANE_SCREENSHOTS
// to a folder to keep pictures of them.
#include "patients/wizard/WizardStepPages.h"

#include "WizardTestSupport.h"
#include "core/ServiceLocator.h"
#include "patients/FirstNameDirectory.h"
#include "patients/tests/PatientPageTestSupport.h"
#include "patients/wizard/PatientWizardPage.h"
#include "patients/wizard/PatientWizardViewModel.h"
#include "ui/buttons/Buttons.h"
#include "ui/fields/Choices.h"
#include "ui/fields/FormTextField.h"
#include "ui/text/ThemedText.h"
#include "ui/theme/Fonts.h"
#include "ui/tests/support/Screenshots.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace tolvane::patients {
namespace {

using pagetest::settlePage;
using wizardtest::therapist;
using wizardtest::treatment;

// Replaces a field's text through key events, as a user would: select all, Backspace, then one key
// press per character. QLineEdit reports such edits as the user's, which a plain setText() on it
// would not do. The assertion leaves only this helper, so a test runs on after a field without an
// inner QLineEdit.
void typeInto(QWidget* field, const QString& text) {
  QLineEdit* line = field->findChild<QLineEdit*>();
  ASSERT_NE(line, nullptr);
  line->setFocus();
  line->selectAll();
  QKeyEvent erase(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
  QApplication::sendEvent(line, &erase);
  for (QChar c : text) {
    // The key code can be 0 because QLineEdit inserts the event's text.
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(line, &press);
  }
}

// Asks isVisibleTo(page) rather than isVisible(), so a button hidden by a collapsed section is
// left out whatever the state of the window around the page.
QStringList buttonLabels(QWidget* page) {
  QStringList out;
  for (auto* b : page->findChildren<ui::AppButton*>())
    if (b->isVisibleTo(page)) out << b->params().label;
  return out;
}

// Labels come in findChildren() order and the tests compare whole lists, so a chip that is added,
// missing or moved fails them. With selectedOnly the chips not chosen are dropped.
QStringList chipLabels(QWidget* page, bool selectedOnly = false) {
  QStringList out;
  for (auto* c : page->findChildren<ui::ChoiceChip*>())
    if (c->isVisibleTo(page) && (!selectedOnly || c->selected())) out << c->label();
  return out;
}

// Holds one view model that has already received its practice, therapists and treatments, so a
// page built by show() has its data from the start. Tests change the view model or send key
// events, let the page settle, and then read the widgets.
class WizardStepPagesTest : public ::testing::Test {
 protected:
  // The toast service is registered before the view model gets the locator. Of the three
  // therapists the second is a sport therapist and the third has no specialty, which decides who
  // is offered for a physiotherapy entry.
  WizardStepPagesTest() {
    ui::loadApplicationFonts();
    locator.registerSingleton<ui::ToastService>(toasts);
    vm = std::make_unique<PatientWizardViewModel>(locator, PatientWizardInputs{}, names);
    Office o;
    o.id = 1;
    o.gkvEnabled = true;
    vm->onPracticeRow(o);
    vm->receiveTherapists({therapist(1, "physiotherapist"), therapist(2, "sport_therapist"), therapist(3, "")});
    Treatment kg = treatment(5, "Krankengymnastik");
    kg.shortName = QStringLiteral("KG");
    vm->onTreatments({kg, treatment(6, "Manuelle Therapie")});
  }
  // Builds the page of any step without moving the view model to that step. Each call replaces the
  // host and so deletes the widgets shown before: a page pointer from an earlier call must not be
  // used afterwards.
  QWidget* show(PatientWizardStep step) {
    host = std::make_unique<QWidget>();
    host->resize(680, 900);
    auto* page = buildWizardStepPage(step, *vm, host.get());
    page->resize(680, 900);
    host->show();
    settlePage();
    return page;
  }
  ServiceLocator locator;
  std::shared_ptr<wizardtest::RecordingToasts> toasts = std::make_shared<wizardtest::RecordingToasts>();
  FirstNameDirectory names{{QStringLiteral("Hans")}, {QStringLiteral("Maria")}};
  std::unique_ptr<PatientWizardViewModel> vm;
  // Declared after vm, so it is destroyed first and the widgets are gone before the view model
  // they were built on.
  std::unique_ptr<QWidget> host;
};

TEST_F(WizardStepPagesTest, TheNameStepOpensItsFurtherFieldsAndTheNameSetsTitleAndGender) {
  QWidget* page = show(PatientWizardStep::name);
  EXPECT_TRUE(buttonLabels(page).contains(QStringLiteral("Mehr Felder anzeigen")));
  auto* first = page->findChild<ui::FormTextField*>(QStringLiteral("patient-wizard-first-name"));
  ASSERT_NE(first, nullptr);
  // "Maria" stands in the directory's second list, the female one, so the typed name alone has to
  // yield both the title and the gender.
  typeInto(first, QStringLiteral("Maria"));
  settlePage();
  EXPECT_EQ(vm->title(), TitleType::frau);
  EXPECT_EQ(vm->gender(), GenderType::female);
  vm->toggleMoreFields();
  settlePage();
  EXPECT_TRUE(buttonLabels(page).contains(QStringLiteral("Weniger Felder anzeigen")));
  EXPECT_NE(page->findChild<ui::FormTextField*>(QString::fromLatin1(kWizardStreetFieldName)), nullptr);
  tolvane::testing::keepScreenshot(host.get(), "wizard_name_more_fields.png");
}

// A street taken from the field's suggestions ends the look-up's list and
// moves the focus on to "Hausnummer".
TEST_F(WizardStepPagesTest, ATakenStreetSuggestionMovesOnToTheHouseNumber) {
  QWidget* page = show(PatientWizardStep::name);
  vm->toggleMoreFields();
  settlePage();
  auto* street = page->findChild<ui::FormTextField*>(QString::fromLatin1(kWizardStreetFieldName));
  auto* house = page->findChild<ui::FormTextField*>(QStringLiteral("patient-wizard-house-number"));
  ASSERT_NE(street, nullptr);
  ASSERT_NE(house, nullptr);
  // hasFocus() is true only inside the active window, so without this the last check could not
  // succeed.
  QApplication::setActiveWindow(host.get());
  typeInto(street, QStringLiteral("Lind"));
  // The answer is handed in directly, so no look-up has to run. The list has to open under the
  // field that was just typed into.
  vm->onStreetSuggestions({ui::StreetSuggestion{QStringLiteral("Lindenallee")},
                           ui::StreetSuggestion{QStringLiteral("Lindenweg")}});
  settlePage();
  ASSERT_TRUE(street->suggestionList() && street->suggestionList()->isVisible());
  QLineEdit* line = street->lineEdit();
  // With two entries and none chosen yet, Up lands on "Lindenweg" and Return takes it. A start at
  // the first entry would give "Lindenallee" instead.
  for (int k : {int(Qt::Key_Up), int(Qt::Key_Return)}) {  // up wraps to the last
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(line, &press);
    settlePage();
  }
  EXPECT_EQ(vm->text(WizardField::street), QStringLiteral("Lindenweg"));
  EXPECT_EQ(street->text(), QStringLiteral("Lindenweg"));
  EXPECT_TRUE(vm->streetSuggestions().isEmpty());
  EXPECT_TRUE(house->lineEdit()->hasFocus());
}

// The postal-code look-up's city shows in "Stadt"; a city typed since the
// postal code changed is never written over by an answer that comes late.
TEST_F(WizardStepPagesTest, ThePostalCodeFillsTheCityFieldButNeverWhatIsTypedThere) {
  QWidget* page = show(PatientWizardStep::name);
  vm->toggleMoreFields();
  settlePage();
  auto* zip = page->findChild<ui::FormTextField*>(QStringLiteral("patient-wizard-zip"));
  auto* city = page->findChild<ui::FormTextField*>(QStringLiteral("patient-wizard-city"));
  ASSERT_NE(zip, nullptr);
  ASSERT_NE(city, nullptr);
  typeInto(zip, QStringLiteral("10115"));
  // The city field is still empty here, so the answer may fill it, both on the page and in the
  // view model.
  vm->onLocalities({{QStringLiteral("10115"), QStringLiteral("Berlin")}});
  settlePage();
  EXPECT_EQ(city->text(), QStringLiteral("Berlin"));
  EXPECT_EQ(vm->text(WizardField::city), QStringLiteral("Berlin"));

  // The order matters: the city is typed after the postal code changed, so it counts as the user's
  // own and the answer below has to leave it alone.
  typeInto(zip, QStringLiteral("20095"));
  typeInto(city, QStringLiteral("Hamb"));
  vm->onLocalities({{QStringLiteral("20095"), QStringLiteral("Hamburg")}});
  settlePage();
  // Sent key by key because typeInto() would erase the field first. "Hamb" plus "urg" gives
  // "Hamburg"; had the late answer replaced the text, the field would now read "Hamburgurg".
  for (const QChar c : QStringLiteral("urg")) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(city->findChild<QLineEdit*>(), &press);
  }
  settlePage();
  EXPECT_EQ(city->text(), QStringLiteral("Hamburg"));
  EXPECT_EQ(vm->text(WizardField::city), QStringLiteral("Hamburg"));
  EXPECT_EQ(vm->text(WizardField::zip), QStringLiteral("20095"));
}

// A patient with a postal address only: "Weiter" waits on the contact step,
// and the step says what it waits for under its fields, until a phone
// number is typed.
TEST_F(WizardStepPagesTest, TheContactStepSaysWhatItWaitsForUntilAnEmailOrPhoneIsThere) {
  // The name step must be complete and its postal code valid, or next() would stay there and the
  // contact step would not be reached.
  vm->setText(WizardField::firstName, QStringLiteral("Maria"));
  vm->setText(WizardField::lastName, QStringLiteral("Roth"));
  vm->setText(WizardField::street, QStringLiteral("Lindenweg"));
  vm->setText(WizardField::zip, QStringLiteral("10115"));
  vm->setText(WizardField::city, QStringLiteral("Berlin"));
  vm->next();
  ASSERT_EQ(vm->state().step, PatientWizardStep::contact);
  QWidget* page = show(PatientWizardStep::contact);
  // Gives an empty string both when the text widget is missing and when it is hidden, so the page
  // is free to do either once the step is complete.
  const auto message = [page]() -> QString {
    auto* w = page->findChild<ui::ThemedText*>(QStringLiteral("patient-wizard-contact-missing"));
    return w && w->isVisibleTo(page) ? w->text() : QString();
  };
  EXPECT_FALSE(vm->canProceed());
  EXPECT_EQ(message(), QStringLiteral("Bitte E-Mail oder Telefonnummer angeben."));
  tolvane::testing::keepScreenshot(host.get(), "wizard_contact_missing.png");
  // The phone field is found by its place as the second text field of the page. value(1) gives
  // null when there are fewer, which the assertion below catches.
  auto* phone = page->findChildren<ui::FormTextField*>().value(1);
  ASSERT_NE(phone, nullptr);
  typeInto(phone, QStringLiteral("0170 1234567"));
  settlePage();
  EXPECT_TRUE(vm->canProceed());
  EXPECT_EQ(message(), QString());
}

TEST_F(WizardStepPagesTest, EntriesShowRemoveOnlyWhenThereAreSeveralAndCountsFollowTheFormType) {
  QWidget* page = show(PatientWizardStep::prescriptions);
  EXPECT_FALSE(buttonLabels(page).contains(QStringLiteral("Entfernen")));
  EXPECT_TRUE(buttonLabels(page).contains(QStringLiteral("Weiteres Rezept hinzufügen")));
  // The wizard starts with one entry, and that entry is already set to physiotherapy.
  EXPECT_EQ(chipLabels(page, true), (QStringList{"Physiotherapie"}));
  vm->addPrescription();
  settlePage();
  EXPECT_EQ(buttonLabels(page).count(QStringLiteral("Entfernen")), 2);
  QStringList texts;
  for (auto* t : page->findChildren<ui::ThemedText*>()) texts << t->text();
  EXPECT_TRUE(texts.contains(QStringLiteral("Wie viele Termine haben die Rezepte?")));
  // Count fields are named by the entry's key, not by its position in the list, so the key has to
  // be read from the state.
  const int second = vm->state().prescriptions[1].key;
  auto* count = page->findChild<ui::FormTextField*>(QStringLiteral("patient-wizard-count-%1").arg(second));
  ASSERT_NE(count, nullptr);
  EXPECT_EQ(count->text(), QStringLiteral("10"));
  vm->setPrescriptionFormType(PrescriptionFormType::statutory);
  settlePage();
  // The count was not typed by anyone, so it follows the form type from 10 to 6. The pointer found
  // earlier is read again, so the page must update this field in place and not build a new one.
  EXPECT_EQ(count->text(), QStringLiteral("6"));
  typeInto(count, QStringLiteral("0"));
  settlePage();
  EXPECT_FALSE(vm->canProceed());
  tolvane::testing::keepScreenshot(host.get(), "wizard_prescriptions.png");
}

TEST_F(WizardStepPagesTest, TreatmentAndTherapistChipsFollowTheEntry) {
  QWidget* treatments = show(PatientWizardStep::treatments);
  // A treatment with a short name shows it before the full name; one without shows the full name
  // alone.
  EXPECT_EQ(chipLabels(treatments), (QStringList{"KG – Krankengymnastik", "Manuelle Therapie"}));
  vm->toggleWizardTreatment(vm->state().prescriptions[0].key, treatment(6, "Manuelle Therapie"));
  settlePage();
  EXPECT_EQ(chipLabels(treatments, true), (QStringList{"Manuelle Therapie"}));
  tolvane::testing::keepScreenshot(host.get(), "wizard_treatments.png");

  // This deletes the treatments page, so its pointer is not used from here on.
  QWidget* therapists = show(PatientWizardStep::therapists);
  // The entry is for physiotherapy: the sport therapist T2 is left out, while T3, who has no
  // specialty, is offered.
  EXPECT_EQ(chipLabels(therapists), (QStringList{"T1", "T3"}));
  tolvane::testing::keepScreenshot(host.get(), "wizard_therapists.png");
}

}  // namespace
}  // namespace tolvane::patients
