#pragma once
// The card of a patient's examinations on the appointment page and the
// patient page ("Letzte Untersuchung" with its buttons): the area that owns
// examinations registers how the card is made, the pages ask for one, so
// neither page includes that area. UI thread only.

#include "model/Patient.h"
#include "model/PatientRecords.h"

#include <QList>
#include <QWidget>

#include <functional>

namespace tolvane {

// `context`: the page whose navigator the card's buttons use; the card
// does nothing once it is gone.
using ExaminationCardFactory =
    std::function<QWidget*(QWidget* context, Patient patient, QList<Examination> examinations, QWidget* parent)>;

// Registers (or, empty, removes) the card's maker.
void registerExaminationCard(ExaminationCardFactory factory);
// The card, or null without a registered maker.
QWidget* makeExaminationCard(QWidget* context, Patient patient, QList<Examination> examinations,
                             QWidget* parent = nullptr);

}  // namespace tolvane
