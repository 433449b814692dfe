#pragma once
// The local schema: one description per table (columns, types, marks,
// backend keys, soft-delete form, parent column), from which come the CREATE
// statements, the entity-to-row maps and the row mappers.

#include "db/TableSchema.h"
#include "model/Accounts.h"
#include "model/Appointment.h"
#include "model/Catalogue.h"
#include "model/Communication.h"
#include "model/Invoice.h"
#include "model/InvoiceDunningStep.h"
#include "model/Office.h"
#include "model/Patient.h"
#include "model/PatientRecords.h"
#include "model/Prescription.h"
#include "model/Staff.h"
#include "model/Waitlist.h"
#include "model/WorkingTime.h"

#include <QList>
#include <QStringList>

namespace tolvane::db {

// The 43 tables of the current schema in creation order.
const QList<const TableInfo*>& allTables();
const TableInfo* tableInfo(const QString& name);  // nullptr for an unknown table
// Their CREATE statements in creation order, and in the order the repair walks them.
QStringList createStatements();
QStringList repairStatements();

// Each table's description, typed by its entity.
const TableDef<PainArea>& painAreasTable();
const TableDef<HeilpraktikerServiceBlock>& heilpraktikerServiceBlockTable();
const TableDef<HeilpraktikerServiceBlockItem>& heilpraktikerServiceBlockItemTable();
const TableDef<AppointmentHeilpraktikerItem>& appointmentHeilpraktikerItemTable();
const TableDef<PatientImage>& patientImagesTable();
const TableDef<SentEmail>& sentEmailTable();
const TableDef<SyncState>& syncStateTable();
const TableDef<EmailTemplate>& emailTemplatesTable();
const TableDef<BankTransaction>& bankTransactionTable();
const TableDef<CalendarDayNote>& calendarDayNoteTable();
const TableDef<Patient>& patientTable();
const TableDef<Therapist>& therapistTable();
const TableDef<Appointment>& appointmentTable();
// Whether an appointment read from the local file is in the form kept for a
// row read malformed from the backend (deleted, start and end at the epoch):
// the whole-row read marks it `readAsMalformed`, and so must any read of a
// few of its columns.
bool isMalformedLocalForm(const Appointment& a);
const TableDef<AppointmentTreatment>& appointmentTreatmentTable();
const TableDef<Invoice>& invoiceTable();
const TableDef<InvoiceItem>& invoiceItemTable();
const TableDef<Office>& officeTable();
const TableDef<Treatment>& treatmentTable();
const TableDef<TherapistTreatment>& therapistTreatmentTable();
const TableDef<TherapistAbsence>& therapistAbsenceTable();
const TableDef<TherapistWorkingHours>& therapistWorkingHoursTable();
const TableDef<TherapistMeeting>& therapistMeetingsTable();
const TableDef<WaitlistEntry>& waitlistEntriesTable();
const TableDef<TherapistShift>& therapistShiftsTable();
const TableDef<Prescription>& prescriptionTable();
const TableDef<PrescriptionTreatment>& prescriptionTreatmentTable();
const TableDef<UserProfile>& userProfileTable();
const TableDef<OfficeInvitation>& officeInvitationTable();
const TableDef<OfficeDocument>& officeDocumentTable();
const TableDef<PatientSignature>& patientSignatureTable();
const TableDef<Room>& roomTable();
const TableDef<AccidentInsurer>& accidentInsurerTable();
const TableDef<AnamnesisForm>& anamnesisFormTable();
const TableDef<HealthInsurer>& healthInsurerTable();
const TableDef<GkvTariff>& gkvTariffTable();
const TableDef<GkvBillingRun>& gkvBillingRunTable();
const TableDef<LetterDispatch>& letterDispatchTable();
const TableDef<PatientReferral>& patientReferralTable();
const TableDef<Examination>& examinationTable();
const TableDef<WorkingTimeEntry>& workingTimeEntryTable();
const TableDef<WorkingTimeMonthClose>& workingTimeMonthCloseTable();
const TableDef<TherapistFirstUnlock>& therapistFirstUnlockTable();
const TableDef<InvoiceDunningStep>& invoiceDunningStepTable();

}  // namespace tolvane::db
