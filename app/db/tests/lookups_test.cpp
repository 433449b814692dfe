/*
 * Checks which rows the lookups of the table DAOs return, and in which order where that matters.
 * Each test fills a temporary database through insertAllOrReplace and compares ids, either from a
 * direct query or from the last list a watched stream delivered. The rows are chosen so that each
 * one left out fails for a single visible reason, such as a status, a bound, a deleted flag or
 * another patient. Shared helpers build entities with just the fields the queries look at.
 */
#include "dao_fixture.h"
#include "db/TableDaos.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <algorithm>

using namespace tolvane;
using namespace tolvane::db;
using namespace tolvane::db::fixture;

namespace {

// The defaults describe a live, planned appointment of therapist 1, so a test spells out only what
// differs.
Appointment lookupAppointment(qint64 id, qint64 patientId, std::optional<qint64> prescriptionId, const DateTime& start,
                        const QString& status = QStringLiteral("planned"), bool deleted = false,
                        qint64 therapistId = 1) {
  Appointment a;
  a.id = id;
  a.patientId = patientId;
  a.therapistId = therapistId;
  a.prescriptionId = prescriptionId;
  a.officeId = 1;
  a.start = start;
  // 45 minutes are longer than the gaps used in the tests, so appointments overlap period bounds
  // and show that the start alone decides.
  a.end = start.addSeconds(45 * 60);
  a.status = status;
  a.deleted = deleted;
  return a;
}

Prescription lookupPrescription(qint64 id, std::optional<qint64> patientId, const DateTime& created, bool deleted = false) {
  Prescription p;
  p.id = id;
  p.patientId = patientId;
  p.officeId = 1;
  p.createdAt = created;
  p.deleted = deleted;
  return p;
}

template <class E>
QList<qint64> lookupIds(const QList<E>& l) {
  QList<qint64> out;
  // An entity without an id shows up as -1 in the comparison instead of being dropped.
  for (const auto& e : l) out << e.id.value_or(-1);
  return out;
}
// For results whose order the test does not fix; lookupIds is used where the order is part of the
// expectation.
template <class E>
QList<qint64> sortedIds(const QList<E>& l) {
  auto out = lookupIds(l);
  std::sort(out.begin(), out.end());
  return out;
}

class LookupsTest : public ::testing::Test {
 protected:
  TempDatabase temp_;
  AppDatabase& db() { return temp_.db(); }
  AppointmentDao& appointments() { return appointmentDao(db()); }
  PrescriptionDao& prescriptions() { return prescriptionDao(db()); }
};

TEST_F(LookupsTest, ActivePeriodIsHalfOpenAndCountsOnlyPlannedAndRequested) {
  const DateTime from = DateTime::local(2024, 6, 10, 8);
  const DateTime to = DateTime::local(2024, 6, 10, 18);
  appointments().insertAllOrReplace({
      lookupAppointment(1, 5, 1, from),                                     // at the period start: inside
      lookupAppointment(2, 5, 1, to),                                       // at the period end: outside
      lookupAppointment(3, 5, 1, from.addMilliseconds(-1)),                 // before, lasting into the period
      lookupAppointment(4, 5, 1, from.addSeconds(3600), QStringLiteral("requested")),
      lookupAppointment(5, 5, 1, from.addSeconds(1800), QStringLiteral("completed")),
      lookupAppointment(6, 5, 1, from.addSeconds(1800), QStringLiteral("canceledByPatient")),
      lookupAppointment(7, 5, 1, from.addSeconds(1800), QStringLiteral("planned"), true),
      lookupAppointment(8, 6, 1, from.addSeconds(600), QStringLiteral("planned"), false, 2),  // other patient and therapist
      lookupAppointment(9, 5, 1, to.addMilliseconds(-1)),
  });
  // Appointment 3 starts 1 ms before 8:00 and is out although it runs until almost 8:45.
  // Appointment 9 starts 1 ms before 18:00 and is in although it ends after the period. 5 and 6
  // fail by status, 7 by its deleted flag.
  EXPECT_EQ(lookupIds(appointments().activeOfTherapistBetween(1, from, to)), (QList<qint64>{1, 4, 9}));
  EXPECT_EQ(lookupIds(appointments().activeOfPatientBetween(5, from, to)), (QList<qint64>{1, 4, 9}));
  EXPECT_EQ(lookupIds(appointments().activeOfTherapistBetween(2, from, to)), (QList<qint64>{8}));
  // Cancelled, completed and soft-deleted ones are in the patient's full list.
  EXPECT_EQ(lookupIds(appointments().ofPatientOrPrescriptions(5)), (QList<qint64>{1, 2, 3, 4, 5, 6, 7, 9}));
}

TEST_F(LookupsTest, PeriodBoundsBeforeTheEpochFloorToWholeMilliseconds) {
  appointments().insertAllOrReplace({lookupAppointment(1, 5, 1, DateTime::fromMillisecondsSinceEpoch(-1)),
                                     lookupAppointment(2, 5, 1, DateTime::fromMillisecondsSinceEpoch(0))});
  // One microsecond before the epoch is -1 ms, so the row at -1 ms is inside.
  const DateTime from = DateTime::fromMicrosecondsSinceEpoch(-1);
  // 1 µs floors to 0 ms, and the end is exclusive, so the row at 0 ms is out. Division that
  // truncates toward zero would turn the start into 0 ms too and leave the period empty.
  const DateTime to = DateTime::fromMicrosecondsSinceEpoch(1);
  EXPECT_EQ(lookupIds(appointments().activeOfPatientBetween(5, from, to)), (QList<qint64>{1}));
}

TEST_F(LookupsTest, PatientOrPrescriptionsTakesAppointmentsBookedOnThePatientsPrescriptions) {
  const DateTime t = DateTime::local(2024, 1, 15, 9);
  prescriptions().insertAllOrReplace({lookupPrescription(10, 5, t), lookupPrescription(11, 5, t, true), lookupPrescription(12, 6, t)});
  appointments().insertAllOrReplace({
      lookupAppointment(3, 5, std::nullopt, t),
      lookupAppointment(1, 7, 10, t),  // another patient on the patient's prescription
      lookupAppointment(2, 8, 11, t),  // on a soft-deleted prescription of the patient
      lookupAppointment(4, 6, 12, t),  // unrelated
  });
  // Appointments 1 and 2 name patients 7 and 8 and get in only through prescriptions 10 and 11,
  // which belong to patient 5. Appointment 3 has no prescription and gets in by its patient. They
  // went in as 3, 1, 2 with equal starts and are expected by id.
  EXPECT_EQ(lookupIds(appointments().ofPatientOrPrescriptions(5)), (QList<qint64>{1, 2, 3}));
}

TEST_F(LookupsTest, FindByIdsLeavesOutSoftDeletedAndRepeatedIds) {
  const DateTime t = DateTime::local(2024, 1, 1);
  prescriptions().insertAllOrReplace({lookupPrescription(5, 1, t), lookupPrescription(9, 1, t, true)});
  // 5 is asked for twice and returned once; 9 exists but is soft-deleted.
  EXPECT_EQ(lookupIds(prescriptions().findByIds({5, 5, 9})), (QList<qint64>{5}));
  EXPECT_TRUE(prescriptions().findByIds({}).isEmpty());
  EXPECT_TRUE(prescriptions().findByIds({77}).isEmpty());
}

TEST_F(LookupsTest, AppointmentsByIdsAreTheLiveRowsAsStored) {
  const DateTime t = DateTime::local(2024, 3, 4, 9);
  Appointment gone = lookupAppointment(8, 5, 1, t);
  gone.deleted = true;
  Appointment kept = lookupAppointment(3, 5, std::nullopt, t.addSeconds(1800));
  kept.note = QStringLiteral("Knie");
  appointments().insertAllOrReplace({kept, gone});
  const QList<Appointment> found = appointments().findByIds({3, 8, 99});
  ASSERT_EQ(found.size(), 1);
  // Compares the whole entity, so a field lost or changed on the way through the table, such as
  // the note or the empty prescription id, fails here.
  EXPECT_EQ(found.front(), kept);
  EXPECT_TRUE(appointments().findByIds({8}).isEmpty());
  EXPECT_TRUE(appointments().findByIds({}).isEmpty());
}

TEST_F(LookupsTest, FindByIdsBeyondTheParameterLimitReadsInChunks) {
  const DateTime t = DateTime::local(2024, 1, 1);
  QList<Prescription> list;
  QList<qint64> wanted;
  for (int i = 1; i <= 40; ++i) {
    list << lookupPrescription(i, 1, t, i == 20);
    // Both copies stand side by side: 2, 2, 4, 4, 6, 6, 8, 8. Cut after every seven, the first 8
    // ends one chunk and the second begins the next, so dropping repeats within a chunk would not
    // be enough.
    if (i % 2 == 0) wanted << i << i;  // each twice, across chunks
  }
  prescriptions().insertAllOrReplace(list);
  // Lowers the limit for this connection only, and after the insert, so just the reading is under
  // test. The 40 wanted entries, and even the 20 distinct ids among them, do not fit into one
  // statement with 7 parameters.
  sqlite3_limit(temp_.connection().handle(), SQLITE_LIMIT_VARIABLE_NUMBER, 7);
  QList<qint64> expected;
  for (int i = 2; i <= 40; i += 2)
    if (i != 20) expected << i;
  // Sorted first, because the order across chunks is not part of what is tested.
  EXPECT_EQ(sortedIds(prescriptions().findByIds(wanted)), expected);
}

TEST_F(LookupsTest, DataWindowTakesPrescriptionsByTheirDatesOrTheirAppointments) {
  const DateTime since = DateTime::local(2024, 1, 1);
  const DateTime before = DateTime::local(2023, 6, 1);
  Prescription issuedBefore = lookupPrescription(1, 1, before);
  issuedBefore.date = before;  // but booked on 2 January
  // The counterpart to prescription 1: all its dates are before the window, and its one
  // appointment is on 31 December, so nothing brings it in.
  Prescription old = lookupPrescription(2, 1, before);
  old.date = before;
  old.activatedAt = before;
  Prescription activated = lookupPrescription(3, 1, before);
  activated.activatedAt = since;  // activated at the window start
  Prescription created = lookupPrescription(4, 1, since, true);  // soft-deleted rows stay in
  prescriptions().insertAllOrReplace({created, activated, old, issuedBefore});
  appointments().insertAllOrReplace({
      lookupAppointment(1, 1, 1, DateTime::local(2024, 1, 2, 9)),
      lookupAppointment(2, 1, 2, DateTime::local(2023, 12, 31, 9)),
      lookupAppointment(3, 1, std::nullopt, DateTime::local(2023, 12, 30, 9)),
      lookupAppointment(4, 1, 1, DateTime::local(2023, 12, 1, 9)),  // old, but its prescription is current
      lookupAppointment(5, 1, 3, DateTime::local(2023, 11, 1, 9)),  // prescription activated in the window
  });
  EXPECT_EQ(lookupIds(prescriptions().findInDataWindow(since)), (QList<qint64>{1, 3, 4}));
  // Prescription 1 is in the window only through appointment 1, and in turn brings in the older
  // appointment 4. Prescription 3 brings in appointment 5 by its activation date. Appointments 2
  // and 3 are old themselves and have no prescription in the window.
  EXPECT_EQ(lookupIds(appointments().findInDataWindow(since)), (QList<qint64>{1, 4, 5}));
}

TEST_F(LookupsTest, ScopedStreamsKeepOrDropSoftDeletedRowsAsTheirStatementsSay) {
  const DateTime t = DateTime::local(2024, 2, 1, 10);
  appointments().insertAllOrReplace({lookupAppointment(1, 5, 10, t, QStringLiteral("planned"), true),
                                     lookupAppointment(2, 5, 11, t), lookupAppointment(3, 6, 12, t)});
  PatientImage a;
  a.id = 1;
  a.patientId = 5;
  a.officeId = 1;
  a.createdAt = DateTime::fromMillisecondsSinceEpoch(1000);
  PatientImage b = a;
  b.id = 2;
  // A single millisecond later than a, so that the creation time decides the order and the higher
  // id is expected first.
  b.createdAt = DateTime::fromMillisecondsSinceEpoch(1001);
  PatientImage gone = a;
  gone.id = 3;
  gone.deleted = true;
  patientImageDao(db()).insertAllOrReplace({a, b, gone});

  Collector<QList<Appointment>> ofPatient(appointments().watchByPatientId(5));
  Collector<QList<PatientImage>> media(patientImageDao(db()).watchByPatientId(5));
  // Asserted, not merely expected, because the checks below read the last delivered list.
  ASSERT_TRUE(ofPatient.waitFor(1));
  ASSERT_TRUE(media.waitFor(1));
  EXPECT_EQ(sortedIds(ofPatient.last()), (QList<qint64>{1, 2}));
  EXPECT_EQ(lookupIds(media.last()), (QList<qint64>{2, 1}));  // newer first, deleted one out
}

TEST_F(LookupsTest, PrescriptionOrItsPatientsBringsInAllAppointmentsOfThosePatients) {
  const DateTime t = DateTime::local(2024, 2, 1, 10);
  // No prescription rows are stored, so the patients have to be found through the appointments on
  // prescription 10. That leads from appointment 1 to patient 5 and on to 2 and 3; appointment 4
  // belongs to patient 6 and stays out.
  appointments().insertAllOrReplace({
      lookupAppointment(1, 5, 10, t, QStringLiteral("planned"), true),  // A's only one on it is soft-deleted
      lookupAppointment(2, 5, 11, t), lookupAppointment(3, 5, std::nullopt, t), lookupAppointment(4, 6, 12, t)});
  Collector<QList<Appointment>> s(appointments().watchOfPrescriptionOrItsPatients(10));
  // An id that nothing refers to must still deliver a list, an empty one, or a listener would wait
  // for good.
  Collector<QList<Appointment>> none(appointments().watchOfPrescriptionOrItsPatients(99));
  ASSERT_TRUE(s.waitFor(1));
  ASSERT_TRUE(none.waitFor(1));
  EXPECT_EQ(sortedIds(s.last()), (QList<qint64>{1, 2, 3}));
  EXPECT_TRUE(none.last().isEmpty());
}

TEST_F(LookupsTest, PendingQuestionnairesNeedPendingReviewAndLiveRows) {
  auto sig = [](qint64 id, std::optional<QString> review, bool deleted) {
    PatientSignature s;
    s.id = id;
    s.officeId = 1;
    s.patientId = 5;
    s.documentType = QStringLiteral("questionnaire");
    s.reviewStatus = std::move(review);
    s.deleted = deleted;
    return s;
  };
  // Row 1 alone meets every condition; the others fail by a missing status, the deleted flag and
  // an accepted review, in that order.
  patientSignatureDao(db()).insertAllOrReplace({sig(1, QStringLiteral("pending"), false), sig(2, std::nullopt, false),
                                                sig(3, QStringLiteral("pending"), true),
                                                sig(4, QStringLiteral("accepted"), false)});
  Collector<QList<PatientSignature>> pending(patientSignatureDao(db()).watchPendingQuestionnaires(5));
  // The same rows seen through the neighbouring query: a pending questionnaire must not turn up as
  // a complaint proposal.
  Collector<QList<PatientSignature>> proposals(patientSignatureDao(db()).watchPendingComplaintProposals(5));
  ASSERT_TRUE(pending.waitFor(1));
  ASSERT_TRUE(proposals.waitFor(1));
  EXPECT_EQ(lookupIds(pending.last()), (QList<qint64>{1}));
  EXPECT_TRUE(proposals.last().isEmpty());
}

TEST_F(LookupsTest, PrescriptionWithoutPatientIsInNoPatientsList) {
  // In SQL a comparison of NULL with 5 is not true, so the row without a patient never matches.
  prescriptions().insertAllOrReplace({lookupPrescription(1, std::nullopt, DateTime::local(2024, 1, 1)),
                                      lookupPrescription(2, 5, DateTime::local(2024, 1, 1), true)});
  Collector<QList<Prescription>> ofPatient(prescriptions().watchByPatientId(5));
  ASSERT_TRUE(ofPatient.waitFor(1));
  EXPECT_EQ(lookupIds(ofPatient.last()), (QList<qint64>{2}));  // soft-deleted ones stay in
}

TEST_F(LookupsTest, ExaminationsOfAnAppointmentComeNewestFirstWithoutDeletedOnes) {
  auto exam = [](qint64 id, std::optional<qint64> appointmentId, int day, bool deleted = false) {
    Examination e;
    e.id = id;
    e.officeId = 1;
    e.patientId = 5;
    e.appointmentId = appointmentId;
    e.formName = QStringLiteral("Befund");
    e.deleted = deleted;
    e.createdAt = DateTime::local(2024, 3, day, 9);
    e.updatedAt = e.createdAt;
    return e;
  };
  // Examination 3 would be the newest of appointment 7 but is deleted; 4 belongs to another
  // appointment and 5 to none.
  examinationDao(db()).insertAllOrReplace({exam(1, 7, 1), exam(2, 7, 3), exam(3, 7, 4, true), exam(4, 8, 5), exam(5, std::nullopt, 6)});
  Collector<QList<Examination>> ofAppointment(examinationDao(db()).watchByAppointmentId(7));
  ASSERT_TRUE(ofAppointment.waitFor(1));
  EXPECT_EQ(lookupIds(ofAppointment.last()), (QList<qint64>{2, 1}));
  // Written while the stream is being listened to: the second list must come without a new
  // subscription, with the examination of 9 March in front.
  examinationDao(db()).insertAllOrReplace({exam(6, 7, 9)});
  ASSERT_TRUE(ofAppointment.waitFor(2));
  EXPECT_EQ(lookupIds(ofAppointment.last()), (QList<qint64>{6, 2, 1}));
}

}  // namespace
