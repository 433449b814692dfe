/*
 * Turns the finder's state into the values its plan cards show and keeps nothing between calls.
 * finderPlanCards builds the list, isProfessionalAssociationCard supplies the flag that
 * offeredTreatmentsOfCard takes to filter one card's treatments, and finderPlanCardsKey folds the
 * finished list and a few counts into a string to compare with an earlier one. The key reads the
 * cards, so they have to be built first.
 */
#include "planning/finder/FinderPlanCards.h"

#include "appointments/PrescriptionValidity.h"
#include "appointments/TreatmentBillingContext.h"
#include "model/Catalogue.h"
#include "planning/finder/FinderTexts.h"

#include <algorithm>

namespace tolvane {

QList<FinderPlanCard> finderPlanCards(const AddAppointmentState& st,
                                      const std::function<QList<Therapist>(const FinderPlan&)>& eligible) {
  QList<FinderPlanCard> cards;
  if (st.plans.isEmpty()) {
    // The braces fill FinderPlanCard by position, here and below, so the values have to stay in
    // the order of its fields.
    cards << FinderPlanCard{std::nullopt,        nullptr,           st.therapists,        st.selectedTherapists,
                            st.selectedFrequency, st.selectedAmount, st.selectedDuration, st.selectedTreatments};
    return cards;
  }
  for (int i = 0; i < st.plans.size(); ++i) {
    const FinderPlan& plan = st.plans[i];
    // `eligible` runs for inactive plans only. An activePlanIndex that matches no plan makes every
    // card read its own plan.
    const bool active = i == st.activePlanIndex;
    cards << FinderPlanCard{i,
                            plan.prescription,
                            active ? st.therapists : eligible(plan),
                            active ? st.selectedTherapists : plan.selectedTherapists,
                            active ? st.selectedFrequency : plan.selectedFrequency,
                            active ? st.selectedAmount : plan.selectedAmount,
                            active ? st.selectedDuration : plan.selectedDuration,
                            active ? st.selectedTreatments : plan.selectedTreatments};
  }
  return cards;
}

QList<Treatment> offeredTreatmentsOfCard(const QList<Treatment>& all, AppointmentType kind,
                                         const QList<Treatment>& selected, bool professionalAssociation) {
  QList<Treatment> offered =
      offeredTreatments(withoutInitialConsultation(treatmentsOfKind(all, kind)), professionalAssociation, selected);
  // Each addition joins `offered` before the next check, so a selected id listed twice is added
  // once.
  for (const Treatment& t : selected) {
    if (std::none_of(offered.begin(), offered.end(), [&](const Treatment& o) { return o.id == t.id; })) offered << t;
  }
  return offered;
}

bool isProfessionalAssociationCard(const SharedPrescription& prescription) {
  if (!prescription) return false;
  const Prescription& rx = *prescription->prescription;
  return isProfessionalAssociationCase(rx.formType, rx.insuredType);
}

QString finderPlanCardsKey(const QList<FinderPlanCard>& cards, const AddAppointmentState& st,
                           qsizetype loadedPrescriptions) {
  QString key;
  for (const FinderPlanCard& card : cards) {
    // A missing index counts as -1, which keeps it apart from plan 0. A missing amount or duration
    // counts as 0, a missing frequency as empty text.
    key += QStringLiteral("%1|%2|%3|%4|%5|%6;")
               .arg(card.index.value_or(-1))
               .arg(prescriptionIdOf(card.prescription).value_or(0))
               .arg(therapistChoiceLabel(card.selected))
               .arg(card.frequency ? frequencyLabel(*card.frequency) : QString())
               .arg(card.amount ? card.amount->value : 0)
               .arg(card.duration.value_or(0));
  }
  key += QString::number(loadedPrescriptions) + QLatin1Char(';');
  key += QString::number(st.activePlanIndex) + QString::number(st.therapists.size()) +
         QString::number(st.treatments.size()) + QString::number(st.selectedTreatments.size());
  return key;
}

}  // namespace tolvane
