// The availability a patient gives in a questionnaire goes onto the stored
// patient without review, once, and the page shows it.

#include "patients/detail/PatientDetailViewModel.h"

#include "PatientPageTestSupport.h"

#include <gtest/gtest.h>

namespace tolvane::patients {
namespace {

using namespace pagetest;

// Feeds questionnaire rows to the patient page's view model and checks which writes it sends and
// what its state shows afterwards. Each test settles the page first, then delivers proposals and
// compares the recorded writes as JSON text.
struct AvailabilityPage : PageUnderTest {
  explicit AvailabilityPage(Patient patient) : PageUnderTest(argsOf(std::move(patient))) {}
  static PatientDetailArgs argsOf(Patient patient) {
    PatientDetailArgs args;
    args.patient = withDetails(patient);
    return args;
  }
  // Ids start at 1 on each call, so delivering the same single proposal again gives the same row
  // and not a new one. The tests of repeated lists depend on this.
  void deliver(const QList<Json>& proposals) {
    QList<PatientSignature> rows;
    qint64 id = 1;
    for (const Json& data : proposals)
      rows << submittedRow(id++, "questionnaire", "pending", data, DateTime::utc(2026, 3, 5, 9));
    feeds.pendingQuestionnaires.add(rows);
    settlePage();
  }
  QList<QString> written() const {
    QList<QString> out;
    // The fake records a write even when it is told to fail, so this counts attempts and not
    // successes.
    for (const Json& w : feeds.writes) out << QString::fromStdString(w.dump());
    return out;
  }
};

TEST(ProposedAvailability, TheLastGivenAvailabilityIsTakenOverWithoutReview) {
  struct Case {
    const char* name;
    std::optional<QString> stored;
    QList<Json> proposals;
    QList<QString> writes;
  };
  // In the first case the blank third value is passed over and the second is trimmed, which gives
  // "nachmittags". The stored " vormittags" equals the proposed "vormittags" once trimmed, so
  // nothing is written.
  const QList<Case> cases = {
      {"the last non-blank one wins",
       std::nullopt,
       {Json{{"availability", "vormittags"}}, Json{{"availability", " nachmittags "}}, Json{{"availability", "  "}}},
       {R"({"availability":"nachmittags"})"}},
      {"a bool as its text", std::nullopt, {Json{{"availability", true}}}, {R"({"availability":"true"})"}},
      {"the same as stored", QStringLiteral(" vormittags"), {Json{{"availability", "vormittags"}}}, {}},
      {"none given", QStringLiteral("vormittags"), {Json{{"phone_number", "0301"}}, Json{{"availability", ""}}}, {}},
  };
  for (const Case& c : cases) {
    Patient p = storedPatient();
    p.availability = c.stored;
    AvailabilityPage t(p);
    t.startAndSettle();
    t.deliver(c.proposals);
    EXPECT_EQ(t.written(), c.writes) << c.name;
  }
}

TEST(ProposedAvailability, ThePageShowsItAndTheSameProposalIsTakenOverOnce) {
  AvailabilityPage t(storedPatient());
  t.startAndSettle();
  t.deliver({Json{{"availability", "vormittags"}}});
  ASSERT_EQ(t.written().size(), 1);
  ASSERT_TRUE(t.state().patient);
  EXPECT_EQ(t.state().patient->patient.availability, std::optional<QString>("vormittags"));
  EXPECT_EQ(t.text(PatientTextField::availability), "vormittags");

  // The practice changes the availability later; the same proposal, still
  // pending, arrives again (another row of the table changed) and leaves
  // the practice's value alone.
  Patient changed = t.state().patient->patient;
  changed.availability = QStringLiteral("nur freitags");
  // The changed row arrives through the patients feed, as a change made elsewhere would, and not
  // through a write of this page.
  t.feeds.patients.add({changed});
  settlePage();
  t.deliver({Json{{"availability", "vormittags"}}});
  EXPECT_EQ(t.written().size(), 1);
  EXPECT_EQ(t.state().patient->patient.availability, std::optional<QString>("nur freitags"));
}

TEST(ProposedAvailability, AFailedWriteChangesNothingAndTheNextListTriesAgain) {
  AvailabilityPage t(storedPatient());
  t.startAndSettle();
  t.feeds.writeSucceeds = false;
  t.deliver({Json{{"availability", "vormittags"}}});
  EXPECT_EQ(t.written().size(), 1);
  EXPECT_EQ(t.state().patient->patient.availability, std::nullopt);
  // Nobody started this write by hand, so its failure is not shown to the user.
  EXPECT_TRUE(t.toasts->shown.empty());
  t.feeds.writeSucceeds = true;
  t.deliver({Json{{"availability", "vormittags"}}});
  // Only a successful takeover marks the proposal as done. The failed attempt left it open, so the
  // same row is written on the next delivery.
  EXPECT_EQ(t.written().size(), 2);
  EXPECT_EQ(t.state().patient->patient.availability, std::optional<QString>("vormittags"));
}

}  // namespace
}  // namespace tolvane::patients
