// Every table access object in the service locator.
#include "db/TableDaos.h"

#include "core/ServiceLocator.h"

namespace tolvane::db {

// Hands the locator a shared_ptr to each access object without giving it ownership. The accessors
// return references to objects that live elsewhere, so each pointer gets a deleter that does
// nothing; with the default deleter, the last release would delete an object the locator never
// allocated. The reference count therefore keeps nothing alive: the access objects must outlive
// every use of a pointer obtained through the locator.
void registerTableAccessObjects(ServiceLocator& locator, AppDatabase& db) {
  // The pattern of each line: painAreaDao(db) gives a reference, & takes its address, and the
  // shared_ptr wraps that address under the concrete class named in the template argument. The
  // lambda takes auto*, so the same text fits each class. The accessor runs right here, so db must
  // already be usable for it when this function is called.
  locator.registerSingleton<PainAreaDao>(std::shared_ptr<PainAreaDao>(&painAreaDao(db), [](auto*) {}));
  locator.registerSingleton<HeilpraktikerServiceBlockDao>(std::shared_ptr<HeilpraktikerServiceBlockDao>(&heilpraktikerServiceBlockDao(db), [](auto*) {}));
  locator.registerSingleton<HeilpraktikerServiceBlockItemDao>(std::shared_ptr<HeilpraktikerServiceBlockItemDao>(&heilpraktikerServiceBlockItemDao(db), [](auto*) {}));
  locator.registerSingleton<AppointmentHeilpraktikerItemDao>(std::shared_ptr<AppointmentHeilpraktikerItemDao>(&appointmentHeilpraktikerItemDao(db), [](auto*) {}));
  locator.registerSingleton<PatientImageDao>(std::shared_ptr<PatientImageDao>(&patientImageDao(db), [](auto*) {}));
  locator.registerSingleton<SentEmailDao>(std::shared_ptr<SentEmailDao>(&sentEmailDao(db), [](auto*) {}));
  // This class builds directly on TableDao, unlike the others, but is registered in the same way,
  // since the template argument is the concrete class and not a base. SyncStateRepository keeps
  // only a bare pointer to this object, so here too the lifetime is up to the object's owner.
  locator.registerSingleton<SyncStateDao>(std::shared_ptr<SyncStateDao>(&syncStateDao(db), [](auto*) {}));
  locator.registerSingleton<EmailTemplateDao>(std::shared_ptr<EmailTemplateDao>(&emailTemplateDao(db), [](auto*) {}));
  locator.registerSingleton<BankTransactionDao>(std::shared_ptr<BankTransactionDao>(&bankTransactionDao(db), [](auto*) {}));
  locator.registerSingleton<CalendarDayNoteDao>(std::shared_ptr<CalendarDayNoteDao>(&calendarDayNoteDao(db), [](auto*) {}));
  locator.registerSingleton<PatientDao>(std::shared_ptr<PatientDao>(&patientDao(db), [](auto*) {}));
  locator.registerSingleton<TherapistDao>(std::shared_ptr<TherapistDao>(&therapistDao(db), [](auto*) {}));
  locator.registerSingleton<AppointmentDao>(std::shared_ptr<AppointmentDao>(&appointmentDao(db), [](auto*) {}));
  // Link tables have access objects of their own and are registered beside the tables they join,
  // under their own class, just like the entity tables.
  locator.registerSingleton<AppointmentTreatmentDao>(std::shared_ptr<AppointmentTreatmentDao>(&appointmentTreatmentDao(db), [](auto*) {}));
  locator.registerSingleton<InvoiceDao>(std::shared_ptr<InvoiceDao>(&invoiceDao(db), [](auto*) {}));
  locator.registerSingleton<InvoiceItemDao>(std::shared_ptr<InvoiceItemDao>(&invoiceItemDao(db), [](auto*) {}));
  locator.registerSingleton<OfficeDao>(std::shared_ptr<OfficeDao>(&officeDao(db), [](auto*) {}));
  locator.registerSingleton<TreatmentDao>(std::shared_ptr<TreatmentDao>(&treatmentDao(db), [](auto*) {}));
  locator.registerSingleton<TherapistTreatmentDao>(std::shared_ptr<TherapistTreatmentDao>(&therapistTreatmentDao(db), [](auto*) {}));
  locator.registerSingleton<TherapistAbsenceDao>(std::shared_ptr<TherapistAbsenceDao>(&therapistAbsenceDao(db), [](auto*) {}));
  locator.registerSingleton<TherapistWorkingHoursDao>(std::shared_ptr<TherapistWorkingHoursDao>(&therapistWorkingHoursDao(db), [](auto*) {}));
  locator.registerSingleton<TherapistMeetingDao>(std::shared_ptr<TherapistMeetingDao>(&therapistMeetingDao(db), [](auto*) {}));
  locator.registerSingleton<WaitlistEntryDao>(std::shared_ptr<WaitlistEntryDao>(&waitlistEntryDao(db), [](auto*) {}));
  locator.registerSingleton<TherapistShiftDao>(std::shared_ptr<TherapistShiftDao>(&therapistShiftDao(db), [](auto*) {}));
  // The lines follow the order of the constructors in TableDaos.cpp, which makes the two lists
  // easy to compare when a table is added or removed.
  locator.registerSingleton<PrescriptionDao>(std::shared_ptr<PrescriptionDao>(&prescriptionDao(db), [](auto*) {}));
  locator.registerSingleton<PrescriptionTreatmentDao>(std::shared_ptr<PrescriptionTreatmentDao>(&prescriptionTreatmentDao(db), [](auto*) {}));
  locator.registerSingleton<UserProfileDao>(std::shared_ptr<UserProfileDao>(&userProfileDao(db), [](auto*) {}));
  locator.registerSingleton<OfficeInvitationDao>(std::shared_ptr<OfficeInvitationDao>(&officeInvitationDao(db), [](auto*) {}));
  locator.registerSingleton<OfficeDocumentDao>(std::shared_ptr<OfficeDocumentDao>(&officeDocumentDao(db), [](auto*) {}));
  locator.registerSingleton<PatientSignatureDao>(std::shared_ptr<PatientSignatureDao>(&patientSignatureDao(db), [](auto*) {}));
  locator.registerSingleton<RoomDao>(std::shared_ptr<RoomDao>(&roomDao(db), [](auto*) {}));
  locator.registerSingleton<AccidentInsurerDao>(std::shared_ptr<AccidentInsurerDao>(&accidentInsurerDao(db), [](auto*) {}));
  locator.registerSingleton<AnamnesisFormDao>(std::shared_ptr<AnamnesisFormDao>(&anamnesisFormDao(db), [](auto*) {}));
  locator.registerSingleton<HealthInsurerDao>(std::shared_ptr<HealthInsurerDao>(&healthInsurerDao(db), [](auto*) {}));
  locator.registerSingleton<GkvTariffDao>(std::shared_ptr<GkvTariffDao>(&gkvTariffDao(db), [](auto*) {}));
  locator.registerSingleton<GkvBillingRunDao>(std::shared_ptr<GkvBillingRunDao>(&gkvBillingRunDao(db), [](auto*) {}));
  locator.registerSingleton<InvoiceDunningStepDao>(std::shared_ptr<InvoiceDunningStepDao>(&invoiceDunningStepDao(db), [](auto*) {}));
  locator.registerSingleton<LetterDispatchDao>(std::shared_ptr<LetterDispatchDao>(&letterDispatchDao(db), [](auto*) {}));
  locator.registerSingleton<PatientReferralDao>(std::shared_ptr<PatientReferralDao>(&patientReferralDao(db), [](auto*) {}));
  locator.registerSingleton<ExaminationDao>(std::shared_ptr<ExaminationDao>(&examinationDao(db), [](auto*) {}));
  locator.registerSingleton<WorkingTimeEntryDao>(std::shared_ptr<WorkingTimeEntryDao>(&workingTimeEntryDao(db), [](auto*) {}));
  locator.registerSingleton<WorkingTimeMonthCloseDao>(std::shared_ptr<WorkingTimeMonthCloseDao>(&workingTimeMonthCloseDao(db), [](auto*) {}));
  // A new access object needs its own line in this list. Leaving it out still compiles, because
  // its accessor does not depend on the locator; only the registration made here would be absent.
  locator.registerSingleton<TherapistFirstUnlockDao>(std::shared_ptr<TherapistFirstUnlockDao>(&therapistFirstUnlockDao(db), [](auto*) {}));
}

}  // namespace tolvane::db
