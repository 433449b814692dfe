/*
 * Computes co-payments in whole cents from tariff rows, treatments and dates. findGkvTariff
 * supplies the row from which the unit price and the liability are read; the share per unit
 * follows from these, and coPaymentDueCents combines the summed share with the prescription fee
 * and caps it at the costs.
 */
#include "appointments/CoPayment.h"

#include <QDate>

#include <algorithm>
#include <cmath>

namespace tolvane {

const DateTime& prescriptionFeeSwitchDate() {
  static const DateTime date = DateTime::local(2027, 1, 1);
  return date;
}

qint64 prescriptionFeeCentsOn(const DateTime& date) {
  const DateTime local = date.toLocal();
  const QDate day(local.year(), local.month(), local.day());
  const DateTime& switchDate = prescriptionFeeSwitchDate();
  // Compares calendar days, so the time of day has no influence on the fee.
  return day < QDate(switchDate.year(), switchDate.month(), switchDate.day()) ? 1000 : 1500;
}

qint64 coPaymentShareCents(bool liable, qint64 priceCents) {
  if (!liable || priceCents <= 0) return 0;
  // A price of 2345 cents gives 234.5 and is rounded to 235.
  return qint64(std::llround(double(priceCents) * 10.0 / 100.0));
}

qint64 coPaymentCents(bool liable, std::optional<qint64> explicitCents, qint64 priceCents) {
  // An explicit 0 also wins, even when the treatment is liable.
  if (explicitCents) return std::max<qint64>(*explicitCents, 0);
  return coPaymentShareCents(liable, priceCents);
}

std::optional<GkvTariff> findGkvTariff(const std::optional<QString>& insurerIk, const QString& positionNumber,
                                       const QList<GkvTariff>& tariffs) {
  if (positionNumber.isEmpty()) return std::nullopt;
  const GkvTariff* own = nullptr;
  const GkvTariff* general = nullptr;
  for (const GkvTariff& row : tariffs) {
    if (row.deleted || row.positionNumber != positionNumber) continue;
    if (insurerIk && row.insurerIk == insurerIk) {
      // No break here: a later match replaces an earlier one, for the general row too.
      own = &row;
    } else if (!row.insurerIk || row.insurerIk->isEmpty()) {
      general = &row;
    }
  }
  if (own) return *own;
  if (general) return *general;
  return std::nullopt;
}

qint64 gkvUnitPriceCents(qint64 treatmentPriceCents, const std::optional<QString>& insurerIk,
                         const QString& positionNumber, const QList<GkvTariff>& tariffs) {
  const auto row = findGkvTariff(insurerIk, positionNumber, tariffs);
  return row ? row->priceCents : treatmentPriceCents;
}

qint64 coPaymentPerUnitCents(const std::optional<QString>& insurerIk, const QList<GkvTariff>& tariffs,
                             const Treatment& treatment, qint64 unitPriceCents) {
  // Spaces around the stored number would defeat the exact comparison in findGkvTariff.
  const QString position = treatment.positionNumber.value_or(QString()).trimmed();
  const auto row = findGkvTariff(insurerIk, position, tariffs);
  const bool liable = row ? row->coPaymentApplicable : true;
  return coPaymentCents(liable, treatment.gkvCoPaymentCents, unitPriceCents);
}

qint64 coPaymentDueCents(bool exempt, const std::optional<DateTime>& date, bool under18, qint64 shareCents,
                         qint64 totalCents, std::optional<qint64> prescriptionFeeCents) {
  const qint64 fee = prescriptionFeeCents ? *prescriptionFeeCents : prescriptionFeeCentsOn(date.value_or(DateTime::now()));
  if (exempt || under18) return 0;
  const qint64 costs = std::max<qint64>(totalCents, 0);
  // With a fee of 1000 and a share of 1200 the cap is 2200: costs of 18000 give 2200, costs of
  // 1500 give 1500. A negative share leaves the fee alone as the cap.
  const qint64 cap = shareCents >= 0 ? fee + shareCents : fee;
  return std::min(costs, cap);
}

}  // namespace tolvane
