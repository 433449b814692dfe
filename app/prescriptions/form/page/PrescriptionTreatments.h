#pragma once
// The treatments a prescription's picker offers: those of the
// prescription's kind, without initial consultations, fitted to its
// billing context (a professional-association case prefers the treatments
// with a BG number; otherwise the BG-only ones are left out), treatments
// already chosen always kept. Pure.

#include "model/Catalogue.h"
#include "model/StoredEnums.h"

#include <QList>
#include <optional>

namespace tolvane {

struct TreatmentOfferFacts {
  std::optional<AppointmentType> therapyType;    // none: physiotherapy
  std::optional<PrescriptionFormType> formType;
  std::optional<InsuranceType> insuranceType;
};

// A professional-association case: by the form type or the insurance type.
bool isProfessionalAssociationCase(const TreatmentOfferFacts& facts);

QList<Treatment> fittingTreatments(const QList<Treatment>& all, const QList<Treatment>& selected,
                                   const TreatmentOfferFacts& facts);

}  // namespace tolvane
