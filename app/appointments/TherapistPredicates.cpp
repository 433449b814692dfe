/*
 * Matches therapists to a kind of treatment by their stored roles, and to a patient by the wish
 * for a gender. The list filter goes through matchesAppointmentType, which hands each kind to its
 * role test, so a therapist with several roles fits several kinds.
 */
#include "appointments/TherapistPredicates.h"

#include "appointments/TherapistSchedule.h"

namespace tolvane {

bool isPhysiotherapist(const Therapist& therapist) {
  return therapistRolesOf(therapist).contains(TherapistRole::physiotherapist);
}

bool isHeilpraktiker(const Therapist& therapist) {
  return therapistRolesOf(therapist).contains(TherapistRole::heilpraktiker);
}

bool matchesAppointmentType(const Therapist& therapist, AppointmentType type) {
  switch (type) {
    case AppointmentType::heilpraktiker:
      return isHeilpraktiker(therapist);
    case AppointmentType::sporttherapie:
      return isSportTherapist(therapist);
    case AppointmentType::physiotherapie:
      return isPhysiotherapist(therapist);
  }
  // Reached only by a value outside the enumerators, which then fits nobody.
  return false;
}

QList<Therapist> therapistsOfType(const QList<Therapist>& therapists, std::optional<AppointmentType> type) {
  if (!type) return therapists;
  QList<Therapist> out;
  for (const Therapist& t : therapists)
    if (matchesAppointmentType(t, *type)) out << t;
  return out;
}

bool acceptsTherapistGender(const Patient& patient, const std::optional<QString>& therapistGender) {
  const QString wish = patient.preferredTherapistGender.value_or(QString());
  QString refused;
  if (wish == QLatin1String("female")) refused = QStringLiteral("male");
  else if (wish == QLatin1String("male")) refused = QStringLiteral("female");
  else return true;
  // Compares with the refused gender, not the wished one, so a therapist without a recorded gender
  // is still accepted.
  return therapistGender.value_or(QString()) != refused;
}

}  // namespace tolvane
