// A recount of the billable statutory prescriptions after writes reads only
// the rows written and builds only the candidates they reach, and still
// answers exactly what a recount over every table answers: written rows of
// each kind, deleted rows (by id and soft-deleted), writes that make it
// read everything again, and a read that fails half-way, over a real
// encrypted database file.

#include "billing/gkv/GkvBillingService.h"
#include "billing/gkv/GkvKeptCandidates.h"

#include "core/ServiceLocator.h"
#include "core/tests/TaskWait.h"
#include "data/client/BackendClient.h"
#include "data/repositories/DataServices.h"
#include "db/AppDatabase.h"
#include "db/OpenDatabase.h"
#include "db/TableDaos.h"
#include "model/FieldCipher.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

namespace tolvane {
namespace {

using testing::await;

// One key serves twice in the constructor: it is installed for the field cipher and opens the
// database file.
const QString kKey = QStringLiteral("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");

// Six patients, eight statutory prescriptions, their appointments and
// treatments, written to the local tables as the synchronisation mirrors
// them. Prescriptions 1–4 and 8 are billable; 5 lacks a completed
// appointment, 6 is billed in a run, 7 is private; 8 has no date, so its
// candidate reads the recount's time.
class KeptCandidates : public ::testing::Test {
 public:
  // The order matters: the cipher key is in place before the database is opened and rows are
  // written, the table access objects are registered on an open database, and the sample rows come
  // last because they need its tables. GoogleTest builds a new fixture for each test and each
  // parameter, so a write in one case is never seen by the next.
  KeptCandidates() {
    FieldCipher::install(kKey);
    database = std::make_unique<db::AppDatabase>(db::currentSchemaSource());
    database->open(dir.filePath(QStringLiteral("local.db")), kKey);
    // The client is a member of the fixture, so the shared pointer gets a deleter that does
    // nothing; the default one would call delete on an object that was not created with new.
    locator.registerSingleton<BackendClient>(std::shared_ptr<BackendClient>(&client, [](BackendClient*) {}));
    db::registerTableAccessObjects(locator, *database);
    registerDataLayerServices(locator);
    writePractice();
  }
  // The body runs before any member is destroyed, so the locator is reset while the database and
  // the client it was given still exist.
  ~KeptCandidates() override { locator.reset(); }

  void writePractice() {
    Treatment kg;
    kg.id = 1;
    kg.officeId = 1;
    kg.name = QStringLiteral("Krankengymnastik");
    kg.positionNumber = QStringLiteral("20501");
    kg.priceCents = 2500;
    // The copy keeps office 1; the id, name, position number and price are then replaced.
    Treatment mt = kg;
    mt.id = 2;
    mt.name = QStringLiteral("Manuelle Therapie");
    mt.positionNumber = QStringLiteral("20507");
    mt.priceCents = 3000;
    db::treatmentDao(*database).insertAllOrReplace({kg, mt});
    // Only position 20501 has a tariff, and its 2600 cents differ from the treatment's own 2500,
    // so mixing up the two prices changes a candidate. Position 20507 has no tariff row.
    GkvTariff tariff;
    tariff.id = 1;
    tariff.officeId = 1;
    tariff.positionNumber = QStringLiteral("20501");
    tariff.priceCents = 2600;
    db::gkvTariffDao(*database).insertAllOrReplace({tariff});
    HealthInsurer aok;
    aok.id = 1;
    aok.officeId = 1;
    aok.name = QStringLiteral("AOK");
    aok.ik = QStringLiteral("109519005");
    HealthInsurer tk = aok;
    tk.id = 2;
    tk.name = QStringLiteral("Techniker Krankenkasse");
    tk.ik = QStringLiteral("101575519");
    db::healthInsurerDao(*database).insertAllOrReplace({aok, tk});
    QList<Patient> patients;
    for (qint64 i = 1; i <= 6; ++i) {
      Patient p;
      p.id = i;
      p.officeId = 1;
      p.firstName = QStringLiteral("Vorname%1").arg(i);
      p.lastName = QStringLiteral("Nachname%1").arg(i);
      // Odd patients get insurer 1 and even ones insurer 2. The list expected later, 1, 3, 2, 4,
      // 8, therefore holds the prescriptions of insurer 1 before those of insurer 2.
      p.insurerId = i % 2 == 0 ? 2 : 1;
      p.birthDate = DateTime::local(1960 + int(i), 5, 1);
      patients << p;
    }
    db::patientDao(*database).insertAllOrReplace(patients);
    QList<Prescription> prescriptions;
    QList<PrescriptionTreatment> counts;
    QList<Appointment> appointments;
    QList<AppointmentTreatment> links;
    for (qint64 i = 1; i <= 8; ++i) {
      Prescription rx;
      rx.id = i;
      rx.officeId = 1;
      rx.createdAt = DateTime::local(2025, 3, 1);
      // Prescriptions 7 and 8 go back to patients 1 and 2 (7 - 6 = 1, 8 - 6 = 2). Patient 2 thus
      // has two billable prescriptions, 2 and 8, and patient 1 has a billable and a private one.
      rx.patientId = i <= 6 ? i : i - 6;
      rx.insuredType = i == 7 ? QStringLiteral("private") : QStringLiteral("law");
      rx.coPaymentStatus = QStringLiteral("liable");
      rx.numberOfAppointments = 2;
      if (i != 8) rx.issueDate = DateTime::local(2025, 3, 1);
      rx.doctorBsnr = QStringLiteral("123456789");
      rx.doctorLanr = QStringLiteral("987654321");
      rx.icd10Code = QStringLiteral("M54.5");
      rx.indicationKey = QStringLiteral("WS2");
      prescriptions << rx;
      PrescriptionTreatment count;
      // The count row carries its prescription's number as id, so a test that loads count 3
      // changes prescription 3.
      count.id = i;
      count.officeId = 1;
      count.prescriptionId = i;
      count.treatmentId = 1;
      count.count = 2;
      counts << count;
      for (int k = 0; k < 2; ++k) {
        Appointment a;
        // The id tells the prescription: appointments 30 and 31 belong to prescription 3, and the
        // largest id is 81. The changes below pick their rows by this rule.
        a.id = i * 10 + k;
        a.officeId = 1;
        a.therapistId = 1;
        a.patientId = *rx.patientId;
        a.prescriptionId = i;
        // Appointment 51, the second one of prescription 5, is the single planned one.
        a.status = i == 5 && k == 1 ? QStringLiteral("planned") : QStringLiteral("completed");
        // The two appointments lie a week apart, on 4 and 11 March at nine, and each lasts half an
        // hour.
        a.start = DateTime::local(2025, 3, 4 + 7 * k, 9);
        a.end = a.start.addSeconds(1800);
        appointments << a;
        AppointmentTreatment link;
        // A link has the id of its appointment, so link 40 leads to appointment 40 and from there
        // to prescription 4.
        link.id = *a.id;
        link.officeId = 1;
        link.appointmentId = *a.id;
        link.treatmentId = 1;
        links << link;
      }
    }
    db::prescriptionDao(*database).insertAllOrReplace(prescriptions);
    db::prescriptionTreatmentDao(*database).insertAllOrReplace(counts);
    db::appointmentDao(*database).insertAllOrReplace(appointments);
    db::appointmentTreatmentDao(*database).insertAllOrReplace(links);
    GkvBillingRun run;
    run.id = 1;
    run.officeId = 1;
    run.status = QStringLiteral("submitted");
    // The run holds prescription ids as strings, whereas the prescription's own id is a number.
    run.prescriptionIds = {QStringLiteral("6")};
    db::gkvBillingRunDao(*database).insertAllOrReplace({run});
  }

  // Each call gives a service that has kept nothing yet, so its first recount reads all tables.
  // The tests hold on to one service as the one under test and call this again for the answer to
  // compare with.
  std::unique_ptr<GkvBillingService> service() {
    return std::make_unique<GkvBillingService>(*locator.get<EntityRepository>(), nullptr,
                                               GkvBillingService::localTablesFrom(locator));
  }

  // Loads a stored row so that a test can change one field and write the whole row back with its
  // other fields intact.
  template <class T>
  T row(qint64 id) {
    // Rows marked deleted are found too. If the id is missing, the size check fails and value(0)
    // returns a default row instead of reading past the end of the list.
    const QList<T> rows = database->tableAccessObject<typename TableDaoOf<T>::Dao>().findByIdsIncludingDeleted({id});
    EXPECT_EQ(rows.size(), 1);
    return rows.value(0);
  }

  // Maps a row type to its table access object. The primary template has no definition, so calling
  // row with a type that has no specialisation does not compile; a new row type needs one, placed
  // before its first use.
  template <class T>
  struct TableDaoOf;

  // Members are destroyed in reverse order, so the directory, declared first, is removed last,
  // after the database that has its file in there.
  QTemporaryDir dir;
  std::unique_ptr<db::AppDatabase> database;
  BackendClient client{BackendSettings{QUrl(QStringLiteral("http://127.0.0.1:9")), QStringLiteral("test"),
                                       std::chrono::milliseconds(1000)}};
  ServiceLocator locator;
};

template <>
struct KeptCandidates::TableDaoOf<Appointment> {
  using Dao = db::AppointmentDao;
};
template <>
struct KeptCandidates::TableDaoOf<Prescription> {
  using Dao = db::PrescriptionDao;
};
template <>
struct KeptCandidates::TableDaoOf<Patient> {
  using Dao = db::PatientDao;
};
template <>
struct KeptCandidates::TableDaoOf<AppointmentTreatment> {
  using Dao = db::AppointmentTreatmentDao;
};
template <>
struct KeptCandidates::TableDaoOf<PrescriptionTreatment> {
  using Dao = db::PrescriptionTreatmentDao;
};

// Keeps the order of the list, so comparing two results also compares the sorting. Each
// candidate's prescription must have an id.
QList<qint64> idsOf(const QList<GkvBillingCandidate>& candidates) {
  QList<qint64> ids;
  for (const GkvBillingCandidate& c : candidates) ids << *c.prescription.id;
  return ids;
}

// Every field of every candidate, in the list's order.
void expectSameCandidates(const QList<GkvBillingCandidate>& kept, const QList<GkvBillingCandidate>& whole) {
  // The assertion leaves the function when the ids differ. Past it both lists have the same
  // length, which makes indexing both with i valid.
  ASSERT_EQ(idsOf(kept), idsOf(whole));
  for (qsizetype i = 0; i < kept.size(); ++i) {
    SCOPED_TRACE(*whole[i].prescription.id);
    const GkvBillingCandidate& a = kept[i];
    const GkvBillingCandidate& b = whole[i];
    EXPECT_TRUE(a.prescription == b.prescription);
    EXPECT_EQ(a.patient.has_value(), b.patient.has_value());
    // The optionals are read only when both are filled; the check above has already reported a
    // patient present on one side alone.
    if (a.patient && b.patient) EXPECT_TRUE(*a.patient == *b.patient);
    EXPECT_EQ(a.payerName, b.payerName);
    EXPECT_EQ(a.payerIk, b.payerIk);
    EXPECT_TRUE(a.positions == b.positions);
    EXPECT_TRUE(a.issues == b.issues);
    EXPECT_EQ(a.coPaymentDueCents, b.coPaymentDueCents);
    EXPECT_EQ(a.coPaymentMark, b.coPaymentMark);
    EXPECT_EQ(a.collectedCoPaymentCents, b.collectedCoPaymentCents);
  }
}

// One case of the parameterised test. The write functions are lambdas outside the fixture class,
// which is why the fixture keeps its helpers and members public.
struct Change {
  const char* what;
  std::function<void(KeptCandidates&)> write;
  QList<qint64> built;  // the prescriptions the recount builds anew (8 reads the time)
};

class KeptCandidatesChanges : public KeptCandidates, public ::testing::WithParamInterface<Change> {};

TEST_P(KeptCandidatesChanges, ARecountAfterTheWriteAnswersWhatAWholeRecountAnswers) {
  SCOPED_TRACE(GetParam().what);
  // The same service does all three recounts, because what it keeps between them is under test.
  const std::unique_ptr<GkvBillingService> kept = service();
  const QList<GkvBillingCandidate> first = await(kept->loadBillablePrescriptions());
  // This fixes the starting point: 5, 6 and 7 are absent, and the first recount has to read
  // everything since nothing was kept before.
  ASSERT_EQ(idsOf(first), (QList<qint64>{1, 3, 2, 4, 8}));
  ASSERT_TRUE(kept->keptCandidates().lastReadEverything());

  GetParam().write(*this);
  const QList<GkvBillingCandidate> after = await(kept->loadBillablePrescriptions());
  // Without this check the test would also pass if the service simply read all tables each time,
  // as the results would then agree anyway.
  EXPECT_FALSE(kept->keptCandidates().lastReadEverything());
  EXPECT_EQ(kept->keptCandidates().lastBuilt(), GetParam().built);
  // The reference service is created after the write and so sees the changed tables from its first
  // read.
  expectSameCandidates(after, await(service()->loadBillablePrescriptions()));
  // And again with nothing written: only the candidate that reads the time.
  const QList<GkvBillingCandidate> again = await(kept->loadBillablePrescriptions());
  EXPECT_EQ(kept->keptCandidates().lastBuilt(), (QList<qint64>{8}));
  expectSameCandidates(again, after);
}

INSTANTIATE_TEST_SUITE_P(
    EachKindOfRow, KeptCandidatesChanges,
    ::testing::Values(
        Change{"an appointment moved by a day",
               [](KeptCandidates& t) {
                 // Appointment 11 is the second one of prescription 1. Start and end move
                 // together, so its half hour stays the same.
                 Appointment a = t.row<Appointment>(11);
                 a.start = a.start.addDays(1);
                 a.end = a.end.addDays(1);
                 db::appointmentDao(*t.database).insertAllOrReplace({a});
               },
               {1, 8}},
        Change{"the planned appointment completed: prescription 5 becomes billable",
               [](KeptCandidates& t) {
                 // With 51 completed, prescription 5 has both of its two appointments. It was no
                 // candidate before, so the recount has to build one it had not kept.
                 Appointment a = t.row<Appointment>(51);
                 a.status = QStringLiteral("completed");
                 db::appointmentDao(*t.database).insertAllOrReplace({a});
               },
               {5, 8}},
        Change{"a completed appointment cancelled: prescription 2 is no longer billable",
               [](KeptCandidates& t) {
                 // Prescription 2 appears among the built ones although it drops out of the
                 // result: the list names what was worked out again, not what remained billable.
                 Appointment a = t.row<Appointment>(20);
                 a.status = QStringLiteral("cancelled");
                 db::appointmentDao(*t.database).insertAllOrReplace({a});
               },
               {2, 8}},
        Change{"an appointment moved to another prescription",
               [](KeptCandidates& t) {
                 // The written row names prescription 4 alone. That 3 has lost the appointment
                 // follows only from where it belonged before the write, yet both must be built
                 // again.
                 Appointment a = t.row<Appointment>(30);
                 a.prescriptionId = 4;
                 db::appointmentDao(*t.database).insertAllOrReplace({a});
               },
               {3, 4, 8}},
        Change{"an appointment's treatment changed",
               [](KeptCandidates& t) {
                 // The link row holds no prescription id; the way to prescription 4 leads through
                 // appointment 40.
                 AppointmentTreatment link = t.row<AppointmentTreatment>(40);
                 link.treatmentId = 2;
                 db::appointmentTreatmentDao(*t.database).insertAllOrReplace({link});
               },
               {4, 8}},
        Change{"a treatment added to an appointment",
               [](KeptCandidates& t) {
                 // Id 1000 lies above the existing link ids, which end at 81, so this inserts a
                 // row instead of replacing one.
                 AppointmentTreatment link;
                 link.id = 1000;
                 link.officeId = 1;
                 link.appointmentId = 10;
                 link.treatmentId = 2;
                 db::appointmentTreatmentDao(*t.database).insertAllOrReplace({link});
               },
               {1, 8}},
        Change{"a prescribed count changed",
               [](KeptCandidates& t) {
                 PrescriptionTreatment count = t.row<PrescriptionTreatment>(3);
                 count.count = 1;
                 db::prescriptionTreatmentDao(*t.database).insertAllOrReplace({count});
               },
               {3, 8}},
        Change{"a patient exempt from co-payment",
               [](KeptCandidates& t) {
                 // Patient 2 has prescriptions 2 and 8. Here 8 is reached by the write as well,
                 // but is listed once.
                 Patient p = t.row<Patient>(2);
                 p.coPaymentExempt = true;
                 db::patientDao(*t.database).insertAllOrReplace({p});
               },
               {2, 8}},
        Change{"a patient moved to another insurer",
               [](KeptCandidates& t) {
                 // Patient 1 also has prescription 7, which is private and therefore not among the
                 // built ones. If the new insurer changes the candidate's place in the list, the
                 // comparison of the ids covers that too.
                 Patient p = t.row<Patient>(1);
                 p.insurerId = 2;
                 db::patientDao(*t.database).insertAllOrReplace({p});
               },
               {1, 8}},
        Change{"a prescription without its doctor's number",
               [](KeptCandidates& t) {
                 Prescription rx = t.row<Prescription>(4);
                 rx.doctorLanr.reset();
                 db::prescriptionDao(*t.database).insertAllOrReplace({rx});
               },
               {4, 8}},
        Change{"a prescription made private",
               [](KeptCandidates& t) {
                 // Prescription 3 was a candidate until this write, so it is worked out again in
                 // order to drop out.
                 Prescription rx = t.row<Prescription>(3);
                 rx.insuredType = QStringLiteral("private");
                 db::prescriptionDao(*t.database).insertAllOrReplace({rx});
               },
               {3, 8}},
        Change{"a therapy report of a patient",
               [](KeptCandidates& t) {
                 // The fixture writes no patient images, so this is the first row of its table. It
                 // names patient 3 and no prescription, and reaches prescription 3 through the
                 // patient.
                 PatientImage report;
                 report.id = 1;
                 report.officeId = 1;
                 report.patientId = 3;
                 report.title = QStringLiteral("Therapiebericht März");
                 report.createdAt = DateTime::local(2025, 3, 20);
                 db::patientImageDao(*t.database).insertAllOrReplace({report});
               },
               {3, 8}}),
    [](const ::testing::TestParamInfo<Change>& info) { return "change" + std::to_string(info.index); });

TEST_F(KeptCandidates, DeletedRowsLeaveTheCandidatesAWholeRecountLeaves) {
  const std::unique_ptr<GkvBillingService> kept = service();
  await(kept->loadBillablePrescriptions());
  // Rows deleted by id (as the synchronisation mirrors a deletion) and
  // rows marked deleted.
  db::appointmentDao(*database).deleteByIds({10});
  // Each deletion reaches its prescription by another way: link 30 through appointment 30 to
  // prescription 3, count 4 directly to 4, and patient 2 to both 2 and 8. A row deleted by id can
  // no longer be read, so where it belonged has to be known from before.
  db::appointmentTreatmentDao(*database).deleteByIds({30});
  db::prescriptionTreatmentDao(*database).deleteByIds({4});
  db::patientDao(*database).deleteByIds({2});
  Prescription rx = row<Prescription>(8);
  rx.deleted = true;
  db::prescriptionDao(*database).insertAllOrReplace({rx});
  // Appointment 61 belongs to prescription 6.
  Appointment a = row<Appointment>(61);
  a.deleted = true;
  db::appointmentDao(*database).insertAllOrReplace({a});
  const QList<GkvBillingCandidate> after = await(kept->loadBillablePrescriptions());
  EXPECT_FALSE(kept->keptCandidates().lastReadEverything());
  // The rows of prescription 6 (billed in a run) reach no candidate.
  EXPECT_EQ(kept->keptCandidates().lastBuilt(), (QList<qint64>{1, 2, 3, 4, 8}));
  const QList<GkvBillingCandidate> whole = await(service()->loadBillablePrescriptions());
  // The expected ids are spelled out so that two equally wrong lists cannot pass. Prescription 1
  // has just appointment 11 left of its two and leaves, 8 is marked deleted, and 2, 3 and 4 stay
  // candidates without their patient, treatment link and count.
  EXPECT_EQ(idsOf(whole), (QList<qint64>{3, 2, 4}));
  expectSameCandidates(after, whole);

  // A prescription deleted by id, and its candidate with it.
  db::prescriptionDao(*database).deleteByIds({3});
  expectSameCandidates(await(kept->loadBillablePrescriptions()), await(service()->loadBillablePrescriptions()));
  // Prescription 8 is gone by now, so the candidate that reads the time no longer appears here.
  // The deleted prescription 3 is still listed, because its candidate had to be removed.
  EXPECT_EQ(kept->keptCandidates().lastBuilt(), (QList<qint64>{3}));
}

TEST_F(KeptCandidates, AWriteToTheTreatmentsOrTheRunsReadsEverythingAgain) {
  const std::unique_ptr<GkvBillingService> kept = service();
  await(kept->loadBillablePrescriptions());
  // Read through the table access object directly, since the fixture's row helper has no
  // specialisation for treatments or runs.
  Treatment kg = db::treatmentDao(*database).findByIdsIncludingDeleted({1}).value(0);
  // The tariff row stays at 20501, so the treatment no longer matches it by position number.
  kg.positionNumber = QStringLiteral("20502");
  db::treatmentDao(*database).insertAllOrReplace({kg});
  expectSameCandidates(await(kept->loadBillablePrescriptions()), await(service()->loadBillablePrescriptions()));
  // The flag belongs to the kept service's own recount; the reference service created in the
  // comparison has its own state.
  EXPECT_TRUE(kept->keptCandidates().lastReadEverything());

  GkvBillingRun run = db::gkvBillingRunDao(*database).findByIdsIncludingDeleted({1}).value(0);
  run.status = QStringLiteral("rejected");
  db::gkvBillingRunDao(*database).insertAllOrReplace({run});
  const QList<GkvBillingCandidate> after = await(kept->loadBillablePrescriptions());
  EXPECT_TRUE(kept->keptCandidates().lastReadEverything());
  // With its run rejected, prescription 6 is billable again. The check by id makes sure the write
  // had an effect at all.
  EXPECT_TRUE(idsOf(after).contains(6));
  expectSameCandidates(after, await(service()->loadBillablePrescriptions()));

  // A write whose rows are not known.
  db::appointmentDao(*database).core().write(QStringLiteral("UPDATE appointment SET status = 'cancelled' WHERE id = 40"));
  expectSameCandidates(await(kept->loadBillablePrescriptions()), await(service()->loadBillablePrescriptions()));
  EXPECT_TRUE(kept->keptCandidates().lastReadEverything());
}

// Works on the kept candidates directly, without the service around them, so that a single read
// can be replaced by one that throws.
TEST_F(KeptCandidates, AReadThatFailsHalfWayReadsEverythingAtTheNextRecount) {
  const GkvBillingService::LocalTables tables = GkvBillingService::localTablesFrom(locator);
  ASSERT_TRUE(tables.rows);
  EntityRepository& entities = *locator.get<EntityRepository>();
  // Reads all tables anew at each call, as the recount needs when it cannot go by the written
  // rows. Two of the lists come from the local table functions, the rest from the repository.
  const auto readAll = [&] {
    GkvCandidateInputs in;
    in.prescriptions = entities.getAll<Prescription>();
    in.appointments = entities.getAll<Appointment>();
    in.appointmentTreatments = tables.appointmentTreatments();
    in.treatments = entities.getAll<Treatment>();
    in.tariffs = entities.getAll<GkvTariff>();
    in.patients = entities.getAll<Patient>();
    in.insurers = entities.getAll<HealthInsurer>();
    in.runs = entities.getAll<GkvBillingRun>();
    in.prescriptionTreatments = tables.prescriptionTreatments();
    return in;
  };
  const GkvKeptCandidates::ReadReports noReports = [] { return std::nullopt; };
  // A copy of the real row reads in which just the read of prescriptions by id fails; the other
  // reads work as usual.
  GkvRowReads failing = *tables.rows;
  failing.prescriptions = [](const QList<qint64>&) -> QList<Prescription> { throw std::runtime_error("disk I/O error"); };
  GkvKeptCandidates kept;
  // This first recount succeeds despite the failing read, because with nothing kept it takes its
  // rows from readAll.
  kept.recount(failing, readAll, noReports, {}, GkvPayerIndex::empty(), DateTime::now());
  Appointment a = row<Appointment>(20);
  a.status = QStringLiteral("cancelled");
  db::appointmentDao(*database).insertAllOrReplace({a});
  // Cancelled appointment 20 leads to prescription 2, whose row is now asked for by id, and that
  // read throws. The exception has to reach the caller.
  EXPECT_THROW(kept.recount(failing, readAll, noReports, {}, GkvPayerIndex::empty(), DateTime::now()),
               std::runtime_error);
  // The journal's positions moved on before the read failed: only a read of
  // everything still sees the cancelled appointment.
  const QList<GkvBillingCandidate> after =
      kept.recount(*tables.rows, readAll, noReports, {}, GkvPayerIndex::empty(), DateTime::now());
  EXPECT_TRUE(kept.lastReadEverything());
  // Prescription 2 has one completed appointment left of two. If the failed recount had been taken
  // as done, the old candidate would still be in the list.
  EXPECT_FALSE(idsOf(after).contains(2));
}

}  // namespace
}  // namespace tolvane
