// The review of an examination against the real local backend: what
// counts as unsaved, the first save inserting and the next one updating
// the same row, a review without patient refusing to save, and a further
// dictation laid over the form.

#include "../../data/tests/RepositoryFixture.h"
#include "ReportTestSupport.h"
#include "examinations/review/ExaminationReviewPage.h"
#include "examinations/review/ExaminationReviewViewModel.h"

#include "shell/routing/Navigator.h"
#include "shell/routing/RouteTable.h"
#include "ui/buttons/Buttons.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/ShareMenu.h"
#include "ui/feedback/TextController.h"
#include "ui/routes/Routes.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace tolvane::examinations {
namespace {

// Builds the smallest field these tests need. The label is derived from the id, so "t" gets "Frage
// t", and the options stay empty unless the kind offers choices.
AnamnesisField reviewField(const char* id, AnamnesisFieldType type, QStringList options = {}) {
  AnamnesisField f;
  f.id = QString::fromUtf8(id);
  f.label = QStringLiteral("Frage ") + f.id;
  f.type = type;
  f.options = std::move(options);
  return f;
}

// One field for each of three input kinds, in the order t, s, m. They are turned into JSON because
// the route arguments carry the form as a JSON value and not as field objects. The tests refer to
// these ids literally, so renaming one here breaks their lookups.
Json reviewFields() {
  Json out = Json::array();
  for (const AnamnesisField& f : {reviewField("t", AnamnesisFieldType::text),
                                  reviewField("s", AnamnesisFieldType::select, {QStringLiteral("o. B."), QStringLiteral("rot")}),
                                  reviewField("m", AnamnesisFieldType::multiselect, {QStringLiteral("a"), QStringLiteral("b")})})
    out.push_back(f.toJson());
  return out;
}

// Gives each test a signed-in backend with one patient row, and builds the two inputs of the view
// model: deps() for what it calls and args() for what it opens with.
class ExaminationReviewTest : public tolvane::testing::RepositoryTest {
 protected:
  void SetUp() override {
    signIn();
    wire();
    patient = insertBackend("patient", Json{{"first_name", "Eva"}, {"last_name", "Meier"}});
  }
  // Connects the view model to the fixture's real repository, so a save ends up in backend rows
  // the tests can count. The insert and update lambdas hold a plain pointer to that repository, so
  // the returned struct must not be used after the fixture is gone.
  ExaminationReviewDependencies deps() {
    ExaminationReviewDependencies d;
    d.toast = toasts;
    // Read once and captured by value, so later calls of the lambda return this same id without
    // going back to the fixture.
    const qint64 officeId = office();
    d.officeId = [officeId]() -> std::optional<qint64> { return officeId; };
    EntityRepository* repository = &entities();
    d.insert = [repository](Examination e) { return repository->add(std::move(e)); };
    d.update = [repository](Examination e) { return repository->update(std::move(e)); };
    // A fixed clock keeps the outcome independent of the day the tests run.
    d.now = [] { return DateTime::local(2025, 3, 5, 10); };
    return d;
  }
  // Arguments for a new examination of the "Knie" form with no appointment. A patientId of 0
  // stands for no patient; the test of the refused save relies on that. Tests then add AI values,
  // manual values or an existing examination to the returned copy.
  shell::ExaminationReviewRouteArgs args(qint64 patientId) {
    shell::ExaminationReviewRouteArgs a;
    a.fields_ = shell::JsonField{reviewFields()};
    a.formName = QStringLiteral("Knie");
    a.formId = 0;
    a.target = shell::JsonField{Json{{"patient_id", patientId}, {"appointment_id", nullptr}}};
    return a;
  }
  // Shared with the view model through deps(), so a test can read the last message after a save.
  std::shared_ptr<tolvane::examinations::testing::ShownToasts> toasts =
      std::make_shared<tolvane::examinations::testing::ShownToasts>();
  qint64 patient = 0;
};

// Follows one examination through two saves. The id returned by the first save is the key to the
// whole test: the second save must return it again and leave a single row behind.
TEST_F(ExaminationReviewTest, AFirstSaveInsertsTheNextUpdatesTheSameRow) {
  shell::ExaminationReviewRouteArgs a = args(patient);
  // The field "m" gets no AI value on purpose, so the checks below can tell filled fields from
  // untouched ones.
  a.aiValues = shell::JsonField{Json{{"s", "rot"}, {"t", "Erguss"}}};
  ExaminationReviewViewModel vm(a, deps());
  EXPECT_TRUE(vm.hasUnsavedChanges());  // the AI's values were never stored
  EXPECT_EQ(vm.state().aiFilledFieldIds, (QSet<QString>{QStringLiteral("s"), QStringLiteral("t")}));
  // A multiselect without a value holds an empty array, not null, so code reading the state can
  // treat it as a list.
  EXPECT_EQ(vm.state().values.value(QStringLiteral("m")), Json::array());
  // Accepting removes the mark and keeps the value: "rot" is still among the stored answers at the
  // end of this test.
  vm.acceptAiValue(QStringLiteral("s"));
  EXPECT_FALSE(vm.state().aiFilledFieldIds.contains(QStringLiteral("s")));

  const std::optional<Examination> first = tolvane::testing::await(vm.save());
  // Fatal on failure, because the id is dereferenced in the lines below.
  ASSERT_TRUE(first && first->id);
  EXPECT_FALSE(vm.hasUnsavedChanges());
  EXPECT_TRUE(vm.state().viewMode);
  EXPECT_EQ(toasts->shown.last(), QStringLiteral("Untersuchung gespeichert."));
  Json row = backendRow("examination", *first->id);
  EXPECT_EQ(row["patient_id"], patient);
  EXPECT_EQ(row["form_name"], "Knie");

  // The save left the review in view mode, so it has to return to editing before the text is
  // changed.
  vm.switchToEdit();
  // Text goes in through the field's controller and not through setValue, so this also proves that
  // a change made there counts as unsaved.
  vm.textControllers().value(QStringLiteral("t"))->setText(QStringLiteral("Erguss, rechts"));
  EXPECT_TRUE(vm.hasUnsavedChanges());
  const std::optional<Examination> second = tolvane::testing::await(vm.save());
  ASSERT_TRUE(second);
  // The equal id and the row count of 1 belong together: an insert in place of an update would
  // give a second row.
  EXPECT_EQ(second->id, first->id);
  EXPECT_EQ(backendRows("examination").size(), 1u);
  row = backendRow("examination", *first->id);
  const Examination readBack = Examination::fromJson(row);
  const ExaminationFieldValues stored = ExaminationFieldValues::fromAnswers(examinationAnswerList(readBack));
  // An empty JSON list is the two characters "[]", so more than 2 means that at least something
  // was written into the answers.
  EXPECT_GT(readBack.answers.size(), 2);
  EXPECT_EQ(stored.texts.value(QStringLiteral("t")), QStringLiteral("Erguss, rechts"));
  EXPECT_EQ(stored.values.value(QStringLiteral("s")), Json("rot"));
}

// The refused save returns an empty optional, writes no row, shows a message and stays in edit
// mode, so the user can go on from the same form.
TEST_F(ExaminationReviewTest, WithoutAPatientNothingIsStoredAndTheReviewSaysSo) {
  ExaminationReviewViewModel vm(args(0), deps());
  vm.setValue(QStringLiteral("s"), "rot");
  EXPECT_TRUE(vm.hasUnsavedChanges());
  EXPECT_FALSE(tolvane::testing::await(vm.save()));
  EXPECT_EQ(backendRows("examination").size(), 0u);
  EXPECT_EQ(toasts->shown.last(), QStringLiteral("Ohne Patient lässt sich die Untersuchung nicht speichern."));
  EXPECT_FALSE(vm.state().viewMode);
  EXPECT_EQ(vm.state().values.value(QStringLiteral("s")), Json("rot"));  // nothing lost
}

// Covers the starting states: a new form with only empty entries, and a stored examination that
// opens read-only and is then extended by a dictation.
TEST_F(ExaminationReviewTest, NothingEnteredIsNothingToSaveAndAStoredOneOpensToView) {
  shell::ExaminationReviewRouteArgs a = args(patient);
  // An empty selection is passed as a manual value, yet it is no entry, so the form must not
  // report unsaved changes.
  a.manualValues = shell::JsonField{Json{{"m", Json::array()}}};
  a.manualTexts = shell::JsonField{Json::object()};
  ExaminationReviewViewModel fresh(a, deps());
  EXPECT_FALSE(fresh.hasUnsavedChanges());
  // A blank form name falls back to the general title, and without an examination no date is
  // appended.
  EXPECT_EQ(examinationReviewTitle(QStringLiteral(" "), std::nullopt), QStringLiteral("Untersuchung"));

  Examination e;
  // This examination is never inserted into the backend. The view model has to work from the
  // object handed over in the arguments.
  e.id = 77;
  e.patientId = patient;
  e.formName = QStringLiteral("Knie");
  e.createdAt = DateTime::local(2024, 3, 5, 9);
  // The stored answers cover "t" alone, while the arguments still bring the fields t, s and m.
  // That leaves "s" free for the dictation to fill further down.
  e.answers = examinationAnswersText(buildExaminationAnswers(
      {reviewField("t", AnamnesisFieldType::text)}, {{QStringLiteral("t"), QStringLiteral("alt")}}, {}));
  shell::ExaminationReviewRouteArgs stored = args(patient);
  stored.existing = std::make_shared<const Examination>(e);
  ExaminationReviewViewModel existing(stored, deps());
  EXPECT_TRUE(existing.state().viewMode);
  EXPECT_FALSE(existing.hasUnsavedChanges());
  EXPECT_EQ(existing.textControllers().value(QStringLiteral("t"))->text(), QStringLiteral("alt"));
  // The date comes from createdAt in 2024, not from the fixed clock of 2025.
  EXPECT_EQ(examinationReviewTitle(existing.formName(), existing.examination()), QStringLiteral("Knie vom 05.03.2024"));

  // A further dictation: what was typed wins, the AI fills the rest and is marked.
  ExaminationFillResult fill;
  // The AI offers "neu" for t and "rot" for s, while the typed texts hold "alt, mehr" for t. So t
  // keeps "alt, mehr" without a mark, and s becomes "rot" with one.
  fill.values = Json{{"t", "neu"}, {"s", "rot"}};
  fill.transcript = QStringLiteral("zweiter Teil");
  existing.mergeRecording(fill, {{QStringLiteral("t"), QStringLiteral("alt, mehr")}}, {});
  // Merging leaves view mode, since the new values still have to be checked and saved.
  EXPECT_FALSE(existing.state().viewMode);
  EXPECT_TRUE(existing.hasUnsavedChanges());
  EXPECT_EQ(existing.textControllers().value(QStringLiteral("t"))->text(), QStringLiteral("alt, mehr"));
  EXPECT_EQ(existing.state().values.value(QStringLiteral("s")), Json("rot"));
  EXPECT_EQ(existing.state().aiFilledFieldIds, QSet<QString>{QStringLiteral("s")});
  EXPECT_EQ(existing.transcript(), QStringLiteral("zweiter Teil"));
}

TEST_F(ExaminationReviewTest, ThePageSwitchesFromTheFormToTheSummaryOnSave) {
  shell::ExaminationReviewRouteArgs a = args(patient);
  a.aiValues = shell::JsonField{Json{{"s", "rot"}}};
  a.transcript = QStringLiteral("Knie rot");
  ExaminationReviewPage page(a, deps());
  page.resize(1200, 800);
  page.show();
  // Lets Qt handle the pending show and layout events before the widgets are looked up.
  QApplication::processEvents();
  ASSERT_TRUE(page.formView());
  EXPECT_TRUE(page.findChild<QWidget*>(QStringLiteral("examination-accept-s")));
  EXPECT_TRUE(page.findChild<QWidget*>(QStringLiteral("examination-transcript")));
  EXPECT_TRUE(page.findChild<QWidget*>(QStringLiteral("examination-record-more")));
  // The save is started on the model and no button is clicked, so the page must switch to the
  // summary in response to the model's state alone.
  tolvane::testing::await(page.model().save());
  QApplication::processEvents();
  EXPECT_TRUE(page.showsSummary());
  EXPECT_TRUE(page.findChild<QWidget*>(QStringLiteral("examination-edit")));
  auto* output = page.findChild<ui::ShareMenuButton*>(QStringLiteral("examination-review-output"));
  ASSERT_TRUE(output);
  ASSERT_EQ(output->menu().allActions().size(), 2);
  EXPECT_TRUE(output->menu().printAction().has_value());
}

// The review covers the page it came from: its back arrow leads back, and
// asks first while values are unsaved.
TEST_F(ExaminationReviewTest, ItsBackArrowLeadsBackAndAsksBeforeUnsavedValuesGo) {
  // Declared before the navigator, so it is destroyed after it.
  shell::RouteTable table([this]() -> const AuthClient* { return &client.auth(); });
  shell::Navigator navigator(table, {});
  navigator.resize(1200, 800);
  navigator.show();
  // The base page makes the depth 1. A pushed review makes it 2, and a return to 1 is how the
  // rounds below detect that the review has closed.
  auto base = navigator.pushPage(new QWidget, QStringLiteral("Base"));
  // Gives null when no modal widget is open or when the top one is not an AppDialog, so it serves
  // both as a test for the question and as access to it.
  const auto question = [] { return qobject_cast<ui::AppDialog*>(ui::topModalWidget()); };
  // Takes the first back arrow that is not hidden within the page. isVisibleTo judges relative to
  // the page, so the answer does not depend on whether the page itself is on screen.
  const auto backOf = [](QWidget* page) -> ui::BackIconButton* {
    for (ui::BackIconButton* b : page->findChildren<ui::BackIconButton*>())
      if (b->isVisibleTo(page)) return b;
    return nullptr;
  };
  // Both rounds share one navigator, so each has to end at depth 1 or the next round's depth check
  // of 2 fails.
  for (const bool typed : {false, true}) {
    SCOPED_TRACE(typed ? "a value entered" : "nothing entered");
    auto* page = new ExaminationReviewPage(args(patient), deps());
    auto pushed = navigator.pushPage(page, QStringLiteral("ExaminationReviewRoute"));
    QApplication::processEvents();
    ASSERT_EQ(navigator.depth(), 2);
    if (typed) page->model().setValue(QStringLiteral("s"), Json("rot"));
    ui::BackIconButton* back = backOf(page);
    ASSERT_NE(back, nullptr) << "no back arrow";
    back->click();
    if (!typed) {
      // Waits for the condition, since leaving need not be finished when click() returns.
      EXPECT_TRUE(tolvane::testing::runUntil([&] { return navigator.depth() == 1; })) << "nothing unsaved: back leaves";
      EXPECT_EQ(question(), nullptr);
      continue;
    }
    ASSERT_TRUE(tolvane::testing::runUntil([&] { return question() != nullptr; }));
    EXPECT_EQ(question()->params().title, QStringLiteral("Änderungen verwerfen?"));
    // The review stays in place while the question is open; only the confirmation below closes it.
    EXPECT_EQ(navigator.depth(), 2);
    question()->confirm();
    EXPECT_TRUE(tolvane::testing::runUntil([&] { return navigator.depth() == 1; })) << "gone after Verwerfen";
  }
}

}  // namespace
}  // namespace tolvane::examinations
