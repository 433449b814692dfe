/*
 * Translates stored texts into roles, therapy kinds and the scheduling mode, and counts the open
 * items behind the badges. Unknown or missing text falls back to a default, except for role keys,
 * which give no role. The counters build on these readings: the one for working times asks for the
 * office's mode first, the one for services derives the team's professions and passes them on.
 */
#include "appointments/TherapistRoles.h"

#include "appointments/TherapistSchedule.h"

namespace tolvane {

std::optional<TherapistRole> therapistRoleFromKey(const QString& key) {
  const QString k = key.trimmed().toLower();
  // Compares with storedName, so the accepted keys cannot drift from the stored ones.
  for (TherapistRole role : {TherapistRole::physiotherapist, TherapistRole::heilpraktiker, TherapistRole::sportTherapist}) {
    if (k == storedName(role)) return role;
  }
  return std::nullopt;
}

int visibleTherapyKindCount(const TeamProfessions& team, bool physiotherapyHasEntries, bool sportTherapyHasEntries,
                            bool heilpraktikerHasEntries) {
  // Each kind adds 1 if it is shown and empty: a team showing physiotherapy and sport therapy,
  // with entries only for physiotherapy, gives 0 + 1 + 0 = 1.
  return int(team.showsPhysiotherapy() && !physiotherapyHasEntries) + int(team.showsSportTherapy() && !sportTherapyHasEntries) +
         int(team.showsHeilpraktiker() && !heilpraktikerHasEntries);
}

bool treatsAsSportTherapist(AppointmentType existing, AppointmentType other, const Therapist& therapist) {
  if (!isSportTherapist(therapist)) return false;
  // Must come before the comparison of kinds, because for this therapist the kinds do not matter.
  if (isOnlySportTherapist(therapist)) return true;
  return existing == AppointmentType::sporttherapie && other == AppointmentType::sporttherapie;
}

AppointmentType therapyKindFromText(const std::optional<QString>& text) {
  if (!text) return AppointmentType::physiotherapie;
  const QString t = text->trimmed().toLower();
  if (t == QLatin1String("sporttherapie")) return AppointmentType::sporttherapie;
  if (t == QLatin1String("heilpraktiker")) return AppointmentType::heilpraktiker;
  return AppointmentType::physiotherapie;
}

SchedulingMode schedulingModeOf(const std::optional<Office>& office) {
  if (!office) return SchedulingMode::fixed;
  return schedulingModeFromStored(office->schedulingMode);
}

int countTherapistsWithoutWorkingTimes(const QList<TherapistWithDetails>& therapists,
                                       const std::optional<Office>& office) {
  const SchedulingMode mode = schedulingModeOf(office);
  int count = 0;
  for (const TherapistWithDetails& t : therapists) {
    if (t.therapist.active && hasNoWorkingTime(t, mode)) ++count;
  }
  return count;
}

bool openItemBadgesReady(bool initialLoadFinished, bool onboardingSaving) {
  return initialLoadFinished && !onboardingSaving;
}

int pendingRequestCount(const TherapistWithDetails& therapist) {
  int n = 0;
  for (const auto& a : therapist.absences)
    if (!a.deleted && a.status && *a.status == QStringLiteral("requested")) ++n;
  return n;
}

int emptyServiceCategoryCount(const QList<Therapist>& therapists, const QList<Treatment>& treatments,
                              const QList<HeilpraktikerServiceBlock>& serviceBlocks) {
  // A practice without therapists, treatments and service blocks therefore counts 3, not 0.
  const TeamProfessions team =
      therapists.isEmpty() ? TeamProfessions{true, true, true} : TeamProfessions::fromTherapists(therapists);
  const bool physio = !treatmentsOfKind(treatments, AppointmentType::physiotherapie).isEmpty();
  const bool sport = !treatmentsOfKind(treatments, AppointmentType::sporttherapie).isEmpty();
  return visibleTherapyKindCount(team, physio, sport, !serviceBlocks.isEmpty());
}

}  // namespace tolvane
