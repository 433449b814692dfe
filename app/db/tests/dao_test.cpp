/*
 * Checks the table access objects against a real SQLite file: the SQL they use, which rows their
 * reads leave out, how often a write announces its table, and what the streams deliver afterwards.
 * Tests write through an access object and mostly read back through the same one. Announcements
 * and stream values arrive through the event loop, so a test waits on a Collector or lets
 * AnnouncementCounter drain the loop before it compares. Counters are created after the setup rows
 * are written, which keeps the setup out of the count.
 */
#include "dao_fixture.h"
#include "db/TableDaos.h"

#include <sqlite3.h>

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace tolvane;
using namespace tolvane::db;
using namespace tolvane::db::fixture;

namespace {

// One row of expected SQL. An empty watchById skips that comparison, whereas byParent is compared
// even when empty, so a kind without a parent must report an empty statement there.
struct ExpectedStatements {
  const char* dao;
  QString watchAll;
  // Equal to watchAll for kinds whose list has no filter, such as office or therapist_shifts.
  QString watchAllIncludingDeleted;
  QString watchById;  // empty: the kind has none
  QString byParent;   // empty: no parent
};

// Maps a name to a function that fetches the statements. The access objects are reached through
// differently named getters, and the lambdas bring them to one signature so that a single loop can
// check them. The map is built on the first call and then reused. Its keys must match the names in
// the expected rows exactly, since the lookup uses at(), which throws on an unknown name.
const std::map<QString, std::function<TableStatements(AppDatabase&)>>& statementGetters() {
  static const std::map<QString, std::function<TableStatements(AppDatabase&)>> m = {
      {"PainAreaDao", [](AppDatabase& db) { return painAreaDao(db).statements(); }},
      {"HeilpraktikerServiceBlockDao", [](AppDatabase& db) { return heilpraktikerServiceBlockDao(db).statements(); }},
      {"HeilpraktikerServiceBlockItemDao", [](AppDatabase& db) { return heilpraktikerServiceBlockItemDao(db).statements(); }},
      {"AppointmentHeilpraktikerItemDao", [](AppDatabase& db) { return appointmentHeilpraktikerItemDao(db).statements(); }},
      {"PatientImageDao", [](AppDatabase& db) { return patientImageDao(db).statements(); }},
      {"SentEmailDao", [](AppDatabase& db) { return sentEmailDao(db).statements(); }},
      {"SyncStateDao", [](AppDatabase& db) { return syncStateDao(db).statements(); }},
      {"EmailTemplateDao", [](AppDatabase& db) { return emailTemplateDao(db).statements(); }},
      {"BankTransactionDao", [](AppDatabase& db) { return bankTransactionDao(db).statements(); }},
      {"CalendarDayNoteDao", [](AppDatabase& db) { return calendarDayNoteDao(db).statements(); }},
      {"PatientDao", [](AppDatabase& db) { return patientDao(db).statements(); }},
      {"TherapistDao", [](AppDatabase& db) { return therapistDao(db).statements(); }},
      {"AppointmentDao", [](AppDatabase& db) { return appointmentDao(db).statements(); }},
      {"AppointmentTreatmentDao", [](AppDatabase& db) { return appointmentTreatmentDao(db).statements(); }},
      {"InvoiceDao", [](AppDatabase& db) { return invoiceDao(db).statements(); }},
      {"InvoiceItemDao", [](AppDatabase& db) { return invoiceItemDao(db).statements(); }},
      {"OfficeDao", [](AppDatabase& db) { return officeDao(db).statements(); }},
      {"TreatmentDao", [](AppDatabase& db) { return treatmentDao(db).statements(); }},
      {"TherapistTreatmentDao", [](AppDatabase& db) { return therapistTreatmentDao(db).statements(); }},
      {"TherapistAbsenceDao", [](AppDatabase& db) { return therapistAbsenceDao(db).statements(); }},
      {"TherapistWorkingHoursDao", [](AppDatabase& db) { return therapistWorkingHoursDao(db).statements(); }},
      {"TherapistMeetingDao", [](AppDatabase& db) { return therapistMeetingDao(db).statements(); }},
      {"WaitlistEntryDao", [](AppDatabase& db) { return waitlistEntryDao(db).statements(); }},
      {"TherapistShiftDao", [](AppDatabase& db) { return therapistShiftDao(db).statements(); }},
      {"PrescriptionDao", [](AppDatabase& db) { return prescriptionDao(db).statements(); }},
      {"PrescriptionTreatmentDao", [](AppDatabase& db) { return prescriptionTreatmentDao(db).statements(); }},
      {"UserProfileDao", [](AppDatabase& db) { return userProfileDao(db).statements(); }},
      {"OfficeInvitationDao", [](AppDatabase& db) { return officeInvitationDao(db).statements(); }},
      {"OfficeDocumentDao", [](AppDatabase& db) { return officeDocumentDao(db).statements(); }},
      {"PatientSignatureDao", [](AppDatabase& db) { return patientSignatureDao(db).statements(); }},
      {"RoomDao", [](AppDatabase& db) { return roomDao(db).statements(); }},
      {"AccidentInsurerDao", [](AppDatabase& db) { return accidentInsurerDao(db).statements(); }},
      {"AnamnesisFormDao", [](AppDatabase& db) { return anamnesisFormDao(db).statements(); }},
      {"HealthInsurerDao", [](AppDatabase& db) { return healthInsurerDao(db).statements(); }},
      {"GkvTariffDao", [](AppDatabase& db) { return gkvTariffDao(db).statements(); }},
      {"GkvBillingRunDao", [](AppDatabase& db) { return gkvBillingRunDao(db).statements(); }},
      {"LetterDispatchDao", [](AppDatabase& db) { return letterDispatchDao(db).statements(); }},
      {"PatientReferralDao", [](AppDatabase& db) { return patientReferralDao(db).statements(); }},
      {"ExaminationDao", [](AppDatabase& db) { return examinationDao(db).statements(); }},
      {"WorkingTimeEntryDao", [](AppDatabase& db) { return workingTimeEntryDao(db).statements(); }},
      {"WorkingTimeMonthCloseDao", [](AppDatabase& db) { return workingTimeMonthCloseDao(db).statements(); }},
      {"TherapistFirstUnlockDao", [](AppDatabase& db) { return therapistFirstUnlockDao(db).statements(); }},
  };
  return m;
}

// Sets only the fields the tests look at. The city stays unset, which the replace test relies on
// to show that an old value disappears.
Patient daoPatient(qint64 id, const QString& lastName, bool deleted = false) {
  Patient p;
  p.id = id;
  p.firstName = QStringLiteral("Erika");
  p.lastName = lastName;
  p.officeId = 1;
  p.deleted = deleted;
  return p;
}

// Sorts the ids because the patient statements have no ORDER BY, so SQLite promises no row order.
// A row without an id shows up as -1 instead of being dropped, which would make the comparison
// fail visibly.
QList<qint64> idsOf(const QList<Patient>& l) {
  QList<qint64> out;
  for (const auto& p : l) out << p.id.value_or(-1);
  std::sort(out.begin(), out.end());
  return out;
}

// GoogleTest builds a new fixture object for each test, so each one starts with its own empty
// folder and database. Rows, triggers and changed connection limits therefore do not carry over
// from one test to the next.
class DaoTest : public ::testing::Test {
 protected:
  TempDatabase temp_;
  AppDatabase& db() { return temp_.db(); }
};

// Compares whole strings, so the spacing, the ORDER BY and the form of the delete condition all
// count, down to the runs of spaces in the office_invitation statement. The two forms are not
// interchangeable: for a NULL flag, `deleted = 0` drops the row while `deleted IS NOT TRUE` keeps
// it. Changing a statement in an access object means changing its row here too.
TEST_F(DaoTest, EveryTableAccessObjectUsesItsTablesFixedStatements) {
  const ExpectedStatements expected[] = {
    {"AccidentInsurerDao", QStringLiteral("SELECT * FROM accident_insurer WHERE deleted IS NOT TRUE"), QStringLiteral("SELECT * FROM accident_insurer"), QStringLiteral("SELECT * FROM accident_insurer WHERE id = ?1 AND deleted IS NOT TRUE"), QString()},
    {"AnamnesisFormDao", QStringLiteral("SELECT * FROM anamnesis_form WHERE deleted IS NOT TRUE"), QStringLiteral("SELECT * FROM anamnesis_form"), QStringLiteral("SELECT * FROM anamnesis_form WHERE id = ?1 AND deleted IS NOT TRUE"), QString()},
    {"AppointmentDao", QStringLiteral("SELECT * FROM appointment WHERE deleted = 0"), QStringLiteral("SELECT * FROM appointment"), QStringLiteral("SELECT * FROM appointment WHERE id = ?1 AND deleted = 0"), QString()},
    {"AppointmentHeilpraktikerItemDao", QStringLiteral("SELECT * FROM appointment_heilpraktiker_item WHERE deleted = 0"), QStringLiteral("SELECT * FROM appointment_heilpraktiker_item"), QString(), QStringLiteral("SELECT * FROM appointment_heilpraktiker_item WHERE appointment_id = ?1 AND deleted = 0")},
    {"AppointmentTreatmentDao", QStringLiteral("SELECT * FROM appointment_treatment"), QStringLiteral("SELECT * FROM appointment_treatment"), QString(), QString()},
    {"BankTransactionDao", QStringLiteral("SELECT * FROM bank_transaction WHERE deleted IS NOT TRUE ORDER BY booking_date DESC, value_date DESC"), QStringLiteral("SELECT * FROM bank_transaction ORDER BY booking_date DESC, value_date DESC"), QStringLiteral("SELECT * FROM bank_transaction WHERE id = ?1 AND deleted IS NOT TRUE"), QString()},
    {"CalendarDayNoteDao", QStringLiteral("SELECT * FROM calendar_day_note WHERE deleted = 0 ORDER BY date ASC"), QStringLiteral("SELECT * FROM calendar_day_note ORDER BY date ASC"), QStringLiteral("SELECT * FROM calendar_day_note WHERE id = ?1 AND deleted = 0 LIMIT 1"), QString()},
    {"EmailTemplateDao", QStringLiteral("SELECT * FROM email_templates WHERE deleted IS NOT TRUE"), QStringLiteral("SELECT * FROM email_templates"), QStringLiteral("SELECT * FROM email_templates WHERE id = ?1 AND deleted IS NOT TRUE"), QString()},
    {"ExaminationDao", QStringLiteral("SELECT * FROM examination WHERE deleted IS NOT TRUE"), QStringLiteral("SELECT * FROM examination"), QStringLiteral("SELECT * FROM examination WHERE id = ?1 AND deleted IS NOT TRUE"), QString()},
    {"GkvBillingRunDao", QStringLiteral("SELECT * FROM gkv_billing_run WHERE deleted IS NOT TRUE"), QStringLiteral("SELECT * FROM gkv_billing_run"), QStringLiteral("SELECT * FROM gkv_billing_run WHERE id = ?1 AND deleted IS NOT TRUE"), QString()},
    {"GkvTariffDao", QStringLiteral("SELECT * FROM gkv_tariff WHERE deleted IS NOT TRUE"), QStringLiteral("SELECT * FROM gkv_tariff"), QStringLiteral("SELECT * FROM gkv_tariff WHERE id = ?1 AND deleted IS NOT TRUE"), QString()},
    {"HealthInsurerDao", QStringLiteral("SELECT * FROM health_insurer WHERE deleted IS NOT TRUE"), QStringLiteral("SELECT * FROM health_insurer"), QStringLiteral("SELECT * FROM health_insurer WHERE id = ?1 AND deleted IS NOT TRUE"), QString()},
    {"HeilpraktikerServiceBlockDao", QStringLiteral("SELECT * FROM heilpraktiker_service_block WHERE deleted IS NOT TRUE"), QStringLiteral("SELECT * FROM heilpraktiker_service_block"), QStringLiteral("SELECT * FROM heilpraktiker_service_block WHERE id = ?1 AND deleted IS NOT TRUE"), QString()},
    {"HeilpraktikerServiceBlockItemDao", QStringLiteral("SELECT * FROM heilpraktiker_service_block_item WHERE deleted = 0"), QStringLiteral("SELECT * FROM heilpraktiker_service_block_item"), QString(), QStringLiteral("SELECT * FROM heilpraktiker_service_block_item WHERE block_id = ?1 AND deleted = 0")},
    {"InvoiceDao", QStringLiteral("SELECT * FROM invoice WHERE deleted = 0"), QStringLiteral("SELECT * FROM invoice"), QStringLiteral("SELECT * FROM invoice WHERE id = ?1 AND deleted = 0"), QString()},
    {"InvoiceItemDao", QStringLiteral("SELECT * FROM invoice_item WHERE deleted = 0"), QStringLiteral("SELECT * FROM invoice_item"), QString(), QStringLiteral("SELECT * FROM invoice_item WHERE invoice_id = ?1 AND deleted = 0")},
    {"LetterDispatchDao", QStringLiteral("SELECT * FROM letter_dispatch WHERE deleted IS NOT TRUE"), QStringLiteral("SELECT * FROM letter_dispatch"), QStringLiteral("SELECT * FROM letter_dispatch WHERE id = ?1 AND deleted IS NOT TRUE"), QString()},
    {"OfficeDao", QStringLiteral("SELECT * FROM office"), QStringLiteral("SELECT * FROM office"), QStringLiteral("SELECT * FROM office WHERE id = ?1"), QString()},
    {"OfficeDocumentDao", QStringLiteral("SELECT * FROM office_document WHERE deleted IS NOT TRUE"), QStringLiteral("SELECT * FROM office_document"), QStringLiteral("SELECT * FROM office_document WHERE id = ?1 AND deleted IS NOT TRUE"), QString()},
    {"OfficeInvitationDao", QStringLiteral("SELECT * FROM office_invitation     WHERE accepted_at IS NULL     ORDER BY created_at DESC"), QStringLiteral("SELECT * FROM office_invitation"), QStringLiteral("SELECT * FROM office_invitation WHERE id = ?1"), QString()},
    {"PainAreaDao", QStringLiteral("SELECT * FROM pain_areas WHERE deleted = 0 ORDER BY created_at DESC"), QStringLiteral("SELECT * FROM pain_areas ORDER BY created_at DESC"), QStringLiteral("SELECT * FROM pain_areas WHERE id = ?1 AND deleted = 0"), QString()},
    {"PatientDao", QStringLiteral("SELECT * FROM patient WHERE deleted = 0"), QStringLiteral("SELECT * FROM patient"), QStringLiteral("SELECT * FROM patient WHERE id = ?1 AND deleted = 0"), QString()},
    {"PatientImageDao", QStringLiteral("SELECT * FROM patient_images WHERE deleted = 0 ORDER BY created_at DESC"), QStringLiteral("SELECT * FROM patient_images ORDER BY created_at DESC"), QStringLiteral("SELECT * FROM patient_images WHERE id = ?1 AND deleted = 0"), QString()},
    {"PatientReferralDao", QStringLiteral("SELECT * FROM patient_referral WHERE deleted IS NOT TRUE"), QStringLiteral("SELECT * FROM patient_referral"), QStringLiteral("SELECT * FROM patient_referral WHERE id = ?1 AND deleted IS NOT TRUE"), QString()},
    {"PatientSignatureDao", QStringLiteral("SELECT * FROM patient_signature WHERE deleted IS NOT TRUE"), QStringLiteral("SELECT * FROM patient_signature"), QStringLiteral("SELECT * FROM patient_signature WHERE id = ?1 AND deleted IS NOT TRUE"), QString()},
    {"PrescriptionDao", QStringLiteral("SELECT * FROM prescription WHERE deleted = 0"), QStringLiteral("SELECT * FROM prescription"), QStringLiteral("SELECT * FROM prescription WHERE id = ?1 AND deleted = 0"), QString()},
    {"PrescriptionTreatmentDao", QStringLiteral("SELECT * FROM prescription_treatment"), QStringLiteral("SELECT * FROM prescription_treatment"), QString(), QString()},
    {"RoomDao", QStringLiteral("SELECT * FROM room WHERE deleted IS NOT TRUE"), QStringLiteral("SELECT * FROM room"), QStringLiteral("SELECT * FROM room WHERE id = ?1 AND deleted IS NOT TRUE"), QString()},
    {"SentEmailDao", QStringLiteral("SELECT * FROM sent_email WHERE deleted IS NOT TRUE ORDER BY created_at DESC"), QStringLiteral("SELECT * FROM sent_email ORDER BY created_at DESC"), QStringLiteral("SELECT * FROM sent_email WHERE id = ?1 AND deleted IS NOT TRUE"), QString()},
    {"TherapistAbsenceDao", QStringLiteral("SELECT * FROM therapist_absence WHERE deleted IS NOT TRUE"), QStringLiteral("SELECT * FROM therapist_absence"), QString(), QStringLiteral("SELECT * FROM therapist_absence WHERE therapist_id = ?1 AND deleted IS NOT TRUE")},
    {"TherapistDao", QStringLiteral("SELECT * FROM therapist WHERE deleted IS NOT TRUE"), QStringLiteral("SELECT * FROM therapist"), QStringLiteral("SELECT * FROM therapist WHERE id = ?1 AND deleted IS NOT TRUE"), QString()},
    {"TherapistFirstUnlockDao", QStringLiteral("SELECT * FROM therapist_first_unlock WHERE deleted IS NOT TRUE"), QStringLiteral("SELECT * FROM therapist_first_unlock"), QStringLiteral("SELECT * FROM therapist_first_unlock WHERE id = ?1 AND deleted IS NOT TRUE"), QString()},
    {"TherapistMeetingDao", QStringLiteral("SELECT * FROM therapist_meetings WHERE deleted IS NOT TRUE"), QStringLiteral("SELECT * FROM therapist_meetings"), QString(), QStringLiteral("SELECT * FROM therapist_meetings WHERE therapist_id = ?1 AND deleted IS NOT TRUE")},
    {"TherapistShiftDao", QStringLiteral("SELECT * FROM therapist_shifts"), QStringLiteral("SELECT * FROM therapist_shifts"), QString(), QStringLiteral("SELECT * FROM therapist_shifts WHERE therapist_id = ?1 ORDER BY date, start_time ASC")},
    {"TherapistTreatmentDao", QStringLiteral("SELECT * FROM therapist_treatment"), QStringLiteral("SELECT * FROM therapist_treatment"), QString(), QString()},
    {"TherapistWorkingHoursDao", QStringLiteral("SELECT * FROM therapist_working_hours"), QStringLiteral("SELECT * FROM therapist_working_hours"), QString(), QStringLiteral("SELECT * FROM therapist_working_hours WHERE therapist_id = ?1 ORDER BY weekday, start_time ASC")},
    {"TreatmentDao", QStringLiteral("SELECT * FROM treatment WHERE deleted IS NOT TRUE"), QStringLiteral("SELECT * FROM treatment"), QStringLiteral("SELECT * FROM treatment WHERE id = ?1 AND deleted IS NOT TRUE"), QString()},
    {"UserProfileDao", QStringLiteral("SELECT * FROM user_profile"), QStringLiteral("SELECT * FROM user_profile"), QStringLiteral("SELECT * FROM user_profile WHERE id = ?1"), QString()},
    {"WaitlistEntryDao", QStringLiteral("SELECT * FROM waitlist_entries WHERE deleted IS NOT TRUE"), QStringLiteral("SELECT * FROM waitlist_entries"), QStringLiteral("SELECT * FROM waitlist_entries WHERE id = ?1 AND deleted IS NOT TRUE"), QString()},
    {"WorkingTimeEntryDao", QStringLiteral("SELECT * FROM working_time_entry WHERE deleted IS NOT TRUE"), QStringLiteral("SELECT * FROM working_time_entry"), QStringLiteral("SELECT * FROM working_time_entry WHERE id = ?1 AND deleted IS NOT TRUE"), QString()},
    {"WorkingTimeMonthCloseDao", QStringLiteral("SELECT * FROM working_time_month_close WHERE deleted IS NOT TRUE"), QStringLiteral("SELECT * FROM working_time_month_close"), QStringLiteral("SELECT * FROM working_time_month_close WHERE id = ?1 AND deleted IS NOT TRUE"), QString()},
  };
  // The map silently drops a repeated key, so a name entered twice shows up here as a smaller
  // size. Adding a getter means raising this number.
  ASSERT_EQ(statementGetters().size(), 42u);
  for (const auto& e : expected) {
    // Puts the name of the access object into the message of a failure inside the loop, which
    // otherwise would show only the two strings.
    SCOPED_TRACE(e.dao);
    const TableStatements s = statementGetters().at(QString::fromLatin1(e.dao))(db());
    EXPECT_EQ(s.watchAll, e.watchAll);
    EXPECT_EQ(s.watchAllIncludingDeleted, e.watchAllIncludingDeleted);
    if (!e.watchById.isEmpty()) {
      EXPECT_EQ(s.watchById, e.watchById);
    }
    EXPECT_EQ(s.byParent, e.byParent);
  }
  // The delete statements are checked on one main table and two link tables. In the pair form the
  // parent is ?1 and the treatment ?2, which matches the argument order of
  // deleteByParentAndTreatmentId(therapist, treatment).
  EXPECT_EQ(patientDao(db()).statements().deleteById, QStringLiteral("DELETE FROM patient WHERE id = ?1"));
  EXPECT_EQ(therapistTreatmentDao(db()).statements().deleteByParentAndTreatment,
            QStringLiteral("DELETE FROM therapist_treatment WHERE therapist_id = ?1 AND treatment_id = ?2"));
  EXPECT_EQ(prescriptionTreatmentDao(db()).statements().deleteByParent,
            QStringLiteral("DELETE FROM prescription_treatment WHERE prescription_id = ?1"));
}

TEST_F(DaoTest, GettersReturnTheSameObjectPerDatabase) {
  // Compares addresses: repeated calls must yield the same object, while a second open database
  // gets its own. Code may therefore fetch an access object once and keep the reference, as many
  // tests here do with `dao`.
  EXPECT_EQ(&patientDao(db()), &patientDao(db()));
  TempDatabase other;
  EXPECT_NE(&patientDao(db()), &patientDao(other.db()));
}

TEST(NumberedPlaceholder, CountsFromOne) {
  // The singular form takes a zero-based index and the plural form a count. SQLite numbers its
  // parameters from 1, so index 9 becomes ?10, while a count of 3 yields ?1 to ?3 and a count of 0
  // an empty string.
  EXPECT_EQ(numberedPlaceholder(0), QStringLiteral("?1"));
  EXPECT_EQ(numberedPlaceholder(9), QStringLiteral("?10"));
  EXPECT_EQ(numberedPlaceholders(3), QStringLiteral("?1,?2,?3"));
  EXPECT_EQ(numberedPlaceholders(0), QString());
}

TEST_F(DaoTest, StandaloneListsLeaveSoftDeletedRowsOutUnlessAskedFor) {
  auto& dao = patientDao(db());
  dao.insertAllOrReplace({daoPatient(1, QStringLiteral("A")), daoPatient(2, QStringLiteral("B"), true)});
  EXPECT_EQ(idsOf(dao.findAll()), (QList<qint64>{1}));
  // A stream delivers its current result once after listening starts, without any write. Waiting
  // for one value therefore gives the state after the insert above, and the next write shows up as
  // value number two.
  Collector<QList<Patient>> all(dao.watchAll());
  Collector<QList<Patient>> every(dao.watchAllIncludingDeleted());
  ASSERT_TRUE(all.waitFor(1));
  ASSERT_TRUE(every.waitFor(1));
  EXPECT_EQ(idsOf(all.last()), (QList<qint64>{1}));
  EXPECT_EQ(idsOf(every.last()), (QList<qint64>{1, 2}));

  // Setting the flag back brings the row back into the live list.
  dao.insertOrReplace(daoPatient(2, QStringLiteral("B"), false));
  // waitFor counts the values since the collector was created, not since the last wait, so 2 means
  // one more than the initial list.
  ASSERT_TRUE(all.waitFor(2));
  EXPECT_EQ(idsOf(all.last()), (QList<qint64>{1, 2}));
}

// Repeats the live list check on therapist, whose statements use `IS NOT TRUE`, where patient uses
// `= 0`. Therapist 1 never has its flag set here, so the default must count as live.
TEST_F(DaoTest, BothSoftDeleteFormsKeepTheSameRows) {
  auto& dao = therapistDao(db());
  Therapist a;
  a.id = 1;
  a.officeId = 1;
  Therapist b = a;
  b.id = 2;
  b.deleted = true;
  dao.insertAllOrReplace({a, b});
  const auto live = dao.findAll();
  ASSERT_EQ(live.size(), 1);
  EXPECT_EQ(live.front().id, 1);
}

TEST_F(DaoTest, InsertOrReplaceReplacesTheWholeRowAndAnnouncesOnce) {
  auto& dao = patientDao(db());
  AnnouncementCounter changes(db(), QStringLiteral("patient"));
  Patient p = daoPatient(5, QStringLiteral("Alt"));
  p.city = QStringLiteral("Köln");
  dao.insertOrReplace(p);
  EXPECT_EQ(changes.count(), 1);
  dao.insertOrReplace(daoPatient(5, QStringLiteral("Neu")));
  // The counter is cumulative: 2 means that the second write added exactly one announcement.
  // Replacing an existing row counts the same as inserting a new one.
  EXPECT_EQ(changes.count(), 2);
  const auto rows = dao.findAll();
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows.front().lastName, QStringLiteral("Neu"));
  EXPECT_FALSE(rows.front().city.has_value());  // replaced whole, not merged
}

TEST_F(DaoTest, InsertWithoutIdTakesTheNextNumber) {
  auto& dao = patientDao(db());
  dao.insertOrReplace(daoPatient(7, QStringLiteral("A")));
  Patient p = daoPatient(0, QStringLiteral("B"));
  // Clearing the id is what asks for a new number; a value of 0 would be stored as id 0. SQLite
  // then takes the largest existing id plus one, here 7 + 1 = 8.
  p.id.reset();
  dao.insertOrReplace(p);
  EXPECT_EQ(idsOf(dao.findAll()), (QList<qint64>{7, 8}));
}

// Id 0 is stored like another id and findAll returns the row, but the write makes no announcement.
// Code that waits for an announcement after a single write must not use this id.
TEST_F(DaoTest, RowStoredUnderIdZeroIsNotAnnounced) {
  AnnouncementCounter changes(db(), QStringLiteral("patient"));
  patientDao(db()).insertOrReplace(daoPatient(0, QStringLiteral("Null")));
  EXPECT_EQ(changes.count(), 0);
  EXPECT_EQ(patientDao(db()).findAll().size(), 1);
}

TEST_F(DaoTest, ListWriteAnnouncesOnceAndTheStreamSeesAllRows) {
  auto& dao = patientDao(db());
  Collector<QList<Patient>> all(dao.watchAll());
  ASSERT_TRUE(all.waitFor(1));
  EXPECT_TRUE(all.last().isEmpty());
  AnnouncementCounter changes(db(), QStringLiteral("patient"));

  // An empty list is accepted and changes nothing, so listeners must not be woken for it.
  dao.insertAllOrReplace({});
  EXPECT_EQ(changes.count(), 0);

  dao.insertAllOrReplace({daoPatient(1, QStringLiteral("A")), daoPatient(2, QStringLiteral("B")),
                          daoPatient(3, QStringLiteral("C"))});
  EXPECT_EQ(changes.count(), 1);
  ASSERT_TRUE(all.waitFor(2));
  // Waiting for two values would also succeed if more were on their way. Draining the loop first
  // lets a surplus delivery arrive, so the exact count below proves that the three rows came as
  // one value after the initial empty list.
  drainEvents();
  EXPECT_EQ(all.count(), 2);
  EXPECT_EQ(idsOf(all.last()), (QList<qint64>{1, 2, 3}));

  // The later entity of a repeated id is the one stored.
  dao.insertAllOrReplace({daoPatient(4, QStringLiteral("erst")), daoPatient(4, QStringLiteral("zuletzt"))});
  // Two entities with id 4 in one list neither fail nor leave two rows: the second replaces the
  // first, so order within the list matters to callers.
  const auto rows = dao.findAll();
  EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const Patient& p) { return p.id == 4; }), 1);
  EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](const Patient& p) { return p.lastName == "zuletzt"; }));
}

// Shows that the single announcement does not depend on the length of the list. An implementation
// that announced per row or per batch would count more than one here.
TEST_F(DaoTest, ThousandRowListAnnouncesOnce) {
  QList<Patient> list;
  for (int i = 1; i <= 1000; ++i) list << daoPatient(i, QStringLiteral("P%1").arg(i));
  AnnouncementCounter changes(db(), QStringLiteral("patient"));
  patientDao(db()).insertAllOrReplace(list);
  EXPECT_EQ(changes.count(), 1);
  EXPECT_EQ(patientDao(db()).findAll().size(), 1000);
}

TEST_F(DaoTest, FailedListWriteLeavesTheTableAsItWasAndAnnouncesNothing) {
  auto& dao = patientDao(db());
  dao.insertOrReplace(daoPatient(1, QStringLiteral("A")));
  // The trigger makes SQLite refuse one particular last name, which gives a failure in the middle
  // of a list. Patient 2 stands before the refused patient 3, so its absence afterwards shows that
  // the list is stored as a whole or not at all. Patient 1 was written before the trigger existed
  // and has to survive.
  temp_.connection().exec(QStringLiteral(
      "CREATE TRIGGER refuse BEFORE INSERT ON patient WHEN NEW.lastName = 'kaputt' BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  AnnouncementCounter changes(db(), QStringLiteral("patient"));
  EXPECT_THROW(dao.insertAllOrReplace({daoPatient(2, QStringLiteral("B")), daoPatient(3, QStringLiteral("kaputt"))}),
               SqliteError);
  EXPECT_EQ(changes.count(), 0);
  EXPECT_EQ(idsOf(dao.findAll()), (QList<qint64>{1}));
}

TEST_F(DaoTest, DeletesAnnounceOnlyWhenARowWent) {
  auto& dao = patientDao(db());
  dao.insertAllOrReplace({daoPatient(1, QStringLiteral("A")), daoPatient(2, QStringLiteral("B")), daoPatient(3, QStringLiteral("C"))});
  AnnouncementCounter changes(db(), QStringLiteral("patient"));

  // The expected counts build on each other: the unknown id 99 adds none, id 2 adds one, the empty
  // list adds none. The list 3, 3, 42 adds one, because a single row went, and neither the
  // repeated nor the unknown id is an error.
  dao.deleteById(99);
  EXPECT_EQ(changes.count(), 0);
  dao.deleteById(2);
  EXPECT_EQ(changes.count(), 1);
  dao.deleteByIds({});
  EXPECT_EQ(changes.count(), 1);
  dao.deleteByIds({3, 3, 42});
  EXPECT_EQ(changes.count(), 2);
  EXPECT_EQ(idsOf(dao.findAll()), (QList<qint64>{1}));
}

// A delete by ids needs one parameter per id, and SQLite caps the parameters of a statement. With
// 25 ids plus a repeated and an unknown one there are 27 values, so at 10 per statement at least
// three statements are needed. Callers should notice nothing of the split.
TEST_F(DaoTest, IdListsBeyondTheParameterLimitAreSplit) {
  QList<Patient> list;
  QList<qint64> ids;
  for (int i = 1; i <= 30; ++i) {
    list << daoPatient(i, QStringLiteral("P"));
    if (i <= 25) ids << i;
  }
  ids << 3 << 1000;  // a repeated and an unknown id
  auto& dao = patientDao(db());
  // The rows go in before the limit is lowered, so that only the delete has to cope with it.
  dao.insertAllOrReplace(list);
  // A low limit stands in for SQLite's (tens of thousands) to keep the test small.
  sqlite3_limit(temp_.connection().handle(), SQLITE_LIMIT_VARIABLE_NUMBER, 10);
  // Guards the premise of the test: the connection must report the lowered limit, otherwise the
  // ids might fit into one statement and no split would be tested.
  ASSERT_EQ(temp_.connection().maxParameters(), 10);
  AnnouncementCounter changes(db(), QStringLiteral("patient"));
  dao.deleteByIds(ids);
  // The announcement belongs to the whole call, not to the single statements it was split into.
  EXPECT_EQ(changes.count(), 1);
  EXPECT_EQ(idsOf(dao.findAll()), (QList<qint64>{26, 27, 28, 29, 30}));
}

TEST_F(DaoTest, ChildListsByParentLeaveSoftDeletedRowsOut) {
  auto& dao = invoiceItemDao(db());
  // The test creates no invoices; items are stored and found by their invoice id alone, without a
  // parent row.
  auto item = [](qint64 id, qint64 invoice, bool deleted) {
    InvoiceItem i;
    i.id = id;
    i.invoiceId = invoice;
    i.officeId = 1;
    i.deleted = deleted;
    return i;
  };
  // Invoice 10 has one live and one deleted item, so its list holds item 1 only. Over all invoices
  // items 1 and 3 are live, which gives the size 2 for findAll, while the stream including deleted
  // rows sees 3.
  dao.insertAllOrReplace({item(1, 10, false), item(2, 10, true), item(3, 11, false)});
  QList<qint64> ids;
  for (const auto& i : dao.findByParentId(10)) ids << *i.id;
  EXPECT_EQ(ids, (QList<qint64>{1}));
  EXPECT_TRUE(dao.findByParentId(12).isEmpty());
  EXPECT_EQ(dao.findAll().size(), 2);

  // Nothing belongs to invoice 12 yet. The stream still delivers an empty list first, so a
  // listener can tell "no items" from "not loaded yet"; item 4 then arrives as the second value.
  Collector<QList<InvoiceItem>> byParent(dao.watchByParentId(12));
  Collector<QList<InvoiceItem>> every(dao.watchAllIncludingDeleted());
  ASSERT_TRUE(byParent.waitFor(1));
  ASSERT_TRUE(every.waitFor(1));
  EXPECT_TRUE(byParent.last().isEmpty());
  EXPECT_EQ(every.last().size(), 3);
  dao.insertOrReplace(item(4, 12, false));
  ASSERT_TRUE(byParent.waitFor(2));
  ASSERT_EQ(byParent.last().size(), 1);
  EXPECT_EQ(byParent.last().front().id, 4);
}

// Here the order comes from the SQL, so the ids are compared as delivered and not sorted first,
// unlike in idsOf.
TEST_F(DaoTest, ChildOrdersFollowTheirStatements) {
  auto hours = [](qint64 id, qint64 weekday, int h, int m) {
    TherapistWorkingHours w;
    w.id = id;
    w.therapistId = 1;
    w.weekday = weekday;
    w.startTime = TimeOfDay{h, m};
    w.endTime = TimeOfDay{h + 1, m};
    w.officeId = 1;
    return w;
  };
  therapistWorkingHoursDao(db()).insertAllOrReplace(
      {hours(1, 3, 8, 0), hours(2, 1, 13, 30), hours(3, 1, 8, 0), hours(4, 1, 10, 0)});
  QList<qint64> order;
  for (const auto& w : therapistWorkingHoursDao(db()).findByParentId(1)) order << *w.id;
  // Weekday 1 comes before weekday 3, and within it 08:00 (3), 10:00 (4), 13:30 (2). This also
  // requires that the stored form of a start time sorts in clock order.
  EXPECT_EQ(order, (QList<qint64>{3, 4, 2, 1}));

  auto shift = [](qint64 id, int day, int h) {
    TherapistShift s;
    s.id = id;
    s.therapistId = 1;
    s.date = DateTime::local(2024, 5, day);
    s.startTime = TimeOfDay{h, 0};
    s.endTime = TimeOfDay{h + 2, 0};
    s.officeId = 1;
    return s;
  };
  therapistShiftDao(db()).insertAllOrReplace({shift(1, 3, 8), shift(2, 2, 14), shift(3, 2, 9)});
  order.clear();
  for (const auto& s : therapistShiftDao(db()).findByParentId(1)) order << *s.id;
  // The date decides first: the 2nd has 09:00 (3) and 14:00 (2), then the 3rd follows with shift
  // 1, although its 08:00 is the earliest time of all.
  EXPECT_EQ(order, (QList<qint64>{3, 2, 1}));
}

TEST_F(DaoTest, LinkDeletesByParentAndByParentAndTreatment) {
  auto& dao = therapistTreatmentDao(db());
  auto link = [](qint64 id, qint64 therapist, qint64 treatment) {
    TherapistTreatment t;
    t.id = id;
    t.therapistId = therapist;
    t.treatmentId = treatment;
    t.officeId = 1;
    return t;
  };
  // Links 1 and 4 carry the same pair of therapist 7 and treatment 3. Storing both shows that the
  // table accepts a repeated pair, and the delete by pair has to remove both with one
  // announcement.
  dao.insertAllOrReplace({link(1, 7, 3), link(2, 7, 4), link(3, 8, 3), link(4, 7, 3)});
  AnnouncementCounter changes(db(), QStringLiteral("therapist_treatment"));
  // Reads the table anew on each call, and sorts because the statement of this table fixes no
  // order.
  auto remaining = [&] {
    QList<qint64> ids;
    for (const auto& t : dao.findAll()) ids << *t.id;
    std::sort(ids.begin(), ids.end());
    return ids;
  };
  dao.deleteByParentAndTreatmentId(7, 3);
  EXPECT_EQ(remaining(), (QList<qint64>{2, 3}));
  EXPECT_EQ(changes.count(), 1);
  // Therapist 9 has no links, so the count stays at 1. Deleting for therapist 7 then removes link
  // 2, the only one left for that parent, and leaves therapist 8 alone.
  dao.deleteByParentId(9);
  EXPECT_EQ(changes.count(), 1);
  dao.deleteByParentId(7);
  EXPECT_EQ(remaining(), (QList<qint64>{3}));
  EXPECT_EQ(changes.count(), 2);
}

TEST_F(DaoTest, OpenInvitationsComeNewestFirst) {
  auto inv = [](qint64 id, int day, bool accepted) {
    OfficeInvitation i;
    i.id = id;
    i.officeId = 1;
    i.email = QStringLiteral("a@b.de");
    i.createdAt = DateTime::local(2024, 1, day);
    if (accepted) i.acceptedAt = DateTime::local(2024, 2, 1);
    return i;
  };
  auto& dao = officeInvitationDao(db());
  // Invitation 2 is the newest but already accepted, so the open list skips it and starts with
  // number 3 of 3 January, then number 1. For this table the filter is acceptance instead of a
  // delete flag, and the stream including deleted rows returns the accepted one as well.
  dao.insertAllOrReplace({inv(1, 1, false), inv(2, 5, true), inv(3, 3, false)});
  QList<qint64> ids;
  for (const auto& i : dao.findAll()) ids << *i.id;
  EXPECT_EQ(ids, (QList<qint64>{3, 1}));
  Collector<QList<OfficeInvitation>> every(dao.watchAllIncludingDeleted());
  ASSERT_TRUE(every.waitFor(1));
  EXPECT_EQ(every.last().size(), 3);
}

TEST_F(DaoTest, ValuesAreBoundNeverSpliced) {
  auto& dao = userProfileDao(db());
  UserProfile p;
  p.id = 1;
  // The uuid itself contains quotes and SQL words. Pasted between quotes, the first search text
  // below would turn the condition into one that is true for every row and return this profile.
  // Bound as a parameter it is plain text that equals no uuid, while the second text matches the
  // stored value character by character.
  p.uuid = QStringLiteral("x' OR '1'='1");
  p.email = QStringLiteral("a@b.de");
  p.role = QStringLiteral("admin");
  dao.insertOrReplace(p);
  Collector<std::optional<UserProfile>> hostile(dao.watchByUuid(QStringLiteral("' OR '1'='1")));
  Collector<std::optional<UserProfile>> exact(dao.watchByUuid(QStringLiteral("x' OR '1'='1")));
  ASSERT_TRUE(hostile.waitFor(1));
  ASSERT_TRUE(exact.waitFor(1));
  // A search without a match still delivers a value, an empty optional, which is why waiting for
  // one value works for both streams.
  EXPECT_FALSE(hostile.last().has_value());
  ASSERT_TRUE(exact.last().has_value());
  EXPECT_EQ(exact.last()->id, 1);
}

}  // namespace
