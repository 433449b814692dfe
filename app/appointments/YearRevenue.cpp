/*
 * Adds up one year's revenue from appointments on orphan prescriptions. Lookups are built first:
 * the orphan prescriptions by id, the ids of issued or paid invoices and, from these, the invoiced
 * sum per appointment. One pass over the appointments then takes the invoiced sum or falls back to
 * list prices.
 */
#include "appointments/YearRevenue.h"

#include "appointments/PrescriptionValidity.h"
#include "model/DomainRules.h"
#include "model/StoredEnums.h"

#include <QHash>
#include <QSet>

namespace tolvane {

namespace {

bool countsNothingUninvoiced(const QString& status) {
  return status == QLatin1String("canceledByOffice") || status == QLatin1String("canceledByPatient") ||
         status == QLatin1String("canceledLate") || status == QLatin1String("didNotShowUp");
}

}  // namespace

qint64 treatmentPriceForInsurance(const Treatment& treatment, const std::optional<QString>& insuranceText) {
  // An association case without a price of its own falls through to the tests below and can end at
  // the normal price.
  if (treatment.bgPriceCents && isProfessionalAssociationCase(std::nullopt, insuranceText))
    return *treatment.bgPriceCents;
  if (treatment.selfPayPriceCents && insuranceText &&
      insuranceTypeFromText(*insuranceText) == InsuranceType::selfPayer)
    return *treatment.selfPayPriceCents;
  return treatment.priceCents;
}

YearRevenue yearRevenueWithoutPrescription(const SharedList<AppointmentWithDetails>& appointments,
                                           const QList<InvoiceItem>& invoiceItems, const QList<Invoice>& invoices,
                                           const QList<Prescription>& prescriptions, int year) {
  // The values point into the caller's list, which must stay unchanged while the map is in use.
  QHash<qint64, const Prescription*> orphans;
  for (const Prescription& p : prescriptions)
    if (!p.deleted && p.id && isOrphanPrescription(p)) orphans.insert(*p.id, &p);
  QSet<qint64> counted;
  for (const Invoice& i : invoices)
    if (i.id && i.isIssuedOrPaid()) counted.insert(*i.id);
  // Several items of one appointment add up: 2000 and 1500 cents give 3500.
  QHash<qint64, qint64> invoiced;
  for (const InvoiceItem& item : invoiceItems)
    if (!item.deleted && item.appointmentId && counted.contains(item.invoiceId))
      invoiced[*item.appointmentId] += item.totalCents;

  qint64 total = 0;
  for (const Shared<AppointmentWithDetails>& details : appointments) {
    if (!details) continue;
    const Appointment& a = details->appointment;
    if (a.deleted || a.blocker || a.start.toLocal().year() != year || !a.prescriptionId) continue;
    const auto orphan = orphans.constFind(*a.prescriptionId);
    if (orphan == orphans.constEnd()) continue;
    // This has to come before the status test, or a cancelled but billed appointment would be
    // lost. An invoiced sum of 0 also ends here and does not fall back to list prices.
    if (a.id) {
      const auto amount = invoiced.constFind(*a.id);
      if (amount != invoiced.constEnd()) {
        total += *amount;
        continue;
      }
    }
    if (countsNothingUninvoiced(a.status)) continue;
    const std::optional<QString> insurance = (*orphan)->insuredType ? (*orphan)->insuredType
                                             : details->patient        ? details->patient->insuranceType
                                                                       : std::nullopt;
    for (const Treatment& t : details->treatments) total += treatmentPriceForInsurance(t, insurance);
  }
  return YearRevenue{total, year};
}

}  // namespace tolvane
