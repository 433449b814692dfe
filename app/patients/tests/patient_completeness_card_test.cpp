// The completeness card and the new-complaints list: which fields count as
// missing, when the card shows, confirms, fades and comes back, what a tap
// on a missing field does, and that the proposed complaints are handed on
// once. Set TOLVANE_SCREENSHOTS to keep pictures of the card.

#include "patients/detail/FocusTarget.h"
#include "patients/detail/NewComplaintsList.h"
#include "patients/detail/PatientDataCompletenessCard.h"
#include "patients/detail/PatientDetailViewModel.h"
#include "patients/detail/PatientDetailRules.h"
#include "ui/feedback/TextController.h"
#include "ui/motion/FadeCollapse.h"
#include "ui/theme/Fonts.h"
#include "ui/theme/Motion.h"

#include "PatientPageTestSupport.h"
#include "ui/tests/support/Screenshots.h"

#include <QCoro/QCoroTask>
#include <QPushButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace tolvane::patients {
namespace {

using namespace pagetest;

// The phone number stays unset: the e-mail address alone satisfies the contact entry. The
// statutory type makes the insurance company and number count as well.
CompletenessInput everythingFilled() {
  CompletenessInput in;
  in.firstName = QStringLiteral("Anna");
  in.lastName = QStringLiteral("Berg");
  in.email = QStringLiteral("anna@example.org");
  in.street = QStringLiteral("Domkloster");
  in.houseNumber = QStringLiteral("4");
  in.zip = QStringLiteral("50667");
  in.city = QStringLiteral("Köln");
  in.insuranceCompany = QStringLiteral("AOK");
  in.insuranceNumber = QStringLiteral("A123456789");
  in.insuranceType = InsuranceType::law;
  return in;
}

// Keeps the order of requiredPatientFields, so the comparisons below check the order of the labels
// too.
QStringList missingLabels(const CompletenessInput& in) {
  QStringList out;
  for (const RequiredFieldEntry& e : requiredPatientFields(in))
    if (!e.filled) out << e.label;
  return out;
}

// Three variations of a complete input, each changing just the fields it is about.
TEST(PatientCompleteness, TheRequiredFieldsDependOnTheInsuranceType) {
  CompletenessInput privateNoNumber = everythingFilled();
  privateNoNumber.insuranceType = InsuranceType::private_;
  privateNoNumber.insuranceNumber.clear();
  // For a private patient neither the blank company nor the empty number is reported, and the list
  // shrinks to 6 entries.
  privateNoNumber.insuranceCompany = QStringLiteral(" ");
  EXPECT_EQ(missingLabels(privateNoNumber), QStringList());
  EXPECT_EQ(requiredPatientFields(privateNoNumber).size(), 6);

  CompletenessInput noType = everythingFilled();
  noType.insuranceType.reset();
  // Two spaces count as empty. With no type chosen the number is still required, so both the type
  // and the number are reported.
  noType.insuranceNumber = QStringLiteral("  ");
  EXPECT_EQ(missingLabels(noType), (QStringList{QStringLiteral("Versichert"), QStringLiteral("Versichertennummer")}));

  CompletenessInput onlyMail = everythingFilled();
  onlyMail.phoneNumber.clear();
  EXPECT_EQ(missingLabels(onlyMail), QStringList());
  onlyMail.email.clear();
  // Street and house number form one entry: "Domkloster" is still there, but without the number
  // the whole entry counts as missing.
  onlyMail.houseNumber.clear();
  EXPECT_EQ(missingLabels(onlyMail), (QStringList{QStringLiteral("Telefon oder E-Mail"), QStringLiteral("Straße & Hausnr.")}));
}

// Private insurance keeps the company and number out of the required fields. The tests below take
// the house number away to get exactly one missing entry.
Patient completePatient() {
  Patient p = storedPatient();
  p.street = QStringLiteral("Domkloster");
  p.houseNumber = QStringLiteral("4");
  p.insuranceType = QStringLiteral("private");
  return p;
}

// Puts time in the test's hands: the clock moves only when clockMs is changed, and delayed tasks
// are collected in later until the test runs them.
struct CardTest : ::testing::Test {
  CardTest() { ui::loadApplicationFonts(); }
  qint64 clockMs = 1000;
  std::vector<std::pair<int, std::function<void()>>> later;
  // The callbacks capture this, so a card built with these options must not outlive the fixture.
  CompletenessCardOptions options() {
    CompletenessCardOptions o;
    o.nowMs = [this] { return clockMs; };
    o.later = [this](int ms, std::function<void()> task) { later.emplace_back(ms, std::move(task)); };
    return o;
  }
};

// A patient who is complete from the start gets nothing rather than success: the confirmation is
// for a card that was incomplete before.
TEST_F(CardTest, ACompletePatientNeverSeesTheCard) {
  PatientDetailArgs args;
  args.patient = withDetails(completePatient());
  PageUnderTest t(args);
  PatientDataCompletenessCard card(t.page(), options());
  EXPECT_EQ(card.shown(), PatientDataCompletenessCard::Shown::nothing);
  EXPECT_TRUE(card.isHidden());
  EXPECT_FALSE(card.successTimer().isActive());
}

TEST_F(CardTest, TheSuccessStaysWhileEditing) {
  Patient p = completePatient();
  p.houseNumber.reset();
  PatientDetailArgs args;
  args.patient = withDetails(p);
  PageUnderTest t(args);
  QWidget window;
  window.setStyleSheet(QStringLiteral("background: #06675F;"));
  window.setAttribute(Qt::WA_StyledBackground);
  window.resize(760, 220);
  auto* layout = new QVBoxLayout(&window);
  // Owned by window, which is declared after t and therefore destroyed first, so the page is still
  // alive when the card goes.
  auto* card = new PatientDataCompletenessCard(t.page(), options(), &window);
  layout->addWidget(card);
  layout->addStretch(1);
  window.show();
  settlePage();
  tolvane::testing::keepScreenshot(window, "patient_completeness_incomplete");
  ASSERT_EQ(card->shown(), PatientDataCompletenessCard::Shown::incomplete);
  ASSERT_EQ(card->missingChips().size(), 1);
  EXPECT_EQ(card->missingChips()[0]->toolTip(),
            QStringLiteral("„Straße & Hausnr.“ fehlt noch — tippen, um das Feld auszufüllen."));
  EXPECT_TRUE(card->completeButton()->isVisibleTo(&window));

  // The click switches to edit mode and marks the missing fields at once, but the focus request is
  // put off by 80 ms and lands in later.
  card->completeButton()->click();
  EXPECT_TRUE(t.state().patientEditMode);
  EXPECT_TRUE(t.state().highlightMissingFields);
  ASSERT_EQ(later.size(), 1u);
  EXPECT_EQ(later[0].first, 80);
  later[0].second();
  // The house number is what is missing, yet the focus goes to the street, the target for the
  // combined entry.
  EXPECT_EQ(t.page().focusTarget(PatientFocus::street).requestCount(), 1);
  EXPECT_FALSE(card->completeButton()->isVisibleTo(&window)) << "no button in edit mode";

  t.page().controller(PatientTextField::houseNumber).setText(QStringLiteral("4"));
  settlePage();
  EXPECT_EQ(card->shown(), PatientDataCompletenessCard::Shown::success);
  EXPECT_FALSE(card->successTimer().isActive()) << "edit mode keeps the success shown";
  tolvane::testing::keepScreenshot(window, "patient_completeness_success");

  // Called by hand to play a timeout arriving although the timer is stopped: the handler has to
  // check edit mode itself.
  card->successTimerElapsed();
  EXPECT_FALSE(card->fade()->leaving()) << "a late timer does not fade the card while editing";
}

// Follows the card through its whole cycle outside edit mode: incomplete, success, fading, gone,
// and incomplete again.
TEST_F(CardTest, OutsideEditModeTheSuccessTimerRunsAndTheCardCollapsesThenComesBack) {
  Patient p = completePatient();
  p.houseNumber.reset();
  PatientDetailArgs args;
  args.patient = withDetails(p);
  PageUnderTest t(args);
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* card = new PatientDataCompletenessCard(t.page(), options(), &window);
  layout->addWidget(card);
  window.show();
  ASSERT_EQ(card->shown(), PatientDataCompletenessCard::Shown::incomplete);
  // The row arrives complete from elsewhere while the page is not editing.
  p.houseNumber = QStringLiteral("4");
  // The page is started before the feed delivers the row, so the completed patient arrives as an
  // update to a page already showing the incomplete one.
  t.startAndSettle();
  t.feeds.patients.add({p});
  settlePage();
  ASSERT_EQ(card->shown(), PatientDataCompletenessCard::Shown::success);
  ASSERT_TRUE(card->successTimer().isActive());
  EXPECT_EQ(card->successTimer().interval(), 2000);
  // Stands for the 2000 ms running out, so the test doesn't have to wait for them.
  card->successTimerElapsed();
  EXPECT_TRUE(card->fade()->leaving());
  // The fade reads the scripted clock: from 1000 to 1250 it is partly transparent, strictly
  // between 0 and 1. Another 650 ms, 900 in total, brings it past its end.
  clockMs += 250;
  card->fade()->tick();
  EXPECT_GT(card->fade()->frame().opacity, 0.0);
  EXPECT_LT(card->fade()->frame().opacity, 1.0);
  clockMs += 650;
  card->fade()->tick();
  EXPECT_TRUE(card->fade()->collapsed());
  EXPECT_EQ(card->shown(), PatientDataCompletenessCard::Shown::gone);

  // Gone is not final: a field emptied outside edit mode brings the card back at once, with one
  // chip for the city.
  t.page().controller(PatientTextField::city).setText(QString());
  EXPECT_EQ(card->shown(), PatientDataCompletenessCard::Shown::incomplete);
  ASSERT_EQ(card->missingChips().size(), 1);
}

// Clearing a field while editing a complete patient inserts no card above
// the form: the fields stay where they are, under the pointer; the card
// comes once editing ends.
TEST_F(CardTest, AFieldClearedWhileEditingMovesNothingAndTheCardComesAfterwards) {
  PatientDetailArgs args;
  args.patient = withDetails(completePatient());
  PageUnderTest t(args);
  QWidget window;
  window.resize(760, 400);
  auto* layout = new QVBoxLayout(&window);
  auto* card = new PatientDataCompletenessCard(t.page(), options(), &window);
  layout->addWidget(card);
  // Sits directly below the card with a fixed height, so any space the card took up would show as
  // a change of the form's position.
  auto* form = new QWidget(&window);
  form->setFixedHeight(120);
  layout->addWidget(form);
  layout->addStretch(1);
  window.show();
  settlePage();
  ASSERT_EQ(card->shown(), PatientDataCompletenessCard::Shown::nothing);
  const QPoint before = form->pos();
  t.page().startEditing();
  settlePage();
  t.page().controller(PatientTextField::lastName).setText(QString());
  settlePage();
  EXPECT_EQ(form->pos(), before) << "the form moved under the pointer";
  EXPECT_EQ(card->shown(), PatientDataCompletenessCard::Shown::nothing);
  // Leaves edit mode. The same field is then cleared again, and this time the card appears, so
  // edit mode is what held it back before.
  t.page().discardChanges();
  t.page().controller(PatientTextField::lastName).setText(QString());
  settlePage();
  EXPECT_EQ(card->shown(), PatientDataCompletenessCard::Shown::incomplete);
}

// Wraps the entries the way a questionnaire proposal carries them, as an array under "complaints",
// for the same patient id 7 the rows are checked against.
PatientSignature complaintProposal(Json complaints) {
  PatientSignature s;
  s.id = 31;
  s.patientId = 7;
  s.documentType = QStringLiteral("complaint_proposal");
  s.proposedData = Json{{"complaints", std::move(complaints)}};
  return s;
}

TEST(NewComplaints, RejectingEveryComplaintSubmitsOnceAndCreatesNone) {
  PatientDetailArgs args;
  args.patient = withDetails(storedPatient());
  PageUnderTest t(args);
  t.startAndSettle();
  t.feeds.pendingComplaintProposals.add(
      {complaintProposal(Json::array({Json{{"description", "Rücken"}}, Json{{"description", "Knie"}}}))});
  settlePage();
  // Collects every submission, so a double one shows up as a second element. Declared before the
  // list because the callback holds it by reference.
  std::vector<QList<int>> submitted;
  NewComplaintsList list(t.page(), [&](const PatientSignature&, QList<int> accepted) { submitted.push_back(accepted); });
  EXPECT_EQ(list.shownLines(), (QStringList{QStringLiteral("Rücken"), QStringLiteral("Knie")}));
  // Nothing is submitted while an entry is still undecided; "Knie" remains open here.
  list.reject(0);
  EXPECT_EQ(list.shownLines(), QStringList{QStringLiteral("Knie")});
  EXPECT_TRUE(submitted.empty());
  // The index counts in the original proposal, not in the lines still shown: "Knie" is alone on
  // screen but keeps index 1.
  list.reject(1);
  // The entry is already decided, so this repeat must not submit again.
  list.reject(1);
  ASSERT_EQ(submitted.size(), 1u);
  EXPECT_TRUE(submitted[0].isEmpty());
  EXPECT_TRUE(list.isHidden());
}

// Runs acceptComplaintItems on a view model of its own whose two writes are recorded, first with
// both entries accepted and then with none.
TEST(NewComplaints, AcceptedEntriesBecomeComplaintRowsThenTheProposalIsMarked) {
  PatientDetailArgs args;
  args.patient = withDetails(storedPatient());
  PageUnderTest t(args);
  QList<PainArea> added;
  std::vector<Json> marks;
  t.feeds.writeSucceeds = true;
  // The view model's own sources, with the two writes recorded.
  auto sources = t.feeds.sources();
  sources.addComplaints = [&added](QList<PainArea> rows) -> QCoro::Task<QList<PainArea>> {
    added = rows;
    co_return rows;
  };
  sources.updateSignatureFields = [&marks](qint64, Json fields) -> QCoro::Task<bool> {
    marks.push_back(fields);
    co_return true;
  };
  // This id has to turn up as officeId in the created rows.
  sources.currentOfficeId = [] { return std::optional<qint64>(3); };
  PatientDetailViewModel page(args, sources, t.locator);
  const Json drawing{{"v", 1}, {"strokeWidth", 18}, {"strokes", Json::array({Json::array({Json{{"x", 0.1}, {"y", 0.2}}})})}};
  // The first entry has a level of 7.5, which is no whole number and becomes 5; the second has 3,
  // which is kept.
  const PatientSignature proposal = complaintProposal(Json::array(
      {Json{{"description", "Rücken"}, {"pain_level", 7.5}, {"pain_character", {"stechend"}}, {"operated", true}, {"strokes", drawing}},
       Json{{"description", "Knie"}, {"pain_level", 3}}}));
  // The list holds indexes into the proposal's complaints, so {0, 1} accepts both, and the rows
  // come out in that order.
  QCoro::waitFor(page.acceptComplaintItems(proposal, {0, 1}));
  ASSERT_EQ(added.size(), 2);
  EXPECT_EQ(added[0].description, QStringLiteral("Rücken"));
  EXPECT_EQ(added[0].painLevel, 5) << "not a whole number";
  EXPECT_EQ(added[1].painLevel, 3);
  EXPECT_EQ(added[0].patientId, 7);
  EXPECT_EQ(added[0].officeId, 3);
  EXPECT_TRUE(added[0].operated) << "the item's operated flag is kept";
  EXPECT_EQ(added[0].data, drawing) << "the questionnaire's drawing object is the complaint's data, not nested again";
  ASSERT_FALSE(marks.empty());
  EXPECT_EQ(marks.back(), (Json{{"review_status", "accepted"}}));

  // Emptied first, so rows left from the call above can't be mistaken for new ones. Accepting no
  // index creates no complaint but still closes the proposal, as rejected.
  added.clear();
  QCoro::waitFor(page.acceptComplaintItems(proposal, {}));
  EXPECT_TRUE(added.isEmpty());
  EXPECT_EQ(marks.back(), (Json{{"review_status", "rejected"}}));
}

}  // namespace
}  // namespace tolvane::patients
