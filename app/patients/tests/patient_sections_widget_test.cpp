// The master-data sections and the settings sheet as they are drawn: value
// rows outside edit mode, inputs in edit mode, the switches and choices of
// the communication wishes, and the sheet's save and close. Set
// TOLVANE_SCREENSHOTS to a folder to keep pictures of them.

#include "patients/detail/CommunicationPreferencesSection.h"
#include "patients/detail/NotesSection.h"
#include "patients/detail/PatientDetailViewModel.h"
#include "patients/detail/PatientDetailRules.h"
#include "patients/detail/PatientSettingsSheet.h"
#include "patients/detail/PersonSection.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/TextController.h"
#include "ui/fields/FormTextField.h"
#include "ui/fields/PickFields.h"
#include "ui/fields/SelectField.h"
#include "ui/fields/ValueFields.h"
#include "ui/theme/Fonts.h"

#include "PatientPageTestSupport.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace tolvane::patients {
namespace {

using namespace pagetest;

// Loads the application fonts before each test, so labels and kept screenshots use the same type.
// Every test builds a section or sheet over a stored patient, drives it, and finds the widgets
// inside by object name, so renaming an object or a visible German text makes these checks fail.
struct SectionsTest : ::testing::Test {
  SectionsTest() { ui::loadApplicationFonts(); }
};

TEST_F(SectionsTest, PersonShowsValueRowsOutsideEditModeAndInputsInIt) {
  Patient p = storedPatient();
  // A stored gender the user cannot pick again: the value row shows it as "Keine Angabe", while
  // the menu in edit mode leaves it out.
  p.gender = QStringLiteral("notSpecified");
  // Earlier names are stored as JSON text. Its one entry becomes the tooltip "Früher: Anna Ost",
  // expected on the value row and again on the input that replaces it.
  p.previousNames = QStringLiteral(R"([{"first_name":"Anna","last_name":"Ost","changed_at":null}])");
  p.birthDate = DateTime::local(1980, 4, 2);
  PatientDetailArgs args;
  args.patient = withDetails(p);
  PageUnderTest t(args);
  // Declared after t, so the window and the section it owns are destroyed before the page the
  // section was given.
  QWidget window;
  window.setStyleSheet(QStringLiteral("background: #06675F;"));
  window.setAttribute(Qt::WA_StyledBackground);
  window.resize(720, 420);
  auto* layout = new QVBoxLayout(&window);
  auto* section = new PersonSection(t.page(), &window);
  layout->addWidget(section);
  window.show();
  settlePage();
  tolvane::testing::keepScreenshot(window, "patient_person_values");
  QStringList texts = labelTexts(*section);
  EXPECT_TRUE(texts.contains(QStringLiteral("Hinzufügen"))) << "no title";
  EXPECT_TRUE(texts.contains(QStringLiteral("Keine Angabe")));
  EXPECT_TRUE(texts.contains(QStringLiteral("Anna")));
  auto* firstRow = section->findChild<QWidget*>(QStringLiteral("personFirstNameRow"));
  ASSERT_TRUE(firstRow);
  EXPECT_EQ(firstRow->toolTip(), QStringLiteral("Früher: Anna Ost"));

  // The same section object swaps its rows for inputs, so every child has to be looked up again
  // after the page has settled.
  t.page().startEditing(true);
  settlePage();
  tolvane::testing::keepScreenshot(window, "patient_person_inputs");
  auto* gender = section->findChild<ui::SelectField<GenderType>*>(QStringLiteral("personGender"));
  ASSERT_TRUE(gender);
  QMenu* menu = gender->openMenu();
  ASSERT_TRUE(menu);
  QStringList entries;
  // The texts are copied out before the menu closes, so the checks below do not depend on its
  // actions still existing.
  for (QAction* a : menu->actions()) entries << a->text();
  menu->close();
  EXPECT_FALSE(entries.contains(QStringLiteral("Keine Angabe"))) << entries.join(", ").toStdString();
  EXPECT_TRUE(entries.contains(QStringLiteral("divers")));
  auto* first = section->findChild<ui::FormTextField*>(QStringLiteral("personFirstName"));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->text(), QStringLiteral("Anna"));
  EXPECT_EQ(first->toolTip(), QStringLiteral("Früher: Anna Ost"));
  auto* birth = section->findChild<ui::DateField*>(QStringLiteral("personBirthDate"));
  ASSERT_TRUE(birth);
  EXPECT_TRUE(birth->params().birthDateMode);
  // Typing keeps the same input (no rebuild while editing).
  t.page().controller(PatientTextField::firstName).setText(QStringLiteral("Mar"));
  settlePage();
  // Compares the pointer, not the text: a rebuilt field could show the right name and still lose
  // the cursor and focus in the middle of a word.
  EXPECT_EQ(section->findChild<ui::FormTextField*>(QStringLiteral("personFirstName")), first);
}

TEST_F(SectionsTest, TheBirthDatePickerStartsThirtyYearsBackWithoutABirthDate) {
  PatientDetailArgs args;
  args.patient = withDetails(storedPatient());
  PageUnderTest t(args);
  QWidget window;
  window.resize(720, 600);
  auto* section = new PersonSection(t.page(), &window);
  window.show();
  // Nothing here called startEditing; opening the picker turns on edit mode by itself, as the next
  // check shows.
  ui::AppDialog* picker = section->pickBirthDate();
  ASSERT_TRUE(picker);
  EXPECT_TRUE(t.state().patientEditMode);
  auto* body = picker->findChild<ui::DatePickerBody*>();
  ASSERT_TRUE(body);
  // The start is 1 January thirty years before the current year, whatever today's day and month
  // are: any day in 2025 gives 1 January 1995.
  EXPECT_EQ(body->selectedDate(), QDate(ui::todayDate().year() - 30, 1, 1));
  // Ends the dialog with an empty result, so no date is chosen before the window goes away.
  picker->closeWith(std::nullopt);
}

TEST_F(SectionsTest, NotesShowTheirPromptOutsideEditModeAndTheInputInIt) {
  PatientDetailArgs args;
  args.patient = withDetails(storedPatient());
  PageUnderTest t(args);
  QWidget window;
  // No layout is needed, since this test reads only texts and children, not positions. The window
  // owns the section.
  auto* section = new NotesSection(t.page(), &window);
  window.show();
  settlePage();
  EXPECT_TRUE(labelTexts(*section).contains(QStringLiteral("Notiz erstellen")));
  t.page().startEditing();
  settlePage();
  EXPECT_TRUE(section->findChild<ui::FormTextField*>(QStringLiteral("notesInput")));
}

// Builds the communication section on its own, without a page, and records what it wants saved.
// Set the fields before build(), which reads them once. The section's callback points back at this
// object, so it must stay in place and outlive the section.
struct Preferences {
  Patient patient = storedPatient();
  bool hide = false;
  QList<AnamnesisForm> forms;
  // Every requested change in order, as setting key and JSON value. Recording is all that happens:
  // the patient above is not updated by a tap.
  std::vector<std::pair<QString, Json>> set;
  std::unique_ptr<CommunicationPreferencesSection> build() {
    CommunicationPreferencesInputs in;
    in.patient = withDetails(patient);
    in.hideTherapistGender = hide;
    in.anamnesisForms = forms;
    in.setSetting = [this](const QString& k, Json v) { set.emplace_back(k, std::move(v)); };
    return std::make_unique<CommunicationPreferencesSection>(in);
  }
};

// Searches all descendants and returns null when there is no such switch, which the tests also use
// to prove that one was left out.
ui::AppSwitch* switchNamed(QWidget& w, const char* name) {
  return w.findChild<ui::AppSwitch*>(QString::fromLatin1(name));
}

TEST_F(SectionsTest, APreferenceForAFemaleTherapistShowsOnlyThatSwitchOn) {
  Preferences prefs;
  prefs.patient.preferredTherapistGender = QStringLiteral("female");
  auto section = prefs.build();
  ASSERT_TRUE(switchNamed(*section, "maleTherapist"));
  EXPECT_FALSE(switchNamed(*section, "maleTherapist")->value());
  EXPECT_TRUE(switchNamed(*section, "femaleTherapist")->value());
  // Switching off the only chosen gender does not leave both off; it asks for the other one,
  // "male".
  switchNamed(*section, "femaleTherapist")->tap();
  ASSERT_EQ(prefs.set.size(), 1u);
  EXPECT_EQ(prefs.set[0], (std::pair<QString, Json>{QStringLiteral("preferred_therapist_gender"), "male"}));
  // The patient given to the section still prefers "female", so adding the male switch means both
  // are welcome. That is written as null, not as a third word.
  switchNamed(*section, "maleTherapist")->tap();
  EXPECT_EQ(prefs.set[1], (std::pair<QString, Json>{QStringLiteral("preferred_therapist_gender"), nullptr}));

  Preferences single;
  single.hide = true;
  auto alone = single.build();
  // With the hide flag the two switches are not built at all, rather than built and hidden.
  EXPECT_FALSE(switchNamed(*alone, "maleTherapist"));
  EXPECT_FALSE(switchNamed(*alone, "femaleTherapist"));
}

TEST_F(SectionsTest, WithoutAnEmailLettersAreOnAndLocked) {
  Preferences prefs;
  // An address made only of blanks counts as no address.
  prefs.patient.email = QStringLiteral("  ");
  // Stored as off on purpose: the switch must still show on, because letters are the only way left
  // to send documents.
  prefs.patient.postalDispatch = false;
  prefs.patient.deceased = true;
  auto section = prefs.build();
  // The section has no parent layout here, so it gets the height it asks for at the width of 440,
  // the width the settings sheet has too.
  section->resize(440, section->sizeHint().height());
  section->show();
  settlePage();
  tolvane::testing::keepScreenshot(*section, "patient_communication_preferences");
  ui::AppSwitch* letters = switchNamed(*section, "postal_dispatch");
  ASSERT_TRUE(letters);
  EXPECT_TRUE(letters->value());
  EXPECT_FALSE(letters->isEnabled());
  EXPECT_TRUE(section->findChild<QWidget*>(QStringLiteral("noEmailNotice")));
  EXPECT_TRUE(section->findChild<QWidget*>(QStringLiteral("deceasedNotice")));
  EXPECT_TRUE(labelTexts(*section).contains(QStringLiteral("Dokumente müssen per Brief verschickt werden.")));

  // The counterpart with the stored patient's own address: the switch follows the stored value
  // again, can be changed, and the notice is gone.
  Preferences withMail;
  auto other = withMail.build();
  EXPECT_FALSE(switchNamed(*other, "postal_dispatch")->value());
  EXPECT_TRUE(switchNamed(*other, "postal_dispatch")->isEnabled());
  EXPECT_FALSE(other->findChild<QWidget*>(QStringLiteral("noEmailNotice")));
}

TEST_F(SectionsTest, TheChoicesShowTheirDefaultsForUnknownValues) {
  AnamnesisForm live;
  live.id = 3;
  live.name = QStringLiteral("Rücken");
  AnamnesisForm gone;
  gone.id = 4;
  gone.name = QStringLiteral("Alt");
  gone.deleted = true;
  Patient p = storedPatient();
  p.salutation = QStringLiteral("herzlich");
  // Three ways to have no usable form: 4 is in the list but deleted, 99 is not in the list, and
  // the last is no choice at all. Each is shown as -1, the default entry.
  for (std::optional<qint64> id : {std::optional<qint64>(4), std::optional<qint64>(99), std::optional<qint64>()}) {
    p.anamnesisFormId = id;
    EXPECT_EQ(shownAnamnesisFormId(p, {live, gone}), -1);
  }
  p.anamnesisFormId = 3;
  EXPECT_EQ(shownAnamnesisFormId(p, {live, gone}), 3);
  // A salutation the section does not know falls back to "office", shown below as
  // "Praxis-Einstellung".
  EXPECT_EQ(shownSalutation(p), QStringLiteral("office"));

  Preferences prefs;
  prefs.patient.salutation = QStringLiteral("herzlich");
  prefs.patient.anamnesisFormId = 99;
  // With one live form the menu has the default at index 0 and "Rücken" at index 1, which the
  // choose calls below rely on.
  prefs.forms = {live};
  auto section = prefs.build();
  auto* forms = section->findChild<ui::SelectField<qint64>*>(QStringLiteral("anamnesisForm"));
  auto* salutation = section->findChild<ui::SelectField<QString>*>(QStringLiteral("salutation"));
  ASSERT_TRUE(forms && salutation);
  EXPECT_EQ(forms->shownText(), QStringLiteral("Standard (Termintyp)"));
  EXPECT_EQ(salutation->shownText(), QStringLiteral("Praxis-Einstellung"));
  salutation->choose(1);
  forms->choose(1);
  // Going back to the default writes null. The -1 is only for display and must not reach the
  // stored setting.
  forms->choose(0);
  ASSERT_EQ(prefs.set.size(), 3u);
  EXPECT_EQ(prefs.set[0].second, "informal");
  EXPECT_EQ(prefs.set[1].second, 3);
  EXPECT_EQ(prefs.set[2].second, nullptr);
}

TEST_F(SectionsTest, TheSheetCollectsChoicesWritesThemOnSaveAndDropsThemOnClose) {
  PatientDetailArgs args;
  args.patient = withDetails(storedPatient());
  PageUnderTest t(args);
  QWidget window;
  window.resize(900, 900);
  window.show();
  ui::AppDialog* sheet = openPatientSettings(&window, t.page());
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->params().title, QStringLiteral("Einstellungen"));
  EXPECT_EQ(sheet->params().width, 440);
  EXPECT_EQ(sheet->params().confirmLabel, QStringLiteral("Speichern"));
  // The stored patient has the newsletter on, so one tap turns it off. The choice is held as a
  // pending setting and nothing is written yet.
  switchNamed(*sheet, "newsletter_enabled")->tap();
  settlePage();
  EXPECT_FALSE(switchNamed(*sheet, "newsletter_enabled")->value()) << "the body shows the choice at once";
  tolvane::testing::keepScreenshot(window, "patient_settings_sheet");
  // Its "Speichern" is a save: Ctrl+S saves as the button does.
  QKeyEvent ctrlS(QEvent::KeyPress, Qt::Key_S, Qt::ControlModifier);
  // Offscreen there may be no focused widget, so the sheet is the fallback target. A key press the
  // focused child does not accept travels up through its parents.
  QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : sheet, &ctrlS);
  // Saving does not finish within the key event, so the event loop runs until the write shows up.
  runPageUntil([&] { return !t.feeds.writes.empty(); });
  ASSERT_EQ(t.feeds.writes.size(), 1u);
  // The write holds only the setting that was changed, not the whole patient.
  EXPECT_EQ(t.feeds.writes[0], (Json{{"newsletter_enabled", false}}));

  ui::AppDialog* again = openPatientSettings(&window, t.page());
  // A second opening with a choice left unsaved: it is pending until cancel() drops it, and the
  // number of writes stays at one.
  switchNamed(*again, "deceased")->tap();
  EXPECT_FALSE(t.page().pendingSettings().empty());
  again->cancel();
  EXPECT_TRUE(t.page().pendingSettings().empty());
  EXPECT_EQ(t.feeds.writes.size(), 1u);
}

}  // namespace
}  // namespace tolvane::patients
