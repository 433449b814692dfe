#pragma once
// Moving appointments between a patient's prescriptions and setting one
// status for several of them: the candidate prescriptions, their label,
// the overflow checks, the units an appointment takes on its new
// prescription, the plan of a bulk status change and the text that reports
// it. Pure, with the time passed in.

#include "core/DateTime.h"
#include "data/readmodels/PrescriptionReadModel.h"
#include "model/Appointment.h"
#include "model/Office.h"
#include "model/Staff.h"
#include "model/StoredEnums.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace tolvane::appointmentdetail {

// The patient's open prescriptions an appointment may move to: with an id,
// of the patient, not deleted, not the holder of appointments without
// prescription, not the current one and not billed; newest date first, a
// prescription without date last. Empty without a patient id.
QList<PrescriptionWithDetails> moveCandidates(const QList<PrescriptionWithDetails>& prescriptions,
                                              const QSet<qint64>& billedIds, std::optional<qint64> currentId,
                                              std::optional<qint64> patientId);

// The units a prescription's appointments book: the live (not cancelled)
// ones, each counted 1 to 4. `leaveOut` ids are not counted.
int bookedUnits(const QList<Appointment>& appointments, const QSet<qint64>& leaveOut = {});

// "Physiotherapie · Rezept vom 01.03.2025 · 3 von 10 Terminen", with
// "ohne Datum" for a prescription without date and "3 Termine" without a
// prescribed number.
QString prescriptionLabel(const PrescriptionWithDetails& prescription);

// Whether moving `moving` onto `target` books more units than it
// prescribes (never without a prescribed number above 0).
bool overflowCheck(const PrescriptionWithDetails& target, const QList<Appointment>& moving);

// The units the appointment takes on `target`: its own (1..4), at most the
// target's units per appointment, lowered to what remains of the target
// when something remains.
int unitsOnTarget(const Appointment& appointment, const PrescriptionWithDetails& target, const Office* office,
                  const Therapist* therapist);
// The appointment as it is written onto `target`: its prescription, and
// its units only when they change.
Appointment movedAppointment(const Appointment& appointment, const PrescriptionWithDetails& target, int units);
// The single move's warning: the target's prescribed number is below the
// units needed plus what its other appointments book.
bool moveOverflows(const PrescriptionWithDetails& target, const Appointment& appointment, int unitsNeeded);

// The message of the target choice for `count` appointments.
QString moveMessage(int count);
// "1 Termin verschoben auf <label>." / "3 Termine verschoben auf <label>."
QString bulkMovedText(int count, const QString& label);

struct BulkStatusPlan {
  QList<Appointment> changed;
  int unchanged = 0;
  int inFuture = 0;
  int overLimit = 0;
  bool operator==(const BulkStatusPlan&) const = default;
};

// One status for all `appointments` (earliest first). Completed and
// no-show skip future appointments; reactivating a cancelled appointment
// needs room on the prescription, counted in units as a single
// reactivation counts them (`activeUnits` booked, `prescribed` above 0
// limits). The reason is trimmed and kept only for statuses other than
// planned and completed.
BulkStatusPlan planBulkStatusChange(int activeUnits, const DateTime& now, const std::optional<QString>& reason,
                                    std::optional<qint64> prescribed, QList<Appointment> appointments,
                                    AppointmentStatus target);
QString bulkStatusSummary(const BulkStatusPlan& plan);
// Some changed appointment crosses the cancelled boundary (against the
// status it had in `before`, matched by id).
bool crossesCancellation(const QList<Appointment>& before, const QList<Appointment>& changed);

}  // namespace tolvane::appointmentdetail
