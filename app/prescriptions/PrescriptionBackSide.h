#pragma once
// The back side of a statutory prescription: one row per treatment given
// (completed appointments, earliest first) with its treatments, length and
// the home-visit and video marks; and the billing runs that hold the
// prescription. Pure.

#include "core/DateTime.h"
#include "model/Appointment.h"
#include "model/Invoice.h"

#include <QList>
#include <QString>

namespace tolvane {

struct BackSideTreatmentRow {
  DateTime start;
  QString treatments;  // "2× KG, Fango"
  int durationMinutes = 0;
  bool homeVisit = false;
  bool videoTherapy = false;
  bool operator==(const BackSideTreatmentRow&) const = default;
};

// The completed appointments of the prescription as rows; a treatment with
// 2 or more units reads "<n>× " before its name.
QList<BackSideTreatmentRow> backSideTreatmentRows(const QList<AppointmentWithDetails>& appointments);

// "Noch keine stattgefundenen Termine — …": the refusal of a back side without rows.
QString backSideWithoutTreatmentsText();

// Whether a billing run holds the prescription: a live run whose list names
// its id as decimal text (17 matches 17, never 170).
bool billingRunHoldsPrescription(const GkvBillingRun& run, qint64 prescriptionId);
// The runs holding the prescription, in their order.
QList<GkvBillingRun> billingRunsOfPrescription(const QList<GkvBillingRun>& runs, qint64 prescriptionId);

}  // namespace tolvane
