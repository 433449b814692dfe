// The fields and choice components in their main states on a white card
// and on the teal page. With TOLVANE_SAVE_TEST_IMAGES=1 the rendering is
// written as a PNG for a person to look at; the checks are a few facts.
#include "UiTestSupport.h"
#include "ui/cards/Cards.h"
#include "ui/feedback/Dialog.h"
#include "ui/fields/Choices.h"
#include "ui/fields/FormTextField.h"
#include "ui/fields/PickFields.h"
#include "ui/fields/SelectField.h"
#include "ui/fields/TherapistChip.h"
#include "ui/scopes/Scopes.h"
#include "ui/theme/Motion.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace tolvane;
using namespace tolvane::ui;
using namespace tolvane::ui::testing;

namespace {

// Renders the field and choice components in one window of two columns, a white form card with
// editable looks and a teal page with mostly read-only ones, and checks a few facts on the result.
// The fixed day and the reduced motion are set before a widget exists and put back at the end.
// After the window is shown, the form is validated, a letter is typed into the insurer field to
// open its suggestions, and the picture is taken with messages and list in place. A date field
// added afterwards opens its picker for a second picture.
TEST(FieldsGalleryTest, MainStates) {
  setReduceMotionOverride(true);
  // With the day pinned, ages and birthdays in the picture do not depend on when the test runs: a
  // birth date of 12.07.1984 is 39 years here, since July has not come yet.
  setTodayOverride(QDate(2024, 3, 1));
  QWidget window;
  window.setObjectName("page");
  // The selector names the window alone. A bare background rule would cascade into the child
  // widgets and tint the fields as well.
  window.setStyleSheet(QStringLiteral("#page { background: #06675F; }"));
  auto* outer = new QHBoxLayout(&window);
  outer->setContentsMargins(16, 16, 16, 16);
  outer->setSpacing(16);

  // Left: a white form card with the edit looks.
  auto* form = new QWidget();
  form->setObjectName("card");
  form->setStyleSheet(QStringLiteral("#card { background: white; border-radius: 24px; }"));
  form->setAttribute(Qt::WA_StyledBackground);
  SurfaceCard light(form, ui::Surface::light);
  auto* col = new QVBoxLayout(form);
  col->setContentsMargins(20, 16, 20, 16);
  col->setSpacing(10);
  TextController insurer(QStringLiteral(""));
  FormTextFieldParams kk;
  kk.label = QStringLiteral("Krankenkasse bzw. Kostenträger");
  kk.controller = &insurer;
  kk.required = true;
  // Ignoring case, all three names contain an a, so the single letter typed further down has
  // something to match.
  kk.suggestions = {QStringLiteral("AOK Nordost"), QStringLiteral("AOK Bayern"), QStringLiteral("Barmer")};
  auto* kkField = new FormTextField(kk, form);
  col->addWidget(kkField);
  TextController empty;
  FormTextFieldParams vn;
  vn.label = QStringLiteral("Vorname");
  vn.controller = &empty;
  vn.required = true;
  vn.markEmptyLive = true;
  col->addWidget(new FormTextField(vn, form));
  FormTextFieldParams em;
  em.label = QStringLiteral("E-Mail");
  // The part after the @ has no dot. This is the text that must draw the e-mail message checked
  // after validation.
  em.initialText = QStringLiteral("anna@praxis");
  em.contactKind = ContactKind::email;
  em.infoText = QStringLiteral("Für Terminbestätigungen");
  auto* emField = new FormTextField(em, form);
  col->addWidget(emField);
  SelectField<QString>::Params sp;
  sp.options.label = QStringLiteral("Geschlecht");
  sp.options.required = true;
  sp.items = {QStringLiteral("weiblich"), QStringLiteral("männlich"), QStringLiteral("divers")};
  sp.itemLabel = [](const QString& s) { return s; };
  col->addWidget(new SelectField<QString>(sp, form));
  // A copy of the select above, with the same items and label function. Only the style, the
  // required flag and the preset value differ, and the value is one of the items.
  SelectField<QString>::Params pill = sp;
  pill.options.pillStyle = true;
  pill.options.required = false;
  pill.value = QStringLiteral("divers");
  col->addWidget(new SelectField<QString>(pill, form));
  DateFieldParams dp;
  dp.label = QStringLiteral("Geburtsdatum");
  dp.value = QDate(1984, 7, 12);
  dp.birthDateMode = true;
  col->addWidget(new DateField(dp, form));
  Therapist lena;
  lena.firstName = QStringLiteral("Lena");
  lena.lastName = QStringLiteral("Vogt");
  lena.color = 3;
  lena.gender = QStringLiteral("female");
  TherapistFieldParams tp;
  tp.therapist = lena;
  col->addWidget(new TherapistField(tp, form));
  auto* checks = new QHBoxLayout();
  checks->addWidget(new CheckboxRow(true, [](bool) {}, false, QStringLiteral("Zuzahlungsbefreit"), form));
  // Paired with the row before it: one is ticked and has a handler, this one is unticked with an
  // empty handler. The two switches below repeat the same pair.
  checks->addWidget(new CheckboxRow(false, {}, false, QStringLiteral("Beihilfe"), form));
  checks->addWidget(new AppSwitch(true, [](bool) {}, form));
  checks->addWidget(new AppSwitch(false, {}, form));
  col->addLayout(checks);
  ChoiceChipsParams chips;
  chips.label = QStringLiteral("Schmerzcharakter");
  chips.options = {"stechend", "ziehend", "brennend", "dumpf", "drückend", "pochend"};
  chips.selected = {QStringLiteral("ziehend"), QStringLiteral("dumpf")};
  col->addWidget(new ChoiceChipsField(chips, form));
  // The struct is used again, so label, options and selection must all be replaced; whatever is
  // not overwritten carries over from the first chips.
  chips.pillStyle = true;
  chips.label = QStringLiteral("Vorerkrankungen");
  chips.options = {"Diabetes", "Bluthochdruck", "Asthma"};
  chips.selected = {QStringLiteral("Asthma")};
  col->addWidget(new ChoiceChipsField(chips, form));
  col->addWidget(new YesNoToggle(true, [](bool) {}, form));
  col->addWidget(new WeightedDivider(ui::DividerWeight::regular, std::nullopt, std::nullopt, true, true, form));
  // The predicate is true for "Oft" alone, so one of the five options is reported as chosen.
  col->addWidget(new OptionGrid({"Nie", "Selten", "Manchmal", "Oft", "Immer"}, [](const QString& o) { return o == "Oft"; },
                                [](const QString&) {}, 2, 150, form));
  // The stretch takes the spare height, which keeps the fields together at the top.
  col->addStretch(1);
  outer->addWidget(form, 1);

  // Right: read-only values and the filter panel on the page.
  auto* page = new QWidget();
  auto* pc = new QVBoxLayout(page);
  pc->setContentsMargins(0, 0, 0, 0);
  pc->setSpacing(12);
  ChoiceChipsParams filters;
  filters.label = QStringLiteral("Filtern:");
  filters.filters = QList<FilterChipEntry>{{QStringLiteral("Alle"), true, {}}, {QStringLiteral("GKV"), false, {}},
                                           {QStringLiteral("BG"), false, {}}, {QStringLiteral("Nur privat"), false, {}}};
  filters.onClose = [] {};
  pc->addWidget(new ChoiceChipsField(filters, page));
  FormTextFieldParams ph;
  ph.label = QStringLiteral("Telefon");
  ph.initialText = QStringLiteral("+49 30 1234567");
  ph.contactKind = ContactKind::phone;
  ph.displayMode = true;
  ph.onTap = [] {};
  pc->addWidget(new FormTextField(ph, page));
  FormTextFieldParams note;
  note.label = QStringLiteral("Notiz");
  note.displayMode = true;
  note.onTap = [] {};
  pc->addWidget(new FormTextField(note, page));
  // Neither a text nor a tap handler. The phone field above has both and the note has only the
  // handler, so the three display fields cover different cases.
  FormTextFieldParams dash;
  dash.label = QStringLiteral("Fax");
  dash.displayMode = true;
  pc->addWidget(new FormTextField(dash, page));
  dp.displayMode = true;
  // The birth date moves to 1 March so that it falls on the pinned day: the display look has 40
  // years and a birthday to show.
  dp.value = QDate(1984, 3, 1);
  pc->addWidget(new DateField(dp, page));
  // Taken from sp and not from pill, so it is still required and has no value set.
  SelectField<QString>::Params ro = sp;
  ro.options.readOnly = true;
  ro.options.onDarkSurface = true;
  pc->addWidget(new SelectField<QString>(ro, page));
  auto* chipsRow = new QHBoxLayout();
  chipsRow->addWidget(new TherapistChip(lena, true));
  // Changed between the two chips, so the second is built with another colour index than the
  // first.
  lena.color = 6;
  chipsRow->addWidget(new TherapistChip(lena, false, false, true));
  chipsRow->addWidget(new OptionalTherapistChip(std::nullopt));
  chipsRow->addStretch(1);
  pc->addLayout(chipsRow);
  auto* options = new QHBoxLayout();
  options->addWidget(new ChoiceOption(QStringLiteral("Hausbesuch"), true, [] {}));
  options->addWidget(new ChoiceOption(QStringLiteral("Doppelbehandlung"), false, [] {}));
  pc->addLayout(options);
  // No answer given yet, in contrast to the toggle on the card, which starts with true.
  pc->addWidget(new YesNoToggle(std::nullopt, [](bool) {}));
  pc->addWidget(new WeightedDivider(ui::DividerWeight::light));
  pc->addStretch(1);
  outer->addWidget(page, 1);

  window.resize(1000, 1160);
  window.show();
  // Keyboard focus needs an active window, and the drain lets showing and layout finish before the
  // fields are validated and focused.
  QApplication::setActiveWindow(&window);
  drainEvents();
  FieldForm(form).validate();
  kkField->input()->setFocus(Qt::OtherFocusReason);
  drainEvents();
  // The key code is 0 because a line edit inserts the text the event carries, not the code.
  QKeyEvent a(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("a"));
  QApplication::sendEvent(kkField->lineEdit(), &a);
  drainEvents();
  // A fatal check, as the lines below dereference the list.
  ASSERT_NE(kkField->suggestionList(), nullptr);
  EXPECT_TRUE(kkField->suggestionList()->isVisible());
  EXPECT_EQ(emField->message(), QStringLiteral("Bitte eine gültige E-Mail-Adresse eingeben."));

  const QImage shot = window.grab().toImage();
  maybeSaveImage(shot, QStringLiteral("fields-gallery"));
  // The open list lies over the form in the menu colour.
  const QRect list = kkField->suggestionList()->geometry();
  // The sample lies at the middle of the list, 3 pixels below its top edge: a top of 120 reads row
  // 123. The list's geometry is relative to its parent, so it fits the picture only while that
  // parent is the window and one image pixel is one widget pixel. The limit allows for small
  // colour differences.
  EXPECT_LT(colorDistance(shot.pixelColor(list.center().x(), list.top() + 3), secondaryColor(kkField)), 40);

  // The date picker over the page, in birth-date mode.
  DateFieldParams birth;
  birth.label = QStringLiteral("Geburtsdatum");
  birth.value = QDate(1984, 7, 12);
  auto* birthField = new DateField(birth, page);
  // It goes in after the stretch and so ends up at the bottom of the page. The drain places it
  // before the picker is asked for.
  pc->addWidget(birthField);
  drainEvents();
  AppDialog* picker = birthField->pickDate();
  ASSERT_NE(picker, nullptr);
  drainEvents();
  maybeSaveImage(window.grab().toImage(), QStringLiteral("fields-date-picker"));
  // Closes without a date. The drain lets the closing finish while the pinned day still holds.
  picker->closeWith(std::nullopt);
  drainEvents();
  // Both overrides outlive the test body, so later tests in the same program would otherwise run
  // with them.
  setTodayOverride(std::nullopt);
  setReduceMotionOverride(false);
}

}  // namespace
