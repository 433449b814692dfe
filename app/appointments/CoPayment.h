#pragma once
// The statutory co-payment arithmetic: the prescription fee on a date, the
// 10 % share of one unit, the lookup of a statutory tariff row, a unit's
// price and co-payment, and the co-payment due on a prescription (fee plus
// share, never more than the treatments cost). All amounts are integer
// cents; the amounts are written as text with `formatEuroCents`
// (model/Money.h).

#include "core/DateTime.h"
#include "model/Catalogue.h"

#include <QList>
#include <QString>
#include <optional>

namespace tolvane {

// 1 January 2027 at local midnight, from when the fee is 15,00 €.
const DateTime& prescriptionFeeSwitchDate();
// 1000 cents before the switch date (by the local calendar day), 1500 from it on.
qint64 prescriptionFeeCentsOn(const DateTime& date);

// 10 % of a positive price when liable, rounded half away from zero; else 0.
qint64 coPaymentShareCents(bool liable, qint64 priceCents);
// An explicit co-payment wins (a negative one counts 0); else the share.
qint64 coPaymentCents(bool liable, std::optional<qint64> explicitCents, qint64 priceCents);

// The tariff row of the position: the insurer's own row before a general
// one (no insurer IK); rows of other insurers and deleted rows never. Among
// equal matches the later row wins. None for an empty position number.
std::optional<GkvTariff> findGkvTariff(const std::optional<QString>& insurerIk, const QString& positionNumber,
                                       const QList<GkvTariff>& tariffs);
// The tariff's price, else the treatment's own.
qint64 gkvUnitPriceCents(qint64 treatmentPriceCents, const std::optional<QString>& insurerIk,
                         const QString& positionNumber, const QList<GkvTariff>& tariffs);
// The co-payment of one unit of the treatment: liable as the tariff row
// says (liable without a row), the treatment's explicit amount first.
qint64 coPaymentPerUnitCents(const std::optional<QString>& insurerIk, const QList<GkvTariff>& tariffs,
                             const Treatment& treatment, qint64 unitPriceCents);

// What the patient owes on a prescription: 0 when exempt or under 18; else
// the fee (the explicit one, or the fee on `date`, today without one) plus
// a non-negative share, capped at the costs (the total, at least 0).
qint64 coPaymentDueCents(bool exempt, const std::optional<DateTime>& date, bool under18, qint64 shareCents,
                         qint64 totalCents, std::optional<qint64> prescriptionFeeCents = std::nullopt);

}  // namespace tolvane
