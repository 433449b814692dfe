/*
 * Checks the rules on a single appointment and its surroundings: time changes, deletion, no-show
 * fees, consents, the sequence on a prescription and the hints still open. The rules take rows,
 * viewer and current moment as arguments, so the tests need only rows built in memory and fixed
 * dates. Small builders supply a baseline row, and a test then changes what its case turns on.
 * Some tests change one row step by step, so the order of their expectations matters.
 */
#include "appointments/AppointmentDetailRules.h"
#include "model/Communication.h"
#include "model/DomainRules.h"
#include "model/PatientRecords.h"

#include "TestRows.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

using testrows::appointment;
using testrows::at;
using testrows::detailsOf;

// Appointment 5 on 4 May 2026, 09:00 to 10:00, on the given prescription or on none. Despite the
// name the status can be replaced. The id marks it as stored; tests reset it to get an unsaved
// one.
Appointment plannedOn(std::optional<qint64> prescriptionId, const QString& status = QStringLiteral("planned")) {
  Appointment row = appointment(5, at(2026, 5, 4, 9), at(2026, 5, 4, 10), status);
  row.prescriptionId = prescriptionId;
  return row;
}

// The rule returns the text of the refusal, or nullopt when the change is allowed. The returned
// text therefore also shows which check came first.
TEST(AppointmentTimeChange, RefusesByStatusThenBillingThenPermission) {
  const QSet<qint64> billed{7};
  const std::optional<QString> noRight = QStringLiteral("Keine Berechtigung");
  // Status, billed prescription 7 and missing permission all speak against this change, and the
  // status is the one reported.
  EXPECT_EQ(timeChangeRefusal(plannedOn(7, QStringLiteral("completed")), 7, billed, noRight),
            QStringLiteral("Termine mit Status \"Stattgefunden\" können nicht verschoben werden."));
  // Requested appointments are refused here, although the calendar lets one resize them.
  EXPECT_EQ(timeChangeRefusal(plannedOn({}, QStringLiteral("requested")), {}, {}, std::nullopt),
            QStringLiteral("Termine mit Status \"Anfrage\" können nicht verschoben werden."));
  // Planned and permitted, so that prescription 7 being in the billed set is the only ground left.
  EXPECT_EQ(timeChangeRefusal(plannedOn(7), 7, billed, std::nullopt),
            QStringLiteral("Das Rezept wurde bereits abgerechnet – der Termin kann nicht mehr geändert werden."));
  // Prescription 8 is not billed, so the caller's permission text comes back unchanged; without
  // such a text the next line allows the move.
  EXPECT_EQ(timeChangeRefusal(plannedOn(8), 8, billed, noRight), noRight);
  EXPECT_EQ(timeChangeRefusal(plannedOn(8), 8, billed, std::nullopt), std::nullopt);
  EXPECT_EQ(appointmentTimeChangeAction(), QStringLiteral("Termine erstellen, verschieben oder absagen"));
}

// Deleting takes an administrator, a stored id and no billed prescription. Detaching also needs a
// prescription to detach from, which is why the third case may delete but not detach.
TEST(AppointmentDeletion, OnlyAdministratorsOnUnbilledPrescriptions) {
  const QSet<qint64> billed{7};
  Appointment unsaved = plannedOn({});
  // Without an id there is no stored row, so even an administrator can neither delete nor detach
  // it.
  unsaved.id.reset();
  const struct {
    Appointment appointment;
    UserRole role;
    bool mayDelete, mayDetach;
  } cases[] = {
      {plannedOn(8), UserRole::admin, true, true},
      {plannedOn(7), UserRole::admin, false, false},
      {plannedOn({}), UserRole::admin, true, false},
      {unsaved, UserRole::admin, false, false},
      {plannedOn({}), UserRole::receptionist, false, false},
      {plannedOn(8), UserRole::therapist, false, false},
  };
  for (const auto& c : cases) {
    // Also printed on failure, with 0 for none, because all cases fail on the same line and need
    // telling apart.
    const auto prescription = c.appointment.prescriptionId;
    EXPECT_EQ(canDeleteAppointment(c.appointment, c.role, prescription, billed), c.mayDelete)
        << storedName(c.role).toStdString() << " " << prescription.value_or(0);
    EXPECT_EQ(canDetachFromPrescription(c.appointment, c.role, prescription, billed), c.mayDetach)
        << storedName(c.role).toStdString() << " " << prescription.value_or(0);
  }
}

// The two special prices stay unset when left out, which lets a test check the fallback to the
// regular price.
Treatment pricedTreatment(qint64 price, std::optional<qint64> bg = {}, std::optional<qint64> selfPay = {}) {
  Treatment row;
  row.priceCents = price;
  row.bgPriceCents = bg;
  row.selfPayPriceCents = selfPay;
  return row;
}

// An office that charges a share of the treatment price, given in whole percent, in place of a
// fixed amount.
Office percentOffice(qint64 percent) {
  Office office;
  office.noShowFeeMode = QStringLiteral("percent");
  office.noShowFeePercent = percent;
  return office;
}

// Prices are added up first and the percentage is taken from the sum, not from each treatment. All
// amounts are in cents.
TEST(NoShowFee, TakesThePercentOfTheTreatmentsRoundedHalfUp) {
  AppointmentWithDetails item = detailsOf(plannedOn({}, QStringLiteral("didNotShowUp")));
  item.treatments = {pricedTreatment(3000, 4000, 3500), pricedTreatment(1550, {}, 1800)};
  // The sum depends on the insurance: regular prices give 3000 + 1550 = 4550. For the professional
  // association it is 4000 + 1550 = 5550, as the second treatment has no such price and falls back
  // to its regular one. Self-payers owe 3500 + 1800 = 5300.
  EXPECT_EQ(treatmentPriceSum(item, QStringLiteral("law")), 4550);
  EXPECT_EQ(treatmentPriceSum(item, QStringLiteral("professionalAssociation")), 5550);
  EXPECT_EQ(treatmentPriceSum(item, QStringLiteral("selfPayer")), 5300);
  EXPECT_EQ(noShowFeeCents(item, QStringLiteral("law"), percentOffice(10)), 455);
  // 15 percent of 4550 is 682.5, and the half cent is rounded up to 683.
  EXPECT_EQ(noShowFeeCents(item, QStringLiteral("law"), percentOffice(15)), 683);
  // A share of zero means no fee at all, reported as nullopt and not as an amount of 0.
  EXPECT_EQ(noShowFeeCents(item, QStringLiteral("law"), percentOffice(0)), std::nullopt);
  Office fixed;
  // The mode is recognised in spite of capitals and surrounding spaces.
  fixed.noShowFeeMode = QStringLiteral(" Fixed ");
  fixed.noShowFeeCents = 2500;
  // A fixed fee depends on neither insurance nor treatment prices, so no insurance type is passed.
  EXPECT_EQ(noShowFeeCents(item, {}, fixed), 2500);
  fixed.noShowFeeCents = 0;
  EXPECT_EQ(noShowFeeCents(item, {}, fixed), std::nullopt);
  // Without an office there is no fee setting to go by, hence no fee.
  EXPECT_EQ(noShowFeeCents(item, {}, std::nullopt), std::nullopt);
  // With no treatments the sum is 0, and 15 percent of that again counts as no fee.
  item.treatments.clear();
  EXPECT_EQ(noShowFeeCents(item, QStringLiteral("law"), percentOffice(15)), std::nullopt);
}

// With nullopt as insurance type the patient's own decides: selfPayer takes 3500, where the
// regular price would be 3000.
TEST(NoShowFee, UsesThePatientsInsuranceWithoutAGivenOne) {
  AppointmentWithDetails item = detailsOf(plannedOn({}));
  // The patient hangs on the item as a shared row, so the test changes a copy and puts that in its
  // place.
  auto patient = std::make_shared<Patient>(*item.patient);
  patient->insuranceType = QStringLiteral("selfPayer");
  item.patient = patient;
  item.treatments = {pricedTreatment(3000, {}, 3500)};
  EXPECT_EQ(treatmentPriceSum(item, std::nullopt), 3500);
}

// Only status and deleted mark vary, as these decide whether the invoice still counts for the fee.
Invoice detailNoShowInvoice(const QString& status, bool deleted = false) {
  Invoice row;
  row.id = 90;
  row.status = status;
  row.deleted = deleted;
  return row;
}

// The appointment's status comes first: a planned one has no fee even with a draft invoice. For
// no-shows and late cancellations a live invoice then decides: draft is still open, issued is
// invoiced, paid is paid. A deleted or cancelled invoice is passed over, and the flags of
// appointment and office take its place.
TEST(NoShowFeeBilling, FollowsTheLiveInvoiceElseTheFlags) {
  Office counted;
  // In such an office a no-show without a live invoice has no separate fee, so the state is none
  // and not open.
  counted.noShowsAsAppointments = true;
  Appointment nonBillable = plannedOn({}, QStringLiteral("didNotShowUp"));
  // This mark goes before the office setting: the last case has both and still expects
  // billedWithPrescription.
  nonBillable.nonBillable = true;
  const struct {
    Appointment appointment;
    std::optional<Invoice> invoice;
    std::optional<Office> office;
    NoShowFeeState expected;
  } cases[] = {
      {plannedOn({}), detailNoShowInvoice(QStringLiteral("draft")), std::nullopt, NoShowFeeState::none},
      {plannedOn({}, QStringLiteral("didNotShowUp")), detailNoShowInvoice(QStringLiteral("draft")), std::nullopt,
       NoShowFeeState::open},
      {plannedOn({}, QStringLiteral("canceledLate")), detailNoShowInvoice(QStringLiteral("issued")), std::nullopt,
       NoShowFeeState::invoiced},
      {plannedOn({}, QStringLiteral("didNotShowUp")), detailNoShowInvoice(QStringLiteral(" PAID")), std::nullopt,
       NoShowFeeState::paid},
      {plannedOn({}, QStringLiteral("didNotShowUp")), detailNoShowInvoice(QStringLiteral("cancelled")), counted,
       NoShowFeeState::none},
      {plannedOn({}, QStringLiteral("didNotShowUp")), detailNoShowInvoice(QStringLiteral("issued"), true), std::nullopt,
       NoShowFeeState::open},
      {nonBillable, detailNoShowInvoice(QStringLiteral("cancelled")), std::nullopt, NoShowFeeState::billedWithPrescription},
      {nonBillable, std::nullopt, counted, NoShowFeeState::billedWithPrescription},
  };
  // The message dereferences the status, so a new case must have one set; a missing invoice prints
  // as a dash.
  for (const auto& c : cases)
    EXPECT_EQ(noShowFeeState(c.appointment, c.invoice, c.office), c.expected)
        << c.appointment.status->toStdString() << " " << (c.invoice ? c.invoice->status.toStdString() : "-");
}

// Only the first combination may bill. The others each change one thing: the viewer is a
// therapist, the appointment has no id, or the fee is already invoiced.
TEST(NoShowFeeBilling, OnlyNonTherapistsBillAnOpenFeeOfAStoredAppointment) {
  const Appointment stored = plannedOn({}, QStringLiteral("didNotShowUp"));
  Appointment unsaved = stored;
  unsaved.id.reset();
  EXPECT_TRUE(mayBillNoShowFee(NoShowFeeState::open, false, stored));
  EXPECT_FALSE(mayBillNoShowFee(NoShowFeeState::open, true, stored));
  EXPECT_FALSE(mayBillNoShowFee(NoShowFeeState::open, false, unsaved));
  EXPECT_FALSE(mayBillNoShowFee(NoShowFeeState::invoiced, false, stored));
}

// The row keeps its roles as one text, so the list goes through storedTherapistRoles to get the
// form the rules read back.
Therapist detailTherapist(qint64 id, QList<TherapistRole> roles, bool active = true) {
  Therapist row = testrows::therapist(id);
  row.roles = storedTherapistRoles(roles);
  row.active = active;
  return row;
}

// The kinds come from the roles in the team, and two physiotherapists add theirs only once. The
// appointment's own kind is added even if nobody in the team offers it, so its current value stays
// selectable.
TEST(AppointmentTypeChoice, OffersTheTeamsKindsPlusTheAppointmentsOwn) {
  Appointment sport = plannedOn({});
  // The leading space checks that a stored type is still recognised when it is not trimmed.
  sport.type = QStringLiteral(" Sporttherapie");
  const QList<Therapist> physios{detailTherapist(1, {TherapistRole::physiotherapist}),
                                 detailTherapist(2, {TherapistRole::physiotherapist})};
  const auto types = availableAppointmentTypes(physios, sport);
  EXPECT_EQ(types, (QList<AppointmentType>{AppointmentType::physiotherapie, AppointmentType::sporttherapie}));
  // A choice is shown for two kinds but not for a single one, where there is nothing to choose.
  EXPECT_TRUE(showsTypeChoice(types));
  EXPECT_EQ(availableAppointmentTypes(physios, plannedOn({})), QList<AppointmentType>{AppointmentType::physiotherapie});
  EXPECT_FALSE(showsTypeChoice({AppointmentType::physiotherapie}));
  // The result has its own order, not the team's: the Heilpraktiker stands first here but comes
  // after sports therapy below.
  const QList<Therapist> mixed{detailTherapist(1, {TherapistRole::heilpraktiker}),
                               detailTherapist(2, {TherapistRole::sportTherapist}),
                               detailTherapist(3, {TherapistRole::physiotherapist}, /*active=*/false)};
  EXPECT_EQ(availableAppointmentTypes(mixed, plannedOn({})),
            (QList<AppointmentType>{AppointmentType::sporttherapie, AppointmentType::heilpraktiker,
                                    AppointmentType::physiotherapie}));
  // With an empty team physiotherapy is still offered, so the list does not come back empty.
  EXPECT_EQ(availableAppointmentTypes({}, plannedOn({})), QList<AppointmentType>{AppointmentType::physiotherapie});
}

// One item is changed step by step, and each expectation builds on the state before it. A
// prescription id alone is not enough; the insurance must be known and statutory.
TEST(VideoTherapySwitch, ShownWhenSetOrOnAStatutoryPrescription) {
  AppointmentWithDetails item = detailsOf(plannedOn(7));
  EXPECT_FALSE(videoTherapyAvailable(item));
  item.setPrescriptionValues(QStringLiteral("private"), std::nullopt);
  EXPECT_FALSE(videoTherapyAvailable(item));
  item.setPrescriptionValues(QStringLiteral("statutory"), std::nullopt);
  EXPECT_TRUE(videoTherapyAvailable(item));
  // A blocker hides the switch even though the statutory prescription is still set.
  item.appointment.edit().blocker = true;
  EXPECT_FALSE(videoTherapyAvailable(item));
  // A switch that is already on stays visible, and this goes before the blocker set above.
  item.appointment.edit().videoTherapy = true;
  EXPECT_TRUE(videoTherapyAvailable(item));
}

// A deleted signature keeps its kind, version and time, so only the mark tells it from a valid
// one.
PatientSignature signature(const QString& kind, const QString& version, const DateTime& signedAt,
                           bool deleted = false) {
  PatientSignature row;
  row.documentType = kind;
  row.documentVersion = version;
  row.signedAt = signedAt;
  row.deleted = deleted;
  return row;
}

// A practice text last edited at `changedAt`; its stored version is
// informational only.
OfficeDocument document(const QString& kind, const QString& version, const DateTime& changedAt) {
  OfficeDocument row;
  row.type = kind;
  row.version = version;
  row.content = QStringLiteral("Text ") + version;
  row.contentChangedAt = changedAt;
  row.updatedAt = changedAt;
  return row;
}

// The signing time is compared with the time the text last changed, here 1 January 2026.
// Signatures of other kinds and deleted ones do not count.
TEST(ConsentStatus, ComparesTheNewestSignatureWithTheCurrentDocument) {
  const QString privacy = QStringLiteral("datenschutz");
  const QList<OfficeDocument> documents{document(privacy, QStringLiteral("2.0"), at(2026, 1, 1))};
  EXPECT_EQ(consentStatusOf(privacy, {}, documents), ConsentStatus::unsigned_);
  // Signed after the text changed and in the right version, but deleted, so it counts as never
  // signed.
  EXPECT_EQ(consentStatusOf(privacy, {signature(privacy, QStringLiteral("2.0"), at(2026, 2, 1), true)}, documents),
            ConsentStatus::unsigned_);
  const QList<PatientSignature> signatures{signature(privacy, QStringLiteral("2.0"), at(2026, 2, 1)),
                                           signature(privacy, QStringLiteral("1.0"), at(2025, 2, 1)),
                                           signature(QStringLiteral("einwilligung"), QStringLiteral("1.0"),
                                                     at(2026, 3, 1))};
  // The newest privacy signature, of 1 February 2026, lies after the change of 1 January. Taking
  // the one from 2025 instead would give outdated.
  EXPECT_EQ(consentStatusOf(privacy, signatures, documents), ConsentStatus::signed_);
  // Signed before the text was last edited.
  const QList<PatientSignature> old{signature(privacy, QStringLiteral("1.0"), at(2025, 2, 1))};
  EXPECT_EQ(consentStatusOf(privacy, old, documents), ConsentStatus::outdated);
  // Without a practice document of the kind any signature counts.
  EXPECT_EQ(consentStatusOf(QStringLiteral("einwilligung"), signatures, documents), ConsentStatus::signed_);
}

// One hour long and on prescription 7, so rows built this way belong to the same sequence.
AppointmentWithDetails onPrescription(qint64 id, const DateTime& start, const QString& status = QStringLiteral("planned"),
                                      bool deleted = false) {
  Appointment row = appointment(id, start, start.addSeconds(3600), status);
  row.prescriptionId = 7;
  row.deleted = deleted;
  return detailsOf(row);
}

// Keeps the order of the list, so one comparison checks both which rows are present and how they
// are sorted. A missing id shows as 0.
QList<qint64> detailIds(const QList<AppointmentWithDetails>& items) {
  QList<qint64> ids;
  for (const auto& item : items) ids << item.appointment->id.value_or(0);
  return ids;
}

// The rows come in unsorted. Cancelled 9 and deleted 8 drop out, while the no-show 2 and the
// completed 4 keep their place and count towards the five.
TEST(PrescriptionSequence, StepsThroughTheLiveAppointmentsByStart) {
  const QList<AppointmentWithDetails> rows{
      onPrescription(3, at(2026, 5, 8, 9)),
      onPrescription(1, at(2026, 5, 4, 9)),
      onPrescription(9, at(2026, 5, 5, 9), QStringLiteral("canceledByPatient")),
      onPrescription(8, at(2026, 5, 6, 9), QStringLiteral("planned"), /*deleted=*/true),
      onPrescription(2, at(2026, 5, 6, 9), QStringLiteral("didNotShowUp")),
      onPrescription(4, at(2026, 5, 11, 9), QStringLiteral("completed")),
      onPrescription(5, at(2026, 5, 13, 9)),
  };
  const auto sequence = prescriptionSequence(rows);
  EXPECT_EQ(detailIds(sequence), (QList<qint64>{1, 2, 3, 4, 5}));

  // The index counts from 0 and the label from 1, so index 0 reads as the first of five.
  const int first = prescriptionIndex(sequence, 1);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(prescriptionPositionLabel(sequence, first), QStringLiteral("1. von 5 Terminen"));
  EXPECT_FALSE(previousInPrescription(sequence, first));
  EXPECT_EQ(nextInPrescription(sequence, first)->appointment->id, 2);

  // At the last place the label's number equals the total, and there is a step back but none
  // forward.
  const int last = prescriptionIndex(sequence, 5);
  EXPECT_EQ(prescriptionPositionLabel(sequence, last), QStringLiteral("5. von 5 Terminen"));
  EXPECT_EQ(previousInPrescription(sequence, last)->appointment->id, 4);
  EXPECT_FALSE(nextInPrescription(sequence, last));

  // A cancelled appointment on show has no place: no label, no steps.
  const int cancelled = prescriptionIndex(sequence, 9);
  EXPECT_EQ(cancelled, -1);
  EXPECT_FALSE(prescriptionPositionLabel(sequence, cancelled));
  EXPECT_FALSE(previousInPrescription(sequence, cancelled));
  EXPECT_FALSE(nextInPrescription(sequence, cancelled));
  // An unsaved appointment has no id to look for and gets the same -1 as one that is not in the
  // sequence.
  EXPECT_EQ(prescriptionIndex(sequence, std::nullopt), -1);
}

// The appointment does have index 0, so the label is missing because of the length of the sequence
// and not because the place is unknown.
TEST(PrescriptionSequence, ASingleAppointmentHasNoLabel) {
  const auto sequence = prescriptionSequence({onPrescription(1, at(2026, 5, 4, 9))});
  EXPECT_EQ(prescriptionIndex(sequence, 1), 0);
  EXPECT_FALSE(prescriptionPositionLabel(sequence, 0));
  EXPECT_FALSE(nextInPrescription(sequence, 0));
}

// `notes` matters for no-show invoices, which name their appointments there; prescription invoices
// are linked through `prescriptionId`.
Invoice linkedInvoice(qint64 id, const QString& type, const QString& status, const QString& notes,
                      std::optional<qint64> prescriptionId = {}, bool deleted = false) {
  Invoice row;
  row.id = id;
  row.type = type;
  row.status = status;
  row.notes = notes;
  row.prescriptionId = prescriptionId;
  row.deleted = deleted;
  return row;
}

// Only 7 and 8 pass, the latter in spite of the capital and the space in its status. The others
// fail on one point each: draft, another type, deleted, or no prescription.
TEST(DetailInvoices, CollectsPrescriptionsWithIssuedOrPaidInvoices) {
  const QList<Invoice> invoices{
      linkedInvoice(1, QStringLiteral("prescription"), QStringLiteral("issued"), {}, 7),
      linkedInvoice(2, QStringLiteral("prescription"), QStringLiteral("Paid "), {}, 8),
      linkedInvoice(3, QStringLiteral("prescription"), QStringLiteral("draft"), {}, 9),
      linkedInvoice(4, QStringLiteral("storno"), QStringLiteral("issued"), {}, 10),
      linkedInvoice(5, QStringLiteral("prescription"), QStringLiteral("issued"), {}, 11, /*deleted=*/true),
      linkedInvoice(6, QStringLiteral("prescription"), QStringLiteral("issued"), {}),
  };
  EXPECT_EQ(invoicedPrescriptionIds(invoices), (QSet<qint64>{7, 8}));
}

// An invoice belongs to an appointment only if it names that one and no other. For appointment 5
// the search passes over the shared, deleted and cancelled invoices and the one of another type.
// It then takes draft 5, although the issued 6 would also fit.
TEST(DetailInvoices, FindsTheFirstLiveNoShowInvoiceOfThisAppointmentAlone) {
  const QString ofFive = QStringLiteral(R"({"appointment_ids": [5]})");
  const QList<Invoice> invoices{
      linkedInvoice(1, QStringLiteral("no_show"), QStringLiteral("issued"), QStringLiteral(R"({"appointment_ids": [5, 6]})")),
      linkedInvoice(2, QStringLiteral("no_show"), QStringLiteral("issued"), ofFive, {}, /*deleted=*/true),
      linkedInvoice(3, QStringLiteral("no_show"), QStringLiteral(" Cancelled"), ofFive),
      linkedInvoice(4, QStringLiteral("prescription"), QStringLiteral("issued"), ofFive),
      linkedInvoice(5, QStringLiteral("no_show"), QStringLiteral("draft"), ofFive),
      linkedInvoice(6, QStringLiteral("no_show"), QStringLiteral("issued"), ofFive),
  };
  EXPECT_EQ(noShowInvoiceOf(invoices, 5)->id, 5);
  // Appointment 6 appears only on the invoice it shares with 5, so it has none of its own.
  EXPECT_FALSE(noShowInvoiceOf(invoices, 6));
  EXPECT_FALSE(noShowInvoiceOf(invoices, std::nullopt));
}

// The list is unsorted, so the earliest later start has to be found, not the next row.
TEST(DetailNeighbours, TheNextAppointmentOfThePatientSkipsCancelledAndDeleted) {
  Appointment deleted = appointment(3, at(2026, 5, 5, 9), at(2026, 5, 5, 10));
  deleted.deleted = true;
  const QList<AppointmentWithDetails> patientAppointments{
      detailsOf(appointment(1, at(2026, 5, 4, 9), at(2026, 5, 4, 10))),
      detailsOf(appointment(2, at(2026, 5, 3, 9), at(2026, 5, 3, 10))),
      detailsOf(deleted),
      detailsOf(appointment(4, at(2026, 5, 6, 9), at(2026, 5, 6, 10), QStringLiteral("canceledByOffice"))),
      detailsOf(appointment(6, at(2026, 5, 9, 9), at(2026, 5, 9, 10))),
      detailsOf(appointment(5, at(2026, 5, 7, 9), at(2026, 5, 7, 10), QStringLiteral("didNotShowUp"))),
  };
  // After 4 May, deleted 3 and cancelled 4 are passed over. Of the rest, 5 on 7 May comes before 6
  // on 9 May, though 6 stands first in the list; being a no-show does not rule it out.
  EXPECT_EQ(nextPatientAppointment(patientAppointments, 1, at(2026, 5, 4, 9))->appointment->id, 5);
  EXPECT_EQ(nextPatientAppointment(patientAppointments, 2, at(2026, 5, 3, 9))->appointment->id, 1);
  // Nothing starts after 9 May, so there is no next appointment.
  EXPECT_FALSE(nextPatientAppointment(patientAppointments, 6, at(2026, 5, 9, 9)));
}

// The day is judged by the start alone, from midnight up to but not including the next midnight.
// Hence 2 at 00:00 is in, 6 at 00:00 the next day is out, and so is 7, which began at 23:59 the
// evening before and runs into the day.
TEST(DetailNeighbours, TodaysAppointmentsOfTheTherapistByStart) {
  Appointment blocker = appointment(4, at(2026, 5, 4, 12), at(2026, 5, 4, 13));
  blocker.blocker = true;
  const QList<AppointmentWithDetails> all{
      detailsOf(appointment(1, at(2026, 5, 4, 15), at(2026, 5, 4, 16))),
      detailsOf(appointment(2, at(2026, 5, 4, 0), at(2026, 5, 4, 1))),
      detailsOf(appointment(3, at(2026, 5, 4, 10), at(2026, 5, 4, 11), QStringLiteral("planned"), /*therapistId=*/2)),
      detailsOf(blocker),
      detailsOf(appointment(5, at(2026, 5, 4, 11), at(2026, 5, 4, 12), QStringLiteral("canceledLate"))),
      detailsOf(appointment(6, at(2026, 5, 5, 0), at(2026, 5, 5, 1))),
      detailsOf(appointment(7, at(2026, 5, 3, 23, 59), at(2026, 5, 4, 0, 30))),
      detailsOf(appointment(8, at(2026, 5, 4, 9), at(2026, 5, 4, 10), QStringLiteral("completed"))),
  };
  // The time of day does not matter: 8 was over long before 13:30 and is still listed. The other
  // therapist's 3, blocker 4 and cancelled 5 are left out.
  EXPECT_EQ(detailIds(todayAppointmentsOf(all, 1, at(2026, 5, 4, 13, 30))), (QList<qint64>{2, 8, 1}));
}

// Hints and items are two separate counts. They differ only in the sixth case, where a due
// anamnesis and two missing consents make one hint but two items.
TEST(DetailHints, CountsWhatTheViewerStillHasToDo) {
  // Noon lies between the morning appointment, over at 10:00, and the one at 14:00, for which
  // neither status nor report is owed yet.
  const DateTime now = at(2026, 5, 4, 12);
  const Appointment past = appointment(5, at(2026, 5, 4, 9), at(2026, 5, 4, 10));
  const Appointment completed = appointment(5, at(2026, 5, 4, 9), at(2026, 5, 4, 10), QStringLiteral("completed"));
  const Appointment later = appointment(5, at(2026, 5, 4, 14), at(2026, 5, 4, 15));
  // The first number in `inputs` is the count of critical hints. In the first case it adds 1 to
  // the missing status and the missing report, which makes 3. On a colleague's appointment a
  // therapist gets 0, although every input there would give cause for a hint.
  const struct {
    const char* name;
    OpenHintInputs inputs;
    int hints, items;
  } cases[] = {
      {"receptionist, past without status or report, one critical hint", {1, false, true, {}, past, false, 0}, 3, 3},
      {"receptionist, report written", {0, false, true, QStringLiteral("Gut"), past, false, 0}, 1, 1},
      {"blank report counts as missing", {0, false, true, QStringLiteral("  "), completed, false, 0}, 1, 1},
      {"therapist on a colleague's past appointment", {2, true, false, {}, past, true, 2}, 0, 0},
      {"therapist on an own past appointment", {2, true, true, {}, past, true, 2}, 2, 2},
      {"receptionist, anamnesis due and consents missing", {0, false, true, {}, later, true, 2}, 1, 2},
      {"receptionist, nothing due", {0, false, true, {}, later, false, 0}, 0, 0},
  };
  // The case name goes with each failure, since hints and items are checked on the same two lines
  // for every case.
  for (const auto& c : cases) {
    EXPECT_EQ(openHintCount(c.inputs, now), c.hints) << c.name;
    EXPECT_EQ(openItemCount(c.inputs, now), c.items) << c.name;
  }
}

// Privacy comes first and consent second, whatever has been signed; a signed one drops out of the
// list.
TEST(DetailHints, BothConsentsMissingAreNamedInOrder) {
  const QStringList names = missingConsentNames({}, {});
  EXPECT_EQ(names, (QStringList{QStringLiteral("Datenschutzerklärung"), QStringLiteral("Einwilligungserklärung")}));
  // No signing time is set and no practice documents are passed, so there is no text change to
  // compare with and the signature counts.
  PatientSignature privacy;
  privacy.documentType = QStringLiteral("datenschutz");
  privacy.documentVersion = QStringLiteral("1.0");
  EXPECT_EQ(missingConsentNames({privacy}, {}), QStringList{QStringLiteral("Einwilligungserklärung")});
}

// The same prescription is changed throughout, so each expectation depends on the lines before it.
TEST(DetailHints, ScanAndAnamnesisOfThePrescription) {
  Prescription rx;
  rx.id = 7;
  EXPECT_FALSE(prescriptionScanComplete(rx));
  // A path of spaces counts as no scan, so the result stays false even with the date set on the
  // next line.
  rx.scanImagePath = QStringLiteral("  ");
  rx.date = at(2026, 3, 2);
  EXPECT_FALSE(prescriptionScanComplete(rx));
  // An address for the image is enough; the path is still blank.
  rx.scanImageUrl = QStringLiteral("https://files.example/rx.jpg");
  EXPECT_TRUE(prescriptionScanComplete(rx));
  // The scan is still there, but without a date the prescription is not complete.
  rx.date.reset();
  EXPECT_FALSE(prescriptionScanComplete(rx));
  EXPECT_FALSE(prescriptionScanComplete(std::nullopt));

  // The arguments are the due mark, the prescription id and the prescription itself. Without the
  // mark nothing is outstanding.
  EXPECT_FALSE(anamnesisOutstanding(false, std::nullopt, std::nullopt));
  // With no prescription on the appointment the mark alone decides.
  EXPECT_TRUE(anamnesisOutstanding(true, std::nullopt, std::nullopt));
  // The appointment names a prescription but the row is not there, so nothing is reported as
  // outstanding yet.
  EXPECT_FALSE(anamnesisOutstanding(true, 7, std::nullopt));
  EXPECT_TRUE(anamnesisOutstanding(true, 7, rx));
  // A follow-up prescription needs no anamnesis of its own, even with the mark set.
  rx.isFollowUp = true;
  EXPECT_FALSE(anamnesisOutstanding(true, 7, rx));
  // Taken back so that the completion time on the next line is the only thing that can settle the
  // anamnesis.
  rx.isFollowUp = false;
  rx.anamnesisCompletedAt = at(2026, 3, 3);
  EXPECT_FALSE(anamnesisOutstanding(true, 7, rx));
  // The completion time is still set, but on a prescription of this type it is not counted, so the
  // mark decides again.
  rx.type = QStringLiteral("orphan");
  EXPECT_TRUE(anamnesisOutstanding(true, 7, rx));
  EXPECT_FALSE(prescriptionScanComplete(rx));
}

// Keeps the order of the hints, which the test below compares by position.
QList<AppointmentIndicatorKind> kindsOf(const QList<AppointmentIndicator>& hints) {
  QList<AppointmentIndicatorKind> kinds;
  for (const auto& hint : hints) kinds << hint.kind;
  return kinds;
}

// The appointment is over and has every mark set, so that it raises as many kinds of hint as
// possible before the card's selection is applied.
TEST(DetailHints, TheCardListsOnlyTheHintsWithoutTheirOwnSection) {
  const DateTime now = at(2026, 5, 4, 12);
  AppointmentWithDetails item = detailsOf(appointment(5, at(2026, 5, 4, 9), at(2026, 5, 4, 10)));
  item.anamnesisDue = true;
  item.consentMissing = true;
  item.prescriptionIncomplete = true;
  item.setPrescriptionValues(std::nullopt, std::nullopt, {QStringLiteral("Diagnose")});
  const QList<AppointmentIndicatorKind> all = kindsOf(appointmentIndicators(item, now));
  // Makes sure the full list really holds these kinds; otherwise their absence from the card
  // further down would prove nothing.
  ASSERT_TRUE(all.contains(AppointmentIndicatorKind::statusMissing));
  ASSERT_TRUE(all.contains(AppointmentIndicatorKind::documentsUnsigned));

  // These two have no section of their own and stay on the card. They are listed here in the
  // reverse of the order expected below.
  const QList<AppointmentIndicatorKind> both{AppointmentIndicatorKind::missingBeforeStart,
                                             AppointmentIndicatorKind::prescriptionIncomplete};
  const auto withoutPrescription = kindsOf(detailHints(item, now, false, std::nullopt));
  for (const auto kind : {AppointmentIndicatorKind::statusMissing, AppointmentIndicatorKind::reportMissing,
                          AppointmentIndicatorKind::anamnesisMissing, AppointmentIndicatorKind::documentsUnsigned})
    EXPECT_FALSE(withoutPrescription.contains(kind));
  for (const auto kind : both) EXPECT_TRUE(withoutPrescription.contains(kind));
  // The order stays the indicators' own.
  EXPECT_LT(withoutPrescription.indexOf(both[1]), withoutPrescription.indexOf(both[0]));

  // With an empty list of missing entries both hints go, although the item's own marks still ask
  // for them.
  const auto complete = kindsOf(detailHints(item, now, true, QStringList{}));
  for (const auto kind : both) EXPECT_FALSE(complete.contains(kind));
  // One entry in the list is enough to bring the hint back, with the item itself unchanged.
  const auto stillMissing = kindsOf(detailHints(item, now, true, QStringList{QStringLiteral("Diagnose")}));
  EXPECT_TRUE(stillMissing.contains(AppointmentIndicatorKind::missingBeforeStart));
}

}  // namespace
}  // namespace tolvane
