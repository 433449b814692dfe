#include "db/TableDaos.h"

#include "core/ServiceLocator.h"
#include "db/SchemaRepair.h"
#include "db/TableWatch.h"

#include <algorithm>

namespace tolvane::db {

namespace {

TableStatements statementsOf(const TableInfo& info, const QString& orderBy = QString()) {
  return standardStatements(info, orderBy);
}

TableStatements linkStatements(const TableInfo& info, const QString& parentColumn) {
  TableStatements s = standardStatements(info);
  s.deleteByParent = QStringLiteral("DELETE FROM ") + info.name + QStringLiteral(" WHERE ") + parentColumn +
                     QStringLiteral(" = ?1");
  s.deleteByParentAndTreatment = s.deleteByParent + QStringLiteral(" AND treatment_id = ?2");
  return s;
}

TableStatements calendarDayNoteStatements() {
  TableStatements s = standardStatements(calendarDayNoteTable().info(), QStringLiteral("date ASC"));
  s.watchById += QStringLiteral(" LIMIT 1");
  return s;
}

TableStatements officeInvitationStatements() {
  TableStatements s = standardStatements(officeInvitationTable().info());
  s.watchAll = QStringLiteral("SELECT * FROM office_invitation     WHERE accepted_at IS NULL     ORDER BY created_at DESC");
  return s;
}

TableStatements therapistShiftStatements() {
  TableStatements s = standardStatements(therapistShiftsTable().info());
  s.byParent = QStringLiteral("SELECT * FROM therapist_shifts WHERE therapist_id = ?1 ORDER BY date, start_time ASC");
  return s;
}

TableStatements therapistWorkingHoursStatements() {
  TableStatements s = standardStatements(therapistWorkingHoursTable().info());
  s.byParent =
      QStringLiteral("SELECT * FROM therapist_working_hours WHERE therapist_id = ?1 ORDER BY weekday, start_time ASC");
  return s;
}

}  // namespace

PainAreaDao::PainAreaDao(AppDatabase& db) : EntityDao<PainArea>(db, painAreasTable(), statementsOf(painAreasTable().info(), QStringLiteral("created_at DESC"))) {}
HeilpraktikerServiceBlockDao::HeilpraktikerServiceBlockDao(AppDatabase& db) : EntityDao<HeilpraktikerServiceBlock>(db, heilpraktikerServiceBlockTable(), statementsOf(heilpraktikerServiceBlockTable().info())) {}
HeilpraktikerServiceBlockItemDao::HeilpraktikerServiceBlockItemDao(AppDatabase& db) : ChildTableDao<HeilpraktikerServiceBlockItem>(db, heilpraktikerServiceBlockItemTable(), statementsOf(heilpraktikerServiceBlockItemTable().info())) {}
AppointmentHeilpraktikerItemDao::AppointmentHeilpraktikerItemDao(AppDatabase& db) : ChildTableDao<AppointmentHeilpraktikerItem>(db, appointmentHeilpraktikerItemTable(), statementsOf(appointmentHeilpraktikerItemTable().info())) {}
PatientImageDao::PatientImageDao(AppDatabase& db) : EntityDao<PatientImage>(db, patientImagesTable(), statementsOf(patientImagesTable().info(), QStringLiteral("created_at DESC"))) {}
SentEmailDao::SentEmailDao(AppDatabase& db) : EntityDao<SentEmail>(db, sentEmailTable(), statementsOf(sentEmailTable().info(), QStringLiteral("created_at DESC"))) {}
SyncStateDao::SyncStateDao(AppDatabase& db) : TableDao<SyncState>(db, syncStateTable(), statementsOf(syncStateTable().info())) {}
EmailTemplateDao::EmailTemplateDao(AppDatabase& db) : EntityDao<EmailTemplate>(db, emailTemplatesTable(), statementsOf(emailTemplatesTable().info())) {}
BankTransactionDao::BankTransactionDao(AppDatabase& db) : EntityDao<BankTransaction>(db, bankTransactionTable(), statementsOf(bankTransactionTable().info(), QStringLiteral("booking_date DESC, value_date DESC"))) {}
CalendarDayNoteDao::CalendarDayNoteDao(AppDatabase& db) : EntityDao<CalendarDayNote>(db, calendarDayNoteTable(), calendarDayNoteStatements()) {}
PatientDao::PatientDao(AppDatabase& db) : EntityDao<Patient>(db, patientTable(), statementsOf(patientTable().info())) {}
TherapistDao::TherapistDao(AppDatabase& db) : EntityDao<Therapist>(db, therapistTable(), statementsOf(therapistTable().info())) {}
AppointmentDao::AppointmentDao(AppDatabase& db) : EntityDao<Appointment>(db, appointmentTable(), statementsOf(appointmentTable().info())) {}
AppointmentTreatmentDao::AppointmentTreatmentDao(AppDatabase& db) : JoinTableDao<AppointmentTreatment>(db, appointmentTreatmentTable(), linkStatements(appointmentTreatmentTable().info(), QStringLiteral("appointment_id"))) {}
InvoiceDao::InvoiceDao(AppDatabase& db) : EntityDao<Invoice>(db, invoiceTable(), statementsOf(invoiceTable().info())) {}
InvoiceItemDao::InvoiceItemDao(AppDatabase& db) : ChildTableDao<InvoiceItem>(db, invoiceItemTable(), statementsOf(invoiceItemTable().info())) {}
OfficeDao::OfficeDao(AppDatabase& db) : EntityDao<Office>(db, officeTable(), statementsOf(officeTable().info())) {}
TreatmentDao::TreatmentDao(AppDatabase& db) : EntityDao<Treatment>(db, treatmentTable(), statementsOf(treatmentTable().info())) {}
TherapistTreatmentDao::TherapistTreatmentDao(AppDatabase& db) : JoinTableDao<TherapistTreatment>(db, therapistTreatmentTable(), linkStatements(therapistTreatmentTable().info(), QStringLiteral("therapist_id"))) {}
TherapistAbsenceDao::TherapistAbsenceDao(AppDatabase& db) : ChildTableDao<TherapistAbsence>(db, therapistAbsenceTable(), statementsOf(therapistAbsenceTable().info())) {}
TherapistWorkingHoursDao::TherapistWorkingHoursDao(AppDatabase& db) : ChildTableDao<TherapistWorkingHours>(db, therapistWorkingHoursTable(), therapistWorkingHoursStatements()) {}
TherapistMeetingDao::TherapistMeetingDao(AppDatabase& db) : ChildTableDao<TherapistMeeting>(db, therapistMeetingsTable(), statementsOf(therapistMeetingsTable().info())) {}
WaitlistEntryDao::WaitlistEntryDao(AppDatabase& db) : EntityDao<WaitlistEntry>(db, waitlistEntriesTable(), statementsOf(waitlistEntriesTable().info())) {}
TherapistShiftDao::TherapistShiftDao(AppDatabase& db) : ChildTableDao<TherapistShift>(db, therapistShiftsTable(), therapistShiftStatements()) {}
PrescriptionDao::PrescriptionDao(AppDatabase& db) : EntityDao<Prescription>(db, prescriptionTable(), statementsOf(prescriptionTable().info())) {}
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
LetterDispatchDao::LetterDispatchDao(AppDatabase& db) : EntityDao<LetterDispatch>(db, letterDispatchTable(), statementsOf(letterDispatchTable().info())) {}
PatientReferralDao::PatientReferralDao(AppDatabase& db) : EntityDao<PatientReferral>(db, patientReferralTable(), statementsOf(patientReferralTable().info())) {}
ExaminationDao::ExaminationDao(AppDatabase& db) : EntityDao<Examination>(db, examinationTable(), statementsOf(examinationTable().info())) {}
WorkingTimeEntryDao::WorkingTimeEntryDao(AppDatabase& db) : EntityDao<WorkingTimeEntry>(db, workingTimeEntryTable(), statementsOf(workingTimeEntryTable().info())) {}
WorkingTimeMonthCloseDao::WorkingTimeMonthCloseDao(AppDatabase& db) : EntityDao<WorkingTimeMonthClose>(db, workingTimeMonthCloseTable(), statementsOf(workingTimeMonthCloseTable().info())) {}
TherapistFirstUnlockDao::TherapistFirstUnlockDao(AppDatabase& db) : EntityDao<TherapistFirstUnlock>(db, therapistFirstUnlockTable(), statementsOf(therapistFirstUnlockTable().info())) {}

void registerTableAccessObjects(ServiceLocator& locator, AppDatabase& db) {
  locator.registerSingleton<PainAreaDao>(std::shared_ptr<PainAreaDao>(&painAreaDao(db), [](auto*) {}));
  locator.registerSingleton<HeilpraktikerServiceBlockDao>(std::shared_ptr<HeilpraktikerServiceBlockDao>(&heilpraktikerServiceBlockDao(db), [](auto*) {}));
  locator.registerSingleton<HeilpraktikerServiceBlockItemDao>(std::shared_ptr<HeilpraktikerServiceBlockItemDao>(&heilpraktikerServiceBlockItemDao(db), [](auto*) {}));
  locator.registerSingleton<AppointmentHeilpraktikerItemDao>(std::shared_ptr<AppointmentHeilpraktikerItemDao>(&appointmentHeilpraktikerItemDao(db), [](auto*) {}));
  locator.registerSingleton<PatientImageDao>(std::shared_ptr<PatientImageDao>(&patientImageDao(db), [](auto*) {}));
  locator.registerSingleton<SentEmailDao>(std::shared_ptr<SentEmailDao>(&sentEmailDao(db), [](auto*) {}));
  locator.registerSingleton<SyncStateDao>(std::shared_ptr<SyncStateDao>(&syncStateDao(db), [](auto*) {}));
  locator.registerSingleton<EmailTemplateDao>(std::shared_ptr<EmailTemplateDao>(&emailTemplateDao(db), [](auto*) {}));
  locator.registerSingleton<BankTransactionDao>(std::shared_ptr<BankTransactionDao>(&bankTransactionDao(db), [](auto*) {}));
  locator.registerSingleton<CalendarDayNoteDao>(std::shared_ptr<CalendarDayNoteDao>(&calendarDayNoteDao(db), [](auto*) {}));
  locator.registerSingleton<PatientDao>(std::shared_ptr<PatientDao>(&patientDao(db), [](auto*) {}));
  locator.registerSingleton<TherapistDao>(std::shared_ptr<TherapistDao>(&therapistDao(db), [](auto*) {}));
  locator.registerSingleton<AppointmentDao>(std::shared_ptr<AppointmentDao>(&appointmentDao(db), [](auto*) {}));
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
  locator.registerSingleton<LetterDispatchDao>(std::shared_ptr<LetterDispatchDao>(&letterDispatchDao(db), [](auto*) {}));
  locator.registerSingleton<PatientReferralDao>(std::shared_ptr<PatientReferralDao>(&patientReferralDao(db), [](auto*) {}));
  locator.registerSingleton<ExaminationDao>(std::shared_ptr<ExaminationDao>(&examinationDao(db), [](auto*) {}));
  locator.registerSingleton<WorkingTimeEntryDao>(std::shared_ptr<WorkingTimeEntryDao>(&workingTimeEntryDao(db), [](auto*) {}));
  locator.registerSingleton<WorkingTimeMonthCloseDao>(std::shared_ptr<WorkingTimeMonthCloseDao>(&workingTimeMonthCloseDao(db), [](auto*) {}));
  locator.registerSingleton<TherapistFirstUnlockDao>(std::shared_ptr<TherapistFirstUnlockDao>(&therapistFirstUnlockDao(db), [](auto*) {}));
}

// --- Office and profile ------------------------------------------------------

Stream<std::optional<Office>> OfficeDao::watchOfficeById(qint64 officeId) const {
  return watchSingle(QStringLiteral("SELECT * FROM office WHERE id = ?1 LIMIT 1"), {SqlValue(officeId)});
}

Stream<std::optional<Office>> OfficeDao::watchFirstOffice() const {
  return watchSingle(QStringLiteral("SELECT * FROM office LIMIT 1"));
}

Stream<std::optional<UserProfile>> UserProfileDao::watchByUuid(const QString& uuid) const {
  return watchSingle(QStringLiteral("SELECT * FROM user_profile     WHERE uuid = ?1     LIMIT 1"), {SqlValue(uuid)});
}

// --- Appointments -------------------------------------------------------------

Stream<QList<Appointment>> AppointmentDao::watchByPatientId(qint64 patientId) const {
  return watchList(QStringLiteral("SELECT * FROM appointment WHERE patientId = ?1"), {SqlValue(patientId)});
}

Stream<QList<Appointment>> AppointmentDao::watchByPrescriptionId(qint64 prescriptionId) const {
  return watchList(QStringLiteral("SELECT * FROM appointment WHERE prescriptionId = ?1"), {SqlValue(prescriptionId)});
}

Stream<QList<Appointment>> AppointmentDao::watchOfPrescriptionOrItsPatients(qint64 prescriptionId) const {
  return watchList(QStringLiteral("SELECT * FROM appointment   WHERE prescriptionId = ?1      OR patientId IN ( "
                                  "          SELECT patientId FROM appointment           WHERE prescriptionId = ?1)"),
                   {SqlValue(prescriptionId)});
}

QList<Appointment> AppointmentDao::activeOfTherapistBetween(qint64 therapistId, const DateTime& from,
                                                            const DateTime& to) const {
  return list(QStringLiteral("SELECT * FROM appointment   WHERE therapistId = ?1     AND start >= ?2     AND start < ?3 "
                             "    AND status IN ('planned', 'requested')     AND deleted = 0   ORDER BY start ASC"),
              {SqlValue(therapistId), codec::ms(from), codec::ms(to)});
}

QList<Appointment> AppointmentDao::activeOfPatientBetween(qint64 patientId, const DateTime& from,
                                                          const DateTime& to) const {
  return list(QStringLiteral("SELECT * FROM appointment   WHERE patientId = ?1     AND start >= ?2     AND start < ?3 "
                             "    AND status IN ('planned', 'requested')     AND deleted = 0   ORDER BY start ASC"),
              {SqlValue(patientId), codec::ms(from), codec::ms(to)});
}

QList<Appointment> AppointmentDao::ofPatientOrPrescriptions(qint64 patientId) const {
  return list(QStringLiteral("SELECT * FROM appointment   WHERE patientId = ?1      OR prescriptionId IN ( "
                             "          SELECT id FROM prescription WHERE patient_id = ?1)   ORDER BY id"),
              {SqlValue(patientId)});
}

namespace {

// The window statements read whole rows ("SELECT * ") for the lists and only
// the ids ("SELECT id ") for the readers that patch their last list.
const QString& appointmentWindowFrom() {
  static const QString text = QStringLiteral(
      "FROM appointment   WHERE start >= ?1      OR prescriptionId IN ( "
      "          SELECT DISTINCT prescriptionId FROM appointment           WHERE start >= ?1 "
      "AND prescriptionId IS NOT NULL)      OR prescriptionId IN (           SELECT id FROM "
      "prescription           WHERE created_at >= ?1              OR date >= ?1              "
      "OR activated_at >= ?1)   ORDER BY id");
  return text;
}

const QString& prescriptionWindowFrom() {
  static const QString text = QStringLiteral(
      "FROM prescription   WHERE created_at >= ?1      OR date >= ?1      OR "
      "activated_at >= ?1      OR id IN (           SELECT DISTINCT prescriptionId FROM "
      "appointment           WHERE start >= ?1 AND prescriptionId IS NOT NULL)   ORDER BY id");
  return text;
}

QList<qint64> idsOf(const QList<Row>& rows) {
  QList<qint64> ids;
  ids.reserve(rows.size());
  for (const Row& row : rows)
    if (const auto* id = std::get_if<qint64>(&row.at(0))) ids.append(*id);
  return ids;
}

}  // namespace

QList<Appointment> AppointmentDao::findInDataWindow(const DateTime& since) const {
  return list(QStringLiteral("SELECT * ") + appointmentWindowFrom(), {codec::ms(since)});
}

QList<qint64> AppointmentDao::idsInDataWindow(const DateTime& since) const {
  return idsOf(core().select(QStringLiteral("SELECT id ") + appointmentWindowFrom(), {codec::ms(since)}));
}

namespace {

// Runs `prefix ?…,?… suffix` over the ids in chunks below the parameter
// limit, with `leading` bound before them (as ?1, …); the first column of
// every row, in chunk order.
QList<qint64> idsInChunks(const DaoCore& core, const QString& prefix, const QString& suffix,
                          const QList<SqlValue>& leading, const QList<qint64>& ids) {
  QList<qint64> out;
  forEachIdChunk(core.connection(), ids, leading, [&](const QString& placeholders, const QList<SqlValue>& args) {
    out += idsOf(core.select(prefix + placeholders + suffix, args));
  });
  return out;
}

}  // namespace

QList<qint64> AppointmentDao::idsInDataWindowAmong(const DateTime& since, const QList<qint64>& ids) const {
  // The window's condition with its two IN sub-queries as EXISTS look-ups:
  // the same rows, without building both id lists for a handful of rows.
  QList<qint64> out = idsInChunks(
      core(), QStringLiteral("SELECT id FROM appointment a WHERE id IN ("),
      QStringLiteral(") AND (start >= ?1 OR EXISTS (SELECT 1 FROM appointment b WHERE b.prescriptionId = "
                     "a.prescriptionId AND b.start >= ?1) OR EXISTS (SELECT 1 FROM prescription p WHERE p.id = "
                     "a.prescriptionId AND (p.created_at >= ?1 OR p.date >= ?1 OR p.activated_at >= ?1)))"),
      {codec::ms(since)}, ids);
  std::sort(out.begin(), out.end());
  return out;
}

Stream<QList<Appointment>> AppointmentDao::watchInDataWindow(const DateTime& since) const {
  return watchSharedInDataWindow(since).map([](const QList<Shared<Appointment>>& rows) { return valuesOf(rows); });
}

Stream<QList<Shared<Appointment>>> AppointmentDao::watchSharedInDataWindow(const DateTime& since) const {
  const AppointmentDao* dao = this;
  PatchableQuery<Appointment> query{[dao, since] { return dao->findInDataWindow(since); },
                                    [dao, since] { return dao->idsInDataWindow(since); },
                                    [dao](const QList<qint64>& ids) { return dao->findByIdsIncludingDeleted(ids); },
                                    [](const Appointment& a) { return a.id.value_or(0); }};
  // A written appointment can change the window's membership of itself and,
  // through the prescription it was or is booked on, of that
  // prescription's other appointments; a written prescription of its
  // appointments.
  query.affected = [dao](const QSet<qint64>& written, const QHash<QString, QSet<qint64>>& extraWritten,
                         const QList<Shared<Appointment>>& last) {
    QList<qint64> out(written.begin(), written.end());
    QSet<qint64> prescriptions = extraWritten.value(QStringLiteral("prescription"));
    if (!written.isEmpty()) {
      // The old rows: only rows inside the window can have made their
      // prescription current. The list is ordered by id.
      for (qint64 id : out) {
        const auto it = std::lower_bound(last.begin(), last.end(), id, [](const Shared<Appointment>& a, qint64 v) {
          return a->id.value_or(0) < v;
        });
        if (it != last.end() && (*it)->id == id && (*it)->prescriptionId) prescriptions.insert(*(*it)->prescriptionId);
      }
      for (qint64 p : dao->prescriptionIdsOf(out)) prescriptions.insert(p);
    }
    if (!prescriptions.isEmpty())
      out += dao->idsOfPrescriptions(QList<qint64>(prescriptions.begin(), prescriptions.end()));
    return out;
  };
  query.idsAmong = [dao, since](const QList<qint64>& candidates) {
    return dao->idsInDataWindowAmong(since, candidates);
  };
  return watchPatchedShared<Appointment>(appDatabase(), std::move(query), QStringLiteral("appointment"),
                                         {QStringLiteral("prescription")});
}

QList<qint64> AppointmentDao::idsOfPrescriptions(const QList<qint64>& prescriptionIds) const {
  return idsInChunks(core(), QStringLiteral("SELECT id FROM appointment WHERE prescriptionId IN ("),
                     QStringLiteral(")"), {}, prescriptionIds);
}

QList<qint64> AppointmentDao::prescriptionIdsOf(const QList<qint64>& appointmentIds) const {
  return idsInChunks(core(),
                     QStringLiteral("SELECT prescriptionId FROM appointment WHERE prescriptionId IS NOT NULL AND id IN ("),
                     QStringLiteral(")"), {}, appointmentIds);
}

// --- Prescriptions ------------------------------------------------------------

Stream<QList<Prescription>> PrescriptionDao::watchByPatientId(qint64 patientId) const {
  return watchList(QStringLiteral("SELECT * FROM prescription WHERE patient_id = ?1"), {SqlValue(patientId)});
}

QList<Prescription> PrescriptionDao::findByIds(const QList<qint64>& ids) const {
  QList<qint64> wanted = ids;
  if (ids.size() > idChunkSize(core().connection())) {
    // Chunks must not meet one id twice, or its prescription would come twice.
    wanted.clear();
    QSet<qint64> seen;
    for (qint64 id : ids) {
      if (!seen.contains(id)) {
        seen.insert(id);
        wanted.append(id);
      }
    }
  }
  QList<Prescription> out;
  forEachIdChunk(core().connection(), wanted, {}, [&](const QString& placeholders, const QList<SqlValue>& args) {
    out += list(QStringLiteral("SELECT * FROM prescription WHERE id IN (") + placeholders +
                    QStringLiteral(") AND deleted = 0"),
                args);
  });
  return out;
}

QList<Prescription> PrescriptionDao::findInDataWindow(const DateTime& since) const {
  return list(QStringLiteral("SELECT * ") + prescriptionWindowFrom(), {codec::ms(since)});
}

QList<qint64> PrescriptionDao::idsInDataWindow(const DateTime& since) const {
  return idsOf(core().select(QStringLiteral("SELECT id ") + prescriptionWindowFrom(), {codec::ms(since)}));
}

Stream<QList<Prescription>> PrescriptionDao::watchInDataWindow(const DateTime& since) const {
  return watchSharedInDataWindow(since).map([](const QList<Shared<Prescription>>& rows) { return valuesOf(rows); });
}

Stream<QList<Shared<Prescription>>> PrescriptionDao::watchSharedInDataWindow(const DateTime& since) const {
  const PrescriptionDao* dao = this;
  PatchableQuery<Prescription> query{[dao, since] { return dao->findInDataWindow(since); },
                                     [dao, since] { return dao->idsInDataWindow(since); },
                                     [dao](const QList<qint64>& ids) { return dao->findByIdsIncludingDeleted(ids); },
                                     [](const Prescription& p) { return p.id.value_or(0); }};
  return watchPatchedShared<Prescription>(appDatabase(), std::move(query), QStringLiteral("prescription"),
                                          {QStringLiteral("appointment")});
}

// --- Patient records ----------------------------------------------------------

Stream<QList<PatientImage>> PatientImageDao::watchByPatientId(qint64 patientId) const {
  return watchList(
      QStringLiteral("SELECT * FROM patient_images WHERE patient_id = ?1 AND deleted = 0 ORDER BY created_at DESC"),
      {SqlValue(patientId)});
}

Stream<QList<PainArea>> PainAreaDao::watchByPatientId(qint64 patientId) const {
  return watchList(
      QStringLiteral("SELECT * FROM pain_areas WHERE patient_id = ?1 AND deleted = 0 ORDER BY created_at DESC"),
      {SqlValue(patientId)});
}

Stream<QList<Examination>> ExaminationDao::watchByPatientId(qint64 patientId) const {
  return watchList(QStringLiteral(
                       "SELECT * FROM examination WHERE patient_id = ?1 AND deleted IS NOT TRUE ORDER BY created_at DESC"),
                   {SqlValue(patientId)});
}

Stream<QList<PatientSignature>> PatientSignatureDao::watchByPatientId(qint64 patientId) const {
  return watchList(QStringLiteral("SELECT * FROM patient_signature WHERE patient_id = ?1 AND deleted IS NOT TRUE"),
                   {SqlValue(patientId)});
}

Stream<QList<PatientSignature>> PatientSignatureDao::watchPendingComplaintProposals(qint64 patientId) const {
  return watchList(QStringLiteral("SELECT * FROM patient_signature WHERE patient_id = ?1 AND document_type = "
                                  "'complaint_proposal' AND review_status = 'pending' AND deleted IS NOT TRUE"),
                   {SqlValue(patientId)});
}

Stream<QList<PatientSignature>> PatientSignatureDao::watchPendingQuestionnaires(qint64 patientId) const {
  return watchList(QStringLiteral("SELECT * FROM patient_signature WHERE patient_id = ?1 AND document_type = "
                                  "'questionnaire' AND review_status = 'pending' AND deleted IS NOT TRUE"),
                   {SqlValue(patientId)});
}

// --- Sync state ---------------------------------------------------------------

std::optional<SyncState> SyncStateDao::findLatestByTable(const QString& tableName) const {
  return single(QStringLiteral("SELECT * FROM sync_state WHERE table_name = ?1 ORDER BY id DESC LIMIT 1"),
                {SqlValue(tableName)});
}

void SyncStateDao::deleteByTable(const QString& tableName) {
  core().write(QStringLiteral("DELETE FROM sync_state WHERE table_name = ?1"), {SqlValue(tableName)});
}

void SyncStateDao::deleteAll() { core().write(QStringLiteral("DELETE FROM sync_state")); }

void SyncStateDao::replaceForTable(const QString& tableName, const SyncState& row) {
  inTransactionOrSavepoint(core().connection(), QStringLiteral("replace_sync_state"), [&] {
    deleteByTable(tableName);
    insertOrReplace(row);
  });
}

}  // namespace tolvane::db
