// "Behandlungen" on a prescription: the counts a newly chosen treatment
// gets, what removing a row takes away, what the section draws by mode and
// place, that the picker's choice and a row's stepper reach the editor, and
// the move to "Termine" that jumps under reduce motion.
#include "prescriptions/form/page/PrescriptionTreatmentsSection.h"

#include "RxEditorSupport.h"
#include "appointments/PrescriptionNotices.h"
#include "prescriptions/PrescriptionCards.h"
#include "prescriptions/PrescriptionFormControls.h"
#include "prescriptions/PrescriptionOverviewForm.h"
#include "prescriptions/PrescriptionPage.h"
#include "prescriptions/form/page/PrescriptionTabSwitch.h"
#include "shell/page/PageFrame.h"
#include "ui/feedback/Dialog.h"
#include "ui/fields/MultiPickerField.h"
#include "ui/fields/PickerDialogs.h"
#include "ui/fields/ValueFields.h"
#include "ui/motion/FadeCollapse.h"
#include "ui/page/PageTabs.h"
#include "ui/theme/Motion.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <gtest/gtest.h>

namespace tolvane {
namespace {

using rxtesting::rxPatient;
using rxtesting::rxStored;
using rxtesting::rxTreatment;
using Head = TreatmentsSectionShape::Head;

// Qt's processEvents leaves objects queued with deleteLater alone, so the deferred deletes are
// sent by hand. Several rounds run because handling one event can post another, such as a rebuilt
// row whose predecessor is then deleted.
void settle() {
  for (int i = 0; i < 5; ++i) {
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// Picks the first visible body among all live widgets, whose order Qt does not define, so a test
// should have just one picker open. Hidden bodies that still await deletion are passed over. Null
// means that none is showing.
ui::SearchPickerBody* openPickerBody() {
  for (QWidget* w : QApplication::allWidgets())
    if (auto* body = qobject_cast<ui::SearchPickerBody*>(w); body && body->isVisible()) return body;
  return nullptr;
}

// A treatment without an id appears as -1, which lets one list comparison check both the order and
// the rows that have no id.
QList<qint64> idsOf(const QList<Treatment>& list) {
  QList<qint64> out;
  for (const Treatment& t : list) out << t.id.value_or(-1);
  return out;
}

TEST(RxTreatmentsSection, ANewlyChosenTreatmentCountsTheAppointmentsField) {
  struct Case {
    const char* field;
    bool initialConsultation;
    qint64 count;
  };
  // Only a number of at least 1 is taken over: empty text, letters, "0" and "-4" all fall back to
  // 1. Spaces around the number are ignored, so " 7 " gives 7. An initial consultation counts 1
  // even when the field says 10.
  const Case cases[] = {
      {"10", false, 10}, {"", false, 1},  {"abc", false, 1}, {"0", false, 1},
      {"-4", false, 1},  {"10", true, 1}, {" 7 ", false, 7},
  };
  for (const Case& c : cases) {
    // Each case gets its own host and editor, because a treatment that is already chosen keeps its
    // count and would hide the effect of the next field text.
    rxtesting::RxEditorHost host;
    auto editor = host.newEditor();
    // The field has to be filled before the treatment is chosen, since the count is read from it
    // at that moment.
    editor->field(RxField::numberOfAppointments).setText(QString::fromUtf8(c.field));
    editor->setSelectedTreatments({rxTreatment(3, QStringLiteral("KG"), c.initialConsultation)});
    EXPECT_EQ(editor->state().selectedTreatmentCounts.value(3), c.count) << c.field << " " << c.initialConsultation;
  }
}

TEST(RxTreatmentsSection, ChosenTreatmentsKeepTheirCountsAndAStoredCountIsAtLeastOne) {
  rxtesting::RxEditorHost host;
  auto editor = host.newEditor();
  editor->field(RxField::numberOfAppointments).setText(QStringLiteral("10"));
  const Treatment kg = rxTreatment(3, QStringLiteral("KG"));
  const Treatment mt = rxTreatment(4, QStringLiteral("MT"));
  const Treatment befund = rxTreatment(5, QStringLiteral("Befund"), true);
  editor->setSelectedTreatments({kg});
  editor->setTreatmentCount(3, 4);
  // Changing the field after KG was chosen must not touch its count of 4. Only MT, which is added
  // by the next call, picks up the 6.
  editor->field(RxField::numberOfAppointments).setText(QStringLiteral("6"));
  editor->setSelectedTreatments({kg, mt, befund});
  EXPECT_EQ(editor->state().selectedTreatmentCounts.value(3), 4);  // kept
  EXPECT_EQ(editor->state().selectedTreatmentCounts.value(4), 6);  // new: the field
  EXPECT_EQ(editor->state().selectedTreatmentCounts.value(5), 1);
  editor->setTreatmentCount(3, 0);
  EXPECT_EQ(editor->state().selectedTreatmentCounts.value(3), 1);
  editor->setTreatmentCount(5, 9);
  EXPECT_EQ(editor->state().selectedTreatmentCounts.value(5), 1);  // an initial consultation stays 1
}

// The function under test takes a row index but removes by id. Two rows share id 3 under different
// names and two have no id at all, so the cases can tell removal by id from removal by name or
// position.
TEST(RxTreatmentsSection, RemovingARowTakesEveryTreatmentOfItsId) {
  Treatment loose = rxTreatment(0, QStringLiteral("Neu"));
  loose.id.reset();
  const QList<Treatment> selection{rxTreatment(3, QStringLiteral("KG")), rxTreatment(4, QStringLiteral("MT")),
                                   rxTreatment(3, QStringLiteral("KG-Gerät")), loose, loose};
  struct Case {
    int row;
    QList<qint64> left;
  };
  // The selection reads 3, 4, 3, -1, -1. Row 0 and row 2 give the same result because both carry
  // id 3. Row 3 drops one of the two equal treatments without id and keeps the other. Row 7 lies
  // past the end and leaves the list as it was.
  const Case cases[] = {
      {0, {4, -1, -1}},       // both rows of id 3, though their names differ
      {2, {4, -1, -1}},
      {1, {3, 3, -1, -1}},
      {3, {3, 4, 3, -1}},     // without id only its own row
      {7, {3, 4, 3, -1, -1}}, // no such row
  };
  for (const Case& c : cases) EXPECT_EQ(idsOf(selectionWithoutRow(selection, c.row)), c.left) << c.row;
}

TEST(RxTreatmentsSection, TheShapeFollowsModePlaceAndSelection) {
  struct Case {
    bool editing, insideSheet;
    int selected;
    TreatmentsSectionShape shape;
  };
  // The head depends on all three inputs: an empty selection shows the add prompt only outside
  // edit mode, and the caption appears only in the sheet while reading. The first flag is set just
  // for reading a selection on the page, the second whenever something is selected.
  const Case cases[] = {
      {false, false, 0, {Head::addPrompt, false, false}},
      {false, true, 0, {Head::addPrompt, false, false}},
      {false, true, 2, {Head::caption, false, true}},
      {false, false, 2, {Head::picker, true, true}},
      {true, true, 0, {Head::picker, false, false}},
      {true, false, 1, {Head::picker, false, true}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(treatmentsSectionShape(c.editing, c.insideSheet, c.selected), c.shape)
        << c.editing << c.insideSheet << c.selected;
}

TEST(RxTreatmentsSection, LabelsAndSearchKeysOfATreatment) {
  Treatment t = rxTreatment(3, QStringLiteral("KG"));
  t.name = QStringLiteral("Krankengymnastik");
  EXPECT_EQ(treatmentPickerLabel(t), QString::fromUtf8("KG – Krankengymnastik"));
  EXPECT_EQ(treatmentDisplayName(t), QStringLiteral("KG"));
  EXPECT_EQ(treatmentSearchKeys(t), QStringList({"KG", "Krankengymnastik"}));
  // The short name now differs from the name only in case and outer spaces, so the label shows the
  // name once, in the name's own spelling, instead of joining the two.
  t.shortName = QStringLiteral("  krankengymnastik ");
  EXPECT_EQ(treatmentPickerLabel(t), QStringLiteral("Krankengymnastik"));
  // A blank short name counts as missing: the display name falls back to the full name, and the
  // search keys leave the blank out.
  t.shortName = QStringLiteral("  ");
  EXPECT_EQ(treatmentPickerLabel(t), QStringLiteral("Krankengymnastik"));
  EXPECT_EQ(treatmentDisplayName(t), QStringLiteral("Krankengymnastik"));
  EXPECT_EQ(treatmentSearchKeys(t), QStringList({"Krankengymnastik"}));
}

class RxTreatmentsWidgetTest : public ::testing::Test {
 protected:
  // A failed ASSERT leaves the test body early and can leave a dialog open. Closing it here
  // without a result keeps openPickerBody in a later test from finding a stale picker.
  void TearDown() override {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<ui::AppDialog*>(w)) d->closeWith(std::nullopt);
    settle();
  }
  // Builds an editor on a stored prescription in which each chosen treatment with an id has the
  // count 6. The tests start from that number, for instance when a step up must give 7.
  std::unique_ptr<PrescriptionDetailViewModel> stored(QList<Treatment> chosen) {
    PrescriptionWithDetails rx = rxStored();
    rx.treatments = std::move(chosen);
    for (const Treatment& t : rx.treatments)
      if (t.id) rx.treatmentCounts.insert(*t.id, 6);
    auto editor = host.storedEditor(rx);
    QList<Treatment> all{rxTreatment(3, QStringLiteral("KG")), rxTreatment(4, QStringLiteral("MT")),
                         rxTreatment(5, QStringLiteral("Befund"), true), rxTreatment(6, QStringLiteral("WT"))};
    // Gives the treatment with id 4 a name of its own, so that a search for part of that name can
    // single it out.
    all[1].name = QStringLiteral("Manuelle Therapie");
    editor->update([&all](PrescriptionEditorState& s) { s.allTreatments = all; });
    return editor;
  }
  // As a fixture member the host outlives the editors and sections, which are locals of the test
  // bodies.
  rxtesting::RxEditorHost host;
};

TEST_F(RxTreatmentsWidgetTest, ThePickersChoiceReachesTheEditor) {
  auto editor = stored({rxTreatment(3, QStringLiteral("KG"))});
  // Edit mode has to come first: while the section only reads, openPicker returns null, as the
  // last test of this fixture checks.
  editor->startEditing();
  PrescriptionTreatmentsSection section(*editor);
  section.resize(600, 400);
  section.show();
  ASSERT_NE(section.picker(), nullptr);
  ASSERT_NE(section.openPicker(), nullptr);
  settle();
  ui::SearchPickerBody* body = openPickerBody();
  ASSERT_NE(body, nullptr);
  // Offered: the treatments of the kind without the initial consultation.
  EXPECT_EQ(body->shownItems().size(), 3);
  // Upper case and outer spaces show that the search ignores both. The text matches the full name
  // "Manuelle Therapie", not the short name MT.
  body->searchController()->setText(QStringLiteral("  MANUELL "));
  settle();
  ASSERT_EQ(body->shownItems().size(), 1);
  body->toggle(body->shownItems().first());
  body->confirm();
  settle();
  // The picker adds to the selection it was opened with: id 3 stays in front although only id 4
  // was toggled.
  EXPECT_EQ(idsOf(editor->state().selectedTreatments), (QList<qint64>{3, 4}));
  EXPECT_EQ(editor->state().selectedTreatmentCounts.value(4), 6);  // the prescription's 6 appointments
  // The section follows the editor: two rows now, keyed by id.
  ASSERT_EQ(section.rows().size(), 2);
  EXPECT_EQ(section.rows()[1]->objectName(), QStringLiteral("treatment-count-4"));
  ASSERT_NE(section.countList()->caption(), nullptr);
}

TEST_F(RxTreatmentsWidgetTest, ARowsStepperAndRemoveReachTheEditor) {
  auto editor = stored({rxTreatment(3, QStringLiteral("KG")), rxTreatment(4, QStringLiteral("MT"))});
  editor->startEditing();
  PrescriptionTreatmentsSection section(*editor, {true, true});
  section.show();
  EXPECT_EQ(section.countList()->caption(), nullptr);  // inside the sheet
  ASSERT_EQ(section.rows().size(), 2);
  // The stored count is 6, so one step gives 7. The rows are fetched again for every step, because
  // a change in the editor may replace the row widgets.
  section.rows().first()->plusButton()->click();
  settle();
  EXPECT_EQ(editor->state().selectedTreatmentCounts.value(3), 7);
  // Setting the text alone does not stand for finished typing, so the commit is called explicitly.
  // The typed 0 then arrives as 1, the lowest count the editor stores.
  section.rows().first()->countField()->setText(QStringLiteral("0"));
  section.rows().first()->commitTypedCount();
  settle();
  EXPECT_EQ(editor->state().selectedTreatmentCounts.value(3), 1);
  section.rows().first()->deleteButton()->click();
  settle();
  EXPECT_EQ(idsOf(editor->state().selectedTreatments), (QList<qint64>{4}));
}

TEST_F(RxTreatmentsWidgetTest, OutsideEditModeTheSectionReadsOrOffersToStart) {
  auto editor = stored({});
  PrescriptionTreatmentsSection section(*editor);
  section.show();
  ASSERT_NE(section.addPrompt(), nullptr);
  EXPECT_EQ(section.picker(), nullptr);
  // The tap starts edit mode, and with it the head changes from the add prompt to the picker even
  // though nothing is selected yet. The cast is unchecked and relies on the prompt being a
  // DisplayValueRow.
  static_cast<ui::DisplayValueRow*>(section.addPrompt())->tap();
  settle();
  EXPECT_TRUE(editor->state().prescriptionEditMode);
  EXPECT_NE(section.picker(), nullptr);

  // A settled prescription stays as it is.
  auto billed = stored({});
  // The flag is set before the tap, which must then leave edit mode off and explain the refusal in
  // a toast.
  billed->update([](PrescriptionEditorState& s) { s.hasBilledInvoice = true; });
  PrescriptionTreatmentsSection locked(*billed);
  static_cast<ui::DisplayValueRow*>(locked.addPrompt())->tap();
  EXPECT_FALSE(billed->state().prescriptionEditMode);
  ASSERT_FALSE(host.toasts->shown.empty());
  EXPECT_EQ(host.toasts->shown.back().text,
            QString::fromUtf8("Das Rezept wurde bereits abgerechnet – es kann nicht mehr geändert werden."));

  // With treatments the picker reads only, and its rows show their counts.
  auto chosen = stored({rxTreatment(3, QStringLiteral("KG"))});
  PrescriptionTreatmentsSection reading(*chosen);
  auto* field = static_cast<ui::MultiPickerField<Treatment>*>(reading.picker());
  ASSERT_NE(field, nullptr);
  EXPECT_TRUE(field->isReadOnly());
  EXPECT_EQ(field->fieldText(), QStringLiteral("KG"));
  EXPECT_EQ(reading.openPicker(), nullptr);
  ASSERT_EQ(reading.rows().size(), 1);
  // A row that only reads has no input field for its count, so callers must expect null here.
  EXPECT_EQ(reading.rows().first()->countField(), nullptr);
  PrescriptionTreatmentsSection onPaper(*chosen, {true, true});
  EXPECT_EQ(onPaper.shape().head, Head::caption);
}

// The move to "Termine" from the page's question about remaining appointments.
class RxTabSwitchTest : public ::testing::TestWithParam<bool> {
 protected:
  void TearDown() override {
    // The override is global, so it is cleared after each test to keep the motion setting from
    // leaking into the next one.
    ui::setReduceMotionOverride(std::nullopt);
    for (int i = 0; i < 3; ++i) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  rxtesting::RxEditorHost host;
};

// Opens a whole page with a fixed clock and a fixed window width, so the outcome depends neither
// on the day of the run nor on the screen. Passing a function for later lets a test intercept the
// delayed calls of the cards.
std::unique_ptr<PrescriptionPage> openPage(rxtesting::RxEditorHost& host, const PrescriptionWithDetails& stored,
                                           std::function<void(int, std::function<void()>)> later = {}) {
  shell::PrescriptionDetailRouteArgs args;
  PatientWithDetails patient;
  patient.patient = rxPatient();
  args.patient = std::make_shared<const PatientWithDetails>(patient);
  args.prescriptionWithDetails = std::make_shared<const PrescriptionWithDetails>(stored);
  PrescriptionDetailSources sources;
  sources.now = [] { return DateTime::local(2026, 3, 10, 9, 0); };
  PrescriptionPageHooks hooks;
  hooks.windowWidth = [] { return 1200; };
  hooks.cards.later = std::move(later);
  auto page = std::make_unique<PrescriptionPage>(host.locator, std::move(args), std::move(sources), hooks);
  page->resize(1200, 900);
  page->show();
  settle();
  return page;
}

TEST_P(RxTabSwitchTest, ShowingTheAppointmentsMovesTheTabBarAndJumpsUnderReduceMotion) {
  const bool reduced = GetParam();
  ui::setReduceMotionOverride(reduced);
  auto page = openPage(host, rxStored());
  ui::PageTabController* tabs = page->frame()->tabController();
  ASSERT_NE(tabs, nullptr);
  ui::AppDialog* question = page->openHasAppointmentsDialog(1);
  ASSERT_NE(question, nullptr);
  question->confirm();  // "Termine anzeigen"
  settle();
  if (reduced) {
    EXPECT_EQ(page->model().selectedSection(), int(RxSection::appointments));
  } else {
    // With motion on, the tab bar already names its target while the model still holds section 0.
    // Calling finishMove ends the animation at once, so the test need not wait in real time for
    // the model to follow.
    EXPECT_TRUE(tabs->indexIsChanging());
    EXPECT_EQ(tabs->index(), int(RxSection::appointments));
    EXPECT_EQ(page->model().selectedSection(), 0);  // stored once the move settled
    tabs->finishMove();
    settle();
    EXPECT_EQ(page->model().selectedSection(), int(RxSection::appointments));
  }
}

// Bool runs the test twice, with false for the animated move and true for the jump.
INSTANTIATE_TEST_SUITE_P(Motion, RxTabSwitchTest, ::testing::Bool());

// The fixture takes a parameter for the test above, but a TEST_F run has none, so GetParam must
// not be called here.
TEST_F(RxTabSwitchTest, TheSettledComparisonGoesWithoutItsHoldUnderReduceMotion) {
  ui::setReduceMotionOverride(true);
  PrescriptionWithDetails stored = rxStored();
  // The prescription's city now differs from the patient's, which gives the values card exactly
  // one tile to compare.
  stored.prescription.edit().patientCity = QStringLiteral("Berlin");
  std::vector<int> delays;
  // The hook records the delay and drops the callback, so a requested hold would show up in the
  // list and never end. The list is declared before the page and therefore outlives it.
  auto page = openPage(host, stored, [&delays](int ms, std::function<void()>) { delays.push_back(ms); });
  PrescriptionValuesCard* card = page->overview()->valuesCard();
  ASSERT_NE(card, nullptr);
  ASSERT_EQ(card->tiles().size(), 1);
  // The patient is shared as const, so the change goes into a copy that replaces it. With both
  // cities equal, the comparison has nothing left to show.
  page->model().update([](PrescriptionEditorState& s) {
    PatientWithDetails same = *s.patient;
    same.patient.city = QStringLiteral("Berlin");
    s.patient = std::make_shared<const PatientWithDetails>(same);
  });
  settle();
  EXPECT_TRUE(delays.empty());  // no 950 ms hold
  // Either state passes, since the card may still be on its way out or already be collapsed after
  // the events have run.
  EXPECT_TRUE(card->fade()->leaving() || card->fade()->collapsed());
}

TEST(RxTabSwitch, AHostsOwnWayAndAContentWithoutTabBar) {
  rxtesting::RxEditorHost host;
  auto editor = host.storedEditor();
  int calls = 0;
  // A callback given by the host replaces the section change: it runs once and the editor stays on
  // section 0. With an empty callback and a null first argument, the section is set on the editor
  // directly.
  showPrescriptionAppointments(nullptr, [&calls] { ++calls; }, *editor);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(editor->selectedSection(), 0);
  showPrescriptionAppointments(nullptr, {}, *editor);
  EXPECT_EQ(editor->selectedSection(), int(RxSection::appointments));
}

}  // namespace
}  // namespace tolvane
