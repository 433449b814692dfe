/*
 * Checks the rules for changing an appointment's status and what follows from a change: the click
 * cycle, the room left on a prescription, the offer of a no-show invoice, completing a day in bulk
 * and refusing a cancellation. The rules take plain rows and arguments, including the current
 * time, so the tests need no store or clock. BulkTipCounter is the exception, since its answer
 * depends on earlier calls. The last test covers the JSON in an invoice's notes, which ties
 * invoices to appointments and which the invoice offer relies on.
 */
#include "appointments/AppointmentStatusRules.h"
#include "data/readmodels/PrescriptionReadModel.h"
#include "model/DomainRules.h"
#include "model/InvoiceLinks.h"

#include "TestRows.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

using testrows::at;

Appointment appointmentWith(qint64 id, const QString& status = QStringLiteral("planned")) {
  Appointment a;
  a.id = id;
  a.status = status;
  a.start = at(2025, 3, 5, 9);
  a.end = at(2025, 3, 5, 9, 30);
  return a;
}

// The notes hold the JSON that names the linked appointments; status and deleted decide whether
// that link still counts.
Invoice rulesNoShowInvoice(const QString& notes, const QString& status = QStringLiteral("open"), bool deleted = false) {
  Invoice i;
  i.id = 1;
  i.type = QStringLiteral("no_show");
  i.status = status;
  i.notes = notes;
  i.deleted = deleted;
  return i;
}

TEST(StatusRules, TheCycleAndTheCancelledBoundary) {
  using S = AppointmentStatus;
  // Planned, completed and not shown up form the loop. Any status outside it, a cancellation or a
  // request, leads back to planned.
  EXPECT_EQ(nextCycleStatus(S::planned), S::completed);
  EXPECT_EQ(nextCycleStatus(S::completed), S::didNotShowUp);
  for (S s : {S::didNotShowUp, S::canceledLate, S::canceledByOffice, S::canceledByPatient, S::requested})
    EXPECT_EQ(nextCycleStatus(s), S::planned);
  // The boundary is crossed in either direction, but not by moving between two cancelled statuses.
  // A no-show counts as not cancelled, so completed to no-show stays on one side.
  EXPECT_TRUE(crossesCancelledBoundary(S::canceledLate, S::planned));
  EXPECT_TRUE(crossesCancelledBoundary(S::planned, S::canceledByPatient));
  EXPECT_FALSE(crossesCancelledBoundary(S::canceledLate, S::canceledByOffice));
  EXPECT_FALSE(crossesCancelledBoundary(S::completed, S::didNotShowUp));

  Appointment a = appointmentWith(4);
  a.statusReason = QStringLiteral("alt");
  a.note = QStringLiteral("bleibt");
  // The result is a changed copy. A reason belongs to the status it was given for, so the old one
  // is dropped unless a new one is passed, while the note survives.
  const Appointment changed = withStatus(a, S::canceledLate);
  EXPECT_EQ(changed.status, QStringLiteral("canceledLate"));
  EXPECT_FALSE(changed.statusReason.has_value());
  EXPECT_EQ(changed.note, a.note);
  EXPECT_EQ(withStatus(a, S::canceledLate, QStringLiteral("krank")).statusReason, QStringLiteral("krank"));
}

TEST(StatusRules, AReactivationNeedsRoomOnThePrescription) {
  PrescriptionWithDetails rx;
  // Two units are prescribed and the completed appointment uses one. Bringing back a cancelled one
  // of two units would make 1 + 2 = 3, which is too many; with one unit it is 1 + 1 = 2 and fits.
  // The cancelled row in the prescription's own list must not count as used, or the second case
  // would fail as well.
  rx.prescription.edit().numberOfAppointments = 2;
  Appointment held = appointmentWith(1, QStringLiteral("completed"));
  held.units = 1;
  Appointment cancelled = appointmentWith(2, QStringLiteral("canceledLate"));
  cancelled.units = 2;
  rx.appointments = {held, cancelled};
  using S = AppointmentStatus;
  EXPECT_TRUE(reactivationExceedsPrescription(S::canceledLate, S::planned, cancelled, &rx));
  cancelled.units = 1;
  EXPECT_FALSE(reactivationExceedsPrescription(S::canceledLate, S::planned, cancelled, &rx));
  // Back to two units, so that the next cases would be refused if the room were checked at all.
  // Moving to another cancelled status takes no room, and a null prescription or one without a
  // number sets no limit.
  cancelled.units = 2;
  EXPECT_FALSE(reactivationExceedsPrescription(S::canceledLate, S::canceledByOffice, cancelled, &rx));
  EXPECT_FALSE(reactivationExceedsPrescription(S::canceledLate, S::planned, cancelled, nullptr));
  rx.prescription.edit().numberOfAppointments.reset();
  EXPECT_FALSE(reactivationExceedsPrescription(S::canceledLate, S::planned, cancelled, &rx));
}

TEST(StatusRules, TheNoShowInvoiceOffer) {
  using S = AppointmentStatus;
  // Appointment 4 is linked as a string and 3 as a number, so the match has to accept both forms.
  const QString linksFour = QStringLiteral(R"({"appointment_ids":[3,"4"]})");
  struct Case {
    const char* what;
    S chosen;
    bool noShowsAsAppointments;
    bool linkedTherapist;
    bool nonBillable;
    QList<Invoice> invoices;
    bool offered;
  };
  // Only a no-show or a late cancellation can lead to an offer, and any one of the three flags is
  // enough to stop it. An invoice stops it only while it is live and links this very appointment.
  // The status " Cancelled " is recognised despite its blanks and capital letter.
  const Case cases[] = {
      {"a no-show", S::didNotShowUp, false, false, false, {}, true},
      {"a late cancellation", S::canceledLate, false, false, false, {}, true},
      {"another cancellation", S::canceledByPatient, false, false, false, {}, false},
      {"the practice counts no-shows as appointments", S::didNotShowUp, true, false, false, {}, false},
      {"a linked therapist", S::didNotShowUp, false, true, false, {}, false},
      {"not billable", S::didNotShowUp, false, false, true, {}, false},
      {"an open no-show invoice links it", S::didNotShowUp, false, false, false, {rulesNoShowInvoice(linksFour)}, false},
      {"only a cancelled one links it", S::didNotShowUp, false, false, false,
       {rulesNoShowInvoice(linksFour, QStringLiteral(" Cancelled "))}, true},
      {"only a deleted one links it", S::didNotShowUp, false, false, false, {rulesNoShowInvoice(linksFour, {}, true)}, true},
      {"another appointment's invoice", S::didNotShowUp, false, false, false,
       {rulesNoShowInvoice(QStringLiteral(R"({"appointment_ids":[5]})"))}, true},
  };
  for (const Case& c : cases) {
    Appointment a = appointmentWith(4);
    a.nonBillable = c.nonBillable;
    EXPECT_EQ(shouldOfferNoShowInvoice(a, c.invoices, c.noShowsAsAppointments, c.chosen, c.linkedTherapist), c.offered)
        << c.what;
  }
  Appointment unsaved = appointmentWith(4);
  // Without an id the appointment cannot be linked to an invoice, so none is offered.
  unsaved.id.reset();
  EXPECT_FALSE(shouldOfferNoShowInvoice(unsaved, {}, false, S::didNotShowUp, false));
}

TEST(StatusRules, TheBulkTipCounter) {
  // Each call returns the length of the current run, or nothing when the appointment is already in
  // it.
  BulkTipCounter counter;
  const QDate day(2025, 3, 5);
  const DateTime t0 = at(2025, 3, 5, 12);
  EXPECT_EQ(counter.count(day, t0, 1), 1);
  EXPECT_EQ(counter.count(day, t0.addSeconds(45), 2), 2);
  // The same appointment in the same run counts once and changes nothing.
  EXPECT_EQ(counter.count(day, t0.addSeconds(50), 2), std::nullopt);
  // The gap is measured from the previous count and not from the start of the run: 90 is exactly
  // 45 seconds after 45, and the limit is inclusive. At 136 the gap is 46, so the run starts
  // afresh and appointment 3 counts again.
  EXPECT_EQ(counter.count(day, t0.addSeconds(90), 3), 3);
  // More than 45 seconds later, or another day: a new run.
  EXPECT_EQ(counter.count(day, t0.addSeconds(136), 3), 1);
  // Only four seconds have passed, so it is the change of day alone that resets the run.
  EXPECT_EQ(counter.count(day.addDays(1), t0.addSeconds(140), 4), 1);
  counter.clear();
  EXPECT_EQ(counter.current(), 0);
  EXPECT_TRUE(counter.ids().isEmpty());
}

TEST(StatusRules, TheDaysBulkCandidates) {
  const DateTime dayStart = at(2025, 3, 5);
  const DateTime now = at(2025, 3, 5, 12);
  auto row = [](qint64 id, int hour, qint64 therapist = 1) {
    Appointment a = appointmentWith(id);
    a.therapistId = therapist;
    a.start = at(2025, 3, 5, hour);
    a.end = a.start.addSeconds(1800);
    return a;
  };
  Appointment billed = row(5, 10);
  billed.prescriptionId = 9;
  Appointment slot = row(6, 10);
  slot.blocker = true;
  Appointment done = row(7, 10);
  done.status = QStringLiteral("completed");
  // Each rejected row fails for one reason: 2 has another therapist, 3 lies after now, 5 is on a
  // billed prescription, 6 is a blocker and 7 is already completed. Row 8 starts at midnight,
  // which shows that the start of the day is included. It also comes last in the result, so the
  // input order is kept and not sorted by time.
  const QList<Appointment> rows{row(1, 8), row(2, 9, 2), row(3, 13), billed, slot, done, row(8, 0)};
  const QList<Appointment> out = bulkCompletionCandidates(rows, dayStart, dayStart.addDays(1), now, {1}, {9});
  QList<qint64> ids;
  for (const Appointment& a : out) ids.append(*a.id);
  EXPECT_EQ(ids, (QList<qint64>{1, 8}));
  EXPECT_EQ(bulkCompletedText(1), QStringLiteral("1 Termin als stattgefunden markiert."));
  EXPECT_EQ(bulkCompletedText(3), QStringLiteral("3 Termine als stattgefunden markiert."));
  EXPECT_EQ(bulkFailedText(1), QStringLiteral("1 Termin konnte nicht aktualisiert werden."));
  EXPECT_EQ(bulkFailedText(2), QStringLiteral("2 Termine konnten nicht aktualisiert werden."));
}

TEST(StatusRules, CancellingIsRefusedForFinishedStatuses) {
  // A refusal is the text to show; an empty optional means that the status allows cancelling.
  EXPECT_EQ(cancelRefusalByStatus(AppointmentStatus::didNotShowUp),
            QStringLiteral("Termine mit Status \"Nicht erschienen\" können nicht abgesagt werden."));
  EXPECT_TRUE(cancelRefusalByStatus(AppointmentStatus::completed).has_value());
  EXPECT_TRUE(cancelRefusalByStatus(AppointmentStatus::canceledLate).has_value());
  EXPECT_FALSE(cancelRefusalByStatus(AppointmentStatus::planned).has_value());
}

TEST(InvoiceLinksParse, ReadsEveryLinkAndGivesTheEmptyRecordOtherwise) {
  // Numbers and numeric strings are both read, and 3.9 is cut to 3. An entry that is no number is
  // skipped without losing the others.
  const InvoiceLinks links = InvoiceLinks::parse(QStringLiteral(
      R"({"appointment_ids":[1, "2", 3.9, "x", null], "cancels_invoice_id":"7", "cancelled_by_invoice_id":8, "co_payment_prescription_id":12})"));
  EXPECT_EQ(links.appointmentIds, (QList<qint64>{1, 2, 3}));
  EXPECT_EQ(links.cancelsInvoiceId, 7);
  EXPECT_EQ(links.cancelledByInvoiceId, 8);
  EXPECT_EQ(links.coPaymentPrescriptionId, 12);
  // Missing, blank, non-object and malformed notes all give the default record, so callers need
  // not handle a parse error.
  for (const auto& notes : {std::optional<QString>(), std::optional<QString>(QStringLiteral("  ")),
                            std::optional<QString>(QStringLiteral("[1,2]")), std::optional<QString>(QStringLiteral("{"))})
    EXPECT_EQ(InvoiceLinks::parse(notes), InvoiceLinks{});
}

}  // namespace
}  // namespace tolvane
