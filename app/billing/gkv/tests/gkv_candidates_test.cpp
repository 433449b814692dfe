// The billable statutory prescriptions: those of runs that are not
// rejected stay out, the co-payment sync's versions stand in for the
// stored ones, and a load over unchanged data writes nothing.

#include "../../../data/tests/RepositoryFixture.h"

#include "billing/gkv/GkvBillingService.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

using testing::await;

// Most tests here hand lists to the candidate functions and compare the ids that come back. The
// prescriptions are marked manually billable, which makes them candidates without any
// appointments, so the lists stay short. The last test runs the billing service over the
// repository fixture instead, with a sync of its own, and loads twice. It counts the sync's writes
// and the audit rows after each load to show that the second one changes nothing.
Prescription statutoryPrescription(qint64 id) {
  Prescription rx;
  rx.id = id;
  rx.patientId = 1;
  rx.insuredType = QStringLiteral("law");
  rx.manuallyBillable = true;
  return rx;
}

// A run holds its prescription ids as text, which is why entries that are no numbers can occur in
// the tests.
GkvBillingRun candidatesRun(const char* status, QStringList ids) {
  GkvBillingRun r;
  r.status = QString::fromLatin1(status);
  r.prescriptionIds = std::move(ids);
  return r;
}

// Sorted, so the tests depend on which candidates there are and not on their order. Each candidate
// must have an id.
QList<qint64> candidateIdsOf(const QList<GkvBillingCandidate>& candidates) {
  QList<qint64> ids;
  for (const GkvBillingCandidate& c : candidates) ids << *c.prescription.id;
  std::sort(ids.begin(), ids.end());
  return ids;
}

TEST(GkvBillableCandidates, RunsThatAreNotRejectedHoldTheirPrescriptionsBack) {
  GkvCandidateInputs inputs;
  for (qint64 id = 1; id <= 6; ++id) inputs.prescriptions << statutoryPrescription(id);
  // Index 5 is prescription 6. It is in no run and manually billable, so only the insured type
  // keeps it out.
  inputs.prescriptions[5].insuredType = QStringLiteral("private");
  // Runs 1, 3 and 4 hold back prescriptions 1, 3 and 4; the rejected one frees 2, and 5 is in no
  // run. The entry "abc" is skipped and does not keep the "3" after it from counting.
  inputs.runs = {candidatesRun("paid", {"1"}), candidatesRun("rejected", {"2"}), candidatesRun("created", {"abc", "3"}), candidatesRun("submitted", {"4"})};
  const QList<GkvBillingCandidate> candidates = billableCandidates(inputs, {}, GkvPayerIndex::empty());
  EXPECT_EQ(candidateIdsOf(candidates), (QList<qint64>{2, 5}));
}

TEST(GkvBillableCandidates, ARunsCandidatesAreItsOwnPrescriptionsEvenThoughTheRunHoldsThemBack) {
  GkvCandidateInputs inputs;
  for (qint64 id = 1; id <= 4; ++id) inputs.prescriptions << statutoryPrescription(id);
  GkvBillingRun paid = candidatesRun("paid", {"2", "x", "3"});
  inputs.runs = {paid};
  // For a run's own candidates the hold does not apply, even though the same run is in the inputs.
  // Its unreadable entry "x" is passed over.
  EXPECT_EQ(candidateIdsOf(runCandidates(inputs, paid)), (QList<qint64>{2, 3}));
  EXPECT_EQ(candidateIdsOf(billableCandidates(inputs, {}, GkvPayerIndex::empty())), (QList<qint64>{1, 4}));
}

TEST(GkvBillableCandidates, TheSyncsChangedPrescriptionsStandInForTheStoredOnes) {
  GkvCandidateInputs inputs;
  inputs.prescriptions = {statutoryPrescription(1), statutoryPrescription(2)};
  // Same id as a stored prescription but with an amount, so the result shows which version was
  // used: 1234 for prescription 2, none for prescription 1.
  Prescription paid = statutoryPrescription(2);
  paid.coPaymentCollectedCents = 1234;
  Prescription unknown = statutoryPrescription(9);  // not in the list: not added
  const QList<GkvBillingCandidate> candidates = billableCandidates(inputs, {paid, unknown}, GkvPayerIndex::empty());
  ASSERT_EQ(candidateIdsOf(candidates), (QList<qint64>{1, 2}));
  for (const GkvBillingCandidate& c : candidates)
    EXPECT_EQ(c.prescription.coPaymentCollectedCents,
              *c.prescription.id == 2 ? std::optional<qint64>(1234) : std::nullopt);
}

TEST(GkvTherapyReports, TheReportsOfEachPatientNewestFirst) {
  const auto image = [](qint64 patient, const char* title, const char* at, bool deleted = false) {
    PatientImage i;
    i.patientId = patient;
    i.title = QString::fromUtf8(title);
    // Dereferenced without a check, so each time given to this helper has to be a valid one.
    i.createdAt = *DateTime::tryParse(QString::fromLatin1(at));
    i.deleted = deleted;
    return i;
  };
  // Only the first two images count. A title has to begin with "Therapiebericht" in this spelling,
  // with leading blanks ignored: "Befund" and the lower-case title drop out, and so does the
  // deleted image. Patients 2 and 3 therefore have no entry at all.
  const QHash<qint64, QList<DateTime>> dates = therapyReportDatesOf(
      {image(1, "Therapiebericht Januar", "2026-01-10T10:00:00Z"), image(1, "  Therapiebericht", "2026-02-10T10:00:00Z"),
       image(1, "Befund", "2026-03-10T10:00:00Z"), image(2, "Therapiebericht", "2026-01-01T10:00:00Z", true),
       image(3, "therapiebericht", "2026-01-01T10:00:00Z")});
  ASSERT_EQ(dates.size(), 1);
  ASSERT_EQ(dates.value(1).size(), 2);
  // The January image was passed in before the February one, so this order comes from sorting and
  // not from the input.
  EXPECT_TRUE(dates.value(1)[0].isAfter(dates.value(1)[1]));
}

class GkvCandidatesOverTheRepository : public testing::RepositoryTest {
 protected:
  // Signing in and wiring come before the office is loaded. If that load does not give the
  // expected office, the fatal check keeps the test body from running.
  void SetUp() override {
    signIn();
    wire();
    ASSERT_EQ(await(offices().loadOffice()), std::optional<qint64>(office()));
  }
};

TEST_F(GkvCandidatesOverTheRepository, ASecondLoadOverUnchangedDataWritesNothing) {
  Patient patient;
  patient.officeId = office();
  patient.firstName = QStringLiteral("Eva");
  patient.lastName = QStringLiteral("Muster");
  const std::optional<Patient> stored = await(entities().add(patient));
  ASSERT_TRUE(stored);
  QList<qint64> ids;
  for (int i = 0; i < 3; ++i) {
    Prescription rx = statutoryPrescription(0);
    // The helper requires an id, but here the store assigns it; the real ids are collected below.
    rx.id.reset();
    rx.officeId = office();
    rx.patientId = *stored->id;
    const std::optional<Prescription> added = await(entities().add(rx));
    ASSERT_TRUE(added);
    ids << *added->id;
  }
  GkvBillingRun billed;
  billed.officeId = office();
  billed.insurerName = QStringLiteral("AOK");
  // No status is set, and the run's default is not the rejected one, so the first prescription is
  // held back.
  billed.prescriptionIds = {QString::number(ids[0])};
  ASSERT_TRUE(await(entities().add(billed)));

  // A sync that, like the payments area's, writes only the rows whose values change.
  int syncWrites = 0;
  GkvBillingService service(
      entities(), nullptr, GkvBillingService::localTablesFrom(locator), [this, &syncWrites]() -> QCoro::Task<QList<Prescription>> {
        QList<Prescription> changed;
        for (const Prescription& rx : entities().getAll<Prescription>()) {
          // Makes the sync settle: after one pass all rows have the value, and the next pass
          // writes nothing and returns an empty list.
          if (rx.coPaymentCollectedCents == std::optional<qint64>(500)) continue;
          ++syncWrites;
          Json fields = Json::object();
          fields["co_payment_collected_cents"] = 500;
          co_await entities().updateFields<Prescription>(*rx.id, std::move(fields));
          Prescription now = rx;
          now.coPaymentCollectedCents = 500;
          changed << now;
        }
        co_return changed;
      });
  const qsizetype auditBefore = backendRows(QStringLiteral("audit_log")).size();
  const QList<GkvBillingCandidate> first = await(service.loadBillablePrescriptions());
  EXPECT_EQ(candidateIdsOf(first), (QList<qint64>{ids[1], ids[2]}));
  for (const GkvBillingCandidate& c : first) EXPECT_EQ(c.prescription.coPaymentCollectedCents, 500);
  // The sync goes over all three prescriptions, including the one the run holds back; only two of
  // them become candidates.
  EXPECT_EQ(syncWrites, 3);
  // Work still queued after the load runs first, so that the audit rows counted next include late
  // writes.
  tolvane::testing::drainEvents();

  const qsizetype auditAfterFirst = backendRows(QStringLiteral("audit_log")).size();
  // Shows that writes do reach the audit log. Without this, the equal count after the second load
  // would prove nothing.
  EXPECT_GT(auditAfterFirst, auditBefore);
  const QList<GkvBillingCandidate> second = await(service.loadBillablePrescriptions());
  tolvane::testing::drainEvents();
  EXPECT_EQ(candidateIdsOf(second), candidateIdsOf(first));
  EXPECT_EQ(syncWrites, 3);
  EXPECT_EQ(backendRows(QStringLiteral("audit_log")).size(), auditAfterFirst);

  const QList<GkvBillingRun> runs = service.loadRuns();
  ASSERT_EQ(runs.size(), 1);
  EXPECT_EQ(runs[0].insurerName, "AOK");
}

}  // namespace
}  // namespace tolvane
