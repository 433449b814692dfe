#include "prescriptions/PrescriptionBackSide.h"

#include "appointments/GkvPositions.h"

#include <QStringList>

#include <algorithm>

namespace tolvane {

QList<BackSideTreatmentRow> backSideTreatmentRows(const QList<AppointmentWithDetails>& appointments) {
  QList<BackSideTreatmentRow> rows;
  for (const AppointmentWithDetails& item : appointments) {
    const Appointment& a = item.appointment;
    if (a.deleted || a.status.trimmed().toLower() != QLatin1String("completed")) continue;
    QStringList names;
    for (const Treatment& t : item.treatments) {
      const int units = baseUnitsFor(a, t);
      names << (units >= 2 ? QStringLiteral("%1× ").arg(units) + t.name : t.name);
    }
    BackSideTreatmentRow row;
    row.start = a.start;
    row.treatments = names.join(QStringLiteral(", "));
    row.durationMinutes = int((a.end.microsecondsSinceEpoch() - a.start.microsecondsSinceEpoch()) / 60'000'000);
    row.homeVisit = a.homeVisit;
    row.videoTherapy = a.videoTherapy;
    rows.append(row);
  }
  std::stable_sort(rows.begin(), rows.end(), [](const BackSideTreatmentRow& x, const BackSideTreatmentRow& y) {
    return x.start.isBefore(y.start);
  });
  return rows;
}

QString backSideWithoutTreatmentsText() {
  return QStringLiteral(
      "Noch keine stattgefundenen Termine — die Rückseite dokumentiert nur erbrachte Behandlungen.");
}

bool billingRunHoldsPrescription(const GkvBillingRun& run, qint64 prescriptionId) {
  if (run.deleted) return false;
  const QString id = QString::number(prescriptionId);
  return std::any_of(run.prescriptionIds.cbegin(), run.prescriptionIds.cend(),
                     [&id](const QString& listed) { return listed == id; });
}

QList<GkvBillingRun> billingRunsOfPrescription(const QList<GkvBillingRun>& runs, qint64 prescriptionId) {
  QList<GkvBillingRun> out;
  for (const GkvBillingRun& run : runs)
    if (billingRunHoldsPrescription(run, prescriptionId)) out.append(run);
  return out;
}

}  // namespace tolvane
