/*
 * Decides which SQL each table's access object runs. Most constructors take the generated standard
 * set for their table, some with an order of their own, while a few tables start from that set and
 * replace or extend single statements. The result goes to the base class together with the
 * database and the table description, and the base does the actual work. For the schedule tables
 * the sets come from named functions, so that readScheduleRows, which needs only a connection and
 * no access object, runs the same text as the access objects.
 */
#include "db/TableDaos.h"

namespace tolvane::db {

namespace {

// orderBy is the bare list of sort terms, such as "created_at DESC", without the ORDER BY
// keywords. Without an argument an empty string is passed on.
TableStatements statementsOf(const TableInfo& info, const QString& orderBy = QString()) {
  return standardStatements(info, orderBy);
}

// Adds two deletes for a table that links a parent to treatments. Table and column names are
// joined into the text because SQL parameters can stand only for values, so parentColumn must be a
// name the program itself supplies; the ids are bound. With "therapist_id" the first statement
// ends in "WHERE therapist_id = ?1" and removes all of that therapist's links.
TableStatements linkStatements(const TableInfo& info, const QString& parentColumn) {
  TableStatements s = standardStatements(info);
  s.deleteByParent = QStringLiteral("DELETE FROM ") + info.name + QStringLiteral(" WHERE ") + parentColumn +
                     QStringLiteral(" = ?1");
  // Extends the text built just above, so it must come after it. The parent stays at ?1 and the
  // treatment is ?2, which narrows the delete to one pairing. The table must have a treatment_id
  // column.
  s.deleteByParentAndTreatment = s.deleteByParent + QStringLiteral(" AND treatment_id = ?2");
  return s;
}

TableStatements calendarDayNoteStatements() {
  TableStatements s = standardStatements(calendarDayNoteTable().info(), QStringLiteral("date ASC"));
  // Appended to the generated text, so that text must end where a LIMIT may follow. The leading
  // space keeps the keyword apart from the last token.
  s.watchById += QStringLiteral(" LIMIT 1");
  return s;
}

TableStatements officeInvitationStatements() {
  TableStatements s = standardStatements(officeInvitationTable().info());
  // Replaces the generated list completely: only invitations not yet accepted, newest first. An
  // invitation drops out of this list once accepted_at is set.
  s.watchAll = QStringLiteral("SELECT * FROM office_invitation     WHERE accepted_at IS NULL     ORDER BY created_at DESC");
  return s;
}

TableStatements therapistShiftStatements() {
  TableStatements s = standardStatements(therapistShiftsTable().info());
  // Both terms sort ascending, as that is SQL's default for date too. Only byParent is changed;
  // watchAll stays as generated.
  s.byParent = QStringLiteral("SELECT * FROM therapist_shifts WHERE therapist_id = ?1 ORDER BY date, start_time ASC");
  return s;
}

TableStatements therapistWorkingHoursStatements() {
  TableStatements s = standardStatements(therapistWorkingHoursTable().info());
  // Weekday comes first, then start time: a block on weekday 1 at 13:00 precedes one on weekday 2
  // at 08:00.
  s.byParent =
      QStringLiteral("SELECT * FROM therapist_working_hours WHERE therapist_id = ?1 ORDER BY weekday, start_time ASC");
  return s;
}

// The statements of the tables the calendar's schedules are built from,
// one function each: their access objects watch with them, and the start's
// read ahead of the schedules reads with them (readScheduleRows).
TableStatements therapistStatements() { return statementsOf(therapistTable().info()); }
TableStatements treatmentStatements() { return statementsOf(treatmentTable().info()); }
TableStatements therapistTreatmentStatements() {
  return linkStatements(therapistTreatmentTable().info(), QStringLiteral("therapist_id"));
}
TableStatements therapistAbsenceStatements() { return statementsOf(therapistAbsenceTable().info()); }
TableStatements therapistMeetingStatements() { return statementsOf(therapistMeetingsTable().info()); }

}  // namespace

// Runs seven queries one after the other on the given connection and returns the mapped rows by
// value. No transaction is opened here, so a caller that needs all seven lists from one state of
// the database has to hold one around the call.
ScheduleRows readScheduleRows(Connection& c) {
  ScheduleRows rows;
  rows.therapists = mapRows(therapistTable(), c, therapistStatements().watchAll);
  rows.absences = mapRows(therapistAbsenceTable(), c, therapistAbsenceStatements().watchAll);
  rows.links = mapRows(therapistTreatmentTable(), c, therapistTreatmentStatements().watchAll);
  // Reads watchAll, not byParent, so the weekday order set in therapistWorkingHoursStatements does
  // not apply to these rows.
  rows.workingHours = mapRows(therapistWorkingHoursTable(), c, therapistWorkingHoursStatements().watchAll);
  // The treatments as their repository's list holds them: every row.
  rows.treatments = mapRows(treatmentTable(), c, treatmentStatements().watchAllIncludingDeleted);
  rows.shifts = mapRows(therapistShiftsTable(), c, therapistShiftStatements().watchAll);
  rows.meetings = mapRows(therapistMeetingsTable(), c, therapistMeetingStatements().watchAll);
  return rows;
}

// The table appears twice in each constructor, as the description and as the source of the
// statements, and both must name the same one. The statement helpers take a plain TableInfo, so
// another table's info would compile and yield SQL for the wrong table.
PainAreaDao::PainAreaDao(AppDatabase& db) : EntityDao<PainArea>(db, painAreasTable(), statementsOf(painAreasTable().info(), QStringLiteral("created_at DESC"))) {}
HeilpraktikerServiceBlockDao::HeilpraktikerServiceBlockDao(AppDatabase& db) : EntityDao<HeilpraktikerServiceBlock>(db, heilpraktikerServiceBlockTable(), statementsOf(heilpraktikerServiceBlockTable().info())) {}
HeilpraktikerServiceBlockItemDao::HeilpraktikerServiceBlockItemDao(AppDatabase& db) : ChildTableDao<HeilpraktikerServiceBlockItem>(db, heilpraktikerServiceBlockItemTable(), statementsOf(heilpraktikerServiceBlockItemTable().info())) {}
AppointmentHeilpraktikerItemDao::AppointmentHeilpraktikerItemDao(AppDatabase& db) : ChildTableDao<AppointmentHeilpraktikerItem>(db, appointmentHeilpraktikerItemTable(), statementsOf(appointmentHeilpraktikerItemTable().info())) {}
PatientImageDao::PatientImageDao(AppDatabase& db) : EntityDao<PatientImage>(db, patientImagesTable(), statementsOf(patientImagesTable().info(), QStringLiteral("created_at DESC"))) {}
SentEmailDao::SentEmailDao(AppDatabase& db) : EntityDao<SentEmail>(db, sentEmailTable(), statementsOf(sentEmailTable().info(), QStringLiteral("created_at DESC"))) {}
QList<SentEmail> SentEmailDao::findHoldable() const {
  // The status is trimmed and lowercased before comparing, so " Pending " counts as 'pending',
  // while a NULL status never matches. Rows marked deleted are left out.
  return list(QStringLiteral("SELECT * FROM sent_email WHERE deleted = 0 AND lower(trim(status)) = 'pending' ORDER BY created_at DESC"));
}
SyncStateDao::SyncStateDao(AppDatabase& db) : TableDao<SyncState>(db, syncStateTable(), statementsOf(syncStateTable().info())) {}
EmailTemplateDao::EmailTemplateDao(AppDatabase& db) : EntityDao<EmailTemplate>(db, emailTemplatesTable(), statementsOf(emailTemplatesTable().info())) {}
// value_date only decides between transactions with the same booking_date.
BankTransactionDao::BankTransactionDao(AppDatabase& db) : EntityDao<BankTransaction>(db, bankTransactionTable(), statementsOf(bankTransactionTable().info(), QStringLiteral("booking_date DESC, value_date DESC"))) {}
CalendarDayNoteDao::CalendarDayNoteDao(AppDatabase& db) : EntityDao<CalendarDayNote>(db, calendarDayNoteTable(), calendarDayNoteStatements()) {}
PatientDao::PatientDao(AppDatabase& db) : EntityDao<Patient>(db, patientTable(), statementsOf(patientTable().info())) {}
TherapistDao::TherapistDao(AppDatabase& db) : EntityDao<Therapist>(db, therapistTable(), therapistStatements()) {}
AppointmentDao::AppointmentDao(AppDatabase& db) : EntityDao<Appointment>(db, appointmentTable(), statementsOf(appointmentTable().info())) {}
// The parent here is the appointment: one delete clears all its treatments, the other takes a
// single treatment off it.
AppointmentTreatmentDao::AppointmentTreatmentDao(AppDatabase& db) : JoinTableDao<AppointmentTreatment>(db, appointmentTreatmentTable(), linkStatements(appointmentTreatmentTable().info(), QStringLiteral("appointment_id"))) {}
InvoiceDao::InvoiceDao(AppDatabase& db) : EntityDao<Invoice>(db, invoiceTable(), statementsOf(invoiceTable().info())) {}
// Child tables use the standard set without linkStatements, so the two link deletes stay as
// standardStatements leaves them.
InvoiceItemDao::InvoiceItemDao(AppDatabase& db) : ChildTableDao<InvoiceItem>(db, invoiceItemTable(), statementsOf(invoiceItemTable().info())) {}
OfficeDao::OfficeDao(AppDatabase& db) : EntityDao<Office>(db, officeTable(), statementsOf(officeTable().info())) {}
TreatmentDao::TreatmentDao(AppDatabase& db) : EntityDao<Treatment>(db, treatmentTable(), treatmentStatements()) {}
TherapistTreatmentDao::TherapistTreatmentDao(AppDatabase& db) : JoinTableDao<TherapistTreatment>(db, therapistTreatmentTable(), therapistTreatmentStatements()) {}
TherapistAbsenceDao::TherapistAbsenceDao(AppDatabase& db) : ChildTableDao<TherapistAbsence>(db, therapistAbsenceTable(), therapistAbsenceStatements()) {}
TherapistWorkingHoursDao::TherapistWorkingHoursDao(AppDatabase& db) : ChildTableDao<TherapistWorkingHours>(db, therapistWorkingHoursTable(), therapistWorkingHoursStatements()) {}
TherapistMeetingDao::TherapistMeetingDao(AppDatabase& db) : ChildTableDao<TherapistMeeting>(db, therapistMeetingsTable(), therapistMeetingStatements()) {}
WaitlistEntryDao::WaitlistEntryDao(AppDatabase& db) : EntityDao<WaitlistEntry>(db, waitlistEntriesTable(), statementsOf(waitlistEntriesTable().info())) {}
// Its byParent text comes from therapistShiftStatements, so one therapist's shifts arrive by date
// and start time.
TherapistShiftDao::TherapistShiftDao(AppDatabase& db) : ChildTableDao<TherapistShift>(db, therapistShiftsTable(), therapistShiftStatements()) {}
PrescriptionDao::PrescriptionDao(AppDatabase& db) : EntityDao<Prescription>(db, prescriptionTable(), statementsOf(prescriptionTable().info())) {}
// Same scheme as for appointments, with the prescription id bound at ?1.
PrescriptionTreatmentDao::PrescriptionTreatmentDao(AppDatabase& db) : JoinTableDao<PrescriptionTreatment>(db, prescriptionTreatmentTable(), linkStatements(prescriptionTreatmentTable().info(), QStringLiteral("prescription_id"))) {}
UserProfileDao::UserProfileDao(AppDatabase& db) : EntityDao<UserProfile>(db, userProfileTable(), statementsOf(userProfileTable().info())) {}
OfficeInvitationDao::OfficeInvitationDao(AppDatabase& db) : EntityDao<OfficeInvitation>(db, officeInvitationTable(), officeInvitationStatements()) {}
OfficeDocumentDao::OfficeDocumentDao(AppDatabase& db) : EntityDao<OfficeDocument>(db, officeDocumentTable(), statementsOf(officeDocumentTable().info())) {}
PatientSignatureDao::PatientSignatureDao(AppDatabase& db) : EntityDao<PatientSignature>(db, patientSignatureTable(), statementsOf(patientSignatureTable().info())) {}
RoomDao::RoomDao(AppDatabase& db) : EntityDao<Room>(db, roomTable(), statementsOf(roomTable().info())) {}
AccidentInsurerDao::AccidentInsurerDao(AppDatabase& db) : EntityDao<AccidentInsurer>(db, accidentInsurerTable(), statementsOf(accidentInsurerTable().info())) {}
AnamnesisFormDao::AnamnesisFormDao(AppDatabase& db) : EntityDao<AnamnesisForm>(db, anamnesisFormTable(), statementsOf(anamnesisFormTable().info())) {}
HealthInsurerDao::HealthInsurerDao(AppDatabase& db) : EntityDao<HealthInsurer>(db, healthInsurerTable(), statementsOf(healthInsurerTable().info())) {}
GkvTariffDao::GkvTariffDao(AppDatabase& db) : EntityDao<GkvTariff>(db, gkvTariffTable(), statementsOf(gkvTariffTable().info())) {}
GkvBillingRunDao::GkvBillingRunDao(AppDatabase& db) : EntityDao<GkvBillingRun>(db, gkvBillingRunTable(), statementsOf(gkvBillingRunTable().info())) {}
InvoiceDunningStepDao::InvoiceDunningStepDao(AppDatabase& db) : EntityDao<InvoiceDunningStep>(db, invoiceDunningStepTable(), statementsOf(invoiceDunningStepTable().info())) {}
LetterDispatchDao::LetterDispatchDao(AppDatabase& db) : EntityDao<LetterDispatch>(db, letterDispatchTable(), statementsOf(letterDispatchTable().info())) {}
PatientReferralDao::PatientReferralDao(AppDatabase& db) : EntityDao<PatientReferral>(db, patientReferralTable(), statementsOf(patientReferralTable().info())) {}
ExaminationDao::ExaminationDao(AppDatabase& db) : EntityDao<Examination>(db, examinationTable(), statementsOf(examinationTable().info())) {}
WorkingTimeEntryDao::WorkingTimeEntryDao(AppDatabase& db) : EntityDao<WorkingTimeEntry>(db, workingTimeEntryTable(), statementsOf(workingTimeEntryTable().info())) {}
WorkingTimeMonthCloseDao::WorkingTimeMonthCloseDao(AppDatabase& db) : EntityDao<WorkingTimeMonthClose>(db, workingTimeMonthCloseTable(), statementsOf(workingTimeMonthCloseTable().info())) {}
// Takes the standard set with no order of its own, like the other constructors that call
// statementsOf with info() alone.
TherapistFirstUnlockDao::TherapistFirstUnlockDao(AppDatabase& db) : EntityDao<TherapistFirstUnlock>(db, therapistFirstUnlockTable(), statementsOf(therapistFirstUnlockTable().info())) {}

}  // namespace tolvane::db
