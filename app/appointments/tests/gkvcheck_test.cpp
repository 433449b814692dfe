/*
 * Checks which statutory prescriptions become billing candidates, and with which positions, issues
 * and co-payment data. A Practice holds all rows as plain lists; a test adds prescriptions and
 * visits, changes single fields and then calls check, which hands the lists to
 * checkGkvPrescription. The defaults describe a prescription with complete entries, so an issue
 * that appears can be traced to the change a test made. The lists are read anew at each check, so
 * a test can edit and check several times.
 */
#include "appointments/GkvCheck.h"

#include "TestRows.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

using testrows::at;

// A statutory practice: one insurer, one patient, KG (20501) at 25,00 €.
struct Practice {
  QList<AppointmentTreatment> appointmentTreatments;
  QList<Appointment> appointments;
  QList<HealthInsurer> insurers;
  QList<Patient> patients;
  QList<PrescriptionTreatment> prescriptionTreatments;
  QList<Prescription> prescriptions;
  QList<GkvTariff> tariffs;
  QList<Treatment> treatments;
  GkvCheckOptions options;

  Practice() {
    HealthInsurer aok;
    aok.id = 1;
    aok.name = QStringLiteral("AOK");
    aok.ik = QStringLiteral("109519005");
    insurers = {aok};
    Patient patient;
    patient.id = 100;
    patient.firstName = QStringLiteral("Lena");
    patient.lastName = QStringLiteral("Böhm");
    patient.insurerId = 1;
    patient.birthDate = at(1980, 1, 1);
    patients = {patient};
    Treatment kg;
    kg.id = 5;
    kg.name = QStringLiteral("Krankengymnastik");
    kg.positionNumber = QStringLiteral("20501");
    kg.priceCents = 2500;
    treatments = {kg};
    // A fixed present keeps the payment deadline cases independent of the day the tests run.
    options.now = at(2025, 5, 15, 12);
  }

  // Adds the prescription together with its treatment link, both with the same count. The returned
  // reference points into the list, so use it before the next prescription is added: appending may
  // move the elements.
  Prescription& prescription(qint64 id, const DateTime& issued, qint64 count) {
    Prescription p;
    p.id = id;
    p.patientId = 100;
    p.insuredType = QStringLiteral("law");
    p.formType = QStringLiteral("statutory");
    p.issueDate = issued;
    p.numberOfAppointments = count;
    p.coPaymentStatus = QStringLiteral("liable");
    p.doctorBsnr = QStringLiteral("123456789");
    p.doctorLanr = QStringLiteral("987654321");
    p.icd10Code = QStringLiteral("M54.5");
    p.indicationKey = QStringLiteral("WS1");
    prescriptions.append(p);
    PrescriptionTreatment link;
    link.prescriptionId = id;
    link.treatmentId = 5;
    link.count = count;
    prescriptionTreatments.append(link);
    return prescriptions.last();
  }

  // A unit lasts 30 minutes, so two units make a visit of 3600 seconds. The treatment link is
  // needed too, because the appointment itself does not name its treatment.
  void visit(qint64 id, qint64 prescriptionId, const DateTime& start, qint64 units = 1,
             const QString& status = QStringLiteral("completed")) {
    Appointment a = testrows::appointment(id, start, start.addSeconds(1800 * units), status);
    a.prescriptionId = prescriptionId;
    a.units = units;
    appointments.append(a);
    AppointmentTreatment link;
    link.appointmentId = id;
    link.treatmentId = 5;
    appointmentTreatments.append(link);
  }

  QList<GkvBillingCandidate> check(const QSet<qint64>& billed = {}) const {
    return checkGkvPrescription(billed, appointmentTreatments, appointments, insurers, patients, prescriptionTreatments,
                                prescriptions, tariffs, treatments, options);
  }
};

// Keeps the order of the issues, so tests can compare the order as well as the content.
QStringList keysOf(const GkvBillingCandidate& candidate) {
  QStringList keys;
  for (const GkvIssue& issue : candidate.issues) keys.append(issue.key);
  return keys;
}

TEST(CheckGkvPrescription, TakesPrescriptionsWhoseUnitsAreDone) {
  Practice practice;
  practice.prescription(1, at(2025, 3, 1), 6);
  practice.visit(11, 1, at(2025, 3, 3, 9), 2);
  practice.visit(12, 1, at(2025, 3, 10, 9), 2);
  // Two visits of two units make 4 of the 6 prescribed units, which is not enough yet.
  EXPECT_TRUE(practice.check().isEmpty());
  practice.prescriptions[0].manuallyBillable = true;
  // The manual flag lets the same 4 units through. It is taken back below so that the third visit
  // alone has to complete the prescription.
  EXPECT_EQ(practice.check().size(), 1);
  practice.prescriptions[0].manuallyBillable = false;
  practice.visit(13, 1, at(2025, 3, 17, 9), 2);
  // A planned visit must not count. If it did, the position below would have more than 6 dates.
  practice.visit(14, 1, at(2025, 3, 18, 9), 1, QStringLiteral("planned"));
  const auto candidates = practice.check();
  ASSERT_EQ(candidates.size(), 1);
  const GkvBillingCandidate& c = candidates[0];
  EXPECT_EQ(c.payerName, QStringLiteral("AOK"));
  EXPECT_EQ(c.payerIk, QStringLiteral("109519005"));
  EXPECT_TRUE(c.issues.size() == 1 && c.issues[0].key == QStringLiteral("co_payment_open")) << keysOf(c).join(',').toStdString();
  ASSERT_EQ(c.positions.size(), 1);
  // There is one date per unit, not per visit: 3 visits × 2 units = 6.
  EXPECT_EQ(c.positions[0].dates.size(), 6);
  // 6 × 25,00 € = 150,00 €; 10 % is 15,00 € plus the fee of 10,00 €.
  EXPECT_EQ(c.coPaymentDueCents, 2500);
  // Nothing has been collected and no payment request was sent, so no mark can be set yet. This is
  // the state that co_payment_open reports.
  EXPECT_FALSE(c.coPaymentMark);
}

// One prescribed unit and one completed visit make the "ready" row a candidate. The other rows
// each change one thing, so that change alone explains why the candidate disappears.
TEST(CheckGkvPrescription, LeavesOutWhatIsNotAStatutoryCandidate) {
  const struct {
    const char* name;
    std::function<void(Prescription&)> edit;
    QSet<qint64> billed;
    bool candidate;
  } cases[] = {
      {"ready", [](Prescription&) {}, {}, true},
      {"insured type not exactly law", [](Prescription& p) { p.insuredType = QStringLiteral("Law"); }, {}, false},
      {"no insured type", [](Prescription& p) { p.insuredType.reset(); }, {}, false},
      {"orphan", [](Prescription& p) { p.type = QStringLiteral("orphan"); }, {}, false},
      {"bundeswehr", [](Prescription& p) { p.formType = QStringLiteral("bundeswehr"); }, {}, false},
      {"deleted", [](Prescription& p) { p.deleted = true; }, {}, false},
      {"in a billing run", [](Prescription&) {}, {1}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Practice practice;
    // The edit works on the returned reference, before anything else is added to the practice.
    c.edit(practice.prescription(1, at(2025, 3, 1), 1));
    practice.visit(11, 1, at(2025, 3, 3, 9));
    EXPECT_EQ(practice.check(c.billed).size(), c.candidate ? 1 : 0);
  }
}

TEST(CheckGkvPrescription, ReportsMissingEntriesAndALateStart) {
  Practice practice;
  Prescription& p = practice.prescription(1, at(2025, 3, 1), 1);
  // A blank entry counts as missing, just like the unset ones below.
  p.doctorBsnr = QStringLiteral(" ");
  p.doctorLanr.reset();
  p.icd10Code.reset();
  p.indicationKey.reset();
  p.coPaymentStatus.reset();
  practice.patients[0].insurerId.reset();
  practice.treatments[0].positionNumber.reset();
  // The deadline is 28 days after 1 March, which is 29 March. A first treatment on 30 March is one
  // day late.
  practice.visit(11, 1, at(2025, 3, 30, 9));
  const auto candidates = practice.check();
  ASSERT_EQ(candidates.size(), 1);
  // The comparison covers the order too, and the index 5 used below for treatment_start relies on
  // it.
  EXPECT_EQ(keysOf(candidates[0]),
            (QStringList{"doctor_bsnr", "doctor_lanr", "diagnosis", "indication_key", "position_number",
                         "treatment_start", "insurer_ik", "co_payment"}));
  // The insurer link was removed and no company is named, so the payer falls back to the
  // placeholder. It is not empty, and the missing insurer shows up as insurer_ik.
  EXPECT_EQ(candidates[0].payerName, QStringLiteral("Ohne Kostenträger"));
  EXPECT_EQ(candidates[0].issues[5].message,
            QStringLiteral("Behandlungsbeginn versäumt: Die erste Behandlung am 30.03.2025 liegt mehr als 28 Tage nach "
                           "der Ausstellung — die Verordnung ist ungültig und wird nicht abgerechnet."));

  // Urgent need shortens the start deadline to 14 days, here 15 March, and adds its reason to the
  // message. The position of the issue stays the same.
  practice.prescriptions[0].urgent = true;
  practice.prescriptions[0].insuranceCompany = QString();
  EXPECT_EQ(practice.check()[0].issues[5].message,
            QStringLiteral("Behandlungsbeginn versäumt: Die erste Behandlung am 30.03.2025 liegt mehr als 14 Tage nach "
                           "der Ausstellung (dringlicher Behandlungsbedarf) — die Verordnung ist ungültig und wird nicht "
                           "abgerechnet."));

  // With an empty index the name decides: "insurer" needs an empty name,
  // which resolution never gives.
  const GkvBillingCandidate bare = candidates[0];
  EXPECT_FALSE(keysOf(bare).contains(QStringLiteral("insurer")));
  // Calling the basic check directly with default values reaches the issue that the full path
  // above cannot produce.
  EXPECT_EQ(basicGkvIssues(GkvPrescriptionBasics{})[0].key, QStringLiteral("insurer"));
}

// From 3 to 23 March there are 19 days without treatment, 4 to 22 March. That is more than 14, so
// the visits of 23 and 25 March are both cut off.
TEST(CheckGkvPrescription, CutsOffAppointmentsAfterAnInterruption) {
  Practice practice;
  practice.prescription(1, at(2025, 3, 1), 3);
  practice.visit(11, 1, at(2025, 3, 3, 9));
  practice.visit(12, 1, at(2025, 3, 23, 9));
  practice.visit(13, 1, at(2025, 3, 25, 9));
  const auto candidates = practice.check();
  // The prescription stays a candidate although just 1 of its 3 units is left to bill. Visits
  // after the cut-off still count towards completion.
  ASSERT_EQ(candidates.size(), 1);
  ASSERT_EQ(candidates[0].positions.size(), 1);
  EXPECT_EQ(candidates[0].positions[0].dates, (QList<DateTime>{at(2025, 3, 3, 9)}));
  // The interruption comes before the other issues, and as a warning.
  const GkvIssue& cut = candidates[0].issues[0];
  EXPECT_EQ(cut.severity, GkvIssueSeverity::warning);
  EXPECT_EQ(cut.key, QStringLiteral("interruption"));
  EXPECT_EQ(cut.message, QStringLiteral("2 Termine ab dem 23.03.2025 nicht abrechenbar: Zwischen dem 03.03.2025 und dem "
                                        "23.03.2025 liegen 19 Tage ohne Behandlung und auf der Verordnung steht kein "
                                        "Kennbuchstabe (T, K oder F) — ab dem 23.03.2025 ist sie nicht mehr gültig. Sie "
                                        "fehlen in der Abrechnung."));
}

// An empty mark and mark 0 are different results: empty means that no mark is decided, 0 is a mark
// of its own. The present is 15 May 2025, 12:00. A request of 30 April has its 14 days behind it
// and gives mark 2; one of 5 May runs until 19 May and leaves the mark empty.
TEST(CheckGkvPrescription, MarksTheCoPayment) {
  const struct {
    const char* name;
    std::function<void(Practice&)> edit;
    std::optional<int> mark;
    qint64 collected;
    std::optional<QString> openText;
  } cases[] = {
      {"collected one cent", [](Practice& p) { p.prescriptions[0].coPaymentCollectedCents = 1; }, 3, 1, {}},
      {"request 15 days ago", [](Practice& p) { p.prescriptions[0].coPaymentReminderSentAt = at(2025, 4, 30, 12); }, 2, 0,
       {}},
      {"request 10 days ago",
       [](Practice& p) { p.prescriptions[0].coPaymentReminderSentAt = at(2025, 5, 5, 12); },
       {},
       0,
       QStringLiteral("Zahlungsfrist der Aufforderung läuft noch bis 19.05.2025 — danach ist die Abrechnung mit "
                      "Kennzeichen 2 möglich.")},
      {"exempt patient", [](Practice& p) { p.patients[0].coPaymentExempt = true; }, 1, 0, {}},
      {"under 18", [](Practice& p) { p.patients[0].birthDate = at(2010, 1, 1); }, 1, 0, {}},
      {"nothing due", [](Practice& p) { p.treatments[0].priceCents = 0; }, 0, 0, {}},
      {"no status: no mark and no warning", [](Practice& p) { p.prescriptions[0].coPaymentStatus.reset(); }, {}, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Practice practice;
    practice.prescription(1, at(2025, 3, 1), 1);
    practice.visit(11, 1, at(2025, 3, 3, 9));
    // The edits reach into prescriptions[0], so the prescription must have been added before.
    c.edit(practice);
    // value(0) gives a default candidate if the list is empty, so a missing candidate fails the
    // comparisons instead of reading past the end.
    const auto candidate = practice.check().value(0);
    EXPECT_EQ(candidate.coPaymentMark, c.mark);
    EXPECT_EQ(candidate.collectedCoPaymentCents, c.collected);
    const auto open = std::find_if(candidate.issues.cbegin(), candidate.issues.cend(),
                                   [](const GkvIssue& i) { return i.key == QStringLiteral("co_payment_open"); });
    // A row without a text demands that the issue is absent altogether, not merely that its
    // message differs.
    if (c.openText) {
      ASSERT_NE(open, candidate.issues.cend());
      EXPECT_EQ(open->message, *c.openText);
    } else {
      EXPECT_EQ(open, candidate.issues.cend());
    }
    // An empty mark compares unequal to 1, so this runs for the exempt patient and the minor, who
    // owe nothing.
    if (c.mark == 1) {
      EXPECT_EQ(candidate.coPaymentDueCents, 0);
    }
  }
}

TEST(CheckGkvPrescription, ARunsPercentageAndFeeReplaceTheOwnOnes) {
  Practice practice;
  // Ten percent of this price falls exactly on half a cent, so rounding down would show as 1234.
  practice.treatments[0].priceCents = 12345;
  practice.prescription(1, at(2025, 3, 1), 1);
  practice.visit(11, 1, at(2025, 3, 3, 9));
  practice.options.coPaymentPercent = 10;
  practice.options.prescriptionFeeCents = 1000;
  // 1 234,5 cents rounded away from zero, plus the fee.
  EXPECT_EQ(practice.check()[0].coPaymentDueCents, 1235 + 1000);
}

TEST(CheckGkvPrescription, SortsByPayerName) {
  Practice practice;
  HealthInsurer barmer;
  barmer.id = 2;
  barmer.name = QStringLiteral("BARMER");
  barmer.ik = QStringLiteral("104940005");
  practice.insurers.append(barmer);
  // The prescription of the later name is added first, so the expected order cannot come from the
  // order of input. The lower-case names also have to be matched to the insurer records, whose
  // spelling appears in the result.
  practice.prescription(1, at(2025, 3, 1), 1).insuranceCompany = QStringLiteral("barmer");
  practice.prescription(2, at(2025, 3, 1), 1).insuranceCompany = QStringLiteral("aok");
  // The patient's insurer link must go, because it is used before a company name and would give
  // both prescriptions the same payer.
  practice.patients[0].insurerId.reset();
  practice.visit(11, 1, at(2025, 3, 3, 9));
  practice.visit(12, 2, at(2025, 3, 4, 9));
  const auto candidates = practice.check();
  ASSERT_EQ(candidates.size(), 2);
  EXPECT_EQ(candidates[0].payerName, QStringLiteral("AOK"));
  EXPECT_EQ(candidates[1].payerName, QStringLiteral("BARMER"));
}

}  // namespace
}  // namespace tolvane
