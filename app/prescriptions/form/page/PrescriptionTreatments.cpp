/*
 * Narrows the catalogue in two steps, by kind without initial consultations and then by billing
 * context, where the ids of the chosen treatments are handed on as kept.
 */
#include "prescriptions/form/page/PrescriptionTreatments.h"

#include "appointments/TreatmentBillingContext.h"

#include <QSet>

namespace tolvane {

bool isProfessionalAssociationCase(const TreatmentOfferFacts& f) {
  return f.formType == PrescriptionFormType::professionalAssociation ||
         f.insuranceType == InsuranceType::professionalAssociation;
}

QList<Treatment> fittingTreatments(const QList<Treatment>& all, const QList<Treatment>& selected,
                                   const TreatmentOfferFacts& facts) {
  QSet<qint64> kept;
  // A treatment without id has nothing to match by and is left out of the kept ids.
  for (const Treatment& t : selected)
    if (t.id) kept.insert(*t.id);
  const QList<Treatment> candidates =
      withoutInitialConsultation(treatmentsOfKind(all, facts.therapyType.value_or(AppointmentType::physiotherapie)));
  return treatmentsForBillingContext(candidates, isProfessionalAssociationCase(facts), kept);
}

}  // namespace tolvane
