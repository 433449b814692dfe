/*
 * Checks how a prescription's status is derived from its invoices, appointments, billing marks and
 * age, and how it is shown as label, badge and co-payment pill. Every status is worked out against
 * one fixed moment, so appointment and invoice dates fall before or after it by design. The status
 * depends on the patient's other prescriptions too, hence derivePrescriptionStatus takes the full
 * list along with the one in question; statusAlone covers the case of a single one. A last test
 * checks which professions a team has and which therapy types follow from them.
 */
#include "appointments/PrescriptionStatus.h"

#include "TestRows.h"
#include "appointments/BookingFollowUps.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

using Status = PrescriptionStatus;
using testrows::at;

// All expected results hang on this moment. It lies at noon, so that appointments earlier on the
// same calendar day a year before can show that the age limit works by day and not by hour.
const DateTime kStatusNow = at(2025, 6, 15, 12);

PrescriptionWithDetails statusRx(qint64 id, std::optional<qint64> count, const DateTime& date) {
  PrescriptionWithDetails p;
  p.prescription.edit().id = id;
  p.prescription.edit().patientId = 100;
  p.prescription.edit().numberOfAppointments = count;
  // Date and creation are set to the same moment. A test that wants to show which of the two
  // decides has to change or reset one of them.
  p.prescription.edit().date = date;
  p.prescription.edit().createdAt = date;
  return p;
}

// `count` appointments of `units` each, one a day from `first`.
QList<Appointment> statusVisits(int count, const DateTime& first, qint64 units = 1, qint64 firstId = 1) {
  QList<Appointment> out;
  for (int i = 0; i < count; ++i) {
    Appointment a = testrows::appointment(firstId + i, first.addDays(i), first.addDays(i).addSeconds(1800));
    a.units = units;
    out.append(a);
  }
  return out;
}

Invoice statusInvoice(qint64 prescriptionId, const QString& status, const DateTime& created,
                const QString& type = QStringLiteral("prescription")) {
  Invoice i;
  i.prescriptionId = prescriptionId;
  i.status = status;
  i.createdAt = created;
  i.type = type;
  return i;
}

std::optional<Status> statusAlone(const PrescriptionWithDetails& p, const QList<Invoice>& invoices = {}) {
  // The prescription is passed both as the whole list and as the one asked about, so no other can
  // compete with it for being current.
  return derivePrescriptionStatus({p}, invoices, p, kStatusNow);
}

TEST(PrescriptionStatus, FollowsTheDecisionOrder) {
  const DateTime recent = at(2025, 5, 1);
  // Six visits from 2 to 7 May for six prescribed units: fully planned and all in the past, which
  // is billable unless an invoice says otherwise.
  const auto pastSix = [&] {
    PrescriptionWithDetails p = statusRx(1, 6, recent);
    p.appointments = statusVisits(6, at(2025, 5, 2, 9));
    return p;
  };
  struct Case {
    const char* name;
    PrescriptionWithDetails prescription;
    QList<Invoice> invoices;
    std::optional<Status> expected;
  };
  QList<Case> cases;
  // The paid invoice wins although an issued one stands beside it.
  cases.append({"a paid invoice settles the prescription", pastSix(),
                {statusInvoice(1, QStringLiteral("paid"), recent), statusInvoice(1, QStringLiteral("issued"), recent)}, Status::settled});
  // The prescription dates from more than 12 months back, but the invoice from 15 July 2024 is
  // younger and decides. Its status is also written with spaces and a capital letter, which must
  // not matter.
  cases.append({"an issued invoice of 11 months waits for payment", statusRx(1, 6, at(2024, 6, 1)),
                {statusInvoice(1, QStringLiteral(" Issued "), at(2024, 7, 15))}, Status::awaitingPayment});
  // The visits are recent, so only the age of the issued invoice can close this prescription: 15
  // May 2024 lies beyond the 12 months.
  cases.append({"an issued invoice of 13 months closes it", pastSix(),
                {statusInvoice(1, QStringLiteral("issued"), at(2024, 5, 15))}, Status::closed});
  // Each of the four invoices fails for a different reason: its type, its status, its prescription
  // id or its deleted mark. Were one of them counted as paid, the result would be settled instead
  // of billable.
  cases.append({"storno, cancelled and another prescription's invoices are ignored", pastSix(),
                {statusInvoice(1, QStringLiteral("paid"), recent, QStringLiteral("storno")),
                 statusInvoice(1, QStringLiteral("cancelled"), recent), statusInvoice(2, QStringLiteral("paid"), recent),
                 [&] {
                   Invoice i = statusInvoice(1, QStringLiteral("paid"), recent);
                   i.deleted = true;
                   return i;
                 }()},
                Status::billable});
  cases.append({"six single past appointments are billable", pastSix(), {}, Status::billable});
  {
    PrescriptionWithDetails p = statusRx(1, 6, recent);
    // The units add up to 5 + 2 = 7 for 6 prescribed, so going beyond the count still means fully
    // planned.
    p.appointments = statusVisits(5, at(2025, 5, 2, 9)) + statusVisits(1, at(2025, 5, 20, 9), 2, 10);
    cases.append({"five single and one double appointment are fully planned", p, {}, Status::billable});
  }
  {
    PrescriptionWithDetails p = statusRx(1, 4, recent);
    // A single visit with 9 units is enough to cover the 4 prescribed ones.
    p.appointments = statusVisits(1, at(2025, 5, 2, 9), 9);
    cases.append({"nine units count as four", p, {}, Status::billable});
  }
  {
    PrescriptionWithDetails p = statusRx(1, 6, recent);
    // Six visits from 11 to 16 June cover the count, but the last lies a day after the fixed
    // moment and holds back billing.
    p.appointments = statusVisits(6, at(2025, 6, 11, 9));  // the last on 16 June
    cases.append({"one appointment still to come", p, {}, Status::openAppointments});
  }
  {
    PrescriptionWithDetails p = statusRx(1, 6, recent);
    p.appointments = statusVisits(6, at(2025, 5, 2, 9));
    // Cancelling one of six leaves 5 of 6 units, so the prescription is no longer fully planned
    // and takes new appointments again.
    p.appointments.edit(2).status = QStringLiteral("canceledByPatient");
    cases.append({"a cancelled appointment leaves a unit to plan", p, {}, Status::current});
  }
  {
    PrescriptionWithDetails p = statusRx(1, std::nullopt, recent);
    p.appointments = statusVisits(6, at(2025, 5, 2, 9));
    // Each case stores its own copy of p. The edits that follow therefore build the next case step
    // by step and leave those already added as they were.
    cases.append({"no prescribed count is never fully planned", p, {}, Status::current});
    p.prescription.edit().manuallyBillable = true;
    cases.append({"but may be marked billable", p, {}, Status::billable});
    p.prescription.edit().manuallyBillable = false;
    // The manual mark is withdrawn first, so that the closing date alone accounts for the result.
    p.prescription.edit().billingClosedAt = at(2025, 6, 1);
    cases.append({"or closed", p, {}, Status::closed});
  }
  {
    PrescriptionWithDetails p = statusRx(1, 6, recent);
    p.prescription.edit().manuallyBillable = true;
    cases.append({"manually billable without appointments", p, {}, Status::billable});
    p.prescription.edit().billingClosedAt = at(2025, 6, 1);
    cases.append({"closed billing beats manually billable", p, {}, Status::closed});
  }
  {
    PrescriptionWithDetails p = statusRx(1, 6, recent);
    // Closed billing does not hide appointments still to come. With one of 6 units planned ahead
    // the status is future, and with all 6 planned ahead it is openAppointments.
    p.prescription.edit().billingClosedAt = at(2025, 6, 1);
    p.appointments = statusVisits(1, at(2025, 6, 20, 9));
    cases.append({"closed with an appointment to come is never current", p, {}, Status::future});
    p.appointments = statusVisits(6, at(2025, 6, 20, 9));
    cases.append({"closed and fully planned ahead", p, {}, Status::openAppointments});
  }
  {
    // The prescription date is older than the limit, so whether it is still active depends on the
    // visit alone. The limit is the start of 15 June 2024: a visit on the 14th is too old, while
    // one on the 15th at 10:00 counts, although by the clock it is over 12 months before noon.
    PrescriptionWithDetails p = statusRx(1, 10, at(2024, 5, 1));
    p.appointments = statusVisits(1, at(2024, 6, 14, 10));
    cases.append({"last activity 12 months and a day ago", p, {}, Status::closed});
    p.appointments = statusVisits(1, at(2024, 6, 15, 10));
    cases.append({"last activity 12 months ago to the day", p, {}, Status::current});
    p.appointments.clear();
    p.prescription.edit().date = at(2024, 6, 14);
    cases.append({"without appointments the date decides", p, {}, Status::closed});
    // The creation date is used only once the date is gone; before that the date of 14 June had
    // already closed the prescription.
    p.prescription.edit().date.reset();
    p.prescription.edit().createdAt = at(2024, 6, 15, 8);
    cases.append({"or, without a date, the creation", p, {}, Status::current});
  }
  {
    PrescriptionWithDetails p = statusRx(1, 6, recent);
    // Invoices are looked at before the type: the same placeholder has no status without an
    // invoice and is settled with a paid one.
    p.prescription.edit().type = QStringLiteral("orphan");
    p.appointments = statusVisits(2, at(2025, 5, 2, 9));
    cases.append({"the orphan placeholder has no status", p, {}, std::nullopt});
    cases.append({"unless an invoice gives it one", p, {statusInvoice(1, QStringLiteral("paid"), recent)}, Status::settled});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(statusAlone(c.prescription, c.invoices), c.expected);
  }
}

TEST(PrescriptionStatus, TheOldestOpenPrescriptionOfATypeIsCurrent) {
  PrescriptionWithDetails march = statusRx(1, 6, at(2025, 3, 1));
  PrescriptionWithDetails april = statusRx(2, 6, at(2025, 4, 1));
  PrescriptionWithDetails sport = statusRx(3, 6, at(2025, 5, 1));
  sport.prescription.edit().therapyType = QStringLiteral(" Sporttherapie ");
  // Derives the status of each prescription against the whole list, with the results in the order
  // of the input.
  const auto statuses = [](const QList<PrescriptionWithDetails>& all) {
    QList<std::optional<Status>> out;
    for (const auto& p : all) out.append(derivePrescriptionStatus(all, {}, p, kStatusNow));
    return out;
  };
  // April stands first in the list but is still the later one, so age is taken from the dates and
  // not from the position. Sport therapy is a type of its own and has its own current
  // prescription.
  EXPECT_EQ(statuses({april, march, sport}), (QList<std::optional<Status>>{Status::future, Status::current, Status::current}));

  // March now has all 6 units planned ahead and leaves the place of the current prescription to
  // April.
  march.appointments = statusVisits(6, at(2025, 6, 20, 9));
  EXPECT_EQ(statuses({march, april}), (QList<std::optional<Status>>{Status::openAppointments, Status::current}));

  march.appointments.clear();
  // An activation date makes April current before its turn. March keeps the status as well, so two
  // prescriptions of one type can be current at once.
  april.prescription.edit().activatedAt = at(2025, 5, 1);
  EXPECT_EQ(statuses({march, april}), (QList<std::optional<Status>>{Status::current, Status::current}));

  // An issued invoice takes the older one out of the running.
  april.prescription.edit().activatedAt.reset();
  EXPECT_EQ(derivePrescriptionStatus({march, april}, {statusInvoice(1, QStringLiteral("issued"), at(2025, 6, 1))}, april, kStatusNow),
            Status::current);
}

TEST(PrescriptionStatus, TheActivityLimitIsLocalMidnightTwelveMonthsBack) {
  // 2023 has no 29 February, so the limit moves back to the 28th. The time of day is dropped in
  // each case.
  EXPECT_EQ(prescriptionActivityLimit(at(2024, 2, 29, 15)), at(2023, 2, 28));
  // This day and the one in October are those on which Central European clocks change, where
  // counting in hours instead of calendar days could miss midnight.
  EXPECT_EQ(prescriptionActivityLimit(at(2026, 3, 29, 12)), at(2025, 3, 29));
  EXPECT_EQ(prescriptionActivityLimit(at(2026, 10, 25, 23, 30)), at(2025, 10, 25));
  // 23:30 UTC on 30 June is already 1 July in Central European time. The expectation therefore
  // needs a local time zone ahead of UTC, and the day has to be taken after the conversion to
  // local time.
  EXPECT_EQ(prescriptionActivityLimit(DateTime::utc(2026, 6, 30, 23, 30)), at(2025, 7, 1));
}

TEST(PrescriptionStatus, LabelsAndBadges) {
  const struct {
    Status status;
    const char* label;
    QColor color;
  } cases[] = {
      {Status::current, "Aktiv", QColor(49, 136, 67)},
      {Status::openAppointments, "Offene Termine", QColor(49, 136, 67)},
      {Status::future, "Zukünftig", QColor(49, 136, 67)},
      {Status::billable, "Abrechenbar", QColor(0, 142, 168)},
      {Status::awaitingPayment, "Warten auf Geldeingang", QColor(0, 142, 168)},
      {Status::settled, "Abgerechnet", QColor(49, 136, 67)},
      {Status::closed, "Abgeschlossen", QColor(49, 136, 67)},
  };
  for (const auto& c : cases) {
    // The labels are plain char pointers with umlauts in them, so they have to be read as UTF-8
    // for the comparison.
    EXPECT_EQ(prescriptionStatusLabel(c.status), QString::fromUtf8(c.label));
    const StatusChipLook look = prescriptionStatusBadgeLook(c.status, false);
    EXPECT_EQ(look.label, QString::fromUtf8(c.label));
    EXPECT_EQ(look.color, c.color);
    EXPECT_FALSE(look.tooltip.isEmpty());
  }
  EXPECT_EQ(prescriptionStatusLabel(std::nullopt), QString());
  // The flag adds the half sentence about new appointments being assigned to this prescription;
  // without it the tooltip ends after the first part.
  EXPECT_EQ(prescriptionStatusBadgeLook(Status::current, true).tooltip,
            QStringLiteral("Das aktuelle Rezept des Patienten für diesen Rezepttyp — neue Termine werden diesem "
                           "Rezept zugeordnet."));
  EXPECT_EQ(prescriptionStatusBadgeLook(Status::current, false).tooltip,
            QStringLiteral("Das aktuelle Rezept des Patienten für diesen Rezepttyp."));
}

TEST(CoPaymentPill, ShowsPaidOrOpenOnStatutoryPrescriptions) {
  Patient patient;
  patient.id = 100;
  Prescription base;
  base.id = 1;
  base.patientId = 100;
  base.formType = QStringLiteral("statutory");
  base.createdAt = at(2026, 11, 1);
  base.issueDate = at(2026, 11, 1);
  // A collected co-payment shows as paid even without appointments, whereas an open one needs at
  // least one appointment. An unset billing flag acts like true. The rows from the private form on
  // have appointments and billing switched on, so the one edited entry is what removes the pill.
  const struct {
    const char* name;
    std::function<void(Prescription&)> edit;
    std::optional<bool> gkvEnabled;
    bool hasAppointments;
    std::optional<CoPaymentPillState> expected;
  } cases[] = {
      {"due", [](Prescription&) {}, {}, true, CoPaymentPillState::open},
      {"collected", [](Prescription& p) { p.coPaymentCollectedAt = at(2026, 11, 5); }, {}, true, CoPaymentPillState::paid},
      {"collected without appointments", [](Prescription& p) { p.coPaymentCollectedAt = at(2026, 11, 5); }, true, false,
       CoPaymentPillState::paid},
      {"no appointments", [](Prescription&) {}, true, false, std::nullopt},
      {"statutory billing off", [](Prescription&) {}, false, true, std::nullopt},
      {"private form", [](Prescription& p) { p.formType = QStringLiteral("private"); }, true, true, std::nullopt},
      {"orphan", [](Prescription& p) { p.type = QStringLiteral("orphan"); }, true, true, std::nullopt},
      {"deleted", [](Prescription& p) { p.deleted = true; }, true, true, std::nullopt},
      {"treatment aborted", [](Prescription& p) { p.treatmentAbortedAt = at(2026, 11, 9); }, true, true, std::nullopt},
      {"exempt", [](Prescription& p) { p.coPaymentStatus = QStringLiteral("exempt"); }, true, true, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Works on a copy, so the edits of one row do not carry over to the next.
    Prescription p = base;
    c.edit(p);
    EXPECT_EQ(coPaymentPillStateOf(c.gkvEnabled, patient, &p, c.hasAppointments), c.expected);
  }
  // A null prescription is allowed and gives no pill; EXPECT_FALSE here tests that the optional is
  // empty.
  EXPECT_FALSE(coPaymentPillStateOf(true, patient, nullptr));
  const StatusChipLook paid = coPaymentPillStyle(CoPaymentPillState::paid);
  EXPECT_EQ(paid.label, QStringLiteral("Zuzahlung bezahlt"));
  EXPECT_EQ(paid.color, QColor(49, 136, 67));
  EXPECT_EQ(paid.tooltip, QStringLiteral("Rezeptgebühr und Zuzahlung sind kassiert."));
  const StatusChipLook open = coPaymentPillStyle(CoPaymentPillState::open);
  EXPECT_EQ(open.label, QStringLiteral("Zuzahlung offen"));
  EXPECT_EQ(open.color, QColor(195, 74, 54));
  EXPECT_EQ(open.tooltip, QStringLiteral("Rezeptgebühr und Zuzahlung sind noch nicht kassiert."));
  EXPECT_NE(paid.icon, open.icon);
}

TEST(TeamProfessions, CountOnlyActiveTherapistsAndOfferPrescriptionTypes) {
  const auto therapist = [](qint64 id, const char* roles, bool active = true, bool deleted = false) {
    // The roles come as one string, in which several may be separated by commas, as in the last
    // row of the table.
    Therapist t = testrows::therapist(id, QStringLiteral("A"), QStringLiteral("B"), QString::fromUtf8(roles));
    t.active = active;
    t.deleted = deleted;
    return t;
  };
  using T = AppointmentType;
  // The three flags stand for physiotherapy, sport therapy and heilpraktiker, in that order.
  // Physiotherapy is offered when a physiotherapist is on the team and also as the fallback when
  // nothing else would be, so the list is never empty in these rows. A heilpraktiker adds no type
  // of his own: together with sport therapy, only sport therapy is offered.
  const struct {
    const char* name;
    QList<Therapist> therapists;
    TeamProfessions professions;
    QList<T> offered;
  } cases[] = {
      {"none", {}, {}, {T::physiotherapie}},
      {"physio and sport", {therapist(1, "physiotherapist"), therapist(2, "sport_therapist")}, {true, true, false},
       {T::physiotherapie, T::sporttherapie}},
      {"sport only", {therapist(1, "sport_therapist")}, {false, true, false}, {T::sporttherapie}},
      {"heilpraktiker only", {therapist(1, "heilpraktiker")}, {false, false, true}, {T::physiotherapie}},
      {"inactive and deleted do not count",
       {therapist(1, "sport_therapist", false), therapist(2, "physiotherapist", true, true), therapist(3, "heilpraktiker")},
       {false, false, true},
       {T::physiotherapie}},
      {"two roles on one", {therapist(1, "heilpraktiker, sport_therapist")}, {false, true, true}, {T::sporttherapie}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TeamProfessions professions = TeamProfessions::fromTherapists(c.therapists);
    EXPECT_EQ(professions, c.professions);
    EXPECT_EQ(offeredTherapyTypes(professions), c.offered);
  }
  // As soon as one profession is known, the others are hidden.
  const TeamProfessions sportOnly{false, true, false};
  EXPECT_FALSE(sportOnly.showsPhysiotherapy());
  EXPECT_TRUE(sportOnly.showsSportTherapy());
  EXPECT_FALSE(sportOnly.showsHeilpraktiker());
  // With no profession known, all three are shown, so a team without recorded roles does not lose
  // anything from view.
  const TeamProfessions none;
  EXPECT_TRUE(none.showsPhysiotherapy() && none.showsSportTherapy() && none.showsHeilpraktiker());
}

}  // namespace
}  // namespace tolvane
