// Moving appointments to another prescription and one status for several:
// candidates and their order, labels, the overflow checks, the units on the
// target, the bulk plan and its summary.

#include "appointmentdetail/PrescriptionMoves.h"

#include "DetailTestSupport.h"

#include <gtest/gtest.h>

namespace tolvane::appointmentdetail {
namespace {

using namespace testing;

// Runs the functions for moving appointments and for setting one status on several, purely on
// values built here, so no page or feed takes part. The builders fix what a case does not vary,
// such as patient 7 and a start at nine in March 2025. Units are the quantity behind most checks:
// an appointment can take more than one, a cancelled one takes none, and a prescription without a
// prescribed number has no limit. The bulk plan gets its "now" and the units already in use as
// arguments, and its summary is then made from the plan alone.
PrescriptionWithDetails movesRx(qint64 id, std::optional<DateTime> date, std::optional<qint64> prescribed,
                           QList<Appointment> appointments = {}, qint64 patientId = 7) {
  PrescriptionWithDetails p;
  p.prescription.edit().id = id;
  p.prescription.edit().patientId = patientId;
  p.prescription.edit().date = date;
  p.prescription.edit().numberOfAppointments = prescribed;
  p.prescription.edit().therapyType = QStringLiteral("physiotherapie");
  p.appointments = std::move(appointments);
  return p;
}

// The defaults give a planned appointment of one unit on 3 March, which lies before the fixed
// "now" of 10 March, 12:00. Tests that need the future pass a later day.
Appointment movesBooked(qint64 id, int units = 1, const QString& status = QStringLiteral("planned"), int day = 3) {
  Appointment a = appointmentAt(id, DateTime::local(2025, 3, day, 9, 0));
  a.units = units;
  a.status = status;
  return a;
}

// Each appointment takes one unit, so the count is also the number of booked units. The ids start
// at 100 to stay clear of the small ids the tests give to moving appointments; an equal id would
// count as the same appointment.
QList<Appointment> bookedUnitsOf(int count) {
  QList<Appointment> out;
  for (int i = 0; i < count; ++i) out << movesBooked(100 + i);
  return out;
}

// Every prescription in the list needs an id, since it is dereferenced unchecked; movesRx sets one
// each time.
QList<qint64> idsOf(const QList<PrescriptionWithDetails>& list) {
  QList<qint64> out;
  for (const auto& p : list) out << *p.prescription->id;
  return out;
}

TEST(PrescriptionMoveCandidates, OpenPrescriptionsOfThePatientNewestFirstWithoutDateLast) {
  PrescriptionWithDetails old = movesRx(1, DateTime::local(2024, 5, 1), 10);
  PrescriptionWithDetails newest = movesRx(2, DateTime::local(2025, 2, 1), 10);
  PrescriptionWithDetails undated = movesRx(3, std::nullopt, 10);
  PrescriptionWithDetails current = movesRx(4, DateTime::local(2025, 1, 1), 10);
  // Nothing on this prescription says it is billed. Its id 5 in the set handed to moveCandidates
  // does.
  PrescriptionWithDetails billed = movesRx(5, DateTime::local(2025, 1, 2), 10);
  PrescriptionWithDetails deleted = movesRx(6, DateTime::local(2025, 1, 3), 10);
  deleted.prescription.edit().deleted = true;
  PrescriptionWithDetails orphan = movesRx(7, DateTime::local(2025, 1, 4), 10);
  orphan.prescription.edit().type = QStringLiteral("orphan");
  PrescriptionWithDetails stranger = movesRx(8, DateTime::local(2025, 1, 5), 10, {}, 99);
  // The undated one stands before the newest, so the expected order cannot simply come from the
  // input order.
  const QList<PrescriptionWithDetails> all{old, undated, newest, current, billed, deleted, orphan, stranger};

  // Prescription 4 is the one the appointments are on now, and 7 is the patient. Prescriptions 4
  // to 8 are all dated January 2025, so one kept by mistake would show up between 2 and 1.
  EXPECT_EQ(idsOf(moveCandidates(all, {5}, 4, 7)), (QList<qint64>{2, 1, 3}));
  // Without a patient id there are no candidates at all, rather than the prescriptions of
  // everybody.
  EXPECT_TRUE(moveCandidates(all, {}, 4, std::nullopt).isEmpty());
}

TEST(PrescriptionMoveCandidates, TheLabelNamesKindDateAndBookedUnits) {
  // The booked units are 2 + 1 + 0 = 3, because the cancelled appointment takes none.
  const auto withCount = movesRx(1, DateTime::local(2025, 3, 1), 10,
                            {movesBooked(1, 2), movesBooked(2), movesBooked(3, 1, QStringLiteral("canceledByPatient"))});
  EXPECT_EQ(prescriptionLabel(withCount), QStringLiteral("Physiotherapie · Rezept vom 01.03.2025 · 3 von 10 Terminen"));
  const auto noCount = movesRx(2, std::nullopt, std::nullopt, {movesBooked(1)});
  EXPECT_EQ(prescriptionLabel(noCount), QStringLiteral("Physiotherapie · ohne Datum · 1 Termine"));
}

TEST(PrescriptionMoveOverflow, BulkCountsTheMovingUnitsBesideTheTargetsOthers) {
  // Eight of ten units are taken. Three more make 11 and overflow; two more make exactly 10, and
  // reaching the limit is still allowed.
  const auto target = movesRx(1, std::nullopt, 10, bookedUnitsOf(8));
  EXPECT_TRUE(overflowCheck(target, {movesBooked(1), movesBooked(2), movesBooked(3)}));
  EXPECT_FALSE(overflowCheck(target, {movesBooked(1), movesBooked(2)}));
  // Cancelled appointments book nothing where they go.
  EXPECT_FALSE(overflowCheck(target, {movesBooked(1), movesBooked(2), movesBooked(3, 1, QStringLiteral("canceledByOffice"))}));
  EXPECT_FALSE(overflowCheck(movesRx(2, std::nullopt, std::nullopt, bookedUnitsOf(30)), {movesBooked(1)}));
}

TEST(PrescriptionMoveOverflow, SingleMoveWarnsWhenTheNeededUnitsDoNotFit) {
  // One unit is left, so a need of two (9 + 2 = 11) warns and a need of one (10) does not.
  const auto nineBooked = movesRx(1, std::nullopt, 10, bookedUnitsOf(9));
  EXPECT_TRUE(moveOverflows(nineBooked, movesBooked(1, 2), 2));
  EXPECT_FALSE(moveOverflows(nineBooked, movesBooked(1, 1), 1));
  EXPECT_FALSE(moveOverflows(movesRx(2, std::nullopt, std::nullopt, bookedUnitsOf(9)), movesBooked(1, 2), 2));
  // The appointment itself is not counted twice when it is already listed.
  QList<Appointment> withSelf = bookedUnitsOf(9);
  // The list now holds ten units, one of them from the moving appointment with id 1. The check
  // counts the nine others plus one, which is 10; counting it twice would give 11 and a warning.
  withSelf << movesBooked(1, 1);
  EXPECT_FALSE(moveOverflows(movesRx(3, std::nullopt, 10, withSelf), movesBooked(1, 1), 1));
}

TEST(PrescriptionMoveUnits, ADoubleAppointmentTakesTheTargetsUnitsPerAppointment) {
  auto target = movesRx(1, std::nullopt, 10);
  target.prescription.edit().unitsPerAppointment = 1;
  const Appointment twice = movesBooked(1, 2);
  // The appointment holds two units where it is, but the target gives one unit per appointment, so
  // it takes one there.
  EXPECT_EQ(unitsOnTarget(twice, target, nullptr, nullptr), 1);
  const Appointment moved = movedAppointment(twice, target, 1);
  EXPECT_EQ(moved.prescriptionId, std::optional<qint64>(1));
  EXPECT_EQ(moved.units, std::optional<qint64>(1));

  // Unchanged units keep the stored value, also an empty one.
  Appointment once = movesBooked(2);
  once.units.reset();
  // An empty unit count that needs one unit counts as unchanged, so the move does not write a 1
  // into it.
  EXPECT_EQ(movedAppointment(once, target, 1).units, std::nullopt);
}

TEST(BulkStatusPlan, PlansAndSummaries) {
  const DateTime now = fixedNow();
  const Appointment past = movesBooked(1, 1, QStringLiteral("planned"), 3);
  const Appointment future1 = movesBooked(2, 1, QStringLiteral("planned"), 20);
  const Appointment future2 = movesBooked(3, 1, QStringLiteral("planned"), 21);
  const Appointment cancelledDouble = movesBooked(4, 2, QStringLiteral("canceledByPatient"), 4);
  const Appointment cancelledSingle = movesBooked(5, 1, QStringLiteral("canceledByPatient"), 5);
  Appointment withReason = movesBooked(6, 1, QStringLiteral("canceledByOffice"), 6);
  withReason.statusReason = QStringLiteral("Krank");

  // activeUnits is what the prescription already uses before the change. The four numbers are the
  // expected split of the appointments: each one is changed, already had the status, lies in the
  // future, or no longer fits.
  struct Case {
    const char* name;
    int activeUnits;
    std::optional<qint64> prescribed;
    QList<Appointment> appointments;
    AppointmentStatus target;
    std::optional<QString> reason;
    int changed, unchanged, inFuture, overLimit;
    QString summary;
  };
  // Only appointments that have begun can be completed, so in the first case the ones on the 20th
  // and 21st stay as they are. With 9 of 10 units used, a refused double appointment does not end
  // the run: the single one after it still brings the total to 10. The reason "  Krank " equals
  // the stored "Krank" once trimmed, so that appointment counts as unchanged.
  for (const Case& c : {
           Case{"one changed, two in the future", 1, 10, {future2, past, future1}, AppointmentStatus::completed,
                std::nullopt, 1, 0, 2, 0, QStringLiteral("1 Termin geändert. 2 liegen in der Zukunft.")},
           Case{"a full prescription takes no reactivation", 10, 10, {cancelledSingle, cancelledDouble},
                AppointmentStatus::planned, std::nullopt, 0, 0, 0, 2,
                QStringLiteral("0 Termine geändert. 2 passen nicht mehr ins Rezept (Terminanzahl erreicht).")},
           // One unit left: the double appointment needs two and stays, the single one fits.
           Case{"reactivation counts units", 9, 10, {cancelledDouble, cancelledSingle}, AppointmentStatus::planned,
                std::nullopt, 1, 0, 0, 1,
                QStringLiteral("1 Termin geändert. 1 passt nicht mehr ins Rezept (Terminanzahl erreicht).")},
           Case{"the status is already set", 1, 10, {withReason}, AppointmentStatus::canceledByOffice,
                QStringLiteral("  Krank "), 0, 1, 0, 0, QStringLiteral("Der Termin hatte den Status schon.")},
           Case{"several already set", 1, 10, {past, future1}, AppointmentStatus::planned, std::nullopt, 0, 2, 0, 0,
                QStringLiteral("Die ausgewählten Termine hatten den Status schon.")},
           Case{"no limit without a prescribed number", 30, std::nullopt, {cancelledDouble}, AppointmentStatus::planned,
                std::nullopt, 1, 0, 0, 0, QStringLiteral("1 Termin geändert.")},
       }) {
    SCOPED_TRACE(c.name);
    const BulkStatusPlan plan = planBulkStatusChange(c.activeUnits, now, c.reason, c.prescribed, c.appointments, c.target);
    // The plan carries the changed appointments themselves, but only counts for the other three
    // groups.
    EXPECT_EQ(plan.changed.size(), c.changed);
    EXPECT_EQ(plan.unchanged, c.unchanged);
    EXPECT_EQ(plan.inFuture, c.inFuture);
    EXPECT_EQ(plan.overLimit, c.overLimit);
    EXPECT_EQ(bulkStatusSummary(plan), c.summary);
  }
}

TEST(BulkStatusPlan, ReasonsAreTrimmedAndDroppedForPlannedAndCompleted) {
  const Appointment past = movesBooked(1, 1, QStringLiteral("planned"), 3);
  const auto cancelledPlan =
      planBulkStatusChange(0, fixedNow(), QStringLiteral("  Urlaub "), 10, {past}, AppointmentStatus::canceledByOffice);
  ASSERT_EQ(cancelledPlan.changed.size(), 1);
  EXPECT_EQ(cancelledPlan.changed[0].status, QStringLiteral("canceledByOffice"));
  EXPECT_EQ(cancelledPlan.changed[0].statusReason, std::optional<QString>(QStringLiteral("Urlaub")));
  Appointment cancelled = past;
  cancelled.status = QStringLiteral("canceledByOffice");
  cancelled.statusReason = QStringLiteral("Urlaub");
  // The reason is passed in again and is also stored on the appointment; completing it must drop
  // both.
  const auto completed =
      planBulkStatusChange(0, fixedNow(), QStringLiteral("Urlaub"), 10, {cancelled}, AppointmentStatus::completed);
  ASSERT_EQ(completed.changed.size(), 1);
  EXPECT_EQ(completed.changed[0].statusReason, std::nullopt);
  // Going from cancelled to completed crosses the line between cancelled and active. Going from
  // planned to completed, as below, stays on the active side.
  EXPECT_TRUE(crossesCancellation({cancelled}, completed.changed));
  Appointment done = past;
  done.status = QStringLiteral("completed");
  EXPECT_FALSE(crossesCancellation({past}, {done}));
}

TEST(PrescriptionMoveTexts, CountsInTheMessages) {
  // One appointment and several differ in verb and pronoun as well as in the noun, so both whole
  // sentences are compared.
  EXPECT_EQ(moveMessage(1), QStringLiteral("Der Termin behält Zeit und Therapeut und zählt danach zu dem gewählten Rezept."));
  EXPECT_EQ(moveMessage(3),
            QStringLiteral("Die 3 Termine behalten Zeit und Therapeut und zählen danach zu dem gewählten Rezept."));
  EXPECT_EQ(bulkMovedText(1, QStringLiteral("X")), QStringLiteral("1 Termin verschoben auf X."));
  EXPECT_EQ(bulkMovedText(2, QStringLiteral("X")), QStringLiteral("2 Termine verschoben auf X."));
}

}  // namespace
}  // namespace tolvane::appointmentdetail
