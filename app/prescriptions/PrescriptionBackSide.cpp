/*
 * Turns a prescription's appointments into printable treatment rows and finds the invoice under
 * which the prescription was billed. Both parts are free functions without shared state that work
 * on copies of their input lists. The invoice search first filters the runs by prescription id,
 * then looks in each run's interchange text and, failing that, in its plain list of invoice
 * numbers.
 */
#include "prescriptions/PrescriptionBackSide.h"

#include "appointments/GkvPositions.h"

#include <QStringList>

#include <algorithm>

namespace tolvane {

QList<BackSideTreatmentRow> backSideTreatmentRows(const QList<AppointmentWithDetails>& appointments) {
  QList<BackSideTreatmentRow> rows;
  for (const AppointmentWithDetails& item : appointments) {
    const Appointment& a = item.appointment;
    // The status is compared without regard to case or surrounding spaces, so " Completed " counts
    // as well.
    if (a.deleted || a.status->trimmed().toLower() != QLatin1String("completed")) continue;
    QStringList names;
    for (const Treatment& t : item.treatments) {
      const int units = baseUnitsFor(a, t);
      // With 2 units of KG and 1 of Fango the joined text reads "2× KG, Fango".
      names << (units >= 2 ? QStringLiteral("%1× ").arg(units) + t.name : t.name);
    }
    BackSideTreatmentRow row;
    row.start = a.start;
    row.treatments = names.join(QStringLiteral(", "));
    // The integer division drops started minutes: 20 minutes and 59 seconds are 1,259,000,000
    // microseconds and give 20.
    row.durationMinutes = int((a.end.microsecondsSinceEpoch() - a.start.microsecondsSinceEpoch()) / 60'000'000);
    row.homeVisit = a.homeVisit;
    row.videoTherapy = a.videoTherapy;
    rows.append(row);
  }
  // Rows with the same start keep the order of the input.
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
  // Whole texts are compared, so an entry such as "017" does not match the id 17.
  return std::any_of(run.prescriptionIds.cbegin(), run.prescriptionIds.cend(),
                     [&id](const QString& listed) { return listed == id; });
}

QList<GkvBillingRun> billingRunsOfPrescription(const QList<GkvBillingRun>& runs, qint64 prescriptionId) {
  QList<GkvBillingRun> out;
  for (const GkvBillingRun& run : runs)
    if (billingRunHoldsPrescription(run, prescriptionId)) out.append(run);
  return out;
}

std::optional<BillingReference> findBillingReference(const QString& practiceIk, qint64 prescriptionId,
                                                     const QList<GkvBillingRun>& runs, const BillingRunReader& reader) {
  QList<GkvBillingRun> holding = billingRunsOfPrescription(runs, prescriptionId);
  // The swapped operands sort descending, with the newest run first. Runs created at the same
  // moment keep their given order.
  std::stable_sort(holding.begin(), holding.end(), [](const GkvBillingRun& x, const GkvBillingRun& y) {
    return y.createdAt.isBefore(x.createdAt);
  });
  const QString receipt = QString::number(prescriptionId);
  const QString ik = practiceIk.trimmed();
  for (const GkvBillingRun& run : holding) {
    // Without a reader or without an interchange text, the run goes straight to its list of
    // invoice numbers. The same happens when reading fails or no case matches.
    if (reader && !run.edifactText.value_or(QString()).isEmpty()) {
      QList<BillingRunInvoice> invoices;
      try {
        invoices = reader(run, ik);
      } catch (...) {
        // A text that cannot be read is passed over like one that does not match.
        invoices.clear();
      }
      for (const BillingRunInvoice& invoice : invoices)
        if (invoice.receiptNumbers.contains(receipt)) return BillingReference{invoice.invoiceNumber, invoice.providerIk, receipt};
    }
    QStringList numbers;
    for (const QString& number : run.invoiceNumbers)
      if (!numbers.contains(number)) numbers << number;
    // Repeated numbers count once: R1, R1 is a clear answer, while R1, R2 or an empty list leads
    // to the next run. A newer run with a single number therefore wins over an older one whose
    // text names the receipt exactly.
    if (numbers.size() == 1) return BillingReference{numbers.first(), ik, receipt};
  }
  return std::nullopt;
}

}  // namespace tolvane
