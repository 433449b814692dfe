#pragma once
// Which therapists fit a kind of treatment and a patient's wish for the
// therapist's gender.

#include "model/Patient.h"
#include "model/Staff.h"
#include "model/StoredEnums.h"

#include <QList>
#include <optional>

namespace tolvane {

bool isPhysiotherapist(const Therapist& therapist);
bool isHeilpraktiker(const Therapist& therapist);
bool matchesAppointmentType(const Therapist& therapist, AppointmentType type);
// In their order; the list unchanged without a type.
QList<Therapist> therapistsOfType(const QList<Therapist>& therapists, std::optional<AppointmentType> type);
// A preference "female" refuses only therapists with gender "male", and
// "male" only "female"; any other preference admits everyone.
bool acceptsTherapistGender(const Patient& patient, const std::optional<QString>& therapistGender);

}  // namespace tolvane
