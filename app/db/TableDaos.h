#pragma once
// The table access objects of the local database, one per table and named
// after its entity. Each is built from the database object at its first use
// (AppDatabase::tableAccessObject<Dao>(), or the getters below) and lives as
// long as the database object.

#include "core/DateTime.h"
#include "core/SharedItems.h"
#include "db/Dao.h"
#include "db/Schema.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tolvane {
class ServiceLocator;
struct PrescriptionDigest;
}

namespace tolvane::db {
class PainAreaDao : public EntityDao<PainArea> {
 public:
  explicit PainAreaDao(AppDatabase& db);
  Stream<QList<PainArea>> watchByPatientId(qint64 patientId) const;
};

class HeilpraktikerServiceBlockDao : public EntityDao<HeilpraktikerServiceBlock> {
 public:
  explicit HeilpraktikerServiceBlockDao(AppDatabase& db);
};

class HeilpraktikerServiceBlockItemDao : public ChildTableDao<HeilpraktikerServiceBlockItem> {
 public:
  explicit HeilpraktikerServiceBlockItemDao(AppDatabase& db);
};

class AppointmentHeilpraktikerItemDao : public ChildTableDao<AppointmentHeilpraktikerItem> {
 public:
  explicit AppointmentHeilpraktikerItemDao(AppDatabase& db);
};

class PatientImageDao : public EntityDao<PatientImage> {
 public:
  explicit PatientImageDao(AppDatabase& db);
  Stream<QList<PatientImage>> watchByPatientId(qint64 patientId) const;
};

class SentEmailDao : public EntityDao<SentEmail> {
 public:
  explicit SentEmailDao(AppDatabase& db);
  // The rows that can wait for release: not soft-deleted, status "pending"
  // (compared as SentEmail::isHeldForRelease does), newest first like findAll.
  QList<SentEmail> findHoldable() const;
};

class SyncStateDao : public TableDao<SyncState> {
 public:
  explicit SyncStateDao(AppDatabase& db);
  // The row of the name with the highest id, or none.
  std::optional<SyncState> findLatestByTable(const QString& tableName) const;
  void deleteByTable(const QString& tableName);
  void deleteAll();
  // Deletes the name's rows and inserts `row`, in one transaction (a
  // savepoint when one is already running).
  void replaceForTable(const QString& tableName, const SyncState& row);
};

class EmailTemplateDao : public EntityDao<EmailTemplate> {
 public:
  explicit EmailTemplateDao(AppDatabase& db);
};

class BankTransactionDao : public EntityDao<BankTransaction> {
 public:
  explicit BankTransactionDao(AppDatabase& db);
  // The rows linked to one invoice: matched to it, else linked by
  // `invoice_id`; deleted ones included (the caller's sums skip them),
  // newest booking first.
  Stream<QList<BankTransaction>> watchOfInvoice(qint64 invoiceId) const;
};

class CalendarDayNoteDao : public EntityDao<CalendarDayNote> {
 public:
  explicit CalendarDayNoteDao(AppDatabase& db);
};

class PatientDao : public EntityDao<Patient> {
 public:
  explicit PatientDao(AppDatabase& db);
};

class TherapistDao : public EntityDao<Therapist> {
 public:
  explicit TherapistDao(AppDatabase& db);
};

class AppointmentDao : public EntityDao<Appointment> {
 public:
  explicit AppointmentDao(AppDatabase& db);
  // A patient's or a prescription's appointments, soft-deleted ones
  // included (the callers drop them where they must not show).
  Stream<QList<Appointment>> watchByPatientId(qint64 patientId) const;
  Stream<QList<Appointment>> watchByPrescriptionId(qint64 prescriptionId) const;
  // The prescription's appointments and every appointment of each patient
  // who has one on it.
  Stream<QList<Appointment>> watchOfPrescriptionOrItsPatients(qint64 prescriptionId) const;

  // Planned or requested, not soft-deleted, starting in [from, to), earliest
  // start first.
  QList<Appointment> activeOfTherapistBetween(qint64 therapistId, const DateTime& from, const DateTime& to) const;
  QList<Appointment> activeOfPatientBetween(qint64 patientId, const DateTime& from, const DateTime& to) const;
  // Not soft-deleted, starting in [from, to), earliest start first, of any
  // status: the days of a therapist's working time (therapist/start index).
  Stream<QList<Appointment>> watchOfTherapistBetween(qint64 therapistId, const DateTime& from, const DateTime& to) const;
  // Every appointment of the patient and every appointment booked on one of
  // the patient's prescriptions, by ascending id.
  QList<Appointment> ofPatientOrPrescriptions(qint64 patientId) const;
  // The live rows among `ids` (soft-deleted ones never), as stored.
  QList<Appointment> findByIds(const QList<qint64>& ids) const;
  // The appointments of the data window that begins at `since`, with those
  // of its prescriptions; soft-deleted rows included, by ascending id.
  QList<Appointment> findInDataWindow(const DateTime& since) const;
  // The same rows for the guide's weekly status check.
  QList<Appointment> findRecentWithPrescriptions(const DateTime& since) const { return findInDataWindow(since); }
  // The ids of that result, ascending.
  QList<qint64> idsInDataWindow(const DateTime& since) const;
  // findInDataWindow as a live list: patched by id after writes of known
  // rows (the largest list the application watches), read again after
  // other writes of either table.
  Stream<QList<Appointment>> watchInDataWindow(const DateTime& since) const;
  // The same rows shared: a list after a write shares its unchanged rows.
  Stream<SharedList<Appointment>> watchSharedInDataWindow(const DateTime& since) const;
  // Those of `ids` that belong to the data window, ascending: the same
  // condition, asked row by row through the indexes.
  QList<qint64> idsInDataWindowAmong(const DateTime& since, const QList<qint64>& ids) const;
  // The ids of the appointments booked on these prescriptions, and the
  // prescriptions these appointments are booked on.
  QList<qint64> idsOfPrescriptions(const QList<qint64>& prescriptionIds) const;
  QList<qint64> prescriptionIdsOf(const QList<qint64>& appointmentIds) const;
};

class AppointmentTreatmentDao : public JoinTableDao<AppointmentTreatment> {
 public:
  explicit AppointmentTreatmentDao(AppDatabase& db);
};

class InvoiceDao : public EntityDao<Invoice> {
 public:
  explicit InvoiceDao(AppDatabase& db);
};

class InvoiceItemDao : public ChildTableDao<InvoiceItem> {
 public:
  explicit InvoiceItemDao(AppDatabase& db);
};

class OfficeDao : public EntityDao<Office> {
 public:
  explicit OfficeDao(AppDatabase& db);
  // The office row by id (LIMIT 1); used for the signed-in user's practice.
  Stream<std::optional<Office>> watchOfficeById(qint64 officeId) const;
  // The first office row the database yields, or no value.
  Stream<std::optional<Office>> watchFirstOffice() const;
};

class TreatmentDao : public EntityDao<Treatment> {
 public:
  explicit TreatmentDao(AppDatabase& db);
};

class TherapistTreatmentDao : public JoinTableDao<TherapistTreatment> {
 public:
  explicit TherapistTreatmentDao(AppDatabase& db);
};

class TherapistAbsenceDao : public ChildTableDao<TherapistAbsence> {
 public:
  explicit TherapistAbsenceDao(AppDatabase& db);
};

class TherapistWorkingHoursDao : public ChildTableDao<TherapistWorkingHours> {
 public:
  explicit TherapistWorkingHoursDao(AppDatabase& db);
};

class TherapistMeetingDao : public ChildTableDao<TherapistMeeting> {
 public:
  explicit TherapistMeetingDao(AppDatabase& db);
};

class WaitlistEntryDao : public EntityDao<WaitlistEntry> {
 public:
  explicit WaitlistEntryDao(AppDatabase& db);
};

class TherapistShiftDao : public ChildTableDao<TherapistShift> {
 public:
  explicit TherapistShiftDao(AppDatabase& db);
};

class PrescriptionDao : public EntityDao<Prescription> {
 public:
  explicit PrescriptionDao(AppDatabase& db);
  // A patient's prescriptions, soft-deleted ones included.
  Stream<QList<Prescription>> watchByPatientId(qint64 patientId) const;
  // The live prescriptions behind the ids (no order; missing and
  // soft-deleted ids left out). Lists beyond the parameter limit are read in
  // chunks.
  QList<Prescription> findByIds(const QList<qint64>& ids) const;
  // The prescriptions of the data window that begins at `since`: created,
  // issued or activated since then, or referred to by an appointment that
  // starts since then; soft-deleted rows included, by ascending id.
  QList<Prescription> findInDataWindow(const DateTime& since) const;
  // The ids of that result, ascending.
  QList<qint64> idsInDataWindow(const DateTime& since) const;
  // findInDataWindow as a live list, patched like the appointments' one
  // (its ids asked again after every write).
  Stream<QList<Prescription>> watchInDataWindow(const DateTime& since) const;
  Stream<SharedList<Prescription>> watchSharedInDataWindow(const DateTime& since) const;
  // The digests of watchSharedInDataWindow's rows (soft-deleted ones
  // included), patched the same way; each row is made into its digest as
  // it is read, on the reader's thread, and never held whole.
  using Digest = std::function<PrescriptionDigest(const Prescription&)>;
  Stream<SharedList<PrescriptionDigest>> watchDigestsInDataWindow(const DateTime& since, Digest digest) const;
};

class PrescriptionTreatmentDao : public JoinTableDao<PrescriptionTreatment> {
 public:
  explicit PrescriptionTreatmentDao(AppDatabase& db);
};

class UserProfileDao : public EntityDao<UserProfile> {
 public:
  explicit UserProfileDao(AppDatabase& db);
  Stream<std::optional<UserProfile>> watchByUuid(const QString& uuid) const;
};

// What the calendar's schedules are built from, read once on `c` with the
// statements their access objects watch: the live rows of each table, and
// every treatment (as the treatments' repository list holds them).
struct ScheduleRows {
  QList<Therapist> therapists;
  QList<TherapistAbsence> absences;
  QList<TherapistTreatment> links;
  QList<TherapistWorkingHours> workingHours;
  QList<Treatment> treatments;
  QList<TherapistShift> shifts;
  QList<TherapistMeeting> meetings;
};
ScheduleRows readScheduleRows(Connection& c);

// The office and profile rows, read once on `c`, and which office the
// practice's office stream gives first for a user: the office that user's
// profile names (none while that row is missing), else, and without a
// user, the first office row.
struct OfficeChoice {
  QList<Office> offices;
  QHash<QString, qint64> officeOfUser;  // profile uuid -> its office id (0: none)
  std::optional<Office> officeFor(const std::optional<QString>& userUuid) const;
};
OfficeChoice readOfficeChoice(Connection& c);

class OfficeInvitationDao : public EntityDao<OfficeInvitation> {
 public:
  explicit OfficeInvitationDao(AppDatabase& db);
};

class OfficeDocumentDao : public EntityDao<OfficeDocument> {
 public:
  explicit OfficeDocumentDao(AppDatabase& db);
};

class PatientSignatureDao : public EntityDao<PatientSignature> {
 public:
  explicit PatientSignatureDao(AppDatabase& db);
  Stream<QList<PatientSignature>> watchByPatientId(qint64 patientId) const;
  Stream<QList<PatientSignature>> watchPendingComplaintProposals(qint64 patientId) const;
  Stream<QList<PatientSignature>> watchPendingQuestionnaires(qint64 patientId) const;
  // Every privacy and consent signature of the practice, soft-deleted ones
  // included, by id, patched after a write: a list after a change shares
  // every row it did not read again and names the changed ids.
  Stream<SharedList<PatientSignature>> watchSharedConsentSignatures() const;
};

class RoomDao : public EntityDao<Room> {
 public:
  explicit RoomDao(AppDatabase& db);
};

class AccidentInsurerDao : public EntityDao<AccidentInsurer> {
 public:
  explicit AccidentInsurerDao(AppDatabase& db);
};

class AnamnesisFormDao : public EntityDao<AnamnesisForm> {
 public:
  explicit AnamnesisFormDao(AppDatabase& db);
};

class HealthInsurerDao : public EntityDao<HealthInsurer> {
 public:
  explicit HealthInsurerDao(AppDatabase& db);
};

class GkvTariffDao : public EntityDao<GkvTariff> {
 public:
  explicit GkvTariffDao(AppDatabase& db);
};

class GkvBillingRunDao : public EntityDao<GkvBillingRun> {
 public:
  explicit GkvBillingRunDao(AppDatabase& db);
};

class InvoiceDunningStepDao : public EntityDao<InvoiceDunningStep> {
 public:
  explicit InvoiceDunningStepDao(AppDatabase& db);
};

class LetterDispatchDao : public EntityDao<LetterDispatch> {
 public:
  explicit LetterDispatchDao(AppDatabase& db);
};

class PatientReferralDao : public EntityDao<PatientReferral> {
 public:
  explicit PatientReferralDao(AppDatabase& db);
};

class ExaminationDao : public EntityDao<Examination> {
 public:
  explicit ExaminationDao(AppDatabase& db);
  Stream<QList<Examination>> watchByPatientId(qint64 patientId) const;
  // The live examinations taken at one appointment, newest first.
  Stream<QList<Examination>> watchByAppointmentId(qint64 appointmentId) const;
};

class WorkingTimeEntryDao : public EntityDao<WorkingTimeEntry> {
 public:
  explicit WorkingTimeEntryDao(AppDatabase& db);
};

class WorkingTimeMonthCloseDao : public EntityDao<WorkingTimeMonthClose> {
 public:
  explicit WorkingTimeMonthCloseDao(AppDatabase& db);
};

class TherapistFirstUnlockDao : public EntityDao<TherapistFirstUnlock> {
 public:
  explicit TherapistFirstUnlockDao(AppDatabase& db);
};

// The getters of the 42 table access objects.
inline PainAreaDao& painAreaDao(AppDatabase& db) { return db.tableAccessObject<PainAreaDao>(); }
inline HeilpraktikerServiceBlockDao& heilpraktikerServiceBlockDao(AppDatabase& db) { return db.tableAccessObject<HeilpraktikerServiceBlockDao>(); }
inline HeilpraktikerServiceBlockItemDao& heilpraktikerServiceBlockItemDao(AppDatabase& db) { return db.tableAccessObject<HeilpraktikerServiceBlockItemDao>(); }
inline AppointmentHeilpraktikerItemDao& appointmentHeilpraktikerItemDao(AppDatabase& db) { return db.tableAccessObject<AppointmentHeilpraktikerItemDao>(); }
inline PatientImageDao& patientImageDao(AppDatabase& db) { return db.tableAccessObject<PatientImageDao>(); }
inline SentEmailDao& sentEmailDao(AppDatabase& db) { return db.tableAccessObject<SentEmailDao>(); }
inline SyncStateDao& syncStateDao(AppDatabase& db) { return db.tableAccessObject<SyncStateDao>(); }
inline EmailTemplateDao& emailTemplateDao(AppDatabase& db) { return db.tableAccessObject<EmailTemplateDao>(); }
inline BankTransactionDao& bankTransactionDao(AppDatabase& db) { return db.tableAccessObject<BankTransactionDao>(); }
inline CalendarDayNoteDao& calendarDayNoteDao(AppDatabase& db) { return db.tableAccessObject<CalendarDayNoteDao>(); }
inline PatientDao& patientDao(AppDatabase& db) { return db.tableAccessObject<PatientDao>(); }
inline TherapistDao& therapistDao(AppDatabase& db) { return db.tableAccessObject<TherapistDao>(); }
inline AppointmentDao& appointmentDao(AppDatabase& db) { return db.tableAccessObject<AppointmentDao>(); }
inline AppointmentTreatmentDao& appointmentTreatmentDao(AppDatabase& db) { return db.tableAccessObject<AppointmentTreatmentDao>(); }
inline InvoiceDao& invoiceDao(AppDatabase& db) { return db.tableAccessObject<InvoiceDao>(); }
inline InvoiceItemDao& invoiceItemDao(AppDatabase& db) { return db.tableAccessObject<InvoiceItemDao>(); }
inline OfficeDao& officeDao(AppDatabase& db) { return db.tableAccessObject<OfficeDao>(); }
inline TreatmentDao& treatmentDao(AppDatabase& db) { return db.tableAccessObject<TreatmentDao>(); }
inline TherapistTreatmentDao& therapistTreatmentDao(AppDatabase& db) { return db.tableAccessObject<TherapistTreatmentDao>(); }
inline TherapistAbsenceDao& therapistAbsenceDao(AppDatabase& db) { return db.tableAccessObject<TherapistAbsenceDao>(); }
inline TherapistWorkingHoursDao& therapistWorkingHoursDao(AppDatabase& db) { return db.tableAccessObject<TherapistWorkingHoursDao>(); }
inline TherapistMeetingDao& therapistMeetingDao(AppDatabase& db) { return db.tableAccessObject<TherapistMeetingDao>(); }
inline WaitlistEntryDao& waitlistEntryDao(AppDatabase& db) { return db.tableAccessObject<WaitlistEntryDao>(); }
inline TherapistShiftDao& therapistShiftDao(AppDatabase& db) { return db.tableAccessObject<TherapistShiftDao>(); }
inline PrescriptionDao& prescriptionDao(AppDatabase& db) { return db.tableAccessObject<PrescriptionDao>(); }
inline PrescriptionTreatmentDao& prescriptionTreatmentDao(AppDatabase& db) { return db.tableAccessObject<PrescriptionTreatmentDao>(); }
inline UserProfileDao& userProfileDao(AppDatabase& db) { return db.tableAccessObject<UserProfileDao>(); }
inline OfficeInvitationDao& officeInvitationDao(AppDatabase& db) { return db.tableAccessObject<OfficeInvitationDao>(); }
inline OfficeDocumentDao& officeDocumentDao(AppDatabase& db) { return db.tableAccessObject<OfficeDocumentDao>(); }
inline PatientSignatureDao& patientSignatureDao(AppDatabase& db) { return db.tableAccessObject<PatientSignatureDao>(); }
inline RoomDao& roomDao(AppDatabase& db) { return db.tableAccessObject<RoomDao>(); }
inline AccidentInsurerDao& accidentInsurerDao(AppDatabase& db) { return db.tableAccessObject<AccidentInsurerDao>(); }
inline AnamnesisFormDao& anamnesisFormDao(AppDatabase& db) { return db.tableAccessObject<AnamnesisFormDao>(); }
inline HealthInsurerDao& healthInsurerDao(AppDatabase& db) { return db.tableAccessObject<HealthInsurerDao>(); }
inline GkvTariffDao& gkvTariffDao(AppDatabase& db) { return db.tableAccessObject<GkvTariffDao>(); }
inline GkvBillingRunDao& gkvBillingRunDao(AppDatabase& db) { return db.tableAccessObject<GkvBillingRunDao>(); }
inline InvoiceDunningStepDao& invoiceDunningStepDao(AppDatabase& db) { return db.tableAccessObject<InvoiceDunningStepDao>(); }
inline LetterDispatchDao& letterDispatchDao(AppDatabase& db) { return db.tableAccessObject<LetterDispatchDao>(); }
inline PatientReferralDao& patientReferralDao(AppDatabase& db) { return db.tableAccessObject<PatientReferralDao>(); }
inline ExaminationDao& examinationDao(AppDatabase& db) { return db.tableAccessObject<ExaminationDao>(); }
inline WorkingTimeEntryDao& workingTimeEntryDao(AppDatabase& db) { return db.tableAccessObject<WorkingTimeEntryDao>(); }
inline WorkingTimeMonthCloseDao& workingTimeMonthCloseDao(AppDatabase& db) { return db.tableAccessObject<WorkingTimeMonthCloseDao>(); }
inline TherapistFirstUnlockDao& therapistFirstUnlockDao(AppDatabase& db) { return db.tableAccessObject<TherapistFirstUnlockDao>(); }

// Registers each table access object of `db` in the locator under its own
// type, in the tables' creation order. The locator does not own them: they
// live as long as `db`.
void registerTableAccessObjects(ServiceLocator& locator, AppDatabase& db);

}  // namespace tolvane::db
