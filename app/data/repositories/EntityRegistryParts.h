#pragma once
// The registration of the tables, split over files that build in parallel
// (EntityRegistry<Part>.cpp, a few tables each: every registration
// instantiates its table's typed conversions and streams);
// registerTopLevelEntities calls the parts in the order of the table list.
// Only the registry's own files include this.

#include "core/ServiceLocator.h"
#include "data/repositories/EntityRegistry.h"
#include "data/repositories/EntityRepository.h"

namespace tolvane::registry_detail {

template <class Dao>
Dao& daoFrom(ServiceLocator& locator) {
  return *locator.get<Dao>();
}

template <class T, class Dao>
void plain(EntityRepository& repo, ServiceLocator& locator) {
  repo.registerEntity<T>(makeTableConfig<T>(daoFrom<Dao>(locator)));
}

// In table order: Treatment to Room, AccidentInsurer to
// TherapistFirstUnlock, WaitlistEntry to UserProfile, Patient to
// Appointment, PatientImage to OfficeInvitation, EmailTemplate to
// PatientSignature.
void registerCatalogueTables(EntityRepository& repo, ServiceLocator& locator);
void registerRecordTables(EntityRepository& repo, ServiceLocator& locator);
void registerOfficeTables(EntityRepository& repo, ServiceLocator& locator);
void registerPatientTables(EntityRepository& repo, ServiceLocator& locator);
void registerMessageTables(EntityRepository& repo, ServiceLocator& locator);
void registerDocumentTables(EntityRepository& repo, ServiceLocator& locator);
// GkvBillingRun, Therapist, Room and InvoiceDunningStep, called at the end of the catalogue.
void registerResourceTables(EntityRepository& repo, ServiceLocator& locator);
// The therapists' absences and meetings (after their working hours and
// shifts in registerChildTables).
void registerTimeOffChildTables(ChildTableRepository& repo, ServiceLocator& locator);
// The child tables of invoices, service blocks and appointments (after the
// therapists' ones in registerChildTables).
void registerBillingChildTables(ChildTableRepository& repo, ServiceLocator& locator);

}  // namespace tolvane::registry_detail
