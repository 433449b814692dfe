/*
 * Turns a prescription into the priced lines of its fee agreement. The agreement kind picks one of
 * two builders: the co-payment path settles the fee date and the exemption first and then prices
 * by resolved payer and tariffs, while the fee path reads prices straight from the treatments.
 * Both take the quantities of prescribed treatments from the same count rule. The other functions
 * tell whether an agreement applies or is waived and which treatment ids a prescription brings
 * along. No state is kept between calls.
 */
#include "officedocuments/FeeAgreementLines.h"

#include "appointments/CoPayment.h"
#include "appointments/CostCarrier.h"
#include "appointments/PrescriptionValidity.h"
#include "data/readmodels/AppointmentFlags.h"
#include "model/DomainRules.h"

#include <algorithm>

namespace tolvane::officedocs {

namespace {

// A missing id ranks as 0, and a tie keeps the earlier entry. The result points into the list
// passed in, so that list must outlive it.
const Treatment* lowestIdInitialConsultation(const QList<Treatment>& treatments, bool liveOnly) {
  const Treatment* found = nullptr;
  for (const Treatment& t : treatments) {
    if (!t.initialConsultation || (liveOnly && t.deleted)) continue;
    if (!found || t.id.value_or(0) < found->id.value_or(0)) found = &t;
  }
  return found;
}

// An unset payer, like one not named here, gets the base price, which also stands in for an unset
// special price.
qint64 unitPriceByPayer(const Treatment& t, std::optional<InsuranceType> payer) {
  if (payer == InsuranceType::professionalAssociation) return t.bgPriceCents.value_or(t.priceCents);
  if (payer == InsuranceType::selfPayer) return t.selfPayPriceCents.value_or(t.priceCents);
  return t.priceCents;
}

QList<FeeAgreementLine> coPaymentLines(const FeeAgreementInputs& in) {
  const Prescription& rx = in.prescription.prescription;
  // One date drives both the under-18 exemption and the prescription fee, so the two cannot
  // disagree around a birthday or a fee change.
  const DateTime feeDate = rx.issueDate ? *rx.issueDate : rx.date ? *rx.date : in.now;
  const std::optional<DateTime> birthDate = in.patient && in.patient->birthDate ? in.patient->birthDate : rx.birthDate;
  const bool exempt = rx.coPaymentStatus.value_or(QString()) == QLatin1String("exempt") ||
                      (in.patient && in.patient->coPaymentExempt) || isUnder18On(birthDate, feeDate);
  QList<FeeAgreementLine> lines;
  // Exemption drops the treatment lines only; a self-pay extra is still charged further down.
  if (!in.prescription.treatments.isEmpty() && !exempt) {
    const Patient* patient = in.patient ? &*in.patient : nullptr;
    const ResolvedPayer payer = resolvePayer(in.insurers, patient, nullptr, rx);
    for (const Treatment& t : in.prescription.treatments) {
      const QString position = t.positionNumber.value_or(QString()).trimmed();
      const qint64 unitPrice = gkvUnitPriceCents(t.priceCents, payer.ik, position, in.tariffs);
      // The unit price and the co-payment must both see the same trimmed position number, hence
      // the copy handed to the second call.
      Treatment trimmed = t;
      trimmed.positionNumber = position;
      lines << FeeAgreementLine{t.name, feeAgreementLineCount(t, in.prescription.treatmentCounts),
                                coPaymentPerUnitCents(payer.ik, in.tariffs, trimmed, unitPrice)};
    }
  }
  // Taken before the extra is added, because an extra alone brings no prescription fee. Two
  // treatments plus an extra found in the catalogue give four lines; for an exempt patient the
  // same prescription gives just the extra.
  const bool treatmentLines = !lines.isEmpty();
  if (rx.selfPayTreatmentId)
    for (const Treatment& t : in.catalogue)
      if (t.id == rx.selfPayTreatmentId) {
        lines << FeeAgreementLine{t.name + QStringLiteral(" (Zusatzleistung, selbst zu zahlen)"),
                                  std::max<qint64>(1, rx.selfPayCount.value_or(1)),
                                  t.selfPayPriceCents.value_or(t.priceCents)};
        break;
      }
  if (treatmentLines)
    lines << FeeAgreementLine{QStringLiteral("Verordnungsgebühr"), 1, std::max<qint64>(0, prescriptionFeeCentsOn(feeDate))};
  return lines;
}

QList<FeeAgreementLine> feeLines(const FeeAgreementInputs& in) {
  const Prescription& rx = in.prescription.prescription;
  const std::optional<InsuranceType> payer =
      isProfessionalAssociationCase(rx.formType, rx.insuredType)
          ? std::optional<InsuranceType>(InsuranceType::professionalAssociation)
          : insuranceTypeFromText(rx.insuredType.value_or(QString()));
  QList<FeeAgreementLine> lines;
  const Treatment* first = lowestIdInitialConsultation(in.prescription.treatments, false);
  // The prescription's own consultation counts even when marked deleted; the catalogue fallback
  // accepts live entries only.
  if (!first) first = lowestIdInitialConsultation(in.catalogue, true);
  if (first) lines << FeeAgreementLine{first->name, 1, unitPriceByPayer(*first, payer)};
  for (const Treatment& t : in.prescription.treatments) {
    // One line already stands for the consultations: if the prescription holds two, with ids 7 and
    // 4, only 4 is listed.
    if (t.initialConsultation) continue;
    lines << FeeAgreementLine{t.name, feeAgreementLineCount(t, in.prescription.treatmentCounts),
                              unitPriceByPayer(t, payer)};
  }
  return lines;
}

}  // namespace

bool feeAgreementApplies(const PrescriptionWithDetails& prescription, FeeAgreementKind kind) {
  return !prescription.treatments.isEmpty() ||
         (kind == FeeAgreementKind::coPayment && prescription.prescription->selfPayTreatmentId.has_value());
}

bool feeAgreementWaived(const Prescription& prescription, const std::optional<Office>& office) {
  if (prescriptionFormTypeFromText(prescription.formType) == PrescriptionFormType::bundeswehr) return true;
  return isProfessionalAssociationCase(prescription.formType, prescription.insuredType) && !practiceHasNoShowFee(office);
}

qint64 feeAgreementLineCount(const Treatment& treatment, const QHash<qint64, qint64>& counts) {
  if (treatment.initialConsultation || !treatment.id) return 1;
  // The 1 applies only to an id without an entry; a stored 0 comes back as 0.
  return counts.value(*treatment.id, 1);
}

QSet<qint64> prescriptionTreatmentIds(const PrescriptionWithDetails* prescription) {
  QSet<qint64> ids;
  if (!prescription) return ids;
  for (const Treatment& t : prescription->treatments)
    if (t.id) ids.insert(*t.id);
  if (prescription->prescription->selfPayTreatmentId) ids.insert(*prescription->prescription->selfPayTreatmentId);
  return ids;
}

QList<FeeAgreementLine> feeAgreementLines(const FeeAgreementInputs& in) {
  return in.kind == FeeAgreementKind::coPayment ? coPaymentLines(in) : feeLines(in);
}

}  // namespace tolvane::officedocs
