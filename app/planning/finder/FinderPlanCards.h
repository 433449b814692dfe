#pragma once
// What the finder's plan cards show, decided from the state alone: one card
// per plan (the active plan with the state's live choices, the others with
// their own), or one card for the state's values when nothing is planned;
// the treatments a card offers; and the key that says whether the cards
// must be built again. The page builds the widgets (FinderPage).

#include "planning/finder/AddAppointmentState.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tolvane {

struct FinderPlanCard {
  std::optional<int> index;  // the plan's index; none: the state's own card
  SharedPrescription prescription;
  QList<Therapist> offered;
  QList<Therapist> selected;
  std::optional<AppointmentFrequency> frequency;
  std::optional<AppointmentsAmount> amount;
  std::optional<int> duration;
  QList<Treatment> selectedTreatments;
};

// `eligible` answers the therapists an inactive plan offers.
QList<FinderPlanCard> finderPlanCards(const AddAppointmentState& state,
                                      const std::function<QList<Therapist>(const FinderPlan&)>& eligible);

// The treatments of `kind` without the initial consultation that fit the
// card prescription's billing (for a professional-association case those
// with a BG number, else all but the BG-only ones), ordered so, and after
// them whatever the card has selected beyond those.
QList<Treatment> offeredTreatmentsOfCard(const QList<Treatment>& all, AppointmentType kind,
                                         const QList<Treatment>& selected, bool professionalAssociation);
// Whether the card's prescription is a professional-association case (by its
// form type or insured type); false without a prescription.
bool isProfessionalAssociationCard(const SharedPrescription& prescription);

// Changes whenever something the cards show changes; `loadedPrescriptions`
// is the number of the patient's open prescriptions loaded.
QString finderPlanCardsKey(const QList<FinderPlanCard>& cards, const AddAppointmentState& state,
                           qsizetype loadedPrescriptions);

}  // namespace tolvane
