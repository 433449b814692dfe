// A recount with the candidates of the pass before kept: a change builds
// exactly the candidates it touches anew, and every candidate equals the one
// a pass without kept candidates makes.

#include "billing/gkv/GkvBillingService.h"

#include <gtest/gtest.h>

#include <functional>

namespace tolvane {
namespace {

// Each test runs the candidate calculation several times with one memo and changes the inputs or
// the time in between. Two things are checked: the memo names exactly the prescriptions built in
// the last pass, and the result equals that of a pass without a memo. The three prescriptions
// share insurer, treatments and tariff but have their own patients and appointments, so a change
// touches either one candidate or all. The time is passed in explicitly throughout, since a
// candidate may depend on it.
const DateTime kNow = DateTime::local(2026, 1, 1);

PrescriptionTreatment prescribed(qint64 prescription, qint64 treatment, qint64 count) {
  PrescriptionTreatment link;
  link.prescriptionId = prescription;
  link.treatmentId = treatment;
  link.count = count;
  return link;
}

AppointmentTreatment given(qint64 appointment, qint64 treatment) {
  AppointmentTreatment link;
  link.appointmentId = appointment;
  link.treatmentId = treatment;
  return link;
}

// Three statutory prescriptions of three patients, two completed
// appointments each, one treatment with a tariff.
GkvCandidateInputs practice() {
  GkvCandidateInputs in;
  Treatment kg;
  kg.id = 1;
  kg.name = QStringLiteral("Krankengymnastik");
  kg.positionNumber = QStringLiteral("20501");
  kg.priceCents = 2500;
  // A copy with the same price but another position number, for which there is no tariff. Nothing
  // uses it until a test assigns it to an appointment.
  Treatment mt = kg;
  mt.id = 2;
  mt.name = QStringLiteral("Manuelle Therapie");
  mt.positionNumber = QStringLiteral("20507");
  in.treatments = {kg, mt};
  GkvTariff tariff;
  tariff.positionNumber = QStringLiteral("20501");
  tariff.priceCents = 2600;
  in.tariffs = {tariff};
  HealthInsurer aok;
  aok.id = 1;
  aok.name = QStringLiteral("AOK");
  aok.ik = QStringLiteral("109519005");
  in.insurers = {aok};
  // Runs on across the prescriptions: prescription i has the appointments 2i-1 and 2i. In the
  // lists, indexes 0 and 1 belong to prescription 1, 2 and 3 to prescription 2, 4 and 5 to
  // prescription 3. The changes below rely on this.
  qint64 appointment = 0;
  for (qint64 i = 1; i <= 3; ++i) {
    Patient p;
    p.id = i;
    p.firstName = QStringLiteral("Vorname%1").arg(i);
    p.lastName = QStringLiteral("Nachname%1").arg(i);
    p.insurerId = 1;
    in.patients << p;
    Prescription rx;
    rx.id = i;
    rx.patientId = i;
    rx.insuredType = QStringLiteral("law");
    rx.formType = QStringLiteral("statutory");
    rx.coPaymentStatus = QStringLiteral("liable");
    // Both appointments made below are completed, so each prescription is due. With one of them
    // cancelled it no longer is.
    rx.numberOfAppointments = 2;
    rx.issueDate = DateTime::local(2025, 3, 1);
    in.prescriptions << rx;
    in.prescriptionTreatments << prescribed(i, 1, 2);
    for (int k = 0; k < 2; ++k) {
      Appointment a;
      a.id = ++appointment;
      a.patientId = i;
      a.prescriptionId = i;
      a.status = QStringLiteral("completed");
      a.start = DateTime::local(2025, 3, 4 + 7 * k, 9);
      a.end = a.start.addSeconds(1800);
      in.appointments << a;
      in.appointmentTreatments << given(*a.id, 1);
    }
  }
  return in;
}

// Every value of a candidate, so that a kept one is seen to equal a new one.
void expectSameCandidates(const QList<GkvBillingCandidate>& kept, const QList<GkvBillingCandidate>& fresh) {
  // A fatal failure leaves only this function, which is enough to keep the loop from reading past
  // the shorter list. The caller goes on.
  ASSERT_EQ(kept.size(), fresh.size());
  for (qsizetype i = 0; i < kept.size(); ++i) {
    const GkvBillingCandidate& a = kept[i];
    const GkvBillingCandidate& b = fresh[i];
    // Candidates are compared by position, so a pass with kept ones must also return them in the
    // same order.
    EXPECT_EQ(a.prescription, b.prescription) << i;
    EXPECT_EQ(a.patient, b.patient) << i;
    EXPECT_EQ(a.payerName, b.payerName) << i;
    EXPECT_EQ(a.payerIk, b.payerIk) << i;
    EXPECT_EQ(a.positions, b.positions) << i;
    EXPECT_EQ(a.issues, b.issues) << i;
    EXPECT_EQ(a.coPaymentDueCents, b.coPaymentDueCents) << i;
    EXPECT_EQ(a.coPaymentMark, b.coPaymentMark) << i;
    EXPECT_EQ(a.collectedCoPaymentCents, b.collectedCoPaymentCents) << i;
  }
}

// For comparisons in which the order of building does not matter.
QList<qint64> sorted(QList<qint64> ids) {
  std::sort(ids.begin(), ids.end());
  return ids;
}

// One altered input: apply runs between the first and second pass over the same memo, and built
// lists in ascending order what the second pass must build.
struct Change {
  const char* name;
  std::function<void(GkvCandidateInputs&)> apply;
  QList<qint64> built;  // the prescriptions whose candidates are built anew
};

TEST(GkvCandidateMemo, AChangeBuildsExactlyTheCandidatesItTouches) {
  // Changes to a prescription's own rows touch that prescription: appointmentTreatments[4] belongs
  // to appointment 5 and so to prescription 3. Tariffs and treatments are shared, so one changed
  // value there means all three are built again.
  const QList<Change> changes = {
      {"nothing", [](GkvCandidateInputs&) {}, {}},
      {"an appointment moved", [](GkvCandidateInputs& in) { in.appointments[2].start = in.appointments[2].start.addDays(1); }, {2}},
      {"an appointment's units", [](GkvCandidateInputs& in) { in.appointments[3].units = 2; }, {2}},
      {"an appointment's treatment", [](GkvCandidateInputs& in) { in.appointmentTreatments[4].treatmentId = 2; }, {3}},
      {"an appointment's second treatment",
       [](GkvCandidateInputs& in) { in.appointmentTreatments << given(1, 2); },
       {1}},
      {"an appointment moved to another prescription",
       [](GkvCandidateInputs& in) {
         // Touches both sides: prescription 1 loses the appointment and prescription 2 gains it.
         // Prescription 1 has only one appointment left, so it is marked manually billable to
         // remain a candidate.
         in.appointments[0].prescriptionId = 2;
         in.prescriptions[0].manuallyBillable = true;
       },
       {1, 2}},
      {"a prescribed count", [](GkvCandidateInputs& in) { in.prescriptionTreatments[1].count = 1; }, {2}},
      {"the prescription", [](GkvCandidateInputs& in) { in.prescriptions[2].doctorLanr = QStringLiteral("123456789"); }, {3}},
      {"the patient", [](GkvCandidateInputs& in) { in.patients[0].coPaymentExempt = true; }, {1}},
      {"a therapy report", [](GkvCandidateInputs& in) { (*in.therapyReportDates)[2] = {DateTime::local(2025, 3, 20)}; }, {2}},
      {"the tariffs", [](GkvCandidateInputs& in) { in.tariffs[0].priceCents = 2700; }, {1, 2, 3}},
      {"the treatments", [](GkvCandidateInputs& in) { in.treatments[0].positionNumber = QStringLiteral("20502"); }, {1, 2, 3}},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    GkvCandidateInputs in = practice();
    // Set before the first pass, because one of the changes writes into this map and an empty
    // optional must not be dereferenced. It also keeps the map's mere presence from counting as a
    // change.
    in.therapyReportDates.emplace();
    GkvCandidateMemo memo;
    const QList<GkvBillingCandidate> first = billableCandidates(in, {}, GkvPayerIndex::empty(), kNow, &memo);
    ASSERT_EQ(first.size(), 3);
    // The memo starts empty, so the first pass has to build everything.
    EXPECT_EQ(sorted(memo.builtInLastPass()), (QList<qint64>{1, 2, 3}));
    change.apply(in);
    const QList<GkvBillingCandidate> kept = billableCandidates(in, {}, GkvPayerIndex::empty(), kNow, &memo);
    EXPECT_EQ(sorted(memo.builtInLastPass()), change.built);
    // The yardstick is a pass over the same changed inputs without a memo. A kept candidate that
    // should have been rebuilt would differ here even if the list of built ones looked right.
    expectSameCandidates(kept, billableCandidates(in, {}, GkvPayerIndex::empty(), kNow));
  }
}

TEST(GkvCandidateMemo, TheSyncsChangedPrescriptionIsBuiltAnewAndAPrescriptionNoLongerDueIsLetGo) {
  GkvCandidateInputs in = practice();
  GkvCandidateMemo memo;
  billableCandidates(in, {}, GkvPayerIndex::empty(), kNow, &memo);
  Prescription paid = in.prescriptions[1];
  // Only the copy changes; the stored prescription in the inputs keeps its value. The memo must
  // therefore notice the version passed in beside the inputs.
  paid.coPaymentCollectedCents = 1000;
  const QList<GkvBillingCandidate> synced = billableCandidates(in, {paid}, GkvPayerIndex::empty(), kNow, &memo);
  EXPECT_EQ(memo.builtInLastPass(), (QList<qint64>{2}));
  expectSameCandidates(synced, billableCandidates(in, {paid}, GkvPayerIndex::empty(), kNow));

  // Without the sync's version the stored one is built again. The third
  // prescription's appointment is cancelled: it is no candidate; done
  // again, it is built anew, not taken from before the cancellation.
  in.appointments[5].status = QStringLiteral("cancelled");
  EXPECT_EQ(billableCandidates(in, {}, GkvPayerIndex::empty(), kNow, &memo).size(), 2);
  // Prescription 2 goes back from the sync's version to the stored one. Prescription 3 is no
  // longer a candidate and is not built.
  EXPECT_EQ(memo.builtInLastPass(), (QList<qint64>{2}));
  in.appointments[5].status = QStringLiteral("completed");
  const QList<GkvBillingCandidate> again = billableCandidates(in, {}, GkvPayerIndex::empty(), kNow, &memo);
  // The inputs are now the same as before the cancellation, yet prescription 3 is built: its entry
  // was dropped in the pass in which it was not due.
  EXPECT_EQ(memo.builtInLastPass(), (QList<qint64>{3}));
  expectSameCandidates(again, billableCandidates(in, {}, GkvPayerIndex::empty(), kNow));
}

TEST(GkvCandidateMemo, ACandidateThatReadsTheTimeIsBuiltAnewAtAnotherTime) {
  GkvCandidateInputs in = practice();
  // An unanswered co-payment request: billable with mark 2 once 14 days have passed.
  in.prescriptions[0].coPaymentReminderSentAt = DateTime::local(2025, 12, 25);
  GkvCandidateMemo memo;
  const QList<GkvBillingCandidate> early = billableCandidates(in, {}, GkvPayerIndex::empty(), kNow, &memo);
  // Seven days after the reminder of 25 December at kNow, 17 days at this time, so the limit of 14
  // lies between the two passes.
  const DateTime later = kNow.addDays(10);
  const QList<GkvBillingCandidate> late = billableCandidates(in, {}, GkvPayerIndex::empty(), later, &memo);
  // The other two candidates do not read the time and are kept although it has changed.
  EXPECT_EQ(memo.builtInLastPass(), (QList<qint64>{1}));
  expectSameCandidates(late, billableCandidates(in, {}, GkvPayerIndex::empty(), later));
  const auto markOf = [](const QList<GkvBillingCandidate>& list) {
    for (const GkvBillingCandidate& c : list)
      if (c.prescription.id == 1) return c.coPaymentMark;
    // Tells a missing prescription (-1) from one without a mark (nullopt). The type is spelled out
    // because both returns of the lambda must have the same one.
    return std::optional<int>(-1);
  };
  EXPECT_EQ(markOf(early), std::nullopt);
  EXPECT_EQ(markOf(late), std::optional<int>(2));
}

// The second pass builds nothing, so nothing reads the clock in it. That a candidate depends on
// the time must be kept along with it, or the second pass would name no readers.
TEST(GkvCandidateMemo, AKeptCandidateThatReadTheTimeIsStillNamedAsOneThatDid) {
  GkvCandidateInputs in = practice();
  in.prescriptions[0].coPaymentReminderSentAt = DateTime::local(2025, 12, 25);
  GkvCandidateMemo memo;
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    // New in each pass, so that the second list cannot contain an entry left over from the first.
    QList<qint64> readers;
    GkvCheckOptions options;
    options.now = kNow;
    options.memo = &memo;
    options.readTheTime = &readers;
    checkGkvPrescription({}, in.appointmentTreatments, in.appointments, in.insurers, in.patients,
                         in.prescriptionTreatments, in.prescriptions, in.tariffs, in.treatments, options);
    if (pass == 0)
      EXPECT_EQ(memo.builtInLastPass(), (QList<qint64>{1, 2, 3}));
    else
      EXPECT_TRUE(memo.builtInLastPass().isEmpty());
    EXPECT_EQ(readers, (QList<qint64>{1}));
  }
}

}  // namespace
}  // namespace tolvane
