#pragma once
// What a therapist's professions mean for booking and planning: the role
// keys, the role tests, the therapy kind of a stored text, the practice's
// scheduling mode and the counters of the navigation badges. Pure
// functions over the rows handed in.
//
// The stored role list itself is read in model/StoredEnums.h
// (`parseTherapistRoles`, `therapistRolesOf`, `isOnlySportTherapist`);
// `isSportTherapist` and `hasNoWorkingTime` are in TherapistSchedule.h.

#include "appointments/PrescriptionStatus.h"
#include "appointments/TherapistPredicates.h"
#include "data/readmodels/PatientReadModels.h"
#include "model/Catalogue.h"
#include "model/Office.h"
#include "model/StoredEnums.h"

#include <QList>
#include <QString>
#include <optional>

namespace tolvane {

// The role whose stored key ("physiotherapist", "heilpraktiker",
// "sport_therapist") equals the trimmed, lower-cased text; none otherwise.
std::optional<TherapistRole> therapistRoleFromKey(const QString& key);

// isPhysiotherapist and isHeilpraktiker: TherapistPredicates.h.

// The number of the three therapy kinds whose sections the team shows
// (TeamProfessions' `shows*`) and whose section has no entries: the office
// badge's count of empty service categories.
int visibleTherapyKindCount(const TeamProfessions& team, bool physiotherapyHasEntries, bool sportTherapyHasEntries,
                            bool heilpraktikerHasEntries);

// Whether an appointment of kind `existing` and a booking of kind `other`
// may share the therapist's time as sport therapy: never for a therapist
// without the sport-therapist role; always for one whose only role it is;
// otherwise only when both are sport therapy.
bool treatsAsSportTherapist(AppointmentType existing, AppointmentType other, const Therapist& therapist);

// "sporttherapie" and "heilpraktiker" (trimmed, lower-cased, whole text)
// give their kinds; every other text, and none, physiotherapy.
AppointmentType therapyKindFromText(const std::optional<QString>& text);

// The practice's mode: roster only for the text "roster" (trimmed,
// lower-cased); fixed for any other text and without an office.
SchedulingMode schedulingModeOf(const std::optional<Office>& office);

// Active therapists without any working time under the office's mode
// (inactive ones are not counted).
int countTherapistsWithoutWorkingTimes(const QList<TherapistWithDetails>& therapists,
                                       const std::optional<Office>& office);

// Absences not deleted with the status "requested".
int pendingRequestCount(const TherapistWithDetails& therapist);

// The therapy kinds the team's professions show (all three without
// therapists) that have nothing to book yet.
int emptyServiceCategoryCount(const QList<Therapist>& therapists, const QList<Treatment>& treatments,
                              const QList<HeilpraktikerServiceBlock>& serviceBlocks);

// The open-item badges are counted once the first synchronisation has
// finished and while no onboarding wizard is saving its steps (the
// wizard's rows would count as missing for a moment).
bool openItemBadgesReady(bool initialLoadFinished, bool onboardingSaving);

}  // namespace tolvane
