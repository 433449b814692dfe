/*
 * Registers two child tables in the child repository as one-to-many configs, both built on the
 * therapist_id column and on DAOs taken from the service locator.
 */
#include "data/repositories/ChildRepositories.h"
#include "data/repositories/EntityRegistryParts.h"

namespace tolvane::registry_detail {

void registerTimeOffChildTables(ChildTableRepository& repo, ServiceLocator& locator) {
  using namespace db;
  const QString therapist = QStringLiteral("therapist_id");
  repo.registerEntity<TherapistAbsence>(
      makeOneToManyConfig<TherapistAbsence>(daoFrom<TherapistAbsenceDao>(locator), therapist, false));
  repo.registerEntity<TherapistMeeting>(
      makeOneToManyConfig<TherapistMeeting>(daoFrom<TherapistMeetingDao>(locator), therapist, false));
}

}  // namespace tolvane::registry_detail
