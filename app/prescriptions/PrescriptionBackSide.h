#pragma once
// The back side of a statutory prescription: one row per treatment given
// (completed appointments, earliest first) with its treatments, length and
// the home-visit and video marks; and the billing runs that hold the
// prescription. Pure.

#include "core/DateTime.h"
#include "hooks/BillingRunReading.h"
#include "model/Appointment.h"
#include "model/Invoice.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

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

// Where the back side finds the prescription billed: the invoice, the
// service provider's IK named with it, and the receipt number (the
// prescription's id as decimal text).
struct BillingReference {
  QString invoiceNumber;
  QString providerIk;  // may be empty
  QString receiptNumber;
  bool operator==(const BillingReference&) const = default;
};


// The live runs naming the prescription, newest first: the first whose
// interchange holds a case with the prescription's receipt number gives its
// invoice; else a run with exactly one distinct invoice number gives that
// one with the practice's IK; else the next run. None after the last, and
// none when the reader fails.
std::optional<BillingReference> findBillingReference(const QString& practiceIk, qint64 prescriptionId,
                                                     const QList<GkvBillingRun>& runs,
                                                     const BillingRunReader& reader = {});

}  // namespace tolvane
